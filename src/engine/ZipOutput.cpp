#include "ZipOutput.h"

#include "ExtFileStream.h"
#include "FileErrors.h"
#include "LangUtils.h"
#include "PathUtils.h"
#include "ZipFormat.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

QByteArray Enc(const QString& name) { return QFile::encodeName(name); }

QString RealPath(const QString& path)
{
  char* real = ::realpath(Enc(path).constData(), nullptr);
  if (!real)
    return QString();
  const QString r = QFile::decodeName(real);
  std::free(real);
  return r;
}

int OpenFolder(const QString& path)
{
  return ::open(Enc(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int CannotOpen(const QString& folder, int error, QString& detail)
{
  detail = SvFormat("Cannot open folder \"%s\". %s", {folder, SystemMessage(error)});
  return ceCreateDir;
}

// Walks `folders` down from the destination folder, creating what is missing. Each step opens
// the next folder relative to the one reached, without following a link; a link is followed
// only when its target lies inside the destination. `path` receives the real path reached.
int WalkUnder(const QString& destDir, const QStringList& folders, QString& path, QString& detail)
{
  const QString root = RealPath(destDir);
  int cur = root.isEmpty() ? -1 : OpenFolder(root);
  if (cur < 0)
    return CannotOpen(destDir, errno, detail);
  QString curPath = root;
  for (const QString& name : folders) {
    const QByteArray n = Enc(name);
    const QString nextPath = AddPath(curPath, name);
    if (::mkdirat(cur, n.constData(), 0777) != 0 && errno != EEXIST) {
      detail = SvFormat("Cannot create folder \"%s\". %s", {nextPath, SystemMessage(errno)});
      ::close(cur);
      return ceCreateDir;
    }
    int next = ::openat(cur, n.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    QString reached = nextPath;
    if (next < 0) {
      const int error = errno;
      struct stat st;
      const bool link = ::fstatat(cur, n.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
      if (link) {
        reached = RealPath(nextPath);
        if (reached.isEmpty() || !IsSubPath(root, reached)) {
          detail = SvFormat("\"%s\" is a symbolic link that leads out of \"%s\"", {nextPath, destDir});
          ::close(cur);
          return ceExtract;
        }
        next = OpenFolder(reached);
      }
      if (next < 0) {
        ::close(cur);
        if (link || error == ENOTDIR) {
          detail = SvFormat("\"%s\" is not a folder", {nextPath});
          return ceExtract;
        }
        return CannotOpen(nextPath, error, detail);
      }
    }
    ::close(cur);
    cur = next;
    curPath = reached;
  }
  ::close(cur);
  path = curPath;
  return ceSuccess;
}

} // namespace

int TZipOutFile::CreateTemp(const QString& path)
{
  FPath = path;
  try {
    FTemp.Create(path, wfNormal | wfSequentialScan);
  } catch (const EWriteFileStreamError& e) {
    FDetail = SvFormat("Cannot create file \"%s\". %s", {path, e.Message()});
    return ceCreate;
  }
  return ceSuccess;
}

int TZipOutFile::Open(const QString& destName)
{
  if (QFileInfo(destName).fileName().isEmpty()) {
    FDetail = SvFormat("Cannot create file \"%s\". %s", {destName, SystemMessage(EISDIR)});
    return ceCreate;
  }
  return CreateTemp(destName);
}

int TZipOutFile::OpenUnder(const QString& destDir, const QString& relative)
{
  QStringList parts = relative.split(QLatin1Char('/'));
  const QString leaf = parts.takeLast();
  QString folder;
  const int r = WalkUnder(destDir, parts, folder, FDetail);
  return r == ceSuccess ? CreateTemp(AddPath(folder, leaf)) : r;
}

int TZipOutFile::MakeFolderUnder(const QString& destDir, const QString& relative, QString& detail)
{
  QString folder;
  return WalkUnder(destDir, relative.split(QLatin1Char('/')), folder, detail);
}

int64_t TZipOutFile::FreeSpace() const
{
  struct statvfs vfs;
  if (!FTemp.Stream() || ::fstatvfs(FTemp.Stream()->Handle(), &vfs) != 0)
    return -1;
  return int64_t(vfs.f_bavail) * int64_t(vfs.f_frsize);
}

bool TZipOutFile::Write(const void* buf, size_t len)
{
  try {
    FTemp.Stream()->Write(buf, int64_t(len));
  } catch (const EWriteFileStreamError& e) {
    FWriteError = e.Code();
    return false;
  }
  return true;
}

bool TZipOutFile::WriteAt(uint64_t offset, const void* buf, size_t len)
{
  const char* p = static_cast<const char*>(buf);
  while (len) {
    const ssize_t n = ::pwrite(FTemp.Stream()->Handle(), p, len, off_t(offset));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      FWriteError = n < 0 ? errno : ENOSPC;
      return false;
    }
    p += n;
    offset += uint64_t(n);
    len -= size_t(n);
  }
  return true;
}

int TZipOutFile::Commit(const TFileTimestamps& stamps, uint32_t attr)
{
  if (!FTemp.Stream())
    return ceCreate;
  // A file that replaces another must be on the medium before the rename, or a crash could
  // leave neither.
  struct stat st;
  try {
    if (::lstat(Enc(FPath).constData(), &st) == 0 && S_ISREG(st.st_mode))
      FTemp.Stream()->Flush();
  } catch (const EWriteFileStreamError& e) {
    FDetail = e.Message();
    return WriteFailureCode(e.Code());
  }
  if (const int error = FTemp.Close()) {
    FDetail = SysErrorText(StoredSysError(uint32_t(error)));
    return WriteFailureCode(error);
  }
  int warning = ceSuccess;
  const QString temp = FTemp.Name();
  if (stamps.Valid) {
    if (const int error = SetFileTimestamps(temp, stamps, true, false, false)) {
      warning = ceTimestamp;
      FDetail = SysErrorText(StoredSysError(uint32_t(error)));
    }
  }
  if (const int error = FileSetAttr(temp, attr, false); error && warning == ceSuccess) {
    warning = ceAttributes;
    FDetail = SysErrorText(StoredSysError(uint32_t(error)));
  }
  if (const int error = FTemp.Commit(FPath, true)) {
    FDetail = SvFormat("Cannot rename \"%s\" to \"%s\". %s", {temp, FPath, SystemMessage(error)});
    return error == EISDIR || error == ENOTEMPTY ? ceExtract : ceRename;
  }
  return warning;
}

void TZipOutFile::Discard()
{
  FTemp.Discard();
}
