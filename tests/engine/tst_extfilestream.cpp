/*
 * Exercises the file streams and CopyFileWithStamps against real Linux failures: open errors, a
 * full device, a folder read as a file, sources that end early, and symbolic and hard links. Each
 * stream is checked in the error style it uses. The constructors, TWriteFileStream and TZipStream
 * throw an exception that carries the errno, the path and a message. TExtFileStream::Read and
 * Write instead return the errno and set their count to -1. Copy tests also require that a failed
 * copy leaves the old destination's bytes and no extra names in the folder; init() gives every
 * test and data row a new temporary folder, which Path and Leftovers both work in.
 */
#include "TestSupport.h"
#include "engine/ExtFileStream.h"
#include "engine/FileErrors.h"
#include "engine/FileUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <sys/stat.h>
#include <memory>
#include <unistd.h>

namespace {
// The struct is value-initialised and the result of ::stat is ignored, so a path that cannot be
// stat'ed yields all zeros: S_ISREG is false and st_size is 0, which makes ShortSysfsFile pass
// over absent candidates.
struct stat StatOf(const QString& path)
{
  struct stat st {};
  ::stat(QFile::encodeName(path).constData(), &st);
  return st;
}

// sysfs reports a size of one page for attribute files that hold a few bytes: a source that
// ends before its size, without any write racing the copy.
QString ShortSysfsFile()
{
  // Candidates are tried in order and the first that qualifies is returned; any of them may be
  // absent on a given machine.
  for (const char* p : {"/sys/devices/system/cpu/online", "/sys/class/net/lo/address", "/sys/kernel/mm/transparent_hugepage/enabled"}) {
    const struct stat st = StatOf(p);
    // Qualifies only as a regular file whose stated size exceeds what reading gives and whose
    // content is not empty, for example a stated 4096 bytes against 4 bytes read.
    if (S_ISREG(st.st_mode) && st.st_size > ReadAll(p).size() && !ReadAll(p).isEmpty())
      return p;
  }
  // An empty result makes the sysfs row of copyErrors skip instead of fail.
  return QString();
}
} // namespace

