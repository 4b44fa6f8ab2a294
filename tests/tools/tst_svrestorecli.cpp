// svrestore-cli as a user runs it, on backups made by independent tools (gzip, 7z, Info-ZIP,
// Python) and by svfile: what it writes and keeps, its log, exit codes and signals.

#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

constexpr qint64 kBase = 1700000000;

QByteArray Text(qsizetype n, int seed = 0)
{
  QByteArray b;
  for (int i = 0; b.size() < n; ++i)
    b += "line " + QByteArray::number(i + seed) + " of a document\n";
  return b.left(n);
}

// True when `tool` is found on PATH. Tests that need an outside archiver use this to skip rather
// than fail.
bool Have(const char* tool)
{
  return !QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty();
}

// Runs `program` in `dir`; true on exit code 0.
bool RunIn(const QString& dir, const QString& program, const QStringList& args)
{
  // Waits at most 120000 ms (two minutes). A timeout and a non-zero exit are both reported as
  // false, with the program, its arguments and its stderr logged.
  QProcess p;
  p.setWorkingDirectory(dir);
  p.start(program, args);
  if (!p.waitForFinished(120000) || p.exitCode() != 0) {
    qWarning() << program << args << p.readAllStandardError();
    return false;
  }
  return true;
}

// A plain file with content and time.
bool Plain(const QString& path, const QByteArray& data, qint64 time = kBase)
{
  // Short-circuits, so times are set only when the write succeeded; the default time `kBase` keeps
  // time comparisons exact across tests.
  return WriteAll(path, data) && SetFileTimes(path, time);
}

// `name.gze` or `name.enc` (by `kind`) in `dir` made by svfile from a file of `data`.
bool SvPack(const QString& dir, const QString& name, const QString& kind, const QByteArray& data,
            const QString& password, qint64 time = kBase)
{
  // The plain file is made in a throwaway directory, so only the packed output lands in `dir`;
  // that directory is removed when `tmp` goes out of scope. The password goes to `RunSvFile` as
  // its own argument, not in the argument list, and `dir` is created first in case it does not
  // exist yet.
  QTemporaryDir tmp;
  const QString plain = tmp.filePath(name);
  if (!Plain(plain, data, time))
    return false;
  QDir().mkpath(dir);
  const TToolResult r = RunSvFile({"pack", "--to", kind, "-d", dir, plain}, password);
  if (r.ExitCode != 0)
    qWarning() << r.Err;
  return r.ExitCode == 0;
}

} // namespace

// Qt Test class: each private slot is one test, with `_data` slots supplying table rows. Every
// test works inside its own temporary tree, set up by `init()`.
class TestSvRestoreCli : public QObject {
  Q_OBJECT
private slots:
  void init();
  void usageErrors_data();
  void usageErrors();
  void mixedWholeDirectoryThenOlderRestoresNothing();
  void securityCopiesAtADate();
  void scheduledRunsAcrossDriveFolders();
  void selectedFilesInsideAZip();
  void overwriteTable_data();
  void overwriteTable();
  void destructionMatrix_data();
  void destructionMatrix();
  void settingsFileGivesDefaults();
  void questionsNeedYes();
  void signalStopsCleanly();
  void previewLines();
  void zipMatchesOracle_data();
  void zipMatchesOracle();
  void zipPerDirectoryOfOwnArchives();
  void zipHostileArchive();

private:
  // Appends `--log FLog` and `-q` to every call, so each run writes to the one log file that the
  // tests then read.
  TToolResult Cli(const QStringList& args, const QString& password = QString());

  // Replaced in each `init()`; the `unique_ptr` drops the previous `QTemporaryDir`, which removes
  // the previous test's tree.
  std::unique_ptr<QTemporaryDir> FTmp;
  QString FSrc, FDst, FLog;
};

// Qt Test calls this before every test function and before every data row. Only the backup folder
// is created; the destination and the log are just paths, so tests can check how a missing
// destination is handled.
void TestSvRestoreCli::init()
{
  FTmp = std::make_unique<QTemporaryDir>();
  FSrc = FTmp->filePath("backup");
  FDst = FTmp->filePath("restored");
  FLog = FTmp->filePath("restore.log");
  QDir().mkpath(FSrc);
}

TToolResult TestSvRestoreCli::Cli(const QStringList& args, const QString& password)
{
  return RunSvRestoreCli(args + QStringList{"--log", FLog, "-q"}, password);
}

