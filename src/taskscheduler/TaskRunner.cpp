/*
 * Runs one stored task in the calling process. RunStoredTask first registers the runner as an
 * instance in the task's run state through TTaskStore::ChangeState, where the multiple-instances
 * policy decides whether it starts, waits, stops the others or is left out. It then spawns each
 * exec action as a TActionProcess in a group of its own and waits for it under one deadline shared
 * by all actions, recording the action's group in the state. Finally it removes its instance and
 * records the result. StopRuns and StartDetachedRun act on such runs from other processes through
 * the same store.
 */
#include "taskscheduler/TaskRunner.h"

#include "engine/FileErrors.h"
#include "foundation/CommandLine.h"
#include "foundation/LangUtils.h"
#include "foundation/SvUtils.h"
#include "taskscheduler/TaskErrors.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using TClock = std::chrono::steady_clock;
// Polling interval of an action's wait loop and of StopRuns.
constexpr auto kPoll = std::chrono::milliseconds(20);
// Interval between retries while a queued or stopping start waits for the other instances to leave
// the state.
constexpr auto kQueuePoll = std::chrono::milliseconds(200);

// Looks up %NAME% variables in the runner's own environment; an unset variable is passed on as a
// null QString.
QString Expanded(const QString& text)
{
  return ExpandEnvironment(text, [](const QString& name) {
    const QByteArray v = qgetenv(name.toLocal8Bit().constData());
    return v.isNull() ? QString() : QString::fromLocal8Bit(v);
  });
}

bool Stopped(const TRunOptions& o)
{
  // A run without a StopRequested callback is never stopped from outside.
  return o.StopRequested && o.StopRequested();
}

// Whether any process of the group is left.
bool GroupAlive(pid_t group)
{
  // kill with signal 0 only probes; EPERM means a member exists but may not be signalled, so it
  // still counts as alive. errno is read only when kill failed.
  return ::kill(-group, 0) == 0 || errno == EPERM;
}

// One action's process: started in a group of its own, waited for, and ended with its group
// when the run is stopped or runs out of time.
class TActionProcess {
public:
  TActionProcess(const TRunOptions& options, TClock::time_point deadline, bool hardTerminate)
    : FOptions(options), FDeadline(deadline), FHardTerminate(hardTerminate)
  {}
  // 0 or the errno of a failed start.
  int Start(const QStringList& command, const QString& workingDirectory);
  pid_t Pid() const { return FPid; }
  // The result of the action once it ended.
  uint32_t Wait();

private:
  // A reference: the options must outlive the process object, which RunStoredTask ensures by
  // creating it inside the run.
  const TRunOptions& FOptions;
  TClock::time_point FDeadline;
  bool FHardTerminate;
  pid_t FPid = 0;
};

int TActionProcess::Start(const QStringList& command, const QString& workingDirectory)
{
  // The QByteArrays own the encoded arguments; argv holds pointers into them, so args must not
  // change size until posix_spawnp has returned.
  std::vector<QByteArray> args;
  for (const QString& a : command)
    args.push_back(a.toLocal8Bit());
  std::vector<char*> argv;
  for (QByteArray& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child gets an empty signal mask and default handling for TERM, INT, HUP and PIPE, so what
  // the runner blocks or ignores is not inherited and the TERM that Wait sends to the group
  // reaches it.
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int s : {SIGTERM, SIGINT, SIGHUP, SIGPIPE})
    sigaddset(&defaults, s);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // Process group 0 makes the child the leader of a new group whose id equals its pid, which is
  // why Wait and the recorded Group can signal -FPid.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  const QByteArray dir = QFile::encodeName(workingDirectory);
  // With no working directory the child keeps the runner's.
  if (!dir.isEmpty())
    posix_spawn_file_actions_addchdir_np(&files, dir.constData());
  const int r = posix_spawnp(&FPid, argv[0], &files, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attr);
  if (r != 0)
    FPid = 0;
  return r;
}

