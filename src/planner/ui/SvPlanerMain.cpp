/*
 * Sets up the planner's main window. The title holds the translated name, BitnessText() and a
 * three-part version; the program panel holds fixed text, and the help topic is "sv-planer.html".
 * Options() holds only DarkOption().
 */
#include "planner/ui/SvPlanerMain.h"

#include "foundation/LangUtils.h"

THauptForm::THauptForm() : TSvMainForm(OptionKeywords(Options()), true)
{
  setWindowTitle(svTr("Configure backup schedules") + BitnessText() + QStringLiteral(" (")
                 + VersionText(Suite().Info.Version, 3) + QLatin1Char(')'));
  BuildProgramPanel(svTr("Keeps rotating backup schedules and the scheduled tasks that run them.\n\n"
                         "Schedules, scheduled tasks and shortcuts are not available in this version yet."));
  FormCreate();
}

QList<TProgramOption> THauptForm::Options()
{
  return {DarkOption()};
}

QString THauptForm::HelpTopic() const
{
  return QStringLiteral("sv-planer.html");
}
