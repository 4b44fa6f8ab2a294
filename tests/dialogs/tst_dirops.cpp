// Creating folders, deleting a folder tree for good without ever leaving it through a symbolic
// link or a mount, and moving folders into the desktop's trash; names that are no valid UTF-8
// address their own entries only.

#include "TestSupport.h"
#include "dialogs/DirOperations.h"
#include "dialogs/DirOperations_unix.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
const uid_t kOtherUser = 65534; // "nobody"

// Mounts for one test, in a mount namespace of the test thread's own, so that nothing outside
// sees them; they are detached when the guard goes. Mounting needs root.
class TTestMounts {
public:
  // Empty when this thread may mount, else why not.
  static QString Unavailable()
  {
    // The lambda runs once per process. The first thread to ask makes the namespace, and later
    // calls just return the cached reason. Making mounts private and recursive on / keeps the
    // test's mounts from propagating outside the new namespace.
    static const QString reason = [] {
      if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return QStringLiteral("cannot mount in a namespace of its own: ") + qt_error_string(errno);
      return QString();
    }();
    return reason;
  }
  ~TTestMounts()
  {
    // Mounts are detached in reverse order, so a mount made inside an earlier one goes first.
    // MNT_DETACH lets this succeed even while something is still open there.
    for (qsizetype i = FPoints.size(); i-- > 0;)
      ::umount2(FPoints.at(i).constData(), MNT_DETACH);
  }
  bool Bind(const QString& from, const QString& to) { return Mount(QFile::encodeName(from), to, nullptr, MS_BIND); }
  bool Tmpfs(const QString& at) { return Mount("tmpfs", at, "tmpfs", 0); }

private:
  // A point is recorded only after its mount succeeded, so the destructor unmounts nothing it did
  // not mount.
  bool Mount(const QByteArray& source, const QString& at, const char* type, unsigned long flags)
  {
    const QByteArray point = QFile::encodeName(at);
    if (::mount(source.constData(), point.constData(), type, flags, nullptr) != 0)
      return false;
    FPoints.append(point);
    return true;
  }
  QList<QByteArray> FPoints;
};

// While it lives, this thread meets file permissions as a user does: a test running as root loses
// CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH. CAP_FOWNER (changing the mode of any file) stays, so
// that only the code's own check of the owner keeps it from the folders of other users.
class TUserPermissions {
public:
  TUserPermissions()
  {
    if (::geteuid() != 0)
      return;
    // Version 3 of the header reads two data words, capabilities 0 to 31 and 32 to 63. Both are
    // saved for the destructor.
    if (::syscall(SYS_capget, &FHeader, FSaved) != 0)
      return;
    __user_cap_data_struct reduced[2] = {FSaved[0], FSaved[1]};
    // Both capabilities are numbered below 32, so only the first word changes. The permitted set
    // is kept, which allows restoring them later.
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    // FDropped is true only when capset succeeded, and only then does the destructor set the saved
    // capabilities back.
    FDropped = ::syscall(SYS_capset, &FHeader, reduced) == 0;
  }
  ~TUserPermissions()
  {
    if (FDropped)
      ::syscall(SYS_capset, &FHeader, FSaved);
  }
  // A user other than root has nothing to drop, so the guard counts as working for such a user.
  bool Ok() const { return FDropped || ::geteuid() != 0; }

private:
  __user_cap_header_struct FHeader{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct FSaved[2] = {};
  bool FDropped = false;
};

// lstat reports a link itself, not its target. 0 stands for a path that cannot be read.
mode_t ModeOf(const QByteArray& path)
{
  struct stat st;
  return ::lstat(path.constData(), &st) == 0 ? st.st_mode : 0;
}

// uid_t(-1) stands for a path that cannot be read.
uid_t OwnerOf(const QByteArray& path)
{
  struct stat st;
  return ::lstat(path.constData(), &st) == 0 ? st.st_uid : uid_t(-1);
}
} // namespace