// "W" and "D" are placeholders for the source and destination folders, replaced in
// `usageErrors()`. The message is a substring looked for in stderr, ignoring case.
void TestSvRestoreCli::usageErrors_data()
{
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<QString>("message");
  QTest::newRow("no destination") << QStringList{"dir", "W"} << "a destination is needed";
  QTest::newRow("empty destination") << QStringList{"dir", "-d", "", "W"} << "Please select an existing destination";
  QTest::newRow("two sources") << QStringList{"dir", "-d", "D", "W", "W"} << "one source only";
  QTest::newRow("bad overwrite") << QStringList{"dir", "-d", "D", "--overwrite", "sometimes", "W"} << "--overwrite";
  QTest::newRow("bad tolerance") << QStringList{"dir", "-d", "D", "--tolerance", "0", "W"} << "--tolerance";
  QTest::newRow("bad date") << QStringList{"sched", "-d", "D", "--date", "13.12.2026", "W"} << "--date";
  QTest::newRow("password on the line") << QStringList{"dir", "-d", "D", "--password", "x", "W"} << "password";
  QTest::newRow("missing source") << QStringList{"dir", "-d", "D", "W/nothing"} << "not found";
  QTest::newRow("destination inside the source") << QStringList{"dir", "-d", "W/inner", "W"} << "must not lie inside";
  QTest::newRow("files of two folders") << QStringList{"files", "-d", "D", "W/a.txt", "W/sub/b.txt"} << "one folder";
  QTest::newRow("bad filter") << QStringList{"dir", "-d", "D", "--regex", "--filter", "(", "W"} << "--filter";
  QTest::newRow("zip without destination") << QStringList{"zip", "W/*.zip"} << "a destination is needed";
  QTest::newRow("zip without archive") << QStringList{"zip", "-d", "D", "W/backup*.zip"}
                                       << "No matching zip archive found in " + QStringLiteral("W");
  QTest::newRow("zip with a bad mask") << QStringList{"zip", "-d", "D", "--select", "[z-a]", "W/a.zip"} << "--select";
}

// Every row must end with exit code 2, and nothing may have been restored.
void TestSvRestoreCli::usageErrors()
{
  QFETCH(QStringList, args);
  QFETCH(QString, message);
  QVERIFY(Plain(FSrc + "/a.txt", "a"));
  QVERIFY(Plain(FSrc + "/sub/b.txt", "b"));
  // Substitutes placeholders. `mid(1)` keeps the slash, so "W/sub/b.txt" becomes FSrc +
  // "/sub/b.txt" and "W" alone becomes FSrc.
  for (QString& a : args) {
    if (a == "W" || a.startsWith("W/"))
      a = FSrc + a.mid(1);
    else if (a == "D")
      a = FDst;
  }
  // Only " W" with a leading space is replaced, so a W inside a word of the message is left as it
  // is; this fits the expected "found in <source>" text.
  message.replace(QStringLiteral(" W"), QLatin1Char(' ') + FSrc);
  const TToolResult r = Cli(args);
  QCOMPARE(r.ExitCode, 2);
  QVERIFY2(QString::fromLocal8Bit(r.Err).contains(message, Qt::CaseInsensitive), r.Err.constData());
  // The source's a.txt must not have reached the destination, even where the destination exists.
  QVERIFY(!QFileInfo::exists(FDst + "/a.txt"));
}

