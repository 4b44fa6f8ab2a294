// The task model's classes over a task store in a throw-away folder: a folder's tasks and
// sub-folders, registering and deleting through it, a broken task file as one entry, objects
// held across a refresh, the type guards of trigger properties, the collections' indexes and
// the program search by the last path component.

#include "taskscheduler/TaskErrors.h"
#include "taskscheduler/WinTask.h"

#include "TaskFixture.h"
#include "TestSupport.h"

#include <QtTest>

#include <functional>

using enum TWinTaskTriggerType;

// init runs before every test function, so each function gets a new, empty temporary folder.
class TestWinTask : public QObject {
  Q_OBJECT
private slots:
  void init();
  void registerListDeleteThroughFolders();
  void brokenTaskIsOneEntry();
  void missingFolder();
  void triggerPropertiesByType_data();
  void triggerPropertiesByType();
  void lastWeekOfMonthBothWays();
  void deleteKeepsPositions();
  void indexOfAppByLastComponent_data();
  void indexOfAppByLastComponent();
  void xmlTextRefusedLeavesTask();
  void timesBefore2000AreNever();

private:
  // A unique_ptr lets init replace the folder for each test. QTemporaryDir removes its folder on
  // destruction by default, so the previous test's files go.
  std::unique_ptr<QTemporaryDir> FDir;
  QString FRoot;
};

void TestWinTask::init()
{
  FDir = std::make_unique<QTemporaryDir>();
  QVERIFY(FDir->isValid());
  // FRoot names a folder inside the temporary one and is not created here. Tests that need stored
  // tasks write them under it first.
  FRoot = FDir->filePath(QStringLiteral("tasks"));
}

// Goes through the full cycle on a real store. It creates a folder, registers a task with a
// password into it, reads the task back, disables it, deletes it and then deletes it a second
// time.
void TestWinTask::registerListDeleteThroughFolders()
{
  TWinTaskScheduler scheduler(FRoot);
  // Init and SetPath report success as unsigned 0.
  QCOMPARE(scheduler.Init(), 0u);
  TWinTaskFolder* root = scheduler.TaskFolder();
  QVERIFY(root);
  QCOMPARE(root->TaskCount(), 0);
  // The root folder's name is empty. Sub-folder paths are given from the root with backslashes.
  QCOMPARE(root->FolderName(), QString());
  QCOMPARE(root->CreateFolder(QStringLiteral("Backups")), 0);
  QCOMPARE(scheduler.SetPath(QStringLiteral("\\Backups")), 0u);
  TWinTaskFolder* folder = scheduler.TaskFolder();
  QCOMPARE(folder->FolderName(), QStringLiteral("Backups"));

  std::unique_ptr<TWinTask> task = scheduler.NewTask();
  TWinTaskAction& action = task->NewAction(TWinTaskActionType::taExec);
  action.SetPath(QStringLiteral("\"/opt/My Tools/planner\""));
  action.SetArguments(QStringLiteral("\"My Backup\" /auto"));
  QCOMPARE(task->SelectedAction(), 0);
  TWinTaskTrigger& weekly = task->NewTrigger(ttWeekly);
  weekly.SetDaysOfWeek(dwMonday | dwFriday);
  // With password logon, RegisterTask receives the password but must not put it in Nightly.xml;
  // the user id is written.
  task->SetLogonType(TLogonType::ltPassword);
  QCOMPARE(folder->RegisterTask(QStringLiteral("Nightly"), *task, QStringLiteral("anna"), QStringLiteral("s3cret")), 0);
  const QByteArray file = ReadAll(FRoot + QStringLiteral("/Backups/Nightly.xml"));
  QVERIFY(!file.contains("s3cret"));
  QVERIFY(file.contains("<UserId>anna</UserId>"));

  // The shared_ptr keeps this task object alive and whole after Refresh and DeleteTask replace the
  // folder's list (checked below).
  std::shared_ptr<TWinRegisteredTask> held = folder->Tasks(0);
  QCOMPARE(held->Path(), QStringLiteral("\\Backups\\Nightly"));
  QCOMPARE(held->Status(), TWinTaskStatus::tsReady);
  // A task that has never run reports kTaskHasNotRun as its last result.
  QCOMPARE(held->LastResult(), kTaskHasNotRun);
  QVERIFY(held->NextRunTime().isValid());
  QCOMPARE(held->Definition().Actions(0).Path(), QStringLiteral("/opt/My Tools/planner"));
  QCOMPARE(held->Definition().Triggers(0).DaysOfWeek(), uint32_t(dwMonday | dwFriday));
  // Looking up a task by name ignores case.
  QCOMPARE(folder->IndexOfTask(QStringLiteral("NIGHTLY")), 0);

  QString error;
  // SetEnabled changes the stored task. The folder's list shows the disabled status only after
  // Refresh.
  QCOMPARE(held->SetEnabled(false, error), 0u);
  QVERIFY(folder->Refresh() == 0);
  QCOMPARE(folder->Tasks(0)->Status(), TWinTaskStatus::tsDisabled);
  QVERIFY(folder->DeleteTask(QStringLiteral("nightly")));
  QCOMPARE(folder->TaskCount(), 0);
  // The object from before the refreshes is still whole.
  QCOMPARE(held->TaskName(), QStringLiteral("Nightly"));
  QCOMPARE(held->Definition().ActionCount(), 1);
  // Deleting a task that is already gone returns false. The folder then holds kFileNotFound and a
  // non-empty message.
  QVERIFY(!folder->DeleteTask(QStringLiteral("nightly")));
  QCOMPARE(folder->ErrorCode(), kFileNotFound);
  QVERIFY(!folder->ErrorMessage().isEmpty());
}

