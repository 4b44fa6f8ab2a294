// The zip reader against archives written by Info-ZIP, 7-Zip and Python (what they hold is
// compared with what 7-Zip extracts), split and Zip64 archives made at run time, the suite's
// encrypted names, and hand-built archives that try to break out of the destination, to make
// the reader allocate or write without bound, or to pass damaged data off as good.

#include "EngineTestData.h"
#include "TestSupport.h"
#include "engine/DestFolder.h"
#include "engine/ExtFileTools.h"
#include "engine/PathUtils.h"
#include "engine/ZipRead.h"
#include "tst_zipfixture.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The password of the 7-Zip AES fixtures and of every AES member built in these tests.
const QString kPwd = QStringLiteral("Secret");

// Every member's bytes in directory order, as `7z x -so` writes them.
QByteArray OurConcatenation(TZipRead& zip)
{
  // Folder entries are skipped because `7z x -so` writes only file contents. The sink collects all
  // members back to back.
  TMemSink all;
  for (int i = 0; i < zip.Count(); ++i)
    if (!zip.Directory()[size_t(i)].IsDir)
      zip.ExtractToStream(i, all);
  return all.FData;
}

// Extracts to standard output. On failure it only warns and returns whatever output there was, so
// the comparison that follows fails instead of the test aborting.
QByteArray SevenZip(const QString& zip, const QString& pwd = QString(), const QStringList& members = {})
{
  QStringList args = {QStringLiteral("x"), QStringLiteral("-so")};
  if (!pwd.isEmpty())
    args << QStringLiteral("-p") + pwd;
  args << zip << members;
  const TToolResult r = RunTool(QStringLiteral("7z"), args);
  if (!r.Started || r.ExitCode != 0)
    qWarning("7z failed: %s", r.Err.constData());
  return r.Out;
}

// The code of an EZipError raised by `f`, 0 when none was raised.
template <class F>
int ZipCode(F&& f, QString* detail = nullptr)
{
  // Only EZipError is caught. Any other exception leaves this helper and fails the test.
  try {
    f();
  } catch (const EZipError& e) {
    if (detail)
      *detail = e.SysErrorMsg();
    return e.ZipError();
  }
  return 0;
}

QStringList Tree(const QString& dir)
{
  // Recursive and including hidden and system entries. Without FollowSymlinks a link is listed but
  // not entered. The list is sorted, so comparisons do not depend on the order the file system
  // returns.
  QStringList out;
  QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext())
    out << QDir(dir).relativeFilePath(it.next());
  out.sort();
  return out;
}

} // namespace

class TestZipRead : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void toolArchives_data();
  void toolArchives();
  void splitArchives_data();
  void splitArchives();
  void missingSegment();
  void zip64ManyMembers();
  void encryptedNames();
  void hostileDirectory_data();
  void hostileDirectory();
  void hostileNames_data();
  void hostileNames();
  void damagedMembers_data();
  void damagedMembers();
  void extractionKeepsGoodFile();
  void compareToFile_data();
  void compareToFile();
  void oneFileArchives();
  void unixPermissions_data();
  void unixPermissions();
  void namesThatCollapse_data();
  void namesThatCollapse();
  void keptFoldersBetweenMembers_data();
  void keptFoldersBetweenMembers();
  void manyFoldersKeepFewOpen();
  void cancelInAKeptFolder();

private:
  QString Write(const QString& name, const QByteArray& bytes);
  // One temporary folder for the whole test object. Rows that write the same file name through
  // Write overwrite each other's files.
  QTemporaryDir FDir;
};

void TestZipRead::initTestCase()
{
  // The fixtures were made with TZ=UTC; their DOS times then read back as stored.
  qputenv("TZ", "UTC");
  tzset();
  // Every helper that writes through FDir needs the folder to exist.
  QVERIFY(FDir.isValid());
}

QString TestZipRead::Write(const QString& name, const QByteArray& bytes)
{
  const QString path = FDir.filePath(name);
  // Only warns: a failed write then shows up as a failure of the check that reads the file.
  if (!WriteAll(path, bytes))
    qWarning("cannot write %s", qPrintable(path));
  return path;
}

void TestZipRead::toolArchives_data()
{
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("password");
  QTest::addColumn<QStringList>("names");
  // Both names are in each of the three 7-Zip AES fixtures.
  const QStringList aes = {"text.txt", "tiny.txt"};
  QTest::newRow("Info-ZIP") << "infozip_plain.zip" << ""
                            << QStringList{"readme.txt", "empty.txt", "docs/", "docs/notes.txt", "data.bin"};
  QTest::newRow("Info-ZIP, Zip64 forced") << "infozip_zip64.zip" << "" << QStringList{"readme.txt", "data.bin"};
  QTest::newRow("Info-ZIP to a pipe, data descriptors") << "infozip_stream.zip" << "" << QStringList{"readme.txt", "data.bin"};
  QTest::newRow("Info-ZIP, UTF-8 names without flag")
    << "infozip_utf8.zip" << "" << QStringList{QString::fromUtf8("Grüße €.txt"), QString::fromUtf8("日本語/"), QString::fromUtf8("日本語/ファイル.txt")};
  QTest::newRow("Python, UTF-8 flag") << "python_utf8flag.zip" << "" << QStringList{QString::fromUtf8("Grüße €.txt")};
  QTest::newRow("DOS names") << "dos_names.zip" << ""
                             << QStringList{QString::fromUtf8("Grüße.txt"), QString::fromUtf8("§ and ¶.txt"), QString::fromUtf8("Pts ×.txt")};
  QTest::newRow("7-Zip AES-128") << "sevenzip_aes128.zip" << kPwd << aes;
  QTest::newRow("7-Zip AES-192") << "sevenzip_aes192.zip" << kPwd << aes;
  QTest::newRow("7-Zip AES-256") << "sevenzip_aes256.zip" << kPwd << aes;
}