// Seven files of six kinds are restored from one tree. Archives from other tools are kept whole,
// compressed and encrypted files are unpacked, and a second run with the default mode changes
// nothing.
void TestSvRestoreCli::mixedWholeDirectoryThenOlderRestoresNothing()
{
  if (!Have("gzip") || !Have("7z") || !Have("python3"))
    QSKIP("gzip, 7z and python3 are needed (tools/deps.sh test)");
  // gzip keeps the name and time in the header; the .gz file itself gets a later time.
  QVERIFY(Plain(FSrc + "/docs/by-gzip.txt", Text(50000, 1)));
  // `gzip` replaces by-gzip.txt with by-gzip.txt.gz. The later time set next on the .gz file makes
  // the restore take the time from the gzip header, which is checked below against `kBase`.
  QVERIFY(RunIn(FSrc + "/docs", "gzip", {"-N", "by-gzip.txt"}));
  QVERIFY(SetFileTimes(FSrc + "/docs/by-gzip.txt.gz", kBase + 5000));
  // Zip archives of one file by 7z and by Python: no one-file backups of ours (those carry a
  // mark), so they are restored as they are.
  QVERIFY(Plain(FTmp->filePath("by-7z.txt"), Text(3000, 2)));
  // Run from the temporary root so the zip entry has no folder prefix; the archive is written
  // straight into the backup tree.
  QVERIFY(RunIn(FTmp->path(), "7z", {"a", "-tzip", "-bd", "-bso0", FSrc + "/by-7z.txt.zip", "by-7z.txt"}));
  QDir().mkpath(FSrc + "/deep/er");
  QVERIFY(RunPython("import sys, zipfile\n"
                    "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                    "    z.writestr(zipfile.ZipInfo('by-python.txt', (2023, 11, 14, 12, 0, 0)), sys.argv[2])\n",
                    {FSrc + "/deep/er/by-python.txt.zip", QString::fromLatin1(Text(2000, 3))}));
  // The gzip header time here equals `kBase`, so the restored py.txt must carry `kBase` although
  // the .gz file itself has the current time.
  QVERIFY(RunPython("import gzip, sys\n"
                    "open(sys.argv[1], 'wb').write(gzip.compress(sys.argv[2].encode(), mtime=1700000000))\n",
                    {FSrc + "/py.txt.gz", QString::fromLatin1(Text(700, 4))}));
  // Encrypted by our own writer.
  QVERIFY(SvPack(FSrc + "/secret", "s.txt", "gze", Text(9000, 5), "geheim"));
  QVERIFY(SvPack(FSrc + "/secret", "t.txt", "enc", Text(900, 6), "geheim"));
  QVERIFY(Plain(FSrc + "/plain.txt", Text(10, 7)));
  QDir().mkpath(FSrc + "/empty");

  const QStringList args{"dir", "-d", FDst, "--yes", FSrc};
  const TToolResult r = Cli(args, "geheim");
  QCOMPARE(r.ExitCode, 0);
  // "empty" is missing, so an empty source folder is not recreated by default. The .zip files keep
  // their names, while .gz, .gze and .enc files come back without the suffix. The 7 files are: the
  // two zips, the two .gz, the .gze, the .enc and plain.txt.
  QCOMPARE(TreeEntries(FDst),
           QStringList({"by-7z.txt.zip", "deep", "deep/er", "deep/er/by-python.txt.zip", "docs", "docs/by-gzip.txt",
                        "plain.txt", "py.txt", "secret", "secret/s.txt", "secret/t.txt"}));
  QCOMPARE(ReadAll(FDst + "/docs/by-gzip.txt"), Text(50000, 1));
  QCOMPARE(ReadAll(FDst + "/by-7z.txt.zip"), ReadAll(FSrc + "/by-7z.txt.zip"));
  QCOMPARE(ReadAll(FDst + "/deep/er/by-python.txt.zip"), ReadAll(FSrc + "/deep/er/by-python.txt.zip"));
  QCOMPARE(ReadAll(FDst + "/py.txt"), Text(700, 4));
  QCOMPARE(ReadAll(FDst + "/secret/s.txt"), Text(9000, 5));
  QCOMPARE(ReadAll(FDst + "/secret/t.txt"), Text(900, 6));
  QCOMPARE(QFileInfo(FDst + "/docs/by-gzip.txt").lastModified().toSecsSinceEpoch(), kBase);
  QCOMPARE(QFileInfo(FDst + "/py.txt").lastModified().toSecsSinceEpoch(), kBase);
  QCOMPARE(r.Out.trimmed(), QByteArray("7 of 7 files restored"));
  // The log ends with a newline, so `split` yields an empty last element and `size() - 2` is the
  // final text line.
  const QList<QByteArray> log = ReadAll(FLog).split('\n');
  QCOMPARE(log.value(log.size() - 2), QByteArray("7 of 7 files restored (No errors)"));

  // Again with "older": every file is as new as the restored one.
  const QByteArray before = ReadAll(FDst + "/docs/by-gzip.txt");
  const TToolResult again = Cli(args, "geheim");
  QCOMPARE(again.ExitCode, 0);
  QCOMPARE(again.Out.trimmed(), QByteArray("0 of 7 files restored"));
  QCOMPARE(ReadAll(FLog).count("   => An existing file was not overwritten"), 7);
  QCOMPARE(ReadAll(FDst + "/docs/by-gzip.txt"), before);
}

// With `--bak include`, .bak-N copies count as versions of report.txt, and `--date` picks the
// newest version not later than that day. The copy four days after day1 beats both the earlier
// copy and the current file, which is later than the date. With `--bak exclude` the copies are
// ignored and the current file wins.
void TestSvRestoreCli::securityCopiesAtADate()
{
  // The current file is from 2024-03-10; its security copies from 2024-03-01 and 2024-03-05.
  const QDateTime day1(QDate(2024, 3, 1), QTime(12, 0));
  QVERIFY(Plain(FSrc + "/report.txt", "current", QDateTime(QDate(2024, 3, 10), QTime(12, 0)).toSecsSinceEpoch()));
  QVERIFY(Plain(FSrc + "/report.txt.bak-1", "first", day1.toSecsSinceEpoch()));
  QVERIFY(Plain(FSrc + "/report.txt.bak-2", "second", day1.addDays(4).toSecsSinceEpoch()));
  QVERIFY(Plain(FSrc + "/other.txt", "other", day1.toSecsSinceEpoch()));
  const TToolResult r = Cli({"dir", "-d", FDst, "--yes", "--bak", "include", "--date", "2024-03-06", FSrc});
  QCOMPARE(r.ExitCode, 0);
  // The .bak copies are restored under the base name only; no .bak entry appears in the
  // destination.
  QCOMPARE(TreeEntries(FDst), QStringList({"other.txt", "report.txt"}));
  QCOMPARE(ReadAll(FDst + "/report.txt"), QByteArray("second"));
  const TToolResult excluded = Cli({"dir", "-d", FTmp->filePath("x"), "--yes", "--bak", "exclude", FSrc});
  QCOMPARE(excluded.ExitCode, 0);
  QCOMPARE(TreeEntries(FTmp->filePath("x")), QStringList({"other.txt", "report.txt"}));
  QCOMPARE(ReadAll(FTmp->filePath("x/report.txt")), QByteArray("current"));
}

