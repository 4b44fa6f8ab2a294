// The headless restore run: what it writes, what it keeps, what it logs and reports, with
// backups made by our own writers (and Info-ZIP where present), and scripted answers.

#include "TestSupport.h"

#include "engine/AesLib.h"
#include "engine/ExtFileTools.h"
#include "restore/RestoreRun.h"
#include "restore/ScanMonitor.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <thread>

namespace {

// Every stored, header and destination time in these tests is set relative to this instant, so
// each overwrite decision compares known offsets in seconds.
constexpr qint64 kBase = 1700000000; // a fixed instant for stored times

QByteArray Text(qsizetype n, int seed = 0)
{
  QByteArray b;
  for (int i = 0; b.size() < n; ++i)
    b += "line " + QByteArray::number(i + seed) + " of a document\n";
  return b.left(n);
}

// Data that takes a restore long enough to be stopped while it runs.
QByteArray Large(qsizetype n)
{
  // Fills n bytes with 'x', then sets the first byte of each 4096-byte block to that block's
  // index, truncated to char. For example, offset 8192 gets 2.
  QByteArray big(n, 'x');
  for (qsizetype i = 0; i < big.size(); i += 4096)
    big[i] = char(i >> 12);
  return big;
}

// Writes `source` as a backup of `kind` ("gz", "gze", "enc", "zip", "zipe") at `dest`.
bool Pack(const QString& source, const QString& dest, const QString& kind, const QString& password = QString())
{
  // Every kind overwrites and keeps time and attributes. Only "enc" is left uncompressed, and the
  // two zip kinds add zip compression on top of plain compression.
  uint32_t options = coOverwrite | coTimeStamp | coAttributes;
  if (kind != QLatin1String("enc"))
    options |= coCompress;
  if (kind.startsWith(QLatin1String("zip")))
    options |= coZipCompress;
  std::unique_ptr<TEncryption> crypt;
  // Only the three encrypted kinds get a TEncryption; for "gz" and "zip" the copier receives a
  // null pointer.
  if (kind == QLatin1String("gze") || kind == QLatin1String("enc") || kind == QLatin1String("zipe"))
    crypt = std::make_unique<TEncryption>(password, kmAuto);
  // The copy runs on the calling thread through RunHere, and success is read back as an error code
  // of zero.
  TWinCopyThread t(source, dest, crypt.get(), options);
  t.RunHere();
  return t.ErrorCode() == 0;
}

// A backup file `name` in `dir` holding `data`, made from a plain file of that content.
bool Backup(const QString& dir, const QString& name, const QByteArray& data, const QString& password = QString(),
            qint64 time = kBase)
{
  // The name may carry subfolders, such as "docs/deep/note.txt.enc". Any suffix other than the
  // four listed, including "txt", gives a plain file with its time set and nothing packed.
  const QFileInfo fi(QDir(dir).filePath(name));
  const QString kind = fi.suffix().toLower();
  if (kind != QLatin1String("gz") && kind != QLatin1String("gze") && kind != QLatin1String("enc") &&
      kind != QLatin1String("zip"))
    return WriteAll(fi.filePath(), data) && SetFileTimes(fi.filePath(), time);
  // The plain file is named by completeBaseName, so "docs/packed.txt.gz" packs a file called
  // "packed.txt", and that name is what the restore must bring back. The temporary folder is
  // removed when this function returns, after Pack has finished with it.
  QTemporaryDir tmp;
  const QString plain = tmp.filePath(fi.completeBaseName());
  if (!WriteAll(plain, data) || !SetFileTimes(plain, time))
    return false;
  // Pack writes into fi.path(), which is created first so that nested backup names work.
  QDir().mkpath(fi.path());
  // Only "zip" depends on the password: with one it becomes "zipe". "gze" and "enc" are packed
  // encrypted even when the password is empty.
  const QString how = kind == QLatin1String("zip") && !password.isEmpty() ? QStringLiteral("zipe") : kind;
  // The backup file's own time is set after packing. overwriteTable later resets it separately
  // from the packed file's time.
  return Pack(plain, fi.filePath(), how, password) && SetFileTimes(fi.filePath(), time);
}

// Answers of a user, in order; records what was asked.
class TScript : public TRestoreQuestions, public TRestoreMonitor {
public:
  // Every Confirm returns this value, so by default the run's request to create a missing
  // destination is accepted.
  bool ConfirmAnswer = true;
  QStringList Passwords; // "" OK with an empty password, "<skip>", "<cancel>"; none left: cancel
  // The text of each password prompt, in the order asked. Tests count these to learn how often the
  // run asked.
  QStringList Prompts;
  // Runs parallel to Prompts: whether each prompt offered a skip.
  QList<bool> SkipOffered;
  // The text of each confirmation the run asked for. The question kind itself is not recorded.
  QStringList Confirms;
  // Each per-file error text the run reported through the monitor.
  QStringList FileErrors;
  // An optional hook called on each progress report. stopKeepsDestination uses it to stop the run
  // from inside its own report.
  std::function<void(int)> OnProgress;

  bool Confirm(TQuestion, const QString& text) override
  {
    Confirms << text;
    return ConfirmAnswer;
  }
  // Consumes Passwords front to back. With {"bad", "<skip>"}, the first prompt gets paOk with
  // "bad", the second gets paSkip, and any third gets paCancel because the list is empty.
  // `password` is written only for paOk.
  TPasswordAnswer AskPassword(const QString& prompt, bool offerSkip, QString& password) override
  {
    Prompts << prompt;
    SkipOffered << offerSkip;
    if (Passwords.isEmpty())
      return paCancel;
    const QString a = Passwords.takeFirst();
    if (a == QLatin1String("<skip>"))
      return paSkip;
    if (a == QLatin1String("<cancel>"))
      return paCancel;
    password = a;
    return paOk;
  }
  // Label and count texts are ignored; only progress, errors and questions matter to these tests.
  void FileLabel(const QString&) override {}
  void Progress(int percent) override
  {
    if (OnProgress)
      OnProgress(percent);
  }
  void CountText(const QString&) override {}
  void FileError(const QString& text) override { FileErrors << text; }
};

} // namespace

