/*
 * Builds the selection for a whole-directory restore and holds the helpers that the source modes
 * share. SelectWholeDirectory checks the source and hands a path inside a zip archive to
 * SelectZipFolder. Otherwise TDirScan walks the folder tree: each folder gets its entry in Folders
 * before its sub-folders. Each file passes the filter and the security-copy and date rules, then
 * is kept per restored name in that folder's TFileCopyList, and notes record what was passed over.
 * CheckDestination compares real paths, so a destination reached through a link is still caught.
 */
#include "restore/RestoreSelection.h"

#include "engine/FileErrors.h"
#include "engine/PathUtils.h"
#include "foundation/LangUtils.h"
#include "restore/RestorePaths.h"
#include "restore/RestoreSelectionInternal.h"
#include "restore/ScanFolder.h"
#include "restore/ScanMonitor.h"
#include "restore/SecurityCopies.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>

int TRestoreSelection::FileCount() const
{
  int n = 0;
  for (const TSelectedFolder& f : Folders)
    n += f.Files.Count();
  return n;
}

int64_t TRestoreSelection::TotalSize() const
{
  int64_t total = 0;
  for (const TSelectedFolder& f : Folders)
    total += f.Files.TotalSize();
  return total;
}

int TRestoreSelection::ErrorCount() const
{
  int n = 0;
  // Only notes marked Error count; log notes do not.
  for (const TSelectionNote& note : Notes)
    n += note.Error ? 1 : 0;
  return n;
}

void AddNote(TRestoreSelection& r, const QString& path, const QString& text, bool error)
{
  r.Notes.push_back({path, text, error});
}

void NoteUnusableEntry(TRestoreSelection& r, const QString& path, int scanKind)
{
  // Any other kind adds no note.
  if (scanKind == skSpecial)
    AddNote(r, path, svTr("Not a regular file; it is not restored"), false);
  else if (scanKind == skUndecodable)
    AddNote(r, path, svTr("The file name is not valid UTF-8; the file cannot be restored"), true);
}

bool FilterTakes(TRestoreSelection& r, const TTextFilter& filter, const QString& name, const QString& folder,
                 const QString& stored)
{
  const TFilterMatch m = filter.MatchesFilter(name);
  // The note names the stored file, such as "sub/a.txt.gz", while the filter judged the restored
  // name.
  if (m.Failed())
    AddNote(r, AddPath(folder, stored), m.Error, true);
  return m.Taken();
}

void NoteOlderVersion(TRestoreSelection& r, const QString& path)
{
  AddNote(r, path, svTr("An older version of the same file was not restored"), false);
}

QString SourceFailure(const QString& source)
{
  if (QFileInfo(source).isDir() || SplitZipPath(source).InsideZip())
    return QString();
  // A path through an archive that is gone names the archive, not a folder.
  const QStringList parts = source.split(QLatin1Char('/'));
  // Example: for "D:/b/x.zip/sub", parts[2] is "x.zip", so the message names "D:/b/x.zip". The
  // last part is left out here and checked below.
  for (qsizetype i = 0; i < parts.size() - 1; ++i) {
    if (parts[i].endsWith(QLatin1String(".zip"), Qt::CaseInsensitive))
      return SvFormat("File\r\n\"%s\"\r\nnot found!", {QStringList(parts.mid(0, i + 1)).join(QLatin1Char('/'))});
  }
  if (source.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive))
    return SvFormat("File\r\n\"%s\"\r\nnot found!", {source});
  return SvFormat("Directory \"%s\" not found!", {source});
}

int64_t EndOfDay(const QDate& day)
{
  // A file written at 23:59:59 of `day` is before this value and is taken; one written at 00:00 of
  // the next day is not, since callers skip times greater than or equal to it.
  return QDateTime(day.addDays(1), QTime(0, 0)).toSecsSinceEpoch();
}

namespace {

// The scan of a plain folder tree for a whole-directory restore.
class TDirScan {
public:
  TDirScan(const QString& root, const TSelectionOptions& o, TScanMonitor& m, TRestoreSelection& r)
    : FRoot(root), FO(o), FM(m), FR(r), FSuffix(o.BakSuffix), FInclude(o.BakMode == bmInclude),
      FExclude(o.BakMode == bmExclude), FCutoff(FInclude ? EndOfDay(o.BakDate) : 0)
  {}
  void Folder(const QString& rel);

private:
  void File(const TScanEntry& e, size_t folder, QHash<QString, bool>& securityCopies);

