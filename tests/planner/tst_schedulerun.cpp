// Runs of a backup schedule: what is started, what is reported to the user or the event log,
// and what is stored afterwards, for runs that succeed, fail, are repeated or have nothing to
// do; then the same with the stand-in main program found where the suite looks for it, and two
// planners started for one schedule at once.

#include "TestSupport.h"
#include "foundation/IniFileUtils.h"
#include "foundation/RegistryStore.h"
#include "foundation/SvUtils.h"
#include "planner/ScheduleRun.h"

#include <QtTest>

#include <thread>

namespace {

// Every run's Today is kTuesday; the situations in TFixture::Write place the schedule's last run
// on the day before kMonday, on kMonday or on kTuesday itself, as DayNumber values.
const QDate kMonday(2026, 1, 12);
const QDate kTuesday = kMonday.addDays(1);
const QString kName = QStringLiteral("Docs");

// Turns each event into one upper-cased line "type:id:texts", with the id as eight zero-padded hex
// digits and the texts joined by '|'. For example, type 4, id 0x40000017 and texts Docs, the task,
// Differential, 3 give "4:40000017:DOCS|<TASK>|DIFFERENTIAL|3". Because the whole line is
// upper-cased, runs() upper-cases the task and settings paths before comparing.
class TFakeLog : public IEventLog {
public:
  void Write(const TPlannerEvent& e) override
  {
    Lines.append(QStringLiteral("%1:%2:%3")
                   .arg(int(e.Type))
                   .arg(e.Id, 8, 16, QLatin1Char('0'))
                   .arg(e.Texts.join(QLatin1Char('|')))
                   .toUpper());
  }
  QStringList Lines;
};

// Records every call, in order, as one line. Ask returns Answer, which is false unless a row sets
// it, so a question is declined by default.
class TFakeUser : public IPlannerUser {
public:
  bool Ask(const QString& q) override
  {
    Lines.append(QStringLiteral("ask:") + q);
    return Answer;
  }
  void Inform(const QString& text, int seconds) override
  {
    Lines.append(QStringLiteral("info(%1):").arg(seconds) + text);
  }
  void Error(const QString& text) override { Lines.append(QStringLiteral("error:") + text); }
  bool Answer = false;
  QStringList Lines;
};

// Records what it is asked to start; the results are given in order, success when none is left.
class TFakeLauncher : public IProcessLauncher {
public:
  // Reads the fourth argument as "/backupdir:<dir>" and keeps only <dir>, so fewer than four
  // arguments would fail here. "(wait)" is appended when the caller waits for the program. A
  // queued result replaces the default one entirely.
  TLaunchResult Start(const QString& program, const QStringList& args, bool wait) override
  {
    Q_UNUSED(program);
    Dirs.append(args.at(3).mid(QStringLiteral("/backupdir:").size()) + (wait ? QStringLiteral("(wait)") : QString()));
    TLaunchResult r;
    r.Started = true;
    if (!Results.isEmpty())
      r = Results.takeFirst();
    return r;
  }
  QList<TLaunchResult> Results;
  QStringList Dirs;
};

// Each fixture has its own temporary folder holding a task file and the settings file. Write must
// run before Stored or any RunSchedule call, since until then the settings file does not exist.
struct TFixture {
  TFixture()
  {
    Task = Dir.filePath(QStringLiteral("jobs/docs.buj"));
    Ini = Dir.filePath(QStringLiteral("SvPlaner.ini"));
    WriteAll(Task, "task");
  }
  // The schedule "Docs" in the given situation, and one other schedule after it.
  void Write(const QString& situation)
  {
    TSchedTask s;
    s.SName = kName;
    s.Task = Task;
    s.Silent = situation.contains(QLatin1String("silent"));
    // Rows with this situation expect launch "Tu1D" and then stored values "3 1 <Tuesday>".
    if (situation.startsWith(QLatin1String("due"))) { // Tuesday is step 2 of cycle 1
      s.NextCyc = 2;
      s.LastFull = 1;
      s.LastDay = DayNumber(kMonday);
    } else if (situation.startsWith(QLatin1String("done"))) {
      // The last run is already on Tuesday, so a run today finds the day's backup done. NextCyc is
      // already 3, the value a "due" run would store.
      s.NextCyc = 3;
      s.LastFull = 1;
      s.LastDay = DayNumber(kTuesday);
    } else if (situation.startsWith(QLatin1String("missed"))) { // last run on the Sunday before
      // Rows expect a waited catch-up full "Mo2F" and then the day's "Tu2D". Together they store
      // "10 8 <Tuesday>": LastFull moves from 1 to 8 and NextCyc from 8 to 10.
      s.NextCyc = 8;
      s.LastFull = 1;
      s.LastDay = DayNumber(kMonday.addDays(-1));
    } else if (situation.startsWith(QLatin1String("faulty"))) {
      // The rows expect RunSchedule to refuse these values with exit code 2 and an error naming
      // Steps=0. A situation matching no prefix, such as "new", keeps the default values, which
      // the rows expect to report the first full as still to come.
      s.Steps = 0;
    }
    // A second schedule after "Docs" lets the tests check that lookup goes by name, not position.
    // It also lets them check that a run leaves other schedules unchanged: standInArguments
    // expects its NextCyc to stay 0.
    TSchedTask other;
    other.SName = QStringLiteral("Other");
    other.Task = Task;
    auto ini = TUnicodeIniFile::CreateForWrite(Ini, true);
    WriteSchedules(*ini, {s, other});
    QVERIFY(ini->Close().isEmpty());
  }
  // Formats the stored values of "Docs" as "NextCyc LastFull LastDay" for the rows' "stored"
  // column. The index from FindSchedule is used as is, so "Docs" must be present.
  QString Stored() const
  {
    auto ini = TUnicodeIniFile::CreateForRead(Ini);
    const QList<TSchedTask> list = ReadSchedules(*ini);
    const TSchedTask& s = list.at(FindSchedule(list, kName));
    return QStringLiteral("%1 %2 %3").arg(s.NextCyc).arg(s.LastFull).arg(s.LastDay);
  }
  // Today is fixed to kTuesday so results do not depend on the real date. Batch, Interactive and
  // AltIni are left for the caller to set.
  TScheduleRunSetup Setup(const QString& svPath) const
  {
    TScheduleRunSetup setup;
    setup.IniName = Ini;
    setup.SvPath = svPath;
    setup.Today = kTuesday;
    return setup;
  }
  QTemporaryDir Dir;
  QString Task;
  QString Ini;
};

// Fields in order: started, error text, code, and whether the code is a signal number.
TLaunchResult Failed(const QString& error)
{
  return {false, error, 0, false};
}
TLaunchResult Exited(int code)
{
  return {true, QString(), code, false};
}
// The signal number goes into the code field with the last flag set. The rows expect "SIGNAL = 9"
// for it rather than an exit code.
TLaunchResult Killed(int sig)
{
  return {true, QString(), sig, true};
}

// The stand-in main program as the suite finds it: "Savorix" in the program's folder.
QString InstallStandIn(const QString& dir)
{
  QDir().mkpath(dir);
  QFile::copy(QStringLiteral(SV_STANDIN), dir + QStringLiteral("/Savorix"));
  return LocateMainProgram(QStringLiteral("/nonexistent"), dir + QLatin1Char('/'), TRegistryStore({}, {}));
}

} // namespace

