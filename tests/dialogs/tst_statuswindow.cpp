// The status window of long scans: its three kinds of bar, "Cancel" by mouse and keyboard
// reaching a scan on another thread, the window without "Cancel", a second task in the open
// window, and long paths kept inside the window.

#include "ModalSteps.h"
#include "dialogs/ui/StatusWindow.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QWindow>

namespace {
enum TCancelWay { cwEsc, cwEnter, cwSpace, cwClick, cwCloseBox };
} // namespace

class TestStatusWindow : public QObject {
  Q_OBJECT
private slots:
  void bar_data();
  void bar();
  void cancelReachesTheScan_data();
  void cancelReachesTheScan();
  void withoutCancel();
  void secondTaskInTheOpenWindow();
  void longPathsFit();
};

void TestStatusWindow::bar_data()
{
  QTest::addColumn<int>("interval");
  QTest::addColumn<bool>("barShown");
  QTest::addColumn<int>("maximum"); // 0: runs continuously
  QTest::newRow("positive interval: running") << 100 << true << 0;
  QTest::newRow("negative interval: a bar at 0") << -1 << true << kStatusProgressMax;
  QTest::newRow("no interval: no bar") << 0 << false << kStatusProgressMax;
}

void TestStatusWindow::bar()
{
  QFETCH(int, interval);
  QFETCH(int, maximum);
  TStatusWindow w;
  w.ShowStatus(QPoint(100, 100), QStringLiteral("Scanning directories"), QStringLiteral("Searching for files"), true,
               interval);
  // Shown and back at once, not modal: the scan goes on while it is up.
  QVERIFY(w.isVisible());
  QVERIFY(!w.isModal());
  QCOMPARE(QApplication::activeModalWidget(), nullptr);
  QCOMPARE(w.windowTitle(), QStringLiteral("Scanning directories"));
  auto* bar = Child<QProgressBar>(&w, "pbProgress");
  QTEST(bar->isVisible(), "barShown");
  QCOMPARE(bar->maximum(), maximum);
  if (maximum > 0) {
    QCOMPARE(bar->value(), 0);
    w.Progress().SetProgress(250);
    QTRY_COMPARE(bar->value(), kStatusProgressMax);
  }
  QCOMPARE(Child<QLabel>(&w, "lbStatus")->text(), QStringLiteral("Searching for files"));
}

void TestStatusWindow::cancelReachesTheScan_data()
{
  QTest::addColumn<int>("way");
  QTest::newRow("Esc") << int(cwEsc);
  QTest::newRow("Enter on Cancel") << int(cwEnter);
  QTest::newRow("Space on Cancel") << int(cwSpace);
  QTest::newRow("click on Cancel") << int(cwClick);
  QTest::newRow("close box") << int(cwCloseBox);
}

void TestStatusWindow::cancelReachesTheScan()
{
  QFETCH(int, way);
  TStatusWindow w;
  w.ShowStatus(QPoint(100, 100), QStringLiteral("Scanning directories"), QStringLiteral("Searching for files"), true,
               50);
  QVERIFY(QTest::qWaitForWindowActive(&w));
  TStatusProgress& state = w.Progress();
  std::atomic<int> files{0};
  QThread* scan = QThread::create([&] {
    QElapsedTimer t;
    t.start();
    while (!state.Stopped() && t.elapsed() < 30000) {
      state.SetInfo(QStringLiteral("Found: %1 files").arg(++files));
      QThread::usleep(200);
    }
  });
  scan->start();
  auto* info = Child<QLabel>(&w, "lbInfo");
  QTRY_VERIFY(info->text().startsWith(QStringLiteral("Found: ")));

  auto* cancel = Child<QPushButton>(&w, "btCancel");
  QCOMPARE(QApplication::focusWidget(), cancel);
  switch (way) {
  case cwEsc:
    QTest::keyClick(&w, Qt::Key_Escape);
    break;
  case cwEnter:
    QTest::keyClick(cancel, Qt::Key_Return);
    break;
  case cwSpace:
    QTest::keyClick(cancel, Qt::Key_Space);
    break;
  case cwClick:
    QTest::mouseClick(cancel, Qt::LeftButton);
    break;
  case cwCloseBox:
    w.windowHandle()->close();
    break;
  }
  const bool ended = scan->wait(QDeadlineTimer(10000));
  if (!ended)
    state.Stop();
  scan->wait();
  delete scan;
  QVERIFY2(ended, "Cancel did not reach the scan");
  QVERIFY(w.Stopped());
  // The scan closes the window itself; until then it stays, and Cancel is spent.
  QVERIFY(w.isVisible());
  QVERIFY(!cancel->isEnabled());
  w.CloseStatus();
  QVERIFY(!w.isVisible());
}