// Runs TRestoreRun with no GUI against backups built in a fresh temporary tree for each test, then
// checks the restored files, the report counters and the log lines.
class TestRestoreRun : public QObject {
  Q_OBJECT
private slots:
  void init();
  void wholeDirectoryMixed();
  void selectedFilesInListOrder();
  void destinationRefused_data();
  void destinationRefused();
  void refusedRunLeavesNoDestination();
  void overwriteTable_data();
  void overwriteTable();
  void failureKeepsDestination_data();
  void failureKeepsDestination();
  void stopKeepsDestination();
  void stopWhilePaused();
  void passwordAskedAgainAndKept();
  void skipOfferedAfterThreeWrongPasswords();
  void nonAsciiPassword_data();
  void nonAsciiPassword();
  void keyModeFromTheVerifier();
  void emptyPasswordCopiesStoredFile();
  void missingSelectedFileIsAnError();
  void emptyFoldersOfThisRunOnly_data();
  void emptyFoldersOfThisRunOnly();
  void scheduleAcrossDriveFolders();
  void zipFolderMembers();
  void encryptedZipMembersAskAgain();
  void legacyZipEncryptionIsUnsupported();
  void manyFilesKeepListOrder();
  void logIsUtf8AndReplacedWhole();

private:
  // Builds a TRestoreRun with the script serving as both the question answerer and the monitor,
  // executes it, and copies the log out only when asked.
  TRestoreReport Run(TRestoreRunOptions o, TScript& script, QStringList* log = nullptr);
  // Gives the defaults shared by all tests. Tests then change the mode-specific fields, such as
  // Names, Overwrite or Workers.
  TRestoreRunOptions Options(TRestoreMode mode, const QString& source, const QString& dest) const;

  // Recreated by init before every test function, so each test starts with an empty backup folder.
  // The restored folder does not exist yet, so runs must ask to create it.
  std::unique_ptr<QTemporaryDir> FTmp;
  QString FSrc, FDst;
};

void TestRestoreRun::init()
{
  FTmp = std::make_unique<QTemporaryDir>();
  FSrc = FTmp->filePath(QStringLiteral("backup"));
  FDst = FTmp->filePath(QStringLiteral("restored"));
  QDir().mkpath(FSrc);
}

// Both selection forms are on, the restore date is today, and only older files are overwritten.
// The fixed program line is what the log's first line must equal.
TRestoreRunOptions TestRestoreRun::Options(TRestoreMode mode, const QString& source, const QString& dest) const
{
  TRestoreRunOptions o;
  o.Mode = mode;
  o.Source = source;
  o.Destination = dest;
  o.Selection.Forms = {true, true};
  o.Selection.RestoreDate = QDate::currentDate();
  o.Overwrite.Mode = omOlder;
  o.ProgramLine = QStringLiteral("SvRestore 64 bit (1.0.0.0)");
  return o;
}

TRestoreReport TestRestoreRun::Run(TRestoreRunOptions o, TScript& script, QStringList* log)
{
  TRestoreRun run(std::move(o), script, script);
  const TRestoreReport r = run.Execute();
  if (log)
    *log = run.Log();
  return r;
}

void TestRestoreRun::wholeDirectoryMixed()
{
  QVERIFY(Backup(FSrc, "plain.txt", Text(100)));
  QVERIFY(Backup(FSrc, "docs/packed.txt.gz", Text(70000, 1)));
  QVERIFY(Backup(FSrc, "docs/secret.txt.gze", Text(5000, 2), "pw"));
  QVERIFY(Backup(FSrc, "docs/deep/note.txt.enc", Text(300, 3), "pw"));
  QVERIFY(Backup(FSrc, "one.txt.zip", Text(9000, 4)));
  TScript s;
  s.Passwords = {"pw"};
  QStringList log;
  const TRestoreReport r = Run(Options(rmDirs, FSrc, FDst), s, &log);
  QCOMPARE(r.Kind, TRestoreReport::rkInformation);
  QCOMPARE(r.Restored, 5);
  QCOMPARE(r.Errors, 0);
  QCOMPARE(s.Prompts.size(), 1); // one password serves the run
  QCOMPARE(TreeEntries(FDst), QStringList({"docs", "docs/deep", "docs/deep/note.txt", "docs/packed.txt",
                                           "docs/secret.txt", "one.txt", "plain.txt"}));
  QCOMPARE(ReadAll(FDst + "/docs/packed.txt"), Text(70000, 1));
  QCOMPARE(ReadAll(FDst + "/docs/secret.txt"), Text(5000, 2));
  QCOMPARE(ReadAll(FDst + "/docs/deep/note.txt"), Text(300, 3));
  QCOMPARE(ReadAll(FDst + "/one.txt"), Text(9000, 4));
  // Both the plain file and the backup were given kBase, so the restored file must carry that time
  // too.
  QCOMPARE(QFileInfo(FDst + "/docs/packed.txt").lastModified().toSecsSinceEpoch(), kBase);
  QCOMPARE(log.value(0), QStringLiteral("SvRestore 64 bit (1.0.0.0)"));
  QVERIFY(log.value(1).startsWith(QStringLiteral("  ==> Start: ")));
  // Each log line names the destination folder, not the file. A file from docs is logged with FDst
  // + "/docs".
  QVERIFY(log.contains("Restore: " + FSrc + "/plain.txt to " + FDst));
  QVERIFY(log.contains("Restore: " + FSrc + "/docs/packed.txt.gz to " + FDst + "/docs"));
  // The log's summary ends with "(No errors)", while the report message at the next line omits it.
  QCOMPARE(log.last(), QStringLiteral("5 of 5 files restored (No errors)"));
  QCOMPARE(r.Message, QStringLiteral("5 of 5 files restored"));
}

