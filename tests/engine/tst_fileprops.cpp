/*
 * Checks how file metadata is read, written and copied on Linux. Timestamps, attributes mapped
 * onto permission bits, user extended attributes used as alternate streams, and ACLs are each
 * covered. Each test function gets a fresh temporary folder holding a 4-byte f.txt from init.
 * Local helpers read results back with lstat, getxattr and libacl, so the engine is judged by the
 * raw system state. The immutable file flag gives a destination that cannot be changed. It needs
 * privileges, so those rows skip without them, and a guard clears the flag so the folder can be
 * removed. CopyFileMetadata is checked for which step fails first and whether later steps are
 * skipped.
 */
#include "TestSupport.h"
#include "engine/FileErrors.h"
#include "engine/FilePropUtils.h"
#include "engine/FileUtils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <acl/libacl.h>
#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <sys/acl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {
QByteArray Enc(const QString& path) { return QFile::encodeName(path); }

// Zero-initialised so that a failed lstat returns mode 0 and time 0 rather than garbage.
struct stat LStat(const QString& path)
{
  struct stat st {};
  ::lstat(Enc(path).constData(), &st);
  return st;
}

TFileTime MTime(const struct stat& st) { return {int64_t(st.st_mtim.tv_sec), int32_t(st.st_mtim.tv_nsec)}; }

