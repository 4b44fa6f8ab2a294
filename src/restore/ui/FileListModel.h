#pragma once

#include <QFileSystemModel>

// The file list of the selected-files mode. Only files can be chosen for a restore: folders, and
// zip archives while they are browsed as folders, are opened by a double click instead.
class TFileListModel : public QFileSystemModel {
public:
  using QFileSystemModel::QFileSystemModel;

  void SetZipAsFolders(bool on) { FZipAsFolders = on; }
  bool IsFolder(const QModelIndex& index) const
  {
    return isDir(index) || (FZipAsFolders && filePath(index).endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive));
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override
  {
    Qt::ItemFlags f = QFileSystemModel::flags(index);
    if (index.isValid() && IsFolder(index))
      f &= ~Qt::ItemIsSelectable;
    return f;
  }

private:
  bool FZipAsFolders = true;
};
