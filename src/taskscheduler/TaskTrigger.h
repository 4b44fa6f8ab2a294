#pragma once
// A trigger of a task definition as a plain value: what starts the task and when.

#include "taskscheduler/KeptXml.h"
#include "taskscheduler/TaskTime.h"
#include "taskscheduler/WinTaskTypes.h"

#include <QString>

#include <cstdint>
#include <vector>

// Days of the week as masks: Sunday = 1 … Saturday = 64.
enum : uint32_t {
  dwSunday = 1,
  dwMonday = 2,
  dwTuesday = 4,
  dwWednesday = 8,
  dwThursday = 16,
  dwFriday = 32,
  dwSaturday = 64
};
// The last day of a month among the days of the month (day n is bit n-1).
constexpr uint32_t kLastDayOfMonth = 0x80000000u;
// Weeks of a month: first = 1 … fourth = 8, last = 16.
constexpr uint32_t kLastWeekOfMonth = 16;

struct TTaskTrigger {
  TWinTaskTriggerType Type = TWinTaskTriggerType::ttTime;
  QString Id;
  bool Enabled = true;
  TTaskTime StartBoundary;
  TTaskTime EndBoundary;
  // Repetition: every Interval seconds while the offset from the start is below Duration
  // (0: until the trigger's next start). No repetition when Interval is 0.
  int64_t RepetitionInterval = 0;
  int64_t RepetitionDuration = 0;
  bool StopAtDurationEnd = false;
  int64_t ExecutionTimeLimit = 0;
  int64_t RandomDelay = 0; // added when the task runs, not part of the schedule
  int64_t Delay = 0;       // of event, boot and logon triggers
  QString UserId;          // of logon triggers
  int DaysInterval = 1;
  int WeeksInterval = 1;
  uint32_t DaysOfWeek = 0;   // dw… mask
  uint32_t DaysOfMonth = 0;  // day n is bit n-1, kLastDayOfMonth
  uint32_t WeeksOfMonth = 0; // 1, 2, 4, 8 and kLastWeekOfMonth
  uint32_t MonthsOfYear = 0; // January = 1 … December = 2048
  // Elements of the trigger the model does not read (an event's query, say), and for a kind it
  // does not know, the element's own name, so it is written back as it came.
  TXmlElements Unknown;
  QString CustomElement;

  bool operator==(const TTaskTrigger&) const = default;
};

// What the scheduler needs of a definition to compute its run times.
struct TTaskSchedule {
  bool Enabled = true; // the task's own switch
  std::vector<TTaskTrigger> Triggers;
};