// The log follows the order of Names, so b.txt.gz comes before a.txt rather than in alphabetical
// order.
void TestRestoreRun::selectedFilesInListOrder()
{
  QVERIFY(Backup(FSrc, "b.txt.gz", Text(10)));
  QVERIFY(Backup(FSrc, "a.txt", Text(20)));
  TRestoreRunOptions o = Options(rmFiles, FSrc, FDst);
  o.Names = {"b.txt.gz", "a.txt"};
  TScript s;
  QStringList log;
  const TRestoreReport r = Run(o, s, &log);
  QCOMPARE(r.Restored, 2);
  // mid(2) skips the two heading lines checked in wholeDirectoryMixed.
  QCOMPARE(log.mid(2), QStringList({"Restore: " + FSrc + "/b.txt.gz to " + FDst,
                                    "Restore: " + FSrc + "/a.txt to " + FDst, "2 of 2 files restored (No errors)"}));
  // In file mode the only question is whether to create the missing destination; no file-count
  // confirmation is asked.
  QCOMPARE(s.Confirms, QStringList{"Destination directory not found - create?"});
}

// Three kinds of unusable destination (empty, relative and blank) are tried in each of the three
// modes.
void TestRestoreRun::destinationRefused_data()
{
  QTest::addColumn<int>("mode");
  QTest::addColumn<QString>("dest");
  for (int mode : {rmFiles, rmDirs, rmSched}) {
    QTest::addRow("empty %d", mode) << mode << QString();
    QTest::addRow("relative %d", mode) << mode << QStringLiteral("restored");
    QTest::addRow("blank %d", mode) << mode << QStringLiteral("  ");
  }
}

void TestRestoreRun::destinationRefused()
{
  QFETCH(int, mode);
  QFETCH(QString, dest);
  QVERIFY(Backup(FSrc, "run1/a.txt", Text(10)));
  // File mode points at the run1 folder and selects a.txt by name; the other modes take the whole
  // backup folder.
  TRestoreRunOptions o = Options(TRestoreMode(mode), mode == rmFiles ? FSrc + "/run1" : FSrc, dest);
  o.Names = {"a.txt"};
  TScript s;
  QStringList log;
  const TRestoreReport r = Run(o, s, &log);
  QCOMPARE(r.Kind, TRestoreReport::rkRefused);
  QCOMPARE(r.Message, QStringLiteral("Please select an existing destination directory or enter an absolute path"));
  // A refused run writes exactly two log lines and asks nothing, not even whether to create the
  // destination.
  QCOMPARE(log.size(), 2);
  QVERIFY(s.Confirms.isEmpty());
}

// The source is a file named like an archive that holds no archive. The destination is created
// after the confirmation, yet must be gone once the run is refused.
void TestRestoreRun::refusedRunLeavesNoDestination()
{
  QVERIFY(WriteAll(FSrc + "/bad.zip", "no archive at all"));
  TScript s;
  const TRestoreReport r = Run(Options(rmDirs, FSrc + "/bad.zip", FDst), s);
  QCOMPARE(r.Kind, TRestoreReport::rkRefused);
  QVERIFY(r.Message.contains("bad.zip"));
  QCOMPARE(s.Confirms.size(), 1); // it was made for the run
  QVERIFY(!QFileInfo::exists(FDst));
}

void TestRestoreRun::overwriteTable_data()
{
  QTest::addColumn<int>("mode");
  QTest::addColumn<QString>("stored");   // name of the backup
  QTest::addColumn<qint64>("storedAge"); // stored file's time relative to the destination's
  QTest::addColumn<qint64>("innerAge");  // time the restored file gets (header), relative
  QTest::addColumn<bool>("readOnly");
  QTest::addColumn<bool>("protectedToo");
  QTest::addColumn<bool>("dstIgnore");
  QTest::addColumn<bool>("written");
  // clang-format off
  QTest::newRow("always older")            << int(omAlways) << "f.txt" << -100LL << -100LL << false << true << false << true;
  QTest::newRow("never newer")             << int(omNever)  << "f.txt" << 100LL  << 100LL  << false << true << false << false;
  QTest::newRow("older 2s within")         << int(omOlder)  << "f.txt" << 2LL    << 2LL    << false << true << false << false;
  QTest::newRow("older 3s newer")          << int(omOlder)  << "f.txt" << 3LL    << 3LL    << false << true << false << true;
  // With the destination-ignore flag, a difference of exactly one hour counts as none. 3605 s is 5
  // s past the hour, beyond the 2 s, so that row is written.
  QTest::newRow("older one hour ignored")  << int(omOlder)  << "f.txt" << 3600LL << 3600LL << false << true << true  << false;
  QTest::newRow("older 3605 s")            << int(omOlder)  << "f.txt" << 3605LL << 3605LL << false << true << true  << true;
  // For a packed file, the decision uses the time in its header (innerAge), not the backup file's
  // own time. A new .gz holding an old file is therefore not written.
  QTest::newRow("gz file new, header old") << int(omOlder)  << "f.txt.gz" << 500LL << -500LL << false << true << false << false;
  QTest::newRow("gz file old, header new") << int(omOlder)  << "f.txt.gz" << -500LL << 500LL << false << true << false << true;
  QTest::newRow("enc file new, header old")<< int(omOlder)  << "f.txt.enc" << 500LL << -500LL << false << true << false << false;
  // The destination is read-only in these two rows. Only the flag in the fourth field of Overwrite
  // lets the run replace it.
  QTest::newRow("protected, allowed")      << int(omAlways) << "f.txt" << 100LL  << 100LL  << true  << true  << false << true;
  QTest::newRow("protected, not allowed")  << int(omAlways) << "f.txt" << 100LL  << 100LL  << true  << false << false << false;
  // clang-format on
}

