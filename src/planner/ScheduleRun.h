#pragma once
// A run of a backup schedule: the schedule read under the settings file's lock, the rotation's
// runs of the main backup program started, the outcome reported to the user or, when quiet, to
// the event log, and the rotation fields written back before the lock is let go, so that two
// planners started for one schedule at once start one backup.

#include "planner/Rotation.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdint>

// Identifiers of the planner's events; category 2, source "Savora".
enum : uint32_t {
  kEvBackupStarted = 0x40000017,
  kEvAlreadyDone = 0x40000018,
  kEvFirstFullPending = 0x40000019,
  kEvBackupFailed = 0xC0000015,
  kEvMainProgramMissing = 0xC0000016,
  kEvScheduleUnknown = 0xC000001A,
};
enum class TEventType { Error = 1, Information = 4 };
inline constexpr int kEventCategory = 2;
inline const QString kEventSource = QStringLiteral("Savora");

struct TPlannerEvent {
  uint32_t Id = 0;
  TEventType Type = TEventType::Information;
  QStringList Texts; // the insertion texts
  QString Message;   // the same report as a user would read it
};

class IEventLog {
public:
  virtual ~IEventLog() = default;
  virtual void Write(const TPlannerEvent& event) = 0;
};

struct TLaunchResult {
  bool Started = false;
  QString Error;          // why it could not be started
  int ExitCode = 0;       // of a waited run
  bool Signalled = false; // a waited run ended by a signal (ExitCode holds it)
};

class IProcessLauncher {
public:
  virtual ~IProcessLauncher() = default;
  // Starts `program` with `args`; with `wait` until it ends.
  virtual TLaunchResult Start(const QString& program, const QStringList& args, bool wait) = 0;
};

// The user when the run is not quiet.
class IPlannerUser {
public:
  virtual ~IPlannerUser() = default;
  virtual bool Ask(const QString& question) = 0;
  // Information that closes by itself after `seconds`.
  virtual void Inform(const QString& text, int seconds) = 0;
  virtual void Error(const QString& text) = 0;
};

struct TScheduleRunSetup {
  QString IniName; // the planner's settings file
  QString AltIni;  // the settings file given on the command line, forwarded by default
  QString SvPath;  // the main backup program, empty when not found
  QString MainProgramName = QStringLiteral("Savorix");
  bool Batch = false; // no user to show anything to
  bool Interactive = false;
  int Wait = 5;
  QStringList Options; // forwarded to the main program; DefaultOptions when empty
  QDate Today;
};

enum TPlannerExit : int {
  peOk = 0,
  peBackupFailed = 1,    // a run could not be started, or the catch-up failed
  peUnknownSchedule = 2, // no such schedule, no settings file, or values no run can use
  peNoMainProgram = 3,
  peSettingsError = 4, // the settings file could not be locked, read or written
};

TPlannerExit RunSchedule(const QString& name, const TScheduleRunSetup& setup, IProcessLauncher& launcher,
                         IEventLog& log, IPlannerUser& user);

// The system's processes: QProcess, detached when not waited for.
class TProcessLauncher : public IProcessLauncher {
public:
  TLaunchResult Start(const QString& program, const QStringList& args, bool wait) override;
};