// Backup runs are folders matching `--dir-mask` ("other" is not taken), each holding drive
// folders. For the same path, the later run wins.
void TestSvRestoreCli::scheduledRunsAcrossDriveFolders()
{
  const qint64 day1 = QDateTime(QDate(2024, 5, 1), QTime(10, 0)).toSecsSinceEpoch();
  const qint64 day2 = QDateTime(QDate(2024, 5, 2), QTime(10, 0)).toSecsSinceEpoch();
  QVERIFY(Plain(FSrc + "/run-1/C/docs/a.txt", "a1", day1));
  QVERIFY(Plain(FSrc + "/run-1/D/b.txt", "b1", day1));
  QVERIFY(Plain(FSrc + "/run-2/C/docs/a.txt", "a2", day2));
  QVERIFY(Plain(FSrc + "/other/C/x.txt", "x", day2));
  // Every drive: the drive folder stays part of the name, so that drives are not mixed up.
  TToolResult r = Cli({"sched", "-d", FDst, "--yes", "--dir-mask", "run-*", "--drive-id", "*", FSrc});
  QCOMPARE(r.ExitCode, 0);
  // `--drive-id *` keeps C and D as top folders of the destination, and a.txt comes from run-2.
  QCOMPARE(TreeEntries(FDst), QStringList({"C", "C/docs", "C/docs/a.txt", "D", "D/b.txt"}));
  QCOMPARE(ReadAll(FDst + "/C/docs/a.txt"), QByteArray("a2"));
  // Up to the first day, drive C only.
  const QString second = FTmp->filePath("second");
  // A single drive drops the drive folder from the paths, and `--date` on day1 excludes run-2, so
  // run-1's content comes back.
  r = Cli({"sched", "-d", second, "--yes", "--dir-mask", "run-*", "--drive-id", "C", "--date", "2024-05-01", FSrc});
  QCOMPARE(r.ExitCode, 0);
  QCOMPARE(TreeEntries(second), QStringList({"docs", "docs/a.txt"}));
  QCOMPARE(ReadAll(second + "/docs/a.txt"), QByteArray("a1"));
  QVERIFY(ReadAll(FLog).contains("1 of 1 files restored (No errors)"));
}

// Files inside a zip are named with the archive as if it were a folder. One existing and one
// missing member give exit code 1: a partial result with one error. The found file is restored
// together with its "docs" folder from the archive.
void TestSvRestoreCli::selectedFilesInsideAZip()
{
  if (!Have("zip"))
    QSKIP("Info-ZIP's zip is needed (tools/deps.sh test)");
  QVERIFY(Plain(FTmp->filePath("t/docs/a.txt"), Text(100, 1)));
  QVERIFY(Plain(FTmp->filePath("t/docs/b.txt"), Text(100, 2)));
  QVERIFY(RunIn(FTmp->filePath("t"), "zip", {"-qr", FSrc + "/arch.zip", "docs"}));
  const TToolResult r =
    Cli({"files", "-d", FDst, "--yes", FSrc + "/arch.zip/docs/b.txt", FSrc + "/arch.zip/docs/gone.txt"});
  QCOMPARE(r.ExitCode, 1);
  QCOMPARE(TreeEntries(FDst), QStringList({"docs", "docs/b.txt"}));
  QCOMPARE(ReadAll(FDst + "/docs/b.txt"), Text(100, 2));
  QVERIFY2(r.Err.contains("File not found"), r.Err.constData());
  const QByteArray log = ReadAll(FLog);
  QVERIFY(log.contains("Restore files from zip archive: " + FSrc.toUtf8() + "/arch.zip\n"));
  QVERIFY(log.contains("1 of 2 files restored (1 error)"));
}

// `sourceNewer` is added to `kBase` for the stored file; the existing destination file always has
// `kBase`. By the first rows, the default mode writes a file 3 s newer but not one 2 s newer.
void TestSvRestoreCli::overwriteTable_data()
{
  QTest::addColumn<QStringList>("options");
  QTest::addColumn<qint64>("sourceNewer"); // seconds the stored file is newer than the existing one
  QTest::addColumn<bool>("readOnly");
  QTest::addColumn<bool>("written");
  QTest::newRow("default older, 2 s") << QStringList{} << 2LL << false << false;
  QTest::newRow("default older, 3 s") << QStringList{} << 3LL << false << true;
  QTest::newRow("older, tolerance 10") << QStringList{"--tolerance", "10"} << 5LL << false << false;
  // A difference of exactly 3600 s counts as equal with `--ignore-dst`; without it, the next row
  // writes.
  QTest::newRow("one hour, ignored") << QStringList{"--ignore-dst"} << 3600LL << false << false;
  QTest::newRow("one hour counted") << QStringList{} << 3600LL << false << true;
  QTest::newRow("never") << QStringList{"--overwrite", "never"} << 1000LL << false << false;
  QTest::newRow("always, older source") << QStringList{"--overwrite", "always"} << -1000LL << false << true;
  QTest::newRow("write-protected kept") << QStringList{"--overwrite", "always"} << 10LL << true << false;
  QTest::newRow("write-protected replaced")
    << QStringList{"--overwrite", "always", "--protected"} << 10LL << true << true;
}

