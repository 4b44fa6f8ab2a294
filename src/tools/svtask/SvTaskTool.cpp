/*
 * Implements the svtask commands over a task store. A command-line table maps each command and
 * option to a checker and a handler, and Run hands the arguments to it. The option handlers store
 * --from and --count in members that only Next reads. The task commands read or change the store
 * at TTaskStore::DefaultRoot and pass its result code through Done, which prints the error and
 * turns the code into an exit status. Times are shown in the zone of TZ; run starts a detached
 * svtask-run beside this program, and stop waits a bounded time for the runs to end.
 */
#include "tools/svtask/SvTaskTool.h"

#include "foundation/LangUtils.h"
#include "taskscheduler/NextRun.h"
#include "taskscheduler/TaskErrors.h"
#include "taskscheduler/TaskRunner.h"
#include "taskscheduler/TaskStore.h"
#include "taskscheduler/TaskXmlReader.h"
#include "tools/common/ToolCommandLine.h"
#include "tools/common/ToolOutput.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTimeZone>

#include <climits>

namespace {

const QString kFromOption = QStringLiteral("--from");
const QString kCountOption = QStringLiteral("--count");
constexpr int kDefaultCount = 10;

// Copying is deleted because the handlers added to FCommandLine capture `this`, so a copy would
// run commands on the original object.
class TSvTask {
public:
  TSvTask(FILE* out, FILE* err);
  TSvTask(const TSvTask&) = delete;
  TSvTask& operator=(const TSvTask&) = delete;
  int Run(const QStringList& args) const { return FCommandLine.Run(args, FOut, FErr); }

private:
  int Next(const QString& file) const;
  int List(const QString& folder) const;
  int Register(const QString& name, const QString& file);
  int Show(const QString& name) const;
  int Run(const QString& name) const;
  int Stop(const QString& name) const;
  int SetEnabled(const QString& name, bool enabled);
  int Delete(const QString& name);
  // The exit code of a store's result, with its message printed.
  int Done(uint32_t result, const QString& error) const;
  // An invalid time prints as an empty string, which leaves an empty column in list and an empty
  // value in show.
  QString Time(const QDateTime& t) const { return t.isValid() ? IsoWithOffset(t, FZone) : QString(); }
  QString NextRun(const TStoredTask& task) const;
  // One command over a stored task by its name.
  void AddTaskCommand(const char* name, const char* help, std::function<int(const QString&)> run);

