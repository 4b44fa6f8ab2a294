#pragma once
// Runs a stored task once: its exec actions in order, each in a process group of its own, under
// the task's multiple-instances policy and time limit, with the result recorded in the task's
// run state. What every way of starting a task ends in.

#include "taskscheduler/TaskDefinition.h"
#include "taskscheduler/TaskStore.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

struct TRunOptions {
  // How long a process group has between TERM and KILL.
  int GraceMs = 3000;
  // A start asked for by the user rather than by a trigger: refused when the task forbids it.
  bool OnDemand = true;
  // Polled while the task runs or waits its turn: true ends the run as a stop by the user.
  std::function<bool()> StopRequested;
};

struct TRunOutcome {
  bool Ran = false;    // the actions were started and the result recorded
  uint32_t Result = 0; // the recorded result, or why nothing ran
  QString Message;     // one line for the user when there is something to say
};

// The program of an exec action without surrounding quotes: unquoted as command lines are (a
// doubled quote inside is one), the whole text when it does not begin with a quote.
QString ExecProgram(const QString& path);
// The program and its arguments as they are started: %NAME% environment variables expanded,
// the arguments split by SplitArguments.
QStringList ExecCommand(const TTaskAction& action);

// 0 when the task may be started now, else why not (disabled; no start on demand), with
// `message` one line naming the task.
uint32_t CheckStartable(const TStoredTask& task, bool onDemand, QString& message);
TRunOutcome RunStoredTask(TTaskStore& store, const QString& path, const TRunOptions& options);

// Starts `runner` (svtask-run) for the task and returns at once: the run goes on by itself and
// records its result, as a started task does. It holds none of the caller's input and output
// open, so a caller reading the output is not kept waiting. 0, or why the task may not start.
uint32_t StartDetachedRun(const TStoredTask& task, const QString& runner, QString& error);
// Asks the runners of the task to stop (TERM; each ends its action's process group and records
// the stop) and waits up to `waitMs` for them to have ended. kTaskRunning when some still run.
uint32_t StopRuns(const TTaskStore& store, const QString& path, int waitMs, QString& error);