// Every row exits with 0, whether or not the file was written. The "not overwritten" log line
// appears exactly when the old content is kept.
void TestSvRestoreCli::overwriteTable()
{
  QFETCH(QStringList, options);
  QFETCH(qint64, sourceNewer);
  QFETCH(bool, readOnly);
  QFETCH(bool, written);
  QVERIFY(Plain(FSrc + "/f.txt", "new content", kBase + sourceNewer));
  QVERIFY(Plain(FDst + "/f.txt", "old", kBase));
  // Owner-read only, so the file is write-protected; the last two rows show that only
  // `--protected` lets "always" replace it.
  if (readOnly)
    QVERIFY(QFile::setPermissions(FDst + "/f.txt", QFile::ReadOwner));
  const TToolResult r = Cli(QStringList{"files", "-d", FDst, FSrc + "/f.txt"} + options);
  QCOMPARE(r.ExitCode, 0);
  QCOMPARE(ReadAll(FDst + "/f.txt"), written ? QByteArray("new content") : QByteArray("old"));
  QCOMPARE(ReadAll(FLog).contains("   => An existing file was not overwritten"), !written);
}

// `damageAt`: -1 leaves the stored file intact, 0 or more flips one bit at that byte offset, and
// -2 cuts the file to half its size. `message` is a substring expected in stderr.
void TestSvRestoreCli::destructionMatrix_data()
{
  QTest::addColumn<QString>("stored");
  QTest::addColumn<QString>("password"); // null: none given
  QTest::addColumn<int>("damageAt");
  QTest::addColumn<QString>("message");
  QTest::newRow("wrong password") << "f.txt.gze"
                                  << "wrong" << -1 << "password does not fit";
  QTest::newRow("gze without password") << "f.txt.gze" << QString() << -1 << "No password was given";
  QTest::newRow("enc without password") << "f.txt.enc" << QString() << -1 << "No password was given";
  QTest::newRow("damaged gze") << "f.txt.gze"
                               << "right" << 300 << "Decryption failed";
  QTest::newRow("damaged gz") << "f.txt.gz" << QString() << 300 << "Error";
  QTest::newRow("truncated enc") << "f.txt.enc"
                                 << "right" << -2 << "Error";
}

// Each stored file fails to restore with exit code 1. The existing f.txt, older than the stored
// file so it would otherwise be replaced, must keep its content, and the folder must gain no
// entry.
void TestSvRestoreCli::destructionMatrix()
{
  QFETCH(QString, stored);
  QFETCH(QString, password);
  QFETCH(int, damageAt);
  QFETCH(QString, message);
  const QByteArray old = "the file that is there\n";
  QVERIFY(Plain(FDst + "/f.txt", old, kBase - 100000));
  const QString kind = QFileInfo(stored).suffix();
  // The plain .gz row is packed without a password; the others are packed with the right one.
  if (kind == "gz") {
    // 200000 bytes of text keep the packed file well beyond offset 300, so the flipped byte falls
    // inside the file.
    QVERIFY(Plain(FTmp->filePath("f.txt"), Text(200000), kBase));
    QVERIFY(RunSvFile({"pack", "--to", "gz", "-d", FSrc, FTmp->filePath("f.txt")}).ExitCode == 0);
  } else {
    QVERIFY(SvPack(FSrc, "f.txt", kind, Text(200000), "right"));
  }
  const QString path = FSrc + "/" + stored;
  QFile f(path);
  QVERIFY(f.open(QIODevice::ReadWrite));
  if (damageAt >= 0) {
    f.seek(damageAt);
    const char c = f.read(1).at(0);
    f.seek(damageAt);
    // XOR with 0x20 always changes the byte, so the file really differs from what was packed.
    f.write(QByteArray(1, char(c ^ 0x20)));
  } else if (damageAt == -2) {
    f.resize(f.size() / 2);
  }
  f.close();
  const QStringList before = TreeEntries(FDst);
  const TToolResult r = Cli({"dir", "-d", FDst, "--yes", FSrc}, password);
  QCOMPARE(r.ExitCode, 1);
  QVERIFY2(QString::fromLocal8Bit(r.Err).contains(message), r.Err.constData());
  QCOMPARE(ReadAll(FDst + "/f.txt"), old);
  QCOMPARE(TreeEntries(FDst), before); // no temporary file left
  const QByteArray log = ReadAll(FLog);
  // A failed file is marked either by the "  *** " error line or by the skip line used when no
  // password was given.
  QVERIFY(log.contains("  *** ") || log.contains("   => Skipped: no password"));
}

