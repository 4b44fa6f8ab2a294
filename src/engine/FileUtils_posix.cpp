/*
 * Turns POSIX stat and statx results into the attribute bits and timestamps the engine uses, and
 * writes them back with utimensat/futimens and chmod/fchmod. The read-only attribute maps to the
 * write permission bits, and every other permission bit is left alone. TTempFile writes under a
 * random hidden name in the destination's folder, and only Commit renames that file onto the
 * destination. Discard, which the destructor also runs, unlinks a temp that was never committed,
 * so a copy that throws leaves the destination as it was. CopyFileWithStamps uses all of these: it
 * opens the source, creates a temp, copies in blocks, stamps the temp and then commits it.
 */
#include "engine/FileUtils.h"

#include "engine/ExtFileStream.h"
#include "engine/FileErrors.h"
#include "engine/PathUtils.h"
#include "foundation/LangUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Used by Checked as the margin a stored time may lie ahead of the clock.
constexpr int64_t kSecondsPerDay = 86400;
// The block size used when the caller passes no positive size is 512 KiB, and any larger request
// is capped at 64 MiB.
constexpr int kDefaultBufSize = 0x80000;
constexpr int kMaxBufSize = 0x4000000;

// Converts to the local 8-bit file name encoding that Qt uses for its own file calls.
QByteArray Enc(const QString& name) { return QFile::encodeName(name); }

// tv_nsec is always below 10^9, so it fits in int32_t.
TFileTime FromTimespec(const struct timespec& ts) { return {int64_t(ts.tv_sec), int32_t(ts.tv_nsec)}; }
TFileTime FromStatx(const struct statx_timestamp& ts) { return {int64_t(ts.tv_sec), int32_t(ts.tv_nsec)}; }
struct timespec ToTimespec(const TFileTime& t) { return {time_t(t.Sec), long(t.NSec)}; }

// A mode of 0444 on a regular file gives faArchive | faReadOnly, and 0644 gives faArchive alone.
// Folders never report read-only, and symlinks never report it either.
uint32_t AttrFromMode(mode_t mode)
{
  if (S_ISLNK(mode))
    return faReparsePoint | faArchive;
  if (S_ISDIR(mode))
    return faDirectory;
  return faArchive | ((mode & S_IWUSR) ? 0u : uint32_t(faReadOnly));
}

// With now.Sec = 1000, a time of 87400 is kept, while 87401 (more than a day ahead) or a time
// gmtime_r cannot break down becomes now.
TFileTime Checked(const TFileTime& t, const TFileTime& now)
{
  return IsCalendarTime(t) && t.Sec <= now.Sec + kSecondsPerDay ? t : now;
}

// Returns 0 or the errno of the failed call. followLink picks stat (follow the link) or lstat
// (describe the link itself).
int StatName(const QString& name, bool followLink, struct stat& st)
{
  const QByteArray n = Enc(name);
  return (followLink ? ::stat(n.constData(), &st) : ::lstat(n.constData(), &st)) == 0 ? 0 : errno;
}

// Always throws, so the callers in CopyFileWithStamps need no return after it.
[[noreturn]] void Fail(const char* pattern, const QString& fileName, int error)
{
  throw ECopyError(SvFormat(pattern, {fileName}), error, fileName);
}

// The access and write times to set: invalid stamps give the current time, and with `checkTime`
// so does a time that is no calendar time or lies more than a day ahead.
void StampTimes(const TFileTimestamps& stamps, bool checkTime, bool copyCreationTime, struct timespec times[2])
{
  // times[0] is the access time and times[1] the modification time, in the order that utimensat
  // and futimens expect.
  const TFileTime now = CurrentFileTime();
  TFileTime access = now, write = now;
  if (stamps.Valid) {
    access = checkTime ? Checked(stamps.LastAccessTime, now) : stamps.LastAccessTime;
    write = checkTime ? Checked(stamps.LastWriteTime, now) : stamps.LastWriteTime;
  }
  times[0] = ToTimespec(access);
  times[1] = ToTimespec(write);
  // Without copyCreationTime, UTIME_OMIT leaves the file's access time as it is and sets only the
  // write time.
  if (!copyCreationTime)
    times[0].tv_nsec = UTIME_OMIT;
}

