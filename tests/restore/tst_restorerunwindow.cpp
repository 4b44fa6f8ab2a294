// The restore run in the main window under the offscreen platform, with its dialogs answered as
// a user would: a whole-directory restore that gives the tree the headless run gives, the
// buttons while a run is under way, closing the window during a run, "Open selected file" and
// "View Restore log".

#include "ModalSteps.h"
#include "RestoreWindowTest.h"
#include "TestSupport.h"
#include "dialogs/ui/TextView.h"
#include "restore/RestoreRun.h"
#include "restore/ui/RestoreMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

// Runs the restore window tests in one shared temporary home, FHome. initTestCase builds the
// backup fixtures and the recording xdg-open once for every test. init removes only the per-test
// files, so the fixtures under fx stay in place between tests.
class TestRestoreRunWindow : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void init();
  void cleanup();
  void wholeDirectoryGivesTheTreeOfTheRun();
  void buttonsWhileRunning();
  void closingDuringARun();
  void aSingleSelectedFileFailsInOneErrorBox();
  void openSelectedFile_data();
  void openSelectedFile();
  void viewRestoreLog();

private:
  // Every fixture path goes through here, so all tests use the one tree under FHome/fx:
  // Fx("bk/a.txt") is FHome + "/fx/bk/a.txt".
  QString Fx(const QString& rel) const { return FHome.filePath("fx/" + rel); }
  void WriteIni(const QString& text);
  // Holds the fixtures under fx, the fake opener under bin, the marker files "opened" and
  // "opener-fails", and the restore ini and log that init removes.
  QTemporaryDir FHome;
};

namespace {
// The questions of a headless run, answered from a script.
class TScriptedQuestions : public TRestoreQuestions {
public:
  // Every question gets yes, like the window test answering "&Yes" when asked to create the
  // missing destination.
  bool Confirm(TQuestion, const QString&) override { return true; }
  TPasswordAnswer AskPassword(const QString&, bool, QString& password) override
  {
    // The same password the encrypted c.txt was packed with in initTestCase, so the headless run
    // decrypts it just as the window run does after the password is typed in.
    password = "geheim";
    return paOk;
  }
};

// Drops all progress output, so the headless run reports nothing while it compares trees.
class TSilentMonitor : public TRestoreMonitor {
public:
  void FileLabel(const QString&) override {}
  void Progress(int) override {}
  void CountText(const QString&) override {}
  void FileError(const QString&) override {}
};

// The controls that a run leaves enabled, and those it disables, by name.
QStringList EnabledOf(TRestoreMainForm& form, const QStringList& names)
{
  // The result keeps the order of names, so a literal list compared with it must follow kControls
  // order; during a run this gives {"btRestore", "btPause", "btLog"}.
  QStringList enabled;
  for (const QString& n : names)
    if (C<QWidget>(form, qPrintable(n))->isEnabled())
      enabled << n;
  return enabled;
}

// The order here is the order EnabledOf reports, and it is part of every expected list.
const QStringList kControls{"btRestore", "btPause", "btLog",  "cbTarget", "btTarget", "rbAlways",      "cbProtected",
                            "btQuit",    "btHelp",  "btInfo", "pgMain",   "lvFiles",  "cbResArchive"};

void WaitIdle(TRestoreMainForm& form)
{
  // QVERIFY in a void helper returns only from the helper, so on a timeout the failure is recorded
  // but the calling test goes on to its next line.
  QVERIFY(QTest::qWaitFor([&] { return !form.Restoring(); }, 30000));
}
} // namespace

