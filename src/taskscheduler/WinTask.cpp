/*
 * Provides editable and registered views over task definitions, converting all shown times through
 * the system time zone. TWinTask owns a TTaskDefinition plus parallel vectors of TWinTaskTrigger
 * and TWinTaskAction handles. Each handle stores only an index and reads its entry through T() or
 * A(), so adding or deleting entries must keep those indices in step with the definition's lists.
 * Setters ignore values that are out of range or do not fit the entry's type, and getters return
 * zero or empty for such types. TWinTaskFolder lists one store folder and re-lists it after each
 * change it makes, and TWinTaskScheduler keeps the current folder only when listing it succeeds.
 */
#include "taskscheduler/WinTask.h"

#include "foundation/LangUtils.h"
#include "taskscheduler/NextRun.h"
#include "taskscheduler/TaskRunner.h"
#include "taskscheduler/TaskTexts.h"
#include "taskscheduler/TaskXmlReader.h"
#include "taskscheduler/TaskXmlWriter.h"

#include <QLocale>
#include <QTimeZone>

namespace {

using enum TWinTaskTriggerType;

QTimeZone Zone()
{
  return QTimeZone::systemTimeZone();
}

// Resolves the stored boundary to an instant using the system zone for unzoned times, then shows
// that instant in the system zone.
QDateTime ShownTime(const TTaskTime& t)
{
  return TaskTimeInstant(t, Zone()).toTimeZone(Zone());
}

// `t` as a boundary: the wall-clock time of the system's zone, with the offset it has then when
// `zoned`.
TTaskTime Boundary(const QDateTime& t, bool zoned)
{
  // An invalid input gives a default TTaskTime, which the writer treats as absent.
  TTaskTime b;
  if (!t.isValid())
    return b;
  const QDateTime local = t.toTimeZone(Zone());
  b.Date = local.date();
  // Milliseconds are dropped; for example, 10:15:30.250 is stored as 10:15:30. The UTC offset is
  // the zone's offset at instant t, so it follows daylight-saving rules for that date.
  b.Time = QTime(local.time().hour(), local.time().minute(), local.time().second());
  if (zoned)
    b.UtcOffset = Zone().offsetFromUtc(t);
  return b;
}

// The last component of a path written with "/" or "\".
QStringView LastComponent(QStringView path)
{
  // lastIndexOf returns -1 when a separator is missing. For "app.exe", cut is -1 and mid(0)
  // returns the whole string. For "C:\\Tools/app.exe", the later separator wins and the result is
  // "app.exe". A trailing separator yields an empty view.
  const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  return path.mid(cut + 1);
}

} // namespace

// ---- TWinTaskTrigger

TTaskTrigger& TWinTaskTrigger::T() const
{
  // at() throws std::out_of_range if FIndex no longer matches an entry, which is why deletions
  // renumber the handles.
  return FTask->FDefinition.Triggers.at(size_t(FIndex));
}

bool TWinTaskTrigger::Is(std::initializer_list<TWinTaskTriggerType> types) const
{
  return std::find(types.begin(), types.end(), T().Type) != types.end();
}

QString TWinTaskTrigger::TriggerTypeAsString() const
{
  return TriggerTypeText(T().Type);
}

QString TWinTaskTrigger::TriggerString() const
{
  return TriggerDescription(T(), Zone());
}

QDateTime TWinTaskTrigger::StartTime() const
{
  return ShownTime(T().StartBoundary);
}

void TWinTaskTrigger::SetStartTime(const QDateTime& t)
{
  T().StartBoundary = Boundary(t, UseTimeZone());
}

QDateTime TWinTaskTrigger::EndTime() const
{
  return ShownTime(T().EndBoundary);
}

void TWinTaskTrigger::SetEndTime(const QDateTime& t)
{
  T().EndBoundary = Boundary(t, UseTimeZone());
}

int TWinTaskTrigger::DaysInterval() const
{
  return Is({ttDaily}) ? T().DaysInterval : 0;
}

// Each setter accepts only its type and range: days 1 to 365, and below, a seven-bit weekday mask,
// weeks 1 to 52, a five-bit week mask, and a twelve-bit month mask. Any other value leaves the
// field unchanged.
void TWinTaskTrigger::SetDaysInterval(int v)
{
  if (Is({ttDaily}) && v > 0 && v <= 365)
    T().DaysInterval = v;
}

uint32_t TWinTaskTrigger::DaysOfWeek() const
{
  return Is({ttWeekly, ttMonthlyDow}) ? T().DaysOfWeek : 0;
}

