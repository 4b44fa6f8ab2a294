// svfile's zip commands as a user runs them: one-file backups written and restored, archives of
// other tools extracted in whole or by member masks, damaged and hostile archives refused with
// exit status 1, and what lands on disk.

#include "TestSupport.h"
#include "tst_zipfixture.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Lists every entry under dir, hidden ones and those in subdirectories included, as paths relative
// to dir, sorted so that comparisons with expected lists do not depend on the order of the walk.
QStringList Tree(const QString& dir)
{
  QStringList out;
  QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext())
    out << QDir(dir).relativeFilePath(it.next());
  out.sort();
  return out;
}

QByteArray Text(qsizetype n)
{
  QByteArray b;
  for (int i = 0; b.size() < n; ++i)
    b += "svfile zip line " + QByteArray::number(i) + "\n";
  return b.left(n);
}

} // namespace

class TestZipSvFile : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void oneFileBackups_data();
  void oneFileBackups();
  void extractsMembers_data();
  void extractsMembers();
  void refusesBadArchives_data();
  void refusesBadArchives();
  void usageErrors_data();
  void usageErrors();

private:
  // Shared by all tests in the run; each test or row writes under its own subdirectory so results
  // never mix.
  QTemporaryDir FDir;
};

void TestZipSvFile::initTestCase()
{
  // Zip stamps hold local time, so the zone is fixed before any archive is written or read,
  // keeping the stamp round trip checked below independent of the host.
  qputenv("TZ", "UTC");
  QVERIFY(FDir.isValid());
}

void TestZipSvFile::oneFileBackups_data()
{
  QTest::addColumn<bool>("encrypt");
  QTest::newRow("deflated") << false;
  QTest::newRow("AES") << true;
}

void TestZipSvFile::oneFileBackups()
{
  QFETCH(bool, encrypt);
  const QString dir = FDir.filePath(encrypt ? "one-aes" : "one");
  const QString src = dir + "/report.docx";
  QVERIFY(WriteAll(src, Text(200000)));
  // Zip stamps keep only even seconds, so 6 s survives the round trip exactly.
  const QDateTime mtime(QDate(2022, 2, 3), QTime(4, 5, 6), Qt::UTC);
  QFile f(src);
  QVERIFY(f.open(QIODevice::ReadWrite) && f.setFileTime(mtime, QFileDevice::FileModificationTime));
  f.close();
  const QString pwd = encrypt ? "Secret" : QString();
  QStringList pack = {"pack", "--to", "zip", src};
  // Position 3 puts the flag before the source path: pack --to zip --encrypt src.
  if (encrypt)
    pack.insert(3, "--encrypt");
  QCOMPARE(RunSvFile(pack, pwd).ExitCode, 0);
  const QString zip = src + ".zip";
  QStringList args = {"t"};
  if (encrypt)
    args << "-pSecret";
  // A second, independent tool must also accept the archive (and the password when encrypted).
  QCOMPARE(RunTool("7z", args << zip).ExitCode, 0);

  const TToolResult info = RunSvFile({"info", zip});
  QCOMPARE(info.ExitCode, 0);
  QVERIFY(info.Out.contains("one-file backup"));
  QVERIFY(info.Out.contains(encrypt ? "AES-128, deflated" : "deflated")); // a short password: AES-128
  QVERIFY(info.Out.contains("report.docx"));

  QCOMPARE(RunSvFile({"test", zip}, pwd).ExitCode, 0);
  if (encrypt) {
    // Without the password, unpacking fails and leaves no partial output behind.
    const TToolResult noKey = RunSvFile({"unpack", "-d", dir + "/nokey", zip});
    QCOMPARE(noKey.ExitCode, 1);
    QCOMPARE(Tree(dir + "/nokey"), QStringList());
  }
  QCOMPARE(RunSvFile({"unpack", "-d", dir + "/out", zip}, pwd).ExitCode, 0);
  QCOMPARE(Tree(dir + "/out"), QStringList{"report.docx"});
  QCOMPARE(ReadAll(dir + "/out/report.docx"), Text(200000));
  // The stored stamp is restored onto the extracted file.
  QCOMPARE(QFileInfo(dir + "/out/report.docx").lastModified().toUTC(), mtime);
}

void TestZipSvFile::extractsMembers_data()
{
  QTest::addColumn<QStringList>("masks");
  QTest::addColumn<int>("exit");
  QTest::addColumn<QStringList>("tree");
  QTest::newRow("all") << QStringList() << 0
                       << QStringList{"data.bin", "docs", "docs/notes.txt", "empty.txt", "readme.txt"};
  // Masks ignore case; the parent directory docs appears because its member is extracted, while
  // readme.txt and empty.txt are left out.
  QTest::newRow("masks, case ignored") << QStringList{"DOCS/*", "*.BIN"} << 0
                                       << QStringList{"data.bin", "docs", "docs/notes.txt"};
  // One unmatched mask makes the run fail with status 1, yet the member matched by the other mask
  // is still written.
  QTest::newRow("a mask that matches nothing") << QStringList{"readme.txt", "nothing*"} << 1
                                               << QStringList{"readme.txt"};
}