void TestRestoreRunWindow::initTestCase()
{
  // The restore suite setup for FHome must succeed before any fixture is written into it.
  QVERIFY(StartRestoreSuite(FHome));

  // A backup folder: a plain file, a gzip file, an encrypted file in a sub-folder, a file two
  // levels down and an empty folder; and a script that must be shown, not run.
  QVERIFY(WriteAll(Fx("bk/a.txt"), "alpha"));
  // The src files are only inputs to pack; only what pack writes ends up in bk.
  QVERIFY(WriteAll(Fx("src/b.txt"), "beta"));
  QVERIFY(WriteAll(Fx("src/c.txt"), "gamma"));
  // b.txt is packed as gzip into bk; it appears in the list as b.txt.gz (see
  // openSelectedFile_data) and comes back as b.txt when unpacked.
  TToolResult r = RunSvFile({"pack", "--to", "gz", "-d", Fx("bk"), Fx("src/b.txt")});
  QVERIFY2(r.ExitCode == 0, r.Err.constData());
  // The encrypted c.txt lands in bk/sub, so a whole-directory run with sub-folders meets the
  // password dialog once.
  r = RunSvFile({"pack", "--to", "enc", "-d", Fx("bk/sub"), Fx("src/c.txt")}, "geheim");
  QVERIFY2(r.ExitCode == 0, r.Err.constData());
  // d.txt sits two levels down, under sub/deeper, so the restored tree needs both folders.
  QVERIFY(WriteAll(Fx("bk/sub/deeper/d.txt"), "delta"));
  // The ini of the first test sets EmptyDirs=0, so this folder is expected to be missing from its
  // output.
  QVERIFY(QDir().mkpath(Fx("bk/empty")));
  QVERIFY(WriteAll(Fx("bk/run.sh"), "#!/bin/sh\necho hi\n"));
  // run.sh gets execute bits here, which makes the later check meaningful: the copy that is opened
  // carries owner read and write only.
  QVERIFY(QFile::setPermissions(Fx("bk/run.sh"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                     QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                     QFile::ExeOther));

  // xdg-open stands in for the desktop: it records the file it is given.
  QVERIFY(WriteAll(FHome.filePath("bin/xdg-open"),
                   ("#!/bin/sh\nprintf %s \"$1\" > '" + FHome.filePath("opened") + "'\n"
                    "[ -f '" + FHome.filePath("opener-fails") + "' ] && { echo 'no handler for this type' >&2; exit 3; }\n"
                    "exit 0\n")
                     .toUtf8()));
  // Owner execute is enough, since the test process itself runs the script.
  QVERIFY(QFile::setPermissions(FHome.filePath("bin/xdg-open"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  // Putting FHome/bin first in PATH makes the recording script win over any xdg-open on the
  // system, for this process and every test after this one.
  qputenv("PATH", (FHome.filePath("bin") + ":" + qgetenv("PATH")).toLocal8Bit());
}

void TestRestoreRunWindow::init()
{
  // Each test starts with no ini, no restore log, no "opened" marker and no failure switch;
  // viewRestoreLog needs the log missing, and openSelectedFile waits for "opened" to appear.
  QFile::remove(RestoreIniName(FHome));
  QFile::remove(FHome.filePath("config/Savorix6/SvRestore.log"));
  QFile::remove(FHome.filePath("opened"));
  QFile::remove(FHome.filePath("opener-fails"));
}

void TestRestoreRunWindow::cleanup()
{
  // A step that never met its dialog is cancelled here, so it cannot answer a dialog in the next
  // test.
  CancelModalSteps();
}

void TestRestoreRunWindow::WriteIni(const QString& text)
{
  WriteRestoreIni(FHome, text);
}

void TestRestoreRunWindow::wholeDirectoryGivesTheTreeOfTheRun()
{
  // out-window does not exist yet, so the first dialog of the run is the question whether to
  // create it.
  const QString out = Fx("out-window");
  WriteIni("[Config]\nSource=" + Fx("bk") + "\nTarget=" + out + "\nMode=1\nSubDirs=1\nEmptyDirs=0\nUnpack=1\n");
  TRestoreMainForm form(QStringList{});
  // The gzip unpack box is checked on top of Unpack=1 in the ini, so b.txt.gz is restored as
  // b.txt.
  C<QCheckBox>(form, "GzUnPackCB")->setChecked(true);
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));

  QStringList dialogs;
  QString report;
  // Each step registers the next one before it answers its own dialog, so the following modal is
  // already awaited when it opens: create destination, then password, then the report box.
  auto create = OnNextModal([&](QWidget* dlg) {
    dialogs << MessageText(dlg);
    OnNextModal([&](QWidget* pw) {
      dialogs << pw->windowTitle() + ": " + Child<QLabel>(pw, "laPrompt")->text().section('\n', 0, 0).trimmed();
      // Records whether the password dialog offers to skip the file, which buttonsWhileRunning
      // later uses.
      dialogs << QString("Skip %1").arg(Child<QPushButton>(pw, "btSkip")->isVisible() ? "offered" : "not offered");
      OnNextModal([&](QWidget* box) {
        report = MessageText(box);
        box->close();
      });
      // The report step was armed above, before this Return answers the password dialog and the
      // run continues.
      QTest::keyClicks(Child<QLineEdit>(pw, "edPassword"), "geheim");
      QTest::keyClick(Child<QLineEdit>(pw, "edPassword"), Qt::Key_Return);
    });
    Click(dlg, "&Yes");
  });
  C<QPushButton>(form, "btRestore")->click();
  // The run is still going after click() returns; its dialogs are served by the steps while the
  // test waits below.
  QVERIFY(form.Restoring());
  // Waiting for both the report and the idle state keeps the later checks from reading a
  // half-finished tree.
  QVERIFY(QTest::qWaitFor([&] { return !report.isEmpty() && !form.Restoring(); }, 30000));
  QCOMPARE(dialogs, (QStringList{"Destination directory not found - create?",
                                 form.windowTitle() + ": To restore encrypted file:", "Skip offered"}));
  // Five files: a.txt, b.txt from the gzip file, run.sh, sub/c.txt decrypted and sub/deeper/d.txt.
  QCOMPARE(report, QString("5 of 5 files restored"));

  // The empty folder is gone: this run made it.
  const QStringList expected{"a.txt=alpha", "b.txt=beta",         "run.sh=#!/bin/sh\necho hi\n",
                             "sub/",        "sub/c.txt=gamma", "sub/deeper/",
                             "sub/deeper/d.txt=delta"};
  // Folders show as entries ending in "/"; there is no "empty/" because EmptyDirs=0.
  QCOMPARE(TreeContents(out), expected);

  // The headless run with the same options and answers gives the same tree.
  TRestoreRunOptions o;
  // The options mirror the window run: same source, gzip unpacking and sub-folders, but a fresh
  // destination.
  o.Mode = rmDirs;
  o.Source = Fx("bk");
  o.Destination = Fx("out-run");
  o.Selection.Forms.Gz = true;
  o.Selection.SubDirs = true;
  TScriptedQuestions questions;
  TSilentMonitor monitor;
  // The destination out-run is missing too, and Confirm's yes lets the run create it.
  TRestoreRun run(o, questions, monitor);
  run.Execute();
  // Comparing the two trees, not a literal list, means the window and the headless run must agree
  // entry for entry.
  QCOMPARE(TreeContents(Fx("out-run")), TreeContents(out));

  // The log replaced the previous one: the program line, the start, a line per file and the
  // summary.
  const QStringList log = QString::fromUtf8(ReadAll(form.SettingsFiles().LogName)).split('\n', Qt::SkipEmptyParts);
  // At least four lines: the program line, the start line, one or more file lines and the summary.
  QVERIFY(log.size() >= 4);
  QCOMPARE(log.at(0).section(' ', 0, 0), QString("SvRestore"));
  QVERIFY2(log.at(1).startsWith("  ==> Start: "), qPrintable(log.at(1)));
  QVERIFY(log.last().contains("No errors"));
  QCOMPARE(C<QPushButton>(form, "btRestore")->text(), QString("Restore"));
  // After the run the button reads "Restore" again, and the count label keeps the total of the
  // run.
  QCOMPARE(C<QLabel>(form, "laCount")->text(), QString("5 files restored"));
}

void TestRestoreRunWindow::buttonsWhileRunning()
{
  const QString out = Fx("out-states");
  // A file already in the destination makes the run ask its "not empty" question, a modal point
  // where the test can act while the run is under way.
  QVERIFY(WriteAll(out + "/old.txt", "old"));
  WriteIni("[Config]\nSource=" + Fx("bk") + "\nTarget=" + out + "\nMode=1\n");
  TRestoreMainForm form(QStringList{});
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  auto* restore = C<QPushButton>(form, "btRestore");
  auto* pause = C<QToolButton>(form, "btPause");
  // The idle enabled set is kept so the test can check that each run ends by restoring it.
  const QStringList idle = EnabledOf(form, kControls);
  QVERIFY(idle.contains("btRestore") && !idle.contains("btPause") && !idle.contains("cbResArchive"));

  // Stop while the run waits at its question ("not empty") answers it: nothing is restored.
  QStringList running;
  QString stopText;
  // While the question is open: snapshot the enabled controls, read the button text, then click
  // the button, now "Stop", which both stops the run and answers the question.
  auto asked = OnNextModal([&](QWidget*) {
    running = EnabledOf(form, kControls);
    stopText = restore->text();
    restore->click();
  });
  restore->click();
  WaitIdle(form);
  QVERIFY(asked->Ran);
  QCOMPARE(stopText, QString("Stop"));
  QCOMPARE(running, (QStringList{"btRestore", "btPause", "btLog"}));
  QCOMPARE(EnabledOf(form, kControls), idle);
  QCOMPARE(restore->text(), QString("Restore"));
  // Stopped before any file, so only the pre-existing old.txt is there.
  QCOMPARE(TreeContents(out), QStringList{"old.txt=old"});
  // Stopped before the first file: the log holds its two header lines.
  QCOMPARE(QString::fromUtf8(ReadAll(form.SettingsFiles().LogName)).split('\n', Qt::SkipEmptyParts).size(), 2);

  // Paused before the question is answered, the run holds at its first file until Continue.
  QString report;
  // Pause is clicked before "&Yes", so once answered the run holds at its first file.
  asked = OnNextModal([&](QWidget* dlg) {
    pause->click();
    Click(dlg, "&Yes");
  });
  restore->click();
  QVERIFY(QTest::qWaitFor([&] { return asked->Ran; }, 10000));
  // The short wait shows the run stays busy and writes nothing while paused.
  QTest::qWait(300);
  QVERIFY(form.Restoring());
  QCOMPARE(pause->toolTip(), QString("Continue"));
  QCOMPARE(TreeContents(out), QStringList{"old.txt=old"});
  // The encrypted file is skipped; the four others are restored.
  OnNextModal([&](QWidget* pw) {
    OnNextModal([&](QWidget* box) {
      report = MessageText(box);
      box->close();
    });
    Click(pw, "&Skip");
  });
  // The second click on the pause button continues the run, and its tooltip goes back to "Pause".
  pause->click();
  QCOMPARE(pause->toolTip(), QString("Pause"));
  QVERIFY(QTest::qWaitFor([&] { return !report.isEmpty() && !form.Restoring(); }, 30000));
  QCOMPARE(report, QString("4 of 5 files restored"));
  // Seven entries: old.txt, a.txt, b.txt (without Unpack its name is not asserted), run.sh, sub/,
  // sub/deeper/ and sub/deeper/d.txt; the skipped c.txt adds nothing, but d.txt still needs sub/.
  QCOMPARE(TreeContents(out).size(), 7);
  QCOMPARE(EnabledOf(form, kControls), idle);
  // Pause is disabled again once idle, as in the idle set taken earlier.
  QVERIFY(!pause->isEnabled());
}

void TestRestoreRunWindow::closingDuringARun()
{
  const QString out = Fx("out-close");
  QVERIFY(WriteAll(out + "/old.txt", "old"));
  WriteIni("[Config]\nSource=" + Fx("bk") + "\nTarget=" + out + "\nMode=1\n");
  TRestoreMainForm form(QStringList{});
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));

  // The run is paused at its first file: busy, with nothing on screen but the window.
  auto asked = OnNextModal([&](QWidget* dlg) {
    C<QToolButton>(form, "btPause")->click();
    Click(dlg, "&Yes");
  });
  C<QPushButton>(form, "btRestore")->click();
  // Waiting until no modal is open leaves the paused run with only the main window, so the close
  // below meets no other dialog.
  QVERIFY(QTest::qWaitFor([&] { return asked->Ran && !QApplication::activeModalWidget(); }, 10000));
  QVERIFY(form.Restoring());

  QStringList questions;
  bool runningAfterNo = false;
  // Answering "No" must leave the run going and the window shown.
  OnNextModal([&](QWidget* q1) {
    questions << MessageText(q1);
    Click(q1, "&No");
  });
  // close() returns false because the close is refused, whichever answer the stop question gets.
  QVERIFY(!form.close());
  QVERIFY(QTest::qWaitFor([&] { return questions.size() == 1 && !QApplication::activeModalWidget(); }, 10000));
  runningAfterNo = form.Restoring() && form.isVisible();
  // This time "Yes": close() still returns false, and the window hides only once the run has
  // stopped (next wait, up to 30 s).
  OnNextModal([&](QWidget* q2) {
    questions << MessageText(q2);
    Click(q2, "&Yes");
  });
  QVERIFY(!form.close());
  QVERIFY(QTest::qWaitFor([&] { return !form.isVisible(); }, 30000));
  QVERIFY(runningAfterNo);
  QCOMPARE(questions, (QStringList{"Stop the running restore?", "Stop the running restore?"}));
  QVERIFY(!form.Restoring());
  // The run stopped at its first file, so nothing was restored beside old.txt; the log file exists
  // all the same.
  QCOMPARE(TreeContents(out), QStringList{"old.txt=old"});
  QVERIFY(QFileInfo::exists(form.SettingsFiles().LogName));
}

