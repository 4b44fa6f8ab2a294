// The restore run on a thread of its own, as the main window drives it: questions come to the
// owner's thread and their answers go back while the run waits; Stop answers a waiting
// question; what the run shows arrives merged, at most about 30 times a second, and all of it
// before the end.

#include "TestSupport.h"
#include "restore/RestoreRunThread.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

class TestRestoreRunThread : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void answersReachTheRun_data();
  void answersReachTheRun();
  void stopAnswersTheWaitingQuestion();
  void destroyedWhileTheRunWaits();
  void displayIsMergedAndComplete();
  void displayOfABusyRunIsMerged();

private:
  TRestoreRunOptions Options(const QString& source, const QString& destination) const;
  QTemporaryDir FDir;
};


void TestRestoreRunThread::initTestCase()
{
  QVERIFY(WriteAll(FDir.filePath("bk/a.txt"), "alpha"));
  QVERIFY(WriteAll(FDir.filePath("bk/sub/b.txt"), "beta"));
  QVERIFY(WriteAll(FDir.filePath("plain/c.txt"), "gamma"));
  const TToolResult enc = RunSvFile({"pack", "--to", "enc", "-d", FDir.filePath("secret"), FDir.filePath("plain/c.txt")},
                                    "geheim");
  QVERIFY2(enc.ExitCode == 0, enc.Err.constData());
  QVERIFY(QFile::exists(FDir.filePath("secret/c.txt.enc")));
  for (int i = 0; i < 400; ++i)
    QVERIFY(WriteAll(FDir.filePath("many/f%1.txt").arg(i, 3, 10, QLatin1Char('0')), QByteArray::number(i)));
}

TRestoreRunOptions TestRestoreRunThread::Options(const QString& source, const QString& destination) const
{
  TRestoreRunOptions o;
  o.Mode = rmDirs;
  o.Source = FDir.filePath(source);
  o.Destination = FDir.filePath(destination);
  o.Selection.SubDirs = true;
  o.Overwrite.Mode = omAlways;
  o.ProgramLine = "SvRestore (6.0.1.7)";
  return o;
}

void TestRestoreRunThread::answersReachTheRun_data()
{
  QTest::addColumn<QString>("source");
  QTest::addColumn<bool>("existing");   // the destination exists and is not empty
  QTest::addColumn<QStringList>("answers"); // "yes", "no", "pw:TEXT", "skip", "cancel", in the order asked
  QTest::addColumn<QStringList>("asked");   // "confirm" or "password+skip" / "password", in order
  QTest::addColumn<QStringList>("tree");    // the destination afterwards, without "old.txt"
  QTest::newRow("create: yes") << "bk" << false << QStringList{"yes"} << QStringList{"confirm"}
                               << QStringList{"a.txt=alpha", "sub/", "sub/b.txt=beta"};
  QTest::newRow("create: no") << "bk" << false << QStringList{"no"} << QStringList{"confirm"} << QStringList();
  QTest::newRow("not empty: yes") << "bk" << true << QStringList{"yes"} << QStringList{"confirm"}
                                  << QStringList{"a.txt=alpha", "sub/", "sub/b.txt=beta"};
  QTest::newRow("not empty: no") << "bk" << true << QStringList{"no"} << QStringList{"confirm"} << QStringList();
  QTest::newRow("password") << "secret" << false << QStringList{"yes", "pw:geheim"}
                            << QStringList{"confirm", "password+skip"} << QStringList{"c.txt=gamma"};
  QTest::newRow("wrong password, then the right one")
    << "secret" << false << QStringList{"yes", "pw:falsch", "pw:geheim"}
    << QStringList{"confirm", "password+skip", "password+skip"} << QStringList{"c.txt=gamma"};
  QTest::newRow("skip") << "secret" << false << QStringList{"yes", "skip"} << QStringList{"confirm", "password+skip"}
                        << QStringList();
}

void TestRestoreRunThread::answersReachTheRun()
{
  QFETCH(QString, source);
  QFETCH(bool, existing);
  QFETCH(QStringList, answers);
  QFETCH(QStringList, asked);
  QFETCH(QStringList, tree);
  const QString dest = QString("out-%1").arg(QTest::currentDataTag()).replace(' ', '_').remove(':').remove(',');
  if (existing)
    QVERIFY(WriteAll(FDir.filePath(dest + "/old.txt"), "old"));

  TRestoreRunThread run;
  QStringList seen;
  connect(&run, &TRestoreRunThread::Asked, this, [&](const TRestoreRunThread::TAsked& a) {
    QVERIFY(run.Waiting(a.Serial));
    seen << (a.Kind == TRestoreRunThread::TAsked::akConfirm ? QString("confirm")
                                                            : QString(a.OfferSkip ? "password+skip" : "password"));
    const QString answer = answers.value(seen.size() - 1, "cancel");
    if (a.Kind == TRestoreRunThread::TAsked::akConfirm)
      run.AnswerConfirm(a.Serial, answer == "yes");
    else if (answer.startsWith("pw:"))
      run.AnswerPassword(a.Serial, TRestoreQuestions::paOk, answer.mid(3));
    else
      run.AnswerPassword(a.Serial, answer == "skip" ? TRestoreQuestions::paSkip : TRestoreQuestions::paCancel, {});
    // Answered once: a second answer to the same question is not taken.
    QVERIFY(!run.Waiting(a.Serial));
    run.AnswerConfirm(a.Serial, false);
  });
  QSignalSpy finished(&run, &TRestoreRunThread::Finished);
  QVERIFY(run.Start(Options(source, dest)));
  QVERIFY(run.Running());
  QVERIFY(!run.Start(Options(source, dest)));
  QVERIFY(finished.wait(20000));
  QVERIFY(!run.Running());
  QCOMPARE(seen, asked);
  QStringList got = TreeContents(FDir.filePath(dest));
  got.removeAll("old.txt=old");
  QCOMPARE(got, tree);
  QVERIFY(!run.Log().isEmpty());
}

