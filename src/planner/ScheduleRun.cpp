/*
 * Carries out one schedule run. RunSchedule checks that the settings file exists, takes a ".lock"
 * file beside it, reads and validates the named schedule, and plans the day with PlanRotation. It
 * then starts each planned launch through an IProcessLauncher, and after each successful one
 * stores the launch's After state with SaveRotation. TReporter sends each report either to the
 * event log or to the user. TProcessLauncher starts the main program with QProcess.
 */
#include "planner/ScheduleRun.h"

#include "foundation/FileLock.h"
#include "foundation/IniFileUtils.h"
#include "foundation/LangUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>

namespace {

QString ModeText(TBackupMode mode)
{
  return svTr(ModeNames(mode).Text);
}

// Routes reports by one quiet flag: when quiet they are written as events, otherwise they go to
// the user. An Info with timed set to false reaches the log only.
class TReporter {
public:
  TReporter(bool quiet, const TScheduleRunSetup& setup, IEventLog& log, IPlannerUser& user)
    : FQuiet(quiet), FSetup(setup), FLog(log), FUser(user)
  {}
  void Info(uint32_t id, const QStringList& texts, const QString& message, bool timed = true)
  {
    if (FQuiet)
      FLog.Write({id, TEventType::Information, texts, message});
    else if (timed)
      FUser.Inform(message, FSetup.Wait);
  }
  void Error(uint32_t id, const QStringList& texts, const QString& message)
  {
    if (FQuiet)
      FLog.Write({id, TEventType::Error, texts, message});
    else
      FUser.Error(message);
  }
  bool Quiet() const { return FQuiet; }

private:
  bool FQuiet;
  // Kept as a reference, so a reporter must not outlive the setup it was given.
  const TScheduleRunSetup& FSetup;
  IEventLog& FLog;
  IPlannerUser& FUser;
};

// Stores the rotation fields of the schedule named `name` as the file holds them now; the
// caller holds the lock, so nobody changed them since they were read.
QString SaveRotation(const QString& iniName, const QString& name, const TRotationState& state)
{
  // Re-reads the file for writing and finds the schedule again by name, so only the three rotation
  // fields change and everything else is written back as stored. The caller treats any non-empty
  // text as an error.
  auto ini = TUnicodeIniFile::CreateForWrite(iniName);
  if (!ini->LoadError().isEmpty())
    return ini->LoadError();
  QList<TSchedTask> list = ReadSchedules(*ini);
  const int index = FindSchedule(list, name);
  if (index < 0)
    return SvFormat(N_("Schedule \"%s\" not found!"), {name});
  TSchedTask& s = list[index];
  s.NextCyc = state.NextCyc;
  s.LastFull = state.LastFull;
  s.LastDay = state.LastDay;
  WriteRotation(*ini, index, s);
  return ini->Close();
}

} // namespace