void TestRestoreRun::overwriteTable()
{
  QFETCH(int, mode);
  QFETCH(QString, stored);
  QFETCH(qint64, storedAge);
  QFETCH(qint64, innerAge);
  QFETCH(bool, readOnly);
  QFETCH(bool, protectedToo);
  QFETCH(bool, dstIgnore);
  QFETCH(bool, written);
  // The destination's content and time are fixed first, so each row's ages are measured from
  // kBase.
  const QByteArray old = "the file that is there\n";
  const QString dest = FDst + "/f.txt";
  QVERIFY(WriteAll(dest, old));
  QVERIFY(SetFileTimes(dest, kBase));
  if (readOnly)
    QVERIFY(QFile::setPermissions(dest, QFile::ReadOwner | QFile::ReadUser));
  QVERIFY(Backup(FSrc, stored, Text(40), "pw", kBase + innerAge));
  QVERIFY(SetFileTimes(FSrc + "/" + stored, kBase + storedAge));
  TRestoreRunOptions o = Options(rmDirs, FSrc, FDst);
  o.Overwrite = {TOverwriteMode(mode), 2, dstIgnore, protectedToo};
  TScript s;
  // A password is scripted even for unencrypted rows; an unused answer has no effect.
  s.Passwords = {"pw"};
  QStringList log;
  const TRestoreReport r = Run(o, s, &log);
  QCOMPARE(ReadAll(dest), written ? Text(40) : old);
  QCOMPARE(r.Restored, written ? 1 : 0);
  // A kept file counts as NotOverwritten, not as skipped or as an error.
  QCOMPARE(r.NotOverwritten, written ? 0 : 1);
  QCOMPARE(r.Errors, 0);
  QCOMPARE(log.contains("   => An existing file was not overwritten"), !written);
  // Besides f.txt, nothing may remain in the destination, whichever way the row went.
  QCOMPARE(TreeEntries(FDst), QStringList{"f.txt"});
  // A kept file keeps its protection.
  if (readOnly && !written)
    QVERIFY(!(QFileInfo(dest).permissions() & QFile::WriteOwner));
}

void TestRestoreRun::failureKeepsDestination_data()
{
  QTest::addColumn<QString>("stored");
  QTest::addColumn<QStringList>("answers");
  // XOR-ing a byte with 0x55 always changes it. For example, 0x41 becomes 0x14.
  QTest::addColumn<int>("damageAt"); // byte to change in the backup, -1 none
  QTest::addColumn<int>("errors");
  QTest::addColumn<int>("skipped");
  QTest::addColumn<QString>("logLine");
  // A wrong password leads to a second prompt. Skipping there counts as skipped, not as an error.
  QTest::newRow("wrong password, then skip")
    << "f.txt.gze" << QStringList{"bad", "<skip>"} << -1 << 0 << 1 << "   => Skipped: no password";
  QTest::newRow("gze without password") << "f.txt.gze" << QStringList{"<skip>"} << -1 << 0 << 1
                                        << "   => Skipped: no password";
  // Offset 200 lies inside the packed data of a 100000-byte text. The damage must surface as one
  // error, with no second password prompt.
  QTest::newRow("damaged gz data") << "f.txt.gz" << QStringList{} << 200 << 1 << 0 << QString();
  QTest::newRow("damaged gze data") << "f.txt.gze" << QStringList{"pw"} << 200 << 1 << 0 << QString();
  QTest::newRow("damaged enc data") << "f.txt.enc" << QStringList{"pw"} << 200 << 1 << 0 << QString();
  QTest::newRow("damaged zip data") << "f.txt.zip" << QStringList{} << 200 << 1 << 0 << QString();
}

