// What the status window shows, fed from a scan on another thread: the scan never waits for the
// window, a flood of changes reaches the window as one, nothing set after a delivery is lost,
// and "Cancel" reaches the scan.

#include "dialogs/StatusProgress.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <climits>

class TestStatusProgress : public QObject {
  Q_OBJECT
private slots:
  void floodFromAThreadArrivesMerged();
  void changeAfterADeliveryIsNotLost();
  void progressIsClamped_data();
  void progressIsClamped();
  void stopReachesTheScanAndRestartClearsIt();
};

void TestStatusProgress::floodFromAThreadArrivesMerged()
{
  TStatusProgress state;
  int changed = 0;
  connect(&state, &TStatusProgress::Changed, this, [&] { ++changed; });
  constexpr int kFiles = 100000;
  // The window thread is busy (no event loop runs) while the scan reports every file: a scan
  // that waited for the window would never end.
  QThread* scan = QThread::create([&] {
    for (int i = 1; i <= kFiles; ++i) {
      state.SetStatus(QStringLiteral("/backup/run-%1").arg(i));
      state.SetInfo(QStringLiteral("Found: %1 files").arg(i));
      state.SetProgress(i * kStatusProgressMax / kFiles);
    }
  });
  scan->start();
  const bool ended = scan->wait(QDeadlineTimer(60000));
  if (!ended)
    scan->terminate();
  scan->wait();
  delete scan;
  QVERIFY2(ended, "the scan waited for the window thread");
  QCOMPARE(changed, 0);

  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  QCOMPARE(changed, 1);
  const TStatusSnapshot s = state.Snapshot();
  QCOMPARE(s.Status, QStringLiteral("/backup/run-%1").arg(kFiles));
  QCOMPARE(s.Info, QStringLiteral("Found: %1 files").arg(kFiles));
  QCOMPARE(s.Progress, kStatusProgressMax);
}

void TestStatusProgress::changeAfterADeliveryIsNotLost()
{
  TStatusProgress state;
  QStringList seen;
  // The window reads while it is told; a change made meanwhile must be told again.
  connect(&state, &TStatusProgress::Changed, this, [&] {
    seen << state.Snapshot().Status;
    if (seen.size() == 1)
      state.SetStatus(QStringLiteral("second"));
  });
  state.SetStatus(QStringLiteral("first"));
  QTRY_COMPARE(seen, QStringList({"first", "second"}));
  QCoreApplication::processEvents();
  QCOMPARE(seen.size(), 2);
}

void TestStatusProgress::progressIsClamped_data()
{
  QTest::addColumn<int>("value");
  QTest::addColumn<int>("shown");
  QTest::newRow("below the bar") << -1 << 0;
  QTest::newRow("far below") << INT_MIN << 0;
  QTest::newRow("start") << 0 << 0;
  QTest::newRow("inside") << 57 << 57;
  QTest::newRow("end") << kStatusProgressMax << kStatusProgressMax;
  QTest::newRow("beyond the bar") << kStatusProgressMax + 1 << kStatusProgressMax;
  QTest::newRow("far beyond") << INT_MAX << kStatusProgressMax;
}

void TestStatusProgress::progressIsClamped()
{
  QFETCH(int, value);
  TStatusProgress state;
  state.SetProgress(value);
  QTEST(state.Snapshot().Progress, "shown");
}

void TestStatusProgress::stopReachesTheScanAndRestartClearsIt()
{
  TStatusProgress state;
  state.Restart(QStringLiteral("Scanning"));
  state.SetInfo(QStringLiteral("Found: 3 files"));
  state.SetProgress(40);
  std::atomic<int> files{0};
  QThread* scan = QThread::create([&] {
    QElapsedTimer t;
    t.start();
    while (!state.Stopped() && t.elapsed() < 20000)
      ++files;
  });
  scan->start();
  QTRY_VERIFY(files.load() > 0);
  QVERIFY(scan->isRunning());
  state.Stop();
  QVERIFY(scan->wait(QDeadlineTimer(10000)));
  delete scan;
  QVERIFY(state.Stopped());

  state.Restart(QStringLiteral("Scanning again"));
  QVERIFY(!state.Stopped());
  const TStatusSnapshot s = state.Snapshot();
  QCOMPARE(s.Status, QStringLiteral("Scanning again"));
  QCOMPARE(s.Info, QString());
  QCOMPARE(s.Progress, 40);
}

QTEST_GUILESS_MAIN(TestStatusProgress)
#include "tst_statusprogress.moc"
