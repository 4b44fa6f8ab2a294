#include "planner/Rotation.h"

namespace {
constexpr int kWeek = TSchedTask::kWeekdays;

QChar ModeLetter(TBackupMode mode)
{
  return QLatin1Char(ModeNames(mode).Letter);
}

TBackupMode PartialMode(const TSchedTask& s)
{
  return s.Diff ? TBackupMode::Differential : TBackupMode::Incremental;
}

// The day on which the week of `day` began for a schedule starting on `firstDay`.
QDate WeekStart(const QDate& day, int firstDay)
{
  return day.addDays(-((day.dayOfWeek() - firstDay + kWeek) % kWeek));
}

// Weekly schedules: the step follows the calendar, not a count of runs. A week's days belong
// to one cycle, and each new week goes to the next cycle however many days or weeks were
// missed, so the differentials of a week always sit beside the full backup they build on.
TRotation PlanWeekly(const TSchedTask& s, const QDate& today, int dayNo)
{
  TRotation r;
  const int total = s.TotalSteps();
  int cycle;
  if (s.LastDay > 0 && s.NextCyc > 0) {
    const int lastStep = s.NextCyc == 1 ? total : s.NextCyc - 1;
    const int lastCycle = (lastStep - 1) / kWeek + 1;
    const QDate lastDate = QDate(1899, 12, 30).addDays(s.LastDay);
    const bool newWeek = WeekStart(today, s.FirstDay) > WeekStart(lastDate, s.FirstDay);
    cycle = newWeek ? lastCycle % s.Cycles + 1 : lastCycle;
  } else {
    cycle = (s.NextCyc - 1) / kWeek + 1;
  }
  const int dayIndex = (today.dayOfWeek() - s.FirstDay + kWeek) % kWeek;
  const int step = (cycle - 1) * kWeek + dayIndex + 1;
  const int cycleFull = (cycle - 1) * kWeek + 1;
  const int next = step == total ? 1 : step + 1;
  const QString cycleText = QString::number(cycle);

  TRotationState after{next, s.LastFull, dayNo};
  if (dayIndex != 0 && (s.LastFull < 1 || (s.LastFull - 1) / kWeek + 1 != cycle)) {
    // The start weekday of this cycle was missed: its full backup comes first, and the day's
    // partial backup only once that one has succeeded.
    TLaunch catchUp;
    catchUp.Mode = TBackupMode::Full;
    catchUp.Dir = WeekdayAbbreviation(s.FirstDay) + cycleText + ModeLetter(TBackupMode::Full);
    catchUp.Step = step;
    catchUp.Wait = true;
    // Recorded without the day: a later start today still makes the day's partial backup.
    catchUp.After = {s.NextCyc, cycleFull, s.LastDay};
    r.Launches.append(catchUp);
    after.LastFull = cycleFull;
  }
  TLaunch day;
  day.Mode = dayIndex == 0 ? TBackupMode::Full : PartialMode(s);
  day.Dir = WeekdayAbbreviation(today.dayOfWeek()) + cycleText + ModeLetter(day.Mode);
  day.Step = next;
  if (dayIndex == 0)
    after.LastFull = step;
  day.After = after;
  r.Launches.append(day);
  return r;
}

TRotation PlanNumbered(const TSchedTask& s, int nextCyc, int dayNo)
{
  TRotation r;
  const int total = s.TotalSteps();
  TLaunch day;
  day.Mode = (nextCyc - 1) % s.Steps == 0 ? TBackupMode::Full : PartialMode(s);
  day.Dir = QStringLiteral("Bu%1").arg(nextCyc, total < 100 ? 2 : 3, 10, QLatin1Char('0')) + ModeLetter(day.Mode);
  const int next = nextCyc == total ? 1 : nextCyc + 1;
  day.Step = next;
  day.After = {next, s.LastFull, dayNo};
  r.Launches.append(day);
  return r;
}
} // namespace

QString WeekdayAbbreviation(int isoDay)
{
  static const char* const names[] = {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"};
  return QLatin1String(names[(isoDay - 1 + kWeek) % kWeek]);
}

TRotation PlanRotation(const TSchedTask& s, const QDate& today, bool repeat)
{
  TRotation r;
  const int dayNo = DayNumber(today);
  if (dayNo == s.LastDay && !repeat) {
    r.Outcome = TRotationOutcome::AlreadyDone;
    return r;
  }
  if (s.NextCyc == 0) {
    if (s.Weekly() && today.dayOfWeek() != s.FirstDay) {
      r.Outcome = TRotationOutcome::NotYetStarted;
      return r;
    }
    TSchedTask started = s;
    started.NextCyc = 1;
    started.LastDay = 0;
    return s.Weekly() ? PlanWeekly(started, today, dayNo) : PlanNumbered(started, 1, dayNo);
  }
  if (s.Weekly())
    // A repeat on the same day lands on the same step by the calendar.
    return PlanWeekly(s, today, dayNo);
  int step = s.NextCyc;
  if (repeat && dayNo == s.LastDay)
    step = step == 1 ? s.TotalSteps() : step - 1;
  return PlanNumbered(s, step, dayNo);
}
