#include "SvPlanerMain.h"

#include "LangUtils.h"

THauptForm::THauptForm()
  : TSvMainForm({QStringLiteral("dark")}, true)
{
  setWindowTitle(svTr("Configure backup schedules") + BitnessText() + QStringLiteral(" (")
                 + VersionText(Suite().Info.Version, 3) + QLatin1Char(')'));
  BuildProgramPanel(svTr("Keeps rotating backup schedules and the scheduled tasks that run them.\n\n"
                         "Schedules, scheduled tasks and shortcuts are not available in this version yet."));
  FormCreate();
}

QString THauptForm::HelpTopic() const
{
  return QStringLiteral("sv-planer.html");
}
