// svfile as a user runs it: its command line, password and overwrite rules, exit codes, and
// what it leaves on disk, checked with gzip and cmp.

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Returns readable numbered lines cut to exactly n bytes. This text compresses well, unlike
// RandomBytes.
QByteArray Text(qsizetype n)
{
  QByteArray b;
  for (int i = 0; b.size() < n; ++i)
    b += "line " + QByteArray::number(i) + " of a document\n";
  return b.left(n);
}

// The fixed seed 42 gives the same bytes on every run. They do not shrink under deflate.
QByteArray RandomBytes(qsizetype n)
{
  QByteArray b(n, Qt::Uninitialized);
  QRandomGenerator rng(42);
  for (char& c : b)
    c = char(rng.generate());
  return b;
}

// Sets both access and modification time to secs, following symlinks (flags 0). The result is not
// checked.
void SetMTime(const QString& path, qint64 secs)
{
  const struct timespec t[2] = {{time_t(secs), 0}, {time_t(secs), 0}};
  utimensat(AT_FDCWD, QFile::encodeName(path).constData(), t, 0);
}

// Returns names sorted, hidden ones included so that .sv temporary files would show, with . and ..
// left out.
QStringList Entries(const QString& dir)
{
  return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// `args` with a leading "W/" standing for the folder `work`.
QStringList InFolder(const QStringList& args, const QString& work)
{
  QStringList out;
  for (const QString& a : args)
    out << (a.startsWith(QLatin1String("W/")) ? work + a.mid(1) : a);
  return out;
}

} // namespace

// Each test runs the built svfile as a separate process. It checks the exit code, the output
// streams and the files left behind. Exit codes seen below: 0 success, 1 a failure, 2 a usage
// error, 3 a file left alone, and 128+N for signal N.
class TestSvFile : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void init();
  void usageErrors_data();
  void usageErrors();
  void helpText();
  void packedFilesOpenInGzip();
  void roundTripAllKinds_data();
  void roundTripAllKinds();
  void passwordSources_data();
  void passwordSources();
  void wrongPasswordFailsAndNamesTheCause();
  void passwordCodePage_data();
  void passwordCodePage();
  void overwriteChoices_data();
  void overwriteChoices();
  void storedNameStaysInside_data();
  void storedNameStaysInside();
  void testWritesNothing();
  void infoDescribesFiles();
  void someFailedIsExitOne();
  void fullDiskLeavesDestination();
  void exitCodesAndMessages_data();
  void exitCodesAndMessages();
  void packReadsAPipe_data();
  void packReadsAPipe();
  void signalLeavesNoTemporaryFile_data();
  void signalLeavesNoTemporaryFile();

private:
  // A single temporary folder serves the whole run. init gives each test function and data row its
  // own sub-folder.
  QTemporaryDir FDir;
  QString FWork;
};

void TestSvFile::initTestCase()
{
  QVERIFY(FDir.isValid());
  // Without an executable svfile every test would fail, so the run stops here with its path.
  QVERIFY2(QFileInfo(SvFilePath()).isExecutable(), qPrintable(SvFilePath()));
}

void TestSvFile::init()
{
  // The sub-folder name joins the function name with a hash of the row tag, so each row starts in
  // its own folder.
  FWork = FDir.filePath(QString::fromLatin1(QTest::currentTestFunction()) + QLatin1Char('-') +
                        QString::number(qHash(QString::fromLatin1(QTest::currentDataTag()))));
  QDir().mkpath(FWork);
}

// Each row gives arguments and a piece of the expected stderr. The password is refused on the
// command line in both long and short form. The code-page option takes only the listed Windows
// code pages and applies only to reading backups.
void TestSvFile::usageErrors_data()
{
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<QString>("message");
  QTest::newRow("nothing") << QStringList{} << "no command";
  QTest::newRow("unknown command") << QStringList{"extract", "f"} << "unknown command";
  QTest::newRow("no file") << QStringList{"test"} << "no file";
  QTest::newRow("unknown option") << QStringList{"test", "--fast", "f"} << "unknown option";
  QTest::newRow("password option") << QStringList{"unpack", "--password", "x", "f"} << "not taken from the command line";
  QTest::newRow("password, short") << QStringList{"unpack", "-psecret", "f"} << "not taken from the command line";
  QTest::newRow("missing value") << QStringList{"unpack", "f", "-d"} << "needs a value";
  QTest::newRow("pack without kind") << QStringList{"pack", "f"} << "--to";
  QTest::newRow("bad kind") << QStringList{"pack", "--to", "rar", "f"} << "gz, gze, enc or zip";
  QTest::newRow("bad level") << QStringList{"pack", "--to", "gz", "--level", "10", "f"} << "0 to 9";
  QTest::newRow("bad key mode") << QStringList{"pack", "--to", "gze", "--key-mode", "4", "f"} << "0, 1, 2 or 3";
  QTest::newRow("bad overwrite") << QStringList{"unpack", "--overwrite=newer", "f"} << "never, always or older";
  QTest::newRow("pack option for unpack") << QStringList{"unpack", "--to", "gz", "f"} << "does not apply";
  QTest::newRow("folder for test") << QStringList{"test", "-d", "x", "f"} << "does not apply";
  QTest::newRow("DOS code page for passwords")
    << QStringList{"test", "--password-codepage", "437", "f"} << "874, 932, 936, 949, 950 or 1250-1258";
  QTest::newRow("password code page for pack")
    << QStringList{"pack", "--to", "gze", "--password-codepage=1251", "f"} << "does not apply";
}