void TestZipRead::toolArchives()
{
  QFETCH(QString, file);
  QFETCH(QString, password);
  QFETCH(QStringList, names);
  const QString path = DataPath(QStringLiteral("zip/") + file);
  TZipRead zip(path, password);
  QStringList reported;
  // Collects the names in the order ReadDirectory reports them. The list must equal both the
  // expected list and what Filename returns by index.
  zip.ReadDirectory([&](int, const QString& name) {
    reported << name;
    return true;
  });
  QCOMPARE(reported, names);
  for (int i = 0; i < zip.Count(); ++i)
    QCOMPARE(zip.Filename(i), names[i]);
  // An index one past the last member yields an empty name.
  QCOMPARE(zip.Filename(zip.Count()), QString());

  const QByteArray ours = OurConcatenation(zip);
  QVERIFY(!ours.isEmpty());
  QCOMPARE(ours, SevenZip(path, password));

  // The same members as files below a folder, with their times.
  const QString dest = FDir.filePath(QStringLiteral("tree-") + QFileInfo(file).baseName());
  QVERIFY(QDir().mkpath(dest));
  for (int i = 0; i < zip.Count(); ++i)
    zip.ExtractUnder(i, dest);
  QStringList expected;
  for (const QString& n : names)
    expected << (n.endsWith('/') ? n.chopped(1) : n);
  expected.sort();
  QCOMPARE(Tree(dest), expected);
  for (const TPkHeader& h : zip.Directory()) {
    const QFileInfo fi(QDir(dest).filePath(h.DisplayName));
    QCOMPARE(fi.isDir(), h.IsDir);
    if (!h.IsDir) {
      QCOMPARE(fi.size(), h.USize);
      // Every fixture member carries the same stored time. With TZ set to UTC it reads back
      // unchanged.
      QCOMPARE(fi.lastModified().toUTC(), QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30), Qt::UTC));
    }
  }
}

void TestZipRead::splitArchives_data()
{
  QTest::addColumn<int>("files");
  QTest::addColumn<int>("bigSize");
  // One member larger than two segments: it starts in .z01 and ends in the .zip.
  QTest::newRow("member spans three segments") << 1 << 150000;
  // Thousands of members: the central directory itself continues over several segments.
  QTest::newRow("directory spans segments") << 2500 << 0;
}

void TestZipRead::splitArchives()
{
  QFETCH(int, files);
  QFETCH(int, bigSize);
  // The first six characters of the row tag ("member" or "direct") keep the two rows' sources and
  // archives apart.
  const QString tag = QString::fromLatin1(QTest::currentDataTag()).left(6);
  const QString src = FDir.filePath(QStringLiteral("split-src-") + tag);
  QVERIFY(QDir().mkpath(src));
  QStringList members;
  for (int i = 0; i < files; ++i) {
    const QString n = QStringLiteral("m%1.txt").arg(i, 5, 10, QLatin1Char('0'));
    QVERIFY(WriteAll(QDir(src).filePath(n), "small member " + QByteArray::number(i) + "\n"));
    members << n;
  }
  if (bigSize) {
    QVERIFY(WriteAll(QDir(src).filePath("big.bin"), RandomBytes(bigSize, 11)));
    members << QStringLiteral("big.bin");
  }
  const QString zipName = FDir.filePath(QStringLiteral("split-") + tag + QStringLiteral(".zip"));
  // Through a list file: thousands of names do not fit a command line everywhere.
  QByteArray list = members.join('\n').toUtf8() + '\n';
  QProcess p;
  p.setWorkingDirectory(src);
  // -s 64k splits the archive into 64 KiB segments. -@ reads the member names from standard input,
  // in the order written.
  p.start(QStringLiteral("zip"), QStringList{"-q", "-s", "64k", "-@", zipName});
  QVERIFY(p.waitForStarted());
  p.write(list);
  p.closeWriteChannel();
  // Two minutes, to leave room for the 2500-member row.
  QVERIFY(p.waitForFinished(120000));
  QCOMPARE(p.exitCode(), 0);
  // A .z02 segment proves at least three segments were written: .z01, .z02 and the .zip.
  QVERIFY(QFileInfo::exists(ChangeExtension(zipName, "z02")));

  TZipRead zip(zipName);
  zip.ReadDirectory();
  QVERIFY(zip.NumberOfSegments() >= 2);
  QCOMPARE(zip.Count(), members.size());
  bool spans = false;
  for (int i = 0; i < zip.Count(); ++i) {
    QCOMPARE(zip.Filename(i), members[i]);
    TMemSink out;
    zip.ExtractToStream(i, out);
    QCOMPARE(out.FData, ReadAll(QDir(src).filePath(members[i])));
    // A member whose segment index is below the last one starts before the .zip. With three
    // segments, index 0 or 1 sets this.
    spans = spans || zip.Directory()[size_t(i)].Segment + 1 < uint32_t(zip.NumberOfSegments());
  }
  QVERIFY(spans);
  // The whole archive, read member by member, must match 7-Zip's extraction of it.
  QCOMPARE(OurConcatenation(zip), SevenZip(zipName));
}

// A member running over the end of segment 02 into the ".zip": the directory is still readable,
// the member is not.
void TestZipRead::missingSegment()
{
  const QString src = FDir.filePath("missing-src");
  QVERIFY(WriteAll(src + "/big.bin", RandomBytes(150000, 12)));
  const QString zipName = FDir.filePath("missing.zip");
  QProcess p;
  p.setWorkingDirectory(src);
  // One 150000-byte random member at 64 KiB per segment runs from .z01 through .z02 into the .zip,
  // while the directory stays in the .zip.
  p.start("zip", {"-q", "-s", "64k", zipName, "big.bin"});
  QVERIFY(p.waitForFinished(60000) && p.exitCode() == 0);
  // Only the middle segment goes. The directory can still be read, but the member's data cannot
  // be.
  QVERIFY(QFile::remove(ChangeExtension(zipName, "z02")));
  TZipRead zip(zipName);
  zip.ReadDirectory();
  QCOMPARE(zip.Count(), 1);
  TMemSink out;
  QString detail;
  // The failure is raised during extraction, and its detail names the missing segment.
  QCOMPARE(ZipCode([&] { zip.ExtractToStream(0, out); }, &detail), 0x4124);
  QVERIFY2(detail.contains("z02"), qPrintable(detail));
}