TPlannerExit RunSchedule(const QString& name, const TScheduleRunSetup& setup, IProcessLauncher& launcher,
                         IEventLog& log, IPlannerUser& user)
{
  // The schedule's Silent flag is not known yet, so early failures are quiet only in batch mode.
  TReporter batch(setup.Batch, setup, log, user);
  const QString unknownMessage = SvFormat(N_("Schedule \"%s\" not found!"), {name});
  // A missing settings file is reported as an unknown schedule, with exit code peUnknownSchedule.
  if (!QFileInfo::exists(setup.IniName)) {
    batch.Error(kEvScheduleUnknown, {name, setup.IniName}, SvFormat(N_("File\n\"%s\"\nnot found!"), {setup.IniName}));
    return peUnknownSchedule;
  }
  // Held from reading the rotation fields to writing them back.
  TFileLock lock(setup.IniName + QLatin1String(".lock"));
  // The lock is taken before the file is read, so the rotation fields below are the ones in effect
  // while this run decides.
  if (!lock.Held()) {
    batch.Error(kEvBackupFailed, {setup.IniName},
                SvFormat(N_("Cannot lock \"%s\": %s"), {setup.IniName, qt_error_string(lock.Errno())}));
    return peSettingsError;
  }
  const auto ini = TUnicodeIniFile::CreateForRead(setup.IniName);
  if (!ini->LoadError().isEmpty()) {
    batch.Error(kEvBackupFailed, {setup.IniName}, ini->LoadError());
    return peSettingsError;
  }
  const QList<TSchedTask> list = ReadSchedules(*ini);
  const int index = FindSchedule(list, name);
  if (index < 0) {
    batch.Error(kEvScheduleUnknown, {name, setup.IniName}, unknownMessage);
    return peUnknownSchedule;
  }
  const TSchedTask& s = list.at(index);
  // Once the schedule is known, its Silent flag also sends every further report to the event log.
  TReporter report(s.Silent || setup.Batch, setup, log, user);
  const QString fault = ScheduleFault(s);
  if (!fault.isEmpty()) {
    report.Error(kEvScheduleUnknown, {s.SName, setup.IniName}, fault);
    return peUnknownSchedule;
  }
  if (setup.SvPath.isEmpty()) {
    report.Error(kEvMainProgramMissing, {setup.MainProgramName},
                 SvFormat(N_("\"%s\" not found on this system!"), {setup.MainProgramName}));
    return peNoMainProgram;
  }

  // A first plan without repeat. When the day is already done: a quiet run logs it, a
  // non-interactive run only informs, and an interactive run asks whether to plan again with
  // repeat set. Declining ends with peOk.
  TRotation rotation = PlanRotation(s, setup.Today, false);
  if (rotation.Outcome == TRotationOutcome::AlreadyDone) {
    const QString text =
      SvFormat(N_("Backup already done for this day!\nSchedule: %s\nBackup task: %s"), {s.SName, s.Task});
    if (report.Quiet()) {
      report.Info(kEvAlreadyDone, {s.SName, s.Task}, text);
      return peOk;
    }
    if (!setup.Interactive) {
      user.Inform(text, setup.Wait);
      return peOk;
    }
    if (!user.Ask(text + QLatin1Char('\n') + svTr("Run again?")))
      return peOk;
    rotation = PlanRotation(s, setup.Today, true);
  }
  if (rotation.Outcome == TRotationOutcome::NotYetStarted) {
    // QLocale takes ISO weekdays 1–7, the same scale as FirstDay.
    const QString day = QLocale().dayName(s.FirstDay, QLocale::LongFormat);
    report.Info(
      kEvFirstFullPending, {day, s.SName, s.Task},
      SvFormat(N_("First full backup on next \"%s\"!\nSchedule: %s\nBackup task: %s"), {day, s.SName, s.Task}));
    return peOk;
  }

  // Options from the command line replace the defaults completely; only when none are given does
  // DefaultOptions get AltIni.
  const QStringList options = setup.Options.isEmpty() ? DefaultOptions(setup.AltIni) : setup.Options;
  // Launches run in list order: a catch-up full backup that is waited for comes before the day's
  // run. Any failure returns at once, so the day's run is not started and its After is not stored.
  for (const TLaunch& launch : rotation.Launches) {
    const TLaunchResult result =
      launcher.Start(setup.SvPath, ScheduleRunWords(s.Task, launch.Mode, launch.Dir, options), launch.Wait);
    if (!result.Started) {
      report.Error(kEvBackupFailed, {result.Error, s.SName, s.Task},
                   SvFormat(N_("Error %s on starting \"%s\"!\nSchedule: %s\nBackup task: %s"),
                            {result.Error, setup.MainProgramName, s.SName, s.Task}));
      return peBackupFailed;
    }
    if (result.Signalled) {
      report.Error(kEvBackupFailed, {QStringLiteral("Signal = %1").arg(result.ExitCode), s.SName, s.Task},
                   SvFormat(N_("\"%s\" was ended by signal %d!\nSchedule: %s\nBackup task: %s"),
                            {setup.MainProgramName, result.ExitCode, s.SName, s.Task}));
      return peBackupFailed;
    }
    if (result.ExitCode != 0) {
      // Reduced to the 0–255 range: an exit code of -1 becomes 4294967295 % 256 = 255.
      const unsigned code = unsigned(result.ExitCode) % 256;
      report.Error(kEvBackupFailed, {QStringLiteral("ExitCode = %1").arg(code), s.SName, s.Task},
                   SvFormat(N_("\"%s\" returned exit code: %u\nSchedule: %s\nBackup task: %s"),
                            {setup.MainProgramName, code, s.SName, s.Task}));
      return peBackupFailed;
    }
    const QString modeText = ModeText(launch.Mode);
    const QString step = QString::number(launch.Step);
    report.Info(kEvBackupStarted, {s.SName, s.Task, modeText, step},
                SvFormat(N_("Backup started for schedule: %s\nBackup task: %s\nMode: %s / Step: %s"),
                         {s.SName, s.Task, modeText, step}));
    // Stored after each launch, so a catch-up that succeeded stays recorded even if the day's run
    // fails later.
    const QString error = SaveRotation(setup.IniName, s.SName, launch.After);
    if (!error.isEmpty()) {
      report.Error(kEvBackupFailed, {error, s.SName, s.Task}, error);
      // A failed save stops the loop, so no further launch starts.
      return peSettingsError;
    }
  }
  return peOk;
}

TLaunchResult TProcessLauncher::Start(const QString& program, const QStringList& args, bool wait)
{
  TLaunchResult r;
  // Both channels and input are forwarded, so the main program writes to the planner's terminal
  // and reads its stdin.
  QProcess p;
  p.setProgram(program);
  p.setArguments(args);
  p.setProcessChannelMode(QProcess::ForwardedChannels);
  p.setInputChannelMode(QProcess::ForwardedInputChannel);
  // A run that is not waited for is started detached. Only whether it started is known, so
  // ExitCode and Signalled stay at their defaults.
  if (!wait) {
    r.Started = p.startDetached();
    if (!r.Started)
      r.Error = p.errorString();
    return r;
  }
  p.start();
  // A timeout of -1 means waiting without limit, here and for finishing below.
  if (!p.waitForStarted(-1)) {
    r.Error = p.errorString();
    return r;
  }
  r.Started = true;
  p.waitForFinished(-1);
  // Any QProcess::CrashExit counts as signalled, and exitCode() is taken as it stands.
  r.Signalled = p.exitStatus() == QProcess::CrashExit;
  r.ExitCode = p.exitCode();
  return r;
}