class TestExtFileStream : public QObject {
  Q_OBJECT
private slots:
  void init();
  void openErrors_data();
  void openErrors();
  void fullDevice();
  void readErrorCarriesCode();
  void readsStopOnlyAtEnd();
  void createNewKeepsExistingFile();
  void overwriteRefusesSymlink();
  void copyWithStamps();
  void copyErrors_data();
  void copyErrors();
  void copyOntoItself();
  void copyKeepsAccessRightsOfReplacedFile();

private:
  // Replaced in init before every test and row, so the previous QTemporaryDir is destroyed, and
  // its folder removed, before the next one starts.
  std::unique_ptr<QTemporaryDir> FDir;
  QString Path(const QString& name) const { return FDir->filePath(name); }
  // Names in the folder other than the fixtures: left-over temporary files.
  QStringList Leftovers(const QStringList& fixtures) const
  {
    // Hidden and system entries are listed so that a dot-named temporary file counts too; "." and
    // ".." are left out.
    QStringList names = QDir(FDir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
    // Whatever survives the removal of every fixture name is a left-over; the tests expect an
    // empty list.
    for (const QString& f : fixtures)
      names.removeAll(f);
    return names;
  }
};

void TestExtFileStream::init()
{
  FDir = std::make_unique<QTemporaryDir>();
  // A folder that could not be made fails the test before any path is built from it.
  QVERIFY(FDir->isValid());
}

void TestExtFileStream::openErrors_data()
{
  QTest::addColumn<QString>("name");
  QTest::addColumn<uint>("mode");
  QTest::addColumn<int>("error");
  QTest::addColumn<QString>("message");

  // 300 bytes exceeds the 255-byte name limit of common Linux file systems, so creating it fails
  // with ENAMETOOLONG.
  const QString overlong(300, QLatin1Char('x'));
  QTest::newRow("missing file") << "missing.bin" << uint(fmOpenRead) << ENOENT << "Cannot open file";
  QTest::newRow("create in a missing folder") << "no/dir.bin" << uint(fmCreate) << ENOENT << "Cannot create file";
  // The expected text follows the name with its byte count, so the message must quote the whole
  // 300-character name.
  QTest::newRow("name too long") << overlong << uint(fmCreate) << ENAMETOOLONG << overlong + "\" has 300 bytes";
  // An access value of 3, which the row treats as undefined, must fail with EINVAL under the open
  // message.
  QTest::newRow("undefined access") << "missing.bin" << 3u << EINVAL << "Cannot open file";
}

void TestExtFileStream::openErrors()
{
  QFETCH(QString, name);
  QFETCH(uint, mode);
  QFETCH(int, error);
  QFETCH(QString, message);
  const QString path = Path(name);
  try {
    // Constructing the stream is the whole test; reaching the next line means it opened where it
    // should have thrown.
    TExtFileStream s(path, mode);
    QFAIL("the stream opened");
  } catch (const EExtFileStreamError& e) {
    QCOMPARE(e.ErrorCode(), error);
    QCOMPARE(e.FileName(), path);
    QVERIFY2(e.Message().contains(message), qPrintable(e.Message()));
    // Only the first 40 characters of the path must appear, so the check holds for short names and
    // the 300-character one alike.
    QVERIFY2(e.Message().contains(path.left(40)), qPrintable(e.Message()));
  }
}

void TestExtFileStream::fullDevice()
{
  if (access("/dev/full", W_OK) != 0)
    QSKIP("/dev/full is not writable here");
  // 64 KiB handed to the device in one Write; /dev/full answers every write with ENOSPC.
  const QByteArray block(64 * 1024, 'z');
  // As createNewKeepsExistingFile shows, false refuses an existing file; true lets the stream open
  // the device that already exists.
  TWriteFileStream w("/dev/full", true);
  try {
    w.Write(block.constData(), block.size());
    QFAIL("writing to a full device succeeded");
  } catch (const EWriteFileStreamError& e) {
    QCOMPARE(e.Code(), ENOSPC);
    QCOMPARE(e.FileName(), QString("/dev/full"));
    // ENOSPC must map to ceDiskFull so that callers can tell a full disk from other write
    // failures.
    QCOMPARE(WriteFailureCode(e.Code()), ceDiskFull);
    QCOMPARE(e.Message(), SysErrorText(ENOSPC));
  }
  TExtFileStream x("/dev/full", fmOpenWrite);
  int64_t written = 0;
  // The non-throwing form returns the errno and reports -1 written rather than a partial count.
  QCOMPARE(x.Write(block.constData(), block.size(), written), ENOSPC);
  QCOMPARE(written, int64_t(-1));
  TZipStream z("/dev/full", fmOpenWrite);
  // TZipStream writes must throw the same exception type as TWriteFileStream.
  QVERIFY_THROWS_EXCEPTION(EWriteFileStreamError, z.Write(block.constData(), block.size()));
}

void TestExtFileStream::readErrorCarriesCode()
{
  // A folder opens for reading, but reading it fails.
  TZipStream z(FDir->path(), fmOpenRead);
  char buf[16];
  try {
    // On Linux open() of a folder for reading succeeds and read() then fails with EISDIR, which
    // the exception must carry with the folder's path.
    z.Read(buf, sizeof buf);
    QFAIL("reading a folder succeeded");
  } catch (const EExtFileStreamError& e) {
    QCOMPARE(e.ErrorCode(), EISDIR);
    QCOMPARE(e.FileName(), FDir->path());
  }
  TExtFileStream x(FDir->path(), fmOpenRead);
  int64_t n = 0;
  QCOMPARE(x.Read(buf, sizeof buf, n), EISDIR);
  // A failed Read sets the count to -1, as a failed Write does.
  QCOMPARE(n, int64_t(-1));
}

void TestExtFileStream::readsStopOnlyAtEnd()
{
  // More than one transfer of the pipe-sized chunks a kernel may hand out, and an odd tail.
  QByteArray data(3 * 1024 * 1024 + 17, Qt::Uninitialized);
  // Multiplying by 7 makes neighbouring bytes differ, so a chunk placed at a wrong offset shows in
  // the comparison.
  for (int i = 0; i < data.size(); ++i)
    data[i] = char(i * 7);
  QVERIFY(WriteAll(Path("big.bin"), data));
  TExtFileStream s(Path("big.bin"), fmOpenRead | fmShareDenyNone);
  // 100 bytes larger than the file, so one Read asks for more than exists and must still return
  // exactly 3145745 bytes, stopping only at the end and not at the first short transfer.
  QByteArray got(data.size() + 100, Qt::Uninitialized);
  int64_t n = 0;
  QCOMPARE(s.Read(got.data(), got.size(), n), 0);
  QCOMPARE(n, int64_t(data.size()));
  QCOMPARE(got.left(data.size()), data);
  // At the end a further Read returns 0 with a count of 0: end of file is no error.
  QCOMPARE(s.Read(got.data(), 10, n), 0);
  QCOMPARE(n, int64_t(0));
}

void TestExtFileStream::createNewKeepsExistingFile()
{
  QVERIFY(WriteAll(Path("old.txt"), "old"));
  try {
    // false asks for a new file, so an existing name must fail with EEXIST.
    TWriteFileStream w(Path("old.txt"), false);
    QFAIL("an existing file was opened as new");
  } catch (const EWriteFileStreamError& e) {
    QCOMPARE(e.Code(), EEXIST);
    QCOMPARE(e.FileName(), Path("old.txt"));
  }
  // The refused open must not have truncated or rewritten the existing file.
  QCOMPARE(ReadAll(Path("old.txt")), QByteArray("old"));
}

void TestExtFileStream::overwriteRefusesSymlink()
{
  QVERIFY(WriteAll(Path("target.txt"), "keep"));
  QVERIFY(QFile::link(Path("target.txt"), Path("link.txt")));
  // Neither writing stream may open through the link, whether overwriting (true) or creating
  // (fmCreate).
  QVERIFY_THROWS_EXCEPTION(EWriteFileStreamError, TWriteFileStream(Path("link.txt"), true));
  QVERIFY_THROWS_EXCEPTION(EExtFileStreamError, TExtFileStream(Path("link.txt"), fmCreate));
  // The link's target keeps its bytes, so nothing was written through the link.
  QCOMPARE(ReadAll(Path("target.txt")), QByteArray("keep"));
}

void TestExtFileStream::copyWithStamps()
{
  QByteArray data(1000003, Qt::Uninitialized);
  // 251 does not divide 4096, so the pattern never lines up with block boundaries.
  for (int i = 0; i < data.size(); ++i)
    data[i] = char(i % 251);
  QVERIFY(WriteAll(Path("src.bin"), data));
  TFileTimestamps stamps;
  stamps.Valid = true;
  stamps.LastWriteTime = {981173106, 123456789}; // 2001-02-03 04:05:06.123456789 UTC
  // Returns 0 on success; only the last write time is compared later, to the nanosecond.
  QCOMPARE(SetFileTimestamps(Path("src.bin"), stamps, false, false, true), 0);
  // Read-only is set after the content was written, so the copy must read a source it could not
  // itself write.
  QCOMPARE(FileSetAttr(Path("src.bin"), faReadOnly, true), 0);
  QVERIFY(WriteAll(Path("dst.bin"), "previous content"));

  // A buffer that does not divide the size, so that the last block is short.
  CopyFileWithStamps(Path("src.bin"), Path("dst.bin"), -1, 4096);
  // 1000003 bytes in 4096-byte blocks is 244 full blocks (999424 bytes) and a last block of 579.
  QCOMPARE(ReadAll(Path("dst.bin")), data);
  TFileData d;
  QVERIFY(GetFileData(Path("dst.bin"), d));
  QCOMPARE(d.TimeStamps.LastWriteTime, stamps.LastWriteTime);
  // With -1 as the attributes argument the source's read-only attribute carries over.
  QVERIFY(d.FileAttr & faReadOnly);

  // Given attributes win over the source's; names that differ only in case are two files.
  CopyFileWithStamps(Path("src.bin"), Path("SRC.bin"), faArchive, 0);
  QVERIFY(GetFileData(Path("SRC.bin"), d));
  // faArchive was given, so the source's read-only attribute is not carried.
  QVERIFY(!(d.FileAttr & faReadOnly));
  QCOMPARE(ReadAll(Path("SRC.bin")), data);
  // Both names exist side by side and no temporary file remains from either copy.
  QCOMPARE(Leftovers({"src.bin", "dst.bin", "SRC.bin"}), QStringList());
}

void TestExtFileStream::copyErrors_data()
{
  QTest::addColumn<QString>("source"); // relative to the test folder unless absolute
  QTest::addColumn<QString>("dest");
  QTest::addColumn<int>("error");
  QTest::addColumn<QString>("message");
  // Whether the expected message names the source path or the destination path.
  QTest::addColumn<bool>("messageNamesSource");

  QTest::newRow("missing source") << "missing.txt" << "dst.txt" << ENOENT << "File not found: \"" << true;
  // The destination stays empty below, and the message must still name the source with ENOENT.
  QTest::newRow("empty destination name") << "src.txt" << "" << ENOENT << "File not found: \"" << true;
  QTest::newRow("source is a folder") << "dir" << "dst.txt" << EISDIR << "Error opening \"" << true;
  QTest::newRow("destination folder missing") << "src.txt" << "no/dst.txt" << ENOENT << "Error creating \"" << false;
  QTest::newRow("destination is a folder") << "src.txt" << "dir" << EISDIR << "Error creating \"" << false;
  // A placeholder that copyErrors replaces with what ShortSysfsFile finds, since the path depends
  // on the machine.
  QTest::newRow("source ends before its size") << "<sysfs>" << "dst.txt" << ENODATA << "Error reading from \"" << true;
}

void TestExtFileStream::copyErrors()
{
  QFETCH(QString, source);
  QFETCH(QString, dest);
  QFETCH(int, error);
  QFETCH(QString, message);
  QFETCH(bool, messageNamesSource);
  if (source == "<sysfs>") {
    source = ShortSysfsFile();
    if (source.isEmpty())
      QSKIP("no sysfs attribute file with a size larger than its content");
  } else {
    source = Path(source);
  }
  // An empty destination is not joined to the folder, or it would become the folder's own path.
  if (!dest.isEmpty())
    dest = Path(dest);
  // Fixtures are made afresh for every row, after the paths are resolved, in the folder init made
  // for that row.
  QVERIFY(WriteAll(Path("src.txt"), "source"));
  QVERIFY(WriteAll(Path("dst.txt"), "good old destination"));
  QVERIFY(QDir(FDir->path()).mkdir("dir"));
  try {
    CopyFileWithStamps(source, dest, -1, 0);
    QFAIL("the copy succeeded");
  } catch (const ECopyError& e) {
    QCOMPARE(e.ErrorCode(), error);
    const QString named = messageNamesSource ? source : dest;
    // The whole message must match: the row's prefix, the named path, then a closing quote.
    QCOMPARE(e.Message(), message + named + "\"");
  }
  // Every failure, wherever it happens, must leave dst.txt as it was.
  QCOMPARE(ReadAll(Path("dst.txt")), QByteArray("good old destination"));
  QCOMPARE(Leftovers({"src.txt", "dst.txt", "dir"}), QStringList());
}

void TestExtFileStream::copyOntoItself()
{
  QVERIFY(WriteAll(Path("a.txt"), "content"));
  QVERIFY(QFile::link(Path("a.txt"), Path("link.txt")));
  // hard.txt becomes a second hard link to a.txt, the same file under another name.
  QCOMPARE(::link(QFile::encodeName(Path("a.txt")).constData(), QFile::encodeName(Path("hard.txt")).constData()), 0);
  // Four names of one file: the path itself, a symbolic link, a hard link and a path through "./".
  // No try surrounds the copies, so a thrown ECopyError fails the test.
  for (const QString& other : {Path("a.txt"), Path("link.txt"), Path("hard.txt"), FDir->path() + "/./a.txt"})
    CopyFileWithStamps(Path("a.txt"), other, -1, 0);
  // Copying a file onto itself must neither truncate nor change it.
  QCOMPARE(ReadAll(Path("a.txt")), QByteArray("content"));
  // The link is still a link, so the copy did not replace it with a regular file.
  QVERIFY(QFileInfo(Path("link.txt")).isSymLink());
}

void TestExtFileStream::copyKeepsAccessRightsOfReplacedFile()
{
  QVERIFY(WriteAll(Path("src.txt"), "new"));
  QVERIFY(WriteAll(Path("private.txt"), "old"));
  QCOMPARE(::chmod(QFile::encodeName(Path("src.txt")).constData(), 0644), 0);
  QCOMPARE(::chmod(QFile::encodeName(Path("private.txt")).constData(), 0600), 0);
  CopyFileWithStamps(Path("src.txt"), Path("private.txt"), -1, 0);
  QCOMPARE(ReadAll(Path("private.txt")), QByteArray("new"));
  // The replaced file's 0600 is kept, not the source's 0644.
  QCOMPARE(StatOf(Path("private.txt")).st_mode & 0777, mode_t(0600));
}

QTEST_GUILESS_MAIN(TestExtFileStream)
#include "tst_extfilestream.moc"