void TestZipSvFile::extractsMembers()
{
  QFETCH(QStringList, masks);
  QFETCH(int, exit);
  QFETCH(QStringList, tree);
  // Each row gets its own directory named from its tag, e.g. "members-masks,_case_ignored".
  const QString out = FDir.filePath(QString("members-%1").arg(QTest::currentDataTag()).replace(' ', '_'));
  QStringList args = {"unpack", "-d", out};
  for (const QString& m : masks)
    args << "--member" << m;
  const TToolResult r = RunSvFile(args << DataPath("zip/infozip_plain.zip"));
  QCOMPARE(r.ExitCode, exit);
  QCOMPARE(Tree(out), tree);
  if (tree.contains("docs/notes.txt"))
    QCOMPARE(ReadAll(out + "/docs/notes.txt"), QByteArray("Notes\n").repeated(40));
}

void TestZipSvFile::refusesBadArchives_data()
{
  QTest::addColumn<QString>("command");
  QTest::addColumn<QByteArray>("zip");
  QTest::addColumn<QStringList>("tree");
  TFixMember bad = FixDeflated("bad.txt", Text(5000));
  // Flipping one CRC bit leaves the data intact but makes its checksum check fail.
  bad.Crc ^= 1;
  const QByteArray damaged = BuildZip({FixStored("good.txt", "good"), bad});
  QTest::newRow("test: damaged member") << "test" << damaged << QStringList();
  // The damaged member leaves nothing on disk, while the intact one is kept.
  QTest::newRow("unpack: damaged member, the others extracted") << "unpack" << damaged << QStringList{"good.txt"};
  // From archive/out, "../../" would land at the root of the temporary directory, which the
  // whole-tree check below would catch.
  QTest::newRow("unpack: a name leading out") << "unpack" << BuildZip({FixStored("../../escaped.txt", "x")})
                                              << QStringList();
  QTest::newRow("info: not an archive") << "info" << QByteArray(100, 'x') << QStringList();
  // Two stored names, one file: the second is neither merged nor skipped without a word.
  const QByteArray collapse = BuildZip({FixStored("Pts \x9e", "first"), FixStored("Pts \xa6", "second")});
  // Two distinct stored names map to one name on disk; only the first member's file is expected,
  // and the run still reports status 1.
  QTest::newRow("unpack: names that collapse, the first extracted") << "unpack" << collapse
                                                                    << QStringList{QString::fromUtf8("Pts ×")};
  QTest::newRow("test: names that collapse") << "test" << collapse << QStringList();
}

void TestZipSvFile::refusesBadArchives()
{
  QFETCH(QString, command);
  QFETCH(QByteArray, zip);
  QFETCH(QStringList, tree);
  QTemporaryDir root;
  const QString file = root.filePath("archive/bad.zip");
  QVERIFY(WriteAll(file, zip));
  const QString out = root.filePath("archive/out");
  // Created up front so the listing of out is valid for every command, not only unpack.
  QVERIFY(QDir().mkpath(out));
  QStringList args = {command};
  if (command == "unpack")
    args << "-d" << out;
  const TToolResult r = RunSvFile(args << file);
  QCOMPARE(r.ExitCode, 1);
  // The error text must name the archive it refused.
  QVERIFY(r.Err.contains("bad.zip"));
  QCOMPARE(Tree(out), tree);
  // Nothing anywhere else either.
  QStringList all = {"archive", "archive/bad.zip", "archive/out"};
  for (const QString& n : tree)
    all << "archive/out/" + n;
  QCOMPARE(Tree(root.path()), all);
}

void TestZipSvFile::usageErrors_data()
{
  QTest::addColumn<QStringList>("args");
  QTest::newRow("encrypt with gz") << QStringList{"pack", "--to", "gz", "--encrypt", "x"};
  QTest::newRow("member with pack") << QStringList{"pack", "--to", "zip", "--member", "a", "x"};
  // No password is handed to the tool here, so the encryption request is refused.
  QTest::newRow("encrypted zip without password") << QStringList{"pack", "--to", "zip", "--encrypt", "x"};
}

void TestZipSvFile::usageErrors()
{
  QFETCH(QStringList, args);
  // Usage errors exit with status 2, apart from the status 1 used for refused archives.
  QCOMPARE(RunSvFile(args).ExitCode, 2);
}

QTEST_GUILESS_MAIN(TestZipSvFile)
#include "tst_zipsvfile.moc"
