#include "engine/ExtFileStream.h"

#include "engine/FileErrors.h"
#include "engine/PathUtils.h"
#include "foundation/LangUtils.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {
// Linux transfers at most this many bytes in one read or write call.
constexpr int64_t kMaxTransfer = 0x7FFFF000;
// How long a read of a pipe or device waits before it asks whether to give up.
constexpr int kStopCheckMs = 100;

// Repeats `call(offset, length)`, one system call, until `count` bytes are moved, resuming after
// partial transfers and interrupts. A read that returns nothing has met the end of the file; a
// write that takes nothing has found no room on the device.
template <class F>
int Transfer(int64_t count, int64_t& done, bool writing, F call) noexcept
{
  done = 0;
  while (done < count) {
    const ssize_t n = call(done, size_t(std::min(count - done, kMaxTransfer)));
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return errno;
    }
    if (n == 0)
      return writing ? ENOSPC : 0;
    done += n;
  }
  return 0;
}

// The system message, or for a name the file system cannot take, which part is too long.
QString ReasonText(int error, const QString& fileName)
{
  if (error == ENAMETOOLONG) {
    const QString detail = PathLengthError(fileName);
    if (!detail.isEmpty())
      return detail;
  }
  return SystemMessage(error);
}

int OpenByMode(const QString& fileName, uint32_t mode, mode_t rights)
{
  const bool create = mode >= fmCreate;
  int flags = O_CLOEXEC;
  int error = 0;
  if (create) {
    // A planted symbolic link must not redirect a created file elsewhere.
    flags |= O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW;
  } else {
    switch (mode & 3) {
    case fmOpenRead: flags |= O_RDONLY; break;
    case fmOpenWrite: flags |= O_WRONLY; break;
    case fmOpenReadWrite: flags |= O_RDWR; break;
    default: error = EINVAL; break;
    }
  }
  int fd = -1;
  if (!error) {
    do
      fd = ::open(QFile::encodeName(fileName).constData(), flags, rights);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
      error = errno;
  }
  if (error) {
    const QString full = QFileInfo(fileName).absoluteFilePath();
    const QString reason = ReasonText(error, fileName);
    throw EExtFileStreamError(create ? SvFormat("Cannot create file \"%s\". %s", {full, reason})
                                     : SvFormat("Cannot open file \"%s\". %s", {full, reason}),
                              error, fileName);
  }
  return fd;
}
} // namespace

EExtFileStreamError::EExtFileStreamError(const QString& message, int errorCode, const QString& fileName)
    : FMessage(message), FErrorCode(errorCode), FFileName(fileName), FWhat(message.toUtf8())
{
}

EWriteFileStreamError::EWriteFileStreamError(int code, const QString& fileName)
    : FCode(code), FFileName(fileName)
{
  FMessage = SysErrorText(uint32_t(code));
  if (code == ENAMETOOLONG) {
    const QString detail = PathLengthError(fileName);
    if (!detail.isEmpty())
      FMessage += QLatin1Char(' ') + detail;
  }
  FWhat = FMessage.toUtf8();
}

TFdStream::~TFdStream()
{
  if (FHandle >= 0)
    ::close(FHandle);
}

int64_t TFdStream::Seek(int64_t offset, int whence)
{
  return ::lseek(FHandle, offset, whence);
}

int64_t TFdStream::Size() const
{
  struct stat st;
  return ::fstat(FHandle, &st) == 0 ? int64_t(st.st_size) : -1;
}

int64_t TFdStream::DataSize() const
{
  struct stat st;
  if (::fstat(FHandle, &st) != 0 || !S_ISREG(st.st_mode))
    return -1;
  // Their files state 0 or a page size and deliver what the kernel has to say. Having no device
  // of their own, they show a major number of 0; a file on a disk needs no second look.
  struct statfs fs;
  if (major(st.st_dev) == 0 && ::fstatfs(FHandle, &fs) == 0 &&
      (fs.f_type == PROC_SUPER_MAGIC || fs.f_type == SYSFS_MAGIC))
    return -1;
  return int64_t(st.st_size);
}

int TFdStream::Close()
{
  if (FHandle < 0)
    return 0;
  const int r = ::close(FHandle);
  FHandle = -1;
  // After EINTR the descriptor is closed on Linux and must not be closed again.
  return r == 0 || errno == EINTR ? 0 : errno;
}

int TFdStream::ReadFd(void* buffer, int64_t count, int64_t& done) noexcept
{
  char* p = static_cast<char*>(buffer);
  return Transfer(count, done, false, [&](int64_t at, size_t len) { return ::read(FHandle, p + at, len); });
}

int TFdStream::ReadArrived(void* buffer, int64_t count, int64_t& done, const std::function<bool()>& stop) noexcept
{
  done = 0;
  pollfd p{FHandle, POLLIN, 0};
  for (;;) {
    const int ready = ::poll(&p, 1, kStopCheckMs);
    if (ready > 0)
      break;
    if (ready < 0 && errno != EINTR)
      return errno;
    if (stop())
      return ECANCELED;
  }
  for (;;) {
    const ssize_t n = ::read(FHandle, buffer, size_t(std::min(count, kMaxTransfer)));
    if (n >= 0) {
      done = n;
      return 0;
    }
    if (errno != EINTR)
      return errno;
  }
}

