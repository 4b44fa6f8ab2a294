/*
 * Turns byte counts into locale-formatted size text and builds the free-space line for the volume
 * holding a path.
 */
#include "dialogs/SizeText.h"

#include "foundation/LangUtils.h"

#include <QStorageInfo>

QString SizeText(qint64 bytes, const QLocale& locale)
{
  if (bytes < 1024)
    return locale.toString(bytes) + QStringLiteral(" B");
  static const char* const kUnits[] = {"KiB", "MiB", "GiB"};
  double v = static_cast<double>(bytes) / 1024.0;
  int unit = 0;
  // Stops at GiB, so 5 TiB shows as "5120 GiB".
  while (unit < 2 && v >= 1024.0) {
    v /= 1024.0;
    ++unit;
  }
  // 1536 bytes gives v = 1.5 and two decimals, "1.50 KiB".
  const int decimals = v < 10.0 ? 2 : v < 100.0 ? 1 : 0;
  return locale.toString(v, 'f', decimals) + QLatin1Char(' ') + QLatin1String(kUnits[unit]);
}

QString FreeSpaceText(const QString& path, const QLocale& locale)
{
  if (path.isEmpty())
    return QString();
  const QStorageInfo info(path);
  // A volume reporting no total size gives empty text.
  if (!info.isValid() || !info.isReady() || info.bytesTotal() <= 0)
    return QString();
  return SvFormat("%s free of %s", {SizeText(info.bytesAvailable(), locale), SizeText(info.bytesTotal(), locale)});
}
