/*
 * Writes a whole file through QSaveFile; a failed open, short write or commit yields an error
 * text.
 */
#include "foundation/SaveFile.h"

#include "foundation/LangUtils.h"

#include <QSaveFile>

QString SaveWholeFile(const QString& fileName, const QByteArray& data)
{
  QSaveFile f(fileName);
  if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit())
    return SvFormat("Error writing to \"%s\"", {fileName}) + QLatin1Char('\n') + f.errorString();
  return QString();
}