  FILE* FOut;
  FILE* FErr;
  TToolCommandLine FCommandLine;
  // The zone of TZ, or of the system when TZ is not set.
  QTimeZone FZone = QTimeZone::systemTimeZone();
  TTaskTime FFrom; // null: now
  int FCount = kDefaultCount;
  TTaskStore FStore{TTaskStore::DefaultRoot()};
};

// How long `stop` waits for the runs to record their end: the runner's grace between TERM and
// KILL, and time to write.
constexpr int kStopWaitMs = 5000;

TSvTask::TSvTask(FILE* out, FILE* err)
  : FOut(out), FErr(err), FCommandLine(QStringLiteral("svtask"), svTr("Usage: svtask COMMAND [OPTIONS] [NAME] [FILE]"),
                                       svTr("Times are shown in the time zone of the variable TZ. Tasks are\n"
                                            "named by their path in the task store (\\Folder\\Name).\n"
                                            "Exit status:\n"
                                            "  0      done\n"
                                            "  1      the task or the service failed\n"
                                            "  2      usage error, or a file that cannot be read or is no valid\n"
                                            "         task definition\n"))
{
  FCommandLine.Add({kFromOption, QString(), QStringLiteral("ISO-8601"),
                    svTr("next: the times after this one (default: now), such as\n"
                         "2027-03-28T02:30:00 in the zone of TZ or 2027-03-28T02:30:00+01:00"),
                    [this](const QString& v, QString& error) {
                      // Both unreadable text and a parse that yields a null time are refused,
                      // because a null FFrom stands for now.
                      if (!XmlTimeToTaskTime(v, FFrom) || FFrom.IsNull())
                        error = SvFormat("--from takes a date and time such as 2027-03-28T02:30:00, not \"%s\"", {v});
                      return error.isEmpty();
                    }});
  FCommandLine.Add({kCountOption, QString(), QStringLiteral("N"), svTr("next: how many times (default 10)"),
                    [this](const QString& v, QString& error) {
                      // IntOption limits the value to 1..INT_MAX, so --count 0 or a negative count
                      // is a usage error.
                      if (!IntOption(v, 1, INT_MAX, FCount))
                        error = SvFormat("--count takes a number from 1 up, not \"%s\"", {v});
                      return error.isEmpty();
                    }});
  // next is the only command that takes --from and --count; the others pass an empty option list.
  FCommandLine.Add(
    {QStringLiteral("next"),
     QStringLiteral("FILE.xml"),
     svTr("the next start times of the task's time-based triggers,\n"
          "one a line with the UTC offset; a random delay is not added"),
     {kFromOption, kCountOption},
     [](const QStringList& operands) { return operands.size() == 1 ? QString() : svTr("next takes one task file"); },
     [this](const QStringList& operands) { return Next(operands.first()); }});
  FCommandLine.Add({QStringLiteral("list"),
                    QStringLiteral("[FOLDER]"),
                    svTr("the tasks of a folder (default: the root folder), one a line:\n"
                         "name, state, next run, last run and last result, separated by tabs;\n"
                         "sub-folders end in \"\\\""),
                    {},
                    [](const QStringList& operands) {
                      // With no operand, operands.value(0) yields an empty folder name for List.
                      return operands.size() <= 1 ? QString() : svTr("list takes at most one folder");
                    },
                    [this](const QStringList& operands) { return List(operands.value(0)); }});
  FCommandLine.Add({QStringLiteral("register"),
                    QStringLiteral("NAME FILE.xml"),
                    svTr("stores the task file under NAME, replacing a task of that name"),
                    {},
                    [](const QStringList& operands) {
                      return operands.size() == 2 ? QString() : svTr("register takes a task name and a task file");
                    },
                    [this](const QStringList& operands) { return Register(operands[0], operands[1]); }});
  AddTaskCommand("show", N_("the task's state and its definition"), [this](const QString& n) { return Show(n); });
  AddTaskCommand("run", N_("starts the task now"), [this](const QString& n) { return Run(n); });
  AddTaskCommand("stop", N_("ends the task's running instances"), [this](const QString& n) { return Stop(n); });
  AddTaskCommand("enable", N_("lets the task's triggers start it"),
                 [this](const QString& n) { return SetEnabled(n, true); });
  AddTaskCommand("disable", N_("keeps the task's triggers from starting it"),
                 [this](const QString& n) { return SetEnabled(n, false); });
  AddTaskCommand("delete", N_("removes the task"), [this](const QString& n) { return Delete(n); });
}

// Each command built here takes exactly one task name. The command name is captured by value
// because the checker runs after this call returns. The help, marked with N_ at the call sites, is
// translated here.
void TSvTask::AddTaskCommand(const char* name, const char* help, std::function<int(const QString&)> run)
{
  const QString command = QLatin1String(name);
  FCommandLine.Add({command,
                    QStringLiteral("NAME"),
                    svTr(help),
                    {},
                    [command](const QStringList& operands) {
                      return operands.size() == 1 ? QString() : SvFormat("%s takes one task name", {command});
                    },
                    [run](const QStringList& operands) { return run(operands.first()); }});
}

// Zero prints nothing and exits 0. kInvalidArgument exits with the usage status; every other
// nonzero code exits with the failure status. In both cases `error` is printed after the "svtask:
// " prefix.
int TSvTask::Done(uint32_t result, const QString& error) const
{
  if (result == 0)
    return teOk;
  PrintText(FErr, QStringLiteral("svtask: ") + error + QLatin1Char('\n'));
  return result == kInvalidArgument ? teUsage : teFailed;
}

QString TSvTask::NextRun(const TStoredTask& task) const
{
  if (task.Broken())
    return QString();
  // Asks NextRuns for one time after the current UTC instant in FZone. A broken task, or a
  // schedule with no further time, yields an empty field.
  const QList<QDateTime> next = NextRuns(task.Definition.Schedule(), QDateTime::currentDateTimeUtc(), FZone, 1);
  return next.isEmpty() ? QString() : Time(next.first());
}

int TSvTask::List(const QString& folder) const
{
  std::vector<TStoredTask> tasks;
  QStringList folders;
  QString error;
  if (const uint32_t r = FStore.List(folder, tasks, folders, error))
    return Done(r, error);
  QString lines;
  // Folders come first. Each has a trailing backslash and four empty tab-separated fields, so it
  // has the same five columns as a task row.
  for (const QString& f : folders)
    lines += f + QStringLiteral("\\\t\t\t\t\n");
  for (const TStoredTask& t : tasks) {
    // A broken task shows why in place of its result.
    const QString result = t.Broken() ? t.Error : ResultHex(t.State.LastResult);
    lines +=
      QStringList{t.Name, StatusText(t.Status()), NextRun(t), Time(t.State.LastRun), result}.join(QLatin1Char('\t')) +
      QLatin1Char('\n');
  }
  PrintText(FOut, lines);
  return teOk;
}

int TSvTask::Register(const QString& name, const QString& file)
{
  TTaskDefinition definition;
  QString error;
  // A file that cannot be read or is no valid definition exits with the usage status before the
  // store is touched.
  if (!ReadTaskDefinitionFile(file, definition, error)) {
    PrintText(FErr, QStringLiteral("svtask: ") + error + QLatin1Char('\n'));
    return teUsage;
  }
  return Done(FStore.Register(name, definition, false, error), error);
}

int TSvTask::Show(const QString& name) const
{
  TStoredTask t;
  QString error;
  if (const uint32_t r = FStore.Read(name, t, error))
    return Done(r, error);
  QStringList pids;
  // The process ids of the running instances are joined by spaces; the line is left empty when
  // none run.
  for (const TTaskInstance& i : t.State.Instances)
    pids.append(QString::number(i.Pid));
  QString text = SvFormat("Task: %s\n", {t.Path});
  text += SvFormat("State: %s\n", {StatusText(t.Status())});
  text += SvFormat("Next run: %s\n", {NextRun(t)});
  text += SvFormat("Last run: %s\n", {Time(t.State.LastRun)});
  text += SvFormat("Last result: %s (%s)\n", {ResultHex(t.State.LastResult), TaskResultText(t.State.LastResult)});
  text += SvFormat("Missed runs: %d\n", {t.State.MissedRuns});
  text += SvFormat("Running processes: %s\n", {pids.join(QLatin1Char(' '))});
  // The stored definition file is appended after a blank line. If it cannot be opened, only the
  // state lines are printed and the exit status is still 0.
  QFile f(t.File);
  if (f.open(QIODevice::ReadOnly))
    text += QLatin1Char('\n') + QString::fromUtf8(f.readAll());
  PrintText(FOut, text);
  return teOk;
}

int TSvTask::Run(const QString& name) const
{
  TStoredTask t;
  QString error;
  if (const uint32_t r = FStore.Read(name, t, error))
    return Done(r, error);
  // The runner is looked up in this program's own folder, not on PATH.
  const QString runner = QCoreApplication::applicationDirPath() + QStringLiteral("/svtask-run");
  return Done(StartDetachedRun(t, runner, error), error);
}

int TSvTask::Stop(const QString& name) const
{
  QString error;
  // kStopWaitMs bounds the wait; the result is reported through Done like any store result.
  return Done(StopRuns(FStore, name, kStopWaitMs, error), error);
}

int TSvTask::SetEnabled(const QString& name, bool enabled)
{
  QString error;
  return Done(FStore.SetEnabled(name, enabled, error), error);
}

int TSvTask::Delete(const QString& name)
{
  QString error;
  return Done(FStore.Delete(name, error), error);
}

int TSvTask::Next(const QString& file) const
{
  TTaskSchedule schedule;
  QString error;
  // next reads only the schedule from the given file and does not use the store.
  if (!ReadTaskScheduleFile(file, schedule, error)) {
    PrintText(FErr, QStringLiteral("svtask: ") + error + QLatin1Char('\n'));
    return teUsage;
  }
  // Without --from the search starts now. Otherwise TaskTimeInstant turns FFrom into an instant in
  // FZone, so a time given without an offset is read as a wall-clock time of TZ.
  const QDateTime from = FFrom.IsNull() ? QDateTime::currentDateTimeUtc() : TaskTimeInstant(FFrom, FZone);
  QString lines;
  for (const QDateTime& t : NextRuns(schedule, from, FZone, FCount))
    lines += IsoWithOffset(t, FZone) + QLatin1Char('\n');
  PrintText(FOut, lines);
  return teOk;
}

} // namespace

// The tool, with its store and command table, lives only for this one call.
int RunSvTask(const QStringList& args, FILE* out, FILE* err)
{
  TSvTask svtask(out, err);
  return svtask.Run(args);
}
