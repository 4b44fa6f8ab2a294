// svtask as a user runs it: the next start times of a task file in the zone of TZ, and what it
// says, with which exit code, about a command line or a file it cannot use.

#include "TestSupport.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {

QByteArray Task(const QByteArray& triggers, const QByteArray& settings = QByteArray())
{
  return "<?xml version=\"1.0\"?>\n<Task version=\"1.2\">\n<Triggers>\n" + triggers + "\n</Triggers>\n" + settings +
         "\n</Task>\n";
}

// Daily at 02:30 wall clock, from before the spring change in Europe and in America.
const QByteArray kDaily0230 = Task("<CalendarTrigger><StartBoundary>2027-03-01T02:30:00</StartBoundary>"
                                   "<ScheduleByDay><DaysInterval>1</DaysInterval></ScheduleByDay></CalendarTrigger>");

} // namespace

class TestSvTask : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void init();
  void nextTimes_data();
  void nextTimes();
  void defaultsAreNowAndTen();
  void badFilesNameFileElementAndCause_data();
  void badFilesNameFileElementAndCause();
  void usageErrors_data();
  void usageErrors();
  void messagesInGerman();
  void storeCycle();
  void storeCommandErrors_data();
  void storeCommandErrors();
  void brokenTaskListed();
  void runRefusedOrLeftRunning();

private:
  // Writes xml under the class's shared temporary folder, so a later call with the same name
  // overwrites the file. Returns the full path.
  QString Fixture(const QString& name, const QByteArray& xml);

  // Lives for the whole test class; each test's store is a subfolder of it, named after the test
  // function.
  QTemporaryDir FDir;
  QString FData;
};

void TestSvTask::initTestCase()
{
  QVERIFY(FDir.isValid());
}

void TestSvTask::init()
{
  // A task store of each test's own.
  FData = FDir.filePath(QStringLiteral("data-") + QLatin1String(QTest::currentTestFunction()));
  // Set before the test runs any svtask, so every command the test runs sees the same store. The
  // folder itself is not created here.
  qputenv("XDG_DATA_HOME", FData.toUtf8());
}

QString TestSvTask::Fixture(const QString& name, const QByteArray& xml)
{
  const QString path = FDir.filePath(name);
  WriteAll(path, xml);
  return path;
}

// Each row gives a task file, the TZ zone, the arguments before the file and the exact standard
// output expected.
void TestSvTask::nextTimes_data()
{
  QTest::addColumn<QByteArray>("xml");
  QTest::addColumn<QByteArray>("zone");
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<QByteArray>("out");
  // 2027-03-28 is Berlin's spring change, when 02:30 does not exist. That run is expected at
  // 03:30+02:00, and the next day is back at 02:30, now +02:00.
  QTest::newRow("Berlin spring gap")
    << kDaily0230 << QByteArray("Europe/Berlin") << QStringList{"--from", "2027-03-27T00:00:00", "--count", "3"}
    << QByteArray("2027-03-27T02:30:00+01:00\n2027-03-28T03:30:00+02:00\n2027-03-29T02:30:00+02:00\n");
  // The same file in another zone: its own wall clock, its own change of time.
  QTest::newRow("New York spring gap")
    << kDaily0230 << QByteArray("America/New_York") << QStringList{"--count=3", "--from", "2027-03-13T00:00:00-05:00"}
    << QByteArray("2027-03-13T02:30:00-05:00\n2027-03-14T03:30:00-04:00\n2027-03-15T02:30:00-04:00\n");
  // 15:30Z is 02:30+11:00 on 2027-03-10, exactly a start time. Because only later starts count,
  // the first listed is 03-11. "next" is given here, so nextTimes adds it no second time.
  QTest::newRow("from given in another offset, strictly after")
    << kDaily0230 << QByteArray("Australia/Lord_Howe")
    << QStringList{"next", "--from", "2027-03-09T15:30:00Z", "--count", "2"}
    << QByteArray("2027-03-11T02:30:00+11:00\n2027-03-12T02:30:00+11:00\n");
  // Neither a disabled task nor a task with only a logon trigger has a start time. Either one
  // prints nothing and still exits 0.
  QTest::newRow("disabled task") << Task(
                                      "<TimeTrigger><StartBoundary>2027-05-01T10:00:00</StartBoundary></TimeTrigger>",
                                      "<Settings><Enabled>false</Enabled></Settings>")
                                 << QByteArray("Europe/Berlin") << QStringList{"--from", "2027-01-01T00:00:00"}
                                 << QByteArray();
  QTest::newRow("only a logon trigger") << Task("<LogonTrigger/>") << QByteArray("Europe/Berlin")
                                        << QStringList{"--from", "2027-01-01T00:00:00"} << QByteArray();
}

