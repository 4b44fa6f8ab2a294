/*
 * Shows what a restore would write as a three-column list over a TPreviewModel that the caller
 * owns. TPreviewTableModel forwards rows, texts and the directory filter to that model and adds
 * icons, colours and alignment by line kind. TPreviewDialog builds its widgets once. Execute
 * installs a fresh table model for the given lines, runs the dialog modally and removes the model
 * again before returning. Searching is left to the lines' Find and FindNext; the dialog only moves
 * the current row to the hit or shows a no-match text.
 */
#include "restore/ui/PreviewDlg.h"

#include "dialogs/DialogPlacement.h"
#include "dialogs/ui/ShowMessageDlg.h"
#include "engine/PathUtils.h"
#include "foundation/LangUtils.h"
#include "foundation/ui/NamedWidgets.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileIconProvider>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
// The base path is shortened to this many characters; its whole text is the label's hint.
constexpr int kBaseLength = 45;
// Widths of the date and size columns at 96 dpi; the name column takes the rest.
constexpr int kDateWidth = 120;
constexpr int kSizeWidth = 70;

// Red that stays readable on the list's background, light or dark.
QColor ExcludedColour()
{
  // A base colour with lightness under 128 counts as a dark theme.
  const bool dark = QApplication::palette().color(QPalette::Base).lightness() < 128;
  return dark ? QColor(255, 110, 110) : QColor(192, 0, 0);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// TPreviewTableModel

TPreviewTableModel::TPreviewTableModel(TPreviewModel& lines, QObject* parent)
  : QAbstractTableModel(parent), FLines(lines),
    FFolderIcon(QFileIconProvider().icon(QAbstractFileIconProvider::Folder)),
    FExcludedIcon(QApplication::style()->standardIcon(QStyle::SP_DialogCancelButton))
{}

int TPreviewTableModel::rowCount(const QModelIndex& parent) const
{
  // A flat table: only the invisible root has rows, one per visible line.
  return parent.isValid() ? 0 : FLines.VisibleCount();
}

int TPreviewTableModel::columnCount(const QModelIndex& parent) const
{
  return parent.isValid() ? 0 : 3;
}

QVariant TPreviewTableModel::data(const QModelIndex& index, int role) const
{
  // Rows beyond the visible count give no data.
  if (!index.isValid() || index.row() >= FLines.VisibleCount())
    return QVariant();
  const TPreviewKind kind = FLines.VisibleLine(index.row()).Kind;
  switch (role) {
  case Qt::DisplayRole:
  // The tooltip repeats the cell text, so a name cut off by a narrow column can still be read.
  case Qt::ToolTipRole:
    return FLines.ColumnText(index.row(), index.column());
  case Qt::DecorationRole:
    // Only headers and excluded lines get an icon, and only in the name column: a folder for a
    // header, a cancel sign for an excluded line.
    if (index.column() != 0 || kind == plFile)
      return QVariant();
    return kind == plHeader ? FFolderIcon : FExcludedIcon;
  case Qt::ForegroundRole:
    // Headers take the palette's link colour and excluded lines red; file lines keep the view's
    // colour.
    if (kind == plHeader)
      return QApplication::palette().brush(QPalette::Link);
    if (kind == plExcluded)
      return ExcludedColour();
    return QVariant();
  case Qt::TextAlignmentRole:
    // Only the size column is right-aligned.
    return index.column() == 2 ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
  default:
    return QVariant();
  }
}

QVariant TPreviewTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
    return QAbstractTableModel::headerData(section, orientation, role);
  switch (section) {
  case 0:
    return svTr("Name");
  case 1:
    // The date column's title follows the ShowCrTm option.
    return FLines.Options().ShowCrTm ? svTr("Created") : svTr("Modified");
  case 2:
    return svTr("Size");
  default:
    return QVariant();
  }
}

void TPreviewTableModel::SetDirDisplay(TDirDisplay display)
{
  // The model is reset around the change, because the visible lines and their count may all
  // change.
  beginResetModel();
  FLines.SetDirDisplay(display);
  endResetModel();
}

// ---------------------------------------------------------------------------------------------
// TPreviewDialog