void TestSvFile::usageErrors()
{
  QFETCH(QStringList, args);
  QFETCH(QString, message);
  const TToolResult r = RunSvFile(args);
  // All of these must end with exit 2, the usage-error code.
  QCOMPARE(r.ExitCode, 2);
  QVERIFY2(r.Err.contains(message.toUtf8()), r.Err);
}

void TestSvFile::helpText()
{
  // The help must name every command, password source and option listed, plus the exit-code rules.
  const TToolResult r = RunSvFile({"--help"});
  QCOMPARE(r.ExitCode, 0);
  for (const char* word : {"info", "unpack", "pack", "test", "--password-file", "SVFILE_PASSWORD", "--overwrite",
                           "--password-codepage", "/dev/stdin", "left alone", "128+N"})
    QVERIFY2(r.Out.contains(word), word);
}

// Packs at levels 0, 1 and 9, then lets the system gzip unpack a copy renamed x.gz. gzip -N takes
// the name and time from the header. The file can come back as report.txt with time 1500000000
// only if svfile stored both.
void TestSvFile::packedFilesOpenInGzip()
{
  const QString src = FWork + QStringLiteral("/report.txt");
  QVERIFY(WriteAll(src, Text(500000)));
  SetMTime(src, 1500000000);
  for (const char* level : {"0", "1", "9"}) {
    const TToolResult r = RunSvFile({"pack", "--to", "gz", "--level", level, "--overwrite", "always", src});
    QCOMPARE(r.ExitCode, 0);
    // gzip restores the stored name and time itself.
    const QString out = FWork + QStringLiteral("/gzip-out");
    // The folder is emptied on each pass, so Entries sees only this pass's file.
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    QVERIFY(QFile::copy(src + QStringLiteral(".gz"), out + QStringLiteral("/x.gz")));
    const TToolResult g = RunTool(QStringLiteral("gzip"), {"-dN", out + QStringLiteral("/x.gz")});
    QVERIFY2(g.ExitCode == 0, g.Err);
    QCOMPARE(Entries(out), QStringList{QStringLiteral("report.txt")});
    QCOMPARE(RunTool(QStringLiteral("cmp"), {src, out + QStringLiteral("/report.txt")}).ExitCode, 0);
    QCOMPARE(QFileInfo(out + QStringLiteral("/report.txt")).lastModified().toSecsSinceEpoch(), 1500000000);
  }
}

// Key mode "0" leaves the choice to svfile. The other modes name the AES key size checked in
// infoDescribesFiles.
void TestSvFile::roundTripAllKinds_data()
{
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("keyMode");
  QTest::newRow("gz") << "gz" << "0";
  QTest::newRow("gze auto") << "gze" << "0";
  QTest::newRow("gze aes-192") << "gze" << "2";
  QTest::newRow("enc aes-256") << "enc" << "3";
}

void TestSvFile::roundTripAllKinds()
{
  QFETCH(QString, kind);
  QFETCH(QString, keyMode);
  const QString src = FWork + QStringLiteral("/data.bin");
  // Text then random bytes, 300000 in all, so the data has both compressible and incompressible
  // parts.
  const QByteArray content = Text(200000) + RandomBytes(100000);
  QVERIFY(WriteAll(src, content));
  SetMTime(src, 1400000000);
  // The second argument is the SVFILE_PASSWORD value. Pack, test and unpack each use their own
  // folder. A restored file that is byte-equal, has the old time and stands alone shows no
  // temporary file was left.
  const TToolResult pack = RunSvFile({"pack", "--to", kind, "--key-mode", keyMode, "-d", FWork + "/packed", src}, "geheim");
  QVERIFY2(pack.ExitCode == 0, pack.Err);
  const QString packed = FWork + QStringLiteral("/packed/data.bin.") + kind;
  const TToolResult test = RunSvFile({"test", packed}, "geheim");
  QVERIFY2(test.ExitCode == 0, test.Err);
  const TToolResult unpack = RunSvFile({"unpack", "-d", FWork + "/restored", packed}, "geheim");
  QVERIFY2(unpack.ExitCode == 0, unpack.Err);
  const QString restored = FWork + QStringLiteral("/restored/data.bin");
  QCOMPARE(RunTool(QStringLiteral("cmp"), {src, restored}).ExitCode, 0);
  QCOMPARE(QFileInfo(restored).lastModified().toSecsSinceEpoch(), 1400000000);
  QCOMPARE(Entries(FWork + QStringLiteral("/restored")), QStringList{QStringLiteral("data.bin")});
}

