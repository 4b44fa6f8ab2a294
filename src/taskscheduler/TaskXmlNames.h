#pragma once
// The words task definitions use for the model's values, shared by the reader and the writer so
// that what one writes the other reads.

#include "taskscheduler/WinTaskTypes.h"

#include <QString>

// Index i is the mask bit 1 << i.
inline constexpr const char* kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                            "Thursday", "Friday", "Saturday"};
inline constexpr const char* kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                              "July",    "August",   "September", "October", "November", "December"};
// Index i is the number the model's conversions take.
inline constexpr const char* kInstancePolicies[] = {"Parallel", "Queue", "IgnoreNew", "StopExisting"};
inline constexpr const char* kCompatibilities[] = {"AT", "V1", "V2", "V2_1", "V2_2", "V2_3"};
inline constexpr const char* kRunLevels[] = {"LeastPrivilege", "HighestAvailable"};

// The logon type's word; empty for the types a definition tells otherwise (a group by its
// GroupId) or not at all.
QString LogonTypeToXml(TLogonType t);
// ltNone for a word the model does not know.
TLogonType LogonTypeFromXml(const QString& word);