void TestStatusWindow::withoutCancel()
{
  TStatusWindow with;
  with.ShowStatus(QPoint(100, 100), QStringLiteral("Scanning zip archive"), QStringLiteral("File: a.zip"), true, -1);
  TStatusWindow without;
  without.ShowStatus(QPoint(100, 300), QStringLiteral("Scanning zip archive"), QStringLiteral("File: a.zip"), false,
                     -1);
  QVERIFY(QTest::qWaitForWindowExposed(&without));
  QVERIFY(!Child<QPushButton>(&without, "btCancel")->isVisible());
  QCOMPARE(without.width(), with.width());
  QVERIFY2(without.height() < with.height(), "the window does not shrink without Cancel");

  // Nothing the user does stops a task that cannot be cancelled.
  without.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&without));
  QTest::keyClick(&without, Qt::Key_Escape);
  QTest::keyClick(&without, Qt::Key_Return);
  without.windowHandle()->close();
  QVERIFY(!without.Stopped());
  QVERIFY(without.isVisible());
}

void TestStatusWindow::secondTaskInTheOpenWindow()
{
  TStatusWindow w;
  w.ShowStatus(QPoint(100, 100), QStringLiteral("Scanning directories"), QStringLiteral("Searching for files"), true,
               50);
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  const QPoint where = w.pos();
  w.Progress().SetInfo(QStringLiteral("Found: 12 files"));
  QTest::keyClick(&w, Qt::Key_Escape);
  QVERIFY(w.Stopped());

  // Open already: the caption stays without a new title, the running bar stays, the window
  // stays where it is; the task starts afresh.
  w.ShowStatus(QPoint(400, 400), QString(), QStringLiteral("Scan for files in \"/backup/Run-2\""), true, -1);
  QVERIFY(!w.Stopped());
  QCOMPARE(w.windowTitle(), QStringLiteral("Scanning directories"));
  QCOMPARE(Child<QProgressBar>(&w, "pbProgress")->maximum(), 0);
  QCOMPARE(w.pos(), where);
  QTRY_COMPARE(Child<QLabel>(&w, "lbStatus")->text(), QStringLiteral("Scan for files in \"/backup/Run-2\""));
  QCOMPARE(Child<QLabel>(&w, "lbInfo")->text(), QString());
  QVERIFY(Child<QPushButton>(&w, "btCancel")->isEnabled());

  // A new title is taken.
  w.ShowStatus(QPoint(400, 400), QStringLiteral("Scanning zip archive"), QStringLiteral("File: a.zip"), false, 0);
  QCOMPARE(w.windowTitle(), QStringLiteral("Scanning zip archive"));
  QVERIFY(!Child<QPushButton>(&w, "btCancel")->isVisible());
}

void TestStatusWindow::longPathsFit()
{
  TStatusWindow w;
  const QString path = QStringLiteral("/media/anna/Backup drive/Savorix schedules/Documents weekly/"
                                      "2026-01-15 full backup/DrvE/Projects/Customer reports/Quarterly");
  w.ShowStatus(QPoint(100, 100), QStringLiteral("Scanning directories"),
               QStringLiteral("Scan for files in \"%1\"").arg(path), true, 50);
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  auto* status = Child<QLabel>(&w, "lbStatus");
  const QString shown = status->text();
  QVERIFY2(shown != QStringLiteral("Scan for files in \"%1\"").arg(path), qPrintable(shown));
  QVERIFY2(status->fontMetrics().horizontalAdvance(shown) <= status->width(), qPrintable(shown));
  // Folders go from the middle: the start of the text and the last folder stay readable.
  QVERIFY2(shown.startsWith(QStringLiteral("Scan for files in \"/media/")), qPrintable(shown));
  QVERIFY2(shown.endsWith(QStringLiteral("/Quarterly\"")), qPrintable(shown));

  // The same for texts that arrive later.
  w.Progress().SetStatus(path + QStringLiteral("/summary.docx.gze"));
  QTRY_VERIFY(status->text().endsWith(QStringLiteral("/summary.docx.gze")));
  QVERIFY(status->fontMetrics().horizontalAdvance(status->text()) <= status->width());
  // A short text stays as it is.
  w.Progress().SetStatus(QStringLiteral("/backup/a.txt"));
  QTRY_COMPARE(status->text(), QStringLiteral("/backup/a.txt"));
}

QTEST_MAIN(TestStatusWindow)
#include "tst_statuswindow.moc"
