// The rotation of backup schedules day by day: which folders each day's runs go to over weeks,
// with missed days and weeks, repeats on one day, and failed runs, against the folder names a
// correct rotation gives. A weekly schedule's week stays in one cycle beside its own full
// backup, and each new week goes to the next cycle however much was missed.

#include "planner/Rotation.h"

#include <QtTest>

namespace {

// One token a calendar day from the first date:
//   "-" no start; "ok" a start whose runs succeed; "fail" a start whose first run fails;
//   "fail2" a start whose second run fails; "ok+again" a start, then one more that day
//   which the user confirms as a repeat.
// The result, one token a day: "-", "wait" (the first start weekday is still to come), the run
// folders joined by "+", a failed run marked with "!", a repeat after "/".
QString Simulate(TSchedTask s, const QDate& first, const QString& days)
{
  QStringList out;
  QDate day = first;
  for (const QString& token : days.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    if (token == QLatin1String("-")) {
      out.append(token);
      day = day.addDays(1);
      continue;
    }
    const int failAt = token == QLatin1String("fail") ? 0 : token == QLatin1String("fail2") ? 1 : -1;
    auto runOnce = [&](bool repeat) {
      const TRotation r = PlanRotation(s, day, repeat);
      if (r.Outcome == TRotationOutcome::NotYetStarted)
        return QStringLiteral("wait");
      if (r.Outcome == TRotationOutcome::AlreadyDone)
        return QStringLiteral("done");
      QStringList dirs;
      for (int i = 0; i < r.Launches.size(); ++i) {
        const TLaunch& l = r.Launches.at(i);
        if (i == failAt) {
          dirs.append(l.Dir + QLatin1Char('!'));
          break;
        }
        dirs.append(l.Dir);
        s.NextCyc = l.After.NextCyc;
        s.LastFull = l.After.LastFull;
        s.LastDay = l.After.LastDay;
      }
      return dirs.join(QLatin1Char('+'));
    };
    QString result = runOnce(false);
    if (token == QLatin1String("ok+again")) {
      // Without the user's yes a second start that day runs nothing.
      if (PlanRotation(s, day, false).Outcome != TRotationOutcome::AlreadyDone)
        return QStringLiteral("second start on %1 not refused").arg(day.toString(Qt::ISODate));
      result += QLatin1Char('/') + runOnce(true);
    }
    out.append(result);
    day = day.addDays(1);
  }
  return out.join(QLatin1Char(' '));
}

TSchedTask Schedule(int cycles, int steps, int firstDay, bool diff)
{
  TSchedTask s;
  s.SName = QStringLiteral("s");
  s.Cycles = cycles;
  s.Steps = steps;
  s.FirstDay = firstDay;
  s.Diff = diff;
  return s;
}

QString Repeat(const QString& token, int n)
{
  return QStringList(n, token).join(QLatin1Char(' '));
}

const QDate kMonday(2026, 1, 5);

} // namespace

class TestRotation : public QObject {
  Q_OBJECT
private slots:
  void days_data();
  void days();
  void stateStored();
  void dayNumber();
};

