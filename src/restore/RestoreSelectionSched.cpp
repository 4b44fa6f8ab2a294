// Files from schedule: the newest version of each file up to a chosen day, across the folders
// of scheduled backup runs.

#include "engine/PathUtils.h"
#include "filters/WildcardMatch.h"
#include "foundation/LangUtils.h"
#include "restore/RestorePaths.h"
#include "restore/RestoreSelectionInternal.h"
#include "restore/ScanFolder.h"
#include "restore/ScanMonitor.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// The folders of `dir` whose names match `mask` as a directory search does ("*.*" takes every
// name), by name: runs named by date or number then follow in the order they were made, and
// which of two equally new files wins does not depend on the file system's order.
QStringList MatchingFolders(const QString& dir, const QString& mask)
{
  std::vector<TScanEntry> entries;
  ReadScanFolder(dir, entries);
  const TWildcardMask m(mask.isEmpty() ? QStringLiteral("*.*") : mask, TMaskKind::mkDirSearch);
  QStringList folders;
  for (const TScanEntry& e : entries)
    if (e.Kind == skFolder && m.Matches(e.Name))
      folders.append(e.Name);
  std::sort(folders.begin(), folders.end());
  return folders;
}

bool HasWildcards(const QString& mask)
{
  return mask.contains(QLatin1Char('*')) || mask.contains(QLatin1Char('?')) || mask.contains(QLatin1Char('['));
}

class TScheduleScan {
public:
  TScheduleScan(const TSelectionOptions& o, TScanMonitor& m, TRestoreSelection& r)
    : FO(o), FM(m), FR(r), FCutoff(EndOfDay(o.RestoreDate))
  {
    FR.Folders.emplace_back();
  }
  // Scans the tree of `root`; restored names begin with `prefix` (the drive folder or nothing).
  void Tree(const QString& root, const QString& prefix, const QString& rel);

private:
  // A file of the folder `dir`, which is `rel` below its run's root.
  void File(const QString& dir, const QString& prefix, const QString& rel, const TScanEntry& e);

  const TSelectionOptions& FO;
  TScanMonitor& FM;
  TRestoreSelection& FR;
  const int64_t FCutoff;
};

void TScheduleScan::Tree(const QString& root, const QString& prefix, const QString& rel)
{
  const QString dir = AddPath(root, rel);
  FM.ScanProgress(dir, FR.Folders[0].Files.Count());
  std::vector<TScanEntry> entries;
  ReadScanFolder(dir, entries);
  QStringList subFolders;
  if (!ForEachFile(entries, dir, FM, FR, subFolders, [&](const TScanEntry& e) { File(dir, prefix, rel, e); }))
    return;
  for (const QString& sub : std::as_const(subFolders)) {
    Tree(root, prefix, AddPath(rel, sub));
    if (FR.Cancelled)
      return;
  }
}

void TScheduleScan::File(const QString& dir, const QString& prefix, const QString& rel, const TScanEntry& e)
{
  // The restored name is the identity across runs: "a.txt" of one run and "a.txt.gz" of
  // another are versions of one file.
  const TStoredFileKind kind = StoredFileKind(e.Name, rmSched, FO.Forms);
  if (!FilterTakes(FR, FO.Filter, kind.RestoredName, dir, e.Name))
    return;
  ++FR.Found;
  if (e.LastWrite.Sec >= FCutoff)
    return;
  const QString stored = AddPath(dir, e.Name);
  const TFileCopyInfo info(stored, e.LastWrite, kind.Compressed, kind.ZipCompressed, kind.Encrypted, e.Size);
  TFileCopyInfo other;
  const QString name = AddPath(prefix, AddPath(rel, kind.RestoredName));
  TFileCopyList& files = FR.Folders[0].Files;
  const TFileCopyList::TNewest result = files.AddNewest(name, info, &other);
  if (result == TFileCopyList::nwAdded)
    return;
  // Versions from other runs replace each other by design; two files of one folder that restore
  // to the same name are worth a note.
  const QString& rival = result == TFileCopyList::nwReplaced ? other.Source : files.At(files.IndexOf(name)).Info.Source;
  if (ParentFolder(rival) == dir)
    NoteOlderVersion(FR, other.Source);
}

} // namespace

TRestoreSelection SelectFromSchedule(const QString& source, const TSelectionOptions& options, TScanMonitor& monitor)
{
  TRestoreSelection r;
  if (SplitZipPath(source).InsideZip()) {
    r.Failure = svTr("Zip archives are not supported to restore files from schedule!");
    return r;
  }
  if (!QFileInfo(source).isDir()) {
    r.Failure = SvFormat("Directory \"%s\" not found!", {source});
    return r;
  }
  const QString root = WithoutSlash(source);
  TScheduleScan scan(options, monitor, r);
  const bool keepDrive = HasWildcards(options.DriveId);
  for (const QString& run : MatchingFolders(root, options.SubDirMask)) {
    if (monitor.ScanStopped()) {
      r.Cancelled = true;
      break;
    }
    const QString runDir = AddPath(root, run);
    if (options.DriveId.isEmpty()) {
      scan.Tree(runDir, QString(), QString());
    } else {
      for (const QString& drive : MatchingFolders(runDir, options.DriveId)) {
        scan.Tree(AddPath(runDir, drive), keepDrive ? drive : QString(), QString());
        if (r.Cancelled)
          break;
      }
    }
    if (r.Cancelled)
      break;
  }
  return r;
}
