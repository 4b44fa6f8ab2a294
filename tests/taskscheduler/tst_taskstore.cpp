// The task store in a throw-away data folder: definitions and run state written, read back,
// changed and deleted; names unique without regard to case; a broken file listed, not fatal;
// two processes writing at once; the result codes and their texts.

#include "TaskFixture.h"
#include "TestSupport.h"
#include "taskscheduler/TaskErrors.h"
#include "taskscheduler/TaskStore.h"

#include <QtTest>

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The password and the Vendor element let the tests check that the password never reaches the
// stored file and that an element the model does not know survives a rewrite.
const QByteArray kTask = R"(<Task version="1.2" xmlns="urn:example:task">
  <Triggers><CalendarTrigger><StartBoundary>2027-01-01T06:00:00</StartBoundary>
    <ScheduleByDay><DaysInterval>1</DaysInterval></ScheduleByDay></CalendarTrigger></Triggers>
  <Principals><Principal><UserId>anna</UserId><LogonType>Password</LogonType><Password>s3cret</Password></Principal></Principals>
  <Settings><Enabled>true</Enabled><Vendor>kept</Vendor></Settings>
  <Actions><Exec><Command>/bin/true</Command><Arguments>"a b"</Arguments></Exec></Actions>
</Task>)";

TTaskDefinition Definition()
{
  return FixtureDefinition(kTask);
}

} // namespace

class TestTaskStore : public QObject {
  Q_OBJECT
private slots:
  void init();
  void rootFollowsXdgDataHome();
  void registerChangeDeleteCycle();
  void namesUniqueWithoutCase();
  void badNamesRefused_data();
  void badNamesRefused();
  void brokenFileListedNotFatal();
  void foldersAsDirectories();
  void runStateKeepsLiveInstancesOnly();
  void twoProcessesAtOnce();
  void resultTexts_data();
  void resultTexts();

private:
  QString Root() const { return FDir->filePath(QStringLiteral("tasks")); }
  std::unique_ptr<QTemporaryDir> FDir;
};

void TestTaskStore::init()
{
  // init runs before every test function, so each test starts with an empty store in a new folder.
  FDir = std::make_unique<QTemporaryDir>();
  QVERIFY(FDir->isValid());
}

void TestTaskStore::rootFollowsXdgDataHome()
{
  const QByteArray old = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", FDir->path().toUtf8());
  const QString root = TTaskStore::DefaultRoot();
  qputenv("XDG_DATA_HOME", old);
  QCOMPARE(root, FDir->path() + QStringLiteral("/Savorix6/Tasks"));
}

void TestTaskStore::registerChangeDeleteCycle()
{
  TTaskStore store(Root());
  QString error;
  // Backslashes separate folders: "\Backups\Daily" is stored as Backups/Daily.xml below the root.
  QCOMPARE(store.Register(QStringLiteral("\\Backups\\Daily"), Definition(), true, error), 0u);
  const QString file = Root() + QStringLiteral("/Backups/Daily.xml");
  const QByteArray written = ReadAll(file);
  QVERIFY(written.contains("<Vendor>kept</Vendor>"));
  QVERIFY2(!written.contains("s3cret"), written.constData());
  // Neither group nor others may read the store's root folder.
  QCOMPARE(QFileInfo(Root()).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());

  TStoredTask t;
  // Read accepts the name with '/' and no leading separator, and gives back the path in backslash
  // form.
  QCOMPARE(store.Read(QStringLiteral("Backups/Daily"), t, error), 0u);
  QCOMPARE(t.Path, QStringLiteral("\\Backups\\Daily"));
  QVERIFY(t.Definition == Definition());
  QCOMPARE(t.Status(), TWinTaskStatus::tsReady);
  QCOMPARE(t.State.LastResult, kTaskHasNotRun);

  // Disabling rewrites the definition and keeps what the model does not know.
  QCOMPARE(store.SetEnabled(QStringLiteral("\\backups\\daily"), false, error), 0u);
  QCOMPARE(store.Read(QStringLiteral("\\Backups\\Daily"), t, error), 0u);
  QCOMPARE(t.Status(), TWinTaskStatus::tsDisabled);
  TTaskDefinition expected = Definition();
  expected.Settings.Enabled = false;
  QVERIFY(t.Definition == expected);
  QVERIFY(ReadAll(file).contains("<Vendor>kept</Vendor>"));

  // ChangeState edits the run state through the given function; the state lives in a .state file
  // beside the .xml.
  QCOMPARE(store.ChangeState(
             t.Path, [](TTaskRunState& s) { s.LastResult = 3; }, error),
           0u);
  QVERIFY(QFile::exists(Root() + QStringLiteral("/Backups/Daily.state")));
  // Delete, matched without regard to case, removes both files; a second Delete then finds
  // nothing.
  QCOMPARE(store.Delete(QStringLiteral("\\BACKUPS\\DAILY"), error), 0u);
  QVERIFY(!QFile::exists(file));
  QVERIFY(!QFile::exists(Root() + QStringLiteral("/Backups/Daily.state")));
  QCOMPARE(store.Read(QStringLiteral("\\Backups\\Daily"), t, error), kFileNotFound);
  QVERIFY2(error.startsWith(QStringLiteral("\\Backups\\Daily: ")), qPrintable(error));
  QCOMPARE(store.Delete(QStringLiteral("\\Backups\\Daily"), error), kFileNotFound);
}

