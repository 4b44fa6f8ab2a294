#include "taskscheduler/NextRun.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace {

constexpr int64_t kDay = 86400;
// Every pattern of days that occurs at all occurs within one cycle of the Gregorian calendar.
constexpr int kHorizonYears = 400;

bool WeekdayListed(const QDate& d, uint32_t daysOfWeek)
{
  return (daysOfWeek & (1u << (d.dayOfWeek() % 7))) != 0; // Qt counts Monday 1 … Sunday 7
}

bool DayOfMonthListed(const QDate& d, const TTaskTrigger& t)
{
  const bool last = d.day() == d.daysInMonth() && (t.DaysOfMonth & kLastDayOfMonth) != 0;
  return last || (t.DaysOfMonth & (1u << (d.day() - 1))) != 0;
}

bool WeekOfMonthListed(const QDate& d, const TTaskTrigger& t)
{
  const int week = (d.day() - 1) / 7 + 1; // week k holds days 7k-6 to 7k; days 29-31 only count as last
  const bool inWeek = week <= 4 && (t.WeeksOfMonth & (1u << (week - 1))) != 0;
  const bool inLast = (t.WeeksOfMonth & kLastWeekOfMonth) != 0 && d.day() > d.daysInMonth() - 7;
  return inWeek || inLast;
}

// Calls `each` with the trigger's scheduled dates from `first` (its start date) on, skipping to
// about `from`, in ascending order until `each` returns false or `until` is passed.
void ForEachDate(const TTaskTrigger& t, const QDate& first, const QDate& from, const QDate& until,
                 const std::function<bool(const QDate&)>& each)
{
  switch (t.Type) {
  case TWinTaskTriggerType::ttDaily: {
    const int n = std::max(1, t.DaysInterval);
    const qint64 skip = std::max<qint64>(0, first.daysTo(from) / n);
    for (QDate d = first.addDays(skip * n); d <= until; d = d.addDays(n))
      if (!each(d))
        return;
    return;
  }
  case TWinTaskTriggerType::ttWeekly: {
    if ((t.DaysOfWeek & 0x7F) == 0)
      return;
    const int step = 7 * std::max(1, t.WeeksInterval);
    const QDate monday = first.addDays(1 - first.dayOfWeek());
    const qint64 skip = std::max<qint64>(0, monday.daysTo(from) / step);
    for (QDate week = monday.addDays(skip * step); week <= until; week = week.addDays(step)) {
      for (int i = 0; i < 7; ++i) {
        const QDate d = week.addDays(i);
        if (d >= first && WeekdayListed(d, t.DaysOfWeek) && !each(d))
          return;
      }
    }
    return;
  }
  case TWinTaskTriggerType::ttMonthly:
  case TWinTaskTriggerType::ttMonthlyDow: {
    const bool byDay = t.Type == TWinTaskTriggerType::ttMonthly;
    if ((t.MonthsOfYear & 0xFFF) == 0 ||
        (byDay ? t.DaysOfMonth == 0 : (t.DaysOfWeek & 0x7F) == 0 || t.WeeksOfMonth == 0))
      return;
    QDate month(first.year(), first.month(), 1);
    const QDate fromMonth(from.year(), from.month(), 1);
    if (fromMonth > month)
      month = fromMonth;
    for (; month <= until; month = month.addMonths(1)) {
      if ((t.MonthsOfYear & (1u << (month.month() - 1))) == 0)
        continue;
      for (QDate d = month; d.month() == month.month(); d = d.addDays(1)) {
        const bool listed = byDay ? DayOfMonthListed(d, t) : WeekdayListed(d, t.DaysOfWeek) && WeekOfMonthListed(d, t);
        if (listed && d >= first && !each(d))
          return;
      }
    }
    return;
  }
  default:
    return;
  }
}

// How far before `after` a start may lie and still have repetitions after it.
qint64 LookbackDays(const TTaskTrigger& t)
{
  if (t.RepetitionInterval <= 0)
    return 2;
  if (t.RepetitionDuration > 0)
    return t.RepetitionDuration / kDay + 2;
  // Repeating until the next start: the start before `after` may be one whole period back.
  switch (t.Type) {
  case TWinTaskTriggerType::ttDaily:
    return std::max(1, t.DaysInterval) + 2;
  case TWinTaskTriggerType::ttWeekly:
    return 7 * std::max(1, t.WeeksInterval) + 9;
  default:
    return 366 * kHorizonYears; // months may be far apart; walking them is cheap
  }
}