void TestSvTask::nextTimes()
{
  QFETCH(QByteArray, xml);
  QFETCH(QByteArray, zone);
  QFETCH(QStringList, args);
  QFETCH(QByteArray, out);
  const QString file = Fixture(QStringLiteral("task.xml"), xml);
  // Adds "next" only when the row leaves it out. The file is then appended after all options.
  if (!args.contains(QStringLiteral("next")))
    args.prepend(QStringLiteral("next"));
  const TToolResult r = RunSvTask(args << file, zone);
  QVERIFY2(r.ExitCode == 0, r.Err);
  QCOMPARE(r.Out, out);
  QCOMPARE(r.Err, QByteArray());
}

void TestSvTask::defaultsAreNowAndTen()
{
  // An hourly trigger starting in 2020, so some start always lies within an hour after now.
  const QString file =
    Fixture(QStringLiteral("hourly.xml"), Task("<TimeTrigger><StartBoundary>2020-01-01T00:00:00Z</StartBoundary>"
                                               "<Repetition><Interval>PT1H</Interval></Repetition></TimeTrigger>"));
  // Taken before svtask starts, so the first printed start must be later than this and at most an
  // hour on.
  const QDateTime before = QDateTime::currentDateTimeUtc();
  const TToolResult r = RunSvTask({"next", file}, "UTC");
  QCOMPARE(r.ExitCode, 0);
  const QList<QByteArray> lines = r.Out.trimmed().split('\n');
  // With no --count, ten lines. With no --from, the starts come after now, so the tenth is nine
  // hours after the first.
  QCOMPARE(lines.size(), 10);
  const QDateTime first = QDateTime::fromString(QString::fromLatin1(lines.first()), Qt::ISODate);
  QVERIFY2(first > before && first <= before.addSecs(3600), lines.first());
  QVERIFY(lines.first().endsWith("+00:00"));
  QCOMPARE(QDateTime::fromString(QString::fromLatin1(lines.last()), Qt::ISODate), first.addSecs(9 * 3600));
}

void TestSvTask::badFilesNameFileElementAndCause_data()
{
  QTest::addColumn<QByteArray>("xml");
  // The cause that follows the file path. Only its start is compared, since the parser's or the
  // system's own wording follows it.
  QTest::addColumn<QString>("message"); // after "svtask: FILE"
  QTest::newRow("bad boundary")
    << Task("<TimeTrigger><StartBoundary>tomorrow</StartBoundary></TimeTrigger>")
    << ", line 4, <StartBoundary>: \"tomorrow\" is no date and time (such as 2027-03-28T02:30:00)\n";
  QTest::newRow("no schedule") << Task("<CalendarTrigger><StartBoundary>2027-01-01T00:00:00</StartBoundary>"
                                       "</CalendarTrigger>")
                               << ", line 4, <CalendarTrigger>: has no schedule (by day, week or month)\n";
  QTest::newRow("cut short") << QByteArray("<Task><Triggers>") << ", line 1: not well-formed XML: ";
  // A null array marks the case where no file is written at all, so the path does not exist.
  QTest::newRow("missing") << QByteArray() << ": cannot be read: ";
}

void TestSvTask::badFilesNameFileElementAndCause()
{
  QFETCH(QByteArray, xml);
  QFETCH(QString, message);
  // `isNull` tells the "missing" row apart from the others; a written file is never empty here.
  const QString file =
    xml.isNull() ? FDir.filePath(QStringLiteral("none.xml")) : Fixture(QStringLiteral("bad.xml"), xml);
  const TToolResult r = RunSvTask({"next", file, "--from", "2027-01-01T00:00:00"}, "Europe/Berlin");
  QCOMPARE(r.ExitCode, 2);
  QCOMPARE(r.Out, QByteArray());
  QVERIFY2(r.Err.startsWith(("svtask: " + file + message).toUtf8()), r.Err);
  // Exactly one line: a file error carries no usage hint.
  QCOMPARE(r.Err.count('\n'), 1);
}

