#pragma once
// The task model's classes over the task store: a scheduler with its current folder, the
// folder's registered tasks and sub-folders, and a task's definition with its triggers, actions
// and settings as objects with plain properties (times as date-time values, durations as
// seconds, masks as integers).
//
// A definition is a value: TWinTask holds its own copy, changed through its objects and stored
// by registering it. Items of the trigger and action collections know their position and read
// and write the definition's item there. A folder's refresh builds new task objects; ones a
// caller still holds stay valid (shared), showing the state of their time.

#include "taskscheduler/TaskDefinition.h"
#include "taskscheduler/TaskErrors.h"
#include "taskscheduler/TaskStore.h"
#include "taskscheduler/WinTaskTypes.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class TWinTask;

class TWinTaskTrigger {
public:
  TWinTaskTrigger(TWinTask& task, int index) : FTask(&task), FIndex(index) {}
  int Index() const { return FIndex; }
  TWinTaskTriggerType TriggerType() const { return T().Type; }
  QString TriggerTypeAsString() const;
  // The trigger in words, with the start at the wall clock of the system's zone.
  QString TriggerString() const;
  // The boundaries as times of the system's zone; a zoned boundary is converted. Written back
  // with the zone when the start carried one (UseTimeZone), else as a wall-clock time.
  QDateTime StartTime() const;
  void SetStartTime(const QDateTime& t);
  QDateTime EndTime() const;
  void SetEndTime(const QDateTime& t);
  bool UseTimeZone() const { return T().StartBoundary.IsZoned(); }
  bool Enabled() const { return T().Enabled; }
  void SetEnabled(bool v) { T().Enabled = v; }
  QString Id() const { return T().Id; }
  void SetId(const QString& v) { T().Id = v; }
  int64_t ExecutionTimeLimit() const { return T().ExecutionTimeLimit; }
  void SetExecutionTimeLimit(int64_t v) { T().ExecutionTimeLimit = v; }
  int64_t Interval() const { return T().RepetitionInterval; }
  void SetInterval(int64_t v) { T().RepetitionInterval = v; }
  int64_t Duration() const { return T().RepetitionDuration; }
  void SetDuration(int64_t v) { T().RepetitionDuration = v; }
  bool StopAtDurationEnd() const { return T().StopAtDurationEnd; }
  void SetStopAtDurationEnd(bool v) { T().StopAtDurationEnd = v; }

  // Properties of some trigger types only: elsewhere a read gives 0 and a write does nothing,
  // and so does a write of a value out of range, so a form may set all of them on any trigger.
  int DaysInterval() const;
  void SetDaysInterval(int v);
  uint32_t DaysOfWeek() const; // Sunday = 1 … Saturday = 64
  void SetDaysOfWeek(uint32_t v);
  int WeeksInterval() const;
  void SetWeeksInterval(int v);
  // First = 1 … fourth = 8; reading adds 16 when the trigger runs in the last week, and writing
  // 16 sets that, so both ways say the same.
  uint32_t WeeksOfMonth() const;
  void SetWeeksOfMonth(uint32_t v);
  bool RunOnLastWeekOfMonth() const;
  void SetRunOnLastWeekOfMonth(bool v);
  uint32_t DaysOfMonth() const; // day n is bit n-1; the highest bit is the last day
  void SetDaysOfMonth(uint32_t v);
  bool RunOnLastDayOfMonth() const;
  void SetRunOnLastDayOfMonth(bool v);
  uint32_t MonthsOfYear() const; // January = 1 … December = 2048
  void SetMonthsOfYear(uint32_t v);
  int64_t RandomDelay() const;
  void SetRandomDelay(int64_t v);
  int64_t Delay() const;
  void SetDelay(int64_t v);
  QString LogonUserId() const;
  void SetLogonUserId(const QString& v);

private:
  friend class TWinTask;
  TTaskTrigger& T() const;
  bool Is(std::initializer_list<TWinTaskTriggerType> types) const;

  TWinTask* FTask;
  int FIndex;
};