void TestZipRead::zip64ManyMembers()
{
  const QString zipName = FDir.filePath("many.zip");
  // 70000 members is more than the 16-bit count fields can hold, so Python writes Zip64 end
  // records.
  const TToolResult r = RunTool("python3", {"-c",
                                            "import sys, zipfile\n"
                                            "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                            "    for i in range(70000):\n"
                                            "        z.writestr('f%05d.txt' % i, 'member %d\\n' % i)\n",
                                            zipName});
  QVERIFY2(r.Started && r.ExitCode == 0, r.Err);
  // The old end record can only say "see the Zip64 record".
  const QByteArray tail = ReadAll(zipName).right(22);
  // With no archive comment, the classic end record is the last 22 bytes: its signature at offset
  // 0 and its entry count at offset 10.
  QCOMPARE(GetLe(tail, 0, 4), quint64(0x06054b50));
  QCOMPARE(GetLe(tail, 10, 2), quint64(0xFFFF));

  TZipRead zip(zipName);
  zip.ReadDirectory();
  QCOMPARE(zip.Count(), 70000);
  QCOMPARE(zip.AnnouncedEntries(), quint64(70000));
  // Indexes on both sides of 65535, where a 16-bit count or index would wrap, plus the first and
  // the last.
  for (const int i : {0, 65534, 65535, 65536, 69999}) {
    const QString name = QStringLiteral("f%1.txt").arg(i, 5, 10, QLatin1Char('0'));
    QCOMPARE(zip.Filename(i), name);
    QCOMPARE(zip.IndexOf(name), i);
    TMemSink out;
    // Extraction by name goes through the same lookup as IndexOf.
    QVERIFY(zip.ExtractToStream(name, out));
    QCOMPARE(out.FData, "member " + QByteArray::number(i) + "\n");
    QCOMPARE(out.FData, SevenZip(zipName, QString(), {name}));
  }
}

void TestZipRead::encryptedNames()
{
  TEncryption enc(kPwd, kmAes256);
  QList<TFixMember> members;
  // The second name is given in DOS bytes and must decode to the same name as the Grüße rows.
  const QList<QByteArray> names = {"report.docx", "dir/Gr\x81\xe1" "e.txt", "photo.jpg"};
  for (int i = 0; i < names.size(); ++i) {
    TFixMember m = FixAes(names[i], TextBytes(1000 + i), enc);
    // The placeholder stored in the name field is the index from 1, padded to eight digits:
    // "00000001.dat" for the first member.
    FixEncryptName(m, enc, QByteArray::number(i + 1).rightJustified(8, '0') + ".dat");
    members << m;
  }
  const QString path = Write("encnames.zip", BuildZip(members));

  TZipRead withKey(path, kPwd);
  withKey.ReadDirectory();
  QVERIFY(withKey.HasEncryptedNames());
  QCOMPARE(withKey.Filename(0), QStringLiteral("report.docx"));
  QCOMPARE(withKey.Filename(1), QString::fromUtf8("dir/Grüße.txt"));
  TMemSink out;
  withKey.ExtractToStream(2, out);
  QCOMPARE(out.FData, TextBytes(1002));

  TZipRead noKey(path);
  noKey.ReadDirectory();
  QVERIFY(noKey.HasEncryptedNames());
  // Without a key the real names cannot be decoded, so the placeholders are shown.
  QCOMPARE(noKey.Filename(0), QStringLiteral("00000001.dat"));

  // As the restore program asks again after a wrong password.
  TZipRead wrongKey(path, QStringLiteral("wrong"));
  // A wrong key makes ReadDirectory throw and leave the reader empty. The same object can then
  // take the right key through InitEncryption and read again.
  QCOMPARE(ZipCode([&] { wrongKey.ReadDirectory(); }), 0x410B);
  QVERIFY(wrongKey.IsEmpty());
  wrongKey.InitEncryption(kPwd);
  wrongKey.ReadDirectory();
  QCOMPARE(wrongKey.Filename(2), QStringLiteral("photo.jpg"));

  int keyMode = 0;
  // The key mode reported is 3 for this AES-256 archive, 1 for the 7-Zip AES-128 fixture that has
  // no encrypted names, and -1 for a file that does not exist.
  QVERIFY(ZipHasEncryptedNames(path, keyMode));
  QCOMPARE(keyMode, 3);
  QVERIFY(!ZipHasEncryptedNames(DataPath("zip/sevenzip_aes128.zip"), keyMode));
  QCOMPARE(keyMode, 1);
  QVERIFY(!ZipHasEncryptedNames(FDir.filePath("nothing.zip"), keyMode));
  QCOMPARE(keyMode, -1);
}

void TestZipRead::hostileDirectory_data()
{
  QTest::addColumn<QByteArray>("zip");
  QTest::addColumn<int>("code");
  const TFixMember a = FixDeflated("a.txt", TextBytes(3000));
  const TFixMember b = FixStored("b.txt", "second");
  // The two-member archive that most rows damage or rebuild in one field.
  const QByteArray good = BuildZip({a, b});

  // Dropping 30 bytes removes the 22-byte end record and the end of the directory.
  QTest::newRow("cut short") << good.left(good.size() - 30) << 0x4120;
  QTest::newRow("not a zip") << QByteArray(4000, 'x') << 0x4120;
  TFixOptions comment;
  comment.Comment = "archive comment";
  // The only row expected to succeed: the end record is no longer the last 22 bytes, and the
  // reader must find it behind the comment.
  QTest::newRow("archive comment is read past") << BuildZip({a, b}, comment) << 0;
  // In an archive without comment, the directory offset is the 4-byte field 6 bytes before the
  // end.
  const qsizetype cd = qsizetype(GetLe(good, good.size() - 6, 4));
  QByteArray badSig = good;
  // Breaks the second byte of the first central header's signature.
  badSig[cd + 1] = 'X';
  QTest::newRow("directory signature") << badSig << 0x4120;
  TFixMember bzip = b;
  bzip.Method = 12;
  QTest::newRow("unsupported method") << BuildZip({a, bzip}) << 0x4122;
  TFixMember noAes = b;
  noAes.Method = 99;
  noAes.Flags = 1;
  // Method 99 with the encryption flag, but no 0x9901 field to say how the data is stored.
  QTest::newRow("AES method without AES field") << BuildZip({noAes}) << 0x4122;
  TFixMember overrun = b;
  // A field header that claims 100 bytes of data when only 4 follow.
  Le(overrun.CentralExtra, 0x1234, 2);
  Le(overrun.CentralExtra, 100, 2);
  overrun.CentralExtra += "abcd";
  QTest::newRow("extra field overruns") << BuildZip({a, overrun}) << 0x4109;
  TFixMember short64 = b;
  // A size of all ones sends the reader to the Zip64 field, which is given zero bytes where the
  // size should be.
  short64.USize = 0xFFFFFFFF;
  Le(short64.CentralExtra, 0x0001, 2);
  Le(short64.CentralExtra, 0, 2);
  QTest::newRow("Zip64 field too short") << BuildZip({short64}) << 0x4109;
  TFixMember twoAes = b;
  twoAes.CentralExtra = FixAesExtra(2, 1, 0) + FixAesExtra(2, 3, 8);
  QTest::newRow("two AES fields") << BuildZip({twoAes}) << 0x4109;
  QByteArray longName = good;
  // Offset 28 of a central header is the name length. 0xEEFF here runs the name far past the end
  // of the directory.
  longName[cd + 28] = char(0xFF);
  longName[cd + 29] = char(0xEE);
  QTest::newRow("name runs past the directory") << longName << 0x4109;
  TFixOptions millions;
  millions.Zip64Records = true;
  millions.Entries = 5000000;
  // Five million entries are announced while two exist. This must be refused as an error and not
  // be taken as a count to allocate for.
  QTest::newRow("millions of entries claimed") << BuildZip({a, b}, millions) << 0x4109;
  TFixOptions noLocator;
  noLocator.Zip64Records = true;
  // The end record has all-ones fields that point to Zip64 records, but there is no locator to
  // find them.
  noLocator.DropLocator = true;
  QTest::newRow("Zip64 values without locator") << BuildZip({a, b}, noLocator) << 0x4120;
  TFixMember again = b;
  again.SkipLocal = true;
  // The second entry has no data of its own and points at the first member's local header at
  // offset 0.
  again.OffsetOverride = 0;
  QTest::newRow("two entries share one member") << BuildZip({a, again}) << 0x4109;
  TFixMember tooLong = b;
  // A compressed size of 100000 reaches past the start of the central directory.
  tooLong.CSizeOverride = 100000;
  QTest::newRow("data runs into the directory") << BuildZip({a, tooLong}) << 0x4109;
  QByteArray disk = BuildZip({b});
  // Offset 34 of the central header is the disk on which the member starts. Disk 3 cannot exist in
  // a single-file archive.
  disk[qsizetype(GetLe(disk, disk.size() - 6, 4)) + 34] = 3;
  QTest::newRow("member on a disk that does not exist") << disk << 0x4109;
}