class TRunCollector {
public:
  TRunCollector(const TTaskTrigger& t, int64_t after, std::optional<int64_t> end, int count)
    : FTrigger(t), FAfter(after), FEnd(end), FCount(count)
  {}
  // The starts of the trigger at `start`, repeated up to `nextStart` when the repetition has no
  // duration of its own.
  void Add(int64_t start, std::optional<int64_t> nextStart)
  {
    const int64_t interval = FTrigger.RepetitionInterval;
    if (interval <= 0) {
      Keep(start);
      return;
    }
    std::optional<int64_t> limit = FEnd;
    const auto lower = [&limit](int64_t v) { limit = limit ? std::min(*limit, v) : v; };
    if (FTrigger.RepetitionDuration > 0)
      lower(start + FTrigger.RepetitionDuration);
    else if (nextStart)
      lower(*nextStart);
    int64_t j = start > FAfter ? 0 : (FAfter - start) / interval + 1;
    for (int n = 0; n < FCount; ++n, ++j) {
      const int64_t at = start + j * interval;
      if (limit && at >= *limit)
        break;
      Keep(at);
    }
  }
  // True when no start at or after `at` can be among the first `count`. Everything added later
  // lies at or after `at`, so what is pending up to `at` is final.
  bool Enough(int64_t at)
  {
    while (!FPending.empty() && *FPending.begin() <= at) {
      Final(*FPending.begin());
      FPending.erase(FPending.begin());
    }
    return qsizetype(FFinal.size()) >= FCount;
  }
  std::vector<int64_t> Runs()
  {
    for (int64_t r : FPending)
      Final(r);
    FPending.clear();
    if (qsizetype(FFinal.size()) > FCount)
      FFinal.resize(FCount);
    return FFinal;
  }

private:
  void Keep(int64_t at)
  {
    if (at > FAfter && (!FEnd || at < *FEnd))
      FPending.insert(at);
  }
  // Final runs come in ascending order; an instant given twice is kept once.
  void Final(int64_t at)
  {
    if (FFinal.empty() || FFinal.back() < at)
      FFinal.push_back(at);
  }

  const TTaskTrigger& FTrigger;
  int64_t FAfter;
  std::optional<int64_t> FEnd;
  qsizetype FCount;
  std::set<int64_t> FPending; // may still have smaller runs added before them
  std::vector<int64_t> FFinal;
};

std::vector<int64_t> TriggerRuns(const TTaskTrigger& t, const QDateTime& after, const QTimeZone& zone, int count)
{
  if (!t.Enabled || !IsTimeBased(t.Type) || t.StartBoundary.IsNull() || count <= 0)
    return {};
  const QDateTime start = TaskTimeInstant(t.StartBoundary, zone);
  const int64_t startSecs = start.toSecsSinceEpoch();
  std::optional<int64_t> end;
  if (!t.EndBoundary.IsNull())
    end = TaskTimeInstant(t.EndBoundary, zone).toSecsSinceEpoch();
  const int64_t afterSecs = after.toSecsSinceEpoch();
  TRunCollector runs(t, afterSecs, end, count);
  if (t.Type == TWinTaskTriggerType::ttTime) {
    if (!end || startSecs < *end)
      runs.Add(startSecs, std::nullopt);
    return runs.Runs();
  }
  // The wall clock the schedule keeps: the boundary's own, or a zoned boundary's in `zone`.
  QDate firstDate = t.StartBoundary.Date;
  QTime clock = t.StartBoundary.Time;
  if (t.StartBoundary.IsZoned()) {
    firstDate = start.date();
    clock = start.time();
  }
  const QDate afterDate = after.toTimeZone(zone).date();
  const QDate from = afterDate.addDays(-LookbackDays(t));
  const QDate until = std::max(afterDate, firstDate).addYears(kHorizonYears);
  std::optional<int64_t> previous;
  ForEachDate(t, firstDate, from, until, [&](const QDate& d) {
    const int64_t at = WallClockInstant(d, clock, zone).toSecsSinceEpoch();
    if (at < startSecs)
      return true;
    if (end && at >= *end)
      return false;
    if (previous)
      runs.Add(*previous, at);
    previous = at;
    return !runs.Enough(at);
  });
  if (previous)
    runs.Add(*previous, std::nullopt);
  return runs.Runs();
}

QList<QDateTime> AsTimes(const std::vector<int64_t>& runs, const QTimeZone& zone)
{
  QList<QDateTime> out;
  for (int64_t r : runs)
    out << QDateTime::fromSecsSinceEpoch(r, zone);
  return out;
}

} // namespace

QList<QDateTime> NextRuns(const TTaskTrigger& trigger, const QDateTime& after, const QTimeZone& zone, int count)
{
  return AsTimes(TriggerRuns(trigger, after, zone, count), zone);
}

QList<QDateTime> NextRuns(const TTaskSchedule& schedule, const QDateTime& after, const QTimeZone& zone, int count)
{
  if (!schedule.Enabled || count <= 0)
    return {};
  std::vector<int64_t> all;
  for (const TTaskTrigger& t : schedule.Triggers) {
    const std::vector<int64_t> runs = TriggerRuns(t, after, zone, count);
    all.insert(all.end(), runs.begin(), runs.end());
  }
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  if (qsizetype(all.size()) > count)
    all.resize(count);
  return AsTimes(all, zone);
}