void TestSvTask::usageErrors_data()
{
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<QString>("message");
  // "a.xml" never exists. Rows whose option is wrong still get the usage message, which shows
  // options are checked before the file is read.
  QTest::newRow("no file") << QStringList{"next"} << "next takes one task file";
  QTest::newRow("two files") << QStringList{"next", "a.xml", "b.xml"} << "next takes one task file";
  QTest::newRow("count 0") << QStringList{"next", "a.xml", "--count", "0"} << "--count takes a number from 1 up";
  QTest::newRow("count text") << QStringList{"next", "a.xml", "--count", "many"} << "--count takes a number from 1 up";
  QTest::newRow("from text") << QStringList{"next", "a.xml", "--from", "now"}
                             << "--from takes a date and time such as 2027-03-28T02:30:00, not \"now\"";
  QTest::newRow("unknown command") << QStringList{"later", "a.xml"} << "unknown command \"later\"";
}

void TestSvTask::usageErrors()
{
  QFETCH(QStringList, args);
  QFETCH(QString, message);
  const TToolResult r = RunSvTask(args, "UTC");
  QCOMPARE(r.ExitCode, 2);
  // Only "contains" is checked: a usage error also prints the pointer to the help.
  QVERIFY2(r.Err.contains(message.toUtf8()), r.Err);
}

void TestSvTask::messagesInGerman()
{
  // The task model's texts come from the planner's catalogue, the tool's from the shared one.
  const QString file = Fixture(QStringLiteral("bad.xml"), Task("<BootTrigger><Enabled>ja</Enabled></BootTrigger>"));
  const TToolResult bad = RunSvTask({"next", file}, "UTC", "de");
  QCOMPARE(bad.ExitCode, 2);
  QVERIFY2(bad.Err.contains("Zeile 4, <Enabled>: \"ja\" ist weder true noch false"), bad.Err);
  const TToolResult usage = RunSvTask({"next"}, "UTC", "de");
  QCOMPARE(usage.ExitCode, 2);
  QVERIFY2(usage.Err.contains("next nimmt eine Aufgabendatei"), usage.Err);
  // The store's results and the states are the task model's texts.
  const TToolResult missing = RunSvTask({"show", "\\Nowhere"}, "UTC", "de");
  QCOMPARE(missing.Err, QByteArray("svtask: \\Nowhere: Die angegebene Datei wurde nicht gefunden.\n"));
  // A task with an empty trigger list, so its list line has no next run.
  const QString task = Fixture(QStringLiteral("de.xml"), Task(QByteArray()));
  // The third argument of RunSvTask is the language the tool runs in.
  QCOMPARE(RunSvTask({"register", "\\Deutsch\\Aufgabe", task}, "UTC", "de").ExitCode, 0);
  // List columns are name, state, next run, last run and last result, separated by tabs.
  // 0x00041303 is the never-run result, which storeCycle shows as "The task has not yet run.".
  QCOMPARE(RunSvTask({"list", "Deutsch"}, "UTC", "de").Out, QByteArray("Aufgabe\tBereit\t\t\t0x00041303\n"));
}

