/*
 * Implements the metadata carry-over with Linux extended attributes and POSIX ACLs. A TTarget
 * names the destination by descriptor or by path, and each of its setters picks the matching
 * system call; the source is always read by path. CopyFileMetadata checks its options in a fixed
 * order (streams, permissions, timestamps, attributes) and stops at the first failure. Before any
 * step runs, it records what this platform cannot carry.
 */
#include "engine/FilePropUtils.h"

#include "engine/FileErrors.h"
#include "foundation/LangUtils.h"

#include <QFile>
#include <QStringList>

#include <acl/libacl.h>
#include <cerrno>
#include <cstring>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace {
constexpr char kStreamPrefix[] = "user.";
constexpr size_t kStreamPrefixLen = sizeof(kStreamPrefix) - 1;

// QFile::encodeName gives the local 8-bit form that the system calls take.
QByteArray Enc(const QString& name) { return QFile::encodeName(name); }

// Reads an attribute value whose size may change between the two calls. Returns 0, errno, or
// ENODATA when the attribute has gone meanwhile.
int ReadXattr(const char* path, const char* name, QByteArray& value)
{
  // If a value grows between the size query and the read, the second call fails with ERANGE and
  // the loop asks for the size again. A value that shrinks is trimmed to what was read.
  for (;;) {
    ssize_t n = ::getxattr(path, name, nullptr, 0);
    if (n < 0)
      return errno;
    value.resize(qsizetype(n));
    n = ::getxattr(path, name, value.data(), size_t(n));
    if (n >= 0) {
      value.resize(qsizetype(n));
      return 0;
    }
    if (errno != ERANGE)
      return errno;
  }
}

int ListXattrs(const char* path, QByteArray& names)
{
  for (;;) {
    ssize_t n = ::listxattr(path, nullptr, 0);
    if (n < 0)
      return errno;
    names.resize(qsizetype(n));
    // An empty list needs no second call, so the zero-size buffer is never handed to listxattr.
    if (n == 0)
      return 0;
    n = ::listxattr(path, names.data(), size_t(n));
    if (n >= 0) {
      names.resize(qsizetype(n));
      return 0;
    }
    if (errno != ERANGE)
      return errno;
  }
}

struct TAclGuard {
  acl_t Acl;
  ~TAclGuard()
  {
    if (Acl)
      acl_free(Acl);
  }
};

// Linux may report either number for a file system without the feature.
bool IsUnsupported(int error) { return error == ENOTSUP || error == EOPNOTSUPP; }

// The file that receives the metadata: by its open descriptor when there is one, else by name.
struct TTarget {
  QByteArray Name;
  int Fd = -1;

  int SetXattr(const char* key, const QByteArray& value) const
  {
    // lsetxattr sets the attribute on a symbolic link itself rather than on its target.
    const int r = Fd >= 0 ? ::fsetxattr(Fd, key, value.constData(), size_t(value.size()), 0)
                          : ::lsetxattr(Name.constData(), key, value.constData(), size_t(value.size()), 0);
    return r == 0 ? 0 : errno;
  }
  int SetAcl(acl_t acl) const
  {
    const int r = Fd >= 0 ? acl_set_fd(Fd, acl) : acl_set_file(Name.constData(), ACL_TYPE_ACCESS, acl);
    return r == 0 ? 0 : errno;
  }
  int Stat(struct stat& st) const
  {
    return (Fd >= 0 ? ::fstat(Fd, &st) : ::stat(Name.constData(), &st)) == 0 ? 0 : errno;
  }
  int Chmod(mode_t mode) const
  {
    return (Fd >= 0 ? ::fchmod(Fd, mode) : ::chmod(Name.constData(), mode)) == 0 ? 0 : errno;
  }
};

int CopyStreamsTo(const QString& source, const TTarget& dest)
{
  const QByteArray src = Enc(source);
  QByteArray names;
  if (const int error = ListXattrs(src.constData(), names))
    return IsUnsupported(error) ? 0 : error;
  QByteArray value;
  const char* end = names.constData() + names.size();
  // The list is a run of NUL-terminated names, so each step moves past the terminator. Names
  // outside "user.", such as "trusted.x", are skipped.
  for (const char* name = names.constData(); name < end; name += std::strlen(name) + 1) {
    if (std::strncmp(name, kStreamPrefix, kStreamPrefixLen) != 0)
      continue;
    const int error = ReadXattr(src.constData(), name, value);
    // An attribute removed since the list was read is skipped.
    if (error == ENODATA)
      continue;
    if (error)
      return error;
    if (const int failed = dest.SetXattr(name, value))
      return failed;
  }
  return 0;
}