void TestZipRead::hostileDirectory()
{
  QFETCH(QByteArray, zip);
  QFETCH(int, code);
  const QString path = Write(QStringLiteral("hostile-dir.zip"), zip);
  TZipRead reader(path);
  QString detail;
  QCOMPARE(ZipCode([&] { reader.ReadDirectory(); }, &detail), code);
  // Each refusal comes with a detail text and leaves the reader empty. Only the comment row
  // succeeds, and it reads both members.
  if (code) {
    QVERIFY(!detail.isEmpty());
    QVERIFY(reader.IsEmpty());
  } else {
    QCOMPARE(reader.Count(), 2);
  }
}

void TestZipRead::hostileNames_data()
{
  QTest::addColumn<QByteArray>("name");
  QTest::addColumn<QString>("setup");
  QTest::addColumn<int>("code");
  QTest::addColumn<QString>("landed");
  QTest::newRow("parent") << QByteArray("../x") << "" << 0x4121 << "";
  QTest::newRow("parent inside a path") << QByteArray("dir/../../x") << "" << 0x4121 << "";
  QTest::newRow("backslash parent") << QByteArray("..\\..\\x") << "" << 0x4121 << "";
  QTest::newRow("NUL") << QByteArray("a\0b", 3) << "" << 0x4121 << "";
  // Absolute, drive and share prefixes are stripped, and the member lands below the destination.
  QTest::newRow("absolute") << QByteArray("/abs/x") << "" << 0 << "abs/x";
  QTest::newRow("drive") << QByteArray("C:\\x") << "" << 0 << "x";
  QTest::newRow("server share") << QByteArray("\\\\srv\\share\\x") << "" << 0 << "x";
  QTest::newRow("link to outside") << QByteArray("link/x") << "outside" << 0x4121 << "";
  // The sibling's name starts with "base", so a check that only compared string prefixes would let
  // the member land there.
  QTest::newRow("link to a sibling with the same prefix") << QByteArray("link/x") << "sibling" << 0x4121 << "";
  // A link that stays inside the destination may be followed, so the member lands in real/x.
  QTest::newRow("link inside the destination") << QByteArray("link/x") << "inside" << 0 << "real/x";
  QTest::newRow("file in the way of a folder") << QByteArray("file/x") << "file" << 0x4121 << "";
  // Refused before anything is decoded or created, not at the final rename.
  QTest::newRow("name longer than the file system takes") << QByteArray(300, 'n') << "" << 0x410D << "";
  QTest::newRow("folder name longer than the file system takes") << QByteArray(300, 'd') + "/x" << "" << 0x410D << "";
  // In this case the name comes from the caller through ExtractToFile, not from the archive.
  QTest::newRow("caller's name longer than the file system takes") << QByteArray("x") << "long name" << 0x410D << "";
}

void TestZipRead::hostileNames()
{
  QFETCH(QByteArray, name);
  QFETCH(QString, setup);
  QFETCH(int, code);
  QFETCH(QString, landed);
  QTemporaryDir root;
  // base_evil and outside sit next to base, and neither may receive anything.
  const QString base = root.filePath("base"), evil = root.filePath("base_evil"), outside = root.filePath("outside");
  for (const QString& d : {base, evil, outside})
    QVERIFY(QDir().mkpath(d));
  if (setup == "outside")
    QVERIFY(QFile::link(outside, base + "/link"));
  else if (setup == "sibling")
    QVERIFY(QFile::link("../base_evil", base + "/link"));
  else if (setup == "inside") {
    QVERIFY(QDir().mkpath(base + "/real"));
    QVERIFY(QFile::link("real", base + "/link"));
  } else if (setup == "file") {
    QVERIFY(WriteAll(base + "/file", "in the way"));
  }
  const QString path = root.filePath("hostile.zip");
  QVERIFY(WriteAll(path, BuildZip({FixStored(name, "payload")})));
  // A snapshot of the whole root: a refused member must leave it unchanged, including links and
  // the file in the way.
  const QStringList before = Tree(root.path());
  TZipRead zip(path);
  zip.ReadDirectory();
  QString detail;
  QString written;
  if (setup == "long name")
    QCOMPARE(ZipCode([&] { zip.ExtractToFile(0, base + "/" + QString(300, 'n')); }, &detail), code);
  else
    QCOMPARE(ZipCode([&] { written = zip.ExtractUnder(0, base); }, &detail), code);
  QStringList after = Tree(root.path());
  if (code) {
    QVERIFY(!detail.isEmpty());
    QCOMPARE(after, before);
  } else {
    QCOMPARE(ReadAll(base + "/" + landed), QByteArray("payload"));
    // Resolving links on both sides, the reported path must lie below the destination.
    QVERIFY(IsSubPath(QFileInfo(base).canonicalFilePath(), QFileInfo(written).canonicalFilePath()));
  }
  QCOMPARE(Tree(outside), QStringList());
  QCOMPARE(Tree(evil), QStringList());
}