class TestScheduleRun : public QObject {
  Q_OBJECT
private slots:
  void runs_data();
  void runs();
  void standInArguments();
  void standInOutcome_data();
  void standInOutcome();
  void twoPlannersAtOnce();
};

// Columns: `name` is what RunSchedule receives; `batch` and `interactive` set the setup; `answer`
// is what Ask returns; `results` are queued for the fake launcher; `exitCode` is RunSchedule's
// return; `launched` is the space-joined list of backup folders started.
void TestScheduleRun::runs_data()
{
  QTest::addColumn<QString>("situation");
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("batch");
  QTest::addColumn<bool>("interactive");
  QTest::addColumn<bool>("answer");
  QTest::addColumn<QList<TLaunchResult>>("results");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QString>("launched");
  QTest::addColumn<QStringList>("events"); // "%T": the task file, "%I": the settings file
  QTest::addColumn<QStringList>("shown");
  QTest::addColumn<QString>("stored"); // "NextCycle LastFull LastDay", or "unchanged": the file's bytes

  // An empty list: every start succeeds.
  const QList<TLaunchResult> ok;
  const QString tue = QString::number(DayNumber(kTuesday));
  const QString started =
    QStringLiteral("info(5):Backup started for schedule: Docs\nBackup task: %T\nMode: %1 / Step: %2");
  const QString done = QStringLiteral("Backup already done for this day!\nSchedule: Docs\nBackup task: %T");

  // Neither silent nor batch, so the start is shown to the user for 5 seconds and nothing goes to
  // the event log.
  QTest::newRow("day's run, shown") << "due" << kName << false << false << false << ok << 0 << "Tu1D" << QStringList{}
                                    << QStringList{started.arg(QStringLiteral("Differential"), QStringLiteral("3"))}
                                    << QStringLiteral("3 1 ") + tue;
  // A silent schedule or a batch job sends the same information to the event log instead of the
  // user.
  QTest::newRow("day's run, silent schedule") << "due silent" << kName << false << false << false << ok << 0 << "Tu1D"
                                              << QStringList{QStringLiteral("4:40000017:DOCS|%T|DIFFERENTIAL|3")}
                                              << QStringList{} << QStringLiteral("3 1 ") + tue;
  QTest::newRow("day's run, batch job") << "due" << kName << true << false << false << ok << 0 << "Tu1D"
                                        << QStringList{QStringLiteral("4:40000017:DOCS|%T|DIFFERENTIAL|3")}
                                        << QStringList{} << QStringLiteral("3 1 ") + tue;
  // The launcher's error text comes first in the event, then the schedule and task. The exit code
  // is 1, and the settings file keeps its exact bytes.
  QTest::newRow("start failure is an error event, nothing stored")
    << "due silent" << kName << false << false << false << QList<TLaunchResult>{Failed(QStringLiteral("No such file"))}
    << 1 << "Tu1D" << QStringList{QStringLiteral("1:C0000015:NO SUCH FILE|DOCS|%T")} << QStringList{} << "unchanged";
  QTest::newRow("start failure, shown")
    << "due" << kName << false << false << false << QList<TLaunchResult>{Failed(QStringLiteral("No such file"))} << 1
    << "Tu1D" << QStringList{}
    << QStringList{QStringLiteral("error:Error No such file on starting \"Savorix\"!\nSchedule: Docs\nBackup task: %T")}
    << "unchanged";
  QTest::newRow("catch-up full, then the day's run")
    << "missed silent" << kName << false << false << false << ok << 0 << "Mo2F(wait) Tu2D"
    << QStringList{QStringLiteral("4:40000017:DOCS|%T|FULL|9"), QStringLiteral("4:40000017:DOCS|%T|DIFFERENTIAL|10")}
    << QStringList{} << QStringLiteral("10 8 ") + tue;
  // Exit code 259 is reported as 3 (259 − 256), the low eight bits of the code. Once the catch-up
  // fails, the day's run is not started.
  QTest::newRow("failed catch-up: error, no partial run, nothing stored")
    << "missed silent" << kName << false << false << false << QList<TLaunchResult>{Exited(259)} << 1 << "Mo2F(wait)"
    << QStringList{QStringLiteral("1:C0000015:EXITCODE = 3|DOCS|%T")} << QStringList{} << "unchanged";
  QTest::newRow("failed catch-up, shown")
    << "missed" << kName << false << false << false << QList<TLaunchResult>{Exited(2)} << 1 << "Mo2F(wait)"
    << QStringList{}
    << QStringList{QStringLiteral("error:\"Savorix\" returned exit code: 2\nSchedule: Docs\nBackup task: %T")}
    << "unchanged";
  QTest::newRow("catch-up killed by a signal is a failure")
    << "missed silent" << kName << false << false << false << QList<TLaunchResult>{Killed(9)} << 1 << "Mo2F(wait)"
    << QStringList{QStringLiteral("1:C0000015:SIGNAL = 9|DOCS|%T")} << QStringList{} << "unchanged";
  // The catch-up succeeded but the day's run could not start. Only LastFull becomes 8; NextCyc and
  // LastDay keep the "missed" values, so the day's step is still due.
  QTest::newRow("catch-up done, the day's run not started: the full is kept")
    << "missed silent" << kName << false << false << false
    << QList<TLaunchResult>{Exited(0), Failed(QStringLiteral("Busy"))} << 1 << "Mo2F(wait) Tu2D"
    << QStringList{QStringLiteral("4:40000017:DOCS|%T|FULL|9"), QStringLiteral("1:C0000015:BUSY|DOCS|%T")}
    << QStringList{} << QStringLiteral("8 8 ") + QString::number(DayNumber(kMonday.addDays(-1)));
  QTest::newRow("already done, silent") << "done silent" << kName << false << false << false << ok << 0 << ""
                                        << QStringList{QStringLiteral("4:40000018:DOCS|%T")} << QStringList{}
                                        << "unchanged";
  QTest::newRow("already done, shown") << "done" << kName << false << false << false << ok << 0 << "" << QStringList{}
                                       << QStringList{QStringLiteral("info(5):") + done} << "unchanged";
  // Interactive mode turns the "already done" message into a question. Declining launches nothing
  // and still exits 0.
  QTest::newRow("already done, interactive, no")
    << "done" << kName << false << true << false << ok << 0 << "" << QStringList{}
    << QStringList{QStringLiteral("ask:") + done + QStringLiteral("\nRun again?")} << "unchanged";
  // Accepting runs Tuesday's step again as "Tu1D" and stores the same values as a due run.
  QTest::newRow("already done, interactive, yes: the step again")
    << "done" << kName << false << true << true << ok << 0 << "Tu1D" << QStringList{}
    << QStringList{QStringLiteral("ask:") + done + QStringLiteral("\nRun again?"),
                   started.arg(QStringLiteral("Differential"), QStringLiteral("3"))}
    << QStringLiteral("3 1 ") + tue;
  QTest::newRow("first full still to come, silent")
    << "new silent" << kName << false << false << false << ok << 0 << ""
    << QStringList{QStringLiteral("4:40000019:MONDAY|DOCS|%T")} << QStringList{} << "unchanged";
  // An unknown schedule gives exit code 2. The batch event names both the schedule and the
  // settings file (%I).
  QTest::newRow("unknown schedule, batch job")
    << "due" << QStringLiteral("Nope") << true << false << false << ok << 2 << ""
    << QStringList{QStringLiteral("1:C000001A:NOPE|%I")} << QStringList{} << "unchanged";
  QTest::newRow("unknown schedule, shown")
    << "due" << QStringLiteral("Nope") << false << false << false << ok << 2 << "" << QStringList{}
    << QStringList{QStringLiteral("error:Schedule \"Nope\" not found!")} << "unchanged";
  // Schedule names are matched without regard to case.
  QTest::newRow("name in another case") << "due" << QStringLiteral("DOCS") << false << false << false << ok << 0
                                        << "Tu1D" << QStringList{}
                                        << QStringList{started.arg(QStringLiteral("Differential"), QStringLiteral("3"))}
                                        << QStringLiteral("3 1 ") + tue;
  QTest::newRow("stored values no run can use")
    << "faulty" << kName << false << false << false << ok << 2 << "" << QStringList{}
    << QStringList{QStringLiteral("error:Backup schedule \"Docs\": the stored value Steps=0 cannot be used!")}
    << "unchanged";
}