void TestRestoreRunWindow::aSingleSelectedFileFailsInOneErrorBox()
{
  // A gzip head, then nothing that inflates.
  QVERIFY(WriteAll(Fx("bad/bad.txt.gz"), QByteArray("\x1f\x8b\x08\x00\0\0\0\0\0\x03", 10) + QByteArray(64, '\xff')));
  // The destination exists beforehand, so no create question opens before the error box.
  QVERIFY(QDir().mkpath(Fx("out-bad")));
  WriteIni("[Config]\nSource=" + Fx("bad") + "\nTarget=" + Fx("out-bad") + "\nMode=0\nUnpack=1\n");
  TRestoreMainForm form(QStringList{});
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  auto* list = C<QTreeView>(form, "lvFiles");
  // The list fills after the window shows; it waits for the single file before selecting it.
  QVERIFY(QTest::qWaitFor([&] { return list->model()->rowCount(list->rootIndex()) == 1; }, 5000));
  list->selectionModel()->setCurrentIndex(list->model()->index(0, 0, list->rootIndex()),
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  QStringList shown;
  std::shared_ptr<TModalStep> second;
  // The first dialog is recorded; the second step waits at most 1500 ms for any further dialog.
  OnNextModal([&](QWidget* box) {
    shown << box->windowTitle() + ": " + MessageText(box);
    // A report that repeated the error would come next.
    second = OnNextModal(
      [&](QWidget* more) {
        shown << more->windowTitle() + ": " + MessageText(more);
        more->close();
      },
      1500);
    box->close();
  });
  C<QPushButton>(form, "btRestore")->click();
  WaitIdle(form);
  // The second step exists only once the first box has opened; the 1700 ms wait below outlasts its
  // 1500 ms limit.
  QVERIFY(QTest::qWaitFor([&] { return second != nullptr; }, 10000));
  // Time for the second step to find a dialog, if one came.
  QTest::qWait(1700);
  // Exactly one dialog, and it is titled "Error"; the log counts one error and nothing reached the
  // destination.
  QCOMPARE(shown.size(), 1);
  QVERIFY2(shown.first().startsWith("Error: "), qPrintable(shown.first()));
  QVERIFY(QString::fromUtf8(ReadAll(form.SettingsFiles().LogName)).contains("(1 error)"));
  QCOMPARE(TreeContents(Fx("out-bad")), QStringList());
}

void TestRestoreRunWindow::openSelectedFile_data()
{
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("doubleClick");
  QTest::addColumn<bool>("openerFails");
  // The content is that of the copy xdg-open is given, compared with what it holds.
  QTest::addColumn<QString>("content"); // of the file opened
  QTest::addColumn<QString>("message"); // the message shown starts with the part before "|" and
                                       // ends with the one after it; empty for none
  QTest::newRow("script: shown, not run") << "run.sh" << false << false << "#!/bin/sh\necho hi\n"
                                          << "";
  // A double click on the gzip file opens the unpacked copy, whose content is "beta".
  QTest::newRow("double click on a gzip file") << "b.txt.gz" << true << false << "beta"
                                               << "";
  // With the switch file present the script still records the path before it exits 3, so "opened"
  // appears and the failure text comes back through the message.
  QTest::newRow("no program for the file") << "a.txt" << false << true << "alpha"
                                           << "File name association not found or invalid!\n|"
                                              "xdg-open\" reported a failure: no handler for this type";
}

void TestRestoreRunWindow::openSelectedFile()
{
  QFETCH(QString, name);
  QFETCH(bool, doubleClick);
  QFETCH(bool, openerFails);
  QFETCH(QString, content);
  QFETCH(QString, message);
  // The switch is written before the window exists, so it is there before xdg-open can run.
  if (openerFails)
    QVERIFY(WriteAll(FHome.filePath("opener-fails"), ""));
  // Mode=0 and no Target: opening needs no destination.
  WriteIni("[Config]\nSource=" + Fx("bk") + "\nMode=0\nUnpack=1\n");
  TRestoreMainForm form(QStringList{});
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  auto* list = C<QTreeView>(form, "lvFiles");
  auto* open = C<QPushButton>(form, "btOpenFile");
  // Open stays disabled until a file is selected.
  QVERIFY(!open->isEnabled());
  QModelIndex index;
  QVERIFY(QTest::qWaitFor(
    [&] {
      // The list is scanned by the shown name; if several rows matched, the last one would be
      // kept.
      for (int r = 0; r < list->model()->rowCount(list->rootIndex()); ++r)
        if (list->model()->index(r, 0, list->rootIndex()).data().toString() == name)
          index = list->model()->index(r, 0, list->rootIndex());
      return index.isValid();
    },
    5000));
  list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  QVERIFY(open->isEnabled());

  QString shown;
  // The box step is armed only when a message is expected.
  if (!message.isEmpty())
    OnNextModal([&](QWidget* box) {
      shown = MessageText(box);
      box->close();
    });
  // Emitting the signal runs the same handler a double click would, without mouse events on an
  // offscreen window.
  if (doubleClick)
    emit list->doubleClicked(index);
  else
    open->click();
  QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(FHome.filePath("opened")); }, 20000));
  const QString opened = QString::fromUtf8(ReadAll(FHome.filePath("opened")));
  // What opens is a copy in the window's viewing folder, never the file in the backup folder.
  QCOMPARE(QFileInfo(opened).path(), form.ViewingFolder());
  QCOMPARE(QString::fromUtf8(ReadAll(opened)), content);
  // The mask keeps all permission flags; the copy must have exactly owner read and write, so
  // run.sh is not executable there and no one else may read it.
  QCOMPARE(QFile::permissions(opened) & 0x7777, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
  if (!message.isEmpty())
    QVERIFY(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 15000));
  // With no message both sections are empty and any text passes; otherwise the text starts with
  // "File name association not found or invalid!\n" and ends with the opener's stderr.
  QVERIFY2(shown.startsWith(message.section('|', 0, 0)) && shown.endsWith(message.section('|', 1)), qPrintable(shown));
  // Opening is no restore: the restore log stays as it was.
  QVERIFY(!QFileInfo::exists(form.SettingsFiles().LogName));
}