void TestZipRead::damagedMembers_data()
{
  QTest::addColumn<QString>("fault");
  QTest::addColumn<int>("code");
  QTest::newRow("intact deflated") << "" << 0;
  QTest::newRow("CRC mismatch") << "crc" << 0x4109;
  QTest::newRow("inflates beyond its declared size") << "bomb" << 0x4109;
  QTest::newRow("declared size impossible for its data") << "ratio" << 0x4109;
  QTest::newRow("deflate stream cut short") << "cut" << 0x4109;
  QTest::newRow("data after the deflate stream") << "trailing" << 0x4109;
  QTest::newRow("stored size differs") << "stored" << 0x4109;
  QTest::newRow("local signature") << "local sig" << 0x4120;
  QTest::newRow("local method differs") << "local method" << 0x4109;
  QTest::newRow("AE-1 with wrong CRC") << "ae1 crc" << 0x4109;
  QTest::newRow("AE-2 ignores the CRC field") << "ae2 crc" << 0;
  QTest::newRow("AES, stored inside") << "aes stored" << 0;
  QTest::newRow("AES ciphertext damaged") << "aes flip" << 0x410B;
  QTest::newRow("AES wrong password") << "aes password" << 0x410B;
  QTest::newRow("AES without password") << "aes nokey" << 0x410B;
}

void TestZipRead::damagedMembers()
{
  QFETCH(QString, fault);
  QFETCH(int, code);
  // 200000 bytes, so the deflated and AES members span many blocks.
  const QByteArray content = TextBytes(200000);
  TEncryption enc(kPwd, kmAes192);
  TFixMember m = FixDeflated("m.txt", content);
  QString password;
  if (fault == "crc")
    m.Crc ^= 1;
  else if (fault == "bomb") {
    // 8 MiB of zeros deflates to very little. Declaring 1000 bytes must stop the output at that
    // size, as checked below.
    m = FixDeflated("m.txt", QByteArray(8 << 20, '\0'));
    m.USize = 1000;
  } else if (fault == "ratio")
    m.USize = 0xFFFFFFFE;
  else if (fault == "cut")
    m.Payload.chop(m.Payload.size() / 2);
  else if (fault == "trailing")
    m.Payload += "junk";
  else if (fault == "stored") {
    m = FixStored("m.txt", content);
    // A stored member whose declared size is five bytes more than its data.
    m.USize += 5;
  } else if (fault.startsWith("aes") || fault.startsWith("ae")) {
    // Method 0 stores the content unpacked inside the AES container. Version 2 is AE-2, where
    // FixAes writes a zero CRC.
    m = FixAes("m.txt", content, enc, fault == "aes stored" ? 0 : 8, fault == "ae2 crc" ? 2 : 1);
    password = kPwd;
    // Flips CRC bits for both "ae1 crc" and "ae2 crc". Only AE-1 must fail, because AE-2 does not
    // check the field.
    if (fault.endsWith("crc"))
      m.Crc ^= 0x5555;
    if (fault == "aes flip")
      m.Payload[m.Payload.size() / 2] = char(m.Payload[m.Payload.size() / 2] ^ 0x10);
    if (fault == "aes password")
      password = QStringLiteral("wrong");
    if (fault == "aes nokey")
      password.clear();
  }
  QByteArray zip = BuildZip({m});
  if (fault == "local sig")
    zip[1] = 'X';
  if (fault == "local method")
    zip[8] = 0;

  const QString path = Write("damaged.zip", zip);
  TZipRead reader(path, password);
  reader.ReadDirectory();
  TMemSink out;
  QString detail;
  QCOMPARE(ZipCode([&] { reader.ExtractToStream(0, out); }, &detail), code);
  if (code == 0)
    QCOMPARE(out.FData, content);
  else
    QVERIFY2(!detail.isEmpty() && out.FData.size() <= content.size(), qPrintable(detail));
  if (fault == "bomb")
    QVERIFY(out.FData.size() <= 1000);
  if (fault == "aes flip")
    QCOMPARE(detail, CryptResultText(crBadMac));
  if (fault == "aes password")
    QCOMPARE(detail, CryptResultText(crWrongPassword));
}

// A failed extraction leaves the file it would have replaced as it was and no temporary file;
// a good one replaces it and carries the member's time and read-only attribute.
void TestZipRead::extractionKeepsGoodFile()
{
  const QString dir = FDir.filePath("keep");
  QVERIFY(QDir().mkpath(dir));
  const QString dest = dir + "/m.txt";
  QVERIFY(WriteAll(dest, "the good old file"));
  TFixMember bad = FixDeflated("m.txt", TextBytes(300000));
  bad.Crc ^= 1;
  // Another name: a second "m.txt" would be refused as a duplicate.
  TFixMember good = FixDeflated("m2.txt", TextBytes(1000));
  // 0x20 is the archive bit, and 0x01 adds read-only.
  good.ExtAttr = 0x21; // read-only
  const QString path = Write("keep.zip", BuildZip({bad, good}));
  TZipRead zip(path);
  zip.ReadDirectory();
  // The CRC is found wrong only after the data is written out, yet the old file must be unchanged.
  QCOMPARE(ZipCode([&] { zip.ExtractToFile(0, dest); }), 0x4109);
  QCOMPARE(ReadAll(dest), QByteArray("the good old file"));
  // No other file, hidden ones included, may be left in the folder.
  QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"m.txt"});

  int calls = 0;
  // The callback returns false on its second call, which cancels the extraction. The old file must
  // still be intact.
  zip.SetOnProgress([&](int64_t, int64_t) { return ++calls < 2; });
  QCOMPARE(ZipCode([&] { zip.ExtractToFile(1, dest); }), 0x4080);
  QCOMPARE(ReadAll(dest), QByteArray("the good old file"));

  zip.SetOnProgress({});
  zip.ExtractToFile(1, dest);
  QCOMPARE(ReadAll(dest), TextBytes(1000));
  const QFileInfo fi(dest);
  // The fixture's default DOS time, read back as UTC because TZ is UTC.
  QCOMPARE(fi.lastModified().toUTC(), QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC));
  // The read-only attribute leaves no write bit for anyone.
  QCOMPARE(fi.permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther), QFile::Permissions());
  QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"m.txt"});
}