// The mode that carries the read-only bit of `attr`, or `mode` itself for what keeps its
// permissions: a read-only folder here would refuse new files, which the attribute never means.
mode_t ModeForAttr(mode_t mode, uint32_t attr)
{
  // The result is masked with 07777 so that callers can compare it with st_mode & 07777 and skip
  // chmod when nothing changes.
  if (S_ISLNK(mode) || S_ISDIR(mode))
    return mode & 07777;
  mode_t wanted = mode & 07777;
  // Read-only clears all three write bits, while clearing it restores only the owner's. For
  // example, 0664 with faReadOnly becomes 0444, and 0444 without it becomes 0644.
  if (attr & faReadOnly)
    wanted &= ~mode_t(0222);
  else if (!(mode & S_IWUSR))
    wanted |= S_IWUSR;
  return wanted;
}
} // namespace

TFileTime CurrentFileTime()
{
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return FromTimespec(ts);
}

// Rejects nanoseconds outside 0..999999999, and seconds that gmtime_r cannot turn into a
// broken-down date (for example, a year beyond int).
bool IsCalendarTime(const TFileTime& t)
{
  if (t.NSec < 0 || t.NSec > 999999999)
    return false;
  const time_t s = time_t(t.Sec);
  struct tm tm;
  return gmtime_r(&s, &tm) != nullptr;
}

namespace {
// Describes what statx found at `at` + `path` under the name `name`.
bool StatxFileData(int at, const char* path, int flags, const QString& name, TFileData& data)
{
  // The names are filled in before statx, so a caller still sees FullPath and FileName when the
  // call fails.
  data.Reset();
  data.FullPath = name;
  // With no '/', lastIndexOf gives -1 and the whole name is kept.
  data.FileName = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
  struct statx sx;
  // The birth time is requested, but a file system may not supply it; stx_mask shows whether it
  // did.
  if (::statx(at, path, AT_STATX_SYNC_AS_STAT | flags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
    return false;
  data.FileAttr = AttrFromMode(sx.stx_mode);
  // Folders always report size 0, whatever the file system stores for them.
  data.FileSize = S_ISDIR(sx.stx_mode) ? 0 : int64_t(sx.stx_size);
  TFileTimestamps& ts = data.TimeStamps;
  ts.Valid = true;
  ts.LastWriteTime = FromStatx(sx.stx_mtime);
  ts.LastAccessTime = FromStatx(sx.stx_atime);
  ts.CreationValid = (sx.stx_mask & STATX_BTIME) != 0;
  if (ts.CreationValid)
    ts.CreationTime = FromStatx(sx.stx_btime);
  return true;
}
} // namespace

// Uses a path relative to the working directory, and without AT_SYMLINK_NOFOLLOW it describes the
// target of a symlink.
bool GetFileData(const QString& name, TFileData& data)
{
  return StatxFileData(AT_FDCWD, Enc(name).constData(), 0, name, data);
}

bool GetFileData(int fd, const QString& name, TFileData& data)
{
  // An empty path with AT_EMPTY_PATH describes the open file itself; `name` only labels the
  // result.
  return StatxFileData(fd, "", AT_EMPTY_PATH, name, data);
}

int SetFileTimestamps(const QString& name, const TFileTimestamps& stamps, bool checkTime,
                      bool copyCreationTime, bool followLink)
{
  struct timespec times[2];
  StampTimes(stamps, checkTime, copyCreationTime, times);
  // Without followLink, AT_SYMLINK_NOFOLLOW stamps the link itself rather than its target.
  const int r = ::utimensat(AT_FDCWD, Enc(name).constData(), times, followLink ? 0 : AT_SYMLINK_NOFOLLOW);
  return r == 0 ? 0 : errno;
}

int SetFileTimestamps(int fd, const TFileTimestamps& stamps, bool checkTime, bool copyCreationTime)
{
  struct timespec times[2];
  StampTimes(stamps, checkTime, copyCreationTime, times);
  return ::futimens(fd, times) == 0 ? 0 : errno;
}

int FileGetAttr(const QString& name, uint32_t& attr, bool followLink)
{
  struct stat st;
  if (const int error = StatName(name, followLink, st))
    return error;
  attr = AttrFromMode(st.st_mode);
  return 0;
}

// Returns 0 or an errno. chmod runs only when the mode must change, so a file the caller does not
// own but that already matches succeeds.
int FileSetAttr(const QString& name, uint32_t attr, bool followLink)
{
  struct stat st;
  if (const int error = StatName(name, followLink, st))
    return error;
  const mode_t wanted = ModeForAttr(st.st_mode, attr);
  // chmod follows links, but ModeForAttr returns a link's own mode, so a link never reaches the
  // chmod.
  if (wanted != (st.st_mode & 07777) && ::chmod(Enc(name).constData(), wanted) != 0)
    return errno;
  return 0;
}

int FileSetAttr(int fd, uint32_t attr)
{
  struct stat st;
  if (::fstat(fd, &st) != 0)
    return errno;
  const mode_t wanted = ModeForAttr(st.st_mode, attr);
  if (wanted != (st.st_mode & 07777) && ::fchmod(fd, wanted) != 0)
    return errno;
  return 0;
}

// umask() can only be read by setting it, which would race with files that other threads create
// meanwhile.
uint32_t ProcessUmask()
{
  // The file reports no size, so it is read to its end.
  QByteArray status;
  // Parses the "Umask:" line of the process status file without changing the mask.
  const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0)
      status.append(buf, qsizetype(n));
    ::close(fd);
  }
  // Expects a line such as "Umask:\t0022". mid(6) drops the label, and the value is read in base
  // 8.
  for (const QByteArray& line : status.split('\n')) {
    if (line.startsWith("Umask:")) {
      bool ok = false;
      const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
      if (ok)
        return mask & 0777;
    }
  }
  return 022; // kernels before 4.7; the common default
}

