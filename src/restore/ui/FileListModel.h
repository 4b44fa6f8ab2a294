#pragma once

#include "dialogs/SizeText.h"

#include <QDateTime>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

// Qt writes the sizes and dates of its file views in the system's locale; they are to match the
// program's language and the sizes shown everywhere else. The text of `index` of a file view, or
// nothing where Qt's own text stands.
inline QVariant ProgramLocaleFileText(const QFileSystemModel& model, const QModelIndex& index)
{
  constexpr int kSizeColumn = 1;
  constexpr int kDateColumn = 3;
  if (index.column() == kSizeColumn)
    return model.isDir(index) ? QVariant(QString()) : QVariant(SizeText(model.size(index)));
  if (index.column() == kDateColumn)
    return QLocale().toString(model.lastModified(index), QLocale::ShortFormat);
  return QVariant();
}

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
    if (role == Qt::DisplayRole && index.isValid()) {
      const QVariant text = ProgramLocaleFileText(*this, index);
      if (text.isValid())
        return text;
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
  bool FZipAsFolders = true;
};

// The same texts for Qt's own file dialog (QFileDialog::setProxyModel).
class TProgramLocaleFileProxy : public QIdentityProxyModel {
public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override
  {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (role == Qt::DisplayRole && files && index.isValid()) {
      const QVariant text = ProgramLocaleFileText(*files, mapToSource(index));
      if (text.isValid())
        return text;
    }
    return QIdentityProxyModel::data(index, role);
  }
};