void TestZipRead::compareToFile_data()
{
  QTest::addColumn<QByteArray>("file");
  QTest::addColumn<bool>("exists");
  QTest::addColumn<int>("code");
  const QByteArray content = TextBytes(700000);
  QByteArray changed = content;
  changed[600000] = '#';
  QTest::newRow("equal") << content << true << 0;
  // One byte shorter than the member gives a different code from a byte that differs in content.
  QTest::newRow("other size") << content.left(699999) << true << 0x4115;
  QTest::newRow("one byte differs") << changed << true << 0x411E;
  QTest::newRow("file missing") << QByteArray() << false << 0x410E;
}

void TestZipRead::compareToFile()
{
  QFETCH(QByteArray, file);
  QFETCH(bool, exists);
  QFETCH(int, code);
  const QString path = Write("compare.zip", BuildZip({FixDeflated("m.txt", TextBytes(700000))}));
  const QString other = FDir.filePath("compare.txt");
  // Removes a file left by an earlier row, so the "file missing" row really has no file.
  QFile::remove(other);
  if (exists)
    QVERIFY(WriteAll(other, file));
  TZipRead zip(path);
  zip.ReadDirectory();
  QCOMPARE(ZipCode([&] { zip.CompareToFile(0, other); }), code);
}

// The suite's one-file archives: recognised, and restored with the archive file's own time.
void TestZipRead::oneFileArchives()
{
  const QString src = FDir.filePath("one/report.docx");
  QVERIFY(WriteAll(src, TextBytes(123456)));
  TEncryption enc(kPwd, kmAes128);
  // The worker's code: 0 or its operation bits with the failing step's.
  auto unzip = [](const QString& zipName, const QString& dest, TEncryption* crypt) {
    TUnZipThread t(zipName, dest, crypt);
    t.SetOverwrite(true);
    t.RunHere();
    return t.ErrorCode();
  };
  // Once without encryption, once with AES-128.
  for (TEncryption* crypt : {static_cast<TEncryption*>(nullptr), &enc}) {
    const QString zipName = FDir.filePath("one/report.docx.zip");
    TWinCopyThread zipper(src, zipName, crypt, coZipCompress | coCompress | coOverwrite);
    zipper.RunHere();
    QCOMPARE(zipper.ErrorCode(), 0);
    // The archive's own time is set here. The restored file must carry this time rather than the
    // time of the member inside.
    const QDateTime stamp(QDate(2021, 6, 7), QTime(8, 9, 10), Qt::UTC);
    QFile f(zipName);
    QVERIFY(f.open(QIODevice::ReadWrite) && f.setFileTime(stamp, QFileDevice::FileModificationTime));
    f.close();

    TGzFileInfo info;
    // Returns 0 for the one-file archive. The multi-member Info-ZIP fixture gives 1 with its five
    // members, and garbage gives 2.
    QCOMPARE(GetZipFileInfo(zipName, info), 0);
    QCOMPARE(info.Count, 1);
    QCOMPARE(info.Filename, QStringLiteral("report.docx"));
    QCOMPARE(info.USize, 123456);
    QCOMPARE(info.Encrypted, crypt != nullptr);
    // 1 for this AES-128 key, -1 when there is no encryption.
    QCOMPARE(info.EncMode, crypt ? 1 : -1);

    const QString restored = FDir.filePath("one/restored.docx");
    QCOMPARE(unzip(zipName, restored, crypt), 0);
    QCOMPARE(ReadAll(restored), TextBytes(123456));
    QCOMPARE(QFileInfo(restored).lastModified().toUTC(), stamp);
    if (crypt) {
      TEncryption wrong(QStringLiteral("wrong"), kmAuto);
      // A wrong password and no password both fail in the decrypt step. The file restored just
      // before must survive both.
      QCOMPARE(unzip(zipName, restored, &wrong), eoUnzip | ceDecrypt);
      QCOMPARE(unzip(zipName, restored, nullptr), eoUnzip | ceDecrypt);
      QCOMPARE(ReadAll(restored), TextBytes(123456));
    }
  }
  TGzFileInfo info;
  QCOMPARE(GetZipFileInfo(DataPath("zip/infozip_plain.zip"), info), 1);
  QCOMPARE(info.Count, 5);
  QCOMPARE(GetZipFileInfo(Write("garbage.zip", QByteArray(100, 'g')), info), 2);
  QCOMPARE(unzip(FDir.filePath("garbage.zip"), FDir.filePath("x"), nullptr), eoUnzip | ceBadHeader);
}

void TestZipRead::unixPermissions_data()
{
  QTest::addColumn<int>("host");
  QTest::addColumn<int>("stored"); // high word of the external attributes
  QTest::addColumn<int>("mask");   // umask while extracting
  QTest::addColumn<int>("mode");   // of the extracted file
  QTest::newRow("Unix executable") << 3 << 0100755 << 022 << 0755;
  QTest::newRow("Unix executable, umask 077") << 3 << 0100755 << 077 << 0700;
  QTest::newRow("Unix read-only") << 3 << 0100444 << 022 << 0444;
  QTest::newRow("Unix private") << 3 << 0100600 << 0 << 0600;
  // Setuid, setgid and sticky are dropped even with umask 0, leaving 0777.
  QTest::newRow("setuid, setgid and sticky are never set") << 3 << 0107777 << 0 << 0777;
  QTest::newRow("Unix, permission bits without a type") << 3 << 0755 << 022 << 0755;
  // The DOS attributes (archive bit only here) rule where the high word is no Unix mode.
  QTest::newRow("DOS host, same high word") << 0 << 0100755 << 022 << 0644;
  // A symbolic-link mode is extracted as a regular file with default permissions.
  QTest::newRow("Unix symbolic link") << 3 << 0120777 << 022 << 0644;
  QTest::newRow("Unix, no mode stored") << 3 << 0 << 022 << 0644;
  QTest::newRow("Info-ZIP of an executable") << -1 << 0755 << 022 << 0755;
}