int TFdStream::WriteFd(const void* buffer, int64_t count, int64_t& done) noexcept
{
  const char* p = static_cast<const char*>(buffer);
  return Transfer(count, done, true, [&](int64_t at, size_t len) { return ::write(FHandle, p + at, len); });
}

int TFdStream::ReadAt(uint64_t pos, void* buffer, int64_t count, int64_t& done) const noexcept
{
  char* p = static_cast<char*>(buffer);
  return Transfer(count, done, false,
                  [&](int64_t at, size_t len) { return ::pread(FHandle, p + at, len, off_t(pos + uint64_t(at))); });
}

int TFdStream::WriteAt(uint64_t pos, const void* buffer, int64_t count) noexcept
{
  const char* p = static_cast<const char*>(buffer);
  int64_t done;
  return Transfer(count, done, true,
                  [&](int64_t at, size_t len) { return ::pwrite(FHandle, p + at, len, off_t(pos + uint64_t(at))); });
}

int64_t TFdStream::CopyRangeTo(TFdStream& dest, int64_t count) noexcept
{
  for (;;) {
    const ssize_t n = ::copy_file_range(FHandle, nullptr, dest.FHandle, nullptr, size_t(std::min(count, kMaxTransfer)), 0);
    if (n >= 0 || errno != EINTR)
      return n;
  }
}

int64_t TFdStream::FreeSpace() const noexcept
{
  struct statvfs vfs;
  if (::fstatvfs(FHandle, &vfs) != 0)
    return -1;
  return int64_t(vfs.f_bavail) * int64_t(vfs.f_frsize);
}

TExtFileStream::TExtFileStream(const QString& fileName, uint32_t mode, mode_t rights)
    : TFdStream(fileName)
{
  FHandle = OpenByMode(fileName, mode, rights);
}

void TExtFileStream::ReadSequentially() noexcept
{
  ::posix_fadvise(FHandle, 0, 0, POSIX_FADV_SEQUENTIAL);
}

int TExtFileStream::Read(void* buffer, int64_t count, int64_t& readCount) noexcept
{
  const int error = ReadFd(buffer, count, readCount);
  if (error)
    readCount = -1;
  return error;
}

int TExtFileStream::Write(const void* buffer, int64_t count, int64_t& writeCount) noexcept
{
  const int error = WriteFd(buffer, count, writeCount);
  if (error)
    writeCount = -1;
  return error;
}

TWriteFileStream::TWriteFileStream(const QString& fileName, bool overwrite, uint32_t writeMode,
                                   uint32_t /*shareMode*/)
    : TWriteFileStream(AT_FDCWD, QFile::encodeName(fileName), fileName, overwrite, writeMode)
{
}

TWriteFileStream::TWriteFileStream(int dirFd, const QByteArray& name, const QString& fileName, bool overwrite,
                                   uint32_t writeMode)
    : TFdStream(fileName), FWriteThrough(writeMode & wfWriteThrough)
{
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
  flags |= overwrite ? O_TRUNC | O_NOFOLLOW : O_EXCL;
  if (FWriteThrough)
    flags |= O_DSYNC;
  do
    FHandle = ::openat(dirFd, name.constData(), flags, 0666);
  while (FHandle < 0 && errno == EINTR);
  if (FHandle < 0)
    throw EWriteFileStreamError(errno, fileName);
}

int64_t TWriteFileStream::Write(const void* buffer, int64_t count)
{
  int64_t done = 0;
  if (const int error = WriteFd(buffer, count, done))
    throw EWriteFileStreamError(error, FFileName);
  if (FWriteThrough && done > 0) {
    // O_DSYNC has put the block on the medium; dropping the now clean pages makes a later
    // verification read the device instead of the cache.
    const off_t end = ::lseek(FHandle, 0, SEEK_CUR);
    if (end >= done)
      ::posix_fadvise(FHandle, end - done, done, POSIX_FADV_DONTNEED);
  }
  return done;
}

void TWriteFileStream::Flush()
{
  // EINVAL: a special file (such as a device) that has nothing to synchronise.
  if (::fdatasync(FHandle) != 0 && errno != EINVAL)
    throw EWriteFileStreamError(errno, FFileName);
}

TZipStream::TZipStream(const QString& fileName, uint32_t mode)
    : TFdStream(fileName)
{
  FHandle = OpenByMode(fileName, mode, 0666);
}

int64_t TZipStream::Read(void* buffer, int64_t count)
{
  int64_t done = 0;
  if (const int error = ReadFd(buffer, count, done))
    throw EExtFileStreamError(SvFormat("Error reading from \"%s\". %s", {FFileName, SystemMessage(error)}),
                              error, FFileName);
  return done;
}

int64_t TZipStream::Write(const void* buffer, int64_t count)
{
  int64_t done = 0;
  if (const int error = WriteFd(buffer, count, done))
    throw EWriteFileStreamError(error, FFileName);
  return done;
}