void TestSvFile::passwordSources_data()
{
  QTest::addColumn<QByteArray>("file");  // password file content; empty: none
  QTest::addColumn<QString>("env");      // SVFILE_PASSWORD; null: unset
  QTest::addColumn<QByteArray>("input"); // standard input for "-"
  QTest::addColumn<int>("exit");
  // The first line of the file is the password, and CRLF is stripped. The file beats the
  // environment. "-" reads standard input. A trailing blank is part of the password, so that row
  // fails with 1.
  QTest::newRow("file, first line") << QByteArray("Geheim\nsecond line\n") << QString() << QByteArray() << 0;
  QTest::newRow("file, CRLF") << QByteArray("Geheim\r\n") << QString() << QByteArray() << 0;
  QTest::newRow("file wins over environment") << QByteArray("Geheim") << QStringLiteral("wrong") << QByteArray() << 0;
  QTest::newRow("environment") << QByteArray() << QStringLiteral("Geheim") << QByteArray() << 0;
  QTest::newRow("standard input") << QByteArray("-") << QString() << QByteArray("Geheim\n") << 0;
  QTest::newRow("trailing blank counts") << QByteArray("Geheim \n") << QString() << QByteArray() << 1;
}

void TestSvFile::passwordSources()
{
  QFETCH(QByteArray, file);
  QFETCH(QString, env);
  QFETCH(QByteArray, input);
  QFETCH(int, exit);
  const QString src = FWork + QStringLiteral("/secret.txt");
  QVERIFY(WriteAll(src, Text(10000)));
  // The backup is always made with "Geheim". Rows differ only in how test gets the password.
  QCOMPARE(RunSvFile({"pack", "--to", "enc", src}, QStringLiteral("Geheim")).ExitCode, 0);
  QStringList args{"test"};
  // The file name "-" means standard input. An empty column passes no option, so the environment
  // or nothing is used.
  if (file == "-") {
    args << "--password-file" << "-";
  } else if (!file.isEmpty()) {
    const QString pwdFile = FWork + QStringLiteral("/pwd");
    QVERIFY(WriteAll(pwdFile, file));
    args << "--password-file" << pwdFile;
  }
  args << src + QStringLiteral(".enc");
  const TToolResult r = RunSvFile(args, env, input);
  QVERIFY2(r.ExitCode == exit, r.Err);
}

void TestSvFile::wrongPasswordFailsAndNamesTheCause()
{
  const QString src = FWork + QStringLiteral("/doc.txt");
  QVERIFY(WriteAll(src, Text(10000)));
  QCOMPARE(RunSvFile({"pack", "--to", "gze", src}, QStringLiteral("right")).ExitCode, 0);
  QCOMPARE(RunSvFile({"pack", "--to", "enc", src}, QStringLiteral("right")).ExitCode, 0);
  // Removing the source lets any restored file show up in the final listing.
  QVERIFY(QFile::remove(src));
  for (const char* ext : {".gze", ".enc"}) {
    const QString backup = src + QLatin1String(ext);
    // For both encrypted kinds a wrong password gives exit 1 and a message that names the file and
    // the cause.
    const TToolResult r = RunSvFile({"unpack", backup}, QStringLiteral("wrong"));
    QCOMPARE(r.ExitCode, 1);
    QVERIFY2(r.Err.contains(QFile::encodeName(backup)) && r.Err.contains("Decryption failed") &&
               r.Err.contains("Wrong password"),
             r.Err);
  }
  // No password at all is a failure (1), not a usage error.
  const TToolResult none = RunSvFile({"unpack", src + QStringLiteral(".enc")});
  QCOMPARE(none.ExitCode, 1);
  QVERIFY2(none.Err.contains("no password"), none.Err);
  QCOMPARE(Entries(FWork), (QStringList{QStringLiteral("doc.txt.enc"), QStringLiteral("doc.txt.gze")}));
}

void TestSvFile::passwordCodePage_data()
{
  // Each row gives pack options, the backup's extension, test options and the expected exit. The
  // 1250 and default rows turn the password into other bytes, so they fail with 1.
  QTest::addColumn<QStringList>("pack"); // the pack options
  QTest::addColumn<QString>("ext");
  QTest::addColumn<QStringList>("options"); // of test
  QTest::addColumn<int>("exit");
  const QStringList gze{"--to", "gze"}, enc{"--to", "enc"}, zip{"--to", "zip", "--encrypt"};
  QTest::newRow("gze, code page 1251") << gze << ".gze" << QStringList{"--password-codepage", "1251"} << 0;
  QTest::newRow("gze, default code page") << gze << ".gze" << QStringList{} << 1;
  QTest::newRow("enc, code page 1251") << enc << ".enc" << QStringList{"--password-codepage=1251"} << 0;
  QTest::newRow("enc, code page 1250") << enc << ".enc" << QStringList{"--password-codepage=1250"} << 1;
  QTest::newRow("zip, code page 1251") << zip << ".zip" << QStringList{"--password-codepage", "1251"} << 0;
  QTest::newRow("zip, default code page") << zip << ".zip" << QStringList{} << 1;
}