// B.xml is not XML, yet the folder still lists three tasks in file-name order. B appears as an
// entry whose error names the file, whose status is unknown and which reports itself disabled. Its
// neighbours load without error.
void TestWinTask::brokenTaskIsOneEntry()
{
  WriteAll(FRoot + QStringLiteral("/A.xml"), "<Task/>");
  WriteAll(FRoot + QStringLiteral("/B.xml"), "not a task");
  WriteAll(FRoot + QStringLiteral("/C.xml"), "<Task/>");
  TWinTaskScheduler scheduler(FRoot);
  QCOMPARE(scheduler.Init(), 0u);
  TWinTaskFolder* folder = scheduler.TaskFolder();
  QCOMPARE(folder->TaskCount(), 3);
  QVERIFY(folder->Tasks(0)->ErrorMessage().isEmpty());
  QVERIFY(folder->Tasks(1)->ErrorMessage().contains(QStringLiteral("B.xml")));
  QCOMPARE(folder->Tasks(1)->Status(), TWinTaskStatus::tsUnknown);
  QVERIFY(!folder->Tasks(1)->Enabled());
  QVERIFY(folder->Tasks(2)->ErrorMessage().isEmpty());
}

// Nothing exists under FRoot. SetPath fails and leaves no current folder, and a folder built
// directly on the store fails the same way on Refresh and stays empty. An empty root makes Init
// report kServiceNotRunning.
void TestWinTask::missingFolder()
{
  TWinTaskScheduler scheduler(FRoot);
  QCOMPARE(scheduler.SetPath(QStringLiteral("\\Nowhere")), kFileNotFound);
  QVERIFY(!scheduler.TaskFolder());
  TTaskStore store(FRoot);
  TWinTaskFolder folder(store, QStringLiteral("\\Nowhere"));
  QCOMPARE(folder.Refresh(), kFileNotFound);
  QCOMPARE(folder.TaskCount(), 0);
  QCOMPARE(folder.ErrorCode(), kFileNotFound);
  QCOMPARE(TWinTaskScheduler(QString()).Init(), kServiceNotRunning);
}

