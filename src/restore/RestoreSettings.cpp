/*
 * Reads and writes the restore settings as keys of section "Config" and three history sections of
 * an ini file, together with the stored forms that need converting: dates as day numbers and the
 * file-list split as per-mille text. Reading starts from the values already in the struct and
 * falls back to each one when its key is missing. An integer out of range, an invalid date or an
 * unknown code page also keeps the value the struct held. Writing uses the same keys and encodings
 * as reading.
 */
#include "restore/RestoreSettings.h"

#include "foundation/IniFileUtils.h"

#include <QtMath>

namespace {
// The per-mille sign that marks a stored split as relative to the panel rather than in pixels.
const QChar kPerMille(0x2030);

// Bits of "Unpack".
constexpr int ubGzip = 1;
// The three unpack flags share one integer key; for example, gzip with creation time is stored as
// 5.
constexpr int ubZip = 2;
constexpr int ubCreationTime = 4;

// Day numbers count from this day, so 31 December 1899 is day 1 and 1 January 1900 is day 2.
const qint64 kDayZero = QDate(1899, 12, 30).toJulianDay();

QString Key(const char* name)
{
  return QString::fromLatin1(name);
}

int ReadRange(const TMemIniFile& ini, const char* key, int def, int low, int high)
{
  const int v = ini.ReadInteger(kConfigSection, Key(key), def);
  // A value out of range is replaced by the default, not clamped: with a range of 1..7200, a
  // stored 9000 gives the prior value.
  return v < low || v > high ? def : v;
}

QDate ReadDate(const TMemIniFile& ini, const char* key, const QDate& def)
{
  // The default passed to the ini read is the default date's day number, so a missing key and an
  // unusable number both come back as def.
  const QDate d = DateFromDayNumber(ini.ReadInteger(kConfigSection, Key(key), DayNumber(def)));
  return d.isValid() ? d : def;
}
} // namespace

TRestoreSettings DefaultRestoreSettings(const QString& userPath, const QDate& today)
{
  TRestoreSettings s;
  s.Target = userPath;
  s.BakDate = today;
  s.RestoreDate = today;
  s.FileFilter.Reset();
  return s;
}

int DayNumber(const QDate& date)
{
  // An invalid date is written as 0, which DateFromDayNumber refuses, so it reads back as the
  // default.
  return date.isValid() ? int(date.toJulianDay() - kDayZero) : 0;
}

QDate DateFromDayNumber(int day)
{
  // Day 1 is the first day a date picker of the suite could ever have shown; anything before
  // or beyond year 9999 comes from a damaged file.
  const QDate d = QDate::fromJulianDay(kDayZero + day);
  return day >= 1 && d.year() <= 9999 ? d : QDate();
}

QString ReadRestoreSettings(const TMemIniFile& ini, TRestoreSettings& s)
{
  const QString& c = kConfigSection;
  s.Split = ini.ReadString(c, Key("Split"), s.Split);
  s.Source = ini.ReadString(c, Key("Source"), s.Source);
  s.Target = ini.ReadString(c, Key("Target"), s.Target);
  s.RMode = ReadRange(ini, "Mode", s.RMode, rmFiles, rmSched);
  s.ReadProtected = ini.ReadBool(c, Key("ReadProtected"), s.ReadProtected);
  s.ArchiveBit = ini.ReadBool(c, Key("ArchiveBit"), s.ArchiveBit);
  // The default packs the current flags, so a missing key leaves all three flags as they were.
  const int unpack = ini.ReadInteger(c, Key("Unpack"),
                                     (s.GzUnpack ? ubGzip : 0) | (s.ZipUnpack ? ubZip : 0)
                                       | (s.CreationTime ? ubCreationTime : 0));
  s.GzUnpack = unpack & ubGzip;
  s.ZipUnpack = unpack & ubZip;
  s.CreationTime = unpack & ubCreationTime;
  s.SubDirs = ini.ReadBool(c, Key("SubDirs"), s.SubDirs);
  s.EmptyDirs = ini.ReadBool(c, Key("EmptyDirs"), s.EmptyDirs);
  s.DeltaTime = ReadRange(ini, "Timespan", s.DeltaTime, kMinDeltaTime, kMaxDeltaTime);
  s.DstIgnore = ini.ReadBool(c, Key("IgnoreDst"), s.DstIgnore);
  s.BakMode = ReadRange(ini, "BakCopies", s.BakMode, bmIgnore, bmInclude);
  s.BakSuffix = ini.ReadString(c, Key("BakSuffix"), s.BakSuffix);
  s.BakDate = ReadDate(ini, "BakDate", s.BakDate);
  s.RestoreDate = ReadDate(ini, "RestoreDate", s.RestoreDate);
  s.SubDirMask = ini.ReadString(c, Key("SubDirMask"), s.SubDirMask);
  s.DriveId = ini.ReadString(c, Key("DriveID"), s.DriveId);
  const QString filterError = ReadFilterConfig(ini, c, s.FileFilter);
  s.ZipDirMode = ini.ReadBool(c, Key("ZipDir"), s.ZipDirMode);
  s.LastZipArchive = ini.ReadString(c, Key("LastZipArchive"), s.LastZipArchive);
  const int codePage = ini.ReadInteger(c, Key("PasswordCodePage"), s.PasswordCodePage);
  if (IsKnownCodePage(codePage))
    s.PasswordCodePage = codePage;

  // Up to the read limit of entries is loaded, which is more than the count a box keeps.
  s.SourceHistory.Load(ini, kSourceHistorySection, kRestoreHistoryReadLimit);
  s.ZipHistory.Load(ini, kZipHistorySection, kRestoreHistoryReadLimit);
  s.TargetHistory.Load(ini, kTargetHistorySection, kRestoreHistoryReadLimit);
  // The filter error is returned only after every other key has been read, so a bad filter does
  // not cost the remaining settings.
  return filterError;
}

