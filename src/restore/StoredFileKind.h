#pragma once
// The kind of a stored backup file and the name it is restored under. The extension decides,
// without regard to case: ".gz" gzip, ".gze" gzip and encrypted, ".enc" encrypted, ".zip" a
// one-file zip archive; anything else is a plain copy. Gzip and zip forms count only when their
// box under "Uncompress:" is checked; ".enc" always counts.

#include "restore/RestoreSettings.h"

#include <QString>

struct TGzFileInfo;

// The boxes under "Uncompress:".
struct TUnpackForms {
  bool Gz = false;  // "gz/gze"
  bool Zip = false; // "zip files"
};

// The kind flags of a file to restore, and its restored name.
struct TStoredFileKind {
  bool Compressed = false;    // gzip or a one-file zip archive
  bool ZipCompressed = false; // the compression is a one-file zip archive
  bool Encrypted = false;
  QString RestoredName; // the stored path with its last component replaced
};

// Kind and restored name of the stored file `path` (a name, or a path whose folders are kept).
//
// `header` is what ReadStoredHeader found for a gzip or zip file, or null when it was not read or
// could not be read. In selected-files mode the header names the file: its stored name (gzip) or
// its member's name (zip), reduced to a clean last component (passed over when it is longer than
// NAME_MAX bytes, which no file system here takes), and whether it is encrypted; without
// a header such a file is a plain copy under its stored name. In the other modes, and for a header
// without a name, the restored name is the stored name without its last extension; a header there
// only tells whether the member of a one-file zip is encrypted.
//
// Where no usable name would be left (".gz" leaves nothing, "..gz" leaves "."), the file is a
// plain copy under its stored name: it must not land on its folder or the one above, and
// refusing it would leave it out of the restore.
TStoredFileKind StoredFileKind(const QString& path, TRestoreMode mode, const TUnpackForms& forms,
                               const TGzFileInfo* header = nullptr);

// The operation bits (FileErrors.h) of the worker that restores a file of `kind` (Unzip, gunzip,
// Decrypt or Copy), for what is said about the file before a worker takes it, such as that it is
// missing.
int RestoreOperation(const TStoredFileKind& kind);

// Reads the header that the extension of `path` and the boxes call for: the gzip header of a
// compressed file, or the member of a one-file zip archive. False for other kinds, for a header
// that cannot be read and for a zip archive that is not a one-file backup.
bool ReadStoredHeader(const QString& path, const TUnpackForms& forms, TGzFileInfo& header);

// The last-write time (seconds since 1970 UTC) that restoring `path`, a file of `kind`, gives the
// restored file, which is what the overwrite rule has to compare: the time a gzip header stores
// (`header`, null when it was not read), the time of an ".enc" header, else `storedTime`, the
// stored file's own (a one-file zip archive gives its member the archive's time). A ".gz" copied
// without keeping its time would otherwise pass for new.
int64_t RestoredFileTime(const QString& path, const TStoredFileKind& kind, const TGzFileInfo* header,
                         int64_t storedTime);