void TestSvTask::storeCycle()
{
  const QString marker = FDir.filePath(QStringLiteral("marker"));
  // A nightly task whose action writes "ran" into the marker file, so the test can see that the
  // action ran.
  const QString file = Fixture(QStringLiteral("nightly.xml"),
                               Task("<CalendarTrigger><StartBoundary>2027-03-01T02:30:00</StartBoundary>"
                                    "<ScheduleByDay><DaysInterval>1</DaysInterval></ScheduleByDay></CalendarTrigger>",
                                    "<Actions><Exec><Command>/bin/sh</Command><Arguments>-c \"echo ran > '" +
                                      marker.toUtf8() + "'\"</Arguments></Exec></Actions>"));
  TToolResult r = RunSvTask({"register", "\\Backups\\Nightly", file}, "Europe/Berlin");
  QVERIFY2(r.ExitCode == 0, r.Err.constData());
  // The root lists the folder as "Backups\" with all four other columns empty.
  QCOMPARE(RunSvTask({"list"}, "Europe/Berlin").Out, QByteArray("Backups\\\t\t\t\t\n"));
  // Folder names match without regard to case, and the leading backslash is optional. The start
  // boundary has no offset, so it is read in the TZ zone: 02:30 in Berlin is +01:00 on March 1.
  QCOMPARE(RunSvTask({"list", "backups"}, "Europe/Berlin").Out,
           QByteArray("Nightly\tReady\t2027-03-01T02:30:00+01:00\t\t0x00041303\n"));
  // A forward slash works as a separator too.
  r = RunSvTask({"show", "Backups/Nightly"}, "Europe/Berlin");
  QCOMPARE(r.ExitCode, 0);
  QVERIFY2(r.Out.startsWith("Task: \\Backups\\Nightly\nState: Ready\nNext run: 2027-03-01T02:30:00+01:00\n"
                            "Last run: \nLast result: 0x00041303 (The task has not yet run.)\nMissed runs: 0\n"),
           r.Out.constData());
  QVERIFY(r.Out.contains("<Command>/bin/sh</Command>"));

  // Task names match without regard to case. A disabled task shows no next run.
  QCOMPARE(RunSvTask({"disable", "\\backups\\NIGHTLY"}, "UTC").ExitCode, 0);
  QCOMPARE(RunSvTask({"list", "\\Backups"}, "UTC").Out, QByteArray("Nightly\tDisabled\t\t\t0x00041303\n"));
  r = RunSvTask({"run", "\\Backups\\Nightly"}, "UTC");
  // A store command that fails exits 1, unlike the 2 of a usage error.
  QCOMPARE(r.ExitCode, 1);
  QVERIFY2(r.Err.contains("has been disabled"), r.Err.constData());
  QCOMPARE(RunSvTask({"enable", "\\Backups\\Nightly"}, "UTC").ExitCode, 0);

  // run exits 0 once the action has started, not when it ends. So the loop below polls the list
  // for up to ten seconds until the result becomes 0.
  QCOMPARE(RunSvTask({"run", "\\Backups\\Nightly"}, "UTC").ExitCode, 0);
  QElapsedTimer timer;
  timer.start();
  QByteArray line;
  // Each list runs a fresh svtask. The 50 ms sleep keeps the polling light.
  while (!(line = RunSvTask({"list", "Backups"}, "UTC").Out).endsWith("\t0x00000000\n") && timer.elapsed() < 10000)
    QThread::msleep(50);
  // In UTC the same wall clock reads +00:00. The last run column is only checked to start with
  // "20", the start of a year.
  QVERIFY2(line.startsWith("Nightly\tReady\t2027-03-01T02:30:00+00:00\t20"), line.constData());
  QVERIFY(line.endsWith("\t0x00000000\n"));
  QCOMPARE(ReadAll(marker), QByteArray("ran\n"));

  QCOMPARE(RunSvTask({"delete", "\\Backups\\Nightly"}, "UTC").ExitCode, 0);
  // After the delete, listing the folder prints nothing.
  QCOMPARE(RunSvTask({"list", "Backups"}, "UTC").Out, QByteArray());
  r = RunSvTask({"show", "\\Backups\\Nightly"}, "UTC");
  QCOMPARE(r.ExitCode, 1);
  // The same message and exit code as for a task that never existed.
  QCOMPARE(r.Err, QByteArray("svtask: \\Backups\\Nightly: The system cannot find the file specified.\n"));
}

void TestSvTask::storeCommandErrors_data()
{
  QTest::addColumn<QStringList>("args");
  // 1 for a store command that fails, 2 for a usage error.
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QString>("message");
  QTest::newRow("show unknown") << QStringList{"show", "Nothing"} << 1 << "svtask: \\Nothing: The system cannot find";
  QTest::newRow("stop unknown") << QStringList{"stop", "Nothing"} << 1 << "svtask: \\Nothing: The system cannot find";
  QTest::newRow("list unknown folder") << QStringList{"list", "\\None"} << 1
                                       << "svtask: \\None: The system cannot find";
  // The name is checked before any store lookup, so this is a usage error with exit 2.
  QTest::newRow("bad name") << QStringList{"delete", "a/.b"} << 2 << "svtask: \".b\" is no valid task or folder name";
  QTest::newRow("register unreadable") << QStringList{"register", "X", "/nonexistent.xml"} << 2
                                       << "svtask: /nonexistent.xml: cannot be read: ";
  QTest::newRow("register one operand") << QStringList{"register", "X"} << 2
                                        << "register takes a task name and a task file";
  QTest::newRow("run without name") << QStringList{"run"} << 2 << "run takes one task name";
  QTest::newRow("list two folders") << QStringList{"list", "a", "b"} << 2 << "list takes at most one folder";
}

