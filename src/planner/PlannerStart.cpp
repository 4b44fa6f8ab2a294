/*
 * Supports the planner when it is started for one schedule. It checks for a display, chooses the
 * settings file, and provides a terminal version of IPlannerUser. RunPlannerSchedule fills a
 * TScheduleRunSetup from the suite's locations, the parsed arguments and today's date, then passes
 * it to RunSchedule together with a process launcher and an event log.
 */
#include "planner/PlannerStart.h"

#include "foundation/LangUtils.h"
#include "foundation/RegistryStore.h"
#include "foundation/SvUtils.h"
#include "foundation/UsbProbe.h"
#include "planner/EventLog.h"

#include <QDir>
#include <QTextStream>

#include <cstdio>

bool HasDisplay(const std::function<QByteArray(const char*)>& getenv)
{
  // A variable that is set but empty counts as unset, so DISPLAY="" with no Wayland variable gives
  // false.
  return !getenv("DISPLAY").isEmpty() || !getenv("WAYLAND_DISPLAY").isEmpty();
}

QString PlannerIniName(const TPlannerArgs& args, const QString& programDir, const QString& located)
{
  // An "ini" option with no value also falls back to the located file.
  if (!args.HasIni || args.Ini.isEmpty())
    return located;
  return MakeIniName(programDir, args.Ini);
}

bool TTerminalUser::Ask(const QString& question)
{
  // The question goes to stderr and is flushed before stdin is read, so the prompt shows before
  // the program waits.
  std::fputs((question + QStringLiteral(" (y/n) ")).toLocal8Bit().constData(), stderr);
  std::fflush(stderr);
  QTextStream in(stdin);
  const QString answer = in.readLine().trimmed().toLower();
  const QString yes = svTr("Yes").toLower();
  // Accepts "y" or the first letter of the translated "Yes". An empty line or end of input gives
  // an empty answer and so counts as no.
  return !answer.isEmpty() && (answer.front() == QLatin1Char('y') || (!yes.isEmpty() && answer.front() == yes.front()));
}

void TTerminalUser::Inform(const QString& text, int seconds)
{
  Q_UNUSED(seconds); // a terminal keeps what it showed
  std::fputs((text + QLatin1Char('\n')).toLocal8Bit().constData(), stdout);
}

void TTerminalUser::Error(const QString& text)
{
  std::fputs((text + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
}

int RunPlannerSchedule(const TPlannerArgs& args, bool batch, IPlannerUser& user)
{
  const TSuiteLocations& loc = Suite();
  const TRegistryStore reg = TRegistryStore::System();
  const QString located = LocateProgramSettings(loc, reg, TUsbProbe(), true).IniName;
  TScheduleRunSetup setup;
  setup.IniName = PlannerIniName(args, loc.ProgramDir, located);
  // Only an "ini" option sets AltIni. With an empty option value, AltIni becomes the located file,
  // because IniName fell back to it.
  if (args.HasIni)
    setup.AltIni = setup.IniName;
  setup.SvPath = LocateMainProgram(QDir::currentPath(), loc.ProgramDir, reg);
  setup.Batch = batch;
  setup.Interactive = args.Interactive;
  setup.Wait = args.Wait;
  setup.Options = args.OtherOptions;
  setup.Today = QDate::currentDate();
  TProcessLauncher launcher;
  const auto log = MakeEventLog([](const char* name) { return qgetenv(name); });
  return RunSchedule(args.SchedName, setup, launcher, *log, user);
}
