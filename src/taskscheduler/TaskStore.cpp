/*
 * Keeps the task store on disk: each task path is mapped onto a directory and a definition file by
 * case-insensitive lookup of every part, and each task's run state is kept as JSON beside it.
 * Changes go through Locked, which holds TLock's file lock on <root>/.lock for the call, locates
 * the path and then runs the change; List and Read locate without it. Every file is written
 * through QSaveFile, and every read of a state drops the instances whose process has ended, so
 * callers of Read, List and ChangeState only see runners that are still alive.
 */
#include "taskscheduler/TaskStore.h"

#include "engine/FileErrors.h"
#include "foundation/FileLock.h"
#include "foundation/LangUtils.h"
#include "foundation/SvUtils.h"
#include "foundation/UserFolders.h"
#include "taskscheduler/TaskErrors.h"
#include "taskscheduler/TaskXmlReader.h"
#include "taskscheduler/TaskXmlWriter.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTimeZone>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QLatin1String kDefinitionSuffix(".xml");
const QLatin1String kStateSuffix(".state");
// Room for the suffixes and a temporary file's tail within a file name of 255 bytes.
constexpr qsizetype kMaxNameBytes = 200;

// "what: cause", the shape of every message of the store.
QString Said(const QString& what, const QString& cause)
{
  return what + QLatin1String(": ") + cause;
}

bool SameName(const QString& a, const QString& b)
{
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The parts of a task or folder path; "\" and "/" both separate, and empty parts are left out.
QStringList PathParts(const QString& path)
{
  QString p = path;
  p.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return p.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

bool ValidName(const QString& name)
{
  // A leading dot also keeps "." and "..", and the store's own .lock, from being named as tasks or
  // folders; "/" and "\" cannot occur because PathParts has already split on them.
  if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.toUtf8().size() > kMaxNameBytes)
    return false;
  for (const QChar c : name)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F)
      return false;
  return true;
}

QString TaskPath(const QStringList& parts)
{
  return QLatin1Char('\\') + parts.join(QLatin1Char('\\'));
}

// The entry of `dir` whose name equals `name` without regard to case, with `suffix`; empty when
// there is none.
QString FindEntry(const QString& dir, const QString& name, const QString& suffix, QDir::Filters filter)
{
  // Hidden entries are included, and the first case-insensitive match in listing order wins; the
  // suffix itself is compared with case, so for "daily" the entry Daily.xml gives Daily but
  // DAILY.XML gives nothing.
  const QStringList entries = QDir(dir).entryList(filter | QDir::NoDotAndDotDot | QDir::Hidden);
  for (const QString& e : entries) {
    if (!suffix.isEmpty() && !e.endsWith(suffix))
      continue;
    const QString stem = e.left(e.size() - suffix.size());
    if (SameName(stem, name))
      return stem;
  }
  return QString();
}

QByteArray StateJson(const TTaskRunState& s)
{
  QJsonObject o;
  if (s.LastRun.isValid())
    o[QLatin1String("LastRun")] = s.LastRun.toUTC().toString(Qt::ISODate);
  o[QLatin1String("LastResult")] = qint64(s.LastResult);
  o[QLatin1String("MissedRuns")] = s.MissedRuns;
  QJsonArray instances;
  for (const TTaskInstance& i : s.Instances)
    instances.append(QJsonObject{{QLatin1String("Pid"), qint64(i.Pid)},
                                 {QLatin1String("StartTicks"), QString::number(i.StartTicks)},
                                 {QLatin1String("Group"), qint64(i.Group)}});
  o[QLatin1String("Instances")] = instances;
  return QJsonDocument(o).toJson();
}

void PruneEnded(TTaskRunState& s)
{
  // Runs on every state read, so the lists of instances that come back out of ReadState only hold
  // live processes.
  std::erase_if(s.Instances, [](const TTaskInstance& i) { return !InstanceAlive(i); });
}

} // namespace

// The store's lock, held from construction to destruction.
class TTaskStore::TLock {
public:
  explicit TLock(const QString& root)
  {
    // The root folder is created on first use; errno falls back to EACCES when mkpath fails
    // without setting it.
    if (!QDir().mkpath(root)) {
      FErrno = errno ? errno : EACCES;
      return;
    }
    ::chmod(QFile::encodeName(root).constData(), 0700);
    // The lock is held for as long as FLock lives; FErrno is whatever the lock reports, 0 when it
    // was taken.
    FLock.emplace(root + QLatin1String("/.lock"));
    FErrno = FLock->Errno();
  }
  // 0, or the code of why the lock could not be taken, with `error` naming the store.
  uint32_t Failure(const QString& root, QString& error) const
  {
    if (FErrno != 0)
      error = Said(root, SystemMessage(FErrno));
    // ErrnoResult(0) is 0, so a taken lock gives no failure and leaves error untouched.
    return ErrnoResult(FErrno);
  }

private:
  std::optional<TFileLock> FLock;
  int FErrno = 0;
};

