// POSIX back end of the folder operations. Deleting and trashing work on directory descriptors
// (openat/unlinkat/renameat with O_NOFOLLOW, statx without following links), so that a symbolic
// link, or a folder swapped for one while the work runs, can never lead them out of the tree or
// into a folder that someone else controls.

#include "dialogs/DirOperations_unix.h"
#include "dialogs/DirOperations.h"

#include "engine/PathUtils.h"
#include "foundation/LangUtils.h"
#include "foundation/UserFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// What every statx call here asks for: kind, rights, owner and the mount.
constexpr unsigned kStatxMask = STATX_TYPE | STATX_MODE | STATX_UID | STATX_MNT_ID;

// A path's bytes map one to one onto the first 256 code points, where "/" and "." keep their
// meaning: the text rules of PathUtils run on them unchanged this way.
QString AsText(const QByteArray& path)
{
  return QString::fromLatin1(path);
}

QString PathError(const QByteArray& path, int err)
{
  return QDir::toNativeSeparators(QFile::decodeName(path)) + QStringLiteral(": ") + qt_error_string(err);
}

class TFd {
public:
  explicit TFd(int fd = -1) : FFd(fd) {}
  ~TFd() { reset(); }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  void reset(int fd = -1)
  {
    if (FFd >= 0)
      ::close(FFd);
    FFd = fd;
  }
  int get() const { return FFd; }
  bool valid() const { return FFd >= 0; }
private:
  int FFd;
};

bool StatAt(int dirFd, const char* name, int flags, struct statx& st)
{
  return ::statx(dirFd, name, flags | AT_STATX_SYNC_AS_STAT, kStatxMask, &st) == 0;
}

// The names in the open folder `fd`, "." and ".." left out. Returns 0, or the error that ended
// the reading; `names` then holds what was read before it.
int ReadNames(int fd, QList<QByteArray>& names)
{
  const int listFd = ::dup(fd);
  DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
  if (!dir) {
    const int err = errno;
    if (listFd >= 0)
      ::close(listFd);
    return err;
  }
  errno = 0;
  while (const dirent* e = ::readdir(dir)) {
    const QByteArray n(e->d_name);
    if (n != "." && n != "..")
      names.append(n);
  }
  const int err = errno;
  ::closedir(dir);
  return err;
}

void Fail(TDeleteResult& r, const QString& message)
{
  ++r.Failures;
  if (r.FirstError.isEmpty())
    r.FirstError = message;
}

void Fail(TDeleteResult& r, const QByteArray& path, int err)
{
  Fail(r, PathError(path, err));
}

