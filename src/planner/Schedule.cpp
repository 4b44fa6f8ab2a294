/*
 * Stores the schedules as "SchedNN" sections plus a Count in "Config" of a TMemIniFile, and checks
 * them in two ways. ScheduleFault checks values read from the file. CheckScheduleFields checks the
 * form before a schedule is added or replaced. ReadSchedules keeps faulty values and only names
 * them. WriteSchedule writes every stored field, while WriteRotation writes only the three that a
 * run updates.
 */
#include "planner/Schedule.h"

#include "foundation/IniFileUtils.h"
#include "foundation/LangUtils.h"

#include <QDate>

namespace {
const QString kConfig = QStringLiteral("Config");
const QString kCount = QStringLiteral("Count");
const QString kName = QStringLiteral("Name");
const QString kTask = QStringLiteral("Task");
const QString kCycles = QStringLiteral("Cycles");
const QString kSteps = QStringLiteral("Steps");
const QString kFirstDay = QStringLiteral("FirstDay");
const QString kDifferential = QStringLiteral("Differential");
const QString kNextCycle = QStringLiteral("NextCycle");
const QString kLastFull = QStringLiteral("LastFull");
const QString kLastDay = QStringLiteral("LastDay");
const QString kSilent = QStringLiteral("Silent");

QString ValueFault(const TSchedTask& s, const QString& key, int value)
{
  // The message holds the schedule's name, the key and the raw value found, e.g. Cycles=0.
  return SvFormat(N_("Backup schedule \"%s\": the stored value %s=%d cannot be used!"), {s.SName, key, value});
}
} // namespace

QString ScheduleSection(int index)
{
  // Two digits minimum, zero-padded: index 5 gives "Sched05".
  return QStringLiteral("Sched%1").arg(index, 2, 10, QLatin1Char('0'));
}

QList<TSchedTask> ReadSchedules(const TMemIniFile& ini, QStringList* problems)
{
  QList<TSchedTask> list;
  // The count is capped at kMaxSchedules. A negative Count gives a negative minimum, so the loop
  // does not run and the list is empty.
  const int count = std::min(ini.ReadInteger(kConfig, kCount, 0), kMaxSchedules);
  for (int i = 0; i < count; ++i) {
    const QString sect = ScheduleSection(i);
    TSchedTask s;
    // A section without a Name is known by its section name, e.g. "Sched03".
    s.SName = ini.ReadString(sect, kName, sect);
    s.Task = ini.ReadString(sect, kTask);
    s.Cycles = ini.ReadInteger(sect, kCycles, 2);
    s.Steps = ini.ReadInteger(sect, kSteps, 7);
    s.FirstDay = ini.ReadInteger(sect, kFirstDay, 1);
    s.Diff = ini.ReadBool(sect, kDifferential, true);
    s.NextCyc = ini.ReadInteger(sect, kNextCycle, 0);
    s.LastFull = ini.ReadInteger(sect, kLastFull, 0);
    s.LastDay = ini.ReadInteger(sect, kLastDay, 0);
    s.Silent = ini.ReadBool(sect, kSilent, false);
    // The schedule is appended whether or not it has a fault; the check runs only when the caller
    // wants the problems.
    if (problems) {
      const QString fault = ScheduleFault(s);
      if (!fault.isEmpty())
        problems->append(fault);
    }
    list.append(s);
  }
  return list;
}

void WriteSchedule(TMemIniFile& ini, int index, const TSchedTask& s)
{
  const QString sect = ScheduleSection(index);
  ini.WriteString(sect, kName, s.SName);
  ini.WriteString(sect, kTask, s.Task);
  ini.WriteInteger(sect, kCycles, s.Cycles);
  ini.WriteInteger(sect, kSteps, s.Steps);
  ini.WriteInteger(sect, kFirstDay, s.FirstDay);
  ini.WriteBool(sect, kDifferential, s.Diff);
  ini.WriteBool(sect, kSilent, s.Silent);
  WriteRotation(ini, index, s);
}

void WriteRotation(TMemIniFile& ini, int index, const TSchedTask& s)
{
  const QString sect = ScheduleSection(index);
  ini.WriteInteger(sect, kNextCycle, s.NextCyc);
  ini.WriteInteger(sect, kLastFull, s.LastFull);
  ini.WriteInteger(sect, kLastDay, s.LastDay);
}

void WriteSchedules(TMemIniFile& ini, const QList<TSchedTask>& schedules)
{
  // The form refuses a 100th schedule; a longer list can only come from a caller's mistake.
  Q_ASSERT(schedules.size() <= kMaxSchedules);
  const int count = std::min<int>(schedules.size(), kMaxSchedules);
  // The old count is read before Count is overwritten, to know which sections are left over. With
  // 5 stored and 3 written, Sched03 and Sched04 are erased.
  const int oldCount = std::min(ini.ReadInteger(kConfig, kCount, 0), kMaxSchedules);
  ini.WriteInteger(kConfig, kCount, count);
  for (int i = 0; i < count; ++i)
    WriteSchedule(ini, i, schedules.at(i));
  for (int i = count; i < oldCount; ++i)
    ini.EraseSection(ScheduleSection(i));
}

