// The planner started with a schedule's name: the settings file it takes, the event lines, and
// whole runs of SvPlaner without a display or GUI platform, with the stand-in main program in
// the current folder and the events in the file of SV_EVENT_LOG_FILE.

#include "TestSupport.h"
#include "foundation/IniFileUtils.h"
#include "planner/EventLog.h"
#include "planner/PlannerStart.h"
#include "planner/Schedule.h"

#include <QtTest>

// Runs PlannerIniName, HasDisplay, EventLine and MakeEventLog with injected values, then the
// SvPlaner binary as a child process.
class TestPlannerStart : public QObject {
  Q_OBJECT
private slots:
  void iniName_data();
  void iniName();
  void display();
  void eventLines();
  void chosenSink();
  void plannerWithoutDisplay();
};

void TestPlannerStart::iniName_data()
{
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<QString>("expected");
  // Without "/ini" the default path, the third argument, is returned unchanged.
  QTest::newRow("none") << QStringList{} << QStringLiteral("/home/ann/.config/Savorix6/SvPlaner.ini");
  // A bare name gets ".ini" added and is placed in the folder given as the second argument.
  QTest::newRow("name without dot") << QStringList{QStringLiteral("/ini:other")} << QStringLiteral("/opt/sv/other.ini");
  QTest::newRow("name with dot") << QStringList{QStringLiteral("/ini:o.cfg")} << QStringLiteral("/opt/sv/o.cfg");
  // An absolute path is used as it stands. "-in:" shows that the abbreviated form is accepted here
  // too.
  QTest::newRow("absolute") << QStringList{QStringLiteral("-in:/srv/p.ini")} << QStringLiteral("/srv/p.ini");
}

void TestPlannerStart::iniName()
{
  QFETCH(QStringList, args);
  QFETCH(QString, expected);
  QCOMPARE(PlannerIniName(ReadPlannerArgs(args), QStringLiteral("/opt/sv/"),
                          QStringLiteral("/home/ann/.config/Savorix6/SvPlaner.ini")),
           expected);
}

void TestPlannerStart::display()
{
  // Builds a lookup in place of the environment: "DISPLAY" yields the first value, and any other
  // name yields the second.
  const auto env = [](QByteArray display, QByteArray wayland) {
    return [=](const char* name) { return qstrcmp(name, "DISPLAY") == 0 ? display : wayland; };
  };
  // Empty values count as absent, so this case has no display.
  QVERIFY(!HasDisplay(env({}, {})));
  QVERIFY(HasDisplay(env(":0", {})));
  QVERIFY(HasDisplay(env({}, "wayland-0")));
}

void TestPlannerStart::eventLines()
{
  // The line is made of "Savora 2", the event type, the id in hex, the strings joined by " | ",
  // then " : " and the message with each newline written as " / ".
  QCOMPARE(EventLine({kEvBackupFailed,
                      TEventType::Error,
                      {QStringLiteral("ExitCode = 3"), QStringLiteral("Docs")},
                      QStringLiteral("\"Savorix\" returned exit code: 3\nSchedule: Docs")}),
           QStringLiteral("Savora 2 Error 0xc0000015 ExitCode = 3 | Docs : \"Savorix\" returned exit code: 3 / "
                          "Schedule: Docs"));
}

void TestPlannerStart::chosenSink()
{
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("events.log"));
  // The lookup answers only for kEventLogFileVariable, which is what makes MakeEventLog choose the
  // file sink.
  const auto log = MakeEventLog([&](const char* name) {
    return qstrcmp(name, kEventLogFileVariable) == 0 ? QFile::encodeName(file) : QByteArray();
  });
  // Two writes are checked to make sure the file is appended to and not replaced.
  log->Write({kEvAlreadyDone, TEventType::Information, {QStringLiteral("Docs")}, QStringLiteral("done")});
  log->Write({kEvBackupStarted, TEventType::Information, {QStringLiteral("Docs")}, QStringLiteral("started")});
  const QStringList lines = ReadLines(file);
  QCOMPARE(lines.size(), 2);
  QVERIFY2(lines.at(0).endsWith(QLatin1String(" Savora 2 Information 0x40000018 Docs : done")),
           qPrintable(lines.at(0)));
  // The first space-separated field of each line is an ISO date and time, and the EventLine text
  // follows it.
  QVERIFY(QDateTime::fromString(lines.at(1).section(QLatin1Char(' '), 0, 0), Qt::ISODate).isValid());
  // With the variable absent, the syslog sink is chosen.
  QVERIFY(dynamic_cast<TSyslogEventLog*>(MakeEventLog([](const char*) { return QByteArray(); }).get()));
}

