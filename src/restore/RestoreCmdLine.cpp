/*
 * Turns parsed options and file arguments into the start state of the restore window, beginning
 * from the saved settings. Relative paths resolve against the "path" folder when given, else the
 * current directory.
 */
#include "restore/RestoreCmdLine.h"

#include "restore/RestorePaths.h"
#include "restore/RestoreSettings.h"

#include "foundation/LangUtils.h"

#include <QDir>
#include <QFileInfo>

namespace {
const QString kDir = QStringLiteral("dir");
const QString kSched = QStringLiteral("sched");
const QString kZip = QStringLiteral("zip");
const QString kPath = QStringLiteral("path");

// Absolute paths are only cleaned; others are joined to `base`, so "../x" under "/a/b" gives
// "/a/x".
QString Resolve(const QString& file, const QString& base)
{
  if (QDir::isAbsolutePath(file))
    return QDir::cleanPath(file);
  return QDir::cleanPath(base + QLatin1Char('/') + file);
}

// cleanPath drops a trailing "/", so "docs/" yields "docs" and not an empty name.
QString FileName(const QString& file)
{
  return QFileInfo(QDir::cleanPath(file)).fileName();
}
} // namespace

QList<TProgramOption> RestoreOptions()
{
  return {{kDir, nullptr, N_("restore the whole folder")},
          {kSched, nullptr, N_("restore files from schedule")},
          {kZip, nullptr, N_("restore from zip archives (with \"path\": those in that folder)")},
          {kPath, N_("folder"), N_("the backup folder, or where the files named are")},
          DarkOption()};
}

QStringList RestoreKeywords()
{
  return OptionKeywords(RestoreOptions());
}

TRestoreStart EvaluateRestoreCommandLine(const TCommandLine& cl, const TRestoreStart& saved, const QString& currentDir)
{
  TRestoreStart r = saved;
  const QString pathValue = cl.Value(kPath);
  const QStringList& files = cl.Files();
  const bool zip = cl.Has(kZip);
  if (!files.isEmpty() || !pathValue.isEmpty() || zip)
    r.RMode = rmFiles;
  // Tested after the source check and in this order, so "sched" wins over "dir", and both over the
  // selected-files mode.
  if (cl.Has(kDir))
    r.RMode = rmDirs;
  if (cl.Has(kSched))
    r.RMode = rmSched;
  if (zip)
    r.ZipMode = true;

  const QString base = pathValue.isEmpty() ? currentDir : Resolve(pathValue, currentDir);
  if (!files.isEmpty()) {
    const QString& raw = files.first();
    const QString first = Resolve(raw, base);
    if (raw.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive)) {
      r.ZipMode = true;
      r.ZipArchive = first;
      if (FirstMatchingFile(first).isEmpty())
        r.Missing.append(first);
      return r;
    }
    // A trailing "/" makes the argument a folder even when nothing exists there; it is then listed
    // as missing.
    if (raw.endsWith(QLatin1Char('/')) || QFileInfo(first).isDir()) {
      r.Source = first;
      if (!QFileInfo(first).isDir())
        r.Missing.append(first);
      return r;
    }
    r.Source = QFileInfo(first).path();
    if (!QFileInfo::exists(first))
      r.Missing.append(first);
    // Only the selected-files mode replaces the saved FileList; in another mode the first file
    // merely gives the folder.
    if (r.RMode == rmFiles) {
      r.FileList.clear();
      for (const QString& f : files) {
        const QString name = FileName(f);
        // Names that clean to nothing or repeat are skipped, so FileList holds each name once.
        if (name.isEmpty() || r.FileList.contains(name))
          continue;
        r.FileList.append(name);
        const QString path = QDir(r.Source).filePath(name);
        // The first argument was already checked against its full path above.
        if (f != raw && !QFileInfo::exists(path))
          r.Missing.append(path);
      }
    }
    return r;
  }
  // A "path" that is not an existing folder leaves the saved Source and ZipArchive as they were.
  if (!pathValue.isEmpty() && QFileInfo(base).isDir()) {
    if (zip)
      r.ZipArchive = QDir(base).filePath(QStringLiteral("*.zip"));
    else
      r.Source = base;
  }
  return r;
}