// The settings file uses CRLF line endings. With Unpack=0, p.txt.gz is copied as it is. A
// tolerance of 100 s keeps the old f.txt although the stored one is 50 s newer. EmptyDirs=1 brings
// back "empty".
void TestSvRestoreCli::settingsFileGivesDefaults()
{
  // The program's settings: no unpacking, a tolerance of 100 s, empty folders kept.
  const QString ini = FTmp->filePath("SvRestore.ini");
  QVERIFY(WriteAll(ini, "[Config]\r\nUnpack=0\r\nTimespan=100\r\nEmptyDirs=1\r\n"));
  QVERIFY(Plain(FTmp->filePath("p.txt"), Text(100), kBase));
  QVERIFY(RunSvFile({"pack", "--to", "gz", "-d", FSrc, FTmp->filePath("p.txt")}).ExitCode == 0);
  QVERIFY(Plain(FSrc + "/f.txt", "new", kBase + 50));
  QVERIFY(Plain(FDst + "/f.txt", "old", kBase));
  QDir().mkpath(FSrc + "/empty");
  TToolResult r = Cli({"dir", "-d", FDst, "--yes", "--settings", ini, FSrc});
  QCOMPARE(r.ExitCode, 0);
  QCOMPARE(TreeEntries(FDst), QStringList({"empty", "f.txt", "p.txt.gz"}));
  QCOMPARE(ReadAll(FDst + "/f.txt"), QByteArray("old"));
  // The command line overrides the file.
  r = Cli({"dir", "-d", FDst, "--yes", "--settings", ini, "--tolerance", "2", FSrc});
  QCOMPARE(r.ExitCode, 0);
  QCOMPARE(ReadAll(FDst + "/f.txt"), QByteArray("new"));
  // A settings file that does not exist is a usage error, exit code 2.
  r = Cli({"dir", "-d", FDst, "--yes", "--settings", FTmp->filePath("missing.ini"), FSrc});
  QCOMPARE(r.ExitCode, 2);
}

// The child process has no terminal, so a question cannot be asked; without `--yes` the run stops
// with exit code 2 and restores nothing.
void TestSvRestoreCli::questionsNeedYes()
{
  QVERIFY(Plain(FSrc + "/a.txt", "a"));
  QVERIFY(Plain(FDst + "/other.txt", "o"));
  // Not empty, no terminal to ask: nothing is restored.
  TToolResult r = Cli({"dir", "-d", FDst, FSrc});
  QCOMPARE(r.ExitCode, 2);
  QVERIFY2(r.Err.contains("not empty"), r.Err.constData());
  QVERIFY(!QFileInfo::exists(FDst + "/a.txt"));
  // A missing destination is made only with --yes; selected files do not ask about content.
  const QString fresh = FTmp->filePath("new/deeper");
  // A missing destination is a question too; without `--yes`, not even its parent "new" is
  // created.
  r = Cli({"files", "-d", fresh, FSrc + "/a.txt"});
  QCOMPARE(r.ExitCode, 2);
  QVERIFY(!QFileInfo::exists(fresh));
  // With `--yes`, both levels of the missing path are created. In files mode, a non-empty
  // destination would not be asked about.
  r = Cli({"files", "-d", fresh, "--yes", FSrc + "/a.txt"});
  QCOMPARE(r.ExitCode, 0);
  QCOMPARE(ReadAll(fresh + "/a.txt"), QByteArray("a"));
}

// SIGINT during a long restore must end the process normally with code 3. The existing file must
// keep its old content, the temporary file must be removed, and the log must still be written.
void TestSvRestoreCli::signalStopsCleanly()
{
  const QByteArray old = "the file that is there\n";
  QVERIFY(Plain(FDst + "/big.bin", old, kBase - 100000));
  // Large enough that the restore is still running when the signal comes.
  QByteArray big;
  // 256 << 20 is 268435456 bytes (256 MiB), built from 65536 chunks of 4096 bytes. Packing at
  // level 1 keeps the pack step quick while the unpack still takes long enough.
  big.reserve(256 << 20);
  for (int i = 0; big.size() < (256 << 20); ++i)
    big += Text(4096, i * 7);
  QVERIFY(Plain(FTmp->filePath("big.bin"), big, kBase));
  // Frees the 256 MiB before the restore runs.
  big.clear();
  QVERIFY(RunSvFile({"pack", "--to", "gz", "--level", "1", "-d", FSrc, FTmp->filePath("big.bin")}).ExitCode == 0);
  QProcess p;
  p.start(SvRestoreCliPath(), {"dir", "-d", FDst, "--yes", "-q", "--log", FLog, FSrc});
  QVERIFY(p.waitForStarted());
  // Wait for the temporary file of the restore to appear, then interrupt.
  QElapsedTimer clock;
  clock.start();
  // Two entries means the temporary file has appeared next to big.bin. Polling every 20 ms stops
  // after 60 s, or sooner if the process has ended, and the check below then fails.
  while (TreeEntries(FDst).size() < 2 && clock.elapsed() < 60000 && p.state() == QProcess::Running)
    QTest::qWait(20);
  QCOMPARE(TreeEntries(FDst).size(), 2);
  ::kill(pid_t(p.processId()), SIGINT);
  QVERIFY(p.waitForFinished(60000));
  QCOMPARE(p.exitStatus(), QProcess::NormalExit);
  QCOMPARE(p.exitCode(), 3);
  QCOMPARE(ReadAll(FDst + "/big.bin"), old);
  QCOMPARE(TreeEntries(FDst), QStringList{"big.bin"});
  const QByteArray log = ReadAll(FLog);
  QVERIFY2(log.startsWith("SvRestore"), log.constData());
  QVERIFY(log.contains("Terminated by user"));
  QVERIFY(p.readAllStandardOutput().contains("0 of "));
}

