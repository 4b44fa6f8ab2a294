#pragma once
// When the time-based triggers of a task start it: a pure function of the triggers, an instant
// and the task's time zone. The back ends and `svtask next` take their times from here, so they
// all agree.
//
// Scheduled days are calendar days of the zone at the start boundary's wall-clock time (a zoned
// boundary is converted to the zone first). Repetition counts elapsed time.

#include "taskscheduler/TaskTrigger.h"

#include <QDateTime>
#include <QList>
#include <QTimeZone>

// Up to `count` start times of `trigger` strictly after `after`, ascending, as times of `zone`.
// Nothing for a disabled trigger or one that is not time-based. A random delay is not added.
QList<QDateTime> NextRuns(const TTaskTrigger& trigger, const QDateTime& after, const QTimeZone& zone, int count);
// The same for every trigger of `schedule`, merged; an instant two triggers give is listed once.
// Nothing when the task is disabled.
QList<QDateTime> NextRuns(const TTaskSchedule& schedule, const QDateTime& after, const QTimeZone& zone, int count);