void TWinTaskTrigger::SetDaysOfWeek(uint32_t v)
{
  if (Is({ttWeekly, ttMonthlyDow}) && v > 0 && v < 128)
    T().DaysOfWeek = v;
}

int TWinTaskTrigger::WeeksInterval() const
{
  return Is({ttWeekly}) ? T().WeeksInterval : 0;
}

void TWinTaskTrigger::SetWeeksInterval(int v)
{
  if (Is({ttWeekly}) && v > 0 && v <= 52)
    T().WeeksInterval = v;
}

uint32_t TWinTaskTrigger::WeeksOfMonth() const
{
  return Is({ttMonthlyDow}) ? T().WeeksOfMonth : 0;
}

void TWinTaskTrigger::SetWeeksOfMonth(uint32_t v)
{
  if (Is({ttMonthlyDow}) && v > 0 && v < 32)
    T().WeeksOfMonth = v;
}

bool TWinTaskTrigger::RunOnLastWeekOfMonth() const
{
  return Is({ttMonthlyDow}) && (T().WeeksOfMonth & kLastWeekOfMonth);
}

void TWinTaskTrigger::SetRunOnLastWeekOfMonth(bool v)
{
  if (Is({ttMonthlyDow}))
    T().WeeksOfMonth = v ? T().WeeksOfMonth | kLastWeekOfMonth : T().WeeksOfMonth & ~kLastWeekOfMonth;
}

uint32_t TWinTaskTrigger::DaysOfMonth() const
{
  return Is({ttMonthly}) ? T().DaysOfMonth : 0;
}

void TWinTaskTrigger::SetDaysOfMonth(uint32_t v)
{
  // Any non-zero day mask is accepted, including one with only the last-day flag.
  if (Is({ttMonthly}) && v != 0)
    T().DaysOfMonth = v;
}

bool TWinTaskTrigger::RunOnLastDayOfMonth() const
{
  return Is({ttMonthly}) && (T().DaysOfMonth & kLastDayOfMonth);
}

void TWinTaskTrigger::SetRunOnLastDayOfMonth(bool v)
{
  if (Is({ttMonthly}))
    T().DaysOfMonth = v ? T().DaysOfMonth | kLastDayOfMonth : T().DaysOfMonth & ~kLastDayOfMonth;
}

uint32_t TWinTaskTrigger::MonthsOfYear() const
{
  return Is({ttMonthly, ttMonthlyDow}) ? T().MonthsOfYear : 0;
}

void TWinTaskTrigger::SetMonthsOfYear(uint32_t v)
{
  if (Is({ttMonthly, ttMonthlyDow}) && v > 0 && v < 4096)
    T().MonthsOfYear = v;
}

int64_t TWinTaskTrigger::RandomDelay() const
{
  return IsTimeBased(T().Type) ? T().RandomDelay : 0;
}

void TWinTaskTrigger::SetRandomDelay(int64_t v)
{
  if (IsTimeBased(T().Type))
    T().RandomDelay = v;
}

int64_t TWinTaskTrigger::Delay() const
{
  // Delay is exposed only for event, boot and logon triggers. For other types, the getter returns
  // 0 and the setter does nothing.
  return Is({ttEvent, ttBoot, ttLogon}) ? T().Delay : 0;
}

void TWinTaskTrigger::SetDelay(int64_t v)
{
  if (Is({ttEvent, ttBoot, ttLogon}))
    T().Delay = v;
}

QString TWinTaskTrigger::LogonUserId() const
{
  return Is({ttLogon}) ? T().UserId : QString();
}

void TWinTaskTrigger::SetLogonUserId(const QString& v)
{
  if (Is({ttLogon}))
    T().UserId = v;
}

// ---- TWinTaskAction

TTaskAction& TWinTaskAction::A() const
{
  return FTask->FDefinition.Actions.at(size_t(FIndex));
}

QString TWinTaskAction::ActionTypeAsString() const
{
  return ActionTypeText(A().Type);
}

QString TWinTaskAction::Path() const
{
  return A().Type == TWinTaskActionType::taExec ? ExecProgram(A().Path) : QString();
}

void TWinTaskAction::SetPath(const QString& v)
{
  if (A().Type == TWinTaskActionType::taExec)
    A().Path = v;
}

QString TWinTaskAction::Arguments() const
{
  return A().Type == TWinTaskActionType::taExec ? A().Arguments : QString();
}

void TWinTaskAction::SetArguments(const QString& v)
{
  if (A().Type == TWinTaskActionType::taExec)
    A().Arguments = v;
}

