// svtask-run as the scheduler starts it, over a task store in a throw-away data folder: the
// result of the actions (exit code, a signal, a program that cannot start), the arguments as
// split and expanded, the time limit (TERM, then KILL for a group that ignores it), a stop from
// svtask, and the multiple-instances policies.

#include "TaskFixture.h"
#include "TestSupport.h"
#include "taskscheduler/TaskErrors.h"
#include "taskscheduler/TaskStore.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QtTest>

#include <csignal>

namespace {

QString Bin(const char* tool)
{
  // Tools are found in the folder named by SV_BIN_DIR.
  return QString::fromLocal8Bit(qgetenv("SV_BIN_DIR")) + QLatin1Char('/') + QLatin1String(tool);
}

QByteArray Escaped(const QString& text)
{
  // Escapes command, arguments and folder for use as XML text. The argument strings contain quotes
  // and may contain `&` or `<`.
  return text.toHtmlEscaped().toUtf8();
}

} // namespace

class TestTaskRunner : public QObject {
  Q_OBJECT
private slots:
  void init();
  void results_data();
  void results();
  void argumentsSplitAndExpanded();
  void startsThatAreRefused();
  void timeLimitEndsTheGroup_data();
  void timeLimitEndsTheGroup();
  void stopFromSvtask();
  void instancePolicies_data();
  void instancePolicies();

private:
  // Registers a task with one exec action and the given settings elements.
  void Register(const QString& command, const QString& arguments, const QByteArray& settings = QByteArray());
  // Returns a default-constructed task when the read fails, since the read's result is ignored.
  TStoredTask Stored();
  QProcess* StartRunner();
  // The pid a task's shell wrote to the file "pid", once it is there.
  pid_t WaitForPid();
  bool WaitFor(const std::function<bool()>& condition, int ms = 10000);

  // Made anew in each init, so each test gets an empty store and work folder.
  std::unique_ptr<QTemporaryDir> FDir;
  QString FWork; // the actions' working folder
  // Runners started with StartRunner, kept so they are ended when the test ends.
  std::vector<std::unique_ptr<QProcess>> FRunners;
};

void TestTaskRunner::init()
{
  // Cleared before the old folder is replaced, so a runner still going from the previous test is
  // ended first; destroying a QProcess kills its process.
  FRunners.clear();
  FDir = std::make_unique<QTemporaryDir>();
  QVERIFY(FDir->isValid());
  qputenv("XDG_DATA_HOME", FDir->filePath(QStringLiteral("data")).toUtf8());
  FWork = FDir->filePath(QStringLiteral("work"));
  // Every registered action runs here, so relative files such as "pid", "log" and "args.txt" land
  // in this folder.
  QVERIFY(QDir().mkpath(FWork));
}

void TestTaskRunner::Register(const QString& command, const QString& arguments, const QByteArray& settings)
{
  // One exec action under a fixed name. Registering again replaces the task: startsThatAreRefused
  // does this and still sees the earlier last result.
  const QByteArray xml = "<Task version=\"1.2\"><Settings>" + settings + "</Settings><Actions><Exec><Command>" +
                         Escaped(command) + "</Command><Arguments>" + Escaped(arguments) +
                         "</Arguments><WorkingDirectory>" + Escaped(FWork) +
                         "</WorkingDirectory></Exec></Actions></Task>";
  QString error;
  TTaskStore store(TTaskStore::DefaultRoot());
  // A return of 0 means the task was registered.
  QCOMPARE(store.Register(QStringLiteral("\\Tests\\Job"), FixtureDefinition(xml), false, error), 0u);
}

TStoredTask TestTaskRunner::Stored()
{
  TStoredTask t;
  QString error;
  TTaskStore(TTaskStore::DefaultRoot()).Read(QStringLiteral("\\Tests\\Job"), t, error);
  return t;
}

QProcess* TestTaskRunner::StartRunner()
{
  // Started without waiting. The test waits through the log or pid file, or through
  // waitForFinished.
  FRunners.push_back(std::make_unique<QProcess>());
  QProcess* p = FRunners.back().get();
  p->start(Bin("svtask-run"), {QStringLiteral("\\Tests\\Job")});
  return p;
}

bool TestTaskRunner::WaitFor(const std::function<bool()>& condition, int ms)
{
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    // Checks the condition, then sleeps 20 ms, until the condition holds or more than ms have
    // passed.
    if (timer.elapsed() > ms)
      return false;
    QThread::msleep(20);
  }
  return true;
}

pid_t TestTaskRunner::WaitForPid()
{
  const QString file = FWork + QStringLiteral("/pid");
  // Waits for the newline so a half-written number is not read. On timeout the result is 0, which
  // callers reject.
  WaitFor([&] { return ReadAll(file).endsWith('\n'); });
  return pid_t(ReadAll(file).trimmed().toInt());
}

