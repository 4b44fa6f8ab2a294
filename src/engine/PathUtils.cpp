/*
 * Path helpers that work on "/" separated text; only ExistingFolderOf asks the file system,
 * through QFileInfo. ExtensionDot finds the extension for RemoveExtension, ChangeExtension and
 * MakeFileName. AddPathDelimiter lets AddPath, IsSubPath and MakeRelativePath compare and join
 * whole components. ParentFolder drives the climb in ExistingFolderOf.
 */
#include "engine/PathUtils.h"

#include "foundation/LangUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {
constexpr QChar kDelim = QLatin1Char('/');
const QString kEllipsis = QStringLiteral("...");

// Position of the dot that starts the extension of the last component, or -1.
qsizetype ExtensionDot(const QString& name)
{
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  const qsizetype start = name.lastIndexOf(kDelim) + 1;
  // Dots at the start of the last component or in folder names are not extensions: ".profile"
  // gives dot 0 and start 0, so -1; "a.b/c" gives dot 1 and start 2, so -1.
  return dot > start ? dot : -1;
}

QString DropLeadingDot(const QString& ext)
{
  return ext.startsWith(QLatin1Char('.')) ? ext.mid(1) : ext;
}

} // namespace

QString AddPathDelimiter(const QString& path)
{
  if (path.isEmpty() || path.endsWith(kDelim))
    return path;
  return path + kDelim;
}

QString RemoveExtension(const QString& name)
{
  const qsizetype dot = ExtensionDot(name);
  return dot < 0 ? name : name.left(dot);
}

QString ChangeExtension(const QString& name, const QString& ext)
{
  if (name.isEmpty())
    return name;
  const QString e = DropLeadingDot(ext);
  const QString base = RemoveExtension(name);
  return e.isEmpty() ? base : base + QLatin1Char('.') + e;
}

QString AddPath(const QString& dir, const QString& name)
{
  if (name.isEmpty())
    return dir;
  if (dir.isEmpty())
    return name;
  // Only one leading "/" of the name is dropped, so AddPath("/usr", "/bin") gives "/usr/bin".
  return AddPathDelimiter(dir) + (name.startsWith(kDelim) ? name.mid(1) : name);
}

QString MakeFileName(const QString& dir, const QString& name, const QString& defExt)
{
  QString result = name;
  const QString e = DropLeadingDot(defExt);
  if (!e.isEmpty() && ExtensionDot(name) < 0)
    result += QLatin1Char('.') + e;
  if (dir.isEmpty() || IsAbsolutePath(result))
    return result;
  return AddPath(dir, result);
}

QString ParentFolder(const QString& path)
{
  QString p = path;
  // Without the trailing "/", "/a/b/" gives "/a". The size check keeps "/" itself, whose parent is
  // "/".
  if (p.size() > 1 && p.endsWith(kDelim))
    p.chop(1);
  const qsizetype slash = p.lastIndexOf(kDelim);
  if (slash < 0)
    return p;
  return slash == 0 ? QString(kDelim) : p.left(slash);
}

QString FolderPart(const QString& path)
{
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? QString() : path.left(slash);
}

QString NamePart(const QString& path)
{
  return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

bool IsSubPath(const QString& dir, const QString& path)
{
  // Both sides get a trailing "/", so "/base" matches "/base/x" but "/base_evil/" does not start
  // with "/base/".
  return !dir.isEmpty() && AddPathDelimiter(path).startsWith(AddPathDelimiter(dir));
}

QString MakeRelativePath(const QString& base, const QString& path)
{
  const QString b = AddPathDelimiter(base);
  const QString p = AddPathDelimiter(path);
  if (b.isEmpty() || !p.startsWith(b))
    return path;
  // When path equals base, b is one character longer than path, so mid returns empty: base "/a"
  // and path "/a" give "/a".mid(3).
  return path.mid(b.size());
}

QString RemoveDrive(const QString& path)
{
  qsizetype i = 0;
  while (i < path.size() && path.at(i) == kDelim)
    ++i;
  return path.mid(i);
}

bool IsAbsolutePath(const QString& path)
{
  return path.startsWith(kDelim);
}

QString ExpandPath(const QString& base, const QString& path)
{
  if (IsAbsolutePath(path))
    return path;
  return QDir::cleanPath(AddPath(base, path));
}

QString CommonPath(const QString& pathA, const QString& pathB)
{
  // Only whole folder names count, so the last component of each path is never part of it
  // unless the path ends with a delimiter.
  const QStringList a = pathA.split(kDelim);
  const QStringList b = pathB.split(kDelim);
  // The last element of the shorter list is never compared. The empty element before a leading "/"
  // counts: "/x" and "/y" match on it and give "/".
  const qsizetype folders = qMin(a.size(), b.size()) - 1;
  qsizetype n = 0;
  while (n < folders && a.at(n) == b.at(n))
    ++n;
  if (n == 0)
    return QString();
  return a.mid(0, n).join(kDelim) + kDelim;
}

QString ExistingFolderOf(const QString& path, const QString& def)
{
  if (path.isEmpty() || !IsAbsolutePath(path))
    return def;
  QString p = QDir::cleanPath(path);
  // The loop stops at size 1, so the root is never returned: "/a" climbs to "/" and gives def.
  while (p.size() > 1) {
    if (QFileInfo(p).isDir())
      return p;
    p = ParentFolder(p);
  }
  return def;
}

bool IsRealName(const QString& name)
{
  return name != QLatin1String(".") && name != QLatin1String("..");
}

QString ShortenPath(const QString& path, int max)
{
  // With max 3 or less, "..." alone would fill the space.
  if (max <= 3 || path.size() <= max)
    return path;
  const qsizetype lastSlash = path.lastIndexOf(kDelim);
  if (lastSlash > 0) {
    const QString fileName = path.mid(lastSlash); // with its leading "/"
    // Cut folders off the end of the folder part, one at a time, until it fits.
    QString folders = path.left(lastSlash);
    // For "/home/user/docs/file.txt" and max 20, "/home/user/.../file.txt" has 23 characters, so
    // another folder goes, and "/home/.../file.txt" has 18 and fits.
    while (true) {
      const qsizetype cut = folders.lastIndexOf(kDelim);
      if (cut < 0)
        break;
      folders.truncate(cut);
      const QString candidate = folders + kDelim + kEllipsis + fileName;
      if (candidate.size() <= max)
        return candidate;
    }
    const QString candidate = kEllipsis + fileName;
    if (!IsAbsolutePath(path) && candidate.size() <= max)
      return candidate;
  }
  // The result has exactly max characters, and the file name itself may lose its front.
  return kEllipsis + path.right(max - 3);
}
