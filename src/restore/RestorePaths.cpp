/*
 * Resolves directory-page paths: SplitZipPath finds the archive file a path lies in,
 * NavigationTarget keeps such paths and otherwise climbs to an existing folder, and WithoutSlash
 * trims the folders handed back.
 */
#include "restore/RestorePaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

TZipPath SplitZipPath(const QString& path)
{
  TZipPath r;
  if (path.isEmpty())
    return r;
  const QString clean = QDir::cleanPath(path);
  QString candidate = clean;
  // For "/a/b.zip/x/y" it tries "/a/b.zip/x/y", then "/a/b.zip/x", then "/a/b.zip", which is a
  // file, so Inner becomes "x/y".
  while (!candidate.isEmpty()) {
    const QFileInfo fi(candidate);
    if (fi.exists() && !fi.isDir()) {
      r.Archive = candidate;
      r.Inner = clean.mid(candidate.size() + 1);
      return r;
    }
    const int slash = candidate.lastIndexOf(QLatin1Char('/'));
    // Stops at the root or at a name with no slash, leaving Archive empty.
    if (slash <= 0)
      break;
    candidate.truncate(slash);
  }
  return r;
}

QString NavigationTarget(const QString& path, const QString& userPath, const QList<TNetworkMount>& mounts)
{
  const QString fallback = WithoutSlash(userPath);
  if (path.isEmpty())
    return fallback;
  QString p = path;
  if (IsNetworkPath(p)) {
    p = NetworkPathToFolder(p, mounts);
    if (p.isEmpty())
      return fallback;
  }
  if (QDir::isRelativePath(p))
    return fallback;
  p = QDir::cleanPath(p);
  if (SplitZipPath(p).InsideZip())
    return p;
  // Climbs one level at a time: "/a/gone/f" tries "/a/gone", then "/a"; a slash at 0 yields the
  // root.
  while (!QFileInfo(p).isDir()) {
    const int slash = p.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
      return fallback;
    p = slash == 0 ? QStringLiteral("/") : p.left(slash);
  }
  return p;
}

QString StartFolder(const QString& userPath, const QString& home)
{
  const QString documents = WithoutSlash(userPath);
  if (!documents.isEmpty() && QFileInfo(documents).isDir())
    return documents;
  return home.isEmpty() ? documents : WithoutSlash(home);
}

bool FolderHasGzFiles(const QString& dir)
{
  QDirIterator it(dir, {QStringLiteral("*.gz"), QStringLiteral("*.gze")},
                  QDir::Files | QDir::Hidden | QDir::System);
  // Only whether a first match exists is checked, and the iterator does not descend into
  // subfolders.
  return it.hasNext();
}

QString FirstMatchingFile(const QString& pattern)
{
  if (pattern.trimmed().isEmpty())
    return QString();
  const QFileInfo fi(pattern);
  const QDir dir = fi.dir();
  const QStringList names = dir.entryList({fi.fileName()}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  return names.isEmpty() ? QString() : dir.filePath(names.first());
}

QString WithoutSlash(const QString& dir)
{
  QString d = dir;
  // The size > 1 test keeps a lone "/" as the root.
  while (d.size() > 1 && d.endsWith(QLatin1Char('/')))
    d.chop(1);
  return d;
}