void TestTaskRunner::results_data()
{
  QTest::addColumn<QString>("command");
  QTest::addColumn<QString>("arguments");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<uint>("result");
  QTest::newRow("success") << "/bin/true"
                           << "" << 0 << 0u;
  QTest::newRow("exit code") << "/bin/sh"
                             << "-c \"exit 3\"" << 1 << 3u;
  // A run ended by a signal is stored as kSignalBase combined with the signal number.
  QTest::newRow("signal is a failure") << "/bin/sh"
                                       << "-c \"kill -KILL $$\"" << 1 << uint(kSignalBase | SIGKILL);
  // A quoted program path is unquoted before it is started.
  QTest::newRow("quoted program") << "\"/bin/sh\""
                                  << "-c \"exit 4\"" << 1 << 4u;
  QTest::newRow("found on PATH") << "sh"
                                 << "-c \"exit 0\"" << 0 << 0u;
  // A program that cannot start is stored as kFileNotFound, and svtask-run exits 1.
  QTest::newRow("program missing") << "/nonexistent/program"
                                   << "" << 1 << uint(kFileNotFound);
}

void TestTaskRunner::results()
{
  QFETCH(QString, command);
  QFETCH(QString, arguments);
  QFETCH(int, exitCode);
  QFETCH(uint, result);
  Register(command, arguments);
  const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
  // Given with "/" and no leading backslash. The error text still names the task as "\Tests\Job".
  const TToolResult r = RunTool(Bin("svtask-run"), {QStringLiteral("Tests/Job")});
  QCOMPARE(r.ExitCode, exitCode);
  const TStoredTask t = Stored();
  QCOMPARE(t.State.LastResult, uint32_t(result));
  QVERIFY(t.State.LastRun >= before);
  // No instance is left registered after the runner returns.
  QVERIFY(t.State.Instances.empty());
  if (exitCode != 0)
    QVERIFY2(r.Err.startsWith("svtask-run: \\Tests\\Job: "), r.Err.constData());
}

void TestTaskRunner::argumentsSplitAndExpanded()
{
  qputenv("SV_TEST_MARK", "xyz");
  // The string splits into -c, the script, sh, "a b", cd, say "hi" and the expanded mark. A
  // doubled quote inside quotes is a literal quote, so the script reads `for a; do echo "$a"; done
  // > args.txt`. "sh" becomes $0.
  Register(QStringLiteral("/bin/sh"),
           QStringLiteral("-c \"for a; do echo \"\"$a\"\"; done > args.txt\" sh \"a b\" c\"\"d \"say \"\"hi\"\"\" "
                          "%SV_TEST_MARK%"));
  QCOMPARE(RunTool(Bin("svtask-run"), {QStringLiteral("\\Tests\\Job")}).ExitCode, 0);
  QCOMPARE(ReadAll(FWork + QStringLiteral("/args.txt")), QByteArray("a b\ncd\nsay \"hi\"\nxyz\n"));
}

void TestTaskRunner::startsThatAreRefused()
{
  // A task that may not be started on demand still runs when its trigger starts it.
  Register(QStringLiteral("/bin/sh"), QStringLiteral("-c \"exit 5\""),
           "<AllowStartOnDemand>false</AllowStartOnDemand>");
  TToolResult r = RunTool(Bin("svtask-run"), {QStringLiteral("\\Tests\\Job")});
  QCOMPARE(r.ExitCode, 1);
  QCOMPARE(r.Err, QByteArray("svtask-run: \\Tests\\Job: the task may not be started on demand\n"));
  // The refused start leaves the stored result unchanged.
  QCOMPARE(Stored().State.LastResult, kTaskHasNotRun);
  // --scheduled ignores AllowStartOnDemand. The action's exit 5 becomes the last result, and the
  // runner exits 1.
  QCOMPARE(RunTool(Bin("svtask-run"), {QStringLiteral("--scheduled"), QStringLiteral("\\Tests\\Job")}).ExitCode, 1);
  QCOMPARE(Stored().State.LastResult, 5u);
  // A disabled task starts neither way.
  Register(QStringLiteral("/bin/true"), QString(), "<Enabled>false</Enabled>");
  r = RunTool(Bin("svtask-run"), {QStringLiteral("--scheduled"), QStringLiteral("\\Tests\\Job")});
  QCOMPARE(r.ExitCode, 1);
  QVERIFY2(r.Err.contains("has been disabled"), r.Err.constData());
  // The refused disabled start leaves the 5 from the replaced task's run.
  QCOMPARE(Stored().State.LastResult, 5u);
  // Two task names are a usage error: exit 2.
  QCOMPARE(RunTool(Bin("svtask-run"), {QStringLiteral("a"), QStringLiteral("b")}).ExitCode, 2);
}

void TestTaskRunner::timeLimitEndsTheGroup_data()
{
  QTest::addColumn<QString>("script");
  QTest::addColumn<int>("minMs");
  // The shell's child is in the same group and must end too.
  QTest::newRow("TERM") << "echo $$ > pid; sleep 30 & wait" << 900;
  // TERM is ignored by the shell and its child: KILL after the grace of three seconds.
  QTest::newRow("KILL after TERM is ignored") << "trap '' TERM; echo $$ > pid; sleep 30 & wait" << 3900;
}