// Each row writes its situation, runs RunSchedule with fakes, and compares the launches, events,
// user messages and stored values.
void TestScheduleRun::runs()
{
  QFETCH(QString, situation);
  QFETCH(QString, name);
  QFETCH(bool, batch);
  QFETCH(bool, interactive);
  QFETCH(bool, answer);
  QFETCH(QList<TLaunchResult>, results);
  QFETCH(int, exitCode);
  QFETCH(QString, launched);
  QFETCH(QStringList, events);
  QFETCH(QStringList, shown);
  QFETCH(QString, stored);

  TFixture f;
  f.Write(situation);
  // Taken after Write and before the run, so "unchanged" means the run changed no byte of the
  // settings file.
  const QByteArray before = ReadAll(f.Ini);
  // The path is never executed, since the fake launcher only records the arguments.
  TScheduleRunSetup setup = f.Setup(QStringLiteral("/opt/Savorix"));
  setup.Batch = batch;
  setup.Interactive = interactive;
  TFakeLauncher launcher;
  launcher.Results = results;
  TFakeLog log;
  TFakeUser user;
  user.Answer = answer;
  QCOMPARE(int(RunSchedule(name, setup, launcher, log, user)), exitCode);
  QCOMPARE(launcher.Dirs.join(QLatin1Char(' ')), launched);
  const auto fill = [&](QStringList lines, bool upper) {
    for (QString& l : lines)
      l.replace(QLatin1String("%T"), upper ? f.Task.toUpper() : f.Task)
        .replace(QLatin1String("%I"), upper ? f.Ini.toUpper() : f.Ini);
    return lines;
  };
  QCOMPARE(log.Lines, fill(events, true));
  QCOMPARE(user.Lines, fill(shown, false));
  if (stored == QLatin1String("unchanged"))
    QCOMPARE(ReadAll(f.Ini), before);
  else
    QCOMPARE(f.Stored(), stored);
}

