#pragma once
// Creating, reading and deleting folders for the folder browser: a folder path with its missing
// parents, the entries of a folder, a folder tree deleted for good, and a folder moved to the
// desktop's trash.
//
// Paths are the bytes the file system holds, not text. A name that is no valid UTF-8 (written by
// another system, or damaged) does not survive the way through QString: it decodes to
// replacement characters, and encoding that text again names a different entry, or none.
// Decode a path only to show it.

#include <QByteArray>
#include <QList>
#include <QString>

// The path rules of PathUtils (QDir::cleanPath, ParentFolder, IsSubPath) on paths of bytes.
QByteArray CleanNativePath(const QByteArray& path);
QByteArray NativeParentFolder(const QByteArray& path);
bool IsNativeSubPath(const QByteArray& dir, const QByteArray& path);

// Creates `path` and every missing parent. On failure `error` names the folder that could not
// be made and the cause.
bool CreateFolderPath(const QByteArray& path, QString* error);

struct TDirEntry {
  QByteArray Name;      // as the file system holds it
  bool Folder = false;  // a folder or a link to one
  bool Special = false; // neither folder nor file: a device, pipe or socket, or a link to nothing
  qint64 Size = 0;      // of a file, or of the file a link points to
};
// The entries of the folder `path` without "." and "..", in the order the file system gives
// them; names that start with "." only with `hidden`. What cannot be read is left out.
QList<TDirEntry> ReadFolder(const QByteArray& path, bool hidden);

struct TDeleteResult {
  int Folders = 0;      // folders removed
  int Files = 0;        // files and other non-folder entries (links, pipes) removed
  int Failures = 0;
  QString FirstError;   // the first failure: the path and the cause
  bool WasLink = false; // `path` itself was a symbolic link; only the link was removed
  bool Ok() const { return Failures == 0; }
};
// Deletes the folder tree at `path` bottom-up, for good. Symbolic links inside are removed as
// links: nothing outside the tree is ever touched, and neither is anything mounted inside it (a
// bind mount of the same file system included). Read-only files are deleted too; a folder of the
// user's that the user may not read, enter or change gets those rights so that its entries can
// go; folders of other users are left as they are. A folder is removed only when everything in
// it went.
TDeleteResult DeleteFolderTree(const QByteArray& path);

// Moves a file or folder into the trash of the desktop (the freedesktop.org trash: the user's
// trash for the home file system, the trash folder at the top of any other mount), with its
// ".trashinfo" record so that it can be restored. The trash folders of another mount are used
// only when they pass the checks of the freedesktop.org rules; when none does, nothing is moved.
// On failure nothing was moved and `error` says why.
bool MoveToTrash(const QByteArray& path, QString* error);
