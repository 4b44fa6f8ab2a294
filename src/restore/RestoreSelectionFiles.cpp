// Selected files: the names chosen in the file list of the directory page.

#include "engine/FileErrors.h"
#include "engine/GzipFormat.h"
#include "engine/PathUtils.h"
#include "restore/RestorePaths.h"
#include "restore/RestoreSelectionInternal.h"
#include "restore/ScanFolder.h"

#include <QFile>

TRestoreSelection SelectFiles(const QString& folder, const QStringList& names, const TSelectionOptions& options)
{
  const TZipPath zip = SplitZipPath(folder);
  if (zip.InsideZip())
    return SelectZipMembers(zip.Archive, zip.Inner, names, options);
  TRestoreSelection r;
  r.Failure = SourceFailure(folder);
  if (!r.Failure.isEmpty())
    return r;
  r.Folders.emplace_back();
  TFileCopyList& files = r.Folders.back().Files;
  const QString dir = WithoutSlash(folder);
  for (const QString& name : names) {
    const QString path = AddPath(dir, name);
    TScanEntry e;
    if (!ReadScanEntry(path, e)) {
      AddNote(r, path, CopyErrorMessage(ceNotFound), true);
      continue;
    }
    if (e.Kind != skFile) {
      NoteUnusableEntry(r, path, e.Kind == skFolder || e.Kind == skFolderLink ? skSpecial : e.Kind);
      continue;
    }
    ++r.Found;
    // Gzip files are named by their header, a one-file zip archive by its member; a header that
    // cannot be read leaves a plain copy.
    TGzFileInfo header;
    const bool read = ReadStoredHeader(path, options.Forms, header);
    const TStoredFileKind kind = StoredFileKind(name, rmFiles, options.Forms, read ? &header : nullptr);
    const TFileCopyInfo info(path, e.LastWrite, kind.Compressed, kind.ZipCompressed, kind.Encrypted, e.Size);
    TFileCopyInfo other;
    if (files.AddNewest(kind.RestoredName, info, &other) != TFileCopyList::nwAdded)
      NoteOlderVersion(r, other.Source);
  }
  return r;
}