void TestRotation::days_data()
{
  QTest::addColumn<int>("cycles");
  QTest::addColumn<int>("steps");
  QTest::addColumn<int>("firstDay");
  QTest::addColumn<bool>("diff");
  QTest::addColumn<QDate>("first");
  QTest::addColumn<QString>("days");
  QTest::addColumn<QString>("expected");

  const QString week1D = QStringLiteral("Mo1F Tu1D We1D Th1D Fr1D Sa1D Su1D");
  const QString week2D = QStringLiteral("Mo2F Tu2D We2D Th2D Fr2D Sa2D Su2D");
  QTest::newRow("weekly, every day, back to cycle 1")
    << 2 << 7 << 1 << true << kMonday << Repeat(QStringLiteral("ok"), 15)
    << week1D + QLatin1Char(' ') + week2D + QStringLiteral(" Mo1F");
  QTest::newRow("weekly, a missed Wednesday keeps the week in step")
    << 2 << 7 << 1 << false << kMonday << QStringLiteral("ok ok - ok ok ok ok ok ok")
    << QStringLiteral("Mo1F Tu1I - Th1I Fr1I Sa1I Su1I Mo2F Tu2I");
  QTest::newRow("weekly, added on a Wednesday, waits for Monday")
    << 2 << 7 << 1 << true << kMonday.addDays(2) << QStringLiteral("ok ok ok ok ok ok ok")
    << QStringLiteral("wait wait wait wait wait Mo1F Tu1D");
  QTest::newRow("weekly, cycle starting on Wednesday")
    << 2 << 7 << 3 << false << kMonday << Repeat(QStringLiteral("ok"), 11)
    << QStringLiteral("wait wait We1F Th1I Fr1I Sa1I Su1I Mo1I Tu1I We2F Th2I");
  QTest::newRow("weekly, missed start weekday: full of the cycle first")
    << 2 << 7 << 1 << true << kMonday << Repeat(QStringLiteral("ok"), 7) + QStringLiteral(" - ok ok")
    << week1D + QStringLiteral(" - Mo2F+Tu2D We2D");
  QTest::newRow("weekly, failed catch-up full: no partial, again next day")
    << 2 << 7 << 1 << true << kMonday << Repeat(QStringLiteral("ok"), 7) + QStringLiteral(" - fail ok ok")
    << week1D + QStringLiteral(" - Mo2F! Mo2F+We2D Th2D");
  QTest::newRow("weekly, catch-up done but the partial failed: no second full")
    << 2 << 7 << 1 << true << kMonday << Repeat(QStringLiteral("ok"), 7) + QStringLiteral(" - fail2 ok")
    << week1D + QStringLiteral(" - Mo2F+Tu2D! We2D");
  QTest::newRow("weekly, missed weeks go on with the next cycle")
    << 3 << 7 << 1 << true << kMonday
    << QStringLiteral("ok ok - - - - - ") + Repeat(QStringLiteral("-"), 14) + QStringLiteral(" - - - ok ok - - ok")
    << QStringLiteral("Mo1F Tu1D - - - - - ") + Repeat(QStringLiteral("-"), 14) +
         QStringLiteral(" - - - Mo2F+Th2D Fr2D - - Mo3F");
  QTest::newRow("weekly, repeat on the same day reruns its step")
    << 2 << 7 << 1 << true << kMonday << QStringLiteral("ok ok+again ok") << QStringLiteral("Mo1F Tu1D/Tu1D We1D");
  QTest::newRow("weekly, repeat of the full")
    << 2 << 7 << 1 << true << kMonday << QStringLiteral("ok+again ok") << QStringLiteral("Mo1F/Mo1F Tu1D");
  // Eight weeks of working days: a missed Monday, a missed Wednesday, a missed week, and a
  // catch-up full that failed once.
  const QString workWeek = QStringLiteral("ok ok ok ok ok - -");
  QTest::newRow("weekly, eight weeks of working days")
    << 3 << 7 << 1 << true << kMonday
    << QStringList{workWeek,
                   workWeek,
                   QStringLiteral("- ok ok ok ok - -"),
                   workWeek,
                   QStringLiteral("ok ok - ok ok - -"),
                   Repeat(QStringLiteral("-"), 7),
                   QStringLiteral("- fail ok ok ok - -"),
                   workWeek}
         .join(QLatin1Char(' '))
    << QStringList{QStringLiteral("Mo1F Tu1D We1D Th1D Fr1D - -"),    QStringLiteral("Mo2F Tu2D We2D Th2D Fr2D - -"),
                   QStringLiteral("- Mo3F+Tu3D We3D Th3D Fr3D - -"),  QStringLiteral("Mo1F Tu1D We1D Th1D Fr1D - -"),
                   QStringLiteral("Mo2F Tu2D - Th2D Fr2D - -"),       Repeat(QStringLiteral("-"), 7),
                   QStringLiteral("- Mo3F! Mo3F+We3D Th3D Fr3D - -"), QStringLiteral("Mo1F Tu1D We1D Th1D Fr1D - -")}
         .join(QLatin1Char(' '));
  QTest::newRow("numbered, 5 steps, 2 cycles")
    << 2 << 5 << 1 << true << kMonday << Repeat(QStringLiteral("ok"), 11)
    << QStringLiteral("Bu01F Bu02D Bu03D Bu04D Bu05D Bu06F Bu07D Bu08D Bu09D Bu10D Bu01F");
  QTest::newRow("numbered, missed days do not matter")
    << 2 << 3 << 1 << false << kMonday << QStringLiteral("ok - - ok ok - ok ok")
    << QStringLiteral("Bu01F - - Bu02I Bu03I - Bu04F Bu05I");
  QTest::newRow("numbered, repeat steps back, also from step 1 to the last")
    << 1 << 3 << 1 << true << kMonday << QStringLiteral("ok ok+again ok+again ok")
    << QStringLiteral("Bu01F Bu02D/Bu02D Bu03D/Bu03D Bu01F");
  QTest::newRow("numbered, a failed start is retried")
    << 2 << 4 << 1 << true << kMonday << QStringLiteral("ok fail ok") << QStringLiteral("Bu01F Bu02D! Bu02D");
  QTest::newRow("numbered, 100 steps in total have three digits")
    << 20 << 5 << 1 << true << kMonday << QStringLiteral("ok ok") << QStringLiteral("Bu001F Bu002D");
  QTest::newRow("numbered, 99 steps in total have two digits")
    << 33 << 3 << 1 << true << kMonday << QStringLiteral("ok ok") << QStringLiteral("Bu01F Bu02D");
}