class TWinTaskAction {
public:
  TWinTaskAction(TWinTask& task, int index) : FTask(&task), FIndex(index) {}
  int Index() const { return FIndex; }
  TWinTaskActionType ActionType() const { return A().Type; }
  QString ActionTypeAsString() const;
  QString Id() const { return A().Id; }
  void SetId(const QString& v) { A().Id = v; }
  // Of exec actions; empty for the others. The path without surrounding quotes.
  QString Path() const;
  void SetPath(const QString& v);
  QString Arguments() const;
  void SetArguments(const QString& v);
  QString WorkingDirectory() const;
  void SetWorkingDirectory(const QString& v);

private:
  friend class TWinTask;
  TTaskAction& A() const;

  TWinTask* FTask;
  int FIndex;
};

class TWinTaskSettings {
public:
  explicit TWinTaskSettings(TTaskSettings& s) : FS(&s) {}
  bool AllowDemandStart() const { return FS->AllowDemandStart; }
  void SetAllowDemandStart(bool v) { FS->AllowDemandStart = v; }
  bool AllowHardTerminate() const { return FS->AllowHardTerminate; }
  void SetAllowHardTerminate(bool v) { FS->AllowHardTerminate = v; }
  bool RunIfMissed() const { return FS->RunIfMissed; }
  void SetRunIfMissed(bool v) { FS->RunIfMissed = v; }
  bool RunOnlyIfIdle() const { return FS->RunOnlyIfIdle; }
  void SetRunOnlyIfIdle(bool v) { FS->RunOnlyIfIdle = v; }
  bool RunOnlyIfNetwork() const { return FS->RunOnlyIfNetwork; }
  void SetRunOnlyIfNetwork(bool v) { FS->RunOnlyIfNetwork = v; }
  bool Hidden() const { return FS->Hidden; }
  void SetHidden(bool v) { FS->Hidden = v; }
  bool WakeToRun() const { return FS->WakeToRun; }
  void SetWakeToRun(bool v) { FS->WakeToRun = v; }
  bool DisallowOnBatteries() const { return FS->DisallowOnBatteries; }
  void SetDisallowOnBatteries(bool v) { FS->DisallowOnBatteries = v; }
  bool StopOnBatteries() const { return FS->StopOnBatteries; }
  void SetStopOnBatteries(bool v) { FS->StopOnBatteries = v; }
  TMultipleInstances MultipleInstances() const { return FS->MultipleInstances; }
  void SetMultipleInstances(TMultipleInstances v) { FS->MultipleInstances = v; }
  TThreadPriority Priority() const { return PriorityFromPlatform(FS->Priority); }
  void SetPriority(TThreadPriority v) { FS->Priority = PriorityToPlatform(v); }
  TWinTaskCompatibility Compatibility() const { return FS->Compatibility; }
  void SetCompatibility(TWinTaskCompatibility v) { FS->Compatibility = v; }
  int RestartCount() const { return FS->RestartCount; }
  void SetRestartCount(int v) { FS->RestartCount = v; }
  // Durations in seconds, so that limits below an hour and intervals below a minute survive.
  int64_t RestartInterval() const { return FS->RestartInterval; }
  void SetRestartInterval(int64_t v) { FS->RestartInterval = v; }
  int64_t ExecutionTimeLimit() const { return FS->ExecutionTimeLimit; }
  void SetExecutionTimeLimit(int64_t v) { FS->ExecutionTimeLimit = v; }
  int64_t DeleteExpiredTaskAfter() const { return FS->DeleteExpiredTaskAfter; } // -1: never
  void SetDeleteExpiredTaskAfter(int64_t v) { FS->DeleteExpiredTaskAfter = v < 0 ? -1 : v; }
  int64_t IdleDuration() const { return FS->Idle.IdleDuration; }
  void SetIdleDuration(int64_t v) { FS->HasIdleSettings = true, FS->Idle.IdleDuration = v; }
  int64_t IdleWaitTimeout() const { return FS->Idle.WaitTimeout; }
  void SetIdleWaitTimeout(int64_t v) { FS->HasIdleSettings = true, FS->Idle.WaitTimeout = v; }
  bool RestartOnIdle() const { return FS->Idle.RestartOnIdle; }
  void SetRestartOnIdle(bool v) { FS->HasIdleSettings = true, FS->Idle.RestartOnIdle = v; }
  bool StopOnIdleEnd() const { return FS->Idle.StopOnIdleEnd; }
  void SetStopOnIdleEnd(bool v) { FS->HasIdleSettings = true, FS->Idle.StopOnIdleEnd = v; }

private:
  TTaskSettings* FS;
};

