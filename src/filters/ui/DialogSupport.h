#pragma once
// Window frame of the filter and placeholder dialogs; their messages, hints and placement use
// the suite's message dialogs (ShowMessageDlg.h).

class QWidget;

// Title and close box only: these dialogs are neither minimised nor maximised.
void UseDialogFrame(QWidget* dialog);
