#pragma once
// Replacing a whole file so that it is never left half written: the new content goes into a
// temporary file beside it, which then takes the file's place.

#include <QByteArray>
#include <QString>

// Writes `data` as the file's new content, creating the file when missing. Returns an empty
// string, or "Error writing to "<file>"" and the cause on a line of its own; the old file then
// stays as it was.
QString SaveWholeFile(const QString& fileName, const QByteArray& data);
