/*
 * Tests the reading and writing of restore settings: defaults when the file is missing, a
 * byte-exact round trip through a file, fallbacks for bad values, the stored file filter, history
 * limits, day numbers and the list split width. Most tests read an ini, from a file or from
 * in-memory text, over DefaultRestoreSettings built with a fixed today and user path. They then
 * either check the struct or write it into a fresh TMemIniFile and compare the stored strings, so
 * expected values are in their written form.
 */
#include "TestSupport.h"
#include "foundation/IniFileUtils.h"
#include "restore/RestoreSettings.h"

#include <QTemporaryDir>
#include <QTest>

namespace {
// Fixed "today" so that date defaults do not depend on the clock; it shows up as day 46368 in the
// expected values.
const QDate kToday(2026, 12, 12);
const QString kUserPath = QStringLiteral("/home/u/Documents");

// Reads over the defaults, so any key the file lacks keeps its default; the message from
// ReadRestoreSettings is handed back only when error is non-null.
TRestoreSettings ReadFile(const QString& path, QString* error = nullptr)
{
  TRestoreSettings s = DefaultRestoreSettings(kUserPath, kToday);
  const auto ini = TUnicodeIniFile::CreateForRead(path);
  const QString e = ReadRestoreSettings(*ini, s);
  if (error)
    *error = e;
  return s;
}

// Same as ReadFile but from in-memory ini text, and the returned message is dropped.
TRestoreSettings ReadText(const QString& text)
{
  TMemIniFile ini;
  ini.SetText(text);
  TRestoreSettings s = DefaultRestoreSettings(kUserPath, kToday);
  ReadRestoreSettings(ini, s);
  return s;
}
} // namespace

class TestRestoreSettings : public QObject {
  Q_OBJECT
private slots:
  void missingFileGivesTheDefaults_data();
  void missingFileGivesTheDefaults();
  void roundTripThroughAFileKeepsEverything();
  void valuesOutOfRange_data();
  void valuesOutOfRange();
  void storedFilter_data();
  void storedFilter();
  void historiesReadFiftyAndAddUpToEight();
  void dayNumbers();
  void split_data();
  void split();

private:
  // Temporary folder for the test files; "missing.ini" is never created in it, so reading it gives
  // only defaults.
  QTemporaryDir FDir;
};

void TestRestoreSettings::missingFileGivesTheDefaults_data()
{
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("value");
  // 2026-12-12 is day 46368 counted from 1899-12-30.
  const QList<QPair<QString, QString>> rows{
    {"Split", "800\u2030"}, {"Source", ""},          {"Target", kUserPath},  {"Mode", "1"},
    {"ReadProtected", "1"}, {"ArchiveBit", "0"},     {"Unpack", "0"},        {"SubDirs", "1"},
    {"EmptyDirs", "0"},     {"Timespan", "2"},       {"IgnoreDst", "0"},     {"BakCopies", "0"},
    {"BakSuffix", "bak-#"}, {"BakDate", "46368"},    {"RestoreDate", "46368"}, {"SubDirMask", "*.*"},
    {"DriveID", ""},        {"FilterMode", "0"},     {"Filter", "*.*"},        {"ZipDir", "0"},
    {"LastZipArchive", ""},  {"PasswordCodePage", "1252"},
  };
  for (const auto& [key, value] : rows)
    QTest::newRow(qPrintable(key)) << key << value;
}

void TestRestoreSettings::missingFileGivesTheDefaults()
{
  QFETCH(QString, key);
  QFETCH(QString, value);
  // No file exists at this path, so every value written below comes from DefaultRestoreSettings.
  const TRestoreSettings s = ReadFile(FDir.filePath("missing.ini"));
  TMemIniFile out;
  WriteRestoreSettings(out, s);
  // Checked before the value so that keys written empty, such as Source or DriveID, are told apart
  // from keys not written at all.
  QVERIFY(out.ValueExists(kConfigSection, key));
  QCOMPARE(out.ReadString(kConfigSection, key), value);
}

