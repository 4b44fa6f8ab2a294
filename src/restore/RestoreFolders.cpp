/*
 * Creates destination sub-folders one path component at a time, caching in FKnown which relative
 * folders exist and recording in FCreated, in creation order, only those this object made;
 * RemoveEmpty later tries to delete these in reverse.
 */
#include "restore/RestoreFolders.h"

#include "engine/FileErrors.h"
#include "engine/FileUtils.h"
#include "engine/PathUtils.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

TRestoreFolders::TRestoreFolders(const QString& root, bool rootCreated) : FRoot(root)
{
  // The empty relative path is the root itself.
  FKnown.insert(QString());
  if (rootCreated)
    FCreated.append(root);
}

QString TRestoreFolders::Path(const QString& rel) const
{
  return AddPath(FRoot, rel);
}

int TRestoreFolders::Make(const QString& rel, QString& detail)
{
  if (FKnown.contains(rel))
    return 0;
  const QStringList parts = rel.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  QString prefix;
  for (const QString& part : parts) {
    prefix = AddPath(prefix, part);
    if (FKnown.contains(prefix))
      continue;
    const QString path = Path(prefix);
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0777) == 0) {
      FCreated.append(path);
      FKnown.insert(prefix);
      continue;
    }
    const int error = errno;
    // An existing real folder is remembered but not recorded as created, so RemoveEmpty never
    // touches it.
    if (error == EEXIST && PathKind(path) == pkFolder) {
      FKnown.insert(prefix);
      continue;
    }
    if (error != EEXIST) {
      detail = SystemMessage(error);
      return ceCreateDir;
    }
    // A link (perhaps to a folder inside the destination) or a file: the checked walk decides.
    QString reached;
    if (const int code = WalkFoldersUnder(FRoot, parts, reached, detail))
      return code;
    // Only the full path is cached here; its parents are checked again on a later call.
    FKnown.insert(rel);
    return 0;
  }
  return 0;
}

int TRestoreFolders::RemoveEmpty()
{
  int removed = 0;
  // Reverse order visits sub-folders before their parents, since FCreated lists parents first.
  for (qsizetype i = FCreated.size() - 1; i >= 0; --i) {
    // rmdir removes nothing but an empty folder, and a folder made here is no link.
    if (::rmdir(QFile::encodeName(FCreated[i]).constData()) == 0)
      ++removed;
  }
  return removed;
}