// Polls rather than blocks so the stop callback and the deadline are checked every 20 ms. Once
// ended, the result is kTaskTerminated or kTimeLimitReached whatever the exit status was.
uint32_t TActionProcess::Wait()
{
  uint32_t ended = 0; // why the group was ended: the time limit or a stop
  TClock::time_point killAt{};
  int status = 0;
  bool reaped = false;
  while (true) {
    if (!reaped) {
      const pid_t w = ::waitpid(FPid, &status, WNOHANG);
      // Any waitpid failure other than EINTR also counts as reaped, so the loop cannot poll a pid
      // it can no longer wait for.
      reaped = w == FPid || (w < 0 && errno != EINTR);
    }
    // A program that ends by itself leaves the rest of its group alone (a backup it handed on
    // goes on); one that was ended takes its group with it.
    if (reaped && (ended == 0 || !GroupAlive(FPid)))
      break;
    const auto now = TClock::now();
    // TERM goes to the whole group once, and the grace period starts; ended being set keeps this
    // branch from running again.
    if (ended == 0 && (Stopped(FOptions) || now >= FDeadline)) {
      ended = Stopped(FOptions) ? kTaskTerminated : kTimeLimitReached;
      ::kill(-FPid, SIGTERM);
      killAt = now + std::chrono::milliseconds(FOptions.GraceMs);
    } else if (ended != 0 && FHardTerminate && now >= killAt) {
      ::kill(-FPid, SIGKILL);
      // Pushing killAt to the maximum sends KILL only once; the loop then waits for the group to
      // vanish.
      killAt = TClock::time_point::max();
    } else if (ended != 0 && reaped && !FHardTerminate && now >= killAt) {
      break; // what is left may not be killed
    }
    std::this_thread::sleep_for(kPoll);
  }
  return ended != 0 ? ended : WaitStatusResult(status);
}

// What the policy makes of a start while other instances run.
enum class TTurn { Start, Skip, Wait, StopOthers };

} // namespace

// A text that starts with a quote and is one word for SplitArguments gives that word; otherwise
// the outer quotes are cut off, so "a" b" (6 characters) gives a" b.
QString ExecProgram(const QString& path)
{
  if (!path.startsWith(QLatin1Char('"')))
    return path;
  const QStringList parts = SplitArguments(path);
  if (parts.size() == 1 && !parts.first().isEmpty())
    return parts.first();
  // Not one quoted word ("a" b"): the text between the outer quotes.
  return path.size() > 2 && path.endsWith(QLatin1Char('"')) ? path.mid(1, path.size() - 2) : path;
}

QStringList ExecCommand(const TTaskAction& action)
{
  // Path and Arguments are expanded before they are split, so a variable whose value holds blanks
  // splits into several arguments.
  return QStringList{ExecProgram(Expanded(action.Path))} + SplitArguments(Expanded(action.Arguments));
}

uint32_t CheckStartable(const TStoredTask& task, bool onDemand, QString& message)
{
  const TTaskSettings& settings = task.Definition.Settings;
  // Disabled is tested first, so a disabled task reports kTaskDisabled even when demand starts are
  // also forbidden.
  if (!settings.Enabled) {
    message = task.Path + QLatin1String(": ") + TaskResultText(kTaskDisabled);
    return kTaskDisabled;
  }
  if (onDemand && !settings.AllowDemandStart) {
    message = task.Path + QLatin1String(": ") + svTr("the task may not be started on demand");
    return kAccessDenied;
  }
  return 0;
}

