#include "foundation/ui/HistoryCombo.h"

#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>

void ShowHistory(QComboBox* box, const THistoryList& history, int dropDownFrom)
{
  const QString current = history.First();
  box->setEditable(true);
  // Inline completion would take the first Enter on the selected text for itself, so Enter
  // would not reach the dialog's default button; a completion list leaves Enter alone.
  box->completer()->setCompletionMode(QCompleter::PopupCompletion);
  // Enter makes the box select the entry that matches the typed text as its completer compares:
  // ignoring case, "/data/photos" would be replaced by a listed "/data/Photos".
  box->completer()->setCaseSensitivity(history.Sensitivity());
  box->clear();
  // The history keeps its own order; the box must not sort or add typed text on Enter.
  box->setInsertPolicy(QComboBox::NoInsert);
  box->setMaxVisibleItems(qMax(1, history.MaxCount()));
  if (history.Items().size() >= dropDownFrom)
    box->addItems(history.Items());
  box->setEditText(current);
}
