#pragma once
// A small editor for a list of texts: add, change, remove, reorder and clear entries.
// Used by the filter dialog for its mask lists.

#include <QDialog>
#include <QStringList>

class QListWidget;
class QPushButton;

class TListEditDialog : public QDialog {
  Q_OBJECT
public:
  TListEditDialog(const QString& title, const QString& description, const QStringList& items,
                  QWidget* parent = nullptr);
  // The entries in their order, empty ones left out.
  QStringList Items() const;

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void btAddClick();
  void btRemoveClick();
  void Move(int delta);
  void UpdateButtons();

  QListWidget* lvItems;
  QPushButton* btAdd;
  QPushButton* btEdit;
  QPushButton* btRemove;
  QPushButton* btUp;
  QPushButton* btDown;
  QPushButton* btClear;
};

// Shows the editor modally; on OK `items` gets the edited list and true is returned.
bool EditStringList(QWidget* parent, const QString& title, const QString& description, QStringList& items);