TRunOutcome RunStoredTask(TTaskStore& store, const QString& path, const TRunOptions& options)
{
  TRunOutcome out;
  TStoredTask task;
  QString error;
  if (const uint32_t r = store.Read(path, task, error)) {
    out.Result = r;
    out.Message = error;
    return out;
  }
  const TTaskSettings& settings = task.Definition.Settings;
  if (const uint32_t r = CheckStartable(task, options.OnDemand, out.Message)) {
    out.Result = r;
    return out;
  }

  // The start ticks tell this runner from a later process with the same pid; Group stays 0 until
  // the first action is spawned.
  const TTaskInstance self{::getpid(), ProcessStartTicks(::getpid()), 0};
  while (true) {
    TTurn turn = TTurn::Start;
    std::vector<TTaskInstance> others;
    const uint32_t r = store.ChangeState(
      task.Path,
      [&](TTaskRunState& s) {
        // The state passed in has dead instances pruned already, so a crashed runner does not
        // block the policy; the check and the registration happen under one lock, so two runners
        // cannot both see an empty list.
        if (!s.Instances.empty()) {
          switch (settings.MultipleInstances) {
          case TMultipleInstances::miIgnoreNew:
            turn = TTurn::Skip;
            return;
          case TMultipleInstances::miQueue:
            turn = TTurn::Wait;
            return;
          case TMultipleInstances::miStopExisting:
            turn = TTurn::StopOthers;
            // The copy lets the TERM below reach the other runners after the lock is released; the
            // loop then retries until their instances have left the state.
            others = s.Instances;
            return;
          case TMultipleInstances::miParallel:
            break;
          }
        }
        s.Instances.push_back(self);
        s.LastRun = QDateTime::currentDateTimeUtc();
        s.LastResult = kTaskRunning;
      },
      error);
    if (r != 0) {
      out.Result = r;
      out.Message = error;
      return out;
    }
    if (turn == TTurn::Start)
      break;
    if (turn == TTurn::Skip) {
      out.Result = kTaskRunning;
      out.Message = SvFormat("%s: already running; this start is left out", {task.Path});
      return out;
    }
    // A waiting start can be stopped before it ever ran; it returns without Ran set and records
    // nothing.
    if (Stopped(options)) {
      out.Result = kTaskTerminated;
      out.Message = task.Path + QLatin1String(": ") + TaskResultText(kTaskTerminated);
      return out;
    }
    for (const TTaskInstance& i : others)
      ::kill(i.Pid, SIGTERM);
    std::this_thread::sleep_for(kQueuePoll);
  }

  // A limit of 0 or less means no deadline; otherwise one deadline in seconds covers all actions,
  // so a later action gets only the time left.
  const auto deadline = settings.ExecutionTimeLimit > 0
                          ? TClock::now() + std::chrono::seconds(settings.ExecutionTimeLimit)
                          : TClock::time_point::max();
  uint32_t result = 0;
  for (const TTaskAction& action : task.Definition.Actions) {
    if (action.Type != TWinTaskActionType::taExec)
      continue;
    if (Stopped(options)) {
      result = kTaskTerminated;
      break;
    }
    TActionProcess process(options, deadline, settings.AllowHardTerminate);
    const QStringList command = ExecCommand(action);
    // A start failure ends the run with the errno's code; actions after it are not tried.
    if (const int e = process.Start(command, Expanded(action.WorkingDirectory))) {
      result = ErrnoResult(e);
      out.Message = SvFormat("%s: cannot start %s: %s", {task.Path, command.first(), SystemMessage(e)});
      break;
    }
    // The group is recorded by matching this runner's pid; the result of this write is not
    // checked.
    store.ChangeState(
      task.Path,
      [&](TTaskRunState& s) {
        for (TTaskInstance& i : s.Instances)
          if (i.Pid == self.Pid)
            i.Group = process.Pid();
      },
      error);
    result = process.Wait();
    // The first action that ends with a nonzero result ends the sequence.
    if (result != 0)
      break;
  }
  // Ran is set even when the first action failed to start, because the instance was registered and
  // a result is now recorded.
  out.Ran = true;
  out.Result = result;
  if (out.Message.isEmpty() && result != 0)
    out.Message = task.Path + QLatin1String(": ") + TaskResultText(result);
  // An error of this last write replaces any message of the run, while Result keeps the run's
  // result.
  if (store.ChangeState(
        task.Path,
        [&](TTaskRunState& s) {
          std::erase_if(s.Instances, [&](const TTaskInstance& i) { return i.Pid == self.Pid; });
          s.LastResult = result;
        },
        error) != 0)
    out.Message = error;
  return out;
}

uint32_t StartDetachedRun(const TStoredTask& task, const QString& runner, QString& error)
{
  if (const uint32_t r = CheckStartable(task, true, error))
    return r;
  QProcess process;
  process.setProgram(runner);
  process.setArguments({task.Path});
  // Standard input, output and error go to the null device, so the detached runner holds none of
  // the caller's pipes.
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  if (process.startDetached())
    return 0;
  error = SvFormat("%s cannot be started", {runner});
  // Any failure to start the runner is reported as kFileNotFound.
  return kFileNotFound;
}

// Read prunes instances whose process has ended, so TERM only goes to runners whose pid and start
// ticks still match, and the loop re-reads the store until the list is empty or waitMs is up. A
// waitMs of 0 or less sends the signals and checks once.
uint32_t StopRuns(const TTaskStore& store, const QString& path, int waitMs, QString& error)
{
  TStoredTask t;
  if (const uint32_t r = store.Read(path, t, error))
    return r;
  for (const TTaskInstance& i : t.State.Instances)
    ::kill(i.Pid, SIGTERM);
  const auto until = TClock::now() + std::chrono::milliseconds(waitMs);
  while (!t.State.Instances.empty() && TClock::now() < until) {
    std::this_thread::sleep_for(kPoll);
    if (const uint32_t r = store.Read(path, t, error))
      return r;
  }
  if (t.State.Instances.empty())
    return 0;
  error = t.Path + QLatin1String(": ") + TaskResultText(kTaskRunning);
  return kTaskRunning;
}
