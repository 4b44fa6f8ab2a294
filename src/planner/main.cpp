#include "foundation/LangUtils.h"
#include "foundation/ui/SvStartup.h"
#include "planner/PlannerStart.h"
#include "planner/ui/PlannerDialogUser.h"
#include "planner/ui/SvPlanerMain.h"

#include <unistd.h>

int main(int argc, char** argv)
{
  const TProgramDescription program{QStringLiteral("SvPlaner"), QStringLiteral(N_("Configure backup schedules")),
                                    THauptForm::Options(), QString()};
  QStringList args;
  for (int i = 1; i < argc; ++i)
    args.append(QString::fromLocal8Bit(argv[i]));
  const TPlannerArgs planner = ReadPlannerArgs(args);
  const TTerminalRequest request = ReadTerminalRequest(args, program.Options);
  if (planner.SchedName.isEmpty() || request.Help || request.Version)
    return RunSuiteProgram(argc, argv, program, [] { return std::make_unique<THauptForm>(); });

  // A schedule run: decided before anything of the GUI exists. The planner's "ini" names its
  // own settings file here, not the suite's, so the start-up does not get it.
  const bool gui = HasDisplay([](const char* name) { return qgetenv(name); });
  const bool terminal = ::isatty(STDIN_FILENO) != 0;
  return RunSuiteJob(argc, argv, program, {}, gui, [&] {
    if (gui) {
      TPlannerDialogUser user;
      return RunPlannerSchedule(planner, false, user);
    }
    TTerminalUser user;
    return RunPlannerSchedule(planner, !terminal, user);
  });
}
