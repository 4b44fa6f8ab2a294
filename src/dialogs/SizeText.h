#pragma once
// The suite's size text: bytes below 1024, else KiB, MiB or GiB (factor 1024) with two
// decimals below 10, one below 100 and none above.

#include <QLocale>
#include <QString>

QString SizeText(qint64 bytes, const QLocale& locale = QLocale());

// "<free> free of <total>" for the volume that holds `path`: the bytes available to the user
// and the size of the volume. Empty when the volume cannot be queried.
QString FreeSpaceText(const QString& path, const QLocale& locale = QLocale());