// Returns false if the file cannot be opened or either ioctl fails. Setting FS_IMMUTABLE_FL needs
// privileges the test process may not have. The flags are read first so that only the immutable
// bit changes.
bool SetImmutable(const QString& path, bool on)
{
  const int fd = ::open(Enc(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

// Clears the immutable flag again however the test ends, so that the folder can be removed.
struct TImmutableGuard {
  QString Path;
  ~TImmutableGuard()
  {
    if (!Path.isEmpty())
      SetImmutable(Path, false);
  }
};

// Probes by setting and removing a throwaway user.* attribute. Some file systems, such as tmpfs
// without user xattrs, refuse these.
bool UserXattrsWork(const QString& path)
{
  const QByteArray p = Enc(path);
  return ::setxattr(p.constData(), "user.sv-probe", "1", 1, 0) == 0
      && ::removexattr(p.constData(), "user.sv-probe") == 0;
}

// Reads up to 64 KiB. A failed read returns "<missing>" so that an absent attribute never compares
// equal to an empty value.
QByteArray Xattr(const QString& path, const char* name)
{
  QByteArray v(65536, Qt::Uninitialized);
  const ssize_t n = ::getxattr(Enc(path).constData(), name, v.data(), size_t(v.size()));
  return n < 0 ? QByteArray("<missing>") : v.left(n);
}

// Owns an acl_t and frees it when the scope ends. A null Acl, from a failed libacl call, is left
// alone.
struct TAcl {
  acl_t Acl;
  ~TAcl()
  {
    if (Acl)
      acl_free(Acl);
  }
};

// The named-user entry makes this list more than the mode bits can express. A named entry requires
// the mask entry (m::).
const char* const kExtendedAcl = "u::rw-,u:65534:r--,g::r--,m::r--,o::---";
} // namespace

class TestFileProps : public QObject {
  Q_OBJECT
private slots:
  void init();
  void timestampsRoundTrip_data();
  void timestampsRoundTrip();
  void checkTime_data();
  void checkTime();
  void lastAccessOnlyWithCreationTime();
  void invalidStampsMeanNow();
  void linkChoice();
  void readOnlyMapping_data();
  void readOnlyMapping();
  void foldersLinksAndMissingFiles();
  void alternateStreams();
  void permissions();
  void metadataCopy_data();
  void metadataCopy();
  void notCarried();

private:
  std::unique_ptr<QTemporaryDir> FDir;
  QString Path(const QString& name) const { return FDir->filePath(name); }
};

// Qt calls init before every test function, so each one starts from a new folder and an unmodified
// f.txt.
void TestFileProps::init()
{
  FDir = std::make_unique<QTemporaryDir>();
  QVERIFY(FDir->isValid());
  QVERIFY(WriteAll(Path("f.txt"), "data"));
}

void TestFileProps::timestampsRoundTrip_data()
{
  QTest::addColumn<qint64>("sec");
  QTest::addColumn<int>("nsec");
  QTest::newRow("nanoseconds") << qint64(981173106) << 123456789;  // 2001-02-03 04:05:06
  QTest::newRow("before 1970") << qint64(-14182940) << 500000000;  // 1969-07-20 20:17:40.5
  QTest::newRow("far future") << qint64(4102444800) << 999999999;  // 2100-01-01 00:00:00
}

void TestFileProps::timestampsRoundTrip()
{
  QFETCH(qint64, sec);
  QFETCH(int, nsec);
  TFileTimestamps stamps;
  stamps.Valid = true;
  stamps.LastWriteTime = {sec, nsec};
  // A different access time, one hour earlier and with other nanoseconds, shows that both fields
  // are written separately and none is copied from the other.
  stamps.LastAccessTime = {sec - 3600, nsec / 2};
  // Argument three turns the plausibility check off. Argument four lets LastAccessTime be written,
  // and argument five decides whether links are followed.
  QCOMPARE(SetFileTimestamps(Path("f.txt"), stamps, false, true, false), 0);
  TFileData data;
  QVERIFY(GetFileData(Path("f.txt"), data));
  QVERIFY(data.TimeStamps.Valid);
  QCOMPARE(data.TimeStamps.LastWriteTime, stamps.LastWriteTime);
  QCOMPARE(data.TimeStamps.LastAccessTime, stamps.LastAccessTime);
  QCOMPARE(data.FileName, QString("f.txt"));
  // FileSize 4 is the length of "data" written by init.
  QCOMPARE(data.FileSize, int64_t(4));
}

void TestFileProps::checkTime_data()
{
  QTest::addColumn<qint64>("sec");
  QTest::addColumn<int>("nsec");
  QTest::addColumn<bool>("checkTime");
  QTest::addColumn<bool>("replaced");
  const qint64 now = CurrentFileTime().Sec;
  // The rows show the check: a write time two days ahead is replaced by now, 23 hours ahead is
  // kept, a pre-1970 time is kept, and a nanosecond field of 1000000000, outside 0 to 999999999,
  // is replaced.
  QTest::newRow("two days ahead, checked") << now + 2 * 86400 << 0 << true << true;
  QTest::newRow("two days ahead, unchecked") << now + 2 * 86400 << 0 << false << false;
  QTest::newRow("23 hours ahead, checked") << now + 23 * 3600 << 0 << true << false;
  QTest::newRow("before 1970, checked") << qint64(-14182940) << 0 << true << false;
  QTest::newRow("no calendar time, checked") << now - 10 << 1000000000 << true << true;
}

void TestFileProps::checkTime()
{
  QFETCH(qint64, sec);
  QFETCH(int, nsec);
  QFETCH(bool, checkTime);
  QFETCH(bool, replaced);
  TFileTimestamps stamps;
  stamps.Valid = true;
  stamps.LastWriteTime = {sec, nsec};
  // Brackets the call with the clock so that a replaced time can be checked as falling between the
  // two readings.
  const TFileTime before = CurrentFileTime();
  QCOMPARE(SetFileTimestamps(Path("f.txt"), stamps, checkTime, false, false), 0);
  const TFileTime after = CurrentFileTime();
  const TFileTime got = MTime(LStat(Path("f.txt")));
  if (replaced)
    QVERIFY(got.Sec >= before.Sec && got.Sec <= after.Sec);
  else
    QCOMPARE(got, stamps.LastWriteTime);
}

void TestFileProps::lastAccessOnlyWithCreationTime()
{
  TFileTimestamps first;
  first.Valid = true;
  first.LastAccessTime = {1000000000, 1};
  first.LastWriteTime = {1000000001, 2};
  QCOMPARE(SetFileTimestamps(Path("f.txt"), first, false, true, false), 0);
  TFileTimestamps second = first;
  second.LastAccessTime = {1200000000, 3};
  second.LastWriteTime = {1200000001, 4};
  // With the fourth argument false, the access time is not written. The first call's access time
  // must survive while the write time changes.
  QCOMPARE(SetFileTimestamps(Path("f.txt"), second, false, false, false), 0);
  TFileData data;
  QVERIFY(GetFileData(Path("f.txt"), data));
  QCOMPARE(data.TimeStamps.LastWriteTime, second.LastWriteTime);
  QCOMPARE(data.TimeStamps.LastAccessTime, first.LastAccessTime);
}

void TestFileProps::invalidStampsMeanNow()
{
  // Valid is false, so LastWriteTime is ignored and the file gets the current time instead.
  TFileTimestamps stamps; // not valid
  stamps.LastWriteTime = {1000000000, 0};
  const TFileTime before = CurrentFileTime();
  QCOMPARE(SetFileTimestamps(Path("f.txt"), stamps, false, true, false), 0);
  const TFileTime got = MTime(LStat(Path("f.txt")));
  QVERIFY(got.Sec >= before.Sec && got.Sec <= CurrentFileTime().Sec);
}

void TestFileProps::linkChoice()
{
  QVERIFY(QFile::link(Path("f.txt"), Path("link")));
  const TFileTime targetBefore = MTime(LStat(Path("f.txt")));
  TFileTimestamps stamps;
  stamps.Valid = true;
  stamps.LastWriteTime = {1000000000, 5};
  // With the fifth argument false, the link's own time changes and the target keeps its time. With
  // true, the target changes.
  QCOMPARE(SetFileTimestamps(Path("link"), stamps, false, false, false), 0);
  QCOMPARE(MTime(LStat(Path("link"))), stamps.LastWriteTime);
  QCOMPARE(MTime(LStat(Path("f.txt"))), targetBefore);
  QCOMPARE(SetFileTimestamps(Path("link"), stamps, false, false, true), 0);
  QCOMPARE(MTime(LStat(Path("f.txt"))), stamps.LastWriteTime);
}

void TestFileProps::readOnlyMapping_data()
{
  QTest::addColumn<uint>("initialMode");
  QTest::addColumn<uint>("attr");
  QTest::addColumn<uint>("expectedMode");
  // The rows show that faReadOnly clears every write bit (0664 to 0444). Clearing it adds only
  // owner write (0444 to 0644). A writable file without the flag keeps its mode (0660). Hidden and
  // system change nothing.
  QTest::newRow("read-only removes every write bit") << 0664u << uint(faReadOnly | faArchive) << 0444u;
  QTest::newRow("clearing gives the owner write access") << 0444u << uint(faArchive) << 0644u;
  QTest::newRow("writable file keeps its group bits") << 0660u << 0u << 0660u;
  QTest::newRow("hidden and system have no effect") << 0640u << uint(faHidden | faSysFile) << 0640u;
}

void TestFileProps::readOnlyMapping()
{
  QFETCH(uint, initialMode);
  QFETCH(uint, attr);
  QFETCH(uint, expectedMode);
  QCOMPARE(::chmod(Enc(Path("f.txt")).constData(), initialMode), 0);
  QCOMPARE(FileSetAttr(Path("f.txt"), attr, false), 0);
  QCOMPARE(uint(LStat(Path("f.txt")).st_mode & 07777), expectedMode);
  uint32_t got = 0;
  QCOMPARE(FileGetAttr(Path("f.txt"), got, false), 0);
  QCOMPARE(bool(got & faReadOnly), bool(attr & faReadOnly));
  // Apart from the read-only bit, a regular file is reported with exactly faArchive, whatever was
  // set.
  QCOMPARE(got & ~uint32_t(faReadOnly), uint32_t(faArchive));
}

void TestFileProps::foldersLinksAndMissingFiles()
{
  QVERIFY(QDir(FDir->path()).mkdir("dir"));
  QCOMPARE(::chmod(Enc(Path("dir")).constData(), 0755), 0);
  // A read-only folder attribute must not stop files from being written into the folder.
  QCOMPARE(FileSetAttr(Path("dir"), faReadOnly | faDirectory, false), 0);
  QCOMPARE(LStat(Path("dir")).st_mode & 07777, mode_t(0755));
  uint32_t attr = 0;
  QCOMPARE(FileGetAttr(Path("dir"), attr, false), 0);
  // The read-only bit is dropped for folders both on write and on read. Only faDirectory comes
  // back.
  QCOMPARE(attr, uint32_t(faDirectory));

  QCOMPARE(::chmod(Enc(Path("f.txt")).constData(), 0444), 0);
  QVERIFY(QFile::link(Path("f.txt"), Path("link")));
  QCOMPARE(FileGetAttr(Path("link"), attr, false), 0);
  // Without following, the symlink itself is reported and carries faReparsePoint.
  QVERIFY(attr & faReparsePoint);
  QCOMPARE(FileGetAttr(Path("link"), attr, true), 0);
  QCOMPARE(attr, uint32_t(faArchive | faReadOnly));
  // FileChangeAttr takes bits to set, then bits to clear. Here it clears read-only through the
  // link, adding owner write to the target's 0444 to give 0644.
  QCOMPARE(FileChangeAttr(Path("link"), 0, faReadOnly, true), 0);
  QCOMPARE(LStat(Path("f.txt")).st_mode & 07777, mode_t(0644));

  // A missing file fails with the raw errno.
  QCOMPARE(FileChangeAttr(Path("missing"), faReadOnly, 0, false), ENOENT);
  TFileData data;
  QVERIFY(!GetFileData(Path("missing"), data));
  // Even on failure GetFileData fills in the base name, while TimeStamps stays invalid.
  QCOMPARE(data.FileName, QString("missing"));
  QVERIFY(!data.TimeStamps.Valid);
}

void TestFileProps::alternateStreams()
{
  if (!UserXattrsWork(Path("f.txt")))
    QSKIP(qPrintable("the file system of " + FDir->path() + " refuses user extended attributes"));
  QByteArray zone(3000, Qt::Uninitialized);
  for (int i = 0; i < zone.size(); ++i)
    zone[i] = char(i % 7 == 0 ? 0 : i); // binary, with NUL bytes
  const QByteArray src = Enc(Path("f.txt"));
  QCOMPARE(::setxattr(src.constData(), "user.Zone.Identifier", zone.constData(), size_t(zone.size()), 0), 0);
  QCOMPARE(::setxattr(src.constData(), "user.empty", "", 0, 0), 0);
  QVERIFY(WriteAll(Path("copy.txt"), "data"));
  QCOMPARE(CopyAlternateStreams(Path("f.txt"), Path("copy.txt")), 0);
  QCOMPARE(Xattr(Path("copy.txt"), "user.Zone.Identifier"), zone);
  // An attribute with an empty value must arrive as empty, which Xattr tells apart from
  // "<missing>".
  QCOMPARE(Xattr(Path("copy.txt"), "user.empty"), QByteArray());

  // Only the unnamed default stream: nothing to copy, and success.
  QVERIFY(WriteAll(Path("plain.txt"), "x"));
  QVERIFY(WriteAll(Path("plain-copy.txt"), "x"));
  QCOMPARE(CopyAlternateStreams(Path("plain.txt"), Path("plain-copy.txt")), 0);
  // A listxattr size of 0 means the copy added no attribute names at all.
  QCOMPARE(::listxattr(Enc(Path("plain-copy.txt")).constData(), nullptr, 0), ssize_t(0));
}

void TestFileProps::permissions()
{
  const QString probe = Path("f.txt");
  {
    TAcl acl{acl_from_text(kExtendedAcl)};
    QVERIFY(acl.Acl);
    // Many file systems, and some mount options, refuse ACLs. The test is skipped then rather than
    // failed.
    if (acl_set_file(Enc(probe).constData(), ACL_TYPE_ACCESS, acl.Acl) != 0)
      QSKIP(qPrintable("the file system of " + FDir->path() + " refuses access-control lists: " + QString::fromLocal8Bit(strerror(errno))));
  }
  // An extended list arrives complete.
  QVERIFY(WriteAll(Path("copy.txt"), "data"));
  QCOMPARE(CopyFilePermissions(probe, Path("copy.txt")), 0);
  {
    TAcl a{acl_get_file(Enc(probe).constData(), ACL_TYPE_ACCESS)};
    TAcl b{acl_get_file(Enc(Path("copy.txt")).constData(), ACL_TYPE_ACCESS)};
    // acl_cmp returns 0 only when both lists hold the same entries.
    QCOMPARE(acl_cmp(a.Acl, b.Acl), 0);
  }
  // A list that says no more than the permission bits replaces an extended one.
  QVERIFY(WriteAll(Path("plain.txt"), "x"));
  QCOMPARE(::chmod(Enc(Path("plain.txt")).constData(), 0640), 0);
  QCOMPARE(CopyFilePermissions(Path("plain.txt"), Path("copy.txt")), 0);
  QCOMPARE(LStat(Path("copy.txt")).st_mode & 07777, mode_t(0640));
  TAcl got{acl_get_file(Enc(Path("copy.txt")).constData(), ACL_TYPE_ACCESS)};
  mode_t mode = 0;
  // acl_equiv_mode returns 0 when the list can be expressed by mode bits alone. So the extended
  // entries copied before are gone, not merged.
  QCOMPARE(acl_equiv_mode(got.Acl, &mode), 0);
}

void TestFileProps::metadataCopy_data()
{
  QTest::addColumn<bool>("sourceMissing");
  QTest::addColumn<bool>("sourceStream");
  QTest::addColumn<QString>("dest"); // "normal", "missing" or "unwritable"
  QTest::addColumn<uint>("options");
  QTest::addColumn<int>("code");
  QTest::addColumn<int>("sysError");

  // The rows show the order of steps: streams, permissions, timestamps, attributes. The first
  // failing step is reported with its own code and errno. For example, a missing source with
  // streams requested stops at ceAltStreams; without streams it stops at cePermissions.
  const uint all = moAltStreams | moPermissions | moTimestamps | moAttributes;
  QTest::newRow("missing source stops at the streams") << true << false << "normal" << all << ceAltStreams << ENOENT;
  QTest::newRow("missing source, permissions") << true << false << "normal" << uint(moPermissions | moTimestamps)
      << cePermissions << ENOENT;
  QTest::newRow("missing destination, timestamps") << false << false << "missing" << uint(moTimestamps | moAttributes)
      << ceTimestamp << ENOENT;
  QTest::newRow("missing destination, attributes") << false << false << "missing" << uint(moAttributes)
      << ceAttributes << ENOENT;
  // This row gives the source a stream, so the streams step has something to write to the
  // immutable destination and fails with EPERM.
  QTest::newRow("unwritable destination, streams") << false << true << "unwritable" << all << ceAltStreams << EPERM;
  QTest::newRow("unwritable destination, permissions") << false << false << "unwritable" << uint(moPermissions)
      << cePermissions << EPERM;
  QTest::newRow("unwritable destination, timestamps") << false << false << "unwritable" << uint(moTimestamps)
      << ceTimestamp << EPERM;
  QTest::newRow("unwritable destination, attributes") << false << false << "unwritable" << uint(moAttributes)
      << ceAttributes << EPERM;
  QTest::newRow("everything carried") << false << false << "normal" << all << 0 << 0;
}

void TestFileProps::metadataCopy()
{
  QFETCH(bool, sourceMissing);
  QFETCH(bool, sourceStream);
  QFETCH(QString, dest);
  QFETCH(uint, options);
  QFETCH(int, code);
  QFETCH(int, sysError);
  const QString source = sourceMissing ? Path("missing-source") : Path("f.txt");
  if (sourceStream) {
    if (!UserXattrsWork(source))
      QSKIP("the file system refuses user extended attributes");
    QCOMPARE(::setxattr(Enc(source).constData(), "user.stream", "s", 1, 0), 0);
  }
  const QString target = Path(dest == "missing" ? "missing-dest" : "dest.txt");
  // Declared before the flag is set, so the flag is cleared on every exit, including QVERIFY
  // failures and skips, before the folder is removed.
  TImmutableGuard guard;
  if (dest != "missing")
    QVERIFY(WriteAll(target, "copied data"));
  if (dest == "unwritable") {
    if (!SetImmutable(target, true))
      QSKIP("a file this test cannot change needs the immutable flag, which needs root on ext4, xfs or btrfs");
    // Path is set only after the flag was really set, so the guard never touches a file it did not
    // change.
    guard.Path = target;
  }
  TFileTimestamps stamps;
  stamps.Valid = true;
  stamps.LastWriteTime = {1000000000, 42};
  const TMetaCopyResult r = CopyFileMetadata(source, target, stamps, faReadOnly | faArchive, options);
  QCOMPARE(r.ErrCode, code);
  QCOMPARE(r.SysError, sysError);
  if (code != 0 && dest != "missing")
    QVERIFY(!(MTime(LStat(target)) == stamps.LastWriteTime)); // the sequence stopped
  if (code == 0) {
    QCOMPARE(MTime(LStat(target)), stamps.LastWriteTime);
    // faReadOnly was requested, so on success no write bit may remain. The attribute step also
    // leaves the file's contents untouched.
    QCOMPARE(LStat(target).st_mode & 0222, mode_t(0));
    QCOMPARE(ReadAll(target), QByteArray("copied data"));
  }
}

void TestFileProps::notCarried()
{
  QVERIFY(WriteAll(Path("dest.txt"), "x"));
  TFileTimestamps stamps;
  stamps.Valid = true;
  stamps.LastWriteTime = {1000000000, 0};
  stamps.LastAccessTime = {1000000000, 0};
  TMetaCopyResult r = CopyFileMetadata(Path("f.txt"), Path("dest.txt"), stamps, faArchive, moTimestamps);
  // Requesting only what this platform can carry leaves NotCarried at 0, and the text for 0 is
  // empty.
  QCOMPARE(r.NotCarried, 0u);
  QCOMPARE(NotCarriedText(r.NotCarried), QString());
  // Asked for but impossible here: reported, and the rest is still carried.
  r = CopyFileMetadata(Path("f.txt"), Path("dest.txt"), stamps, faArchive, moSummary | moTimestamps | moCreationTime);
  QCOMPARE(r.ErrCode, 0);
  // Summaries and creation times cannot be stored here. They are flagged in NotCarried without an
  // error, and the timestamp step still runs.
  QCOMPARE(r.NotCarried, uint32_t(ncSummary | ncCreationTime));
  QVERIFY(NotCarriedText(r.NotCarried).contains("Creation times"));
  QVERIFY(NotCarriedText(r.NotCarried).contains("Document summaries"));
  QCOMPARE(MTime(LStat(Path("dest.txt"))), stamps.LastWriteTime);
}

QTEST_GUILESS_MAIN(TestFileProps)
#include "tst_fileprops.moc"