void TestRestoreSettings::roundTripThroughAFileKeepsEverything()
{
  // Every key away from its default, keys and a section this program does not know, and the
  // histories; written in the file layout of the settings class so that bytes can be compared.
  const QString path = FDir.filePath("roundtrip.ini");
  {
    auto ini = TUnicodeIniFile::CreateForWrite(path, true);
    // Keys Top, Left and Future, the histories and an unknown section are all included, so the
    // byte comparison at the end shows that each one survives a read and a write.
    ini->SetText(QStringLiteral(
      "[Unicode]\nEncoding=UTF-16LE\nProgram=SvRestore\nVersion=6.0.1.1\n"
      "[Config]\nTop=10\nLeft=20\nSplit=650\u2030\nSource=/data/backup/docs\nTarget=/home/u/Restored\n"
      "Mode=2\nReadProtected=0\nArchiveBit=1\nUnpack=5\nSubDirs=0\nEmptyDirs=1\nTimespan=3600\n"
      "IgnoreDst=1\nBakCopies=2\nBakSuffix=old-#\nBakDate=45292\nRestoreDate=45300\nSubDirMask=BD*\n"
      "DriveID=DrvE\nFuture=kept as it is\nFilterMode=9\nFilter=^r.*\\.txt$\nZipDir=1\n"
      "LastZipArchive=/data/zips/*.zip\nPasswordCodePage=1251\n"
      "[Source]\nHistory0=/data/backup/docs\nHistory1=/data/Ärger\n"
      "[ZipArchives]\nHistory0=/data/zips/a.zip\n"
      "[Destination]\nHistory0=/home/u/Restored\nHistory1=/tmp/x\n"
      "[FileFilter]\nHistory0=*.doc\n"
      "[Other program]\nkey=value\n"));
    QCOMPARE(ini->Close(), QString());
  }
  // Bytes as written before the settings pass through the struct.
  const QByteArray before = ReadAll(path);

  const TRestoreSettings s = ReadFile(path);
  // Mode=2 reads as rmSched, BakDate=45292 as 2024-01-01, and FilterMode=9 as an include filter
  // that is a regular expression.
  QCOMPARE(s.RMode, int(rmSched));
  QCOMPARE(s.BakDate, QDate(2024, 1, 1));
  QCOMPARE(s.PasswordCodePage, 1251);
  QCOMPARE(s.FileFilter.Mode(), fmInclude);
  QVERIFY(s.FileFilter.Regular());
  {
    // The same path is written again from the struct alone; equal bytes mean nothing was lost,
    // reordered or re-encoded.
    auto ini = TUnicodeIniFile::CreateForWrite(path);
    WriteRestoreSettings(*ini, s);
    QCOMPARE(ini->Close(), QString());
  }
  QCOMPARE(ReadAll(path), before);
}

void TestRestoreSettings::valuesOutOfRange_data()
{
  QTest::addColumn<QString>("config");
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("expected");
  // Each row puts one bad value into [Config] and expects the default in its written form; for
  // example, Timespan=7201 falls back to 2 while 7200 is kept, and Unpack=255 keeps only the known
  // bits, giving 7.
  QTest::newRow("mode beyond the three") << "Mode=3" << "Mode" << "1";
  QTest::newRow("negative mode") << "Mode=-1" << "Mode" << "1";
  QTest::newRow("mode is no number") << "Mode=dir" << "Mode" << "1";
  QTest::newRow("security copies beyond include") << "BakCopies=3" << "BakCopies" << "0";
  QTest::newRow("tolerance zero") << "Timespan=0" << "Timespan" << "2";
  QTest::newRow("tolerance above two hours") << "Timespan=7201" << "Timespan" << "2";
  QTest::newRow("tolerance at the limit") << "Timespan=7200" << "Timespan" << "7200";
  QTest::newRow("day zero") << "BakDate=0" << "BakDate" << "46368";
  QTest::newRow("negative day") << "RestoreDate=-30" << "RestoreDate" << "46368";
  // 2958465 is the last day number accepted; one more falls back to today's 46368, as day 0 and
  // negative days do.
  QTest::newRow("day beyond year 9999") << "BakDate=2958466" << "BakDate" << "46368";
  QTest::newRow("last day of year 9999") << "BakDate=2958465" << "BakDate" << "2958465";
  QTest::newRow("unknown unpack bits dropped") << "Unpack=255" << "Unpack" << "7";
  QTest::newRow("password code page that is no ANSI code page") << "PasswordCodePage=437" << "PasswordCodePage"
                                                                << "1252";
  QTest::newRow("password code page is no number") << "PasswordCodePage=cp1250" << "PasswordCodePage" << "1252";
  QTest::newRow("password code page 1250 kept") << "PasswordCodePage=1250" << "PasswordCodePage" << "1250";
}

void TestRestoreSettings::valuesOutOfRange()
{
  QFETCH(QString, config);
  QFETCH(QString, key);
  QFETCH(QString, expected);
  // Only the one key is set, so every other key keeps its default.
  const TRestoreSettings s = ReadText("[Config]\n" + config + "\n");
  TMemIniFile out;
  WriteRestoreSettings(out, s);
  QCOMPARE(out.ReadString(kConfigSection, key), expected);
}

void TestRestoreSettings::storedFilter_data()
{
  QTest::addColumn<QString>("config");
  QTest::addColumn<int>("mode");
  QTest::addColumn<bool>("regular");
  QTest::addColumn<QString>("filter");
  QTest::addColumn<bool>("error");
  // A filter that matches everything switches the mode off, and empty or "*" text is stored as
  // "*.*"; a list that merely contains "*.*" stays on.
  QTest::newRow("include masks") << "FilterMode=1\nFilter=*.txt|*.doc" << int(fmInclude) << false << "*.txt|*.doc" << false;
  QTest::newRow("exclude expression") << "FilterMode=10\nFilter=\\.tmp$" << int(fmExclude) << true << "\\.tmp$" << false;
  QTest::newRow("*.* matches all, so the filter is off")
    << "FilterMode=1\nFilter=*.*" << int(fmOff) << false << "*.*" << false;
  QTest::newRow("empty text matches all") << "FilterMode=2\nFilter=" << int(fmOff) << false << "*.*" << false;
  QTest::newRow("a star alone matches all") << "FilterMode=1\nFilter=*" << int(fmOff) << false << "*.*" << false;
  QTest::newRow("a list with *.* is kept") << "FilterMode=1\nFilter=*.*|*." << int(fmInclude) << false << "*.*|*."
                                           << false;
  // An expression that does not compile turns the filter off, leaves the text as "." and makes
  // ReadRestoreSettings return a non-empty message.
  QTest::newRow("broken expression is switched off") << "FilterMode=9\nFilter=(unclosed" << int(fmOff) << true << "."
                                                     << true;
}