class TestDirOps : public QObject {
  Q_OBJECT
private slots:
  // Runs once after every test. Removing through native bytes also reaches names that QString does
  // not round-trip.
  void cleanupTestCase() { QVERIFY(RemoveNativeTree(QFile::encodeName(FDir.path()))); }
  void createFolderPath();
  void deleteTreeWithReadOnlyEntriesAndLinks();
  void deleteFolderThatIsALink();
  void deleteRefusesWhatItCannot_data();
  void deleteRefusesWhatItCannot();
  void sameMount_data();
  void sameMount();
  void deleteLeavesMountsAlone_data();
  void deleteLeavesMountsAlone();
  void deleteOpensOwnLockedFolders_data();
  void deleteOpensOwnLockedFolders();
  void undecodableNameAddressesOnlyItself_data();
  void undecodableNameAddressesOnlyItself();
  void readFolderKeepsNameBytes();
  void trashKeepsARecordAndUniqueNames();
  void trashFailureMovesNothing();
  void trashOnAnotherFileSystem();
  void trashOnAnotherMountChecksItsFolders_data();
  void trashOnAnotherMountChecksItsFolders();

private:
  QTemporaryDir FDir;
  QString P(const QString& rel) const { return FDir.filePath(rel); }
  // N gives a path as native bytes, the form the functions under test take.
  QByteArray N(const QString& rel) const { return QFile::encodeName(P(rel)); }
};

void TestDirOps::createFolderPath()
{
  QString error;
  // Several missing levels, one with a space in its name, are made in one call. A path that
  // already exists counts as success.
  QVERIFY2(CreateFolderPath(N("new/a/b c/d"), &error), qPrintable(error));
  QVERIFY(QFileInfo(P("new/a/b c/d")).isDir());
  QVERIFY(CreateFolderPath(N("new/a"), &error)); // already there

  WriteAll(P("new/file"), "x");
  // A file in the way makes the call fail, and the error starts with that file's path and ': '.
  QVERIFY(!CreateFolderPath(N("new/file/sub"), &error));
  QVERIFY2(error.startsWith(P("new/file") + ": "), qPrintable(error));
}

void TestDirOps::deleteTreeWithReadOnlyEntriesAndLinks()
{
  // Outside the tree: must survive.
  WriteAll(P("outside/keep.txt"), "keep");
  WriteAll(P("outside/file.txt"), "file");
  // The tree.
  WriteAll(P("tree/readonly.txt"), "r");
  QFile::setPermissions(P("tree/readonly.txt"), QFileDevice::ReadOwner);
  WriteAll(P("tree/sub/locked/inner.txt"), "i");
  QFile::setPermissions(P("tree/sub/locked/inner.txt"), QFileDevice::ReadOwner);
  // 0555 leaves the folder readable and enterable but not writable, so its contents cannot be
  // removed until its mode changes.
  QVERIFY(::chmod(QFile::encodeName(P("tree/sub/locked")).constData(), 0555) == 0);
  // Three links sit inside the tree: to a folder outside, to a file outside and to nothing. Each
  // must be removed as a link without reaching its target.
  QVERIFY(QFile::link(P("outside"), P("tree/sub/to-outside-dir")));
  QVERIFY(QFile::link(P("outside/file.txt"), P("tree/to-outside-file")));
  QVERIFY(QFile::link(P("gone"), P("tree/dangling")));

  const TDeleteResult r = DeleteFolderTree(N("tree"));
  QVERIFY2(r.Ok(), qPrintable(r.FirstError));
  QVERIFY(!r.WasLink);
  // The counts cover what was removed: 3 folders, and 2 files plus 3 links.
  QCOMPARE(r.Folders, 3); // tree, sub, locked
  QCOMPARE(r.Files, 5);   // two files and three links
  QVERIFY(!QFileInfo::exists(P("tree")));
  QCOMPARE(ReadAll(P("outside/keep.txt")), QByteArray("keep"));
  QCOMPARE(ReadAll(P("outside/file.txt")), QByteArray("file"));
  QCOMPARE(QDir(P("outside")).entryList(QDir::Files).size(), 2);
}

