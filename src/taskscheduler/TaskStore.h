#pragma once
// The task store: task definitions as files of task XML under the user's data folder, folders
// as directories, and each task's run state in a file beside its definition.
//
//   <root>/<folder>/…/<name>.xml     the definition, as TaskXmlWriter writes it
//   <root>/<folder>/…/<name>.state   last run, last result, missed runs, running instances
//
// Every write goes to a temporary file that is renamed into place, under an exclusive flock on
// <root>/.lock, so a reader sees the old file or the new one and two writers never interleave.
// Task names are unique in a folder without regard to case. A task is named by its path
// ("\Backups\Daily"; "/" separates as well, and a name alone is in the root folder).

#include "taskscheduler/TaskDefinition.h"
#include "taskscheduler/WinTaskTypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <sys/types.h>
#include <vector>

// A process that runs a task: the runner's process id with the time it started (in clock ticks
// after boot), which tells it from a later process that got the same id, and the process group
// of the action it runs.
struct TTaskInstance {
  pid_t Pid = 0;
  uint64_t StartTicks = 0;
  pid_t Group = 0;

  bool operator==(const TTaskInstance&) const = default;
};

struct TTaskRunState {
  QDateTime LastRun; // invalid: never run
  uint32_t LastResult = 0x00041303;
  int MissedRuns = 0;
  std::vector<TTaskInstance> Instances;

  bool operator==(const TTaskRunState&) const = default;
};

struct TStoredTask {
  QString Name;
  QString Path;  // "\Backups\Daily"
  QString File;  // the definition's file
  QString Error; // not empty: the definition cannot be read, and this line says why
  TTaskDefinition Definition;
  TTaskRunState State;

  bool Broken() const { return !Error.isEmpty(); }
  TWinTaskStatus Status() const;
};

// When `pid` started, in clock ticks after boot; 0 when there is no such process.
uint64_t ProcessStartTicks(pid_t pid);
// Whether the instance's process is still the one that was recorded.
bool InstanceAlive(const TTaskInstance& instance);

class TTaskStore {
public:
  // The store under `root` (created when first written).
  explicit TTaskStore(QString root);
  // The user's store: "Savorix6/Tasks" in the data folder (XDG_DATA_HOME).
  static QString DefaultRoot();

  const QString& Root() const { return FRoot; }

  // Results are 0 or a code of TaskErrors.h, with `error` one line naming the task or file and
  // the cause.

  // The tasks and sub-folders of `folder`. A task whose definition cannot be read is listed
  // with its Error set; it does not stop the listing.
  uint32_t List(const QString& folder, std::vector<TStoredTask>& tasks, QStringList& folders, QString& error) const;
  uint32_t Read(const QString& path, TStoredTask& task, QString& error) const;
  // Stores the definition under `path`, creating its folders. A task of that name (in any case)
  // is replaced unless `createOnly`, which reports it as existing; its run state stays.
  uint32_t Register(const QString& path, const TTaskDefinition& definition, bool createOnly, QString& error);
  uint32_t SetEnabled(const QString& path, bool enabled, QString& error);
  uint32_t Delete(const QString& path, QString& error);
  uint32_t CreateFolder(const QString& path, QString& error);
  // Only an empty folder; the root folder is never deleted.
  uint32_t DeleteFolder(const QString& path, QString& error);
  // Changes the run state under the store's lock: `change` gets the state as stored, with the
  // instances whose process has ended already left out, and the result is written back.
  uint32_t ChangeState(const QString& path, const std::function<void(TTaskRunState&)>& change, QString& error);

private:
  class TLock;
  struct TLocation {
    QString Dir;  // the folder's directory
    QString Name; // the task's name as stored (or as given, for a new task)
    QString Path; // "\Folder\Name"
    bool Exists = false;
  };
  // Splits and checks `path`; finds the stored spelling of each part.
  uint32_t Locate(const QString& path, TLocation& where, QString& error) const;
  // The same for a task that must exist.
  uint32_t LocateTask(const QString& path, TLocation& where, QString& error) const;
  // Runs `work` under the store's lock with `path` located (a task that must exist when `task`).
  uint32_t Locked(const QString& path, bool task, QString& error,
                  const std::function<uint32_t(const TLocation&)>& work);
  uint32_t ReadState(const QString& file, TTaskRunState& state) const;
  uint32_t WriteFile(const QString& file, const QByteArray& data, QString& error) const;
  QString DefinitionFile(const TLocation& where) const
  {
    return where.Dir + QLatin1Char('/') + where.Name + QLatin1String(".xml");
  }
  QString StateFile(const TLocation& where) const
  {
    return where.Dir + QLatin1Char('/') + where.Name + QLatin1String(".state");
  }

  QString FRoot;
};
