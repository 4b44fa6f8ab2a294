#pragma once
// Where extracted members and written archives go. The data is written into a new, uniquely
// named file in the destination folder (TTempFile) and renamed over the destination only by
// Commit, so a failed or cancelled extraction leaves an existing file as it was.
//
// Member paths come from archives and are untrusted: OpenUnder creates the folders of a path
// below a destination folder one component at a time, relative to the folder already reached,
// and follows a symbolic link only when its target lies inside the destination folder
// (TDestFolder, which keeps the folders open for the next member).

#include "engine/AesLib.h"
#include "engine/DestFolder.h"
#include "engine/FileUtils.h"

#include <QString>

#include <cstdint>
#include <memory>

class TZipOutFile : public TByteSink {
public:
  TZipOutFile() = default;
  TZipOutFile(const TZipOutFile&) = delete;
  TZipOutFile& operator=(const TZipOutFile&) = delete;

  // Prepares `destName`, a path chosen by the caller whose folder must exist; `folder` (which
  // must outlive this object) keeps that folder open for the caller's next file. Returns 0 or a
  // composed code (ceCreate, cePathTooLong for a name the file system cannot take); Detail()
  // tells why.
  int Open(const QString& destName, TDestFolder* folder = nullptr);
  // Prepares `relative` (a path from ZipMemberPath) below the root of `folder`, creating its
  // folders. Returns 0, ceCreateDir, ceExtract (a link leading out of the root or a file in the
  // way of a folder), cePathTooLong (a component or the path longer than the file system takes;
  // no folder is made then) or ceCreate.
  int OpenUnder(TDestFolder& folder, const QString& relative);
  // Creates the folder `relative` below the root of `folder` with the same rules.
  static int MakeFolderUnder(TDestFolder& folder, const QString& relative, QString& detail);

  // Bytes that can still be written in the destination's file system, -1 when unknown.
  int64_t FreeSpace() const;

  bool Write(const void* buf, size_t len) override;
  bool WriteAt(uint64_t offset, const void* buf, size_t len) override;
  // errno of the write that failed.
  int WriteError() const { return FWriteError; }

  // Gives the file its last-write time (with `stamps` valid) and attributes, or with
  // `unixPermissions` non-zero those permission bits (less the umask) instead of the attributes,
  // puts the data on the medium when it replaces an existing file, and renames it into place.
  // Returns 0, a write or rename failure, or a warning (ceTimestamp, ceAttributes) when the file
  // is in place but its metadata could not be set.
  int Commit(const TFileTimestamps& stamps, uint32_t attr, uint32_t unixPermissions = 0);
  // Removes the unfinished file; the destination stays as it was.
  void Discard();

  // The final path.
  const QString& Path() const { return FPath; }
  const QString& Detail() const { return FDetail; }

private:
  int TooLong(const QString& path, const QString& reason);
  int CreateTemp(const QString& path, const TFolderRef& dir);

  TTempFile FTemp;
  std::unique_ptr<TDestFolder> FOwnFolder; // when the caller gave none
  TDestFolder* FFolder = nullptr;
  QString FPath;
  QString FDetail;
  int FWriteError = 0;
};