TPreviewDialog::TPreviewDialog(QWidget* parent)
  : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint)
{
  setObjectName(QStringLiteral("PreviewDlg"));
  const int dpi = logicalDpiY();

  laBase = Named(new QLabel(this), "laBase");
  laBase->setTextFormat(Qt::PlainText);

  lvPreview = Named(new QTreeView(this), "lvPreview");
  lvPreview->setRootIsDecorated(false);
  lvPreview->setItemsExpandable(false);
  // Equal rows let the view lay out 100,000 lines without asking each for its height.
  lvPreview->setUniformRowHeights(true);
  lvPreview->setAllColumnsShowFocus(true);
  lvPreview->setSelectionMode(QAbstractItemView::SingleSelection);
  lvPreview->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvPreview->setToolTip(svTr("Files that would be restored, folder by folder"));
  QHeaderView* h = lvPreview->header();
  h->setStretchLastSection(false);
  h->setSectionsMovable(false);

  laHint = Named(new QLabel(this), "laHint");
  laHint->setTextFormat(Qt::PlainText);

  laDirDisplay = new QLabel(svTr("Show directories"), this);
  cbDirDisplay = Named(new QComboBox(this), "cbDirDisplay");
  // The items in the order of TDirDisplay.
  cbDirDisplay->addItems({svTr("All"), svTr("Only selected"), svTr("Only not empty")});
  cbDirDisplay->setToolTip(svTr("Which directories the list shows"));
  laDirDisplay->setBuddy(cbDirDisplay);
  // The combo index is cast straight to TDirDisplay. A shown no-match text is cleared because the
  // rows have changed.
  connect(cbDirDisplay, &QComboBox::activated, this, [this](int i) {
    FModel->SetDirDisplay(TDirDisplay(i));
    laNoMatch->clear();
  });

  auto* laSearch = new QLabel(svTr("Search for matching file or directory"), this);
  edSearch = Named(new QLineEdit(this), "edSearch");
  edSearch->setToolTip(svTr("A name or a mask with * and ? (Enter finds, F3 finds the next)"));
  edSearch->setClearButtonEnabled(true);
  laSearch->setBuddy(edSearch);
  btFind = NamedButton(this, "btFind", svTr("Find"), svTr("Find the first matching line"));
  btFindNext = NamedButton(this, "btFindNext", svTr("Find next"), svTr("Find the next matching line (F3)"));
  // The find buttons start disabled and are not auto-default, so Enter never presses them;
  // SearchTextChanged enables them while the field holds text.
  for (QPushButton* b : {btFind, btFindNext}) {
    b->setAutoDefault(false);
    b->setEnabled(false);
  }
  laNoMatch = Named(new QLabel(this), "laNoMatch");
  connect(btFind, &QPushButton::clicked, this, [this] { btFindClick(); });
  connect(btFindNext, &QPushButton::clicked, this, [this] { btFindNextClick(); });
  connect(edSearch, &QLineEdit::textChanged, this, [this] { SearchTextChanged(); });
  auto* f3 = new QShortcut(QKeySequence(Qt::Key_F3), this);
  connect(f3, &QShortcut::activated, this, [this] {
    // F3 searches only while Find next is enabled, that is while the field is not empty.
    if (btFindNext->isEnabled())
      btFindNextClick();
  });
  auto* ctrlF = new QShortcut(QKeySequence::Find, this);
  // The platform's Find key focuses the search field and selects its text for overtyping.
  connect(ctrlF, &QShortcut::activated, this, [this] {
    edSearch->setFocus();
    edSearch->selectAll();
  });

  btClose = NamedButton(this, "btClose", svTr("Close"), QString());
  // Close is the default button, so Enter outside the search field closes the dialog.
  btClose->setDefault(true);
  connect(btClose, &QPushButton::clicked, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(laBase);
  layout->addWidget(lvPreview, 1);
  layout->addWidget(laHint);
  auto* dirRow = new QHBoxLayout;
  dirRow->addWidget(laDirDisplay);
  dirRow->addWidget(cbDirDisplay);
  dirRow->addStretch(1);
  layout->addLayout(dirRow);
  layout->addWidget(laSearch);
  auto* searchRow = new QHBoxLayout;
  searchRow->addWidget(edSearch, 1);
  searchRow->addWidget(btFind);
  searchRow->addWidget(btFindNext);
  layout->addLayout(searchRow);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(laNoMatch, 1);
  bottom->addWidget(btClose);
  layout->addLayout(bottom);

  // The starting size is 620 by 480 at 96 dpi, scaled to the screen's dpi.
  resize(ScaleFrom96(620, dpi), ScaleFrom96(480, dpi));
}

int TPreviewDialog::Execute(const QString& title, const QString& base, const QString& hint, TPreviewModel& lines)
{
  setWindowTitle(title);
  const QString native = QDir::toNativeSeparators(base);
  laBase->setText(ShortenPath(native, kBaseLength));
  laBase->setToolTip(native);
  laHint->setText(hint);

  // A new table model for each run lets every call pass different lines; it is deleted before
  // returning.
  FModel = new TPreviewTableModel(lines, this);
  lvPreview->setModel(FModel);
  QHeaderView* h = lvPreview->header();
  const int dpi = logicalDpiY();
  // The header is set up after setModel, which gives it its columns: the name stretches, while
  // date and size keep fixed dpi-scaled widths.
  h->setSectionResizeMode(0, QHeaderView::Stretch);
  h->setSectionResizeMode(1, QHeaderView::Fixed);
  h->setSectionResizeMode(2, QHeaderView::Fixed);
  h->resizeSection(1, ScaleFrom96(kDateWidth, dpi));
  h->resizeSection(2, ScaleFrom96(kSizeWidth, dpi));

  // The directory filter is hidden under NoDirSel; otherwise the combo shows the lines' current
  // filter.
  const bool choice = !lines.Options().NoDirSel;
  laDirDisplay->setVisible(choice);
  cbDirDisplay->setVisible(choice);
  cbDirDisplay->setCurrentIndex(int(lines.DirDisplay()));
  edSearch->clear();
  laNoMatch->clear();
  // FSearched is reset so that the first Enter runs Find rather than Find next.
  FSearched.clear();
  // The first row becomes current when there is one, so the keyboard works in the list at once.
  if (FModel->rowCount() > 0)
    lvPreview->setCurrentIndex(FModel->index(0, 0));
  lvPreview->setFocus();

  PlaceWindowAt(this, QPoint(-1, -1));
  const int result = exec();
  // The lines belong to the caller and may go once this returns.
  lvPreview->setModel(nullptr);
  delete FModel;
  FModel = nullptr;
  return result;
}

void TPreviewDialog::SearchTextChanged()
{
  const bool any = !edSearch->text().isEmpty();
  // Both buttons follow whether the field holds any text.
  btFind->setEnabled(any);
  btFindNext->setEnabled(any);
}

void TPreviewDialog::btFindClick()
{
  // FSearched records the text of the last search, which keyPressEvent compares to choose between
  // Find and Find next.
  FSearched = edSearch->text();
  ShowHit(FModel->Lines().Find(FSearched));
}

void TPreviewDialog::btFindNextClick()
{
  FSearched = edSearch->text();
  ShowHit(FModel->Lines().FindNext(FSearched));
}

void TPreviewDialog::ShowHit(int row)
{
  // A negative row from Find or FindNext means there is no match.
  if (row < 0) {
    laNoMatch->setText(svTr("No more matches found!"));
    return;
  }
  laNoMatch->clear();
  const QModelIndex index = FModel->index(row, 0);
  lvPreview->setCurrentIndex(index);
  // The hit is scrolled to the middle of the view.
  lvPreview->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void TPreviewDialog::keyPressEvent(QKeyEvent* event)
{
  // HandleHintKey sees the key first; when it takes the key, nothing else happens.
  if (HandleHintKey(this, event))
    return;
  // Enter in the search field searches instead of closing the dialog.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && edSearch->hasFocus()) {
    if (!edSearch->text().isEmpty()) {
      // While the text is unchanged since the last search, Enter goes on with Find next; after an
      // edit it starts again with Find.
      if (edSearch->text() == FSearched)
        btFindNextClick();
      else
        btFindClick();
    }
    // Enter in the search field is consumed even when the field is empty, so it never closes the
    // dialog.
    return;
  }
  QDialog::keyPressEvent(event);
}