void TestDirOps::deleteFolderThatIsALink()
{
  WriteAll(P("target/data.txt"), "data");
  QVERIFY(QFile::link(P("target"), P("alias")));
  // A link given as the tree itself is removed alone and flagged by WasLink. Its target folder
  // keeps its file.
  const TDeleteResult r = DeleteFolderTree(N("alias"));
  QVERIFY(r.Ok());
  QVERIFY(r.WasLink);
  QVERIFY(!QFileInfo(P("alias")).isSymLink());
  QCOMPARE(ReadAll(P("target/data.txt")), QByteArray("data"));
}

void TestDirOps::deleteRefusesWhatItCannot_data()
{
  QTest::addColumn<QString>("path");
  // Each of these paths is refused before anything is touched: a missing path, a file, a relative
  // path and the root. The error starts with the path as given, and both counts stay 0.
  QTest::newRow("missing") << P("missing");
  QTest::newRow("a file") << P("plain.txt");
  QTest::newRow("relative") << QStringLiteral("relative/dir");
  QTest::newRow("the root") << QStringLiteral("/");
}

void TestDirOps::deleteRefusesWhatItCannot()
{
  QFETCH(QString, path);
  WriteAll(P("plain.txt"), "p");
  const TDeleteResult r = DeleteFolderTree(QFile::encodeName(path));
  QVERIFY(!r.Ok());
  QVERIFY(r.FirstError.startsWith(path));
  QCOMPARE(r.Folders + r.Files, 0);
  QVERIFY(QFileInfo::exists(P("plain.txt")));
}

void TestDirOps::sameMount_data()
{
  QTest::addColumn<bool>("treeKnown");
  QTest::addColumn<quint64>("treeMount");
  QTest::addColumn<bool>("entryKnown");
  QTest::addColumn<quint64>("entryMount");
  QTest::addColumn<bool>("same");
  // Both sides share device 254:1 in the lambda below, so only the mount id, and whether
  // STATX_MNT_ID was reported, decides the answer.
  QTest::newRow("one mount") << true << quint64(31) << true << quint64(31) << true;
  // Both carry the device of the tree: a bind mount of the same file system.
  QTest::newRow("bind mount, same device") << true << quint64(31) << true << quint64(57) << false;
  QTest::newRow("tree without mount identity") << false << quint64(31) << true << quint64(31) << false;
  QTest::newRow("entry without mount identity") << true << quint64(31) << false << quint64(31) << false;
}

void TestDirOps::sameMount()
{
  QFETCH(bool, treeKnown);
  QFETCH(quint64, treeMount);
  QFETCH(bool, entryKnown);
  QFETCH(quint64, entryMount);
  QFETCH(bool, same);
  // stx_mnt_id is filled in even when the mask leaves STATX_MNT_ID out, so the rows without it
  // show that the mask alone decides.
  const auto statx = [](bool known, quint64 mount) {
    struct statx st = {};
    st.stx_mask = STATX_BASIC_STATS | (known ? STATX_MNT_ID : 0);
    st.stx_dev_major = 254;
    st.stx_dev_minor = 1;
    st.stx_mnt_id = mount;
    return st;
  };
  QCOMPARE(SameMount(statx(treeKnown, treeMount), statx(entryKnown, entryMount)), same);
}

void TestDirOps::deleteLeavesMountsAlone_data()
{
  QTest::addColumn<bool>("bind");
  QTest::newRow("bind mount of the same file system") << true;
  QTest::newRow("another file system") << false;
}