// Runs without `--log` and `-q`. Each line has the relative path, the size, the UTC time with a
// trailing Z and the full source path, separated by tabs. Entries are sorted (b.txt before
// sub/a.txt), and the second time is exactly 60 s after the first.
void TestSvRestoreCli::previewLines()
{
  QVERIFY(Plain(FSrc + "/b.txt", "bb", kBase));
  QVERIFY(Plain(FSrc + "/sub/a.txt", "a", kBase + 60));
  const TToolResult r = RunSvRestoreCli({"preview", "dir", FSrc});
  QCOMPARE(r.ExitCode, 0);
  const QList<QByteArray> lines = r.Out.trimmed().split('\n');
  QCOMPARE(lines.size(), 3);
  QCOMPARE(lines[0], "b.txt\t2\t2023-11-14T22:13:20Z\t" + FSrc.toUtf8() + "/b.txt");
  QCOMPARE(lines[1], "sub/a.txt\t1\t2023-11-14T22:14:20Z\t" + FSrc.toUtf8() + "/sub/a.txt");
  QVERIFY(lines[2].startsWith("2 files"));
}

// `maker` picks the tool that writes backup.zip; only the 7z row encrypts, with AES-256 and a
// password.
void TestSvRestoreCli::zipMatchesOracle_data()
{
  QTest::addColumn<QString>("maker");
  QTest::addColumn<QString>("password");
  QTest::newRow("Info-ZIP zip") << "zip" << QString();
  QTest::newRow("7z, AES-256") << "7z"
                               << "Secret";
  QTest::newRow("Python zipfile") << "python3" << QString();
}

// Every archive is restored by the program and extracted by `unzip` or `7z` as an independent
// reference, and the two trees must match in names and contents. A listing and a partial restore
// with `--select` are checked too.
void TestSvRestoreCli::zipMatchesOracle()
{
  QFETCH(QString, maker);
  QFETCH(QString, password);
  if (!Have("zip") || !Have("unzip") || !Have("7z") || !Have("python3"))
    QSKIP("zip, unzip, 7z and python3 are needed (tools/deps.sh test)");
  const QString tree = FTmp->filePath("t");
  QVERIFY(Plain(tree + "/docs/a.txt", Text(5000, 1)));
  QVERIFY(Plain(tree + "/docs/b.txt", Text(70000, 2)));
  QVERIFY(Plain(tree + "/empty.txt", QByteArray()));
  QVERIFY(Plain(tree + "/deep/er/c.txt", Text(300, 3)));
  const QString archive = FSrc + "/backup.zip";
  const QStringList top{"docs", "empty.txt", "deep"};
  if (maker == "zip")
    QVERIFY(RunIn(tree, "zip", QStringList{"-qr", archive} + top));
  else if (maker == "7z")
    QVERIFY(
      RunIn(tree, "7z", QStringList{"a", "-tzip", "-mem=AES256", "-p" + password, "-bd", "-bso0", archive} + top));
  else
    QVERIFY(RunPython("import os, sys, zipfile\n"
                      "os.chdir(sys.argv[1])\n"
                      "with zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                      "    for root, dirs, files in sorted(os.walk('.')):\n"
                      "        for f in sorted(files):\n"
                      "            z.write(os.path.join(root, f)[2:])\n",
                      {tree, archive}));
  const QString oracle = FTmp->filePath("oracle");
  if (password.isEmpty())
    QVERIFY(RunIn(FTmp->path(), "unzip", {"-q", archive, "-d", oracle}));
  else
    QVERIFY(RunIn(FTmp->path(), "7z", {"x", "-p" + password, "-bd", "-bso0", "-o" + oracle, archive}));

  // `--list` takes a mask; each member line is "[x]", path, size, tab-separated. The 4 files are
  // a.txt, b.txt, the empty empty.txt and c.txt.
  const TToolResult list = Cli({"zip", "--list", FSrc + "/back*.zip"}, password);
  QCOMPARE(list.ExitCode, 0);
  QVERIFY2(list.Out.contains("[x]\tdocs/b.txt\t70000\t"), list.Out.constData());
  QVERIFY2(list.Out.contains("4 files selected"), list.Out.constData());

  const TToolResult r = Cli({"zip", "-d", FDst, "--yes", archive}, password);
  QCOMPARE(r.ExitCode, 0);
  QCOMPARE(TreeContents(FDst), TreeContents(oracle));
  QCOMPARE(ReadAll(FDst + "/docs/b.txt"), Text(70000, 2));
  QVERIFY(ReadAll(FLog).contains("Restore files from zip archive: " + archive.toUtf8() + "\n"));

  // Only what --select takes, into a fresh destination.
  const QString part = FTmp->filePath("part");
  // A bare name such as c.txt matches at any depth, while "docs/a*" matches on the path. Parent
  // folders of the chosen files are recreated, and nothing else is.
  const TToolResult some =
    Cli({"zip", "-d", part, "--yes", "--select", "c.txt", "--select", "docs/a*", archive}, password);
  QCOMPARE(some.ExitCode, 0);
  QCOMPARE(TreeEntries(part), QStringList({"deep", "deep/er", "deep/er/c.txt", "docs", "docs/a.txt"}));
}