  const QString FRoot;
  const TSelectionOptions& FO;
  TScanMonitor& FM;
  TRestoreSelection& FR;
  const TSecuritySuffix FSuffix;
  const bool FInclude, FExclude;
  const int64_t FCutoff;
  int FListed = 0;
  // One buffer serves every folder: it is read only in a folder's ForEachFile loop, and the
  // recursion starts after that loop, so the next folder may refill it.
  std::vector<TScanEntry> FEntries;
};

void TDirScan::Folder(const QString& rel)
{
  const QString dir = AddPath(FRoot, rel);
  FM.ScanProgress(dir, FListed);
  // The check comes before the entry is added, so a stopped scan leaves no entry for this folder.
  if (FM.ScanStopped()) {
    FR.Cancelled = true;
    return;
  }
  // An index is kept rather than a reference, because the recursive calls' emplace_back can
  // reallocate Folders.
  const size_t index = FR.Folders.size();
  FR.Folders.emplace_back();
  FR.Folders[index].Path = rel;
  // The source folder itself gets no stamps.
  if (!rel.isEmpty()) {
    TFileData data;
    if (GetFileData(dir, data)) {
      FR.Folders[index].HasStamps = true;
      FR.Folders[index].Stamps = data.TimeStamps;
      FR.Folders[index].Attr = data.FileAttr;
    }
  }
  ReadScanFolder(dir, FEntries); // a folder that cannot be read gives no files
  QStringList subFolders;
  // Include mode: whether the listed file of a name is a security copy. Versions replace each
  // other silently; two current files of one name ("a.txt", "a.txt.gz") are worth a note.
  QHash<QString, bool> securityCopies;
  if (!ForEachFile(FEntries, rel, FM, FR, subFolders, [&](const TScanEntry& e) { File(e, index, securityCopies); }))
    return;
  if (!FO.SubDirs)
    return;
  // Depth-first in listing order, so each folder's entry precedes those of its sub-folders.
  for (const QString& sub : std::as_const(subFolders)) {
    Folder(AddPath(rel, sub));
    if (FR.Cancelled)
      return;
  }
}

void TDirScan::File(const TScanEntry& e, size_t folder, QHash<QString, bool>& securityCopies)
{
  const QString& rel = FR.Folders[folder].Path;
  // A security copy of a compressed file ("a.txt.gz.bak-1") is a compressed file: its kind is
  // that of the name without the suffix.
  const bool securityCopy = FInclude && FSuffix.IsSecurityCopy(e.Name);
  // The restored name, and with it the filter and AddNewest, also come from the name without the
  // suffix.
  const QString kindName = securityCopy ? FSuffix.Remove(e.Name) : e.Name;
  const TStoredFileKind kind = StoredFileKind(kindName, rmDirs, FO.Forms);
  if (!FilterTakes(FR, FO.Filter, kind.RestoredName, rel, e.Name))
    return;
  ++FR.Found;
  // Excluded security copies still count in Found, because they passed the filter.
  if (FExclude && FSuffix.IsSecurityCopy(kind.RestoredName))
    return;
  if (FInclude && e.LastWrite.Sec >= FCutoff)
    return;
  const TFileCopyInfo info(e.Name, e.LastWrite, kind.Compressed, kind.ZipCompressed, kind.Encrypted, e.Size);
  TFileCopyInfo other;
  TFileCopyList& files = FR.Folders[folder].Files;
  const TFileCopyList::TNewest result = files.AddNewest(kind.RestoredName, info, &other);
  // Only a new name raises FListed, the count handed to ScanProgress.
  if (result == TFileCopyList::nwAdded)
    ++FListed;
  // Outside include mode every clash of restored names, kept or replaced, is noted under
  // other.Source.
  if (!FInclude) {
    if (result != TFileCopyList::nwAdded)
      NoteOlderVersion(FR, AddPath(rel, other.Source));
    return;
  }
  // A name seen for the first time creates the entry as false; the entry records whether the
  // currently listed file is a security copy.
  bool& listedIsCopy = securityCopies[kind.RestoredName];
  // A clash is noted only when neither side is a security copy: "a.txt" against "a.txt.gz" gives a
  // note, while a.txt against a security copy of it does not.
  if (result != TFileCopyList::nwAdded && !securityCopy && !listedIsCopy)
    NoteOlderVersion(FR, AddPath(rel, other.Source));
  // When the new file was added or replaced the old one, it is now the listed one, so its flag is
  // recorded.
  if (result != TFileCopyList::nwKept)
    listedIsCopy = securityCopy;
}

} // namespace

TRestoreSelection SelectWholeDirectory(const QString& source, const TSelectionOptions& options, TScanMonitor& monitor)
{
  TRestoreSelection r;
  r.Failure = SourceFailure(source);
  if (!r.Failure.isEmpty())
    return r;
  const TZipPath zip = SplitZipPath(source);
  // The zip path gets its own selection; the TRestoreSelection built above is dropped.
  if (zip.InsideZip())
    return SelectZipFolder(zip.Archive, zip.Inner, options, monitor);
  // Without the trailing slash, AddPath with the empty rel of the top folder gives the root
  // itself.
  TDirScan scan(WithoutSlash(source), options, monitor, r);
  scan.Folder(QString());
  return r;
}

QString CheckDestination(const QString& source, const QString& destination, bool subDirs)
{
  // Without sub-folders, or from inside an archive, the scan never reads a folder below the
  // source, so nothing is checked.
  if (!subDirs || SplitZipPath(source).InsideZip())
    return QString();
  // Through the real paths: a link or a second name of the same folder must not pass.
  auto real = [](const QString& path) {
    QString rest;
    QString dir = QDir::cleanPath(path);
    // Walks up to the nearest existing folder and collects the missing tail: for "/b/new/x" where
    // only "/b" exists, dir ends as "/b" and rest as "new/x".
    while (!dir.isEmpty() && !QFileInfo::exists(dir)) {
      rest = AddPath(dir.mid(dir.lastIndexOf(QLatin1Char('/')) + 1), rest);
      const QString parent = ParentFolder(dir);
      // A parent equal to its argument means the top was reached.
      if (parent == dir)
        break;
      dir = parent;
    }
    const QString canonical = QFileInfo(dir).canonicalFilePath();
    // canonicalFilePath resolves links in the existing part; if it returns empty, the cleaned path
    // is used.
    return AddPath(canonical.isEmpty() ? dir : canonical, rest);
  };
  if (IsSubPath(real(source), real(destination)))
    return svTr("The destination directory must not lie inside the backup directory");
  return QString();
}
