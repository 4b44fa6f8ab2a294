/*
 * Lists a folder through an opened directory descriptor and describes each entry with fstatat
 * relative to that descriptor, looking the link itself up first. A link is then followed once to
 * classify its target, and only a link to a regular file takes the target's size and time.
 */
#include "restore/ScanFolder.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Names are nearly always plain ASCII, which needs no UTF-8 decoder and no check.
bool IsAscii(const char* s, size_t n)
{
  for (size_t i = 0; i < n; ++i)
    if (static_cast<unsigned char>(s[i]) >= 0x80)
      return false;
  return true;
}

TScanKind KindOf(mode_t mode)
{
  if (S_ISREG(mode))
    return skFile;
  if (S_ISDIR(mode))
    return skFolder;
  return skSpecial;
}

// Describes `name` in the folder `fd`; false when it is gone.
bool Describe(int fd, const char* name, TScanEntry& e)
{
  struct stat st;
  if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
    return false;
  const size_t len = std::strlen(name);
  if (IsAscii(name, len)) {
    e.Name = QString::fromLatin1(name, qsizetype(len));
  } else {
    e.Name = QString::fromUtf8(name, qsizetype(len));
    // Bytes that are not valid UTF-8 do not survive decoding and re-encoding unchanged. Such an
    // entry keeps a size of zero and no time.
    if (e.Name.toUtf8() != QByteArrayView(name, qsizetype(len))) {
      e.Kind = skUndecodable;
      return true;
    }
  }
  if (S_ISLNK(st.st_mode)) {
    struct stat target;
    // Following the link fails when it leads nowhere, which makes the entry special.
    if (::fstatat(fd, name, &target, 0) != 0)
      e.Kind = skSpecial;
    else
      e.Kind = S_ISDIR(target.st_mode) ? skFolderLink : KindOf(target.st_mode);
    // Any other kind of link keeps its own time and gets a size of 0.
    if (e.Kind == skFile)
      st = target;
  } else {
    e.Kind = KindOf(st.st_mode);
  }
  e.Size = e.Kind == skFile ? int64_t(st.st_size) : 0;
  e.LastWrite = {int64_t(st.st_mtim.tv_sec), int32_t(st.st_mtim.tv_nsec)};
  return true;
}

} // namespace

bool ReadScanFolder(const QString& path, std::vector<TScanEntry>& entries)
{
  entries.clear();
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return false;
  // On success the DIR owns fd and closedir closes it; on failure the descriptor is closed here.
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return false;
  }
  while (const dirent* d = ::readdir(dir)) {
    const char* name = d->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
      continue;
    TScanEntry e;
    // Describe uses the same descriptor the listing reads from. An entry removed between readdir
    // and the status query is skipped.
    if (Describe(fd, name, e)) // else gone since the listing
      entries.push_back(std::move(e));
  }
  ::closedir(dir);
  return true;
}

bool ReadScanEntry(const QString& path, TScanEntry& entry)
{
  entry = TScanEntry();
  const QByteArray native = QFile::encodeName(path);
  // With AT_FDCWD, a relative path resolves against the process's working directory.
  return Describe(AT_FDCWD, native.constData(), entry);
}