void TestTaskStore::namesUniqueWithoutCase()
{
  TTaskStore store(Root());
  QString error;
  QCOMPARE(store.Register(QStringLiteral("Nightly"), Definition(), true, error), 0u);
  // With the flag true an existing name, in any case, is refused; with it false (below) the task
  // is replaced.
  QCOMPARE(store.Register(QStringLiteral("NIGHTLY"), Definition(), true, error), kAlreadyExists);
  QVERIFY2(error.contains(QStringLiteral("already exists")), qPrintable(error));
  // Registering again replaces the task under the name it has, keeping its run state.
  QCOMPARE(store.ChangeState(
             QStringLiteral("nightly"), [](TTaskRunState& s) { s.MissedRuns = 2; }, error),
           0u);
  QCOMPARE(store.Register(QStringLiteral("nightly"), Definition(), false, error), 0u);
  std::vector<TStoredTask> tasks;
  QStringList folders;
  QCOMPARE(store.List(QStringLiteral("\\"), tasks, folders, error), 0u);
  QCOMPARE(tasks.size(), size_t(1));
  // The stored name keeps the spelling it was first registered with.
  QCOMPARE(tasks[0].Name, QStringLiteral("Nightly"));
  QCOMPARE(tasks[0].State.MissedRuns, 2);
  // A task may not take a folder's name.
  QCOMPARE(store.CreateFolder(QStringLiteral("Weekly"), error), 0u);
  // Folder and task names share one space, compared without case.
  QCOMPARE(store.Register(QStringLiteral("weekly"), Definition(), false, error), kAlreadyExists);
}

void TestTaskStore::badNamesRefused_data()
{
  QTest::addColumn<QString>("path");
  QTest::newRow("no name") << "\\";
  QTest::newRow("hidden") << ".lock";
  QTest::newRow("dot dot") << "\\..\\x";
  QTest::newRow("control character") << "a\nb";
  // 201 characters is over the limit the store enforces.
  QTest::newRow("too long") << QString(201, QLatin1Char('n'));
}

