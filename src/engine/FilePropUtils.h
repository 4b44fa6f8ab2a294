#pragma once
// Carrying a file's metadata from a source to its copy: alternate data streams, access rights,
// timestamps and attributes.
//
// On this platform alternate data streams are the extended attributes in the "user." namespace
// (stream "x" is attribute "user.x"), and the access-control list is the POSIX ACL of the file.
// A document summary has no counterpart, and a creation time cannot be set: both are reported as
// not carried instead of failing every file.

#include "engine/FileUtils.h"

#include <QString>

#include <cstdint>

// Copies every "user." extended attribute of `source` to `dest`. A source whose file system has
// no extended attributes has nothing to copy. Returns 0 or errno.
int CopyAlternateStreams(const QString& source, const QString& dest);
// Gives `dest` the access ACL of `source` (owner and group are not copied). When the ACL says no
// more than the permission bits, a destination without ACL support gets the bits. Returns 0 or errno.
int CopyFilePermissions(const QString& source, const QString& dest);

enum TMetaOption : uint32_t {
  moAltStreams = 0x01,
  moSummary = 0x02,
  moPermissions = 0x04,
  moTimestamps = 0x08,
  moCreationTime = 0x10, // with moTimestamps: also the last-access (and creation) time
  moCheckTime = 0x20,
  moAttributes = 0x40,
  moResetArchive = 0x80, // with moAttributes: clear the archive bit
};

enum TNotCarried : uint32_t {
  ncCreationTime = 0x01,
  ncSummary = 0x02,
};

struct TMetaCopyResult {
  int ErrCode = 0;          // 0 or a warning code: ceAltStreams, cePermissions, ceTimestamp, ceAttributes
  int SysError = 0;         // errno of the failed step
  uint32_t NotCarried = 0;  // TNotCarried: what was asked for but this platform cannot carry
};

// After the data of `dest` is written: copies the alternate streams, the permissions, sets the
// timestamps from `stamps` and the attribute word `attr`, as selected by `options` (TMetaOption),
// in that order. The first failure ends the sequence with its warning code; the copied data stays
// valid. Symbolic links are not followed at the destination. With `destFd`, an open descriptor of
// `dest`, everything is set through it and `dest` only names the file.
TMetaCopyResult CopyFileMetadata(const QString& source, const QString& dest, const TFileTimestamps& stamps,
                                 uint32_t attr, uint32_t options, int destFd = -1);

// One sentence per property in `notCarried` (TNotCarried), for a log or an options page.
QString NotCarriedText(uint32_t notCarried);
