#pragma once
// Creating and deleting folders for the folder browser: a folder path with its missing parents,
// a folder tree deleted for good, and a folder moved to the desktop's trash.

#include <QString>

// Creates `path` and every missing parent. On failure `error` names the folder that could not
// be made and the cause.
bool CreateFolderPath(const QString& path, QString* error);

struct TDeleteResult {
  int Folders = 0;      // folders removed
  int Files = 0;        // files and other non-folder entries (links, pipes) removed
  int Failures = 0;
  QString FirstError;   // the first failure: the path and the cause
  bool WasLink = false; // `path` itself was a symbolic link; only the link was removed
  bool Ok() const { return Failures == 0; }
};
// Deletes the folder tree at `path` bottom-up, for good. Symbolic links inside are removed as
// links: nothing outside the tree is ever touched, and neither is a file system mounted inside
// it. Read-only files are deleted too; a folder without write permission for its owner gets it
// back so that its entries can go. A folder is removed only when everything in it went.
TDeleteResult DeleteFolderTree(const QString& path);

// Moves a file or folder into the trash of the desktop (the freedesktop.org trash: the user's
// trash for the home file system, the trash folder at the top of any other file system), with
// its ".trashinfo" record so that it can be restored. On failure nothing was moved and `error`
// says why.
bool MoveToTrash(const QString& path, QString* error);
