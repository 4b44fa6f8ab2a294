#include "HistoryCombo.h"

#include <QComboBox>
#include <QLineEdit>

void ShowHistory(QComboBox* box, const THistoryList& history, int dropDownFrom)
{
  const QString current = history.First();
  box->setEditable(true);
  box->clear();
  // The history keeps its own order; the box must not sort or add typed text on Enter.
  box->setInsertPolicy(QComboBox::NoInsert);
  box->setMaxVisibleItems(qMax(1, history.MaxCount()));
  if (history.Items().size() >= dropDownFrom)
    box->addItems(history.Items());
  box->setEditText(current);
}
