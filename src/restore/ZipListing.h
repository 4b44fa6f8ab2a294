#pragma once
// The listing of the zip page: one archive, or every archive of a backup tree ("archives per
// directory"), read directory-only into a TFileTransferList that the selection tree, the list
// and the restore take their entries from.
//
// Member names are untrusted. A name that asks to be written outside the destination (a drive,
// share or leading separator, "..", NUL) is listed as an error entry, never as a file, so that
// nothing can select it. Zero-length members are files; only a name ending in a separator or a
// member with the folder attribute and no data is a folder.

#include "restore/FileTransferList.h"

#include <QString>

#include <atomic>

class TRestoreQuestions;
class TRestoreMonitor;
class TZipRead;

struct TZipListingResult {
  bool Cancelled = false;         // the owner shows "Canceled by user" unless a password was cancelled
  bool PasswordCancelled = false; // nothing is loaded and nothing is reported
  QString Failure;                // translated; the listing is empty
  QString Password;               // the password the names were read with (empty if none)
  int KeyMode = 0;
  int Files = 0; // file entries listed
};

class TZipListing {
public:
  // Status lines and the "Found:" count go to `monitor` (FileLabel, CountText); passwords for
  // encrypted names are asked through `questions` without Skip, a wrong one again with the
  // "invalid" text until it is right or cancelled.
  TZipListing(TRestoreQuestions& questions, TRestoreMonitor& monitor);

  // Reads `path` into `list` (cleared first). Single: `path` names the archive, its name may hold
  // wildcards (the first match is taken). Per directory: `path` names the root folder and the
  // name mask of the archives; the newest version of each name is then selected per folder.
  TZipListingResult Load(const QString& path, bool perDirectory, TFileTransferList& list);

  // Any thread: ends the loading after the current directory entry.
  void Stop() { FStop = true; }

private:
  class TLoad;
  TRestoreQuestions& FQuestions;
  TRestoreMonitor& FMonitor;
  std::atomic<bool> FStop{false};
};

// Within each folder's group of file entries (between one folder entry and the next), only the
// newest entry of each name (case-insensitive) stays selected; of equal times the first.
void SelectNewestVersions(TFileTransferList& list);

// The member of `zip` that the file entry `info` was listed from: the member at the index taken
// at load time while it still has the listed name, size and time, else the member of that name;
// -1 when it is gone (the archive changed since it was loaded).
int FindListedMember(const TZipRead& zip, const TFileTransferInfo& info);

// "Found: " with "No files", "1 file" or "%u files".
QString ZipFoundText(int files);
