#pragma once
// Path helpers of the suite for local paths ("/" separated). They work on the text only,
// except ExistingFolderOf and PathLengthError, which look at the file system.
//
// File identity on this platform is case-sensitive, so paths compare case-sensitively.
// Long paths need no prefix here; what the file system cannot take is a name component longer
// than its NAME_MAX or a path longer than PATH_MAX, and PathLengthError says which.

#include <QString>

// Empty stays empty; otherwise a trailing "/" is ensured.
QString AddPathDelimiter(const QString& path);
// Removes the last "." and what follows it within the last component. A leading dot marks a
// hidden name, not an extension: ".profile" keeps its name.
QString RemoveExtension(const QString& name);
// Empty name stays empty; otherwise the extension is replaced by `ext` (a leading "." of ext
// is dropped; an empty ext only removes the extension).
QString ChangeExtension(const QString& name, const QString& ext);
// `dir` and `name` joined by exactly one "/"; an empty part gives the other.
QString AddPath(const QString& dir, const QString& name);
// Appends "." + defExt when the name has no extension, then puts it below `dir` unless the name
// is absolute or dir is empty.
QString MakeFileName(const QString& dir, const QString& name, const QString& defExt);
// The path without its last component; "/" for a component directly below the root, the path
// itself when it has no "/".
QString ParentFolder(const QString& path);
// The part of a "/" separated path before its last "/"; empty when it has none (a name at the
// top of a relative tree).
QString FolderPart(const QString& path);
// The part after the last "/"; the whole path when it has none.
QString NamePart(const QString& path);
// True when `path` is `dir` or lies below it (whole components: "/base_evil" is not below "/base").
bool IsSubPath(const QString& dir, const QString& path);
// Empty when both name the same folder, the part below `base` when path lies below it,
// otherwise path unchanged.
QString MakeRelativePath(const QString& base, const QString& path);
// An absolute path made relative to the root.
QString RemoveDrive(const QString& path);
bool IsAbsolutePath(const QString& path);
// `path` unchanged when absolute, otherwise base + path with "." and ".." resolved.
QString ExpandPath(const QString& base, const QString& path);
// The longest leading run of whole folder names, with a trailing "/"; empty when none.
QString CommonPath(const QString& pathA, const QString& pathB);
// `path` when it is an existing folder, else its nearest existing parent folder (the root does
// not count), else `def`; `def` also for an empty or relative path.
QString ExistingFolderOf(const QString& path, const QString& def);
// False for the directory entries "." and "..".
bool IsRealName(const QString& name);
// At most `max` characters: folder names directly before the file name are replaced by "..."
// (as few as needed), or "..." and the tail of the path when that is not enough. Unchanged when
// it already fits or max is 3 or less.
QString ShortenPath(const QString& path, int max);

// Empty when the file system can take `path`; otherwise a text that names the component that is
// longer than the file system allows (NAME_MAX of the nearest existing folder, counted in bytes of
// the file-name encoding) or says that the whole path exceeds PATH_MAX.
QString PathLengthError(const QString& path);
