/*
 * Translates the task model's enumerations to and from the numbers a stored definition carries.
 * Writing mostly casts the enumerator, whose declaration order matches the stored numbers. Reading
 * checks the range first and falls back to one fixed enumerator, so every stored number gives a
 * valid value.
 */
#include "taskscheduler/WinTaskTypes.h"

#include "foundation/LangUtils.h"

int ActionTypeToPlatform(TWinTaskActionType t)
{
  switch (t) {
  case TWinTaskActionType::taExec:
    return 0;
  case TWinTaskActionType::taCom:
    return 5;
  case TWinTaskActionType::taMail:
    return 6;
  case TWinTaskActionType::taMessage:
    return 7;
  }
  return 0;
}

TWinTaskActionType ActionTypeFromPlatform(int v)
{
  switch (v) {
  case 5:
    return TWinTaskActionType::taCom;
  case 6:
    return TWinTaskActionType::taMail;
  case 7:
    return TWinTaskActionType::taMessage;
  default:
    return TWinTaskActionType::taExec;
  }
}

int TriggerTypeToPlatform(TWinTaskTriggerType t)
{
  // Declaration order follows the stored numbers up to logon; 10 is unused.
  switch (t) {
  case TWinTaskTriggerType::ttSessionStateChange:
    return 11;
  case TWinTaskTriggerType::ttCustom:
    return 12;
  default:
    return static_cast<int>(t);
  }
}

// Stored 10, 12 and every number above or below the known ones read as ttCustom; only 11 reads as
// ttSessionStateChange.
TWinTaskTriggerType TriggerTypeFromPlatform(int v)
{
  if (v >= 0 && v <= 9)
    return static_cast<TWinTaskTriggerType>(v);
  return v == 11 ? TWinTaskTriggerType::ttSessionStateChange : TWinTaskTriggerType::ttCustom;
}

int LogonTypeToPlatform(TLogonType t)
{
  return static_cast<int>(t);
}

// ltNone writes 0, so 0 and every number outside 1..6 read back as ltNone.
TLogonType LogonTypeFromPlatform(int v)
{
  return v >= 1 && v <= 6 ? static_cast<TLogonType>(v) : TLogonType::ltNone;
}

int MultipleInstancesToPlatform(TMultipleInstances m)
{
  return static_cast<int>(m);
}

TMultipleInstances MultipleInstancesFromPlatform(int v)
{
  return v >= 1 && v <= 3 ? static_cast<TMultipleInstances>(v) : TMultipleInstances::miParallel;
}

int CompatibilityToPlatform(TWinTaskCompatibility c)
{
  return static_cast<int>(c);
}

TWinTaskCompatibility CompatibilityFromPlatform(int v)
{
  // Negative numbers are no compatibility level at all; the newest level is the safe reading.
  return v >= 0 && v <= 3 ? static_cast<TWinTaskCompatibility>(v) : TWinTaskCompatibility::tcWin10;
}

// The stored states number disabled, queued, ready, running from 1, while the enumeration puts
// ready before queued, so each is mapped by hand.
TWinTaskStatus StatusFromPlatform(int state)
{
  switch (state) {
  case 1:
    return TWinTaskStatus::tsDisabled;
  case 2:
    return TWinTaskStatus::tsQueued;
  case 3:
    return TWinTaskStatus::tsReady;
  case 4:
    return TWinTaskStatus::tsRunning;
  default:
    return TWinTaskStatus::tsUnknown;
  }
}

// Indexed by declaration order: tpIdle (0) gives 10, tpNormal (3) gives 5, tpTimeCritical (6)
// gives 0.
int PriorityToPlatform(TThreadPriority p)
{
  static constexpr int kValues[] = {10, 9, 7, 5, 3, 1, 0};
  return kValues[static_cast<int>(p)];
}

// The numbers between the written ones are read too: 2 joins 3 as tpHigher, 8 joins 7 as tpLower,
// and 4 to 6 or anything outside 0..10 read as tpNormal, so each written value reads back
// unchanged.
TThreadPriority PriorityFromPlatform(int v)
{
  if (v == 0)
    return TThreadPriority::tpTimeCritical;
  if (v == 1)
    return TThreadPriority::tpHighest;
  if (v == 2 || v == 3)
    return TThreadPriority::tpHigher;
  if (v == 7 || v == 8)
    return TThreadPriority::tpLower;
  if (v == 9)
    return TThreadPriority::tpLowest;
  if (v == 10)
    return TThreadPriority::tpIdle;
  return TThreadPriority::tpNormal;
}

bool IsTimeBased(TWinTaskTriggerType t)
{
  switch (t) {
  case TWinTaskTriggerType::ttTime:
  case TWinTaskTriggerType::ttDaily:
  case TWinTaskTriggerType::ttWeekly:
  case TWinTaskTriggerType::ttMonthly:
  case TWinTaskTriggerType::ttMonthlyDow:
    return true;
  default:
    return false;
  }
}

QString StatusText(TWinTaskStatus s)
{
  // The texts are only marked for translation here and translated at each call; their order must
  // follow TWinTaskStatus.
  static const char* const kTexts[] = {N_("Unknown"), N_("Ready"), N_("Queued"), N_("Running"), N_("Disabled")};
  return svTr(kTexts[static_cast<int>(s)]);
}