void WriteRestoreSettings(TMemIniFile& ini, const TRestoreSettings& s)
{
  const QString& c = kConfigSection;
  ini.WriteString(c, Key("Split"), s.Split);
  ini.WriteString(c, Key("Source"), s.Source);
  ini.WriteString(c, Key("Target"), s.Target);
  ini.WriteInteger(c, Key("Mode"), s.RMode);
  ini.WriteBool(c, Key("ReadProtected"), s.ReadProtected);
  ini.WriteBool(c, Key("ArchiveBit"), s.ArchiveBit);
  ini.WriteInteger(c, Key("Unpack"),
                   (s.GzUnpack ? ubGzip : 0) | (s.ZipUnpack ? ubZip : 0) | (s.CreationTime ? ubCreationTime : 0));
  ini.WriteBool(c, Key("SubDirs"), s.SubDirs);
  ini.WriteBool(c, Key("EmptyDirs"), s.EmptyDirs);
  ini.WriteInteger(c, Key("Timespan"), s.DeltaTime);
  ini.WriteBool(c, Key("IgnoreDst"), s.DstIgnore);
  ini.WriteInteger(c, Key("BakCopies"), s.BakMode);
  ini.WriteString(c, Key("BakSuffix"), s.BakSuffix);
  ini.WriteInteger(c, Key("BakDate"), DayNumber(s.BakDate));
  ini.WriteInteger(c, Key("RestoreDate"), DayNumber(s.RestoreDate));
  ini.WriteString(c, Key("SubDirMask"), s.SubDirMask);
  ini.WriteString(c, Key("DriveID"), s.DriveId);
  WriteFilterConfig(ini, c, s.FileFilter);
  ini.WriteBool(c, Key("ZipDir"), s.ZipDirMode);
  ini.WriteString(c, Key("LastZipArchive"), s.LastZipArchive);
  ini.WriteInteger(c, Key("PasswordCodePage"), s.PasswordCodePage);

  s.SourceHistory.Save(ini, kSourceHistorySection);
  s.ZipHistory.Save(ini, kZipHistorySection);
  s.TargetHistory.Save(ini, kTargetHistorySection);
}

int SplitListWidth(const QString& split, int panelWidth)
{
  const QString t = split.trimmed();
  bool ok = false;
  double width = 0;
  // For example, "750‰" on a 1000-pixel panel gives 750 pixels, and "600" gives 600 pixels.
  if (t.endsWith(kPerMille))
    width = t.chopped(1).trimmed().toInt(&ok) * double(panelWidth) / 1000.0;
  else
    width = t.toInt(&ok);
  // The accepted range runs from half the panel to four fifths of it. On a 1000-pixel panel, 400
  // and 900 both become 800, and unparsable text does too.
  if (!ok || width * 2 < panelWidth || width * 5 > panelWidth * 4.0)
    width = panelWidth * 0.8;
  return qRound(width);
}

QString SplitText(int listWidth, int panelWidth)
{
  // A panel of width 0 gives 800 per mille instead of dividing by zero. For example, a 750-pixel
  // list on a 1000-pixel panel is stored as "750‰".
  const int perMille = panelWidth > 0 ? qRound(listWidth * 1000.0 / panelWidth) : 800;
  return QString::number(perMille) + kPerMille;
}