// Each row gives a trigger type, a setter, a getter and the value expected. The test always sets
// Monday before the row's setter. So rows marked "ignored" expect Monday, or the type's default,
// to remain: 0 and 128 for days, 4096 for months (all twelve bits, 0xFFF), and 0 for the days
// interval (1). Setters that do not apply to the type leave 0 or empty.
void TestWinTask::triggerPropertiesByType_data()
{
  using TSet = std::function<void(TWinTaskTrigger&)>;
  using TGet = std::function<qint64(const TWinTaskTrigger&)>;
  QTest::addColumn<int>("type");
  QTest::addColumn<TSet>("set");
  QTest::addColumn<TGet>("get");
  QTest::addColumn<qint64>("expected");
  const TGet daysOfWeek = [](const TWinTaskTrigger& t) { return qint64(t.DaysOfWeek()); };
  const TGet months = [](const TWinTaskTrigger& t) { return qint64(t.MonthsOfYear()); };
  QTest::newRow("days of week set") << int(ttWeekly) << TSet([](auto& t) { t.SetDaysOfWeek(dwSunday); }) << daysOfWeek
                                    << qint64(dwSunday);
  QTest::newRow("days of week 0 ignored")
    << int(ttWeekly) << TSet([](auto& t) { t.SetDaysOfWeek(0); }) << daysOfWeek << qint64(dwMonday);
  QTest::newRow("days of week 128 ignored")
    << int(ttWeekly) << TSet([](auto& t) { t.SetDaysOfWeek(128); }) << daysOfWeek << qint64(dwMonday);
  // A daily trigger has no days of week, so even the Monday set first reads back as 0.
  QTest::newRow("days of week on a daily trigger")
    << int(ttDaily) << TSet([](auto& t) { t.SetDaysOfWeek(dwSunday); }) << daysOfWeek << qint64(0);
  QTest::newRow("months 4096 ignored") << int(ttMonthly) << TSet([](auto& t) { t.SetMonthsOfYear(4096); }) << months
                                       << qint64(0xFFF);
  QTest::newRow("months set") << int(ttMonthlyDow) << TSet([](auto& t) { t.SetMonthsOfYear(2048); }) << months
                              << qint64(2048);
  QTest::newRow("days interval 0 ignored")
    << int(ttDaily) << TSet([](auto& t) { t.SetDaysInterval(0); })
    << TGet([](const TWinTaskTrigger& t) { return qint64(t.DaysInterval()); }) << qint64(1);
  QTest::newRow("last day of month") << int(ttMonthly) << TSet([](auto& t) {
    t.SetRunOnLastDayOfMonth(true);
  }) << TGet([](const TWinTaskTrigger& t) { return qint64(t.DaysOfMonth() & kLastDayOfMonth); })
                                     << qint64(kLastDayOfMonth);
  QTest::newRow("random delay of a time trigger")
    << int(ttTime) << TSet([](auto& t) { t.SetRandomDelay(90); })
    << TGet([](const TWinTaskTrigger& t) { return t.RandomDelay(); }) << qint64(90);
  // Random delay applies to the time trigger but not the logon trigger, where it stays 0.
  QTest::newRow("random delay of a logon trigger")
    << int(ttLogon) << TSet([](auto& t) { t.SetRandomDelay(90); })
    << TGet([](const TWinTaskTrigger& t) { return t.RandomDelay(); }) << qint64(0);
  QTest::newRow("delay of a boot trigger") << int(ttBoot) << TSet([](auto& t) { t.SetDelay(30); })
                                           << TGet([](const TWinTaskTrigger& t) { return t.Delay(); }) << qint64(30);
  QTest::newRow("logon user of a time trigger")
    << int(ttTime) << TSet([](auto& t) { t.SetLogonUserId(QStringLiteral("anna")); })
    << TGet([](const TWinTaskTrigger& t) { return qint64(t.LogonUserId().size()); }) << qint64(0);
}

void TestWinTask::triggerPropertiesByType()
{
  using TSet = std::function<void(TWinTaskTrigger&)>;
  using TGet = std::function<qint64(const TWinTaskTrigger&)>;
  QFETCH(int, type);
  QFETCH(TSet, set);
  QFETCH(TGet, get);
  QFETCH(qint64, expected);
  TWinTask task;
  TWinTaskTrigger& t = task.NewTrigger(TWinTaskTriggerType(type));
  // This Monday gives the "ignored" rows a valid value that a refused setter must keep.
  t.SetDaysOfWeek(dwMonday);
  set(t);
  QCOMPARE(get(t), expected);
  // What the object says is what the definition holds and writes.
  TWinTask copy(task);
  QCOMPARE(get(copy.Triggers(0)), expected);
}

// The last-week flag shares the mask with week numbers. It is written as its own Week element,
// read back into the same mask, and cleared without touching week 1.
void TestWinTask::lastWeekOfMonthBothWays()
{
  TWinTask task;
  TWinTaskTrigger& t = task.NewTrigger(ttMonthlyDow);
  t.SetWeeksOfMonth(1 | kLastWeekOfMonth);
  QVERIFY(t.RunOnLastWeekOfMonth());
  const QByteArray xml = task.XmlText();
  QVERIFY(xml.contains("<Week>1</Week>"));
  QVERIFY(xml.contains("<Week>Last</Week>"));
  TWinTask back;
  QString error;
  QVERIFY2(back.SetXmlText(xml, error), qPrintable(error));
  QCOMPARE(back.Triggers(0).WeeksOfMonth(), uint32_t(1 | kLastWeekOfMonth));
  back.Triggers(0).SetRunOnLastWeekOfMonth(false);
  QCOMPARE(back.Triggers(0).WeeksOfMonth(), uint32_t(1));
}