class TWinTask {
public:
  explicit TWinTask(TTaskDefinition definition = TTaskDefinition());
  TWinTask(const TWinTask& other) : TWinTask(other.FDefinition) {}
  TWinTask& operator=(const TWinTask&) = delete;

  const TTaskDefinition& Definition() const { return FDefinition; }

  QString Author() const { return FDefinition.Registration.Author; }
  void SetAuthor(const QString& v) { FDefinition.Registration.Author = v; }
  QString Description() const { return FDefinition.Registration.Description; }
  void SetDescription(const QString& v) { FDefinition.Registration.Description = v; }
  QString Documentation() const { return FDefinition.Registration.Documentation; }
  void SetDocumentation(const QString& v) { FDefinition.Registration.Documentation = v; }
  // The registration date as a wall-clock time of the system's zone.
  QDateTime Date() const;
  void SetDate(const QDateTime& v);
  QString Id() const { return FDefinition.Principal.Id; }
  void SetId(const QString& v) { FDefinition.Principal.Id = v; }
  QString DisplayName() const { return FDefinition.Principal.DisplayName; }
  void SetDisplayName(const QString& v) { FDefinition.Principal.DisplayName = v; }
  QString GroupId() const { return FDefinition.Principal.GroupId; }
  void SetGroupId(const QString& v) { FDefinition.Principal.GroupId = v; }
  QString UserId() const { return FDefinition.Principal.UserId; }
  void SetUserId(const QString& v) { FDefinition.Principal.UserId = v; }
  TLogonType LogonType() const { return FDefinition.Principal.LogonType; }
  void SetLogonType(TLogonType v) { FDefinition.Principal.LogonType = v; }
  bool HighestRunLevel() const { return FDefinition.Principal.HighestRunLevel; }
  void SetHighestRunLevel(bool v) { FDefinition.Principal.HighestRunLevel = v; }
  QString UserData() const { return FDefinition.Data; }
  void SetUserData(const QString& v) { FDefinition.Data = v; }
  QString CompatibilityAsString() const;

  // The whole definition as task XML; setting it replaces the definition (false, with `error`
  // naming the cause, and nothing changed, when the text is no valid definition).
  QByteArray XmlText() const;
  bool SetXmlText(const QByteArray& xml, QString& error);

  int TriggerCount() const { return int(FTriggers.size()); }
  TWinTaskTrigger& Triggers(int i) { return *FTriggers.at(size_t(i)); }
  int ActionCount() const { return int(FActions.size()); }
  TWinTaskAction& Actions(int i) { return *FActions.at(size_t(i)); }
  TWinTaskSettings& Settings() { return FSettings; }
  int SelectedAction() const { return FSelectedAction; }

  // A new trigger at the end, starting now, with a schedule that reads back (today's weekday,
  // today's day of the month, every month); a logon trigger is for the task's user.
  TWinTaskTrigger& NewTrigger(TWinTaskTriggerType type);
  // A new action at the end, which becomes the selected one.
  TWinTaskAction& NewAction(TWinTaskActionType type);
  // An index outside the collection changes nothing and is no failure.
  bool DeleteTrigger(int index);
  bool DeleteAction(int index);
  // The first exec action whose program is `appFilter` by its last path component (case does
  // not matter), which becomes the selected action; -1 when there is none.
  int IndexOfApp(const QString& appFilter);
  // The first exec action at or after `fromIndex`, which becomes the selected action.
  int IndexOfNextExecAction(int fromIndex);

private:
  friend class TWinTaskTrigger;
  friend class TWinTaskAction;
  void Refresh();

  TTaskDefinition FDefinition;
  std::vector<std::unique_ptr<TWinTaskTrigger>> FTriggers;
  std::vector<std::unique_ptr<TWinTaskAction>> FActions;
  TWinTaskSettings FSettings{FDefinition.Settings};
  int FSelectedAction = -1;
};

