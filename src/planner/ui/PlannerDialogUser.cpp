/*
 * Passes each question and report of a schedule run to the suite's confirm, info or error dialog.
 */
#include "planner/ui/PlannerDialogUser.h"

#include "dialogs/ui/ShowMessageDlg.h"

bool TPlannerDialogUser::Ask(const QString& question)
{
  return ConfirmDialog(question);
}

void TPlannerDialogUser::Inform(const QString& text, int seconds)
{
  InfoDialog(text, seconds);
}

void TPlannerDialogUser::Error(const QString& text)
{
  ErrorDialog(text);
}
