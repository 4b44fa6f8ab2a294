#pragma once

#include "SizeText.h"

#include <QDateTime>
#include <QFileSystemModel>
#include <QLocale>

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
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override
  {
    // Qt writes sizes and dates in the system's locale; they are to match the program's language
    // and the sizes shown everywhere else.
    if (role == Qt::DisplayRole && index.isValid()) {
      if (index.column() == kSizeColumn)
        return isDir(index) ? QVariant() : QVariant(SizeText(size(index)));
      if (index.column() == kDateColumn)
        return QLocale().toString(lastModified(index), QLocale::ShortFormat);
    }
    return QFileSystemModel::data(index, role);
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override
  {
    Qt::ItemFlags f = QFileSystemModel::flags(index);
    if (index.isValid() && IsFolder(index))
      f &= ~Qt::ItemIsSelectable;
    return f;
  }

private:
  static constexpr int kSizeColumn = 1;
  static constexpr int kDateColumn = 3;
  bool FZipAsFolders = true;
};