void TestDirOps::deleteLeavesMountsAlone()
{
  QFETCH(bool, bind);
  const QString unavailable = TTestMounts::Unavailable();
  if (!unavailable.isEmpty())
    QSKIP(qPrintable(unavailable));
  QVERIFY(QDir().mkpath(P("mounted/tree/mount point")));
  WriteAll(P("mounted/tree/sub/file.txt"), "f");
  WriteAll(P("mounted/elsewhere/keep.txt"), "keep");
  // Made after the files exist, the guard detaches its mounts when this test returns, before the
  // suite's cleanup.
  TTestMounts mounts;
  if (bind) {
    QVERIFY(mounts.Bind(P("mounted/elsewhere"), P("mounted/tree/mount point")));
  } else {
    QVERIFY(mounts.Tmpfs(P("mounted/tree/mount point")));
    // Written after mounting, so the file lives on the tmpfs and not in the folder beneath it.
    WriteAll(P("mounted/tree/mount point/keep.txt"), "keep");
  }
  // A folder of the user's without the right to change it would get that right, were it in the tree.
  const QByteArray mounted = N("mounted/tree/mount point");
  QVERIFY(::chmod(mounted.constData(), 0500) == 0);

  const TDeleteResult r = DeleteFolderTree(N("mounted/tree"));
  // The mode is unchanged, so deletion did not open up the folder holding the mount. The mode is
  // restored right after so the cleanup can remove the folder.
  QCOMPARE(ModeOf(mounted) & 07777, mode_t(0500));
  ::chmod(mounted.constData(), 0700);
  // The mount point is the one failure, reported with its path. Its content stays, and with a bind
  // mount so does the source folder.
  QCOMPARE(r.Failures, 1);
  QVERIFY2(r.FirstError.startsWith(P("mounted/tree/mount point") + ": "), qPrintable(r.FirstError));
  QCOMPARE(ReadAll(P("mounted/tree/mount point/keep.txt")), QByteArray("keep"));
  if (bind)
    QCOMPARE(ReadAll(P("mounted/elsewhere/keep.txt")), QByteArray("keep"));
  // The rest of the tree went; the folders that hold the mount stay.
  QVERIFY(!QFileInfo::exists(P("mounted/tree/sub")));
  // Only sub and its file were removed; mounted/tree stays because it holds the mount point.
  QCOMPARE(r.Folders, 1);
  QCOMPARE(r.Files, 1);
}

void TestDirOps::deleteOpensOwnLockedFolders_data()
{
  QTest::addColumn<int>("mode");
  QTest::addColumn<bool>("mine");
  // None of these modes gives write permission, which removing the folder's content needs. The
  // user's own folder must still be opened and removed.
  QTest::newRow("no rights") << 0000 << true;
  QTest::newRow("enter only") << 0100 << true;
  QTest::newRow("read only") << 0400 << true;
  QTest::newRow("read and enter") << 0500 << true;
  QTest::newRow("someone else's, no rights") << 0000 << false;
}

void TestDirOps::deleteOpensOwnLockedFolders()
{
  QFETCH(int, mode);
  QFETCH(bool, mine);
  const QByteArray tree = N("locked tree");
  const QByteArray locked = tree + "/locked";
  WriteAll(P("locked tree/locked/inner/file.txt"), "i");
  WriteAll(P("locked tree/locked/file.txt"), "f");
  // Handing the folder to nobody needs root; without root the other-user row is skipped.
  if (!mine && (::geteuid() != 0 || ::chown(locked.constData(), kOtherUser, kOtherUser) != 0))
    QSKIP("giving a folder to another user needs root");
  QVERIFY(::chmod(locked.constData(), mode_t(mode)) == 0);

  TDeleteResult r;
  {
    // The guard lives only around the deletion, so the checks and chmod below run with full rights
    // again. A QSKIP inside the scope still restores them through the destructor.
    const TUserPermissions asUser;
    if (!asUser.Ok())
      QSKIP("cannot give up the right to ignore file permissions");
    r = DeleteFolderTree(tree);
  }
  if (mine) {
    QVERIFY2(r.Ok(), qPrintable(r.FirstError));
    // 3 folders, the tree, locked and inner; and 2 files, one in each of the two lower folders.
    QCOMPARE(r.Folders, 3);
    QCOMPARE(r.Files, 2);
    QVERIFY(!NativeExists(tree));
  } else {
    // Another user's folder is refused with an error that starts with its path, and its mode and
    // owner are left as they were.
    QVERIFY(!r.Ok());
    QVERIFY2(r.FirstError.startsWith(QFile::decodeName(locked) + ": "), qPrintable(r.FirstError));
    QCOMPARE(ModeOf(locked) & 07777, mode_t(mode)); // its rights are the other user's business
    QCOMPARE(OwnerOf(locked), kOtherUser);
    ::chmod(locked.constData(), 0700); // so that the temporary folder can go
  }
}

