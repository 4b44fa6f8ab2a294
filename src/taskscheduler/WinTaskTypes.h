#pragma once
// The enumerations of the task model and the numbers a task definition stores for them. Reading
// maps every number the model does not know to one of its values, so a definition written by a
// newer scheduler still opens.

#include <QString>

enum class TWinTaskActionType { taExec, taCom, taMail, taMessage };
enum class TWinTaskTriggerType {
  ttEvent,
  ttTime,
  ttDaily,
  ttWeekly,
  ttMonthly,
  ttMonthlyDow,
  ttIdle,
  ttRegistration,
  ttBoot,
  ttLogon,
  ttSessionStateChange,
  ttCustom
};
enum class TLogonType { ltNone, ltPassword, ltS4U, ltToken, ltGroup, ltService, ltTokenPassword };
enum class TMultipleInstances { miParallel, miQueue, miIgnoreNew, miStopExisting };
enum class TWinTaskCompatibility { tcAT, tcXP, tcVista, tcWin7, tcWin10 };
enum class TWinTaskStatus { tsUnknown, tsReady, tsQueued, tsRunning, tsDisabled };
enum class TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

int ActionTypeToPlatform(TWinTaskActionType t);
TWinTaskActionType ActionTypeFromPlatform(int v);
int TriggerTypeToPlatform(TWinTaskTriggerType t);
TWinTaskTriggerType TriggerTypeFromPlatform(int v);
int LogonTypeToPlatform(TLogonType t);
TLogonType LogonTypeFromPlatform(int v);
int MultipleInstancesToPlatform(TMultipleInstances m);
TMultipleInstances MultipleInstancesFromPlatform(int v);
int CompatibilityToPlatform(TWinTaskCompatibility c);
TWinTaskCompatibility CompatibilityFromPlatform(int v);
TWinTaskStatus StatusFromPlatform(int state);
// Priorities run from 0 (highest) to 10 (idle).
int PriorityToPlatform(TThreadPriority p);
TThreadPriority PriorityFromPlatform(int v);

// "Ready", "Running", … in the user's language.
QString StatusText(TWinTaskStatus s);

// Whether triggers of this type start at times of a calendar, as opposed to events.
bool IsTimeBased(TWinTaskTriggerType t);