int FindSchedule(const QList<TSchedTask>& schedules, const QString& name)
{
  // The first case-insensitive match wins, so "Daily" finds a schedule stored as "daily".
  for (int i = 0; i < schedules.size(); ++i)
    if (schedules.at(i).SName.compare(name, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

QString ScheduleFault(const TSchedTask& s)
{
  // Checks run in order and only the first fault is returned. Cycles and Steps are range-checked
  // first, so TotalSteps below is at most 499 × 999 and cannot overflow.
  if (s.Cycles < 1 || s.Cycles > kMaxCycles)
    return ValueFault(s, kCycles, s.Cycles);
  if (s.Steps < 1 || s.Steps > kMaxSteps)
    return ValueFault(s, kSteps, s.Steps);
  const int total = s.TotalSteps();
  // Weekly schedules have the lower limit: 100 cycles × 7 steps = 700 exceeds 693.
  if (total > (s.Weekly() ? kMaxWeeklySteps : kMaxTotalSteps))
    return SvFormat(N_("Backup schedule \"%s\": the total number of steps exceeds the maximum of %u!"),
                    {s.SName, unsigned(s.Weekly() ? kMaxWeeklySteps : kMaxTotalSteps)});
  // FirstDay is checked only for weekly schedules.
  if (s.Weekly() && (s.FirstDay < 1 || s.FirstDay > TSchedTask::kWeekdays))
    return ValueFault(s, kFirstDay, s.FirstDay);
  // NextCyc 0 (not started) and LastFull 0 (none) are in range. LastDay has a lower bound only.
  if (s.NextCyc < 0 || s.NextCyc > total)
    return ValueFault(s, kNextCycle, s.NextCyc);
  if (s.LastFull < 0 || s.LastFull > total)
    return ValueFault(s, kLastFull, s.LastFull);
  if (s.LastDay < 0)
    return ValueFault(s, kLastDay, s.LastDay);
  return QString();
}

TFieldCheck CheckScheduleFields(const QList<TSchedTask>& schedules, const TSchedTask& candidate, int ownIndex,
                                const std::function<bool(const QString&)>& fileExists)
{
  const QString& name = candidate.SName;
  // Only a new schedule is refused when the list is full; replacing one is still allowed.
  if (ownIndex < 0 && schedules.size() >= kMaxSchedules)
    return {TScheduleField::Name,
            SvFormat(N_("No more than %u backup schedules can be kept!"), {unsigned(kMaxSchedules)})};
  // The empty check must come first, because front() and back() below need at least one character.
  if (name.isEmpty())
    return {TScheduleField::Name, svTr("Please specify a name for this schedule!")};
  // The planner takes a word beginning with "-" or "/" as an option, and a task's command line
  // loses blanks at the ends: such a name could never start its schedule.
  if (name.startsWith(QLatin1Char('-')) || name.startsWith(QLatin1Char('/')) || name.front().isSpace() ||
      name.back().isSpace())
    return {TScheduleField::Name,
            svTr("A schedule name must not begin with \"-\" or \"/\", nor begin or end with a blank!")};
  // Passing ownIndex lets a replaced schedule keep its own name, even in different case.
  const int other = FindSchedule(schedules, name);
  if (other >= 0 && other != ownIndex)
    return {TScheduleField::Name, svTr("Please select a unique name for this schedule!")};
  if (candidate.Task.isEmpty() || !fileExists(candidate.Task))
    return {TScheduleField::Task, svTr("Please select a valid backup task!")};
  // The product is computed in 64 bits because the form's values have not been range-checked here.
  // A weekly excess is reported on Cycles, since Steps is fixed at 7; other excesses are reported
  // on Steps.
  const qint64 total = qint64(candidate.Cycles) * candidate.Steps;
  if (candidate.Weekly() && total > kMaxWeeklySteps)
    return {TScheduleField::Cycles,
            SvFormat(N_("The total number of steps exceeds the maximum of %u!"), {unsigned(kMaxWeeklySteps)})};
  if (!candidate.Weekly() && total > kMaxTotalSteps)
    return {TScheduleField::Steps,
            SvFormat(N_("The total number of steps exceeds the maximum of %u!"), {unsigned(kMaxTotalSteps)})};
  return {};
}

int DayNumber(const QDate& date)
{
  // For example, 1 January 1900 gives 2, and earlier dates give negative numbers.
  return int(QDate(1899, 12, 30).daysTo(date));
}