// Whole runs of the program: no display, no terminal, and a GUI platform that does not exist,
// which any GUI application would fail to load.
void TestPlannerStart::plannerWithoutDisplay()
{
  QTemporaryDir dir;
  const QString work = dir.filePath(QStringLiteral("work"));
  QDir().mkpath(work);
  // SV_STANDIN is a path fixed at build time. The copy is named "Savorix" and placed in the folder
  // that becomes SvPlaner's working directory.
  QVERIFY(QFile::copy(QStringLiteral(SV_STANDIN), work + QStringLiteral("/Savorix")));
  const QString task = dir.filePath(QStringLiteral("jobs/docs.buj"));
  // Writes the task file so the task path exists on disk.
  WriteAll(task, "task");
  const QString ini = dir.filePath(QStringLiteral("planner.ini"));
  {
    TSchedTask s;
    s.SName = QStringLiteral("Daily Docs");
    s.Task = task;
    // Steps of 5 with the default 2 cycles makes a numbered rotation, so the first run goes to
    // "Bu01F" as a full backup.
    s.Steps = 5;
    auto f = TUnicodeIniFile::CreateForWrite(ini, true);
    WriteSchedules(*f, {s});
    // Close returns an error text, which is empty when the file was written.
    QVERIFY(f->Close().isEmpty());
  }
  const QString events = dir.filePath(QStringLiteral("events.log"));
  const QString argLog = dir.filePath(QStringLiteral("args.log"));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("DISPLAY"));
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  // There is no display and the GUI platform does not exist, so any attempt to start a GUI would
  // fail and the exit checks below would catch it.
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("none-such"));
  env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
  // HOME and XDG_CONFIG_HOME are pointed inside the temporary folder, so a default settings path
  // falls there and not in the user's own files.
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("home/.config")));
  env.insert(QStringLiteral("SV_EVENT_LOG_FILE"), events);
  env.insert(QStringLiteral("SV_STANDIN_LOG"), argLog);
  // Returns -1 if the run takes longer than 60 seconds and -2 if it ends abnormally; otherwise it
  // returns the exit code.
  const auto run = [&](const QStringList& args) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(work);
    // Standard input is the null device, so the planner has no terminal to read from.
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(qEnvironmentVariable("SV_BIN_DIR") + QStringLiteral("/SvPlaner"), args);
    if (!p.waitForFinished(60000))
      return -1;
    if (p.exitStatus() != QProcess::NormalExit)
      return -2;
    return p.exitCode();
  };
  const QString iniOption = QStringLiteral("/ini:") + ini;
  // "daily docs" finds "Daily Docs", so names are matched without regard to case. The planner
  // keeps "/ini:" for itself and forwards only "/prompt:quiet", which replaces "/hide /logmode:1".
  QCOMPARE(run({QStringLiteral("daily docs"), iniOption, QStringLiteral("/prompt:quiet")}), 0);
  QTRY_COMPARE(ReadLines(argLog).size(), 1);
  QCOMPARE(ReadLines(argLog).at(0),
           task + QStringLiteral(" | /startapp:svplaner | /mode:full | /backupdir:Bu01F | /force | "
                                 "/prompt:quiet"));
  // The same day again: nothing started. An unknown schedule: an error and exit code 2.
  QCOMPARE(run({QStringLiteral("Daily Docs"), iniOption}), 0);
  QCOMPARE(run({QStringLiteral("Weekly"), iniOption}), 2);
  // Leaves time for a start that should not happen to write its line before the count is checked.
  QTest::qWait(200);
  QCOMPARE(ReadLines(argLog).size(), 1);
  const QStringList lines = ReadLines(events);
  // Three events in all: two from the first run, the repeat on the same day, and the unknown
  // schedule. The repeat's 0x40000018 is the same id that chosenSink writes for kEvAlreadyDone.
  QCOMPARE(lines.size(), 3);
  QVERIFY2(lines.at(0).contains(QLatin1String("Information 0x40000017 Daily Docs | ")), qPrintable(lines.at(0)));
  QVERIFY2(lines.at(1).contains(QLatin1String("Information 0x40000018 Daily Docs | ")), qPrintable(lines.at(1)));
  // The error names both the missing schedule and the settings file that was searched.
  QVERIFY2(lines.at(2).contains(QStringLiteral("Error 0xc000001a Weekly | ") + ini), qPrintable(lines.at(2)));
  auto stored = TUnicodeIniFile::CreateForRead(ini);
  const QList<TSchedTask> list = ReadSchedules(*stored);
  // The first run stored its new state back in the settings file: the next step, 2, and today as
  // the day of the last run.
  QCOMPARE(list.at(0).NextCyc, 2);
  QCOMPARE(list.at(0).LastDay, DayNumber(QDate::currentDate()));
}

QTEST_GUILESS_MAIN(TestPlannerStart)
#include "tst_plannerstart.moc"