// Uses the real launcher with the copied program, which appends its arguments to SV_STANDIN_LOG.
// The other two variables are unset because the environment is shared by all tests in the process.
void TestScheduleRun::standInArguments()
{
  TFixture f;
  f.Write(QStringLiteral("missed silent"));
  const QString svPath = InstallStandIn(f.Dir.filePath(QStringLiteral("prog")));
  QCOMPARE(svPath, f.Dir.filePath(QStringLiteral("prog/Savorix")));
  const QString argLog = f.Dir.filePath(QStringLiteral("args.log"));
  qputenv("SV_STANDIN_LOG", QFile::encodeName(argLog));
  qunsetenv("SV_STANDIN_EXIT");
  qunsetenv("SV_STANDIN_SLEEP_MS");
  TScheduleRunSetup setup = f.Setup(svPath);
  // The space in this path checks that /ini: reaches the program as one argument.
  setup.AltIni = QStringLiteral("/home/ann/My Files/a.ini");
  TProcessLauncher launcher;
  TFakeLog log;
  TFakeUser user;
  QCOMPARE(int(RunSchedule(kName, setup, launcher, log, user)), 0);
  // Each logged line is the task followed by the arguments, separated by " | ". The catch-up is
  // "full" with folder Mo2F; the day's run is "differential" with folder Tu2D.
  const QString common = f.Task + QStringLiteral(" | /startapp:svplaner | /mode:%1 | /backupdir:%2 | /force | /hide | "
                                                 "/logmode:1 | /ini:/home/ann/My Files/a.ini");
  // The day's run is not waited for.
  QTRY_COMPARE(ReadLines(argLog).size(), 2);
  QCOMPARE(ReadLines(argLog), (QStringList{common.arg(QStringLiteral("full"), QStringLiteral("Mo2F")),
                                           common.arg(QStringLiteral("differential"), QStringLiteral("Tu2D"))}));
  // Still a UTF-16LE file with its byte-order mark, the other schedule untouched.
  QVERIFY(ReadAll(f.Ini).startsWith("\xff\xfe"));
  auto ini = TUnicodeIniFile::CreateForRead(f.Ini);
  const QList<TSchedTask> list = ReadSchedules(*ini);
  QCOMPARE(list.size(), 2);
  // The other schedule still has its default NextCyc of 0.
  QCOMPARE(list.at(1).NextCyc, 0);
  QCOMPARE(f.Stored(), QStringLiteral("10 8 %1").arg(DayNumber(kTuesday)));
}