// Opens the folder `name` in `parentFd` to delete what it holds. A folder of the user's that the
// user may not read, enter or change gets these rights first: opening and emptying it need them,
// and it goes anyway. Should the folder have been swapped for a link since `before` was taken,
// AT_SYMLINK_NOFOLLOW leaves the link's target alone.
int OpenForDeleting(int parentFd, const QByteArray& name, const struct statx& before)
{
  if (before.stx_uid == ::geteuid() && (before.stx_mode & S_IRWXU) != S_IRWXU)
    (void)::fchmodat(parentFd, name.constData(), (before.stx_mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW);
  return ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Removes the folder `name` inside `parentFd` with all it holds. `before` is the folder as seen
// without following links, `tree` the top of the tree (null for the top itself): a folder on
// another mount is a mount point and stays, rights and all.
void RemoveDirAt(int parentFd, const QByteArray& name, const struct statx& before, const struct statx* tree,
                 const QByteArray& path, TDeleteResult& r)
{
  const auto mountedHere = [&](const struct statx& st) {
    if (!tree || SameMount(*tree, st))
      return false;
    Fail(r, SvFormat("%s: a mount point; what is mounted there was left as it is", {QFile::decodeName(path)}));
    return true;
  };
  if (mountedHere(before))
    return;
  const TFd fd(OpenForDeleting(parentFd, name, before));
  struct statx self;
  if (!fd.valid() || !StatAt(fd.get(), "", AT_EMPTY_PATH, self)) {
    Fail(r, path, errno);
    return;
  }
  if (mountedHere(self)) // mounted since `before`
    return;
  QList<QByteArray> names;
  if (const int err = ReadNames(fd.get(), names)) {
    Fail(r, path, err);
    return;
  }

  const int failuresBefore = r.Failures;
  for (const QByteArray& n : names) {
    const QByteArray child = path + '/' + n;
    struct statx st;
    if (!StatAt(fd.get(), n.constData(), AT_SYMLINK_NOFOLLOW, st))
      Fail(r, child, errno);
    else if (S_ISDIR(st.stx_mode))
      RemoveDirAt(fd.get(), n, st, tree ? tree : &self, child, r);
    else if (::unlinkat(fd.get(), n.constData(), 0) == 0)
      ++r.Files;
    else
      Fail(r, child, errno);
  }
  if (r.Failures != failuresBefore)
    return; // what failed is still inside
  if (::unlinkat(parentFd, name.constData(), AT_REMOVEDIR) == 0)
    ++r.Folders;
  else
    Fail(r, path, errno);
}

// Opens the folder `name` in `atFd`, made private to the user when missing; never through a link.
int OpenPrivateFolderAt(int atFd, const char* name)
{
  if (::mkdirat(atFd, name, 0700) != 0 && errno != EEXIST)
    return -1;
  return ::openat(atFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

struct TTrashPlace {
  QByteArray Dir;    // the trash folder
  QByteArray TopDir; // empty for the home trash, which records absolute paths
  TFd Files;         // its "files" and "info" folders
  TFd Info;
};

QString UnsafeTrash(const QByteArray& path)
{
  return SvFormat("\"%s\" cannot take the trash: it must be a folder of your own that only you may open.",
                  {QFile::decodeName(path)});
}

// Opens the trash folder `name` in `atFd` (`path` in messages) with its "files" and "info"
// folders, making what is missing. `own`: the folder lies where others may make folders too, so
// it must be a real folder of the user's that no one else may enter.
bool OpenTrash(int atFd, const QByteArray& name, const QByteArray& path, bool own, TTrashPlace& place, QString* error)
{
  const TFd dir(OpenPrivateFolderAt(atFd, name.constData()));
  if (!dir.valid()) {
    if (error)
      *error = own && (errno == ELOOP || errno == ENOTDIR) ? UnsafeTrash(path) : PathError(path, errno);
    return false;
  }
  struct stat st;
  if (own && (::fstat(dir.get(), &st) != 0 || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)) {
    if (error)
      *error = UnsafeTrash(path);
    return false;
  }
  const auto openSub = [&](TFd& fd, const char* sub) {
    fd.reset(OpenPrivateFolderAt(dir.get(), sub));
    if (!fd.valid() && error)
      *error = PathError(path + '/' + sub, errno);
    return fd.valid();
  };
  if (!openSub(place.Files, "files") || !openSub(place.Info, "info"))
    return false;
  place.Dir = path;
  return true;
}

// The folder at the top of the mount that holds `item` (at `path`).
QByteArray TopDirOf(const QByteArray& path, const struct statx& item)
{
  QByteArray top = path;
  while (top != "/") {
    const QByteArray parent = NativeParentFolder(top);
    struct statx st;
    if (!StatAt(AT_FDCWD, parent.constData(), 0, st) || !SameMount(item, st))
      break;
    top = parent;
  }
  return top;
}

QByteArray HomeDataDir()
{
  return QFile::encodeName(UserFolder(TUserFolder::ufData));
}

bool FindTrash(const QByteArray& path, const struct statx& item, TTrashPlace& place, QString* error)
{
  // Without a home folder there is no home trash; the one of the item's mount may still do.
  const QByteArray dataHome = HomeDataDir();
  struct statx home;
  if (!dataHome.isEmpty() && !StatAt(AT_FDCWD, dataHome.constData(), 0, home) && errno == ENOENT) {
    if (!CreateFolderPath(dataHome, error))
      return false;
  }
  if (!dataHome.isEmpty() && StatAt(AT_FDCWD, dataHome.constData(), 0, home) && SameMount(home, item)) {
    const QByteArray trash = dataHome + "/Trash";
    return OpenTrash(AT_FDCWD, trash, trash, false, place, error);
  }
  // Another mount: a trash at its top, so that the move is a rename. The shared ".Trash" counts
  // only as a real folder with the sticky bit, so that no one can take away or swap what the
  // other users keep in it; else, or when the user's folder in it is unfit, ".Trash-<uid>".
  const QByteArray top = TopDirOf(path, item);
  const QByteArray prefix = top == "/" ? QByteArray() : top;
  const QByteArray uid = QByteArray::number(::getuid());
  place.TopDir = top;
  const QByteArray shared = prefix + "/.Trash";
  const TFd sharedFd(::open(shared.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st;
  if (sharedFd.valid() && ::fstat(sharedFd.get(), &st) == 0 && (st.st_mode & S_ISVTX)
      && OpenTrash(sharedFd.get(), uid, shared + '/' + uid, true, place, nullptr))
    return true;
  const QByteArray own = prefix + "/.Trash-" + uid;
  return OpenTrash(AT_FDCWD, own, own, true, place, error);
}
} // namespace

QByteArray CleanNativePath(const QByteArray& path)
{
  return QDir::cleanPath(AsText(path)).toLatin1();
}

QByteArray NativeParentFolder(const QByteArray& path)
{
  return ParentFolder(AsText(path)).toLatin1();
}

bool IsNativeSubPath(const QByteArray& dir, const QByteArray& path)
{
  return IsSubPath(AsText(dir), AsText(path));
}

bool SameMount(const struct statx& tree, const struct statx& entry)
{
  return (tree.stx_mask & STATX_MNT_ID) && (entry.stx_mask & STATX_MNT_ID) && tree.stx_mnt_id == entry.stx_mnt_id;
}

bool CreateFolderPath(const QByteArray& path, QString* error)
{
  const QByteArray clean = CleanNativePath(path);
  if (clean.isEmpty()) {
    if (error)
      *error = PathError(path, ENOENT);
    return false;
  }
  QByteArray current;
  const QList<QByteArray> parts = clean.split('/');
  for (qsizetype i = 0; i < parts.size(); ++i) {
    if (i == 0 && parts.at(0).isEmpty()) {
      current = "/";
      continue;
    }
    current = current.isEmpty() || current.endsWith('/') ? current + parts.at(i) : current + '/' + parts.at(i);
    struct stat st;
    if (::stat(current.constData(), &st) == 0) {
      if (S_ISDIR(st.st_mode))
        continue;
      if (error)
        *error = PathError(current, ENOTDIR);
      return false;
    }
    if (::mkdir(current.constData(), 0777) != 0 && errno != EEXIST) {
      if (error)
        *error = PathError(current, errno);
      return false;
    }
  }
  return true;
}

QList<TDirEntry> ReadFolder(const QByteArray& path, bool hidden)
{
  QList<TDirEntry> entries;
  const TFd fd(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid())
    return entries;
  QList<QByteArray> names;
  (void)ReadNames(fd.get(), names);
  for (const QByteArray& n : names) {
    if (!hidden && n.startsWith('.'))
      continue;
    TDirEntry e;
    e.Name = n;
    struct stat st;
    if (::fstatat(fd.get(), n.constData(), &st, 0) != 0)
      e.Special = true; // a link to nothing
    else if (S_ISDIR(st.st_mode))
      e.Folder = true;
    else if (S_ISREG(st.st_mode))
      e.Size = st.st_size;
    else
      e.Special = true;
    entries.append(e);
  }
  return entries;
}

TDeleteResult DeleteFolderTree(const QByteArray& path)
{
  TDeleteResult r;
  const QByteArray clean = CleanNativePath(path);
  if (!clean.startsWith('/') || clean == "/") {
    Fail(r, path, EINVAL);
    return r;
  }
  // O_PATH: removing entries needs the right to change the parent, not to read it.
  const TFd parent(::open(NativeParentFolder(clean).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  const QByteArray name = clean.mid(clean.lastIndexOf('/') + 1);
  struct statx st;
  if (!parent.valid() || !StatAt(parent.get(), name.constData(), AT_SYMLINK_NOFOLLOW, st)) {
    Fail(r, clean, errno);
    return r;
  }
  if (S_ISLNK(st.stx_mode)) {
    r.WasLink = true;
    if (::unlinkat(parent.get(), name.constData(), 0) != 0)
      Fail(r, clean, errno);
    return r;
  }
  if (!S_ISDIR(st.stx_mode)) {
    Fail(r, clean, ENOTDIR);
    return r;
  }
  RemoveDirAt(parent.get(), name, st, nullptr, clean, r);
  return r;
}

bool MoveToTrash(const QByteArray& path, QString* error)
{
  const QByteArray clean = CleanNativePath(path);
  if (!clean.startsWith('/') || clean == "/") {
    if (error)
      *error = PathError(path, EINVAL);
    return false;
  }
  struct statx st;
  if (!StatAt(AT_FDCWD, clean.constData(), AT_SYMLINK_NOFOLLOW, st)) {
    if (error)
      *error = PathError(clean, errno);
    return false;
  }
  TTrashPlace place;
  if (!FindTrash(clean, st, place, error))
    return false;

  // The trash of another file system records the path relative to its top, so that the entry
  // still restores when the drive is mounted elsewhere.
  QByteArray recorded = clean;
  if (!place.TopDir.isEmpty() && place.TopDir != "/")
    recorded = clean.mid(place.TopDir.size() + 1);
  const QByteArray info = "[Trash Info]\nPath=" + recorded.toPercentEncoding("/") + "\nDeletionDate="
                          + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + "\n";

  const QByteArray base = clean.mid(clean.lastIndexOf('/') + 1);
  for (int n = 1; n < 10000; ++n) {
    const QByteArray entry = n == 1 ? base : base + '.' + QByteArray::number(n);
    const QByteArray infoName = entry + ".trashinfo";
    // The record is made first and exclusively: it reserves the name in the trash.
    const int fd = ::openat(place.Info.get(), infoName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST)
        continue;
      if (error)
        *error = PathError(place.Dir + "/info/" + infoName, errno);
      return false;
    }
    struct stat tst;
    if (::fstatat(place.Files.get(), entry.constData(), &tst, AT_SYMLINK_NOFOLLOW) == 0) {
      ::close(fd);
      ::unlinkat(place.Info.get(), infoName.constData(), 0);
      continue;
    }
    qsizetype written = 0;
    while (written < info.size()) {
      const ssize_t w = ::write(fd, info.constData() + written, static_cast<size_t>(info.size() - written));
      if (w < 0 && errno == EINTR)
        continue;
      if (w <= 0)
        break;
      written += w;
    }
    const int writeErr = written == info.size() ? 0 : (errno ? errno : EIO);
    if (::close(fd) != 0 || writeErr != 0) {
      const int err = writeErr ? writeErr : errno;
      ::unlinkat(place.Info.get(), infoName.constData(), 0);
      if (error)
        *error = PathError(place.Dir + "/info/" + infoName, err);
      return false;
    }
    if (::renameat(AT_FDCWD, clean.constData(), place.Files.get(), entry.constData()) != 0) {
      const int err = errno;
      ::unlinkat(place.Info.get(), infoName.constData(), 0);
      if (error)
        *error = PathError(clean, err);
      return false;
    }
    return true;
  }
  if (error)
    *error = PathError(place.Dir, EEXIST);
  return false;
}
