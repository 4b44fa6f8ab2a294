/*
 * Turns the two ways a run can fail at the system level, an errno and a waitpid status, into the
 * 32-bit result codes of TaskErrors.h, and turns any code back into one line for the user.
 * TaskResultText tells the kinds apart by value alone: the named codes first, then exit codes
 * below 256, then the signal range, then errno codes.
 */
#include "taskscheduler/TaskErrors.h"

#include "engine/FileErrors.h"
#include "foundation/LangUtils.h"

#include <sys/wait.h>

#include <cerrno>
#include <cstring>

uint32_t ErrnoResult(int sysError)
{
  switch (sysError) {
  case 0:
    return 0;
  case EACCES:
  case EPERM:
    return kAccessDenied;
  case EEXIST:
    return kAlreadyExists;
  case EINVAL:
    return kInvalidArgument;
  default:
    // Every other errno goes into the low 16 bits under 0x80070000, which TaskResultText hands
    // back to SystemMessage; ENOENT (2) gives 0x80070002, the same value as kFileNotFound.
    return 0x80070000u | (uint32_t(sysError) & 0xFFFF);
  }
}

uint32_t WaitStatusResult(int status)
{
  if (WIFSIGNALED(status))
    return kSignalBase | uint32_t(WTERMSIG(status));
  // A status that is neither an exit nor a signal still yields kSignalBase, which TaskResultText
  // shows as signal 0.
  return WIFEXITED(status) ? uint32_t(WEXITSTATUS(status)) : kSignalBase;
}

QString ResultHex(uint32_t code)
{
  return QStringLiteral("0x") + QString::number(code, 16).toUpper().rightJustified(8, QLatin1Char('0'));
}

QString TaskResultText(uint32_t code)
{
  switch (code) {
  case 0:
    return svTr("The operation completed successfully.");
  case kTaskReady:
    return svTr("The task is ready to run at its next scheduled time.");
  case kTaskRunning:
    return svTr("The task is currently running.");
  case kTaskDisabled:
    return svTr("The task will not run at the scheduled times because it has been disabled.");
  case kTaskHasNotRun:
    return svTr("The task has not yet run.");
  case kTaskTerminated:
    return svTr("The last run of the task was terminated by the user.");
  case kServiceNotRunning:
    return svTr("The Task Scheduler service is not running.");
  case kAccessDenied:
    return svTr("Access is denied.");
  case kFileNotFound:
    return svTr("The system cannot find the file specified.");
  case kInvalidArgument:
    return svTr("The parameter is incorrect.");
  case kAlreadyExists:
    return svTr("Cannot create a file when that file already exists.");
  case kTimeLimitReached:
    return svTr("The task ran longer than its time limit and was ended.");
  default:
    break;
  }
  if (code < 256)
    return SvFormat("The program ended with exit code %d.", {int(code)});
  // kSignalBase fills the bits above the low byte, so signal 9 arrives as 0xA0100009 and the mask
  // gives back 9 for strsignal.
  if ((code & 0xFFFFFF00u) == kSignalBase) {
    const int sig = int(code & 0xFF);
    return SvFormat("The program was ended by signal %d (%s).", {sig, QString::fromLocal8Bit(strsignal(sig))});
  }
  if ((code & 0xFFFF0000u) == 0x80070000u)
    return SystemMessage(int(code & 0xFFFF));
  return SvFormat("Error code %s", {ResultHex(code)});
}
