// POSIX back end of the folder operations. Deleting works on directory descriptors
// (openat/unlinkat with O_NOFOLLOW and fstatat without following links), so that a symbolic
// link, or a folder swapped for one while the deletion runs, can never lead it out of the tree.

#include "DirOperations.h"

#include "LangUtils.h"
#include "PathUtils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QByteArray Native(const QString& path)
{
  return QFile::encodeName(path);
}

QString Cause(int err)
{
  return qt_error_string(err);
}

QString PathError(const QString& path, int err)
{
  return QDir::toNativeSeparators(path) + QStringLiteral(": ") + Cause(err);
}

class TFd {
public:
  explicit TFd(int fd = -1) : FFd(fd) {}
  ~TFd()
  {
    if (FFd >= 0)
      ::close(FFd);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int get() const { return FFd; }
  bool valid() const { return FFd >= 0; }
private:
  int FFd;
};

void Fail(TDeleteResult& r, const QString& path, int err)
{
  ++r.Failures;
  if (r.FirstError.isEmpty())
    r.FirstError = PathError(path, err);
}

// Removes the folder `name` inside `parentFd` with all it holds. `dev` is the file system of the
// tree; a folder on another one is a mount point and stays.
void RemoveDirAt(int parentFd, const QByteArray& name, dev_t dev, const QString& display, TDeleteResult& r)
{
  const TFd fd(::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) {
    Fail(r, display, errno);
    return;
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) {
    Fail(r, display, errno);
    return;
  }
  if (st.st_dev != dev) {
    Fail(r, display, EXDEV);
    return;
  }
  if ((st.st_mode & S_IRWXU) != S_IRWXU)
    (void)::fchmod(fd.get(), (st.st_mode & 07777) | S_IRWXU);

  QList<QByteArray> names;
  {
    const int listFd = ::dup(fd.get());
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
      if (listFd >= 0)
        ::close(listFd);
      Fail(r, display, errno);
      return;
    }
    errno = 0;
    while (const dirent* e = ::readdir(dir)) {
      const QByteArray n(e->d_name);
      if (n != "." && n != "..")
        names.append(n);
    }
    const int readErr = errno;
    ::closedir(dir);
    if (readErr != 0) {
      Fail(r, display, readErr);
      return;
    }
  }

  const int failuresBefore = r.Failures;
  for (const QByteArray& n : names) {
    const QString child = display + QLatin1Char('/') + QFile::decodeName(n);
    struct stat cst;
    if (::fstatat(fd.get(), n.constData(), &cst, AT_SYMLINK_NOFOLLOW) != 0) {
      Fail(r, child, errno);
      continue;
    }
    if (S_ISDIR(cst.st_mode)) {
      RemoveDirAt(fd.get(), n, dev, child, r);
    } else if (::unlinkat(fd.get(), n.constData(), 0) == 0) {
      ++r.Files;
    } else {
      Fail(r, child, errno);
    }
  }
  if (r.Failures != failuresBefore)
    return; // what failed is still inside
  if (::unlinkat(parentFd, name.constData(), AT_REMOVEDIR) == 0)
    ++r.Folders;
  else
    Fail(r, display, errno);
}

bool MakeDir(const QString& path, mode_t mode, QString* error)
{
  if (::mkdir(Native(path).constData(), mode) == 0 || errno == EEXIST) {
    struct stat st;
    if (::lstat(Native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode))
      return true;
    if (error)
      *error = PathError(path, errno == 0 || errno == EEXIST ? ENOTDIR : errno);
    return false;
  }
  if (error)
    *error = PathError(path, errno);
  return false;
}

// A trash folder with its "files" and "info" folders, created private to the user.
bool PrepareTrash(const QString& trash, QString* error)
{
  return MakeDir(trash, 0700, error) && MakeDir(trash + QStringLiteral("/files"), 0700, error)
         && MakeDir(trash + QStringLiteral("/info"), 0700, error);
}

// The folder at the top of the file system that holds `path`.
QString TopDirOf(const QString& path, dev_t dev)
{
  QString top = path;
  while (top != QStringLiteral("/")) {
    const QString parent = ParentFolder(top);
    struct stat st;
    if (::stat(Native(parent).constData(), &st) != 0 || st.st_dev != dev)
      break;
    top = parent;
  }
  return top;
}

QString HomeDataDir()
{
  const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
  if (xdg.startsWith(QLatin1Char('/')))
    return QDir::cleanPath(xdg);
  return QDir::homePath() + QStringLiteral("/.local/share");
}

struct TTrashPlace {
  QString Dir;     // the trash folder
  QString TopDir;  // empty for the home trash, which records absolute paths
};