int FileSetUnixPermissions(const QString& name, uint32_t unixMode)
{
  // Applies the umask as file creation would. unixMode 0777 with umask 022 gives 0755. The status
  // file is read again on each call.
  const mode_t wanted = mode_t(unixMode & 0777 & ~ProcessUmask());
  return ::chmod(Enc(name).constData(), wanted) == 0 ? 0 : errno;
}

int FileSetUnixPermissions(int fd, uint32_t unixMode, uint32_t mask)
{
  // The caller supplies the mask, so no status file is read.
  return ::fchmod(fd, mode_t(unixMode & 0777 & ~mask)) == 0 ? 0 : errno;
}

// setBits are applied before clearBits, so a bit in both ends up cleared. No write happens when
// the attributes already match.
int FileChangeAttr(const QString& name, uint32_t setBits, uint32_t clearBits, bool followLink)
{
  uint32_t attr = 0;
  if (const int error = FileGetAttr(name, attr, followLink))
    return error;
  const uint32_t wanted = (attr | setBits) & ~clearBits;
  return wanted == attr ? 0 : FileSetAttr(name, wanted, followLink);
}

// The temp sits in the destination's own folder, so the later rename never crosses file systems.
// The leading dot hides it, and 64 random bits in base 36 make collisions rare.
QString TempNameBeside(const QString& dest)
{
  const QString folder = QFileInfo(dest).path();
  const quint64 r = QRandomGenerator::system()->generate64();
  return folder + QLatin1String("/.sv") + QString::number(r, 36) + QLatin1String(".tmp");
}

TTempFile::TTempFile() = default;

TTempFile::~TTempFile()
{
  Discard();
}