// A backup made on a Windows system with code page 1251 derives its key from the 1251 bytes of
// the password. Packed here with the text whose 1252 bytes are those, it is the same file.
void TestSvFile::passwordCodePage()
{
  QFETCH(QStringList, pack);
  QFETCH(QString, ext);
  QFETCH(QStringList, options);
  QFETCH(int, exit);
  const QString src = FWork + QStringLiteral("/doc.txt");
  QVERIFY(WriteAll(src, Text(10000)));
  const QString asMadeOn1251 = QString::fromLatin1("\xcf\xe0\xf0\xee\xeb\xfc"); // "Пароль" in 1251
  // Packing with the Latin-1 string as the password gives the key a backup from code page 1251
  // would have. test then gets the Cyrillic password and must convert it with the chosen code page
  // to match.
  QCOMPARE(RunSvFile(QStringList{"pack"} << pack << src, asMadeOn1251).ExitCode, 0);
  const TToolResult r = RunSvFile(QStringList{"test"} << options << src + ext, QStringLiteral("Пароль"));
  QVERIFY2(r.ExitCode == exit, r.Err);
  // UTF-8 is still tried first.
  QCOMPARE(RunSvFile({"pack", "--to", "gze", "-d", FWork + "/utf8", src}, QStringLiteral("Пароль")).ExitCode, 0);
  QCOMPARE(RunSvFile(QStringList{"test"} << options << FWork + "/utf8/doc.txt.gze", QStringLiteral("Пароль")).ExitCode,
           0);
}

// The backup carries time 1500000000. "older" replaces only a destination more than 2 seconds
// older: -3 is replaced and -2 is kept. "never" keeps even a far older file, and "always" replaces
// even a newer one.
void TestSvFile::overwriteChoices_data()
{
  QTest::addColumn<QString>("mode");
  QTest::addColumn<qint64>("destTime"); // the backup's time is 1500000000
  QTest::addColumn<bool>("replaced");
  QTest::newRow("never") << "never" << qint64(1000000000) << false;
  QTest::newRow("always, newer destination") << "always" << qint64(1600000000) << true;
  QTest::newRow("older, destination older") << "older" << qint64(1500000000 - 3) << true;
  QTest::newRow("older, within tolerance") << "older" << qint64(1500000000 - 2) << false;
  QTest::newRow("older, destination newer") << "older" << qint64(1600000000) << false;
}

void TestSvFile::overwriteChoices()
{
  QFETCH(QString, mode);
  QFETCH(qint64, destTime);
  QFETCH(bool, replaced);
  const QString src = FWork + QStringLiteral("/letter.txt");
  QVERIFY(WriteAll(src, "the backed-up letter"));
  SetMTime(src, 1500000000);
  QCOMPARE(RunSvFile({"pack", "--to", "gz", src}).ExitCode, 0);
  const QString dest = FWork + QStringLiteral("/out/letter.txt");
  QVERIFY(WriteAll(dest, "the letter on disk"));
  SetMTime(dest, destTime);
  const TToolResult r = RunSvFile({"unpack", "--overwrite", mode, "-d", FWork + QStringLiteral("/out"), src + QStringLiteral(".gz")});
  // Exit 0 when replaced. Exit 3 with "not written" when left alone, and the old content stays.
  QCOMPARE(r.ExitCode, replaced ? 0 : 3);
  QCOMPARE(ReadAll(dest) == "the backed-up letter", replaced);
  if (!replaced)
    QVERIFY2(r.Err.contains("not written"), r.Err);
}

// A hostile stored name ("../../x") restores as "x" inside the chosen folder.
void TestSvFile::storedNameStaysInside_data()
{
  QTest::addColumn<QString>("stored");
  QTest::addColumn<QString>("restored");
  QTest::newRow("folders leading out") << "../../escaped.txt" << "escaped.txt";
  // Valid gzip; no file system here takes the name, so the file's own name serves.
  QTest::newRow("2000 bytes") << QString(2000, 'n') << "file";
}