QString TWinTaskAction::WorkingDirectory() const
{
  return A().Type == TWinTaskActionType::taExec ? A().WorkingDirectory : QString();
}

void TWinTaskAction::SetWorkingDirectory(const QString& v)
{
  if (A().Type == TWinTaskActionType::taExec)
    A().WorkingDirectory = v;
}

// ---- TWinTask

TWinTask::TWinTask(TTaskDefinition definition) : FDefinition(std::move(definition))
{
  // Refresh destroys the previous handles, so references returned earlier by NewTrigger or
  // NewAction are no longer valid afterwards. It also clears the selected action.
  Refresh();
}

void TWinTask::Refresh()
{
  FTriggers.clear();
  FActions.clear();
  for (size_t i = 0; i < FDefinition.Triggers.size(); ++i)
    FTriggers.push_back(std::make_unique<TWinTaskTrigger>(*this, int(i)));
  for (size_t i = 0; i < FDefinition.Actions.size(); ++i)
    FActions.push_back(std::make_unique<TWinTaskAction>(*this, int(i)));
  FSelectedAction = -1;
}

QDateTime TWinTask::Date() const
{
  return ShownTime(FDefinition.Registration.Date);
}

void TWinTask::SetDate(const QDateTime& v)
{
  FDefinition.Registration.Date = Boundary(v, false);
}

QString TWinTask::CompatibilityAsString() const
{
  return CompatibilityText(FDefinition.Settings.Compatibility);
}

QByteArray TWinTask::XmlText() const
{
  return WriteTaskDefinition(FDefinition, Zone());
}

bool TWinTask::SetXmlText(const QByteArray& xml, QString& error)
{
  TTaskDefinition d;
  // The definition is parsed into a local first, so a parse failure leaves the current definition
  // and handles untouched.
  if (!ReadTaskDefinition(xml, svTr("task definition"), d, error))
    return false;
  FDefinition = std::move(d);
  Refresh();
  return true;
}

TWinTaskTrigger& TWinTask::NewTrigger(TWinTaskTriggerType type)
{
  // The new trigger starts now as an unzoned local time, and its masks are seeded from today's
  // date.
  const QDateTime now = QDateTime::currentDateTime().toTimeZone(Zone());
  TTaskTrigger t;
  t.Type = type;
  t.StartBoundary = Boundary(now, false);
  if (type == ttLogon)
    t.UserId = FDefinition.Principal.UserId;
  // Qt numbers Monday 1 through Sunday 7, so taking the value modulo 7 maps Sunday to 0; a
  // Wednesday (3) sets bit 3. Day 17 sets DaysOfMonth bit 16 and week bit (16/7 = 2), the third
  // week. Days 29 to 31 give 4, which is capped to bit 3, the fourth week. 0xFFF selects all
  // twelve months.
  const int weekday = now.date().dayOfWeek() % 7; // Sunday is bit 0
  if (type == ttWeekly || type == ttMonthlyDow)
    t.DaysOfWeek = 1u << weekday;
  if (type == ttMonthly)
    t.DaysOfMonth = 1u << (now.date().day() - 1);
  if (type == ttMonthlyDow)
    t.WeeksOfMonth = 1u << std::min(3, (now.date().day() - 1) / 7);
  if (type == ttMonthly || type == ttMonthlyDow)
    t.MonthsOfYear = 0xFFF;
  FDefinition.Triggers.push_back(t);
  // The size is read before push_back, so it equals the new trigger's position in the definition.
  FTriggers.push_back(std::make_unique<TWinTaskTrigger>(*this, int(FTriggers.size())));
  return *FTriggers.back();
}

TWinTaskAction& TWinTask::NewAction(TWinTaskActionType type)
{
  // The table is indexed by the action type's enum value. A non-Exec action gets an empty element
  // of that name in the definition's namespace, which the writer later emits verbatim.
  static const char* const kElements[] = {"Exec", "ComHandler", "SendEmail", "ShowMessage"};
  TTaskAction a;
  a.Type = type;
  if (type != TWinTaskActionType::taExec)
    a.Element = {FDefinition.NamespaceUri, QLatin1String(kElements[static_cast<int>(type)]), {}, {}, {}};
  FDefinition.Actions.push_back(a);
  FActions.push_back(std::make_unique<TWinTaskAction>(*this, int(FActions.size())));
  FSelectedAction = int(FActions.size()) - 1;
  return *FActions.back();
}