void TestRestoreRun::failureKeepsDestination()
{
  QFETCH(QString, stored);
  QFETCH(QStringList, answers);
  QFETCH(int, damageAt);
  QFETCH(int, errors);
  QFETCH(int, skipped);
  QFETCH(QString, logLine);
  const QByteArray old = "the file that is there\n";
  QVERIFY(WriteAll(FDst + "/f.txt", old));
  // The destination is 1000 s older than the backup, so "older" mode would overwrite it. It may
  // stay unchanged only because the restore fails or is skipped.
  QVERIFY(SetFileTimes(FDst + "/f.txt", kBase - 1000));
  // A zip archive is encrypted only when asked: this one is not.
  QVERIFY(Backup(FSrc, stored, Text(100000), stored.endsWith(".zip") ? QString() : QStringLiteral("pw")));
  if (damageAt >= 0) {
    QFile f(FSrc + "/" + stored);
    QVERIFY(f.open(QIODevice::ReadWrite));
    f.seek(damageAt);
    const char c = f.read(1).at(0);
    f.seek(damageAt);
    f.write(QByteArray(1, char(c ^ 0x55)));
  }
  TScript s;
  s.Passwords = answers;
  QStringList log;
  const TRestoreReport r = Run(Options(rmDirs, FSrc, FDst), s, &log);
  QCOMPARE(ReadAll(FDst + "/f.txt"), old);
  QCOMPARE(TreeEntries(FDst), QStringList{"f.txt"});
  QCOMPARE(r.Errors, errors);
  QCOMPARE(r.Skipped, skipped);
  // Every scripted answer must have been used, so no row leaves answers behind.
  QVERIFY(s.Passwords.isEmpty());
  // Damage is no wrong password: the password is asked once.
  QCOMPARE(s.Prompts.size(), answers.size());
  if (!logLine.isEmpty())
    QVERIFY2(log.contains(logLine), qPrintable(log.join('\n')));
  if (errors) {
    QCOMPARE(r.Kind, TRestoreReport::rkDetail);
    // Each failed file gives exactly one log line that starts with "  *** ".
    QCOMPARE(log.filter(QRegularExpression("^  \\*\\*\\* ")).size(), 1);
    QCOMPARE(r.ErrorList.value(0), "Error restoring file: " + FSrc + "/" + stored);
    QCOMPARE(log.last(), QStringLiteral("0 of 1 files restored (1 error)"));
  }
}

void TestRestoreRun::stopKeepsDestination()
{
  const QByteArray old = "the file that is there\n";
  QVERIFY(WriteAll(FDst + "/big.bin", old));
  // The existing file is older and would be replaced, so keeping it shows that the stop discarded
  // the partial output.
  QVERIFY(SetFileTimes(FDst + "/big.bin", kBase - 1000));
  // Large enough to be still in progress when its first progress shows (after 33 ms).
  QVERIFY(Backup(FSrc, "big.bin.gz", Large(192 << 20)));

  TScript s;
  TRestoreRun* running = nullptr;
  s.OnProgress = [&](int) {
    if (running)
      running->Stop();
  };
  TRestoreRunOptions o = Options(rmDirs, FSrc, FDst);
  // A single worker keeps the whole restore on one file path, which the stop then interrupts.
  o.Workers = 1;
  TRestoreRun run(o, s, s);
  running = &run;
  const TRestoreReport r = run.Execute();
  QVERIFY(r.Stopped);
  QCOMPARE(ReadAll(FDst + "/big.bin"), old);
  QCOMPARE(TreeEntries(FDst), QStringList{"big.bin"});
  QCOMPARE(r.Errors, 0);
  // The file in progress is logged as cancelled, not counted as an error.
  const QStringList log = run.Log();
  QVERIFY2(log.filter("Terminated by user").size() == 1, qPrintable(log.join('\n')));
  QCOMPARE(r.Restored, 0);
}

void TestRestoreRun::stopWhilePaused()
{
  // Paused before it starts, so that no machine is fast enough to finish the file first.
  QVERIFY(Backup(FSrc, "big.bin.gz", Large(48 << 20)));
  TScript s;
  TRestoreRun run(Options(rmDirs, FSrc, FDst), s, s);
  run.SetPaused(true);
  // Execute blocks this thread, so Stop has to come from a second thread. The run is paused
  // throughout, so Stop is called while it is paused.
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    run.Stop();
  });
  QElapsedTimer clock;
  clock.start();
  const TRestoreReport r = run.Execute();
  QVERIFY2(stopper.joinable(), "the file was restored before its first progress");
  stopper.join();
  QVERIFY(r.Stopped);
  // Stopping does not clear the pause state.
  QVERIFY(run.Paused());
  QCOMPARE(r.Restored, 0);
  // No part of the file is left behind.
  QVERIFY(TreeEntries(FDst).isEmpty());
  // Stop must end a paused run promptly, not wait for a resume; 30 s is the outer bound allowed.
  QVERIFY(clock.elapsed() < 30000);
}

void TestRestoreRun::passwordAskedAgainAndKept()
{
  // Four files share one password, so a right answer given once must serve the other three.
  for (int i = 0; i < 4; ++i)
    QVERIFY(Backup(FSrc, QStringLiteral("f%1.txt.gze").arg(i), Text(1000, i), "right"));
  TScript s;
  s.Passwords = {"wrong", "right"};
  QStringList log;
  const TRestoreReport r = Run(Options(rmDirs, FSrc, FDst), s, &log);
  QCOMPARE(r.Restored, 4);
  QCOMPARE(s.Prompts.size(), 2);
  // Prompts separate their lines with "\r\n". A retry prompt has its own opening and closing text.
  QVERIFY(s.Prompts[0].startsWith("To restore encrypted file:\r\n"));
  QVERIFY(s.Prompts[1].startsWith("The password entered for\r\n"));
  QVERIFY(s.Prompts[1].endsWith("\r\nis invalid! Please try again!"));
  for (int i = 0; i < 4; ++i)
    QCOMPARE(ReadAll(FDst + QStringLiteral("/f%1.txt").arg(i)), Text(1000, i));
  // The next run asks again.
  TScript again;
  again.Passwords = {"right"};
  TRestoreRunOptions o = Options(rmDirs, FSrc, FDst);
  // "always" is needed because the files from the first run already exist with the same times.
  o.Overwrite.Mode = omAlways;
  QCOMPARE(Run(o, again).Restored, 4);
  QCOMPARE(again.Prompts.size(), 1);
}