void TestSvFile::storedNameStaysInside()
{
  QFETCH(QString, stored);
  QFETCH(QString, restored);
  const QByteArray content = Text(1000);
  const QString plain = FWork + QStringLiteral("/plain");
  QVERIFY(WriteAll(plain, content));
  // Python's gzip writes the name it is given, separators and all.
  const char* py = "import gzip,io,sys\n"
                   "b=io.BytesIO()\n"
                   "with gzip.GzipFile(filename=sys.argv[2], mode='wb', fileobj=b, mtime=0) as f:\n"
                   "  f.write(open(sys.argv[1],'rb').read())\n"
                   "sys.stdout.buffer.write(b.getvalue())\n";
  // Python writes the gzip to standard output with the row's stored name and time 0. That output
  // is saved several folders deep as file.gz.
  const TToolResult gz = RunTool(QStringLiteral("python3"), {"-c", py, plain, stored});
  QVERIFY2(gz.ExitCode == 0, gz.Err);
  const QString backup = FWork + QStringLiteral("/deep/er/file.gz");
  QVERIFY(WriteAll(backup, gz.Out));
  const TToolResult r = RunSvFile({"unpack", "-d", FWork + QStringLiteral("/deep/er/out"), backup});
  QVERIFY2(r.ExitCode == 0, r.Err);
  // Whatever the stored name, the single restored file lies in out and holds the original bytes.
  QCOMPARE(Entries(FWork + QStringLiteral("/deep/er/out")), QStringList{restored});
  QVERIFY(!QFileInfo::exists(FWork + QStringLiteral("/escaped.txt")));
  QVERIFY(ReadAll(FWork + QStringLiteral("/deep/er/out/") + restored) == content);
}

// test must never create or change files. A backup tested together with a plain file gives exit 3,
// and the backup still gets its ".gz: OK" line on stdout.
void TestSvFile::testWritesNothing()
{
  const QString src = FWork + QStringLiteral("/a.txt");
  QVERIFY(WriteAll(src, Text(100000)));
  QCOMPARE(RunSvFile({"pack", "--to", "gz", src}).ExitCode, 0);
  const QStringList before = Entries(FWork);
  // The plain file is no backup to test: left alone, which the exit code says.
  const TToolResult ok = RunSvFile({"test", src + QStringLiteral(".gz"), src});
  QVERIFY2(ok.ExitCode == 3 && ok.Out.contains(".gz: OK"), ok.Err);
  QCOMPARE(Entries(FWork), before);
  QByteArray gz = ReadAll(src + QStringLiteral(".gz"));
  // Flipping one bit near the end of the gzip data must make test fail with "Corrupt file", still
  // writing nothing.
  gz[gz.size() - 5] = char(gz.at(gz.size() - 5) ^ 0x40); // length field
  QVERIFY(WriteAll(src + QStringLiteral(".gz"), gz));
  const TToolResult bad = RunSvFile({"test", src + QStringLiteral(".gz")});
  QCOMPARE(bad.ExitCode, 1);
  QVERIFY2(bad.Err.contains("Corrupt file"), bad.Err);
  QCOMPARE(Entries(FWork), before);
}

// Key mode 3 should be reported as AES-256 and mode 2 as AES-192. The plain file's time,
// 1600000000, is printed as UTC text. simplified() folds line breaks and repeated spaces, so the
// layout does not matter.
void TestSvFile::infoDescribesFiles()
{
  const QString src = FWork + QStringLiteral("/photo.jpg");
  QVERIFY(WriteAll(src, RandomBytes(5000)));
  SetMTime(src, 1600000000);
  QCOMPARE(RunSvFile({"pack", "--to", "gze", "--key-mode", "3", src}, QStringLiteral("pw")).ExitCode, 0);
  QCOMPARE(RunSvFile({"pack", "--to", "enc", "--key-mode", "2", src}, QStringLiteral("pw")).ExitCode, 0);
  const TToolResult r = RunSvFile({"info", src + QStringLiteral(".gze"), src + QStringLiteral(".enc"), src});
  QCOMPARE(r.ExitCode, 0);
  const QByteArray out = r.Out.simplified();
  QVERIFY2(out.contains("gzip, encrypted (.gze)") && out.contains("stored name: photo.jpg") &&
             out.contains("original size: 5000 bytes") && out.contains("AES-256 (3)"),
           r.Out);
  QVERIFY2(out.contains("encrypted (.enc)") && out.contains("AES-192 (2)"), r.Out);
  QVERIFY2(out.contains("plain file") && out.contains("2020-09-13T12:26:40Z"), r.Out);
}

// Three inputs: bad.gz is not gzip, missing.gz does not exist, and the third is valid. Each
// failure is named with its cause, the valid one is still restored, and the exit is 1.
void TestSvFile::someFailedIsExitOne()
{
  const QString good = FWork + QStringLiteral("/good.txt");
  QVERIFY(WriteAll(good, Text(1000)));
  QCOMPARE(RunSvFile({"pack", "--to", "gz", good}).ExitCode, 0);
  const QString notGzip = FWork + QStringLiteral("/bad.gz");
  QVERIFY(WriteAll(notGzip, "this is no gzip file"));
  const TToolResult r = RunSvFile({"unpack", "-d", FWork + QStringLiteral("/out"), notGzip, FWork + QStringLiteral("/missing.gz"),
                      good + QStringLiteral(".gz")});
  QCOMPARE(r.ExitCode, 1);
  QVERIFY2(r.Err.contains("Illegal file header") && r.Err.contains("bad.gz"), r.Err);
  QVERIFY2(r.Err.contains("missing.gz") && r.Err.contains("File not found"), r.Err);
  QCOMPARE(Entries(FWork + QStringLiteral("/out")), QStringList{QStringLiteral("good.txt")});
}