bool TWinTask::DeleteTrigger(int index)
{
  // An out-of-range index does nothing and still reports success.
  if (index < 0 || index >= TriggerCount())
    return true;
  FDefinition.Triggers.erase(FDefinition.Triggers.begin() + index);
  FTriggers.erase(FTriggers.begin() + index);
  // Handles after the removed entry move down one slot, so they must be renumbered. For example,
  // deleting index 1 of three makes the old handle 2 point at index 1.
  for (int i = index; i < TriggerCount(); ++i)
    FTriggers[size_t(i)]->FIndex = i;
  return true;
}

bool TWinTask::DeleteAction(int index)
{
  if (index < 0 || index >= ActionCount())
    return true;
  FDefinition.Actions.erase(FDefinition.Actions.begin() + index);
  FActions.erase(FActions.begin() + index);
  for (int i = index; i < ActionCount(); ++i)
    FActions[size_t(i)]->FIndex = i;
  // The selection is cleared only when it now points past the end; otherwise it keeps its number.
  if (FSelectedAction >= ActionCount())
    FSelectedAction = -1;
  return true;
}

int TWinTask::IndexOfApp(const QString& appFilter)
{
  FSelectedAction = -1;
  // Matching compares only the last path component, ignoring case, so "C:\\bin\\Tool.EXE" matches
  // an Exec action whose path ends in "tool.exe". An empty filter component skips the loop and
  // returns -1.
  const QStringView wanted = LastComponent(appFilter);
  for (int i = 0; i < ActionCount() && !wanted.isEmpty(); ++i) {
    const TWinTaskAction& a = *FActions[size_t(i)];
    if (a.ActionType() == TWinTaskActionType::taExec &&
        LastComponent(a.Path()).compare(wanted, Qt::CaseInsensitive) == 0) {
      FSelectedAction = i;
      break;
    }
  }
  return FSelectedAction;
}

int TWinTask::IndexOfNextExecAction(int fromIndex)
{
  FSelectedAction = -1;
  // A negative start index is treated as 0. The method returns -1 and clears the selection when no
  // Exec action is found from that point.
  for (int i = std::max(0, fromIndex); i < ActionCount(); ++i) {
    if (FActions[size_t(i)]->ActionType() == TWinTaskActionType::taExec) {
      FSelectedAction = i;
      break;
    }
  }
  return FSelectedAction;
}

// ---- TWinRegisteredTask

TWinRegisteredTask::TWinRegisteredTask(TTaskStore& store, TStoredTask stored, int index)
  : FStore(&store), FStored(std::move(stored)), FIndex(index), FTask(FStored.Definition)
{}

uint32_t TWinRegisteredTask::SetEnabled(bool enabled, QString& error)
{
  // The cached definition's Enabled is updated only when the store reports 0, so the view stays as
  // it was on failure.
  const uint32_t r = FStore->SetEnabled(FStored.Path, enabled, error);
  if (r == 0)
    FStored.Definition.Settings.Enabled = enabled;
  return r;
}

QString TWinRegisteredTask::StatusAsString() const
{
  return StatusText(Status());
}

QDateTime TWinRegisteredTask::NextRunTime() const
{
  if (FStored.Broken())
    return QDateTime();
  // Asks for a single run after the current UTC instant. A broken stored task, or a schedule with
  // no further runs, yields an invalid QDateTime.
  const QList<QDateTime> next = NextRuns(FStored.Definition.Schedule(), QDateTime::currentDateTimeUtc(), Zone(), 1);
  return next.isEmpty() ? QDateTime() : next.first();
}

QString TWinRegisteredTask::LastRunTimeAsString() const
{
  return TaskTimeToString(LastRunTime());
}

QString TWinRegisteredTask::NextRunTimeAsString() const
{
  return TaskTimeToString(NextRunTime());
}

QByteArray TWinRegisteredTask::Xml() const
{
  return WriteTaskDefinition(FStored.Definition, Zone());
}

uint32_t TWinRegisteredTask::Run(const QString& runner, QString& error) const
{
  return StartDetachedRun(FStored, runner, error);
}

uint32_t TWinRegisteredTask::Stop(QString& error) const
{
  // StopRuns may wait up to five seconds for running instances.
  constexpr int kWaitMs = 5000;
  return StopRuns(*FStore, FStored.Path, kWaitMs, error);
}

// ---- TWinTaskFolder

TWinTaskFolder::TWinTaskFolder(TTaskStore& store, QString path) : FStore(&store), FPath(std::move(path)) {}

QString TWinTaskFolder::FolderName() const
{
  return LastComponent(FPath).toString();
}

