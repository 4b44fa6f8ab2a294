#pragma once
// The planner started with a schedule's name: it runs that schedule and ends, with no main
// window. Without a display nothing of the GUI is started at all; from a terminal the user
// reads the reports there, and with neither (a scheduled task) the run is a batch job whose
// reports go to the event log.

#include "planner/PlannerCommandLine.h"
#include "planner/ScheduleRun.h"

#include <functional>

// True when a window can be shown: DISPLAY or WAYLAND_DISPLAY is set.
bool HasDisplay(const std::function<QByteArray(const char*)>& getenv);
// The planner's settings file: the file of the "ini" option (".ini" added to a name without a
// dot, a relative name in the program's folder), else `located`.
QString PlannerIniName(const TPlannerArgs& args, const QString& programDir, const QString& located);

// Reports on the terminal; questions are answered there, "no" when nothing can be read.
class TTerminalUser : public IPlannerUser {
public:
  bool Ask(const QString& question) override;
  void Inform(const QString& text, int seconds) override;
  void Error(const QString& text) override;
};

// Runs the schedule named in `args` with the locations of the running program (Suite()).
// `batch`: nobody to show anything to. Returns the planner's exit code.
int RunPlannerSchedule(const TPlannerArgs& args, bool batch, IPlannerUser& user);