// A real full disk: a 1 MiB tmpfs in a private mount namespace, a 3 MiB file restored into it.
void TestSvFile::fullDiskLeavesDestination()
{
  const QString plain = FWork + QStringLiteral("/big");
  // 3 MiB of random bytes barely shrink, so restoring them needs about 3 MiB in a 1 MiB tmpfs.
  QVERIFY(WriteAll(plain, RandomBytes(3 << 20)));
  QVERIFY(RunTool(QStringLiteral("gzip"), {"-1", plain}).ExitCode == 0);
  const QString mount = FWork + QStringLiteral("/small");
  QDir().mkpath(mount);
  // The script exits 99 if mount fails. Otherwise it writes the old file, runs svfile with
  // overwrite always, and prints a blank line, the old file, another blank line and the folder
  // listing. It exits with svfile's code.
  const char* script = "mount -t tmpfs -o size=1m tmpfs \"$1\" || exit 99\n"
                       "printf 'the old file' > \"$1/big\"\n"
                       "\"$2\" unpack --overwrite always -d \"$1\" \"$3\"; rc=$?\n"
                       "echo; cat \"$1/big\"; echo; ls -A \"$1\"; exit $rc\n";
  // unshare -rm makes user and mount namespaces, so the tmpfs can be mounted without root and
  // vanishes with the process.
  const TToolResult r = RunTool(QStringLiteral("unshare"),
                                {"-rm", "sh", "-c", script, "sh", mount, SvFilePath(), plain + QStringLiteral(".gz")});
  // Systems that refuse the namespaces or the mount skip the test rather than fail it.
  if (!r.Started || r.ExitCode == 99 || r.Err.contains("unshare failed"))
    QSKIP("no private mount namespace for a small tmpfs here");
  QCOMPARE(r.ExitCode, 1);
  QVERIFY2(r.Err.contains("Low disk space"), r.Err);
  // The old file's content must survive the failed restore.
  const QList<QByteArray> lines = r.Out.split('\n');
  QVERIFY2(lines.contains("the old file") && lines.contains("big"), r.Out);
  // ls lists nothing but the old file: no temporary file is left.
  QCOMPARE(lines.count(QByteArray()) + lines.count("the old file") + lines.count("big"), lines.size());
}

// Each row gives arguments, the exit code, text that must appear on stderr and text that must not.
// A file left alone gives 3, but any failure in the same run makes it 1. The step in parentheses
// must match the file kind; for example, a damaged zip must not be reported as gunzip.
void TestSvFile::exitCodesAndMessages_data()
{
  QTest::addColumn<QStringList>("args"); // "W/" is the test's folder
  QTest::addColumn<int>("exit");
  QTest::addColumn<QStringList>("said");  // on stderr
  QTest::addColumn<QStringList>("never"); // not on stderr
  QTest::newRow("unpack, the destination exists")
    << QStringList{"unpack", "-d", "W/out", "W/letter.txt.gz"} << 3
    << QStringList{"letter.txt.gz: not written", "out/letter.txt\" exists", "--overwrite"} << QStringList();
  QTest::newRow("unpack, the destination is newer")
    << QStringList{"unpack", "--overwrite", "older", "-d", "W/out", "W/letter.txt.gz"} << 3
    << QStringList{"not written", "is not older", "--overwrite always"} << QStringList();
  QTest::newRow("pack, the destination exists")
    << QStringList{"pack", "--to", "gz", "W/letter.txt"} << 3 << QStringList{"letter.txt.gz\" exists"} << QStringList();
  QTest::newRow("a failure outweighs a file left alone")
    << QStringList{"unpack", "-d", "W/out", "W/letter.txt.gz", "W/missing.gz"} << 1
    << QStringList{"not written", "File not found"} << QStringList();
  QTest::newRow("unpack an empty archive") << QStringList{"unpack", "-d", "W/x", "W/empty.zip"} << 3
                                           << QStringList{"empty.zip: The archive is empty"} << QStringList();
  QTest::newRow("test a plain file") << QStringList{"test", "W/letter.txt"} << 3
                                     << QStringList{"letter.txt: not tested: no backup file"} << QStringList();
  QTest::newRow("damaged one-file zip") << QStringList{"unpack", "-d", "W/x", "W/damaged.zip"} << 1
                                        << QStringList{"damaged.zip", "(-> Unzip)"} << QStringList{"gunzip"};
  QTest::newRow("missing gz") << QStringList{"unpack", "W/missing.gz"} << 1
                              << QStringList{"missing.gz: Error - File not found (-> gunzip)"} << QStringList{"Copy"};
  QTest::newRow("missing zip") << QStringList{"unpack", "W/missing.zip"} << 1
                               << QStringList{"missing.zip: Error - File not found (-> Unzip)"} << QStringList();
  QTest::newRow("missing enc, no password")
    << QStringList{"test", "W/missing.enc"} << 1 << QStringList{"missing.enc: Error - File not found (-> Decrypt)"}
    << QStringList{"password"};
  QTest::newRow("missing file to pack") << QStringList{"pack", "--to", "zip", "W/missing.txt"} << 1
                                        << QStringList{"missing.txt: Error - File not found (-> Zip)"} << QStringList();
  // Reading its header would take the data from the pipe, and the length is unknown.
  QTest::newRow("a backup in a pipe") << QStringList{"unpack", "-d", "W/x", "W/pipe.gz"} << 1
                                      << QStringList{"pipe.gz: This is a pipe or a device"} << QStringList();
}

