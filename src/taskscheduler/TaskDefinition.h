#pragma once
// A whole task definition as a plain value: registration, principal, settings, triggers and
// actions. Elements the model does not know are kept as they were read and written back, so a
// definition from another scheduler survives a change made here. There is no password field:
// a password is never part of a definition.

#include "taskscheduler/KeptXml.h"
#include "taskscheduler/TaskTrigger.h"
#include "taskscheduler/WinTaskTypes.h"

#include <QString>

#include <cstdint>
#include <vector>

struct TTaskRegistration {
  QString Author;
  QString Description;
  QString Documentation;
  QString Uri;
  QString Source;
  QString Version;
  TTaskTime Date; // written as it was given, a wall-clock time unless it carries a zone
  TXmlElements Unknown;

  bool operator==(const TTaskRegistration&) const = default;
};

struct TTaskPrincipal {
  QString Id; // the attribute "id"; the actions name it as their context
  QString UserId;
  QString GroupId;
  QString DisplayName;
  TLogonType LogonType = TLogonType::ltNone;
  bool HighestRunLevel = false;
  TXmlElements Unknown;

  bool operator==(const TTaskPrincipal&) const = default;
};

struct TTaskIdleSettings {
  int64_t IdleDuration = 600;
  int64_t WaitTimeout = 3600;
  bool StopOnIdleEnd = true;
  bool RestartOnIdle = false;
  TXmlElements Unknown;

  bool operator==(const TTaskIdleSettings&) const = default;
};

// Settings with the defaults a definition has when it names none of them.
struct TTaskSettings {
  bool Enabled = true;
  bool AllowDemandStart = true;
  bool AllowHardTerminate = true;
  bool RunIfMissed = false; // start when available: catch up a start the computer was off for
  bool RunOnlyIfIdle = false;
  bool RunOnlyIfNetwork = false;
  bool Hidden = false;
  bool WakeToRun = false;
  bool DisallowOnBatteries = true;
  bool StopOnBatteries = true;
  TMultipleInstances MultipleInstances = TMultipleInstances::miIgnoreNew;
  int Priority = 7; // 0 (highest) … 10 (idle)
  TWinTaskCompatibility Compatibility = TWinTaskCompatibility::tcVista;
  int RestartCount = 0;
  int64_t RestartInterval = 0;            // seconds
  int64_t ExecutionTimeLimit = 72 * 3600; // seconds; 0: no limit
  int64_t DeleteExpiredTaskAfter = -1;    // seconds; -1: never
  bool HasIdleSettings = false;
  TTaskIdleSettings Idle;
  TXmlElements Unknown;

  bool operator==(const TTaskSettings&) const = default;
};

struct TTaskAction {
  TWinTaskActionType Type = TWinTaskActionType::taExec;
  QString Id;
  // Of exec actions: the program, its arguments as one line (split by SplitArguments) and the
  // folder it starts in.
  QString Path;
  QString Arguments;
  QString WorkingDirectory;
  // Other kinds are kept whole; unknown parts of an exec action are kept in Unknown.
  TXmlElement Element;
  TXmlElements Unknown;

  bool operator==(const TTaskAction&) const = default;
};

struct TTaskDefinition {
  QString NamespaceUri; // of the file it came from; written back unchanged
  QString Version = QStringLiteral("1.2");
  TTaskRegistration Registration;
  TTaskPrincipal Principal;
  TTaskSettings Settings;
  std::vector<TTaskTrigger> Triggers;
  QString ActionContext;
  std::vector<TTaskAction> Actions;
  QString Data; // free text of the program that made the task
  TXmlElements Unknown;

  TTaskSchedule Schedule() const { return {Settings.Enabled, Triggers}; }
  bool operator==(const TTaskDefinition&) const = default;
};
