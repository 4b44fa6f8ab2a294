// A selection run on a thread of its own for the status window: what the window shows while it
// runs, its "Cancel" reaching the selection in the middle of a scan, and the end of the window
// while a scan still runs.

#include "TestSupport.h"
#include "dialogs/StatusProgress.h"
#include "restore/SelectionScan.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>

namespace {

// Holds a scan at the `at`-th folder it reports (1 the first) until the test opens the gate or
// the status window's Cancel is pressed; what the scan reports passes through to the real
// monitor.
class TGateMonitor : public TScanMonitor {
public:
  TGateMonitor(TScanMonitor& inner, const TStatusProgress& progress, std::atomic<bool>& open,
               std::atomic<bool>& reached, int at = 1)
    : FInner(inner), FProgress(progress), FOpen(open), FReached(reached), FAt(at)
  {}
  void ScanProgress(const QString& folder, int listed) override
  {
    FInner.ScanProgress(folder, listed);
    if (++FCalls != FAt)
      return;
    FReached = true;
    while (!FOpen && !FProgress.Stopped())
      QThread::msleep(2);
  }
  bool ScanStopped() override { return FInner.ScanStopped(); }

private:
  TScanMonitor& FInner;
  const TStatusProgress& FProgress;
  std::atomic<bool>& FOpen;
  std::atomic<bool>& FReached;
  const int FAt;
  int FCalls = 0;
};

} // namespace

class TestSelectionScan : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void scanRunsOffTheCallersThread();
  void cancelEndsTheScanInTheMiddle();
  void endingTheWindowStopsARunningScan();
  void foundText_data();
  void foundText();

private:
  QTemporaryDir FDir;
  QString FRoot;
};

void TestSelectionScan::initTestCase()
{
  // Three files in the top folder and one in each of three sub-folders.
  FRoot = FDir.filePath("backup");
  for (const char* name : {"a.txt", "b.txt", "c.txt", "s1/d.txt", "s2/e.txt", "s3/f.txt"})
    QVERIFY(WriteAll(FRoot + "/" + name, "x"));
}

void TestSelectionScan::scanRunsOffTheCallersThread()
{
  TStatusProgress progress;
  TSelectionScan scan(progress);
  QSignalSpy finished(&scan, &TSelectionScan::Finished);
  std::atomic<bool> open{false}, reached{false};
  QThread* scanThread = nullptr;
  QVERIFY(scan.Start([&](TScanMonitor& m) {
    scanThread = QThread::currentThread();
    TGateMonitor gate(m, progress, open, reached);
    return SelectWholeDirectory(FRoot, TSelectionOptions(), gate);
  }));
  QVERIFY(QTest::qWaitFor([&] { return reached.load(); }, 5000));
  // The first folder as the window shows it, while the scan waits there.
  QVERIFY(scan.Running());
  QCOMPARE(progress.Snapshot().Status, QString("Scan for files in \"%1\"").arg(FRoot));
  QCOMPARE(progress.Snapshot().Info, QString("Found: 0 files"));
  // One scan at a time.
  QVERIFY(!scan.Start([](TScanMonitor&) { return TRestoreSelection(); }));
  open = true;
  QVERIFY(finished.wait(5000));
  QVERIFY(scanThread != QThread::currentThread());
  QVERIFY(!scan.Running());
  const TRestoreSelection s = scan.TakeResult();
  QVERIFY(!s.Cancelled);
  QCOMPARE(s.FileCount(), 6);
  QCOMPARE(finished.size(), 1);
}

void TestSelectionScan::cancelEndsTheScanInTheMiddle()
{
  TStatusProgress progress;
  TSelectionScan scan(progress);
  QSignalSpy finished(&scan, &TSelectionScan::Finished);
  std::atomic<bool> open{false}, reached{false};
  // Held when it comes to the first sub-folder, with the top folder's files listed.
  scan.Start([&](TScanMonitor& m) {
    TGateMonitor gate(m, progress, open, reached, 2);
    return SelectWholeDirectory(FRoot, TSelectionOptions(), gate);
  });
  QVERIFY(QTest::qWaitFor([&] { return reached.load(); }, 5000));
  QCOMPARE(progress.Snapshot().Info, QString("Found: 3 files"));
  // The status window's Cancel.
  progress.Stop();
  QVERIFY(finished.wait(5000));
  const TRestoreSelection s = scan.TakeResult();
  QVERIFY(s.Cancelled);
  // The top folder's files, none of the sub-folders'.
  QCOMPARE(s.FileCount(), 3);
  QCOMPARE(s.Folders.size(), size_t(1));
}

void TestSelectionScan::endingTheWindowStopsARunningScan()
{
  TStatusProgress progress;
  std::atomic<bool> open{false}, reached{false}, cancelled{false};
  {
    TSelectionScan scan(progress);
    scan.Start([&](TScanMonitor& m) {
      TGateMonitor gate(m, progress, open, reached);
      TRestoreSelection s = SelectWholeDirectory(FRoot, TSelectionOptions(), gate);
      cancelled = s.Cancelled;
      return s;
    });
    QVERIFY(QTest::qWaitFor([&] { return reached.load(); }, 5000));
  }
  // The scan had ended when the object went, and it ended as cancelled.
  QVERIFY(cancelled);
  QVERIFY(progress.Stopped());
}

void TestSelectionScan::foundText_data()
{
  QTest::addColumn<int>("listed");
  QTest::addColumn<QString>("text");
  QTest::newRow("nothing yet counts from 0") << 0 << "Found: 0 files";
  QTest::newRow("one") << 1 << "Found: 1 file";
  QTest::newRow("several") << 42 << "Found: 42 files";
}

void TestSelectionScan::foundText()
{
  QFETCH(int, listed);
  QFETCH(QString, text);
  QCOMPARE(FoundText(listed), text);
}

QTEST_GUILESS_MAIN(TestSelectionScan)
#include "tst_selectionscan.moc"