TWriteFileStream& TTempFile::Create(const QString& dest, uint32_t writeMode, bool destMayExist, const TFolderRef& dir,
                                    TDestFolder* known)
{
  // A second Create first removes any temp from an earlier one.
  Discard();
  FDir = dir ? dir : TFolderHandle::WholePaths();
  // With no TDestFolder or no folder ref, there is nothing to refresh, so the ENOENT retry is
  // allowed at most once and only when both are given.
  bool refreshed = !known || !dir;
  // Each pass tries a fresh random name until a stream opens. The refresh pass also counts toward
  // `attempt`.
  for (int attempt = 0; !FStream; ++attempt) {
    const QString name = TempNameBeside(dest);
    const QByteArray rel = FDir->NameOf(name);
    try {
      FStream = std::make_unique<TWriteFileStream>(FDir->Fd(), rel, name, false, writeMode);
      FName = name;
      FRel = rel;
    } catch (const EWriteFileStreamError& e) {
      if (e.Code() == ENOENT && !refreshed) {
        // The folder was removed since it was opened: it is found (or made) again.
        refreshed = true;
        TFolderRef fresh;
        QString ignored;
        if (known->Refresh(FDir, fresh, ignored) != 0)
          throw;
        FDir = std::move(fresh);
        continue;
      }
      // A name collision (EEXIST) retries with a new name until `attempt` reaches 100. Any other
      // error propagates.
      if (e.Code() != EEXIST || attempt >= 100)
        throw;
    }
  }
  // FReplacesFile records whether a regular file was at `dest` when the temp was made.
  FReplacesFile = false;
  struct stat dst;
  // fstatat with flags 0 follows a symlink at `dest`. Only a regular file passes its permission
  // bits and owner on to the temp.
  if (destMayExist && ::fstatat(FDir->Fd(), FDir->NameOf(dest).constData(), &dst, 0) == 0 && S_ISREG(dst.st_mode)) {
    FReplacesFile = true;
    // Taking the owner only works for a privileged user and is not required.
    ::fchmod(FStream->Handle(), dst.st_mode & 0777);
    if (dst.st_uid != ::geteuid() || dst.st_gid != ::getegid()) {
      // The fchown result is ignored, so a failed change of owner leaves the temp as it is.
      [[maybe_unused]] const int ignored = ::fchown(FStream->Handle(), dst.st_uid, dst.st_gid);
    }
  }
  return *FStream;
}

int TTempFile::Close()
{
  // Returns 0 when no stream was created.
  return FStream ? FStream->Close() : 0;
}