bool FindTrash(const QString& path, dev_t dev, TTrashPlace& place, QString* error)
{
  const QString dataHome = HomeDataDir();
  struct stat st;
  if (::stat(Native(dataHome).constData(), &st) != 0 && errno == ENOENT) {
    if (!CreateFolderPath(dataHome, error))
      return false;
  }
  if (::stat(Native(dataHome).constData(), &st) == 0 && st.st_dev == dev) {
    place.Dir = dataHome + QStringLiteral("/Trash");
    place.TopDir.clear();
    return PrepareTrash(place.Dir, error);
  }
  // Another file system: its own trash at the top, so that the move is a rename.
  const QString top = TopDirOf(path, dev);
  const QString uid = QString::number(::getuid());
  const QString shared = (top == QStringLiteral("/") ? QString() : top) + QStringLiteral("/.Trash");
  if (::lstat(Native(shared).constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
    place.Dir = shared + QLatin1Char('/') + uid;
    place.TopDir = top;
    if (PrepareTrash(place.Dir, nullptr))
      return true;
  }
  place.Dir = (top == QStringLiteral("/") ? QString() : top) + QStringLiteral("/.Trash-") + uid;
  place.TopDir = top;
  if (!PrepareTrash(place.Dir, error))
    return false;
  if (::lstat(Native(place.Dir).constData(), &st) != 0 || st.st_uid != ::getuid()) {
    if (error)
      *error = PathError(place.Dir, EACCES);
    return false;
  }
  return true;
}
} // namespace

bool CreateFolderPath(const QString& path, QString* error)
{
  const QString clean = QDir::cleanPath(path);
  if (clean.isEmpty()) {
    if (error)
      *error = PathError(path, ENOENT);
    return false;
  }
  QString current;
  const QStringList parts = clean.split(QLatin1Char('/'));
  for (int i = 0; i < parts.size(); ++i) {
    if (i == 0 && parts.at(0).isEmpty()) {
      current = QStringLiteral("/");
      continue;
    }
    current = current.isEmpty() || current.endsWith(QLatin1Char('/')) ? current + parts.at(i)
                                                                      : current + QLatin1Char('/') + parts.at(i);
    struct stat st;
    if (::stat(Native(current).constData(), &st) == 0) {
      if (S_ISDIR(st.st_mode))
        continue;
      if (error)
        *error = PathError(current, ENOTDIR);
      return false;
    }
    if (::mkdir(Native(current).constData(), 0777) != 0 && errno != EEXIST) {
      if (error)
        *error = PathError(current, errno);
      return false;
    }
  }
  return true;
}

TDeleteResult DeleteFolderTree(const QString& path)
{
  TDeleteResult r;
  const QString clean = QDir::cleanPath(path);
  if (!clean.startsWith(QLatin1Char('/')) || clean == QStringLiteral("/")) {
    Fail(r, path, EINVAL);
    return r;
  }
  struct stat st;
  if (::lstat(Native(clean).constData(), &st) != 0) {
    Fail(r, clean, errno);
    return r;
  }
  if (S_ISLNK(st.st_mode)) {
    r.WasLink = true;
    if (::unlink(Native(clean).constData()) != 0)
      Fail(r, clean, errno);
    return r;
  }
  if (!S_ISDIR(st.st_mode)) {
    Fail(r, clean, ENOTDIR);
    return r;
  }
  const TFd parent(::open(Native(ParentFolder(clean)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent.valid()) {
    Fail(r, ParentFolder(clean), errno);
    return r;
  }
  const QString name = clean.mid(clean.lastIndexOf(QLatin1Char('/')) + 1);
  RemoveDirAt(parent.get(), Native(name), st.st_dev, clean, r);
  return r;
}

bool MoveToTrash(const QString& path, QString* error)
{
  const QString clean = QDir::cleanPath(path);
  struct stat st;
  if (!clean.startsWith(QLatin1Char('/')) || clean == QStringLiteral("/")) {
    if (error)
      *error = PathError(path, EINVAL);
    return false;
  }
  if (::lstat(Native(clean).constData(), &st) != 0) {
    if (error)
      *error = PathError(clean, errno);
    return false;
  }
  TTrashPlace place;
  if (!FindTrash(clean, st.st_dev, place, error))
    return false;

  // The trash of another file system records the path relative to its top, so that the entry
  // still restores when the drive is mounted elsewhere.
  QString recorded = clean;
  if (!place.TopDir.isEmpty() && place.TopDir != QStringLiteral("/"))
    recorded = clean.mid(place.TopDir.size() + 1);
  const QByteArray info = "[Trash Info]\nPath=" + Native(recorded).toPercentEncoding("/") + "\nDeletionDate="
                          + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + "\n";

  const QString base = clean.mid(clean.lastIndexOf(QLatin1Char('/')) + 1);
  for (int n = 1; n < 10000; ++n) {
    const QString entry = n == 1 ? base : base + QLatin1Char('.') + QString::number(n);
    const QString infoName = place.Dir + QStringLiteral("/info/") + entry + QStringLiteral(".trashinfo");
    const QString target = place.Dir + QStringLiteral("/files/") + entry;
    // The record is made first and exclusively: it reserves the name in the trash.
    const int fd = ::open(Native(infoName).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST)
        continue;
      if (error)
        *error = PathError(infoName, errno);
      return false;
    }
    struct stat tst;
    if (::lstat(Native(target).constData(), &tst) == 0) {
      ::close(fd);
      ::unlink(Native(infoName).constData());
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
      ::unlink(Native(infoName).constData());
      if (error)
        *error = PathError(infoName, err);
      return false;
    }
    if (::rename(Native(clean).constData(), Native(target).constData()) != 0) {
      const int err = errno;
      ::unlink(Native(infoName).constData());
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
