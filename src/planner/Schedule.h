#pragma once
// The backup schedules of the planner: the records, their sections in the planner's settings
// file, and the checks of their values, both of values typed into the form and of values read
// from a file that someone may have edited by hand.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class TMemIniFile;

struct TSchedTask {
  QString SName;
  QString Task; // full path of the backup task file
  int Cycles = 2;
  int Steps = 7;    // 7: one step per weekday
  int FirstDay = 1; // ISO weekday a cycle starts on, weekly schedules only
  int NextCyc = 0;  // next step, 1 … Cycles × Steps; 0: the rotation has not started
  int LastFull = 0; // step of the last full backup (weekly schedules), 0: none yet
  int LastDay = 0;  // day number of the last run, 0: never
  bool Diff = true;
  bool Silent = false;
  bool Active = false; // a scheduled task runs it; not stored

  bool Weekly() const { return Steps == kWeekdays; }
  // Only meaningful for a schedule without ScheduleFault.
  int TotalSteps() const { return Cycles * Steps; }

  static constexpr int kWeekdays = 7;
};

inline constexpr int kMaxSchedules = 99;
inline constexpr int kMaxCycles = 499;
inline constexpr int kMaxSteps = 999;
inline constexpr int kMaxWeeklySteps = 693; // 99 weeks
inline constexpr int kMaxTotalSteps = 999;

// "Sched00", "Sched01", …
QString ScheduleSection(int index);
// The schedules of the settings file, as stored, in file order. Values that no run can use are
// kept as they are (so that writing the list back changes nothing) and named in `problems`.
QList<TSchedTask> ReadSchedules(const TMemIniFile& ini, QStringList* problems = nullptr);
// Writes "Count" and one section a schedule; sections of schedules beyond the list go.
void WriteSchedules(TMemIniFile& ini, const QList<TSchedTask>& schedules);
void WriteSchedule(TMemIniFile& ini, int index, const TSchedTask& s);
// Only the fields a run changes.
void WriteRotation(TMemIniFile& ini, int index, const TSchedTask& s);
// Index of the schedule named `name` (case-insensitive), or -1.
int FindSchedule(const QList<TSchedTask>& schedules, const QString& name);

// Why a stored schedule cannot run (translated, naming the schedule and the value), or empty.
QString ScheduleFault(const TSchedTask& s);

// The check of the form's fields before "Add" and "Replace": the first failure, in the order
// the form asks for them, with the field that is to get the focus.
enum class TScheduleField { None, Name, Task, Cycles, Steps };
struct TFieldCheck {
  TScheduleField Field = TScheduleField::None;
  QString Message; // translated; empty when the fields are fine
  bool Ok() const { return Field == TScheduleField::None && Message.isEmpty(); }
};
// `ownIndex`: the schedule being replaced (its own name is allowed), -1 for a new one.
TFieldCheck CheckScheduleFields(const QList<TSchedTask>& schedules, const TSchedTask& candidate, int ownIndex,
                                const std::function<bool(const QString&)>& fileExists);

// Days since 30 December 1899, the scale the settings file stores "LastDay" in.
int DayNumber(const QDate& date);