void TestTaskStore::badNamesRefused()
{
  QFETCH(QString, path);
  TTaskStore store(Root());
  QString error;
  QCOMPARE(store.Register(path, Definition(), false, error), kInvalidArgument);
  QVERIFY(!error.isEmpty());
  // A refused name leaves nothing in the root, and an absent root lists empty too.
  QCOMPARE(QDir(Root()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
}

void TestTaskStore::brokenFileListedNotFatal()
{
  TTaskStore store(Root());
  QString error;
  QCOMPARE(store.Register(QStringLiteral("Good"), Definition(), true, error), 0u);
  QCOMPARE(store.Register(QStringLiteral("Zed"), Definition(), true, error), 0u);
  // Written past the store as an unfinished document, so it cannot be parsed.
  WriteAll(Root() + QStringLiteral("/Broken.xml"), "<Task><Triggers>");
  std::vector<TStoredTask> tasks;
  QStringList folders;
  QCOMPARE(store.List(QString(), tasks, folders, error), 0u);
  QCOMPARE(tasks.size(), size_t(3));
  // Entries come in name order here: Broken, Good, Zed.
  QCOMPARE(tasks[0].Name, QStringLiteral("Broken"));
  QVERIFY(tasks[0].Broken());
  QVERIFY2(tasks[0].Error.startsWith(Root() + QStringLiteral("/Broken.xml, line 1")), qPrintable(tasks[0].Error));
  QCOMPARE(tasks[0].Status(), TWinTaskStatus::tsUnknown);
  QVERIFY(!tasks[1].Broken());
  QVERIFY(!tasks[2].Broken());
}

void TestTaskStore::foldersAsDirectories()
{
  TTaskStore store(Root());
  QString error;
  QCOMPARE(store.CreateFolder(QStringLiteral("\\A"), error), 0u);
  QCOMPARE(store.CreateFolder(QStringLiteral("\\a"), error), kAlreadyExists);
  // The path uses "a", but the folder keeps its on-disk spelling "A" from its creation.
  QCOMPARE(store.Register(QStringLiteral("\\a\\B\\T"), Definition(), true, error), 0u);
  QVERIFY(QFile::exists(Root() + QStringLiteral("/A/B/T.xml")));
  std::vector<TStoredTask> tasks;
  QStringList folders;
  QCOMPARE(store.List(QStringLiteral("\\A"), tasks, folders, error), 0u);
  QCOMPARE(folders, QStringList{QStringLiteral("B")});
  QCOMPARE(store.List(QStringLiteral("\\A\\B"), tasks, folders, error), 0u);
  QCOMPARE(tasks.size(), size_t(1));
  QCOMPARE(tasks[0].Path, QStringLiteral("\\A\\B\\T"));
  QCOMPARE(store.List(QStringLiteral("\\None"), tasks, folders, error), kFileNotFound);
  // The root folder of a store that holds nothing yet is there, and empty.
  QCOMPARE(TTaskStore(Root() + QStringLiteral("-new")).List(QStringLiteral("\\"), tasks, folders, error), 0u);
  QVERIFY(tasks.empty() && folders.isEmpty());
  // The successful List above left `error` alone, so it still holds the text of the failed "\None"
  // listing.
  QVERIFY2(error.startsWith(QStringLiteral("\\None: ")), qPrintable(error));
  // A folder that still holds a task is refused with the errno-based code.
  QCOMPARE(store.DeleteFolder(QStringLiteral("\\A\\B"), error), ErrnoResult(ENOTEMPTY));
  QCOMPARE(store.Delete(QStringLiteral("\\A\\B\\T"), error), 0u);
  QCOMPARE(store.DeleteFolder(QStringLiteral("\\a\\b"), error), 0u);
  QVERIFY(!QFileInfo::exists(Root() + QStringLiteral("/A/B")));
}

void TestTaskStore::runStateKeepsLiveInstancesOnly()
{
  TTaskStore store(Root());
  QString error;
  QCOMPARE(store.Register(QStringLiteral("T"), Definition(), true, error), 0u);
  // An instance is the process id, its start ticks and its process group; zero ticks would make
  // the check below meaningless.
  const TTaskInstance self{getpid(), ProcessStartTicks(getpid()), getpgrp()};
  QVERIFY(self.StartTicks != 0);
  // The same id with another start time is a later process that took over the number.
  const TTaskInstance reused{getpid(), self.StartTicks + 1, 0};
  const QDateTime when = QDateTime::fromSecsSinceEpoch(1806278400, Qt::UTC);
  QCOMPARE(store.ChangeState(
             QStringLiteral("T"),
             [&](TTaskRunState& s) {
               s.Instances = {self, reused};
               s.LastRun = when;
               // A run ended by a signal records kSignalBase ORed with the signal number.
               s.LastResult = kSignalBase | SIGKILL;
               s.MissedRuns = 4;
             },
             error),
           0u);
  TStoredTask t;
  QCOMPARE(store.Read(QStringLiteral("T"), t, error), 0u);
  // Reading drops `reused`: its process id is alive but its start time differs, so it no longer
  // names a running instance.
  QCOMPARE(t.State.Instances, std::vector<TTaskInstance>{self});
  QCOMPARE(t.State.LastRun, when);
  QCOMPARE(t.State.LastResult, kSignalBase | SIGKILL);
  QCOMPARE(t.State.MissedRuns, 4);
  // A live instance makes the task report Running.
  QCOMPARE(t.Status(), TWinTaskStatus::tsRunning);
}

void TestTaskStore::twoProcessesAtOnce()
{
  // Each process adds to the same counter many times and registers the same new names; with
  // the writes serialised no addition is lost and each name is created exactly once.
  TTaskStore store(Root());
  QString error;
  QCOMPARE(store.Register(QStringLiteral("Counter"), Definition(), true, error), 0u);
  constexpr int kRounds = 60;
  pid_t children[2];
  for (pid_t& child : children) {
    // Each child runs on its own copy of the store object; _exit skips the test framework's exit
    // handling in the copy of the test program.
    child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
      int created = 0;
      for (int i = 0; i < kRounds; ++i) {
        QString e;
        if (store.ChangeState(
              QStringLiteral("Counter"), [](TTaskRunState& s) { ++s.MissedRuns; }, e) != 0)
          _exit(100);
        // Both children try the same names Race0 to Race59; for each, one gets 0 and the other
        // kAlreadyExists.
        const uint32_t r = store.Register(QStringLiteral("Race%1").arg(i), Definition(), true, e);
        if (r != 0 && r != kAlreadyExists)
          _exit(101);
        created += r == 0;
      }
      // The exit status carries the count of names this child created, 0 to 60, which fits in its
      // 8 bits.
      _exit(created);
    }
  }
  int created = 0;
  for (const pid_t child : children) {
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    // The failure codes 100 and 101 exceed kRounds, so a failing child fails this check.
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) <= kRounds);
    created += WEXITSTATUS(status);
  }
  // Each name was created exactly once across both children.
  QCOMPARE(created, kRounds);
  TStoredTask t;
  QCOMPARE(store.Read(QStringLiteral("Counter"), t, error), 0u);
  // Two children times 60 additions each: 120, with none lost.
  QCOMPARE(t.State.MissedRuns, 2 * kRounds);
}

