#include "HistoryCombo.h"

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
  box->clear();
  // The history keeps its own order; the box must not sort or add typed text on Enter.
  box->setInsertPolicy(QComboBox::NoInsert);
  box->setMaxVisibleItems(qMax(1, history.MaxCount()));
  if (history.Items().size() >= dropDownFrom)
    box->addItems(history.Items());
  box->setEditText(current);
}