// `exit` is passed through SV_STANDIN_EXIT; "signal:9" makes the program end by that signal.
// "program gone" deletes the program before the run.
void TestScheduleRun::standInOutcome_data()
{
  QTest::addColumn<QString>("exit");
  QTest::addColumn<bool>("missing");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QString>("event");
  QTest::newRow("exit 0") << "0" << false << 0 << "4:40000017:DOCS|%T|FULL|9";
  // An exit status of 300 arrives as 44 (300 − 256), since a process exit status keeps only eight
  // bits.
  QTest::newRow("exit 300") << "300" << false << 1 << "1:C0000015:EXITCODE = 44|DOCS|%T";
  QTest::newRow("killed") << "signal:9" << false << 1 << "1:C0000015:SIGNAL = 9|DOCS|%T";
  // Only the prefix is expected, since the error text comes from the system.
  QTest::newRow("program gone") << "0" << true << 1 << "1:C0000015:";
}

// Only the first event is checked, and only by prefix. A failure must produce that one event and
// nothing more, so the day's run is not attempted.
void TestScheduleRun::standInOutcome()
{
  QFETCH(QString, exit);
  QFETCH(bool, missing);
  QFETCH(int, exitCode);
  QFETCH(QString, event);
  TFixture f;
  f.Write(QStringLiteral("missed silent"));
  QString svPath = InstallStandIn(f.Dir.filePath(QStringLiteral("prog")));
  if (missing)
    QVERIFY(QFile::remove(svPath));
  qputenv("SV_STANDIN_LOG", QFile::encodeName(f.Dir.filePath(QStringLiteral("args.log"))));
  qputenv("SV_STANDIN_EXIT", exit.toUtf8());
  qunsetenv("SV_STANDIN_SLEEP_MS");
  TProcessLauncher launcher;
  TFakeLog log;
  TFakeUser user;
  QCOMPARE(int(RunSchedule(kName, f.Setup(svPath), launcher, log, user)), exitCode);
  QVERIFY(!log.Lines.isEmpty());
  QVERIFY2(log.Lines.at(0).startsWith(QString(event).replace(QLatin1String("%T"), f.Task.toUpper())),
           qPrintable(log.Lines.at(0)));
  if (exitCode != 0)
    QCOMPARE(log.Lines.size(), 1);
  // Unset so the exit setting cannot leak into later tests.
  qunsetenv("SV_STANDIN_EXIT");
}