// With `--per-dir`, each folder's archives are merged. Two archives in the top folder both hold
// a.txt, and the one with the later time ("new") is the one restored.
void TestSvRestoreCli::zipPerDirectoryOfOwnArchives()
{
  // One archive per file, by svfile, in the folders of a backup tree; a.txt twice in the top
  // folder, the later one wins.
  const QString pwd = QStringLiteral("Secret");
  // Works like `SvPack`, but writes an encrypted zip per file.
  const auto pack = [&](const QString& dir, const QString& name, const QByteArray& data, qint64 time) {
    QTemporaryDir tmp;
    const QString plain = tmp.filePath(name);
    if (!Plain(plain, data, time))
      return false;
    QDir().mkpath(dir);
    const TToolResult r = RunSvFile({"pack", "--to", "zip", "--encrypt", "-d", dir, plain}, pwd);
    if (r.ExitCode != 0)
      qWarning() << r.Err;
    return r.ExitCode == 0;
  };
  QVERIFY(pack(FSrc, "a.txt", "old", kBase));
  // Renamed so the second pack of a.txt does not collide with the first archive.
  QVERIFY(QFile::rename(FSrc + "/a.txt.zip", FSrc + "/a-1.txt.zip"));
  QVERIFY(pack(FSrc, "a.txt", "new", kBase + 3600));
  QVERIFY(pack(FSrc + "/sub", "b.txt", Text(2000), kBase));
  QVERIFY(pack(FSrc + "/sub/deeper", "empty.txt", QByteArray(), kBase));

  const TToolResult list = Cli({"zip", "--per-dir", "--list", FSrc + "/*.zip"}, pwd);
  QCOMPARE(list.ExitCode, 0);
  // "[ ]" marks the older a.txt as not selected, and "[~]" marks the top folder as partly
  // selected.
  QVERIFY2(list.Out.contains("[ ]\ta.txt\t3\t"), list.Out.constData());
  QVERIFY2(list.Out.contains("[~]\t./\t"), list.Out.constData());
  QVERIFY2(list.Out.contains("[x]\tsub/deeper/empty.txt\t0\t"), list.Out.constData());

  const TToolResult r = Cli({"zip", "--per-dir", "-d", FDst, "--yes", FSrc + "/*.zip"}, pwd);
  QCOMPARE(r.ExitCode, 0);
  // `TreeContents` lists files as "path=content" and folders with a trailing slash, so the empty
  // file shows as "sub/deeper/empty.txt=".
  QCOMPARE(TreeContents(FDst),
           QStringList({"a.txt=new", "sub/", "sub/b.txt=" + Text(2000), "sub/deeper/", "sub/deeper/empty.txt="}));
}

// Members named with "..", with an absolute path, with a backslash drive path, and through a
// symlink already in the destination must not be written outside the destination. good.txt must
// still be restored, and the run ends with exit code 1.
void TestSvRestoreCli::zipHostileArchive()
{
  if (!Have("python3"))
    QSKIP("python3 is needed (tools/deps.sh test)");
  const QString outside = FTmp->filePath("outside");
  QVERIFY(QDir().mkpath(outside) && QDir().mkpath(FDst));
  // FDst/link points to a folder outside the destination, so "link/through.txt" would leave it if
  // the link were followed.
  QVERIFY(QFile::link(outside, FDst + "/link"));
  const QString archive = FSrc + "/hostile.zip";
  QVERIFY(RunPython("import sys, zipfile\n"
                    "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                    "    for n in ['../evil.txt', sys.argv[2] + '/abs.txt', 'ok/../../../evil2.txt',\n"
                    "              'C:\\\\win.txt', 'link/through.txt', 'good.txt']:\n"
                    "        z.writestr(zipfile.ZipInfo(n, (2026, 3, 1, 12, 0, 0)), 'payload of ' + n)\n",
                    {archive, outside}));
  const TToolResult r = Cli({"zip", "-d", FDst, "--yes", archive});
  QCOMPARE(r.ExitCode, 1);
  QCOMPARE(TreeEntries(outside), QStringList());
  QCOMPARE(TreeEntries(FTmp->path()).filter("evil"), QStringList());
  QVERIFY(!QFileInfo::exists(FTmp->filePath("../evil.txt")));
  QVERIFY(QFileInfo(FDst + "/link").isSymLink());
  QCOMPARE(ReadAll(FDst + "/good.txt"), "payload of good.txt");
  const QString err = QString::fromUtf8(r.Err);
  // Four members are rejected by name: "../evil.txt", the absolute path, "ok/../../../evil2.txt"
  // and "C:\win.txt". The symlink member is reported separately in stderr.
  QCOMPARE(err.count("Illegal file name in archive"), 4);
  QVERIFY2(err.contains("link/through.txt"), r.Err.constData());
}

// Builds `main` with a `QCoreApplication` instead of a GUI application. The .moc include is needed
// because the `Q_OBJECT` class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestSvRestoreCli)
#include "tst_svrestorecli.moc"
