#pragma once
// The rules of the main window that need no window: which sub-page, panels and buttons the
// directory page shows for its source mode and folder, which security-copy controls are
// enabled, and the caption and help topic of each page.

#include <QString>

struct TRestoreViewInput {
  bool ZipPage = false;     // the zip page is shown
  int Mode = 1;             // source mode of the directory page (TRestoreMode)
  bool FolderInZip = false; // the selected folder lies inside a zip archive
  bool TypedInZip = false;  // the text of the folder box names a path inside a zip archive
  bool ZipUnpack = false;   // "zip files" under "Uncompress:" is checked
  int BakMode = 0;          // TBakMode
};

struct TRestoreView {
  int SubPage = 1;              // the sub-page of the mode (TRestoreMode numbering)
  bool FileButtons = false;     // "Open selected file", "Select all", "Deselect all"
  bool Uncompress = false;      // the "Uncompress:" panel
  bool CreationTime = false;    // "Restore creation time"
  bool ZipAsFolders = false;    // zip archives are browsed as folders, not chosen as files
  bool SubdirControls = false;  // "Include subdirectories" and the security-copy group
  bool BakSuffix = false;       // suffix field and "Use default placeholder" enabled
  bool BakDate = false;         // date and "Set to today" enabled
};

TRestoreView RestoreView(const TRestoreViewInput& in);

// The mode that a request for `requested` ends in: the schedule mode needs a plain folder, so
// for a folder inside a zip archive it falls back to the whole-directory mode.
int AcceptedMode(int requested, bool folderInZip);

// "Restore files from backup" or "Restore files from zip archive", the bitness and the version.
QString RestoreCaption(bool zipPage, const QString& fullVersion);
QString RestoreHelpTopic(bool zipPage);