void TestRestoreRunWindow::viewRestoreLog()
{
  // Mode=1 without a target is enough for the log button.
  WriteIni("[Config]\nSource=" + Fx("bk") + "\nMode=1\n");
  TRestoreMainForm form(QStringList{});
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  const QString log = form.SettingsFiles().LogName;
  QString missing;
  OnNextModal([&](QWidget* box) {
    missing = MessageText(box);
    box->close();
  });
  C<QPushButton>(form, "btLog")->click();
  // The message names the full log path taken from the settings.
  QCOMPARE(missing, "Log file not found: " + log);

  QString error;
  // A four-line log whose last line is the error the viewer must show.
  QVERIFY(WriteRestoreLog(log, {"SvRestore (6.0.1.7)", "  ==> Start: today", "Restore: a.txt to /x", "  *** Decryption failed"},
                          error));
  C<QPushButton>(form, "btLog")->click();
  QWidget* viewer = nullptr;
  // The viewer is found among the top-level widgets by its title: the window title plus the log
  // path in brackets.
  QVERIFY(QTest::qWaitFor(
    [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == form.windowTitle() + " [" + log + "]")
          viewer = w;
      return viewer != nullptr;
    },
    5000));
  auto* text = viewer->findChild<TTextView*>();
  QVERIFY(text);
  // The check retries until the view's text holds the error line or the default timeout passes.
  QTRY_VERIFY(text->Store().Text().contains("  *** Decryption failed"));
  viewer->close();
}

QTEST_MAIN(TestRestoreRunWindow)
#include "tst_restorerunwindow.moc"