// Each row gets the same fixtures. letter.txt.gz sits next to letter.txt. damaged.zip is a zip of
// the letter with one bit flipped in the middle, and empty.zip is 4 signature bytes and 18 zeros.
// out/letter.txt is newer than the backup, and pipe.gz is a pipe fed the gz bytes.
void TestSvFile::exitCodesAndMessages()
{
  QFETCH(QStringList, args);
  QFETCH(int, exit);
  QFETCH(QStringList, said);
  QFETCH(QStringList, never);
  const QString letter = FWork + QStringLiteral("/letter.txt");
  QVERIFY(WriteAll(letter, Text(100000)));
  SetMTime(letter, 1500000000);
  QCOMPARE(RunSvFile({"pack", "--to", "gz", letter}).ExitCode, 0);
  QCOMPARE(RunSvFile({"pack", "--to", "zip", "-d", FWork + QStringLiteral("/zip"), letter}).ExitCode, 0);
  QByteArray zip = ReadAll(FWork + QStringLiteral("/zip/letter.txt.zip"));
  zip[zip.size() / 2] = char(zip.at(zip.size() / 2) ^ 0x40);
  QVERIFY(WriteAll(FWork + QStringLiteral("/damaged.zip"), zip));
  // Nothing but the end record.
  QVERIFY(WriteAll(FWork + QStringLiteral("/empty.zip"), QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0')));
  QVERIFY(WriteAll(FWork + QStringLiteral("/out/letter.txt"), "the letter on disk"));
  SetMTime(FWork + QStringLiteral("/out/letter.txt"), 1600000000);
  const TPipeWriter pipe(FWork + QStringLiteral("/pipe.gz"), ReadAll(letter + QStringLiteral(".gz")));
  QVERIFY(pipe.IsValid());

  // "W/" arguments are turned into paths inside this row's folder.
  const TToolResult r = RunSvFile(InFolder(args, FWork));
  QVERIFY2(r.ExitCode == exit, r.Err);
  for (const QString& text : said)
    QVERIFY2(r.Err.contains(text.toUtf8()), r.Err);
  for (const QString& text : never)
    QVERIFY2(!r.Err.contains(text.toUtf8()), r.Err);
  // In every row the existing destination keeps its content and x stays empty.
  QVERIFY(ReadAll(FWork + QStringLiteral("/out/letter.txt")) == "the letter on disk");
  QVERIFY(Entries(FWork + QStringLiteral("/x")).isEmpty());
}

// Each pack kind reads standard input through /dev/stdin. unpack of a stream that is not a backup
// copies it as "stdin".
void TestSvFile::packReadsAPipe_data()
{
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<QString>("written"); // in W/out
  QTest::newRow("gz") << QStringList{"pack", "--to", "gz"} << "stdin.gz";
  QTest::newRow("gze") << QStringList{"pack", "--to", "gze"} << "stdin.gze";
  QTest::newRow("enc") << QStringList{"pack", "--to", "enc"} << "stdin.enc";
  QTest::newRow("zip") << QStringList{"pack", "--to", "zip"} << "stdin.zip";
  QTest::newRow("encrypted zip") << QStringList{"pack", "--to", "zip", "--encrypt"} << "stdin.zip";
  QTest::newRow("plain copy") << QStringList{"unpack"} << "stdin";
}

// Standard input is a pipe here, as in `producer | svfile pack --to gz /dev/stdin`: its size
// says 0, and everything that comes through it must arrive.
void TestSvFile::packReadsAPipe()
{
  QFETCH(QStringList, args);
  QFETCH(QString, written);
  const QByteArray content = Text(300000) + RandomBytes(300000);
  const QString out = FWork + QStringLiteral("/out");
  // 600000 bytes pass through the pipe, and "pw" is set for the encrypted kinds.
  const TToolResult r = RunSvFile(args << "-d" << out << "/dev/stdin", QStringLiteral("pw"), content);
  QVERIFY2(r.ExitCode == 0, r.Err);
  QCOMPARE(Entries(out), QStringList{written});
  // Backups are unpacked again to be compared. The plain copy is compared where it was written.
  if (written != QLatin1String("stdin")) {
    const TToolResult u = RunSvFile(
      {"unpack", "-d", FWork + QStringLiteral("/restored"), out + QLatin1Char('/') + written}, QStringLiteral("pw"));
    QVERIFY2(u.ExitCode == 0, u.Err);
  }
  const QString restored = written == QLatin1String("stdin") ? out : FWork + QStringLiteral("/restored");
  QVERIFY(ReadAll(restored + QStringLiteral("/stdin")) == content);
}

void TestSvFile::signalLeavesNoTemporaryFile_data()
{
  // Each row gives the signal to send and the arguments, one row per kind and per signal.
  QTest::addColumn<int>("signal");
  QTest::addColumn<QStringList>("args"); // the source is an endless pipe W/feed, or W/big.zip
  QTest::newRow("Ctrl-C, gz") << int(SIGINT) << QStringList{"pack", "--to", "gz", "W/feed"};
  QTest::newRow("kill, gz") << int(SIGTERM) << QStringList{"pack", "--to", "gz", "W/feed"};
  QTest::newRow("hang-up, gz") << int(SIGHUP) << QStringList{"pack", "--to", "gz", "W/feed"};
  QTest::newRow("Ctrl-C, gze") << int(SIGINT) << QStringList{"pack", "--to", "gze", "W/feed"};
  QTest::newRow("kill, enc") << int(SIGTERM) << QStringList{"pack", "--to", "enc", "W/feed"};
  QTest::newRow("hang-up, zip") << int(SIGHUP) << QStringList{"pack", "--to", "zip", "W/feed"};
  QTest::newRow("Ctrl-C, plain copy") << int(SIGINT) << QStringList{"unpack", "W/feed"};
  // Zip members are decoded without a worker.
  QTest::newRow("kill, zip member") << int(SIGTERM) << QStringList{"unpack", "W/big.zip"};
}

// svfile is stopped while it writes (its temporary file has passed 1 MiB): the temporary file goes,
// nothing takes the destination's place, and the exit code names the signal.
void TestSvFile::signalLeavesNoTemporaryFile()
{
  QFETCH(int, signal);
  QFETCH(QStringList, args);
  const QString out = FWork + QStringLiteral("/out");
  QDir().mkpath(out);
  // Random bytes do not shrink in deflate: the output grows as fast as the input comes.
  const TPipeWriter feed(FWork + QStringLiteral("/feed"), RandomBytes(1 << 20), true);
  QVERIFY(feed.IsValid());
  if (args.contains(QStringLiteral("W/big.zip"))) {
    const char* py = "import sys, zipfile\n"
                     "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                     "  with z.open('big.bin', 'w', force_zip64=True) as f:\n"
                     "    for i in range(400): f.write(bytes(1 << 20))\n"
                     "  z.writestr('small.txt', 'small')\n";
    const TToolResult made = RunTool(QStringLiteral("python3"), {"-c", py, FWork + QStringLiteral("/big.zip")});
    QVERIFY2(made.ExitCode == 0, made.Err);
  }
  // QProcess starts svfile directly, so the test holds its pid. The password is set through the
  // environment.
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("SVFILE_PASSWORD"), QStringLiteral("pw"));
  p.setProcessEnvironment(env);
  p.start(SvFilePath(), InFolder(args, FWork) << "-d" << out);
  QVERIFY(p.waitForStarted());
  // True once out holds exactly one file, named with ".sv" and at least 1 MiB: svfile is
  // mid-write.
  auto writing = [&out] {
    const QFileInfoList files = QDir(out).entryInfoList(QDir::Files | QDir::Hidden);
    return files.size() == 1 && files.front().fileName().startsWith(QLatin1String(".sv")) &&
           files.front().size() >= (1 << 20);
  };
  // Waits up to 60 seconds for that point or for svfile to exit. An exit before it fails the next
  // check and prints stderr.
  QTRY_VERIFY_WITH_TIMEOUT(writing() || p.state() == QProcess::NotRunning, 60000);
  QVERIFY2(p.state() == QProcess::Running, p.readAllStandardError().constData());
  QCOMPARE(::kill(pid_t(p.processId()), signal), 0);
  QVERIFY(p.waitForFinished(60000));
  const QByteArray err = p.readAllStandardError();
  QCOMPARE(p.exitStatus(), QProcess::NormalExit);
  // A normal exit with code 128+signal shows svfile caught the signal and exited on its own after
  // cleaning up.
  QVERIFY2(p.exitCode() == 128 + signal, err);
  QVERIFY2(err.contains("stopped by signal " + QByteArray::number(signal)), err);
  // out must be empty: the temporary file is gone and no destination file appeared.
  QCOMPARE(Entries(out), QStringList());
}

QTEST_GUILESS_MAIN(TestSvFile)
#include "tst_svfile.moc"
