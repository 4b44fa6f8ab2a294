// svtask-run TASK: runs a stored task once, as every way of starting a task does, and records
// its result. Exit code 0 when the task succeeded, 1 when it failed or was not started, 2 for a
// usage error. TERM, INT and HUP stop the run: the task's process group is ended and the run
// recorded as stopped.

#include "foundation/LangUtils.h"
#include "taskscheduler/TaskErrors.h"
#include "taskscheduler/TaskRunner.h"
#include "tools/common/ToolCommandLine.h"
#include "tools/common/ToolInterrupt.h"
#include "tools/common/ToolLanguage.h"
#include "tools/common/ToolOutput.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
  QCoreApplication app(argc, argv);
  InitToolLanguage(QStringLiteral("Units"), {QStringLiteral("SvPlaner")});
  const QStringList args = app.arguments().mid(1);
  const bool scheduled = !args.isEmpty() && args.first() == QLatin1String("--scheduled");
  const QStringList operands = scheduled ? args.mid(1) : args;
  if (operands.size() != 1 || operands.first().startsWith(QLatin1Char('-'))) {
    PrintText(stderr, svTr("Usage: svtask-run [--scheduled] TASK\n"));
    return teUsage;
  }
  TToolInterrupt interrupt;
  TTaskStore store(TTaskStore::DefaultRoot());
  TRunOptions options;
  options.OnDemand = !scheduled;
  options.StopRequested = [&interrupt] { return interrupt.Signal() != 0; };
  const TRunOutcome outcome = RunStoredTask(store, operands.first(), options);
  if (!outcome.Message.isEmpty())
    PrintText(stderr, QStringLiteral("svtask-run: ") + outcome.Message + QLatin1Char('\n'));
  if (!outcome.Ran && outcome.Result == kTaskRunning)
    return teOk; // another instance runs, and the policy leaves this start out
  return outcome.Result == 0 ? teOk : teFailed;
}
