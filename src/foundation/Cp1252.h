#pragma once
// Windows code page 1252, the ANSI code page of the Western Windows installations the suite's
// files come from. Qt without a system codec cannot be relied on for it, so it lives here.

#include <QByteArray>
#include <QString>

QString Cp1252ToString(const QByteArray& bytes);
// Encodes `text`; returns false (and leaves `out` empty) when a character has no code.
bool StringToCp1252(const QString& text, QByteArray& out);