class TWinRegisteredTask {
public:
  TWinRegisteredTask(TTaskStore& store, TStoredTask stored, int index);
  const QString& TaskName() const { return FStored.Name; }
  int TaskIndex() const { return FIndex; }
  const QString& Path() const { return FStored.Path; }
  TWinTask& Definition() { return FTask; }
  // Not empty when the definition cannot be read; the task is listed all the same.
  const QString& ErrorMessage() const { return FStored.Error; }
  bool Enabled() const { return !FStored.Broken() && FStored.Definition.Settings.Enabled; }
  // Writes through to the store: 0 or a result code.
  uint32_t SetEnabled(bool enabled, QString& error);
  TWinTaskStatus Status() const { return FStored.Status(); }
  QString StatusAsString() const;
  QDateTime LastRunTime() const { return FStored.State.LastRun; }
  QDateTime NextRunTime() const;
  QString LastRunTimeAsString() const;
  QString NextRunTimeAsString() const;
  uint32_t LastResult() const { return FStored.State.LastResult; }
  int NumberOfMissedRuns() const { return FStored.State.MissedRuns; }
  QByteArray Xml() const;
  // Starts the task now through `runner` (svtask-run) and returns.
  uint32_t Run(const QString& runner, QString& error) const;
  uint32_t Stop(QString& error) const;
  int IndexOfApp(const QString& appFilter) { return FTask.IndexOfApp(appFilter); }

private:
  TTaskStore* FStore;
  TStoredTask FStored;
  int FIndex;
  TWinTask FTask;
};

class TWinTaskFolder {
public:
  TWinTaskFolder(TTaskStore& store, QString path);
  // Reads the folder again: 0, or the code of a failure, which is also kept with its message.
  // The lists then hold what could be read; a broken task file is one task with its message.
  uint32_t Refresh();
  int TaskCount() const { return int(FTasks.size()); }
  std::shared_ptr<TWinRegisteredTask> Tasks(int i) const { return FTasks.at(size_t(i)); }
  int FolderCount() const { return int(FFolders.size()); }
  // A sub-folder's name; its path is FolderPath() + "\" + name.
  QString Folders(int i) const { return FFolders.at(i); }
  QString FolderName() const;
  const QString& FolderPath() const { return FPath; }
  uint32_t ErrorCode() const { return FErrorCode; }
  const QString& ErrorMessage() const { return FErrMsg; }
  // By name without regard to case; -1 when there is none.
  int IndexOfTask(const QString& name) const;
  int IndexOfFolder(const QString& name) const;
  // Stores the task under `name` (replacing one of that name) and refreshes: its index, or -1
  // with the error fields set. The user name is the task's principal (none for a token logon);
  // the password is never stored: tasks run as the user whose scheduler runs them.
  int RegisterTask(const QString& name, const TWinTask& task, const QString& userName, const QString& password);
  bool DeleteTask(const QString& name);
  int CreateFolder(const QString& name);
  bool DeleteFolder(const QString& name);

private:
  QString Below(const QString& name) const;
  // Keeps a failure's code and message; true when `result` is 0.
  bool Keep(uint32_t result, const QString& error);

  TTaskStore* FStore;
  QString FPath;
  std::vector<std::shared_ptr<TWinRegisteredTask>> FTasks;
  QStringList FFolders;
  uint32_t FErrorCode = 0;
  QString FErrMsg;
};

class TWinTaskScheduler {
public:
  // The user's task store, or the store under `root`.
  TWinTaskScheduler();
  explicit TWinTaskScheduler(const QString& root);
  // 0, or kServiceNotRunning when there is no store to use (no data folder).
  uint32_t Init() { return FStore.Root().isEmpty() ? kServiceNotRunning : Refresh(); }
  uint32_t Refresh();
  const QString& Path() const { return FFolder; }
  uint32_t SetPath(const QString& path);
  TWinTaskFolder* TaskFolder() const { return FTaskFolder.get(); }
  // A new, empty definition for the caller.
  std::unique_ptr<TWinTask> NewTask() const;
  // Whether tasks can be stored and run: the store's folder is known.
  bool IsRunning() const { return !FStore.Root().isEmpty(); }
  TTaskStore& Store() { return FStore; }

private:
  TTaskStore FStore;
  QString FFolder = QStringLiteral("\\");
  std::unique_ptr<TWinTaskFolder> FTaskFolder;
};

// "" before 1 January 2000 (the value for never), else in the user's short date and long time.
QString TaskTimeToString(const QDateTime& t);