void TestRestoreSettings::storedFilter()
{
  QFETCH(QString, config);
  QFETCH(int, mode);
  QFETCH(bool, regular);
  QFETCH(QString, filter);
  QFETCH(bool, error);
  TMemIniFile ini;
  ini.SetText("[Config]\n" + config + "\n");
  TRestoreSettings s = DefaultRestoreSettings(kUserPath, kToday);
  const QString message = ReadRestoreSettings(ini, s);
  QCOMPARE(int(s.FileFilter.Mode()), mode);
  QCOMPARE(s.FileFilter.Regular(), regular);
  QCOMPARE(s.FileFilter.Filter(), filter);
  // Only checks whether a message was returned, not its wording.
  QCOMPARE(!message.isEmpty(), error);
}

void TestRestoreSettings::historiesReadFiftyAndAddUpToEight()
{
  QString text = "[Destination]\n";
  // Sixty entries are stored, but reading keeps the first 50 only, so the last item is /d49.
  for (int i = 0; i < 60; ++i)
    text += QString("History%1=/d%1\n").arg(i);
  TRestoreSettings s = ReadText(text);
  QCOMPARE(s.TargetHistory.Items().size(), 50);
  QCOMPARE(s.TargetHistory.Items().last(), QString("/d49"));
  // Adding puts the new item first and still holds the list at 50 entries.
  s.TargetHistory.Add("/new");
  QCOMPARE(s.TargetHistory.Items().size(), 50);

  TMemIniFile out;
  // The output starts with all 60 old entries, so the write must remove History50 to History59, as
  // checked below.
  out.SetText(text);
  WriteRestoreSettings(out, s);
  QCOMPARE(out.ReadSection(kTargetHistorySection).size(), 50);
  QCOMPARE(out.ReadString(kTargetHistorySection, "History0"), QString("/new"));
  QVERIFY(!out.ValueExists(kTargetHistorySection, "History50"));

  // Source history takes at most 8 items when adding, newest first, so after ten adds /s9 leads.
  for (int i = 0; i < 10; ++i)
    s.SourceHistory.Add(QString("/s%1").arg(i));
  QCOMPARE(s.SourceHistory.Items().size(), 8);
  QCOMPARE(s.SourceHistory.Items().first(), QString("/s9"));
}

void TestRestoreSettings::dayNumbers()
{
  // Days are counted from 1899-12-30, so 1899-12-31 is day 1, and day 0 gives an invalid date.
  QCOMPARE(DayNumber(QDate(1899, 12, 31)), 1);
  QCOMPARE(DayNumber(QDate(2024, 1, 1)), 45292);
  QCOMPARE(DateFromDayNumber(45292), QDate(2024, 1, 1));
  QVERIFY(!DateFromDayNumber(0).isValid());
}

void TestRestoreSettings::split_data()
{
  QTest::addColumn<QString>("stored");
  QTest::addColumn<int>("panel");
  QTest::addColumn<int>("width");
  // A value with ‰ is read per mille of the panel, and results below half or above four fifths
  // fall back to 800 of 1000; for example, 700‰ of a 600 panel gives 420.
  QTest::newRow("450 per mille is below half") << "450\u2030" << 1000 << 800;
  QTest::newRow("600 per mille") << "600\u2030" << 1000 << 600;
  QTest::newRow("half exactly") << "500\u2030" << 1000 << 500;
  QTest::newRow("four fifths exactly") << "800\u2030" << 1000 << 800;
  QTest::newRow("above four fifths") << "900\u2030" << 1000 << 800;
  QTest::newRow("per mille of a smaller panel") << "700\u2030" << 600 << 420;
  // A plain number is read as pixels and is checked against the same bounds, so 300 pixels falls
  // back to 800.
  QTest::newRow("plain number is pixels") << "700" << 1000 << 700;
  QTest::newRow("pixels below half") << "300" << 1000 << 800;
  QTest::newRow("no number") << "wide" << 1000 << 800;
  QTest::newRow("huge number") << "2147483647" << 1000 << 800;
}

void TestRestoreSettings::split()
{
  QFETCH(QString, stored);
  QFETCH(int, panel);
  QFETCH(int, width);
  QCOMPARE(SplitListWidth(stored, panel), width);
  // Turning the width back into text and reading that text again must give the same width, so a
  // saved split reads back unchanged.
  QCOMPARE(SplitListWidth(SplitText(width, panel), panel), width);
}

QTEST_GUILESS_MAIN(TestRestoreSettings)
#include "tst_restoresettings.moc"