// With two triggers, indexes -1 and 2 are accepted (the call returns true) but delete nothing. The
// count stays 2.
void TestWinTask::deleteKeepsPositions()
{
  TWinTask task;
  task.NewTrigger(ttDaily);
  TWinTaskTrigger& second = task.NewTrigger(ttBoot);
  QVERIFY(task.DeleteTrigger(-1));
  QVERIFY(task.DeleteTrigger(2));
  QCOMPARE(task.TriggerCount(), 2);
  QVERIFY(task.DeleteTrigger(0));
  QCOMPARE(task.TriggerCount(), 1);
  // The reference to the second trigger stays valid after the first is deleted. Its Index follows
  // it down to 0, and the definition's list shrinks to match.
  QCOMPARE(second.Index(), 0);
  QCOMPARE(second.TriggerType(), ttBoot);
  QCOMPARE(task.Definition().Triggers.size(), size_t(1));
  task.NewAction(TWinTaskActionType::taExec);
  task.NewAction(TWinTaskActionType::taMessage);
  QVERIFY(task.DeleteAction(1));
  // After the delete no action is selected. A search from index 0 still finds the remaining exec
  // action at 0.
  QCOMPARE(task.SelectedAction(), -1);
  QCOMPARE(task.IndexOfNextExecAction(0), 0);
}

// The filter is compared with the path's last component only. The comparison ignores case and
// accepts either separator, strips the path's quotes, and ignores any folder in the filter. An
// empty filter matches nothing. A match is index 1, because action 0 is a message action.
void TestWinTask::indexOfAppByLastComponent_data()
{
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("filter");
  QTest::addColumn<int>("index");
  QTest::newRow("same name") << "/opt/sv/Savorix"
                             << "Savorix" << 1;
  QTest::newRow("only ends the same") << "/opt/sv/NotSavorix"
                                      << "Savorix" << -1;
  QTest::newRow("case and backslashes") << "C:\\Programs\\SAVORIX.EXE"
                                        << "savorix.exe" << 1;
  QTest::newRow("quoted path, filter with folder") << "\"/opt/My Tools/Savorix\""
                                                   << "/usr/bin/Savorix" << 1;
  QTest::newRow("empty filter") << "/opt/sv/Savorix"
                                << "" << -1;
}

void TestWinTask::indexOfAppByLastComponent()
{
  QFETCH(QString, path);
  QFETCH(QString, filter);
  QFETCH(int, index);
  TWinTask task;
  task.NewAction(TWinTaskActionType::taMessage);
  task.NewAction(TWinTaskActionType::taExec).SetPath(path);
  QCOMPARE(task.IndexOfApp(filter), index);
  // IndexOfApp also selects what it finds, or sets -1 when nothing matches.
  QCOMPARE(task.SelectedAction(), index);
}

// The XML is cut off inside Triggers. It is refused with a message, and the task keeps its earlier
// single action and path.
void TestWinTask::xmlTextRefusedLeavesTask()
{
  TWinTask task(FixtureDefinition("<Task><Actions><Exec><Command>a</Command></Exec></Actions></Task>"));
  QString error;
  QVERIFY(!task.SetXmlText("<Task><Triggers>", error));
  QVERIFY(!error.isEmpty());
  QCOMPARE(task.ActionCount(), 1);
  QCOMPARE(task.Actions(0).Path(), QStringLiteral("a"));
}

// An invalid time and any time before 2000 give empty text. The case here is 12:00 UTC, one day
// before 1999-12-31.
void TestWinTask::timesBefore2000AreNever()
{
  QCOMPARE(TaskTimeToString(QDateTime()), QString());
  QCOMPARE(TaskTimeToString(QDateTime(QDate(1999, 12, 31), QTime(12, 0), Qt::UTC).addSecs(-86400)), QString());
  QVERIFY(!TaskTimeToString(QDateTime(QDate(2027, 1, 1), QTime(12, 0), Qt::UTC)).isEmpty());
}

QTEST_GUILESS_MAIN(TestWinTask)
#include "tst_wintask.moc"