void TestZipRead::unixPermissions()
{
  QFETCH(int, host);
  QFETCH(int, stored);
  QFETCH(int, mask);
  QFETCH(int, mode);
  QTemporaryDir root;
  const QString path = root.filePath("modes.zip");
  if (host < 0) {
    const QString script = root.filePath("script.sh");
    QVERIFY(WriteAll(script, "#!/bin/sh\necho hi\n"));
    // In Qt's permission flags, 0x7755 is rwx for owner and user and r-x for group and other, so
    // zip stores mode 0755.
    QVERIFY(QFile::setPermissions(script, QFileDevice::Permissions(0x7755)));
    const TToolResult r = RunTool(QStringLiteral("zip"), {"-q", "-j", path, script});
    QVERIFY2(r.Started && r.ExitCode == 0, r.Err);
  } else {
    TFixMember m = FixStored("script.sh", "#!/bin/sh\necho hi\n");
    // The high byte of "made by" is the host system, and the low byte keeps version 2.0.
    m.MadeBy = quint16(host << 8 | 20);
    // The Unix mode goes in the high word, and the low word keeps only the DOS archive bit.
    m.ExtAttr = quint32(stored) << 16 | 0x20;
    QVERIFY(WriteAll(path, BuildZip({m})));
  }
  const QString dest = root.filePath("out");
  QVERIFY(QDir().mkpath(dest));
  TZipRead zip(path);
  zip.ReadDirectory();
  // The umask is set only around the extraction and restored right after, so later tests keep the
  // process's own mask.
  const mode_t old = ::umask(mode_t(mask));
  QString written;
  const int code = ZipCode([&] { written = zip.ExtractUnder(0, dest); });
  ::umask(old);
  QCOMPARE(code, 0);
  struct stat st;
  QCOMPARE(::stat(QFile::encodeName(written).constData(), &st), 0);
  // Compares the setuid, setgid and sticky bits too, not only the permission bits.
  QCOMPARE(int(st.st_mode & 07777), mode);
}

void TestZipRead::namesThatCollapse_data()
{
  QTest::addColumn<QByteArray>("first");
  QTest::addColumn<QByteArray>("second");
  QTest::addColumn<QString>("landed"); // where the first one is extracted
  // How the error names the two stored names; empty when both are extracted.
  QTest::addColumn<QString>("firstText");
  QTest::addColumn<QString>("secondText");
  QTest::newRow("DOS bytes without ANSI character") << QByteArray("Pts \x9e") << QByteArray("Pts \xa6")
                                                    << QString::fromUtf8("Pts ×") << "Pts \\x9e" << "Pts \\xa6";
  QTest::newRow("backslash and slash") << QByteArray("dir\\a.txt") << QByteArray("dir/a.txt") << "dir/a.txt"
                                       << "dir\\x5ca.txt" << "dir/a.txt";
  QTest::newRow("control character and underscore") << QByteArray("a\x01") << QByteArray("a_") << "a_" << "a\\x01"
                                                     << "a_";
  QTest::newRow("drive and none") << QByteArray("C:x.txt") << QByteArray("x.txt") << "x.txt" << "C:x.txt" << "x.txt";
  QTest::newRow("the same name twice") << QByteArray("a.txt") << QByteArray("a.txt") << "a.txt" << "a.txt" << "a.txt";
  QTest::newRow("UTF-8 and DOS bytes of one name") << QByteArray("\xc3\xbc.txt") << QByteArray("\x81.txt")
                                                   << QString::fromUtf8("ü.txt") << "\\xc3\\xbc.txt" << "\\x81.txt";
  // On a case-sensitive file system the two names are different files, and both are extracted.
  QTest::newRow("case differs: two files") << QByteArray("A.txt") << QByteArray("a.txt") << "A.txt" << "" << "";
}

void TestZipRead::namesThatCollapse()
{
  QFETCH(QByteArray, first);
  QFETCH(QByteArray, second);
  QFETCH(QString, landed);
  QFETCH(QString, firstText);
  QFETCH(QString, secondText);
  const bool refused = !firstText.isEmpty();
  QTemporaryDir root;
  const QString path = root.filePath("two.zip");
  QVERIFY(WriteAll(path, BuildZip({FixStored(first, "first"), FixStored(second, "second")})));
  TZipRead zip(path);
  zip.ReadDirectory();
  QCOMPARE(zip.Count(), 2);
  QCOMPARE(zip.Directory()[0].ErrCode, 0);
  // The clash is already marked when the directory is read: on the second entry only, with 0x121.
  QCOMPARE(zip.Directory()[1].ErrCode, refused ? 0x121 : 0);
  const QString dest = root.filePath("out");
  QVERIFY(QDir().mkpath(dest));
  QCOMPARE(ZipCode([&] { zip.ExtractUnder(0, dest); }), 0);
  QString detail;
  const int code = ZipCode([&] { zip.ExtractUnder(1, dest); }, &detail);
  if (!refused) {
    QCOMPARE(code, 0);
    QCOMPARE(Tree(dest).size(), 2);
    return;
  }
  QCOMPARE(code, 0x4121);
  QCOMPARE(ReadAll(dest + "/" + landed), QByteArray("first"));
  // One tree entry for each path component of the first member; for "dir/a.txt" that is dir and
  // dir/a.txt.
  QCOMPARE(Tree(dest).size(), landed.count('/') + 1);
  // The error quotes both stored names as written in the rows' text columns, with non-ASCII and
  // control bytes escaped.
  QVERIFY2(detail.contains("\"" + firstText + "\"") && detail.contains("\"" + secondText + "\""), qPrintable(detail));
  TMemSink sink;
  // Extracting to a stream is refused too, before any byte reaches the sink.
  QCOMPARE(ZipCode([&] { zip.ExtractToStream(1, sink); }), 0x4121);
  QVERIFY(sink.FData.isEmpty());
}

