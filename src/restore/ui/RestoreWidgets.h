#pragma once
// Small builders for the controls of the restore window.

#include "foundation/ui/NamedWidgets.h"
#include "foundation/ui/SuiteIcons.h"

#include <QStyle>

class QDateEdit;
class QLineEdit;
class QToolButton;

// Disables a control whose function this version does not have yet and says so in its hint.
void MakeUnavailable(QWidget* w, const QString& hint);
QToolButton* ToolButton(QWidget* parent, const char* name, TSuiteIcon icon, const QString& hint);
QDateEdit* DateEdit(QWidget* parent, const char* name, const QString& hint);
// Shows a value the user picks with a button; click focus only, so Tab goes to that button.
QLineEdit* ReadOnlyEdit(QWidget* parent, const char* name, const QString& hint);