TWinTaskStatus TStoredTask::Status() const
{
  // A broken definition comes first and disabled before running, so a disabled task whose run is
  // still going shows as disabled.
  if (Broken())
    return TWinTaskStatus::tsUnknown;
  if (!Definition.Settings.Enabled)
    return TWinTaskStatus::tsDisabled;
  for (const TTaskInstance& i : State.Instances)
    if (InstanceAlive(i))
      return TWinTaskStatus::tsRunning;
  return TWinTaskStatus::tsReady;
}

uint64_t ProcessStartTicks(pid_t pid)
{
  QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
  if (pid <= 0 || !f.open(QIODevice::ReadOnly))
    return 0;
  const QByteArray stat = f.readAll();
  // The name in parentheses may hold blanks and ")": the fields follow its last ")".
  const qsizetype close = stat.lastIndexOf(')');
  if (close < 0)
    return 0;
  // close + 2 skips ") ", so the first field is the state (field 3 of the line) and the start time
  // is index 19.
  const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
  // Field 22 of the line (start time) is the 20th after the name.
  constexpr qsizetype kStartTime = 19;
  return fields.size() > kStartTime ? fields[kStartTime].toULongLong() : 0;
}

bool InstanceAlive(const TTaskInstance& instance)
{
  const uint64_t ticks = ProcessStartTicks(instance.Pid);
  // A process that no longer exists gives 0 ticks and is never alive, even against a recorded
  // StartTicks of 0; a matching pid with other ticks is a reused pid.
  return ticks != 0 && ticks == instance.StartTicks;
}

TTaskStore::TTaskStore(QString root) : FRoot(std::move(root)) {}

QString TTaskStore::DefaultRoot()
{
  const QString data = UserFolder(TUserFolder::ufData);
  // An empty root makes every Locate fail with kFileNotFound.
  return data.isEmpty() ? QString() : data + QLatin1Char('/') + kSettingsFolder + QLatin1String("Tasks");
}

uint32_t TTaskStore::Locate(const QString& path, TLocation& where, QString& error) const
{
  const QStringList parts = PathParts(path);
  // Each part is checked before the root, so a bad name is reported even when no data folder is
  // known.
  for (const QString& p : parts) {
    if (!ValidName(p)) {
      error = SvFormat("\"%s\" is no valid task or folder name", {p});
      return kInvalidArgument;
    }
  }
  if (FRoot.isEmpty()) {
    error = svTr("The data folder is not known: neither XDG_DATA_HOME nor HOME is set.");
    return kFileNotFound;
  }
  QStringList stored;
  QString dir = FRoot;
  bool found = true;
  // Each folder part takes its stored spelling; after the first that does not exist, the rest are
  // taken as given, and the task is not looked for. For "\backups\daily" with Backups/Daily.xml
  // stored, Dir is <root>/Backups, Name Daily, Path "\Backups\Daily" and Exists true.
  for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
    const QString entry = found ? FindEntry(dir, parts[i], QString(), QDir::Dirs) : QString();
    found = !entry.isEmpty();
    stored.append(found ? entry : parts[i]);
    dir += QLatin1Char('/') + stored.last();
  }
  where.Dir = dir;
  where.Exists = false;
  where.Name = parts.isEmpty() ? QString() : parts.last();
  // An empty path leaves Name empty and Path "\", which Register and CreateFolder refuse and
  // DeleteFolder reports as not found.
  if (found && !parts.isEmpty()) {
    const QString entry = FindEntry(dir, parts.last(), kDefinitionSuffix, QDir::Files);
    if (!entry.isEmpty()) {
      where.Name = entry;
      where.Exists = true;
    }
  }
  stored.append(where.Name);
  where.Path = TaskPath(stored);
  return 0;
}

uint32_t TTaskStore::LocateTask(const QString& path, TLocation& where, QString& error) const
{
  if (const uint32_t r = Locate(path, where, error))
    return r;
  if (where.Exists)
    return 0;
  error = Said(where.Path, TaskResultText(kFileNotFound));
  return kFileNotFound;
}

