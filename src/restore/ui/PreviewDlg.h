#pragma once
// The preview of what a whole-directory or schedule restore would take: the lines of a
// TPreviewModel in a list with the columns name, date and size, the choice which folders to show,
// a search, and the summary below. The list is a view over the lines, so a preview of 100,000
// files opens and scrolls as fast as one of ten.

#include "restore/PreviewModel.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QIcon>

class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

// The visible lines of a preview as rows of three columns; folder headers with the folder icon in
// the link colour, excluded entries with their own icon in red.
class TPreviewTableModel : public QAbstractTableModel {
  Q_OBJECT
public:
  explicit TPreviewTableModel(TPreviewModel& lines, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  TPreviewModel& Lines() { return FLines; }
  // "Show directories": the rows are made anew.
  void SetDirDisplay(TDirDisplay display);

private:
  TPreviewModel& FLines;
  QIcon FFolderIcon;
  QIcon FExcludedIcon;
};

class TPreviewDialog : public QDialog {
  Q_OBJECT
public:
  explicit TPreviewDialog(QWidget* parent = nullptr);

  // Shows `lines` modally, centred on the main window: `title` as the caption, `base` (the
  // source folder) shortened above the list, `hint` (the summary) below it. The options of the
  // lines decide the second column's title and the folder choice.
  int Execute(const QString& title, const QString& base, const QString& hint, TPreviewModel& lines);

  QTreeView* lvPreview;
  QComboBox* cbDirDisplay;
  QLineEdit* edSearch;
  QPushButton* btFind;
  QPushButton* btFindNext;
  QLabel* laNoMatch;

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void btFindClick();
  void btFindNextClick();
  void ShowHit(int row);
  void SearchTextChanged();

  TPreviewTableModel* FModel = nullptr;
  QLabel* laBase;
  QLabel* laDirDisplay;
  QLabel* laHint;
  QPushButton* btClose;
  // What Enter in the search field does: "Find" for a new text, "Find next" for the one searched.
  QString FSearched;
};