void TestRestoreRun::skipOfferedAfterThreeWrongPasswords()
{
  QVERIFY(Backup(FSrc, "f.txt.gze", Text(100), "right"));
  TRestoreRunOptions o = Options(rmFiles, FSrc, FDst);
  o.Names = {"f.txt.gze"};
  TScript s;
  s.Passwords = {"a", "b", "c", "<skip>"};
  const TRestoreReport r = Run(o, s);
  // Skip is first offered on the fourth prompt, after three wrong answers for the same file.
  QCOMPARE(s.SkipOffered, QList<bool>({false, false, false, true}));
  QCOMPARE(r.Skipped, 1);
  QVERIFY(!QFileInfo::exists(FDst + "/f.txt"));
}

void TestRestoreRun::nonAsciiPassword_data()
{
  QTest::addColumn<QString>("password");
  // One password in each of two character ranges; both kinds must accept the same text for .gze
  // and .enc files.
  QTest::newRow("code page 1252") << QStringLiteral("Grüße");
  QTest::newRow("beyond 1252: UTF-8") << QStringLiteral("пароль");
}

void TestRestoreRun::nonAsciiPassword()
{
  QFETCH(QString, password);
  QVERIFY(Backup(FSrc, "a.txt.gze", Text(500), password));
  QVERIFY(Backup(FSrc, "b.txt.enc", Text(600), password));
  TScript s;
  s.Passwords = {password};
  const TRestoreReport r = Run(Options(rmDirs, FSrc, FDst), s);
  QCOMPARE(r.Restored, 2);
  QCOMPARE(ReadAll(FDst + "/a.txt"), Text(500));
  QCOMPARE(ReadAll(FDst + "/b.txt"), Text(600));
}

void TestRestoreRun::keyModeFromTheVerifier()
{
  // An ".enc" container without its header states no key mode: AES-256 under a short password
  // is found by the verifier, not guessed from the password's length.
  QTemporaryDir tmp;
  // The file is written through TWinCopyThread with the key mode given explicitly, not through
  // Backup.
  QVERIFY(WriteAll(tmp.filePath("k.txt"), Text(777)));
  TEncryption crypt(QStringLiteral("pw"), kmAes256);
  TWinCopyThread t(tmp.filePath("k.txt"), FSrc + "/k.txt.enc", &crypt, coOverwrite | coTimeStamp);
  t.RunHere();
  QCOMPARE(t.ErrorCode(), 0);
  const QByteArray stored = ReadAll(FSrc + "/k.txt.enc");
  TEncHeader h;
  QVERIFY(ParseEncHeader(reinterpret_cast<const uint8_t*>(stored.constData()), size_t(stored.size()), h));
  QCOMPARE(h.KeyMode, int(kmAes256));
  // Cutting the stored file at h.Size drops the parsed header and leaves the bare container.
  QVERIFY(WriteAll(FSrc + "/k.txt.enc", stored.mid(h.Size)));
  TScript s;
  s.Passwords = {"pw"};
  const TRestoreReport r = Run(Options(rmDirs, FSrc, FDst), s);
  QCOMPARE(r.Restored, 1);
  // One prompt means "pw" was accepted on the first try, with no wrong key mode tried against the
  // user.
  QCOMPARE(s.Prompts.size(), 1);
  QCOMPARE(ReadAll(FDst + "/k.txt"), Text(777));
}

void TestRestoreRun::emptyPasswordCopiesStoredFile()
{
  QVERIFY(Backup(FSrc, "a.txt.enc", Text(100), "pw"));
  QVERIFY(Backup(FSrc, "b.txt.gze", Text(100), "pw"));
  QVERIFY(Backup(FSrc, "c.txt.zip", Text(100), "pw"));
  TScript s;
  // Each encrypted file gets one empty answer. An empty password restores the backup file
  // unchanged under its own name.
  s.Passwords = {"", "", ""};
  const TRestoreReport r = Run(Options(rmDirs, FSrc, FDst), s);
  QCOMPARE(r.Restored, 3);
  QCOMPARE(TreeEntries(FDst), QStringList({"a.txt.enc", "b.txt.gze", "c.txt.zip"}));
  // The copies must match the stored backups byte for byte.
  for (const QString& name : TreeEntries(FDst))
    QCOMPARE(ReadAll(FDst + "/" + name), ReadAll(FSrc + "/" + name));
}

void TestRestoreRun::missingSelectedFileIsAnError()
{
  QVERIFY(Backup(FSrc, "here.txt", Text(10)));
  TRestoreRunOptions o = Options(rmFiles, FSrc, FDst);
  o.Names = {"gone.txt"};
  TScript s;
  QStringList log;
  const TRestoreReport r = Run(o, s, &log);
  QCOMPARE(r.Errors, 1);
  QCOMPARE(r.NotOverwritten, 0);
  QCOMPARE(r.Kind, TRestoreReport::rkDetail);
  // The missing name reaches the monitor once, as a FileError, as well as the error list and the
  // log.
  QCOMPARE(s.FileErrors.size(), 1);
  QVERIFY(s.FileErrors[0].contains("File not found"));
  QCOMPARE(log.last(), QStringLiteral("0 of 1 files restored (1 error)"));
  QCOMPARE(r.ErrorList.value(0), "Error restoring file: " + FSrc + "/gone.txt");
}

void TestRestoreRun::emptyFoldersOfThisRunOnly_data()
{
  // "MISSING" in `after` means the destination folder itself must not exist.
  QTest::addColumn<bool>("targetExisted");
  QTest::addColumn<bool>("keep");
  QTest::addColumn<QStringList>("after");
  // The run made the destination and leaves nothing in it, so it removes the destination itself.
  QTest::newRow("new target, removed") << false << false << QStringList{"MISSING"};
  // A folder that was already empty before the run stays; the empty folders this run created go.
  QTest::newRow("existing target stays") << true << false << QStringList{"old-empty"};
  QTest::newRow("kept on request") << true << true << QStringList({"empty", "empty/deeper", "failing", "old-empty"});
}

