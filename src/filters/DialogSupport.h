#pragma once
// Messages, hints and placement of the filter and placeholder dialogs. They go through the
// platform's message box until the suite's own message dialog is available; only this file
// changes when it is.

#include <QPoint>
#include <QString>

class QKeyEvent;
class QWidget;

// Title and close box only: these dialogs are neither minimised nor maximised.
void UseDialogFrame(QWidget* dialog);
void ShowDialogError(QWidget* anchor, const QString& text);
// F11: the hint of the focused control of `dialog` (its tool tip or that of the nearest
// parent that has one). Returns true when the key was F11.
bool HandleHintKey(QWidget* dialog, const QKeyEvent* event);
// Puts a dialog at a screen point, moved into the work area of that point's screen; a
// negative coordinate centres it on its parent window instead. To be replaced by the suite's
// placement rule (dialogs/DialogPlacement.h) once that is a library.
void PlaceDialogAt(QWidget* dialog, const QPoint& pos);