// Both read the schedule at once; the lock lets one start the backups and the other find the
// day's backup done.
void TestScheduleRun::twoPlannersAtOnce()
{
  // SV_STANDIN_SLEEP_MS keeps each started program running 300 ms, so the waited catch-up holds
  // the first planner inside its run while the second reads the schedule. The expected result is
  // two start events (full and differential) from one planner and one "already done" event from
  // the other.
  TFixture f;
  f.Write(QStringLiteral("missed silent"));
  const QString svPath = InstallStandIn(f.Dir.filePath(QStringLiteral("prog")));
  const QString argLog = f.Dir.filePath(QStringLiteral("args.log"));
  qputenv("SV_STANDIN_LOG", QFile::encodeName(argLog));
  qputenv("SV_STANDIN_SLEEP_MS", "300");
  qunsetenv("SV_STANDIN_EXIT");
  TFakeLog logs[2];
  TFakeUser users[2];
  // Starts at -1, so a thread that never stored its result fails the comparison.
  int codes[2] = {-1, -1};
  {
    // Each thread has its own launcher, log and user; only the fixture is shared.
    std::thread a([&] {
      TProcessLauncher l;
      codes[0] = RunSchedule(kName, f.Setup(svPath), l, logs[0], users[0]);
    });
    std::thread b([&] {
      TProcessLauncher l;
      codes[1] = RunSchedule(kName, f.Setup(svPath), l, logs[1], users[1]);
    });
    a.join();
    b.join();
  }
  QCOMPARE(codes[0], 0);
  QCOMPARE(codes[1], 0);
  const QStringList all = logs[0].Lines + logs[1].Lines;
  QCOMPARE(all.filter(QStringLiteral("40000017")).size(), 2);
  QCOMPARE(all.filter(QStringLiteral("40000018")).size(), 1);
  QTRY_COMPARE(ReadLines(argLog).size(), 2);
  QTest::qWait(500); // a second planner's runs would have arrived by now
  QCOMPARE(ReadLines(argLog).size(), 2);
  qunsetenv("SV_STANDIN_SLEEP_MS");
}

QTEST_GUILESS_MAIN(TestScheduleRun)
#include "tst_schedulerun.moc"