void TestTaskRunner::timeLimitEndsTheGroup()
{
  QFETCH(QString, script);
  QFETCH(int, minMs);
  Register(QStringLiteral("/bin/sh"), QStringLiteral("-c \"%1\"").arg(script),
           "<ExecutionTimeLimit>PT1S</ExecutionTimeLimit>");
  QElapsedTimer timer;
  timer.start();
  const TToolResult r = RunTool(Bin("svtask-run"), {QStringLiteral("\\Tests\\Job")});
  const qint64 ms = timer.elapsed();
  QCOMPARE(r.ExitCode, 1);
  // The upper bound of minMs + 5 s catches a runner that waited for sleep 30 to end.
  QVERIFY2(ms >= minMs && ms < minMs + 5000, qPrintable(QString::number(ms)));
  QCOMPARE(Stored().State.LastResult, kTimeLimitReached);
  // `$$` in `sh -c` is the shell's own pid. The runner must have made it a group leader, since the
  // check below looks up the group by that pid.
  const pid_t shell = pid_t(ReadAll(FWork + QStringLiteral("/pid")).trimmed().toInt());
  QVERIFY(shell > 0);
  // kill with signal 0 only tests for existence. A negative pid names the whole process group.
  QVERIFY(::kill(-shell, 0) != 0); // nothing of the group is left
}

void TestTaskRunner::stopFromSvtask()
{
  Register(QStringLiteral("/bin/sh"), QStringLiteral("-c \"echo $$ > pid; sleep 30 & wait\""));
  QProcess* runner = StartRunner();
  const pid_t shell = WaitForPid();
  QVERIFY(shell > 0);
  QCOMPARE(Stored().Status(), TWinTaskStatus::tsRunning);
  // The lower-case name matches the task as registered.
  const TToolResult stop = RunSvTask({QStringLiteral("stop"), QStringLiteral("\\tests\\job")}, "UTC");
  QVERIFY2(stop.ExitCode == 0, stop.Err.constData());
  QVERIFY(runner->waitForFinished(10000));
  // A run ended by stop exits 1 and is stored as kTaskTerminated.
  QCOMPARE(runner->exitCode(), 1);
  const TStoredTask t = Stored();
  QCOMPARE(t.State.LastResult, kTaskTerminated);
  QCOMPARE(t.Status(), TWinTaskStatus::tsReady);
  QVERIFY(::kill(-shell, 0) != 0);
}

void TestTaskRunner::instancePolicies_data()
{
  QTest::addColumn<QByteArray>("policy");
  QTest::addColumn<QByteArray>("log");
  QTest::addColumn<int>("firstExit");
  // IgnoreNew drops the second start. Parallel runs both at once. Queue runs the second after the
  // first ends. StopExisting ends the first, so only one "end" is written and the first runner
  // exits 1.
  QTest::newRow("ignore new") << QByteArray("IgnoreNew") << QByteArray("start\nend\n") << 0;
  QTest::newRow("parallel") << QByteArray("Parallel") << QByteArray("start\nstart\nend\nend\n") << 0;
  QTest::newRow("queue") << QByteArray("Queue") << QByteArray("start\nend\nstart\nend\n") << 0;
  QTest::newRow("stop existing") << QByteArray("StopExisting") << QByteArray("start\nstart\nend\n") << 1;
}

void TestTaskRunner::instancePolicies()
{
  QFETCH(QByteArray, policy);
  QFETCH(QByteArray, log);
  QFETCH(int, firstExit);
  Register(QStringLiteral("/bin/sh"), QStringLiteral("-c \"echo start >> log; sleep 1; echo end >> log\""),
           "<MultipleInstancesPolicy>" + policy + "</MultipleInstancesPolicy>");
  const QString logFile = FWork + QStringLiteral("/log");
  QProcess* first = StartRunner();
  // The second runner starts only once the first run is under way, so the policy decides.
  QVERIFY(WaitFor([&] { return ReadAll(logFile) == "start\n"; }));
  QProcess* second = StartRunner();
  // Fifteen seconds leaves room for the queued second run, one second behind the first.
  QVERIFY(first->waitForFinished(15000));
  QVERIFY(second->waitForFinished(15000));
  QCOMPARE(ReadAll(logFile), log);
  QCOMPARE(first->exitCode(), firstExit);
  QCOMPARE(second->exitCode(), 0);
  if (policy == "IgnoreNew")
    QVERIFY(second->readAllStandardError().contains("already running"));
  const TStoredTask t = Stored();
  QVERIFY(t.State.Instances.empty());
  // The last result comes from the run that ended last, which exits 0 in every row.
  QCOMPARE(t.State.LastResult, 0u);
}

QTEST_GUILESS_MAIN(TestTaskRunner)
#include "tst_taskrunner.moc"