// One destination folder object for two members, with the destination changed in between: what
// it keeps open must not let the second member past the rules a fresh walk applies.
void TestZipRead::keptFoldersBetweenMembers_data()
{
  QTest::addColumn<QByteArray>("first");
  QTest::addColumn<QByteArray>("second");
  QTest::addColumn<QString>("setup");   // before the first member
  QTest::addColumn<QString>("between"); // after it
  QTest::addColumn<int>("code");        // of the second member
  QTest::addColumn<QString>("landed");  // where the second member is then
  QTest::newRow("innermost folder removed") << QByteArray("a/b/x") << QByteArray("a/b/y") << ""
                                            << "remove a/b" << 0 << "a/b/y";
  QTest::newRow("outer folder removed") << QByteArray("a/b/x") << QByteArray("a/b/y") << ""
                                        << "remove a" << 0 << "a/b/y";
  QTest::newRow("folder removed, a deeper member next") << QByteArray("a/x") << QByteArray("a/b/y") << ""
                                                        << "remove a" << 0 << "a/b/y";
  QTest::newRow("folder replaced by a link to outside") << QByteArray("a/x") << QByteArray("a/y") << ""
                                                        << "link a outside" << 0x4121 << "";
  QTest::newRow("folder replaced by a file") << QByteArray("a/b/x") << QByteArray("a/b/y") << ""
                                             << "file a/b" << 0x4121 << "";
  QTest::newRow("link inside the destination in the chain")
    << QByteArray("link/x") << QByteArray("link/y/z") << "link inside"
    << "" << 0 << "real/y/z";
  QTest::newRow("link to outside next to a kept folder") << QByteArray("ok/x") << QByteArray("link/y") << "link outside"
                                                         << "" << 0x4121 << "";
  QTest::newRow("file member over a kept folder") << QByteArray("a/x") << QByteArray("a") << ""
                                                  << "" << 0x4121 << "";
}

void TestZipRead::keptFoldersBetweenMembers()
{
  QFETCH(QByteArray, first);
  QFETCH(QByteArray, second);
  QFETCH(QString, setup);
  QFETCH(QString, between);
  QFETCH(int, code);
  QFETCH(QString, landed);
  QTemporaryDir root;
  const QString base = root.filePath("base"), outside = root.filePath("outside");
  QVERIFY(QDir().mkpath(base));
  QVERIFY(QDir().mkpath(outside));
  if (setup == "link inside") {
    QVERIFY(QDir().mkpath(base + "/real"));
    QVERIFY(QFile::link("real", base + "/link"));
  } else if (setup == "link outside") {
    QVERIFY(QFile::link(outside, base + "/link"));
  }
  const QString path = root.filePath("two.zip");
  QVERIFY(WriteAll(path, BuildZip({FixStored(first, "first"), FixStored(second, "second")})));
  TZipRead zip(path);
  zip.ReadDirectory();
  // One folder object serves both members, so whatever it keeps open from the first member is
  // reused for the second.
  TDestFolder dest(base);
  QCOMPARE(ZipCode([&] { zip.ExtractUnder(0, dest); }), 0);

  if (between.startsWith("remove "))
    QVERIFY(QDir(base + "/" + between.mid(7)).removeRecursively());
  else if (between == "link a outside") {
    QVERIFY(QDir(base + "/a").removeRecursively());
    QVERIFY(QFile::link(outside, base + "/a"));
  } else if (between == "file a/b") {
    QVERIFY(QDir(base + "/a/b").removeRecursively());
    QVERIFY(WriteAll(base + "/a/b", "in the way"));
  }
  // Taken after the change between members, so a refusal must leave the changed tree exactly as it
  // is.
  const QStringList before = Tree(root.path());
  QString detail;
  QCOMPARE(ZipCode([&] { zip.ExtractUnder(1, dest); }, &detail), code);
  if (code) {
    QVERIFY(!detail.isEmpty());
    QCOMPARE(Tree(root.path()), before);
  } else {
    QCOMPARE(ReadAll(base + "/" + landed), QByteArray("second"));
  }
  QCOMPARE(Tree(outside), QStringList());
  // No entry whose name starts with ".sv" may be left anywhere below base.
  for (const QString& entry : Tree(base))
    QVERIFY2(!entry.section('/', -1).startsWith(".sv"), qPrintable(entry));
}

// More folders than are kept open, visited in turns: every member lands, and the descriptors
// stay bounded while the folder object lives and are all closed after it.
void TestZipRead::manyFoldersKeepFewOpen()
{
  // Counts this process's open descriptors through /proc.
  auto openDescriptors = [] { return QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(); };
  QList<TFixMember> members;
  // All "a" files first, then all "b" files, so each of the 150 folders is visited twice, far
  // apart.
  constexpr int kFolders = 150;
  for (const char* file : {"a", "b"})
    for (int i = 0; i < kFolders; ++i)
      members.push_back(
        FixStored(QByteArray("top/f") + QByteArray::number(i) + "/" + file, QByteArray::number(i) + file));
  const QString path = Write("many-folders.zip", BuildZip(members));
  TZipRead zip(path);
  zip.ReadDirectory();
  QTemporaryDir root;
  const qsizetype before = openDescriptors();
  {
    TDestFolder dest(root.path());
    for (int i = 0; i < zip.Count(); ++i)
      zip.ExtractUnder(i, dest);
    // At most 128 more descriptors than before, while 150 folders have been visited.
    QVERIFY2(openDescriptors() - before <= 2 * 64, qPrintable(QString::number(openDescriptors() - before)));
  }
  // Once the folder object is destroyed, every descriptor it opened is closed again.
  QCOMPARE(openDescriptors(), before);
  for (int i = 0; i < kFolders; ++i)
    for (const char* file : {"a", "b"})
      QCOMPARE(ReadAll(root.filePath(QStringLiteral("top/f%1/%2").arg(i).arg(file))), QByteArray::number(i) + file);
}

// A member cancelled in the middle leaves nothing in the folder that stays open, and the folder
// serves the next attempt.
void TestZipRead::cancelInAKeptFolder()
{
  const QString path =
    Write("cancel.zip", BuildZip({FixStored("a/x", "small"), FixDeflated("a/big", TextBytes(3 << 20))}));
  TZipRead zip(path);
  zip.ReadDirectory();
  QTemporaryDir root;
  TDestFolder dest(root.path());
  zip.ExtractUnder(0, dest);
  int calls = 0;
  // The callback returns false on its third call, which cancels the member midway.
  zip.SetOnProgress([&](int64_t, int64_t) { return ++calls < 3; });
  QCOMPARE(ZipCode([&] { zip.ExtractUnder(1, dest); }), 0x4080);
  QVERIFY(calls >= 3);
  // Neither a partial a/big nor any other file is left beside a/x.
  QCOMPARE(Tree(root.path()), (QStringList{"a", "a/x"}));
  zip.SetOnProgress({});
  // The same folder object must accept the retry and write the full member.
  zip.ExtractUnder(1, dest);
  QCOMPARE(ReadAll(root.filePath("a/big")), TextBytes(3 << 20));
  QCOMPARE(Tree(root.path()), (QStringList{"a", "a/big", "a/x"}));
}

QTEST_GUILESS_MAIN(TestZipRead)
#include "tst_zipread.moc"
