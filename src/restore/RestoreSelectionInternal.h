#pragma once
// What the selections of the source modes share.

#include "restore/RestoreSelection.h"
#include "restore/ScanFolder.h"
#include "restore/ScanMonitor.h"

#include <QString>

struct TPkHeader;

// A note that names a stored file.
void AddNote(TRestoreSelection& r, const QString& path, const QString& text, bool error);
// Notes for an entry of a backup folder that is no file to restore: a device, pipe or socket
// (skSpecial) or a name that no path here can carry (skUndecodable).
void NoteUnusableEntry(TRestoreSelection& r, const QString& path, int scanKind);
// Goes through the entries of one folder of a scan: each file to `file`, the names of real
// sub-folders into `subFolders`; links to folders are passed over and other entries noted under
// `notePrefix` and their name. False when the scan was stopped (r.Cancelled is then set).
template <class F>
bool ForEachFile(const std::vector<TScanEntry>& entries, const QString& notePrefix, TScanMonitor& monitor,
                 TRestoreSelection& r, QStringList& subFolders, F&& file)
{
  for (const TScanEntry& e : entries) {
    if (monitor.ScanStopped()) {
      r.Cancelled = true;
      return false;
    }
    switch (e.Kind) {
    case skFile:
      file(e);
      break;
    case skFolder:
      subFolders.append(e.Name);
      break;
    case skFolderLink:
      break;
    case skSpecial:
    case skUndecodable:
      NoteUnusableEntry(r, notePrefix.isEmpty() ? e.Name : notePrefix + QLatin1Char('/') + e.Name, e.Kind);
      break;
    }
  }
  return true;
}

// The filter's verdict on a restored file name; an error is noted under the stored file's path
// (`stored` in `folder`) and the file not taken.
bool FilterTakes(TRestoreSelection& r, const TTextFilter& filter, const QString& name, const QString& folder,
                 const QString& stored);
// The note of a file that lost to a newer one of the same restored name.
void NoteOlderVersion(TRestoreSelection& r, const QString& path);
// "File "%s" not found!" for an archive that is gone, else "Directory "%s" not found!"; empty
// when `source` is a folder or lies inside an existing archive.
QString SourceFailure(const QString& source);

// The path under which a member is restored, or empty for a name that asks to be written
// elsewhere: a drive, share or leading separator, "..", NUL.
QString SafeMemberPath(const TPkHeader& h);

// A folder inside a zip archive (whole directory), and members chosen in one.
TRestoreSelection SelectZipFolder(const QString& archive, const QString& inner, const TSelectionOptions& options,
                                  TScanMonitor& monitor);
TRestoreSelection SelectZipMembers(const QString& archive, const QString& inner, const QStringList& names,
                                   const TSelectionOptions& options);