QString TWinTaskFolder::Below(const QString& name) const
{
  // Joins with a backslash unless the folder path already ends in one. "\\" plus "A" gives "\\A",
  // and "\\Tasks" plus "A" gives "\\Tasks\\A".
  return FPath.endsWith(QLatin1Char('\\')) ? FPath + name : FPath + QLatin1Char('\\') + name;
}

bool TWinTaskFolder::Keep(uint32_t result, const QString& error)
{
  // Records the result for later reading and clears the message on success, so a stale error never
  // outlives a successful call.
  FErrorCode = result;
  FErrMsg = result == 0 ? QString() : error;
  return result == 0;
}

uint32_t TWinTaskFolder::Refresh()
{
  std::vector<TStoredTask> tasks;
  QString error;
  // List fills FFolders directly. The task list is rebuilt even when the result is non-zero, with
  // each task numbered by its position.
  const uint32_t r = FStore->List(FPath, tasks, FFolders, error);
  FTasks.clear();
  for (TStoredTask& t : tasks)
    FTasks.push_back(std::make_shared<TWinRegisteredTask>(*FStore, std::move(t), int(FTasks.size())));
  Keep(r, error);
  return r;
}

int TWinTaskFolder::IndexOfTask(const QString& name) const
{
  for (int i = 0; i < TaskCount(); ++i)
    if (FTasks[size_t(i)]->TaskName().compare(name, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

int TWinTaskFolder::IndexOfFolder(const QString& name) const
{
  for (int i = 0; i < FolderCount(); ++i)
    if (FFolders[i].compare(name, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

int TWinTaskFolder::RegisterTask(const QString& name, const TWinTask& task, const QString& userName,
                                 const QString& password)
{
  Q_UNUSED(password) // never stored: the task runs as the user whose scheduler runs it
  TTaskDefinition d = task.Definition();
  // The given user name replaces the principal's user unless the logon type is token. The caller's
  // task object is not modified.
  if (d.Principal.LogonType != TLogonType::ltToken && !userName.isEmpty())
    d.Principal.UserId = userName;
  QString error;
  if (!Keep(FStore->Register(Below(name), d, false, error), error))
    return -1;
  // After a successful registration the folder is re-listed, and the new task's index is looked up
  // by name. The method returns -1 if either step fails.
  const uint32_t r = Refresh();
  return r == 0 ? IndexOfTask(name) : -1;
}

bool TWinTaskFolder::DeleteTask(const QString& name)
{
  QString error;
  return Keep(FStore->Delete(Below(name), error), error) && Refresh() == 0;
}

int TWinTaskFolder::CreateFolder(const QString& name)
{
  QString error;
  if (!Keep(FStore->CreateFolder(Below(name), error), error))
    return -1;
  return Refresh() == 0 ? IndexOfFolder(name) : -1;
}

bool TWinTaskFolder::DeleteFolder(const QString& name)
{
  QString error;
  return Keep(FStore->DeleteFolder(Below(name), error), error) && Refresh() == 0;
}

// ---- TWinTaskScheduler

TWinTaskScheduler::TWinTaskScheduler() : TWinTaskScheduler(TTaskStore::DefaultRoot()) {}

TWinTaskScheduler::TWinTaskScheduler(const QString& root) : FStore(root) {}

uint32_t TWinTaskScheduler::Refresh()
{
  // The old folder is dropped first, so after a failed listing FTaskFolder stays empty instead of
  // showing stale contents.
  FTaskFolder.reset();
  auto folder = std::make_unique<TWinTaskFolder>(FStore, FFolder);
  const uint32_t r = folder->Refresh();
  if (r == 0)
    FTaskFolder = std::move(folder);
  return r;
}

uint32_t TWinTaskScheduler::SetPath(const QString& path)
{
  FFolder = path;
  return Refresh();
}

std::unique_ptr<TWinTask> TWinTaskScheduler::NewTask() const
{
  // New tasks start with Windows 10 compatibility instead of the definition's default.
  auto task = std::make_unique<TWinTask>();
  task->Settings().SetCompatibility(TWinTaskCompatibility::tcWin10);
  return task;
}

QString TaskTimeToString(const QDateTime& t)
{
  // Invalid times and times before 1 January 2000 in the system zone give an empty string. Other
  // times are shown as a short locale date, then a space, then a long locale time.
  if (!t.isValid() || t < QDateTime(QDate(2000, 1, 1), QTime(0, 0), Zone()))
    return QString();
  const QDateTime local = t.toTimeZone(Zone());
  return QLocale().toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
         QLocale().toString(local.time(), QLocale::LongFormat);
}
