#pragma once
#include "planner/ScheduleRun.h"

// The reports and questions of a schedule run in the suite's message dialogs.
class TPlannerDialogUser : public IPlannerUser {
public:
  bool Ask(const QString& question) override;
  void Inform(const QString& text, int seconds) override;
  void Error(const QString& text) override;
};