void TestSvTask::storeCommandErrors()
{
  QFETCH(QStringList, args);
  QFETCH(int, exitCode);
  QFETCH(QString, message);
  const TToolResult r = RunSvTask(args, "UTC");
  QCOMPARE(r.ExitCode, exitCode);
  QVERIFY2(r.Err.contains(message.toUtf8()), r.Err.constData());
  // A failure is one line; a usage error adds the pointer to the help.
  if (message.startsWith(QStringLiteral("svtask: ")))
    QCOMPARE(r.Err.count('\n'), 1);
}

void TestSvTask::brokenTaskListed()
{
  const QString file = Fixture(QStringLiteral("once.xml"), Task("<TimeTrigger><StartBoundary>2027-05-01T10:00:00"
                                                                "</StartBoundary></TimeTrigger>"));
  QCOMPARE(RunSvTask({"register", "\\Mixed\\Good", file}, "UTC").ExitCode, 0);
  // Places an unparsable file straight into the store's folder for "Mixed", next to the task
  // registered through svtask.
  const QString broken = FData + QStringLiteral("/Savorix6/Tasks/Mixed/Broken.xml");
  WriteAll(broken, "<Task><Triggers>");
  const TToolResult r = RunSvTask({"list", "Mixed"}, "UTC");
  QCOMPARE(r.ExitCode, 0);
  // The broken task still lists, with the state Unknown and its error in the last column, and list
  // exits 0. The parser's own text is taken from the output, from after "XML: " up to and
  // including the first newline. Broken comes before Good.
  QCOMPARE(r.Out, ("Broken\tUnknown\t\t\t" + broken + ", line 1: not well-formed XML: ").toUtf8() +
                    r.Out.mid(r.Out.indexOf("XML: ") + 5, r.Out.indexOf('\n') - r.Out.indexOf("XML: ") - 4) +
                    "Good\tReady\t2027-05-01T10:00:00+00:00\t\t0x00041303\n");
}

void TestSvTask::runRefusedOrLeftRunning()
{
  const QByteArray sleeper = "<Actions><Exec><Command>sleep</Command><Arguments>30</Arguments></Exec></Actions>";
  const QString noDemand =
    Fixture(QStringLiteral("nodemand.xml"),
            Task(QByteArray(), "<Settings><AllowStartOnDemand>false</AllowStartOnDemand></Settings>" + sleeper));
  // Registering is allowed; only starting on demand is refused.
  QCOMPARE(RunSvTask({"register", "Manual", noDemand}, "UTC").ExitCode, 0);
  TToolResult r = RunSvTask({"run", "Manual"}, "UTC");
  QCOMPARE(r.ExitCode, 1);
  QCOMPARE(r.Err, QByteArray("svtask: \\Manual: the task may not be started on demand\n"));

  // The started run holds none of svtask's output: a pipe reading it ends with svtask.
  QCOMPARE(
    RunSvTask({"register", "Long", Fixture(QStringLiteral("long.xml"), Task(QByteArray(), sleeper))}, "UTC").ExitCode,
    0);
  QElapsedTimer timer;
  timer.start();
  const QString svtask = QString::fromLocal8Bit(qgetenv("SV_BIN_DIR")) + QStringLiteral("/svtask");
  // If the started sleep 30 kept svtask's standard output open, cat would wait for it. A return
  // well under ten seconds shows the pipe closed when svtask ended.
  r = RunTool(QStringLiteral("/bin/sh"), {"-c", "'" + svtask + "' run Long | cat"});
  QCOMPARE(r.ExitCode, 0);
  QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
  QByteArray line;
  // run returns before the task shows as running, so the list is polled.
  while (!(line = RunSvTask({"list"}, "UTC").Out).contains("Running") && timer.elapsed() < 10000)
    QThread::msleep(50);
  QVERIFY2(line.startsWith("Long\tRunning\t"), line.constData());
  QCOMPARE(RunSvTask({"stop", "Long"}, "UTC").ExitCode, 0);
  // Once stopped, the task is Ready with no next run and a last run in the fourth column.
  QVERIFY(RunSvTask({"list"}, "UTC").Out.startsWith("Long\tReady\t\t20"));
}

QTEST_GUILESS_MAIN(TestSvTask)
#include "tst_svtask.moc"
