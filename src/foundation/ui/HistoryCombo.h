#pragma once
// Shows a history list in a combo box: the first entry selected, an editable drop-down list
// when there is something to choose from.

#include "foundation/HistoryList.h"

class QComboBox;

// `dropDownFrom`: the number of entries from which the box offers its list (2 for most boxes,
// 1 for the filter dialog).
void ShowHistory(QComboBox* box, const THistoryList& history, int dropDownFrom = 2);
