#pragma once
// The task model's texts for people: display names of its values and triggers described in
// words, in the user's language and with the user's date formats (QLocale's default).

#include "taskscheduler/TaskTrigger.h"
#include "taskscheduler/WinTaskTypes.h"

#include <QString>
#include <QTimeZone>

QString ActionTypeText(TWinTaskActionType t);
QString TriggerTypeText(TWinTaskTriggerType t);
QString CompatibilityText(TWinTaskCompatibility c);
// The names of the weeks of a month in `mask` (first = 1 … fourth = 8, last = 16), joined.
QString WeeksOfMonthText(uint32_t mask);
// "every 2 hours": the largest whole unit of `seconds` (days, hours, minutes or seconds).
QString PeriodText(int64_t seconds);
// "2 hours": the same for a length of time.
QString DurationText(int64_t seconds);
// "At 06:05 every Monday, Friday of every week, starting 04/01/2027". The start boundary is
// shown at the wall clock of `zone` (a zoned boundary converted to it).
QString TriggerDescription(const TTaskTrigger& trigger, const QTimeZone& zone);
