/*
 * Builds the portable backup program's main window: a title made of the suite's internal name and
 * the description, a panel of explanatory text, one option from DarkOption(), and a fixed help
 * page.
 */
#include "portablebackup/ui/PortableBackupMain.h"

#include "foundation/LangUtils.h"

// The base form gets its keywords from the same list Options() returns, so the parsed command line
// and the declared options agree.
TPortableBackupMainForm::TPortableBackupMainForm() : TSvMainForm(OptionKeywords(Options()), false)
{
  setWindowTitle(Suite().Info.InternalName + QStringLiteral(" - ") + svTr("Backup files from a portable device"));
  BuildProgramPanel(svTr("Backs up the files of phones, cameras and media players into a folder.\n\n"
                         "Devices and backup tasks are not available in this version yet."));
  FormCreate();
}

QList<TProgramOption> TPortableBackupMainForm::Options()
{
  return {DarkOption()};
}

QString TPortableBackupMainForm::HelpTopic() const
{
  return QStringLiteral("sv-device.html");
}