void TestDirOps::undecodableNameAddressesOnlyItself_data()
{
  QTest::addColumn<bool>("toTrash");
  QTest::newRow("definitely") << false;
  QTest::newRow("to the trash") << true;
}

void TestDirOps::undecodableNameAddressesOnlyItself()
{
  QFETCH(bool, toTrash);
  // "a\xff" decodes to "a\uFFFD", which encodes to the sibling's name "a\xef\xbf\xbd".
  const QByteArray folder = N(toTrash ? "pair trash" : "pair delete");
  const QByteArray chosen = folder + "/a\xff";
  const QByteArray sibling = folder + "/a\xef\xbf\xbd";
  // Checks the premise: decoding the chosen name and encoding it again yields the sibling's bytes.
  QVERIFY(QFile::encodeName(QFile::decodeName(chosen)) == sibling);
  QVERIFY(WriteNative(chosen + "/in.txt", "chosen"));
  QVERIFY(WriteNative(sibling + "/in.txt", "sibling"));
  // Points the desktop trash into the temporary folder, so the move lands in raw data home/Trash.
  qputenv("XDG_DATA_HOME", N("raw data home"));

  if (toTrash) {
    QString error;
    QVERIFY2(MoveToTrash(chosen, &error), qPrintable(error));
    // The trashed folder keeps its raw name. The record's Path holds the chosen bytes
    // percent-encoded with '/' left as it is, so the last byte becomes %FF.
    QCOMPARE(ReadNative(N("raw data home/Trash/files/") + "a\xff/in.txt"), QByteArray("chosen"));
    const QByteArray info = ReadNative(N("raw data home/Trash/info/") + "a\xff.trashinfo");
    QVERIFY2(info.contains("\nPath=" + chosen.toPercentEncoding("/") + "\n"), info.constData());
    QVERIFY(info.contains("/a%FF\n"));
  } else {
    const TDeleteResult r = DeleteFolderTree(chosen);
    QVERIFY2(r.Ok(), qPrintable(r.FirstError));
    QCOMPARE(r.Folders, 1);
    QCOMPARE(r.Files, 1);
  }
  // Either way the chosen folder is gone, while the sibling with the look-alike decoded name keeps
  // its file.
  QVERIFY(!NativeExists(chosen));
  QCOMPARE(ReadNative(sibling + "/in.txt"), QByteArray("sibling"));
}

void TestDirOps::readFolderKeepsNameBytes()
{
  const QByteArray folder = N("listed");
  // Two names share a prefix, one not valid UTF-8 and one valid; both must come back as the exact
  // bytes written.
  QVERIFY(WriteNative(folder + "/caf\xe9/in.txt", "x"));
  QVERIFY(WriteNative(folder + "/caf\xc3\xa9.txt", "12345"));
  QVERIFY(WriteNative(folder + "/.hidden", "h"));
  QVERIFY(QFile::link(P("listed/caf\xc3\xa9.txt"), P("listed/link")));
  QVERIFY(QFile::link(P("nowhere"), P("listed/dangling")));

  // Maps each raw name to folder, special or its size, so each kind of entry can be checked by
  // name.
  const auto read = [&](bool hidden) {
    QMap<QByteArray, QString> seen; // name: what it is
    for (const TDirEntry& e : ReadFolder(folder, hidden))
      seen.insert(e.Name, e.Folder    ? QStringLiteral("folder")
                          : e.Special ? QStringLiteral("special")
                                      : QString::number(e.Size));
    return seen;
  };
  const QMap<QByteArray, QString> plain = read(false);
  QCOMPARE(plain.value("caf\xe9"), QStringLiteral("folder"));
  QCOMPARE(plain.value("caf\xc3\xa9.txt"), QStringLiteral("5"));
  // A link to a file reports the target's size, 5, and a dangling link is special. .hidden is left
  // out until hidden entries are asked for, leaving 4 entries.
  QCOMPARE(plain.value("link"), QStringLiteral("5"));
  QCOMPARE(plain.value("dangling"), QStringLiteral("special"));
  QCOMPARE(plain.size(), 4);
  QCOMPARE(read(true).value(".hidden"), QStringLiteral("1"));
  // A folder that cannot be read gives an empty list.
  QVERIFY(ReadFolder(N("listed/missing"), true).isEmpty());
}

