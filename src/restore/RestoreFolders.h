#pragma once
// The folders a restore makes below its destination, remembered so that those it leaves empty
// can go again afterwards without touching a folder that was there before.

#include <QSet>
#include <QString>
#include <QStringList>

class TRestoreFolders {
public:
  // `root` is the destination folder (absolute, without a trailing "/"); `rootCreated` tells
  // that the run has just made it.
  TRestoreFolders(const QString& root, bool rootCreated);

  // Makes `rel` (relative to the root, "/" separated) with every missing parent. Folders met on
  // the way are remembered, so a folder of many files is looked at once. A link or a file in
  // the way is left to the engine's checked walk, which follows a link only inside the root.
  // 0 or a composed code (ceCreateDir, ceExtract) with `detail` telling why.
  int Make(const QString& rel, QString& detail);
  // The absolute path of `rel`.
  QString Path(const QString& rel) const;

  // Removes the folders this run made that are empty now, deepest first (a folder emptied by
  // the removal of its sub-folders goes too). Returns how many were removed.
  int RemoveEmpty();
  const QStringList& Created() const { return FCreated; }

private:
  QString FRoot;
  QSet<QString> FKnown; // relative folders that exist
  QStringList FCreated; // absolute, parents before their sub-folders
};