int CopyPermissionsTo(const QString& source, const TTarget& dest)
{
  const QByteArray src = Enc(source);
  TAclGuard acl{acl_get_file(src.constData(), ACL_TYPE_ACCESS)};
  if (!acl.Acl) {
    if (!IsUnsupported(errno))
      return errno;
    // The source's file system has no ACLs: its permission bits are its whole access list.
    struct stat st;
    if (::stat(src.constData(), &st) != 0)
      return errno;
    acl.Acl = acl_from_mode(st.st_mode);
    if (!acl.Acl)
      return errno;
  }
  const int error = dest.SetAcl(acl.Acl);
  mode_t mode = 0;
  // The function stops here on success, on any error other than missing ACL support, or when
  // acl_equiv_mode is nonzero because the ACL holds more than the permission bits. Only an ACL
  // equal to plain bits falls back to chmod.
  if (!error || !IsUnsupported(error) || acl_equiv_mode(acl.Acl, &mode) != 0)
    return error;
  struct stat st;
  if (const int failed = dest.Stat(st))
    return failed;
  // Keeps the destination's setuid, setgid and sticky bits and takes the rest from the ACL: a
  // destination at 04755 with ACL mode 0640 becomes 04640.
  return dest.Chmod((st.st_mode & 07000) | (mode & 0777));
}
} // namespace

int CopyAlternateStreams(const QString& source, const QString& dest)
{
  return CopyStreamsTo(source, {Enc(dest)});
}

int CopyFilePermissions(const QString& source, const QString& dest)
{
  return CopyPermissionsTo(source, {Enc(dest)});
}

TMetaCopyResult CopyFileMetadata(const QString& source, const QString& dest, const TFileTimestamps& stamps,
                                 uint32_t attr, uint32_t options, int destFd)
{
  TMetaCopyResult result;
  // What cannot be carried is noted before any step, so a later failure still reports it.
  if (options & moSummary)
    result.NotCarried |= ncSummary;
  if ((options & moTimestamps) && (options & moCreationTime))
    result.NotCarried |= ncCreationTime;
  // Each failure returns the result built so far, including NotCarried.
  auto fail = [&result](int code, int error) {
    result.ErrCode = code;
    result.SysError = error;
    return result;
  };
  const TTarget target{Enc(dest), destFd};
  if (options & moAltStreams)
    if (const int error = CopyStreamsTo(source, target))
      return fail(ceAltStreams, error);
  if (options & moPermissions)
    if (const int error = CopyPermissionsTo(source, target))
      return fail(cePermissions, error);
  if (options & moTimestamps) {
    const bool check = options & moCheckTime, access = options & moCreationTime;
    if (const int error = destFd >= 0 ? SetFileTimestamps(destFd, stamps, check, access)
                                      : SetFileTimestamps(dest, stamps, check, access, false))
      return fail(ceTimestamp, error);
  }
  if (options & moAttributes) {
    // With moResetArchive the archive bit is dropped: attribute word 0x21 becomes 0x01.
    const uint32_t wanted = (options & moResetArchive) ? attr & ~uint32_t(faArchive) : attr;
    // Only a change of the read-only bit writes anything.
    if (const int error = destFd >= 0 ? FileSetAttr(destFd, wanted) : FileSetAttr(dest, wanted, false))
      return fail(ceAttributes, error);
  }
  return result;
}

QString NotCarriedText(uint32_t notCarried)
{
  QStringList lines;
  if (notCarried & ncCreationTime)
    lines << svTr("Creation times cannot be set on this system and were not carried over.");
  if (notCarried & ncSummary)
    lines << svTr("Document summaries do not exist on this system and were not carried over.");
  // The sentences are joined with a space; with no flags set the result is an empty string.
  return lines.join(QLatin1Char(' '));
}