uint32_t TTaskStore::Locked(const QString& path, bool task, QString& error,
                            const std::function<uint32_t(const TLocation&)>& work)
{
  TLock lock(FRoot);
  if (const uint32_t r = lock.Failure(FRoot, error))
    return r;
  TLocation where;
  // The lock is taken before locating, so the stored spelling found cannot change before work
  // runs.
  if (const uint32_t r = task ? LocateTask(path, where, error) : Locate(path, where, error))
    return r;
  return work(where);
}

uint32_t TTaskStore::ReadState(const QString& file, TTaskRunState& state) const
{
  state = TTaskRunState();
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly))
    return 0; // never run
  // A damaged state file counts as a task that has not run: the definition is what matters.
  const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
  state.LastRun = QDateTime::fromString(o.value(QLatin1String("LastRun")).toString(), Qt::ISODate);
  state.LastResult = uint32_t(o.value(QLatin1String("LastResult")).toInteger(state.LastResult));
  state.MissedRuns = o.value(QLatin1String("MissedRuns")).toInt();
  for (const QJsonValue& v : o.value(QLatin1String("Instances")).toArray()) {
    const QJsonObject i = v.toObject();
    state.Instances.push_back({pid_t(i.value(QLatin1String("Pid")).toInteger()),
                               i.value(QLatin1String("StartTicks")).toString().toULongLong(),
                               pid_t(i.value(QLatin1String("Group")).toInteger())});
  }
  PruneEnded(state);
  return 0;
}

uint32_t TTaskStore::WriteFile(const QString& file, const QByteArray& data, QString& error) const
{
  QSaveFile f(file);
  // QSaveFile writes a temporary file and renames it over the old one only on commit, so a failed
  // write leaves the old file.
  if (f.open(QIODevice::WriteOnly) && f.write(data) == data.size() && f.commit())
    return 0;
  // errno falls back to EIO when the failure left it at 0.
  const int e = errno ? errno : EIO;
  error = Said(file, f.errorString());
  return ErrnoResult(e);
}

uint32_t TTaskStore::List(const QString& folder, std::vector<TStoredTask>& tasks, QStringList& folders,
                          QString& error) const
{
  tasks.clear();
  folders.clear();
  TLocation where;
  // Locate takes the last part for a task's name: a dummy one finds the folder itself.
  if (const uint32_t r = Locate(folder + QLatin1String("/x"), where, error))
    return r;
  // For "backups" the dummy gives "\Backups\x" and base "\Backups\"; for the root folder, "\x"
  // gives base "\".
  const QString base = where.Path.left(where.Path.lastIndexOf(QLatin1Char('\\')) + 1); // "\Folder\"
  const QDir dir(where.Dir);
  if (!dir.exists() && base.size() == 1)
    return 0; // the root folder of a store that holds nothing yet
  if (!dir.exists()) {
    error = Said(base.size() > 1 ? base.chopped(1) : base, TaskResultText(kFileNotFound));
    return kFileNotFound;
  }
  for (const QString& sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase))
    folders.append(sub);
  for (const QString& file : dir.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name | QDir::IgnoreCase)) {
    TStoredTask t;
    t.Name = file.chopped(kDefinitionSuffix.size());
    t.Path = base + t.Name;
    t.File = dir.filePath(file);
    // The definition reader reports success as true; a broken task keeps its error line and still
    // gets its state.
    if (ReadTaskDefinitionFile(t.File, t.Definition, t.Error))
      t.Error.clear();
    ReadState(dir.filePath(t.Name + kStateSuffix), t.State);
    tasks.push_back(std::move(t));
  }
  return 0;
}

uint32_t TTaskStore::Read(const QString& path, TStoredTask& task, QString& error) const
{
  task = TStoredTask();
  TLocation where;
  if (const uint32_t r = LocateTask(path, where, error))
    return r;
  task.Name = where.Name;
  task.Path = where.Path;
  task.File = DefinitionFile(where);
  if (!ReadTaskDefinitionFile(task.File, task.Definition, task.Error)) {
    error = task.Error;
    return kInvalidArgument;
  }
  // A task whose state cannot be read still reads as 0; ReadState only reports a task that has not
  // run.
  return ReadState(StateFile(where), task.State);
}