void TestRestoreRun::emptyFoldersOfThisRunOnly()
{
  QFETCH(bool, targetExisted);
  QFETCH(bool, keep);
  QFETCH(QStringList, after);
  // The source has an empty folder nested in another, with no files in either.
  QDir().mkpath(FSrc + "/empty/deeper");
  QVERIFY(Backup(FSrc, "failing/x.txt.gz", Text(10)));
  // The valid .gz is overwritten with text that is not gzip, so its restore fails and the folder
  // made for it stays empty.
  QVERIFY(WriteAll(FSrc + "/failing/x.txt.gz", "not gzip at all"));
  if (targetExisted)
    QDir().mkpath(FDst + "/old-empty");
  TRestoreRunOptions o = Options(rmDirs, FSrc, FDst);
  o.KeepEmptyDirs = keep;
  TScript s;
  const TRestoreReport r = Run(o, s);
  QCOMPARE(r.Errors, 1);
  if (after == QStringList{"MISSING"})
    QVERIFY(!QFileInfo::exists(FDst));
  else
    QCOMPARE(TreeEntries(FDst), after);
}

void TestRestoreRun::scheduleAcrossDriveFolders()
{
  // Two runs; the drive folder "C" is dropped from the restored names, "D" is not chosen.
  QVERIFY(Backup(FSrc, "2024-01-01/C/docs/a.txt.gz", Text(10, 1), QString(), kBase));
  QVERIFY(Backup(FSrc, "2024-01-01/C/b.txt", Text(10, 2), QString(), kBase));
  // The same relative name appears in both runs. The later run's content (seed 3) must be the one
  // restored.
  QVERIFY(Backup(FSrc, "2024-01-02/C/docs/a.txt", Text(10, 3), QString(), kBase + 100));
  QVERIFY(Backup(FSrc, "2024-01-02/D/other.txt", Text(10, 4), QString(), kBase + 100));
  TRestoreRunOptions o = Options(rmSched, FSrc, FDst);
  // Only folders under the drive folder "C" are chosen, so D/other.txt is never counted.
  o.Selection.DriveId = "C";
  TScript s;
  QStringList log;
  const TRestoreReport r = Run(o, s, &log);
  // Schedule mode also confirms the file count. It counts 2, the number of distinct names,
  // although three C files exist.
  QCOMPARE(s.Confirms,
           QStringList({"Destination directory not found - create?", "Restore files\n2 files found - start restore?"}));
  QCOMPARE(r.Restored, 2);
  QCOMPARE(TreeEntries(FDst), QStringList({"b.txt", "docs", "docs/a.txt"}));
  QCOMPARE(ReadAll(FDst + "/docs/a.txt"), Text(10, 3));
  // The message adds sizes: two files of 10 bytes each give 20 B.
  QCOMPARE(r.Message, QStringLiteral("2 of 2 files restored (20 B of 20 B)"));
  QCOMPARE(log.last(), QStringLiteral("2 of 2 files restored (No errors)"));
  // A second run with "older" restores nothing.
  TScript again;
  // The restored files now match the newest stored times, so "older" keeps both.
  const TRestoreReport second = Run(o, again);
  QCOMPARE(second.Restored, 0);
  QCOMPARE(second.NotOverwritten, 2);
}

void TestRestoreRun::zipFolderMembers()
{
  QVERIFY(Backup(FSrc, "tree/docs/a.txt", Text(10, 1)));
  QVERIFY(Backup(FSrc, "tree/docs/sub/b.txt", Text(10, 2)));
  QVERIFY(Backup(FSrc, "tree/top.txt", Text(10, 3)));
  // The three files are written before the check, so a skipped test still leaves a complete tree.
  const QString zip = QStandardPaths::findExecutable("zip");
  if (zip.isEmpty())
    QSKIP("Info-ZIP's zip is not installed (tools/deps.sh test)");
  QProcess p;
  p.setWorkingDirectory(FSrc + "/tree");
  // The archive is written outside the zipped folder. It holds docs recursively plus top.txt.
  p.start(zip, {"-qr", FSrc + "/arch.zip", "docs", "top.txt"});
  QVERIFY(p.waitForFinished());
  QCOMPARE(p.exitCode(), 0);
  TScript s;
  QStringList log;
  // The source path continues inside the archive, so only members under docs are selected and
  // top.txt is left out.
  const TRestoreReport r = Run(Options(rmDirs, FSrc + "/arch.zip/docs", FDst), s, &log);
  QCOMPARE(r.Restored, 2);
  QCOMPARE(TreeEntries(FDst), QStringList({"docs", "docs/a.txt", "docs/sub", "docs/sub/b.txt"}));
  QCOMPARE(log.value(2), "Restore files from zip archive: " + FSrc + "/arch.zip");
  // Member lines are indented with "  ->  " and name the member by its path inside the archive.
  QVERIFY(log.contains("  ->  Restore: docs/a.txt to " + FDst + "/docs"));
}

