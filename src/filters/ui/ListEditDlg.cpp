/*
 * Edits a list of texts in a modal dialog. Each entry is an editable QListWidget item; side
 * buttons and list shortcuts add, change, remove, reorder and clear entries, and UpdateButtons
 * enables each button according to the current row. EditStringList copies the result back into the
 * caller's list only on OK, with the empty entries that Items leaves out dropped.
 */
#include "filters/ui/ListEditDlg.h"

#include "dialogs/ui/ShowMessageDlg.h"
#include "filters/ui/DialogSupport.h"
#include "foundation/LangUtils.h"
#include "foundation/ui/NamedWidgets.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {
QListWidgetItem* NewItem(const QString& text)
{
  auto* item = new QListWidgetItem(text);
  // Every entry, including ones added later, can be edited in place.
  item->setFlags(item->flags() | Qt::ItemIsEditable);
  return item;
}
} // namespace

TListEditDialog::TListEditDialog(const QString& title, const QString& description, const QStringList& items,
                                 QWidget* parent)
    : QDialog(parent)
{
  UseDialogFrame(this);
  setWindowTitle(title);
  auto* label = new QLabel(description, this);
  lvItems = new QListWidget(this);
  lvItems->setObjectName(QStringLiteral("lvItems"));
  // AnyKeyPressed starts editing the current entry as soon as the user types.
  lvItems->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
  for (const QString& s : items)
    lvItems->addItem(NewItem(s));
  label->setBuddy(lvItems);

  auto makeButton = [this](const QString& text, const char* name, const QString& hint) {
    auto* b = NamedButton(this, name, text, hint);
    // Without autoDefault, a side button that has the focus does not take the Enter key.
    b->setAutoDefault(false);
    return b;
  };
  btAdd = makeButton(svTr("&Add"), "btAdd", svTr("Add an entry (Ins)"));
  btEdit = makeButton(svTr("C&hange"), "btEdit", svTr("Change the selected entry (F2)"));
  btRemove = makeButton(svTr("&Remove"), "btRemove", svTr("Remove the selected entry (Del)"));
  btUp = makeButton(svTr("&Up"), "btUp", svTr("Move the selected entry up (Ctrl+Up)"));
  btDown = makeButton(svTr("Do&wn"), "btDown", svTr("Move the selected entry down (Ctrl+Down)"));
  btClear = makeButton(svTr("C&lear"), "btClear", svTr("Remove all entries"));

  auto* side = new QVBoxLayout;
  for (QPushButton* b : {btAdd, btEdit, btRemove, btUp, btDown, btClear})
    side->addWidget(b);
  side->addStretch();
  auto* row = new QHBoxLayout;
  row->addWidget(lvItems, 1);
  row->addLayout(side);

  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  box->button(QDialogButtonBox::Ok)->setText(svTr("OK"));
  box->button(QDialogButtonBox::Cancel)->setText(svTr("Cancel"));
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* main = new QVBoxLayout(this);
  main->addWidget(label);
  main->addLayout(row, 1);
  main->addWidget(box);

  connect(btAdd, &QPushButton::clicked, this, &TListEditDialog::btAddClick);
  connect(btEdit, &QPushButton::clicked, this, [this] {
    if (QListWidgetItem* item = lvItems->currentItem())
      lvItems->editItem(item);
  });
  connect(btRemove, &QPushButton::clicked, this, &TListEditDialog::btRemoveClick);
  connect(btUp, &QPushButton::clicked, this, [this] { Move(-1); });
  connect(btDown, &QPushButton::clicked, this, [this] { Move(1); });
  connect(btClear, &QPushButton::clicked, this, [this] {
    lvItems->clear();
    UpdateButtons();
  });
  connect(lvItems, &QListWidget::currentRowChanged, this, &TListEditDialog::UpdateButtons);
  // Keys of the list itself; while an entry is being edited its editor has them.
  auto listKey = [this](QKeySequence key, auto slot) {
    auto* sc = new QShortcut(key, lvItems);
    // Each shortcut is a child of the list and is deleted with it.
    sc->setContext(Qt::WidgetShortcut);
    connect(sc, &QShortcut::activated, this, slot);
  };
  listKey(QKeySequence(Qt::Key_Insert), [this] { btAddClick(); });
  listKey(QKeySequence(Qt::Key_Delete), [this] {
    // The Del key has no disabled state like the Remove button, so it checks for a current row
    // itself.
    if (lvItems->currentRow() >= 0)
      btRemoveClick();
  });
  listKey(QKeySequence(Qt::CTRL | Qt::Key_Up), [this] { Move(-1); });
  listKey(QKeySequence(Qt::CTRL | Qt::Key_Down), [this] { Move(1); });

  // Selecting the first entry lets Change and Remove work at once.
  if (lvItems->count() > 0)
    lvItems->setCurrentRow(0);
  UpdateButtons();
  resize(420, 300);
}

QStringList TListEditDialog::Items() const
{
  QStringList out;
  for (int i = 0; i < lvItems->count(); ++i)
    if (!lvItems->item(i)->text().isEmpty())
      out.append(lvItems->item(i)->text());
  return out;
}

void TListEditDialog::btAddClick()
{
  QListWidgetItem* item = NewItem(QString());
  // Inserts below the current row; with no current row (-1) the entry goes to row 0, and editing
  // starts at once.
  lvItems->insertItem(lvItems->currentRow() + 1, item);
  lvItems->setCurrentItem(item);
  lvItems->editItem(item);
  UpdateButtons();
}

void TListEditDialog::btRemoveClick()
{
  // takeItem only removes the item from the list without freeing it, so it is deleted here.
  delete lvItems->takeItem(lvItems->currentRow());
  UpdateButtons();
}

void TListEditDialog::Move(int delta)
{
  const int row = lvItems->currentRow();
  const int to = row + delta;
  // Moving the first entry up (0 - 1 = -1) or the last one down does nothing, and so does a call
  // with no current row.
  if (row < 0 || to < 0 || to >= lvItems->count())
    return;
  // The same item object is taken out and reinserted, so its text and flags move with it.
  QListWidgetItem* item = lvItems->takeItem(row);
  lvItems->insertItem(to, item);
  lvItems->setCurrentRow(to);
}

void TListEditDialog::UpdateButtons()
{
  const int row = lvItems->currentRow();
  const bool sel = row >= 0;
  btEdit->setEnabled(sel);
  btRemove->setEnabled(sel);
  btUp->setEnabled(sel && row > 0);
  // Up is off on the first row and Down on the last: on row 2 of 3, row + 1 = 3 is not below 3, so
  // Down is disabled.
  btDown->setEnabled(sel && row + 1 < lvItems->count());
  btClear->setEnabled(lvItems->count() > 0);
}

void TListEditDialog::keyPressEvent(QKeyEvent* event)
{
  if (!HandleHintKey(this, event))
    QDialog::keyPressEvent(event);
}

bool EditStringList(QWidget* parent, const QString& title, const QString& description, QStringList& items)
{
  TListEditDialog dlg(title, description, items, parent);
  // On cancel, `items` is left as it was.
  if (dlg.exec() != QDialog::Accepted)
    return false;
  items = dlg.Items();
  return true;
}