uint32_t TTaskStore::Register(const QString& path, const TTaskDefinition& definition, bool createOnly, QString& error)
{
  // Located without requiring the task, so a new name is allowed; a task that exists in another
  // case is written under its stored spelling, so it is replaced and no second file appears.
  return Locked(path, false, error, [&](const TLocation& where) -> uint32_t {
    if (where.Name.isEmpty()) {
      error = svTr("A task needs a name.");
      return kInvalidArgument;
    }
    if (where.Exists && createOnly) {
      error = Said(where.Path, TaskResultText(kAlreadyExists));
      return kAlreadyExists;
    }
    // A task and a folder may not share a name in one folder.
    if (!FindEntry(where.Dir, where.Name, QString(), QDir::Dirs).isEmpty()) {
      error = SvFormat("%s: a folder of that name exists", {where.Path});
      return kAlreadyExists;
    }
    // Missing folders of the path are created with the spelling given.
    if (!QDir().mkpath(where.Dir)) {
      error = SvFormat("%s: the folder cannot be created", {where.Dir});
      return kAccessDenied;
    }
    // The current zone: a zoned boundary is written at its wall clock here.
    return WriteFile(DefinitionFile(where), WriteTaskDefinition(definition, QTimeZone::systemTimeZone()), error);
  });
}

uint32_t TTaskStore::SetEnabled(const QString& path, bool enabled, QString& error)
{
  // A read-modify-write of the definition under the lock; the run state is not touched.
  return Locked(path, true, error, [&](const TLocation& where) -> uint32_t {
    TTaskDefinition definition;
    if (!ReadTaskDefinitionFile(DefinitionFile(where), definition, error))
      return kInvalidArgument;
    definition.Settings.Enabled = enabled;
    return WriteFile(DefinitionFile(where), WriteTaskDefinition(definition, QTimeZone::systemTimeZone()), error);
  });
}

uint32_t TTaskStore::Delete(const QString& path, QString& error)
{
  return Locked(path, true, error, [&](const TLocation& where) -> uint32_t {
    for (const QString& file : {DefinitionFile(where), StateFile(where)}) {
      // A missing file is skipped, as a task that never ran has no state file; the definition is
      // removed first.
      if (::unlink(QFile::encodeName(file).constData()) != 0 && errno != ENOENT) {
        const int e = errno;
        error = Said(file, SystemMessage(e));
        return ErrnoResult(e);
      }
    }
    return 0;
  });
}

uint32_t TTaskStore::CreateFolder(const QString& path, QString& error)
{
  return Locked(path, false, error, [&](const TLocation& where) -> uint32_t {
    // Refused when the name is empty (the root), a task of that name exists, or a folder of that
    // name exists in any case; mkpath also creates missing parent folders.
    if (where.Name.isEmpty() || where.Exists || !FindEntry(where.Dir, where.Name, QString(), QDir::Dirs).isEmpty()) {
      error = Said(where.Path, TaskResultText(kAlreadyExists));
      return kAlreadyExists;
    }
    if (!QDir().mkpath(where.Dir + QLatin1Char('/') + where.Name)) {
      error = SvFormat("%s: the folder cannot be created", {where.Path});
      return kAccessDenied;
    }
    return 0;
  });
}

uint32_t TTaskStore::DeleteFolder(const QString& path, QString& error)
{
  return Locked(path, false, error, [&](const TLocation& where) -> uint32_t {
    const QString entry = where.Name.isEmpty() ? QString() : FindEntry(where.Dir, where.Name, QString(), QDir::Dirs);
    if (entry.isEmpty()) {
      error = Said(where.Path, TaskResultText(kFileNotFound));
      return kFileNotFound;
    }
    const QString dir = where.Dir + QLatin1Char('/') + entry;
    // rmdir removes only an empty directory; otherwise its errno becomes the result through
    // ErrnoResult.
    if (::rmdir(QFile::encodeName(dir).constData()) != 0) {
      const int e = errno;
      error = Said(where.Path, SystemMessage(e));
      return ErrnoResult(e);
    }
    return 0;
  });
}

uint32_t TTaskStore::ChangeState(const QString& path, const std::function<void(TTaskRunState&)>& change, QString& error)
{
  return Locked(path, true, error, [&](const TLocation& where) -> uint32_t {
    TTaskRunState state;
    // The state is read pruned of ended instances, or as a fresh state when missing or damaged;
    // the whole state is then written back, so the change only sees and keeps live runners.
    ReadState(StateFile(where), state);
    change(state);
    return WriteFile(StateFile(where), StateJson(state), error);
  });
}
