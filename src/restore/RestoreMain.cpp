#include "RestoreMain.h"

#include "LangUtils.h"

TRestoreMainForm::TRestoreMainForm()
  : TSvMainForm({QStringLiteral("dir"), QStringLiteral("sched"), QStringLiteral("zip"), QStringLiteral("path"),
                 QStringLiteral("dark")},
                false)
{
  setWindowTitle(svTr("Restore Savora files"));
  BuildProgramPanel(svTr("Restores files from backup folders, scheduled-run folders and zip archives.\n\n"
                         "Choosing sources and restoring are not available in this version yet."));
  FormCreate();
}

QString TRestoreMainForm::HelpTopic() const
{
  return QStringLiteral("sv-restore.html#svrest");
}