void TestTaskStore::resultTexts_data()
{
  QTest::addColumn<uint>("code");
  QTest::addColumn<QString>("text");
  QTest::newRow("not yet run") << uint(kTaskHasNotRun) << "The task has not yet run.";
  QTest::newRow("exit code") << 3u << "The program ended with exit code 3.";
  QTest::newRow("signal") << uint(kSignalBase | SIGKILL) << "The program was ended by signal 9 (Killed).";
  QTest::newRow("access") << uint(ErrnoResult(EACCES)) << "Access is denied.";
  QTest::newRow("exists") << uint(ErrnoResult(EEXIST)) << "Cannot create a file when that file already exists.";
  QTest::newRow("invalid") << uint(ErrnoResult(EINVAL)) << "The parameter is incorrect.";
  // An errno without a text of its own gets the system's message for that errno.
  QTest::newRow("other errno") << uint(ErrnoResult(ENOSPC)) << "No space left on device";
  QTest::newRow("service") << uint(kServiceNotRunning) << "The Task Scheduler service is not running.";
  // A code the table does not know is shown in hexadecimal.
  QTest::newRow("unknown") << 0x87654321u << "Error code 0x87654321";
}

void TestTaskStore::resultTexts()
{
  QFETCH(uint, code);
  QFETCH(QString, text);
  QCOMPARE(TaskResultText(code), text);
}

QTEST_GUILESS_MAIN(TestTaskStore)
#include "tst_taskstore.moc"