void TestDirOps::trashKeepsARecordAndUniqueNames()
{
  qputenv("XDG_DATA_HOME", P("data home").toLocal8Bit());
  const QString trash = P("data home/Trash");
  // The same name is trashed twice. The second copy gets the suffix .2, and each move writes its
  // own .trashinfo record.
  for (int i = 0; i < 2; ++i) {
    WriteAll(P("docs/old 100%/a.txt"), QByteArray::number(i));
    QString error;
    QVERIFY2(MoveToTrash(N("docs/old 100%"), &error), qPrintable(error));
    QVERIFY(!QFileInfo::exists(P("docs/old 100%")));
  }
  QCOMPARE(ReadAll(trash + "/files/old 100%/a.txt"), QByteArray("0"));
  QCOMPARE(ReadAll(trash + "/files/old 100%.2/a.txt"), QByteArray("1"));
  QCOMPARE(QDir(trash + "/info").entryList(QDir::Files).size(), 2);
  const QString info = QString::fromUtf8(ReadAll(trash + "/info/old 100%.2.trashinfo"));
  // The expected Path is the native bytes percent-encoded except for '/', so the space becomes %20
  // and the percent sign %25.
  const QString encoded = QString::fromLatin1(QFile::encodeName(P("docs/old 100%")).toPercentEncoding("/"));
  QVERIFY(encoded.endsWith("/old%20100%25"));
  // The record is exactly three lines: a header, the Path, and a deletion time to the second
  // without a zone.
  const QRegularExpression form("^\\[Trash Info\\]\nPath=(.*)\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n$");
  const QRegularExpressionMatch m = form.match(info);
  QVERIFY2(m.hasMatch(), qPrintable(info));
  QCOMPARE(m.captured(1), encoded);
  // The trash folder made in the data home is unreadable to group and others.
  QCOMPARE(QFileInfo(trash).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
}

void TestDirOps::trashFailureMovesNothing()
{
  // A file where the data folder should be: no trash can be made there.
  WriteAll(P("not a folder"), "x");
  // XDG_DATA_HOME names a file, so no trash folder can be made below it.
  qputenv("XDG_DATA_HOME", P("not a folder").toLocal8Bit());
  WriteAll(P("precious/a.txt"), "a");
  QString error;
  QVERIFY(!MoveToTrash(N("precious"), &error));
  QVERIFY2(error.contains(P("not a folder")), qPrintable(error));
  QCOMPARE(ReadAll(P("precious/a.txt")), QByteArray("a"));
  // Nothing was moved, and no files or info folder appeared in the temporary folder instead.
  QVERIFY(QDir(FDir.path()).entryList({"files", "info"}).isEmpty());
}

void TestDirOps::trashOnAnotherFileSystem()
{
  // /dev/shm is a file system of its own on most systems: its trash is ".Trash-<uid>" at its top.
  struct stat shm, tmp;
  // The test is skipped unless /dev/shm exists, lies on another device than the temporary folder
  // and is writable.
  if (::stat("/dev/shm", &shm) != 0 || ::stat(QFile::encodeName(FDir.path()).constData(), &tmp) != 0
      || shm.st_dev == tmp.st_dev || ::access("/dev/shm", W_OK) != 0)
    QSKIP("no second writable file system");
  qputenv("XDG_DATA_HOME", P("data home").toLocal8Bit());
  const QString trash = QStringLiteral("/dev/shm/.Trash-") + QString::number(::getuid());
  // Whether the trash already existed decides whether the cleanup below removes the whole trash
  // folder or only this test's entries.
  const bool hadTrash = QFileInfo::exists(trash);
  QTemporaryDir other(QStringLiteral("/dev/shm/sv-trash-XXXXXX"));
  QVERIFY(other.isValid());
  const QString name = QFileInfo(other.path()).fileName();
  WriteAll(other.filePath("a.txt"), "a");
  QString error;
  const bool moved = MoveToTrash(QFile::encodeName(other.path()), &error);
  // Results are read and the trashed entries removed before any check, so a failing check leaves
  // nothing behind in /dev/shm.
  const QByteArray info = ReadAll(trash + "/info/" + name + ".trashinfo");
  const QByteArray content = ReadAll(trash + "/files/" + name + "/a.txt");
  QDir(trash + "/files/" + name).removeRecursively();
  QFile::remove(trash + "/info/" + name + ".trashinfo");
  if (!hadTrash)
    QDir(trash).removeRecursively();
  QVERIFY2(moved, qPrintable(error));
  QCOMPARE(content, QByteArray("a"));
  // Relative to the top of that file system, so it restores wherever the drive is mounted.
  QVERIFY2(info.contains("\nPath=" + QFile::encodeName(name) + "\n"), info.constData());
}

void TestDirOps::trashOnAnotherMountChecksItsFolders_data()
{
  // What is there before the move: "" nothing, "sticky" a folder with the sticky bit open to all,
  // "plain" the same without the sticky bit, "mine" a private folder of the user's, "other" a
  // private folder of another user, "open" a folder of the user's open to all, "link" a link to
  // a folder that would pass.
  QTest::addColumn<QString>("shared");    // $top/.Trash
  QTest::addColumn<QString>("sharedUid"); // $top/.Trash/$uid
  QTest::addColumn<QString>("own");       // $top/.Trash-$uid
  QTest::addColumn<QString>("expected");  // the trash used, empty when the move is refused
  // A sticky .Trash open to all is used through a $uid folder inside it, made if missing. Failing
  // that, .Trash-$uid is used when it is the user's own private folder or can be made; anything
  // else refuses the move.
  QTest::newRow("sticky .Trash, $uid made") << "sticky" << "" << "" << ".Trash/$uid";
  QTest::newRow("sticky .Trash, $uid there") << "sticky" << "mine" << "" << ".Trash/$uid";
  QTest::newRow("no .Trash") << "" << "" << "" << ".Trash-$uid";
  QTest::newRow(".Trash without sticky bit") << "plain" << "" << "" << ".Trash-$uid";
  QTest::newRow(".Trash a link") << "link" << "" << "" << ".Trash-$uid";
  QTest::newRow(".Trash/$uid someone else's") << "sticky" << "other" << "" << ".Trash-$uid";
  QTest::newRow(".Trash/$uid a link") << "sticky" << "link" << "" << ".Trash-$uid";
  QTest::newRow(".Trash/$uid open to all") << "sticky" << "open" << "" << ".Trash-$uid";
  QTest::newRow(".Trash-$uid there") << "" << "" << "mine" << ".Trash-$uid";
  QTest::newRow(".Trash-$uid someone else's") << "" << "" << "other" << "";
  QTest::newRow(".Trash-$uid a link") << "" << "" << "link" << "";
  QTest::newRow(".Trash-$uid open to all") << "" << "" << "open" << "";
  QTest::newRow("both unfit") << "sticky" << "other" << "other" << "";
}

void TestDirOps::trashOnAnotherMountChecksItsFolders()
{
  QFETCH(QString, shared);
  QFETCH(QString, sharedUid);
  QFETCH(QString, own);
  QFETCH(QString, expected);
  // A tmpfs is mounted at drive so that drive is the top of a file system of its own; the test is
  // skipped where mounting is not possible.
  const QString unavailable = TTestMounts::Unavailable();
  if (!unavailable.isEmpty())
    QSKIP(qPrintable(unavailable));
  qputenv("XDG_DATA_HOME", N("data home"));
  QVERIFY(QDir().mkpath(P("drive")));
  TTestMounts mounts;
  QVERIFY(mounts.Tmpfs(P("drive")));
  const QByteArray top = N("drive");
  const QByteArray uid = QByteArray::number(::getuid());
  // A link points off the drive to a folder that would pass where the link is.
  const auto make = [&](const QByteArray& path, const QString& kind, const QByteArray& decoy) {
    // sticky gets 01777, plain and open 0777, the rest 0700. chmod after mkdir sets the mode
    // exactly, since the umask reduces mkdir's mode.
    const mode_t mode = kind == "sticky" ? 01777 : kind == "plain" || kind == "open" ? 0777 : 0700;
    if (kind == "link")
      return ::symlink(decoy.constData(), path.constData()) == 0;
    // An empty kind makes nothing and succeeds. A folder of kind other is handed to nobody after
    // it is made.
    return kind.isEmpty()
           || (::mkdir(path.constData(), 0700) == 0 && ::chmod(path.constData(), mode) == 0
               && (kind != "other" || ::chown(path.constData(), kOtherUser, kOtherUser) == 0));
  };
  const QByteArray sharedDecoy = N("decoys/shared");
  const QByteArray ownDecoy = N("decoys/own");
  // Decoys left by the previous row are removed, so each row starts with fresh ones.
  RemoveNativeTree(N("decoys"));
  QVERIFY(QDir().mkpath(P("decoys")));
  QVERIFY(make(sharedDecoy, "sticky", {}));
  QVERIFY(make(ownDecoy, "mine", {}));
  QVERIFY(make(top + "/.Trash", shared, sharedDecoy));
  QVERIFY(make(top + "/.Trash/" + uid, sharedUid, ownDecoy));
  QVERIFY(make(top + "/.Trash-" + uid, own, ownDecoy));
  QVERIFY(WriteNative(top + "/item/a.txt", "a"));
  const QByteArray homeTrash = N("data home/Trash");

  QString error;
  const bool moved = MoveToTrash(top + "/item", &error);
  // Nothing may be written through a link into a decoy, nor fall back to the trash in the data
  // home.
  QVERIFY(!NativeExists(sharedDecoy + '/' + uid));
  QVERIFY(!NativeExists(ownDecoy + "/files"));
  QVERIFY(!NativeExists(homeTrash + "/files/item"));
  if (expected.isEmpty()) {
    QVERIFY(!moved);
    // A refusal names .Trash-$uid in its error and leaves the item in place. Another user's
    // .Trash-$uid gets no files folder.
    QVERIFY2(error.contains(QFile::decodeName(top + "/.Trash-" + uid)), qPrintable(error));
    QCOMPARE(ReadNative(top + "/item/a.txt"), QByteArray("a"));
    if (own == "other")
      QVERIFY(!NativeExists(top + "/.Trash-" + uid + "/files"));
    return;
  }
  QVERIFY2(moved, qPrintable(error));
  // The expected trash with $uid replaced by the user's id, e.g. .Trash/1000 when the uid is 1000.
  const QByteArray trash = top + '/' + QFile::encodeName(expected).replace("$uid", uid);
  QCOMPARE(ReadNative(trash + "/files/item/a.txt"), QByteArray("a"));
  // Path is relative to the drive's top. The trash in use is owned by the user and private, mode
  // 0700.
  QVERIFY(ReadNative(trash + "/info/item.trashinfo").contains("\nPath=item\n"));
  QCOMPARE(OwnerOf(trash), ::getuid());
  QCOMPARE(ModeOf(trash) & 07777, mode_t(0700));
  // A $uid folder belonging to someone else is passed over untouched.
  if (sharedUid == "other")
    QVERIFY(!NativeExists(top + "/.Trash/" + uid + "/files"));
}

QTEST_GUILESS_MAIN(TestDirOps)
#include "tst_dirops.moc"
