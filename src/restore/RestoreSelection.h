#pragma once
// What a restore from the directory page takes, in each source mode: selected files, a whole
// directory (a plain folder tree or a folder inside a zip archive), and files from scheduled
// runs. The preview and the restore run call the same function, so what the preview shows is
// what the run writes.
//
// Every file is taken under its restored name (StoredFileKind), and that name is what the
// filename filter sees and what identifies the file: two stored files that restore to the same
// name ("a.txt" and "a.txt.gz", or versions in several runs) give one entry, the newest; of
// equal times the one found first. Names compare case-sensitively.

#include "filters/TextFilter.h"
#include "restore/FileCopyList.h"
#include "restore/RestoreSettings.h"
#include "restore/StoredFileKind.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <vector>

class TScanMonitor;

struct TSelectionOptions {
  TUnpackForms Forms; // the boxes under "Uncompress:"
  TTextFilter Filter{true, true};
  // Whole directory.
  bool SubDirs = true;    // "Include subdirectories"
  int BakMode = bmIgnore; // TBakMode
  QString BakSuffix = kDefaultBakSuffix;
  QDate BakDate; // include mode: the latest day taken
  // Files from schedule.
  QString SubDirMask = QStringLiteral("*.*"); // run folders
  QString DriveId;                            // mask of the drive folders inside each run; empty: none
  QDate RestoreDate;                          // the latest day taken
  // A password already entered in this run, for a zip archive whose member names are encrypted.
  QString Password;
};

// A file that is not taken and why: a log line, or an error that the run counts.
struct TSelectionNote {
  QString Path; // the stored file: relative to the source folder, or "archive:member"
  QString Text; // translated
  bool Error = false;
};

struct TSelectedFolder {
  QString Path;        // relative to the source, "/" separated; "" for the source itself
  TFileCopyList Files; // restored names inside this folder (schedule: relative to the runs)
  // The folder's own time and attributes, which a restore gives the restored folder once its
  // contents are written (plain folders only).
  bool HasStamps = false;
  TFileTimestamps Stamps;
  uint32_t Attr = 0;
};

struct TRestoreSelection {
  QString Failure; // why nothing could be selected (a missing source), translated; empty if none
  bool Cancelled = false;
  int Found = 0; // files that passed the filter
  // Whole directory: the source folder first, each folder before its sub-folders. Zip folder:
  // one entry per folder of the taken members, in archive order. Schedule and selected files:
  // one entry with every file.
  std::vector<TSelectedFolder> Folders;
  // Zip folder: the folder members below the chosen folder, which a restore creates after the
  // files and gives their time and attributes.
  QStringList ZipFolders;
  std::vector<TSelectionNote> Notes;

  int FileCount() const;
  int64_t TotalSize() const;
  int ErrorCount() const;
};

// Whole directory, plain folder or a folder inside a zip archive (SplitZipPath).
TRestoreSelection SelectWholeDirectory(const QString& source, const TSelectionOptions& options, TScanMonitor& monitor);
// Files from schedule: every run folder of `source` that matches SubDirMask (and in it the drive
// folders that match DriveId), each scanned as a tree; of each restored relative name the newest
// file up to RestoreDate. A DriveId with wildcards can match several drives; the drive folder
// then stays the first component of the restored name, so the drives are not mixed up.
TRestoreSelection SelectFromSchedule(const QString& source, const TSelectionOptions& options, TScanMonitor& monitor);
// Selected files: the names chosen in `folder` (a plain folder or one inside a zip archive).
// Gzip files are named by their header, one-file zip archives by their member.
TRestoreSelection SelectFiles(const QString& folder, const QStringList& names, const TSelectionOptions& options);

// Why a restore of `source` into `destination` may not start, or empty. A whole-directory
// restore with sub-folders into the backup folder itself or a folder below it would find its
// own restored files again and write into what it reads.
QString CheckDestination(const QString& source, const QString& destination, bool subDirs);

// The first instant after `day` (local midnight at its end), in seconds since 1970 UTC: a file
// is taken for a chosen day when its last write lies before this.
int64_t EndOfDay(const QDate& day);