// Returns 0 or an errno. After success the temp state is dropped, so neither Discard nor the
// destructor unlinks the file now at `dest`.
int TTempFile::Commit(const QString& dest, bool replace)
{
  // ENOENT means no temp exists, because Create never succeeded or the temp was already committed
  // or discarded.
  if (FName.isEmpty())
    return ENOENT;
  const int at = FDir->Fd();
  const char* from = FRel.constData();
  const QByteArray toName = FDir->NameOf(dest);
  const char* to = toName.constData();
  int r;
  // With `replace`, renameat replaces an existing destination in one step.
  if (replace) {
    r = ::renameat(at, from, at, to);
  } else {
    // RENAME_NOREPLACE fails with EEXIST when `dest` exists. EINVAL or ENOSYS means the flag or
    // the call is not supported here.
    r = ::renameat2(at, from, at, to, RENAME_NOREPLACE);
    if (r != 0 && (errno == EINVAL || errno == ENOSYS)) {
      // File systems without the flag: a hard link fails on an existing name just as well.
      r = ::linkat(at, from, at, to, 0);
      // After the link, both names refer to the file, and unlinking the temp leaves only `dest`.
      if (r == 0) {
        ::unlinkat(at, from, 0);
      } else if (errno != EEXIST) {
        // Nor hard links (FAT): only a look before the rename is left.
        struct stat st;
        // AT_SYMLINK_NOFOLLOW counts a dangling link as an existing name. Setting errno makes the
        // caller see EEXIST while r stays nonzero.
        if (::fstatat(at, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
          errno = EEXIST;
        } else {
          r = ::renameat(at, from, at, to);
        }
      }
    }
  }
  if (r != 0)
    return errno;
  // The stream is released first; FName is cleared so Discard will not unlink the committed file.
  FStream.reset();
  FName.clear();
  FDir.reset();
  return 0;
}

// Safe to call repeatedly or with no temp; errors from unlinkat are ignored.
void TTempFile::Discard()
{
  FStream.reset();
  if (!FName.isEmpty())
    ::unlinkat(FDir->Fd(), FRel.constData(), 0);
  FName.clear();
  FDir.reset();
}

void CopyFileWithStamps(const QString& source, const QString& dest, int64_t attr, int bufSize)
{
  // An empty destination is reported as ENOENT against the source's name.
  if (dest.isEmpty())
    Fail("File not found: \"%s\"", source, ENOENT);
  std::unique_ptr<TExtFileStream> in;
  try {
    in = std::make_unique<TExtFileStream>(source, fmOpenRead | fmShareDenyNone);
  } catch (const EExtFileStreamError& e) {
    if (e.ErrorCode() == ENOENT)
      Fail("File not found: \"%s\"", source, ENOENT);
    Fail("Error opening \"%s\"", source, e.ErrorCode());
  }
  in->ReadSequentially();
  struct stat src;
  if (::fstat(in->Handle(), &src) != 0)
    Fail("Error opening \"%s\"", source, errno);
  // Folders are refused with EISDIR before any temp is created.
  if (S_ISDIR(src.st_mode))
    Fail("Error opening \"%s\"", source, EISDIR);
  struct stat dst;
  // If `dest` is the same file (same device and inode, links followed), copying would truncate the
  // source, so nothing is done.
  if (::stat(Enc(dest).constData(), &dst) == 0 && dst.st_dev == src.st_dev && dst.st_ino == src.st_ino)
    return;

  TTempFile temp;
  TWriteFileStream* out = nullptr;
  try {
    out = &temp.Create(dest, wfNormal);
  } catch (const EWriteFileStreamError& e) {
    Fail("Error creating \"%s\"", dest, e.Code());
  }

  // bufSize 0 gives 512 KiB, and a request for 100 MiB gives 64 MiB.
  const int size = bufSize <= 0 ? kDefaultBufSize : qMin(bufSize, kMaxBufSize);
  const std::unique_ptr<char[]> buffer(new char[size_t(size)]);
  int64_t total = 0;
  // A short read ends the loop. A 512 KiB file read with a 512 KiB buffer needs a second read that
  // returns 0.
  for (;;) {
    int64_t n = 0;
    if (const int error = in->Read(buffer.get(), size, n))
      Fail("Error reading from \"%s\"", source, error);
    if (n > 0) {
      try {
        out->Write(buffer.get(), n);
      } catch (const EWriteFileStreamError& e) {
        Fail("Error writing to \"%s\"", dest, e.Code());
      }
      total += n;
    }
    if (n < size)
      break;
  }
  // A source that ends before the size it had when opened was cut short while being copied.
  if (S_ISREG(src.st_mode) && total < int64_t(src.st_size))
    Fail("Error reading from \"%s\"", source, ENODATA);
  try {
    out->Flush();
  } catch (const EWriteFileStreamError& e) {
    Fail("Error writing to \"%s\"", dest, e.Code());
  }
  if (const int error = temp.Close())
    Fail("Error writing to \"%s\"", dest, error);

  // Only the write time is copied, with checkTime on; because copyCreationTime is false, the
  // temp's access time stays as it is.
  TFileTimestamps stamps;
  stamps.Valid = true;
  stamps.LastWriteTime = FromTimespec(src.st_mtim);
  if (const int error = SetFileTimestamps(temp.Name(), stamps, true, false, false))
    Fail("Error setting timestamps of \"%s\"", dest, error);
  // A negative `attr` derives the attributes from the source mode, so a source without owner write
  // gives a read-only copy.
  if (const int error = FileSetAttr(temp.Name(), attr < 0 ? AttrFromMode(src.st_mode) : uint32_t(attr), false))
    Fail("Error setting attributes of \"%s\"", dest, error);
  // The copy replaces `dest` only after its data, times and attributes are all in place.
  if (const int error = temp.Commit(dest, true))
    Fail("Error creating \"%s\"", dest, error);
}

TPathKind PathKind(const QString& name)
{
  return PathKind(*TFolderHandle::WholePaths(), name);
}

// fstatat does not follow links, so a symlink to a file is pkOther. Any stat failure, not only a
// missing name, gives pkNone.
TPathKind PathKind(const TFolderHandle& dir, const QString& name)
{
  struct stat st;
  if (::fstatat(dir.Fd(), dir.NameOf(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return pkNone;
  return S_ISREG(st.st_mode) ? pkFile : S_ISDIR(st.st_mode) ? pkFolder : pkOther;
}

// `path` is set only on ceSuccess. `detail` and the return code come from TDestFolder::Reach.
int WalkFoldersUnder(const QString& destDir, const QStringList& folders, QString& path, QString& detail)
{
  TDestFolder dest(destDir);
  TFolderRef dir;
  const int r = dest.Reach(folders, dir, detail);
  if (r == ceSuccess)
    path = dir->Path();
  return r;
}
