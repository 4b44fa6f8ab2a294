#pragma once
// Paths of the directory page: folders inside zip archives, where navigation ends for a path
// that is missing, and whether a folder holds gzip files.

#include "dialogs/ShellDirLogic.h"

#include <QString>

// A path split at the zip archive it lies in: the archive file and the path inside it ("" for
// the archive itself, else relative with "/"). Archive is empty for a path on the file system.
struct TZipPath {
  QString Archive;
  QString Inner;
  bool InsideZip() const { return !Archive.isEmpty(); }
};

// A path lies inside a zip archive when it, or one of its parents, is an existing file: the
// folders of an archive can only be reached through the archive file.
TZipPath SplitZipPath(const QString& path);

// The folder the directory page selects for `path`:
// - a path inside a zip archive stays as it is;
// - an existing folder is itself;
// - a missing absolute path gives its nearest existing parent folder; a network path
//   ("//server/share/…") gives the folder of its mount, or none when the share is not mounted;
// - an empty or relative path, or one with no folder, gives `userPath`.
QString NavigationTarget(const QString& path, const QString& userPath, const QList<TNetworkMount>& mounts);

// Where the pages start without a saved folder: the documents folder (`userPath`), or `home`
// when there is none, as on the first start of a new account; never the root of the machine.
QString StartFolder(const QString& userPath, const QString& home);

// True when the folder holds a file whose name ends in ".gz" or ".gze", in any case.
bool FolderHasGzFiles(const QString& dir);

// The first existing file that matches `pattern`, whose name part may hold wildcards ("*.zip");
// empty when there is none.
QString FirstMatchingFile(const QString& pattern);

// A folder as the boxes show it: without a trailing "/" (except the root itself).
QString WithoutSlash(const QString& dir);
