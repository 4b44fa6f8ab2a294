#pragma once
// The rotation of a backup schedule as a pure function of the schedule, the day and whether
// the user asked to run a day's backup again: which runs of the main backup program to start,
// into which folders, and the rotation fields to store after each of them.

#include "planner/PlannerCommandLine.h"
#include "planner/Schedule.h"

#include <QDate>
#include <QList>

struct TRotationState {
  int NextCyc = 0;
  int LastFull = 0;
  int LastDay = 0;
  bool operator==(const TRotationState&) const = default;
};

struct TLaunch {
  TBackupMode Mode = TBackupMode::Full;
  QString Dir;          // "Mo1F", "Bu07D", …
  int Step = 0;         // the step number reported with the run
  bool Wait = false;    // the catch-up full backup is waited for
  TRotationState After; // to store once this run started (or, when waited for, succeeded)
};

enum class TRotationOutcome {
  AlreadyDone,   // today's backup has run; ask or report, unless this is a repeat
  NotYetStarted, // a weekly schedule waits for its first start weekday
  Run,
};

struct TRotation {
  TRotationOutcome Outcome = TRotationOutcome::Run;
  QList<TLaunch> Launches; // catch-up full first when there is one, then the day's run
};

// `s` must have no ScheduleFault. `repeat`: the user asked to run today's backup again.
TRotation PlanRotation(const TSchedTask& s, const QDate& today, bool repeat);

// "Mo" … "Su" for ISO weekdays 1 … 7.
QString WeekdayAbbreviation(int isoDay);