void TestRestoreRun::encryptedZipMembersAskAgain()
{
  const QString sevenZip = QStandardPaths::findExecutable("7z");
  if (sevenZip.isEmpty())
    QSKIP("7z is not installed (tools/deps.sh test)");
  QVERIFY(Backup(FSrc, "tree/docs/a.txt", Text(3000, 1)));
  QVERIFY(Backup(FSrc, "tree/docs/b.txt", Text(3000, 2)));
  QProcess p;
  p.setWorkingDirectory(FSrc + "/tree");
  // 7z writes a zip archive with AES-256 entries under the password "right"; the last two switches
  // keep its output quiet.
  p.start(sevenZip, {"a", "-tzip", "-mem=AES256", "-pright", "-bd", "-bso0", FSrc + "/aes.zip", "docs"});
  QVERIFY(p.waitForFinished());
  QCOMPARE(p.exitCode(), 0);
  TScript s;
  s.Passwords = {"wrong", "right"};
  QStringList log;
  const TRestoreReport r = Run(Options(rmDirs, FSrc + "/aes.zip/docs", FDst), s, &log);
  QCOMPARE(r.Restored, 2);
  QCOMPARE(r.Errors, 0);
  // Two prompts: the wrong answer brings a retry, and the right one then serves both members.
  QCOMPARE(s.Prompts.size(), 2);
  QVERIFY(s.Prompts[1].startsWith("The password entered for\r\n"));
  QCOMPARE(ReadAll(FDst + "/docs/a.txt"), Text(3000, 1));
  QCOMPARE(ReadAll(FDst + "/docs/b.txt"), Text(3000, 2));
}

void TestRestoreRun::legacyZipEncryptionIsUnsupported()
{
  const QString zip = QStandardPaths::findExecutable("zip");
  if (zip.isEmpty())
    QSKIP("Info-ZIP's zip is not installed (tools/deps.sh test)");
  QVERIFY(Backup(FSrc, "in/a.txt", Text(10)));
  QProcess p;
  p.setWorkingDirectory(FSrc + "/in");
  // "-P" encrypts the entry with zip's traditional scheme, not AES.
  p.start(zip, {"-q", "-P", "pw", FSrc + "/legacy.zip", "a.txt"});
  QVERIFY(p.waitForFinished());
  QCOMPARE(p.exitCode(), 0);
  TRestoreRunOptions o = Options(rmFiles, FSrc + "/legacy.zip", FDst);
  o.Names = {"a.txt"};
  TScript s;
  // Answers are available but none may be used, because the format is refused before any password
  // is asked.
  s.Passwords = {"pw", "pw", "pw"};
  const TRestoreReport r = Run(o, s);
  QCOMPARE(r.Errors, 1);
  QVERIFY(s.Prompts.isEmpty());
  // The message is looked for in the second entry of ErrorList.
  QVERIFY2(r.ErrorList.value(1).contains("Unsupported file format"), qPrintable(r.ErrorList.join('\n')));
}

void TestRestoreRun::manyFilesKeepListOrder()
{
  for (int i = 0; i < 300; ++i) {
    // The number is padded to three digits, and ".gz" is added when i is not a multiple of 3. For
    // example, i=0 gives "f000.txt", i=1 gives "f001.txt.gz" and i=3 gives "f003.txt".
    const QString name = QStringLiteral("f%1.txt%2").arg(i, 3, 10, QLatin1Char('0')).arg(i % 3 ? ".gz" : "");
    QVERIFY(Backup(FSrc, name, Text(2000 + i, i)));
  }
  TRestoreRunOptions o = Options(rmDirs, FSrc, FDst);
  // Three workers let the files finish out of order, while the log must not change its order.
  o.Workers = 3;
  TScript s;
  QStringList log;
  const TRestoreReport r = Run(o, s, &log);
  QCOMPARE(r.Restored, 300);
  for (int i = 0; i < 300; ++i)
    QCOMPARE(ReadAll(FDst + QStringLiteral("/f%1.txt").arg(i, 3, 10, QLatin1Char('0'))), Text(2000 + i, i));
  // The log follows the selection's list exactly, whatever order the threads finished in.
  struct TQuiet : TScanMonitor {
    void ScanProgress(const QString&, int) override {}
    bool ScanStopped() override { return false; }
  } quiet;
  const TRestoreSelection sel = SelectWholeDirectory(FSrc, Options(rmDirs, FSrc, FDst).Selection, quiet);
  QStringList expected;
  // All 300 files lie in the first folder of the selection, and its file list sets the expected
  // log order.
  for (const TFileCopyList::TEntry& e : sel.Folders[0].Files)
    expected << "Restore: " + FSrc + "/" + e.Info.Source + " to " + FDst;
  QCOMPARE(log.filter(QRegularExpression("^Restore: ")), expected);
}

void TestRestoreRun::logIsUtf8AndReplacedWhole()
{
  const QString path = FTmp->filePath(QStringLiteral("Rücksicherung.log"));
  QVERIFY(WriteAll(path, QByteArray(10000, 'o')));
  QString error;
  QVERIFY(WriteRestoreLog(path, {"Restore: Übersicht.txt to /ziel", "1 of 1 files restored (No errors)"}, error));
  // The literal is split after "\x9c" because a hex escape would otherwise absorb the following
  // "b". The text has no byte-order mark, and each line ends with "\n".
  QCOMPARE(ReadAll(path), QByteArray("Restore: \xc3\x9c"
                                     "bersicht.txt to /ziel\n1 of 1 files restored (No errors)\n"));
  // Only one file with "log" in its name remains, so no temporary or side file is left next to the
  // log.
  QCOMPARE(TreeEntries(FTmp->path()).filter("log").size(), 1);
  // A log in a folder that does not exist fails, and the error text names the path.
  QVERIFY(!WriteRestoreLog(FTmp->filePath("no/such/folder/x.log"), {"a"}, error));
  QVERIFY(error.contains("no/such/folder/x.log"));
}

QTEST_GUILESS_MAIN(TestRestoreRun)
#include "tst_restorerun.moc"