void TestRotation::days()
{
  QFETCH(int, cycles);
  QFETCH(int, steps);
  QFETCH(int, firstDay);
  QFETCH(bool, diff);
  QFETCH(QDate, first);
  QFETCH(QString, days);
  QFETCH(QString, expected);
  QCOMPARE(Simulate(Schedule(cycles, steps, firstDay, diff), first, days), expected);
}

// The stored fields keep their meaning: the next step, the step of the last full backup, the
// day of the last run; a catch-up records its full backup but not the day.
void TestRotation::stateStored()
{
  TSchedTask s = Schedule(2, 7, 1, true);
  TRotation r = PlanRotation(s, kMonday, false);
  QCOMPARE(r.Launches.size(), 1);
  QCOMPARE(r.Launches.at(0).After, (TRotationState{2, 1, DayNumber(kMonday)}));
  QCOMPARE(r.Launches.at(0).Step, 2);
  QCOMPARE(r.Launches.at(0).Mode, TBackupMode::Full);
  QVERIFY(!r.Launches.at(0).Wait);

  // Last run on Sunday of cycle 1 (step 7); Tuesday of the next week needs the full of cycle 2.
  s.NextCyc = 8;
  s.LastFull = 1;
  s.LastDay = DayNumber(kMonday.addDays(6));
  const QDate tuesday = kMonday.addDays(8);
  r = PlanRotation(s, tuesday, false);
  QCOMPARE(r.Launches.size(), 2);
  QVERIFY(r.Launches.at(0).Wait);
  QCOMPARE(r.Launches.at(0).Mode, TBackupMode::Full);
  QCOMPARE(r.Launches.at(0).After, (TRotationState{8, 8, s.LastDay}));
  QCOMPARE(r.Launches.at(1).Mode, TBackupMode::Differential);
  QCOMPARE(r.Launches.at(1).After, (TRotationState{10, 8, DayNumber(tuesday)}));
}

void TestRotation::dayNumber()
{
  QCOMPARE(DayNumber(QDate(2000, 1, 1)), 36526);
  QCOMPARE(DayNumber(QDate(1899, 12, 31)), 1);
}

QTEST_APPLESS_MAIN(TestRotation)
#include "tst_rotation.moc"
