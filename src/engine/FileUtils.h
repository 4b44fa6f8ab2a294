#pragma once
// File descriptions, timestamps, attributes and the plain copy with timestamps.
//
// Times are UTC with nanoseconds, as Linux keeps them. Attributes use the suite's attribute
// word, because the backup formats store it: on this platform read-only maps to the write bits
// of a file; hidden, system and archive are carried in the word but have no effect on a file. Functions that return an int return 0 or the errno value.

#include "engine/DestFolder.h"

#include <QString>
#include <QStringList>

#include <compare>
#include <cstdint>
#include <memory>

enum TFileAttr : uint32_t {
  faReadOnly = 0x01,
  faHidden = 0x02,
  faSysFile = 0x04,
  faDirectory = 0x10,
  faArchive = 0x20,
  faNormal = 0x80,
  faReparsePoint = 0x400, // a symbolic link
};

struct TFileTime {
  int64_t Sec = 0;  // seconds since 1970-01-01 00:00 UTC, negative before
  int32_t NSec = 0; // 0 … 999 999 999

  static TFileTime FromUnix(int64_t seconds) { return {seconds, 0}; }
  // Seconds, then nanoseconds: earlier times order first.
  friend auto operator<=>(const TFileTime&, const TFileTime&) = default;
};

// The current time (UTC).
TFileTime CurrentFileTime();
// True when the time names a calendar date and time.
bool IsCalendarTime(const TFileTime& t);

struct TFileTimestamps {
  bool Valid = false;
  // Linux file systems report a creation (birth) time only in some cases.
  bool CreationValid = false;
  TFileTime CreationTime;
  TFileTime LastAccessTime;
  TFileTime LastWriteTime;
};

struct TFileData {
  QString FileName; // name part
  QString FullPath; // as given
  int64_t FileSize = 0;
  uint32_t FileAttr = faArchive;
  TFileTimestamps TimeStamps;

  void Reset() { *this = TFileData(); }
};

// Describes the file or folder `name` (following a symbolic link, so that the description fits
// the data a copy reads). Returns false with errno set when it cannot be found.
bool GetFileData(const QString& name, TFileData& data);
// The same for the open file `fd`, described under the name `name`.
bool GetFileData(int fd, const QString& name, TFileData& data);

// Sets the last-write time, and with `copyCreationTime` also the last-access time, of `name`.
// Invalid stamps set the current time. With `checkTime`, each time that is no calendar time or
// lies more than one day in the future becomes the current time. A creation time cannot be set
// on Linux; callers that were asked for it report it as not carried (see FilePropUtils).
int SetFileTimestamps(const QString& name, const TFileTimestamps& stamps, bool checkTime,
                      bool copyCreationTime, bool followLink);
// The same through the open file `fd`.
int SetFileTimestamps(int fd, const TFileTimestamps& stamps, bool checkTime, bool copyCreationTime);

// Attribute word of `name`; without followLink a symbolic link is described itself.
int FileGetAttr(const QString& name, uint32_t& attr, bool followLink);
// Applies the read-only bit: set removes every write bit, clear gives the owner write access.
// Folders and symbolic links keep their permissions; the other bits have no effect here.
int FileSetAttr(const QString& name, uint32_t attr, bool followLink);
// The same through the open file `fd`.
int FileSetAttr(int fd, uint32_t attr);
// Gives a regular file the read, write and execute bits of `unixMode` (as a Unix zip member
// records them) less the umask; setuid, setgid and sticky are never set. Returns 0 or errno.
int FileSetUnixPermissions(const QString& name, uint32_t unixMode);
// The same through the open file `fd`, with the umask `mask` the caller has read.
int FileSetUnixPermissions(int fd, uint32_t unixMode, uint32_t mask);
// The process's file-creation mask, read without changing it.
uint32_t ProcessUmask();
// Sets and clears the given bits and writes only when the word changes.
int FileChangeAttr(const QString& name, uint32_t setBits, uint32_t clearBits, bool followLink);

enum TPathKind { pkNone, pkFile, pkFolder, pkOther };
// What `name` is, a symbolic link not followed (pkOther); pkNone when there is nothing.
TPathKind PathKind(const QString& name);
// The same for the file `name` in the open folder `dir`.
TPathKind PathKind(const TFolderHandle& dir, const QString& name);

// Walks `folders` down from `destDir`, creating what is missing, as TDestFolder::Reach does for
// one folder. `path` receives the real path reached. Returns 0, ceCreateDir (a folder could not
// be created or opened), ceExtract (a link leading out of `destDir`, or a file in the way of a
// folder) or cePathTooLong, with `detail` telling why.
int WalkFoldersUnder(const QString& destDir, const QStringList& folders, QString& path, QString& detail);

// A name for a temporary file in the folder of `dest`, unlikely to exist.
QString TempNameBeside(const QString& dest);

class TWriteFileStream;

// A new file that takes the place of `dest` only when it is complete: written under a unique
// hidden name in the destination's folder (so the final rename stays on one file system) and
// removed again unless Commit renames it over `dest`. A failed or cancelled write therefore
// leaves an existing destination byte-identical. Given the destination's open folder, every
// step names the files relative to it (no path is looked up again).
class TTempFile {
public:
  TTempFile();
  ~TTempFile();
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;

  // Creates the file for writing; `writeMode` holds TWriteFlag values. A regular file at `dest`
  // passes on its access bits, and its owner where that is permitted, as overwriting it in place
  // would (`destMayExist` false: the caller has just seen that there is none). `dir` is the open
  // folder of `dest` that `known` gave (none: whole paths); a folder that has gone since is found
  // again through `known`. Raises EWriteFileStreamError with the errno of the failure.
  TWriteFileStream& Create(const QString& dest, uint32_t writeMode, bool destMayExist = true,
                           const TFolderRef& dir = {}, TDestFolder* known = nullptr);
  // Empty before Create and after Commit or Discard.
  const QString& Name() const { return FName; }
  TWriteFileStream* Stream() const { return FStream.get(); }
  // A regular file (or a link to one) was at the destination when Create looked.
  bool ReplacesFile() const { return FReplacesFile; }
  // Closes the file (it stays in place for verification and metadata): 0 or errno.
  int Close();
  // Renames the file to `dest`. With `replace` an existing destination is replaced in one step;
  // without, an existing destination is kept and EEXIST returned. 0 or errno; on failure the
  // temporary file is still there and removed by Discard or the destructor.
  int Commit(const QString& dest, bool replace);
  // Closes and removes the file.
  void Discard();

private:
  QString FName;
  QByteArray FRel; // FName as given with FDir's descriptor
  TFolderRef FDir;
  std::unique_ptr<TWriteFileStream> FStream;
  bool FReplacesFile = false;
};

// Copies `source` to `dest` in blocks of `bufSize` bytes, then sets the destination's last-write
// time (checked as with checkTime) and attributes (`attr` < 0: the source's). The data goes into a
// temporary file beside `dest` that replaces it only when complete, so a failed copy leaves an
// existing destination untouched. Copying a file onto itself does nothing.
// Raises ECopyError with the errno of the failure (ENOENT for a missing source, ENOSPC for a
// write that found no room, ENODATA for a source that ended before its size).
void CopyFileWithStamps(const QString& source, const QString& dest, int64_t attr, int bufSize);