void TestRestoreRunThread::stopAnswersTheWaitingQuestion()
{
  QVERIFY(WriteAll(FDir.filePath("stopped/old.txt"), "old"));
  TRestoreRunThread run;
  int serial = 0;
  connect(&run, &TRestoreRunThread::Asked, this, [&](const TRestoreRunThread::TAsked& a) { serial = a.Serial; });
  QSignalSpy finished(&run, &TRestoreRunThread::Finished);
  QVERIFY(run.Start(Options("bk", "stopped")));
  QTRY_VERIFY(serial != 0);
  QVERIFY(run.Waiting(serial));
  run.Stop();
  QVERIFY(!run.Waiting(serial));
  QVERIFY(finished.wait(10000));
  // The answer that comes too late changes nothing.
  run.AnswerConfirm(serial, true);
  QCOMPARE(TreeContents(FDir.filePath("stopped")), QStringList{"old.txt=old"});
}

void TestRestoreRunThread::destroyedWhileTheRunWaits()
{
  QVERIFY(WriteAll(FDir.filePath("dropped/old.txt"), "old"));
  bool asked = false;
  {
    TRestoreRunThread run;
    connect(&run, &TRestoreRunThread::Asked, this, [&] { asked = true; });
    QVERIFY(run.Start(Options("bk", "dropped")));
    QTRY_VERIFY(asked);
  }
  QCOMPARE(TreeContents(FDir.filePath("dropped")), QStringList{"old.txt=old"});
}

void TestRestoreRunThread::displayIsMergedAndComplete()
{
  TRestoreRunThread run;
  connect(&run, &TRestoreRunThread::Asked, this,
          [&](const TRestoreRunThread::TAsked& a) { run.AnswerConfirm(a.Serial, true); });
  int displays = 0;
  QString count;
  bool afterEnd = false;
  QElapsedTimer clock;
  connect(&run, &TRestoreRunThread::Display, this, [&](const TRestoreRunThread::TShown& s) {
    ++displays;
    if (s.CountText)
      count = *s.CountText;
  });
  connect(&run, &TRestoreRunThread::Finished, this, [&] { afterEnd = true; });
  clock.start();
  QVERIFY(run.Start(Options("many", "many-out")));
  QTRY_VERIFY_WITH_TIMEOUT(afterEnd, 60000);
  const qint64 elapsed = clock.elapsed();
  // 400 files: each sets the label and the count at least once.
  QVERIFY2(displays <= elapsed / TRestoreRunThread::kDisplayIntervalMs + 3,
           qPrintable(QString("%1 displays in %2 ms").arg(displays).arg(elapsed)));
  QVERIFY(displays >= 1);
  // The last count the run showed has arrived before Finished.
  QCOMPARE(count, QString("400 files restored"));
}

void TestRestoreRunThread::displayOfABusyRunIsMerged()
{
  // A run that reports all the time, from its own thread: the owner gets at most one display
  // every 33 ms, the last with what was shown last, and every file error.
  TRestoreRunThread run;
  TRestoreMonitor& monitor = run;
  int displays = 0;
  QString count;
  int progress = -1;
  QStringList errors;
  connect(&run, &TRestoreRunThread::Display, this, [&](const TRestoreRunThread::TShown& s) {
    ++displays;
    if (s.CountText)
      count = *s.CountText;
    if (s.Progress)
      progress = *s.Progress;
    errors << s.FileErrors;
  });
  QElapsedTimer clock;
  clock.start();
  std::atomic<int> last{0};
  std::thread busy([&] {
    // A change about every 0.2 ms for half a second.
    QElapsedTimer running;
    running.start();
    int i = 0;
    while (running.elapsed() < 500) {
      ++i;
      monitor.CountText(QString::number(i));
      monitor.Progress(i % 101);
      if (i % 500 == 0)
        monitor.FileError(QString("error %1").arg(i));
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    last = i;
  });
  QTRY_VERIFY_WITH_TIMEOUT(last > 0 && count == QString::number(last), 20000);
  busy.join();
  const qint64 elapsed = clock.elapsed();
  QVERIFY2(last > 500, qPrintable(QString::number(last)));
  QVERIFY2(displays <= elapsed / TRestoreRunThread::kDisplayIntervalMs + 3,
           qPrintable(QString("%1 displays in %2 ms").arg(displays).arg(elapsed)));
  QCOMPARE(progress, last % 101);
  QStringList expected;
  for (int i = 500; i <= last; i += 500)
    expected << QString("error %1").arg(i);
  QCOMPARE(errors, expected);
}

QTEST_GUILESS_MAIN(TestRestoreRunThread)
#include "tst_restorerunthread.moc"
