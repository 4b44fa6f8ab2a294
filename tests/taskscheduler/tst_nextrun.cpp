// Next run times of time-based triggers across summer-time changes and month ends, in a zone
// that shifts by an hour (Berlin, New York) and one that shifts by half an hour (Lord Howe).
// Rows whose trigger a calendar expression can state were compared with
// `systemd-analyze calendar --iterations=N --base-time=…` when they were written; where it
// differs (it skips the wall-clock time in the spring gap) the row says what we do instead.

#include "taskscheduler/NextRun.h"
#include "taskscheduler/TaskXmlReader.h"

#include <QtTest>

namespace {

TTaskSchedule Schedule(const QString& triggers, const QString& settings = QString())
{
  // Settings XML, when given, follows Triggers inside a minimal Task document.
  const QString xml = QStringLiteral("<?xml version=\"1.0\"?><Task version=\"1.2\"><Triggers>") + triggers +
                      QStringLiteral("</Triggers>") + settings + QStringLiteral("</Task>");
  TTaskSchedule s;
  QString error;
  if (!ReadTaskSchedule(xml.toUtf8(), QStringLiteral("test.xml"), s, error))
    qFatal("%s", qPrintable(error));
  return s;
}

QString Daily(const QString& start, int interval = 1, const QString& extra = QString())
{
  // QString::arg fills the lowest-numbered placeholder first, so start, interval and extra go to
  // %1, %2 and %3; `extra` lands right after StartBoundary.
  return QStringLiteral("<CalendarTrigger><StartBoundary>%1</StartBoundary>%3"
                        "<ScheduleByDay><DaysInterval>%2</DaysInterval></ScheduleByDay></CalendarTrigger>")
    .arg(start)
    .arg(interval)
    .arg(extra);
}

} // namespace

class TestNextRun : public QObject {
  Q_OBJECT
private slots:
  void nextRuns_data();
  void nextRuns();
  void strictlyAfterFrom();
  void farFromTheStart();
};

// A row holds the zone, the trigger and settings XML, the instant to search after, how many runs
// to ask for and the expected runs written with the zone's offset; fewer expected runs than asked
// means the schedule ended.
void TestNextRun::nextRuns_data()
{
  QTest::addColumn<QByteArray>("zone");
  QTest::addColumn<QString>("triggers");
  QTest::addColumn<QString>("settings");
  QTest::addColumn<QString>("from");
  QTest::addColumn<int>("count");
  QTest::addColumn<QStringList>("expected");
  const QByteArray berlin("Europe/Berlin"), newYork("America/New_York"), lordHowe("Australia/Lord_Howe");

  // systemd skips the gap day; every scheduled day fires once here, the gap's length later.
  QTest::newRow("Berlin daily in the spring gap")
    << berlin << Daily("2027-03-26T02:30:00") << ""
    << "2027-03-26T00:00:00+01:00" << 4
    << QStringList{"2027-03-26T02:30:00+01:00", "2027-03-27T02:30:00+01:00", "2027-03-28T03:30:00+02:00",
                   "2027-03-29T02:30:00+02:00"};
  // 02:30 on 31 October happens twice; the task runs once, at the first (+02:00) of the two.
  QTest::newRow("Berlin daily in the autumn overlap")
    << berlin << Daily("2027-10-30T02:30:00") << ""
    << "2027-10-30T00:00:00+02:00" << 3
    << QStringList{"2027-10-30T02:30:00+02:00", "2027-10-31T02:30:00+02:00", "2027-11-01T02:30:00+01:00"};
  // The first run falls in the gap and is moved by its length to 03:30 summer time; the next day
  // is back at 02:30.
  QTest::newRow("Berlin start boundary inside the gap")
    << berlin << Daily("2027-03-28T02:30:00") << ""
    << "2027-03-01T00:00:00+01:00" << 2 << QStringList{"2027-03-28T03:30:00+02:00", "2027-03-29T02:30:00+02:00"};
  // Every second day counted from the 10th gives the 12th, 14th and 16th; 02:15 on the 14th is in
  // the gap and becomes 03:15.
  QTest::newRow("New York every second day over the spring gap")
    << newYork << Daily("2027-03-10T02:15:00", 2) << ""
    << "2027-03-11T00:00:00-05:00" << 3
    << QStringList{"2027-03-12T02:15:00-05:00", "2027-03-14T03:15:00-04:00", "2027-03-16T02:15:00-04:00"};
  // 01:30 on 7 November happens twice; only the first, at -04:00, runs.
  QTest::newRow("New York daily in the autumn overlap")
    << newYork << Daily("2027-11-01T01:30:00") << ""
    << "2027-11-06T00:00:00-04:00" << 3
    << QStringList{"2027-11-06T01:30:00-04:00", "2027-11-07T01:30:00-04:00", "2027-11-08T01:30:00-05:00"};
  // The gap here lasts half an hour, so 02:15 on 3 October moves to 02:45 and the next day is back
  // at 02:15.
  QTest::newRow("Lord Howe half-hour gap")
    << lordHowe << Daily("2027-10-02T02:15:00") << ""
    << "2027-10-02T00:00:00+10:30" << 3
    << QStringList{"2027-10-02T02:15:00+10:30", "2027-10-03T02:45:00+11:00", "2027-10-04T02:15:00+11:00"};
  // 01:45 on 4 April happens twice, half an hour apart; only the first, at +11:00, runs.
  QTest::newRow("Lord Howe half-hour overlap")
    << lordHowe << Daily("2027-04-01T01:45:00") << ""
    << "2027-04-03T00:00:00+11:00" << 3
    << QStringList{"2027-04-03T01:45:00+11:00", "2027-04-04T01:45:00+11:00", "2027-04-05T01:45:00+10:30"};
  // A zoned start keeps the wall clock it has in the task's zone, also after the change.
  QTest::newRow("New York zoned start and end boundary")
    << newYork << Daily("2027-03-12T08:00:00Z", 1, "<EndBoundary>2027-03-15T03:00:00-04:00</EndBoundary>") << ""
    << "2027-03-01T00:00:00-05:00" << 5
    << QStringList{"2027-03-12T03:00:00-05:00", "2027-03-13T03:00:00-05:00", "2027-03-14T03:00:00-04:00"};

  // Day 31 and Last name the same day in a 31-day month and it runs once; shorter months run only
  // on their last day, for example 28 February and 30 April.
  const QString lastAnd31 =
    QStringLiteral("<CalendarTrigger><StartBoundary>2027-01-01T09:00:00</StartBoundary><ScheduleByMonth>"
                   "<DaysOfMonth><Day>31</Day><Day>Last</Day></DaysOfMonth></ScheduleByMonth></CalendarTrigger>");
  QTest::newRow("Berlin monthly day 31 and last day")
    << berlin << lastAnd31 << ""
    << "2027-01-01T00:00:00+01:00" << 5
    << QStringList{"2027-01-31T09:00:00+01:00", "2027-02-28T09:00:00+01:00", "2027-03-31T09:00:00+02:00",
                   "2027-04-30T09:00:00+02:00", "2027-05-31T09:00:00+02:00"};
  const QString feb29 = QStringLiteral(
    "<CalendarTrigger><StartBoundary>2027-01-01T08:00:00</StartBoundary><ScheduleByMonth>"
    "<DaysOfMonth><Day>29</Day></DaysOfMonth><Months><February/></Months></ScheduleByMonth></CalendarTrigger>");
  // 2027 is no leap year, so the first run is in 2028 and the next ones follow four years apart.
  QTest::newRow("New York 29 February only in leap years")
    << newYork << feb29 << ""
    << "2027-01-01T00:00:00-05:00" << 3
    << QStringList{"2028-02-29T08:00:00-05:00", "2032-02-29T08:00:00-05:00", "2036-02-29T08:00:00-05:00"};
  const QString lastSundays = QStringLiteral(
    "<CalendarTrigger><StartBoundary>2027-01-01T02:30:00</StartBoundary><ScheduleByMonthDayOfWeek>"
    "<Weeks><Week>Last</Week></Weeks><DaysOfWeek><Sunday/></DaysOfWeek><Months><March/><October/></Months>"
    "</ScheduleByMonthDayOfWeek></CalendarTrigger>");
  // These Sundays are Berlin's change days: 02:30 in March is in the gap and becomes 03:30, while
  // in October it falls in the overlap and runs once at +02:00.
  QTest::newRow("Berlin last Sunday of March and October at 02:30")
    << berlin << lastSundays << ""
    << "2027-01-01T00:00:00+01:00" << 3
    << QStringList{"2027-03-28T03:30:00+02:00", "2027-10-31T02:30:00+02:00", "2028-03-26T03:30:00+02:00"};
  // January 2027 starts on a Friday, so its Monday in days 22 to 28 is the 25th; February and
  // March start on a Monday, giving the 22nd.
  const QString fourthMonday = QStringLiteral(
    "<CalendarTrigger><StartBoundary>2027-01-01T10:00:00</StartBoundary><ScheduleByMonthDayOfWeek>"
    "<Weeks><Week>4</Week></Weeks><DaysOfWeek><Monday/></DaysOfWeek></ScheduleByMonthDayOfWeek></CalendarTrigger>");
  // Week 4 is days 22 to 28: not the fourth Monday of the month when the month starts on a Tuesday.
  QTest::newRow("Lord Howe week 4 Monday")
    << lordHowe << fourthMonday << ""
    << "2027-01-01T00:00:00+11:00" << 3
    << QStringList{"2027-01-25T10:00:00+11:00", "2027-02-22T10:00:00+11:00", "2027-03-22T10:00:00+11:00"};
  const QString lastFriday = QStringLiteral(
    "<CalendarTrigger><StartBoundary>2027-01-01T10:00:00</StartBoundary><ScheduleByMonthDayOfWeek>"
    "<Weeks><Week>Last</Week></Weeks><DaysOfWeek><Friday/></DaysOfWeek></ScheduleByMonthDayOfWeek></CalendarTrigger>");
  // 26 March is before Berlin's change on the 28th, so it still has +01:00; 30 April has summer
  // time.
  QTest::newRow("Berlin last Friday across month ends")
    << berlin << lastFriday << ""
    << "2027-01-01T00:00:00+01:00" << 4
    << QStringList{"2027-01-29T10:00:00+01:00", "2027-02-26T10:00:00+01:00", "2027-03-26T10:00:00+01:00",
                   "2027-04-30T10:00:00+02:00"};
  // Weeks counted from the week of the start date (Monday 4 January); its Monday lies before the start.
  const QString fortnightly = QStringLiteral(
    "<CalendarTrigger><StartBoundary>2027-01-06T06:05:00</StartBoundary><ScheduleByWeek>"
    "<WeeksInterval>2</WeeksInterval><DaysOfWeek><Monday/><Friday/></DaysOfWeek></ScheduleByWeek></CalendarTrigger>");
  // The start, Wednesday 6 January, lies in week 0 after its Monday, so the first run is Friday
  // the 8th; week 1 is skipped, week 2 gives the 18th and 22nd, week 4 the 1st and 5th of
  // February.
  QTest::newRow("Berlin every second week Monday and Friday")
    << berlin << fortnightly << ""
    << "2027-01-01T00:00:00+01:00" << 5
    << QStringList{"2027-01-08T06:05:00+01:00", "2027-01-18T06:05:00+01:00", "2027-01-22T06:05:00+01:00",
                   "2027-02-01T06:05:00+01:00", "2027-02-05T06:05:00+01:00"};

  // Repetition is elapsed time: two hours after midnight on the spring day is 03:00 summer time.
  QTest::newRow("Berlin hourly repetition over the gap")
    << berlin
    << Daily("2027-03-28T00:00:00", 1, "<Repetition><Interval>PT1H</Interval><Duration>PT4H</Duration></Repetition>")
    << ""
    << "2027-03-27T23:00:00+01:00" << 5
    << QStringList{"2027-03-28T00:00:00+01:00", "2027-03-28T01:00:00+01:00", "2027-03-28T03:00:00+02:00",
                   "2027-03-28T04:00:00+02:00", "2027-03-29T00:00:00+02:00"};
  // Without a duration the chain from 22:00 gives 08:00 and 18:00; the next step, 04:00 on the
  // 3rd, would pass the next daily start at 22:00 on the 2nd, which begins a new chain.
  QTest::newRow("repetition without duration runs until the next start")
    << newYork << Daily("2027-05-01T22:00:00", 1, "<Repetition><Interval>PT10H</Interval></Repetition>") << ""
    << "2027-05-01T00:00:00-04:00" << 5
    << QStringList{"2027-05-01T22:00:00-04:00", "2027-05-02T08:00:00-04:00", "2027-05-02T18:00:00-04:00",
                   "2027-05-02T22:00:00-04:00", "2027-05-03T08:00:00-04:00"};
  // Ten runs are asked for and three come: a repetition at exactly the end boundary, 11:30, does
  // not run.
  QTest::newRow("time trigger repeated up to its end boundary")
    << berlin
    << "<TimeTrigger><StartBoundary>2027-05-01T10:00:00</StartBoundary><EndBoundary>2027-05-01T11:30:00"
       "</EndBoundary><Repetition><Interval>PT30M</Interval></Repetition></TimeTrigger>"
    << ""
    << "2027-05-01T00:00:00+02:00" << 10
    << QStringList{"2027-05-01T10:00:00+02:00", "2027-05-01T10:30:00+02:00", "2027-05-01T11:00:00+02:00"};
  // The chain started on 1 May lasts a day and a half and so overlaps the chain started on 2 May;
  // their shared instants each appear once.
  QTest::newRow("repetition longer than the day interval")
    << berlin
    << Daily("2027-05-01T20:00:00", 1,
             "<Repetition><Interval>PT12H</Interval><Duration>P1DT12H</Duration></Repetition>")
    << ""
    << "2027-05-01T00:00:00+02:00" << 4
    << QStringList{"2027-05-01T20:00:00+02:00", "2027-05-02T08:00:00+02:00", "2027-05-02T20:00:00+02:00",
                   "2027-05-03T08:00:00+02:00"};

  const QString merged = Daily("2027-05-01T08:00:00") +
                         "<TimeTrigger><StartBoundary>2027-05-02T08:00:00</StartBoundary></TimeTrigger>"
                         "<TimeTrigger><StartBoundary>2027-05-02T09:00:00+02:00</StartBoundary></TimeTrigger>"
                         "<LogonTrigger/>";
  // The TimeTrigger at 2 May 08:00 equals a daily run and gives one entry; a zoned and an unzoned
  // boundary both work; the LogonTrigger adds no time, and 1 May 08:00 lies before `from`.
  QTest::newRow("several triggers merged, a shared instant once")
    << berlin << merged << ""
    << "2027-05-01T12:00:00+02:00" << 4
    << QStringList{"2027-05-02T08:00:00+02:00", "2027-05-02T09:00:00+02:00", "2027-05-03T08:00:00+02:00",
                   "2027-05-04T08:00:00+02:00"};
  QTest::newRow("disabled trigger") << berlin << Daily("2027-05-01T08:00:00", 1, "<Enabled>false</Enabled>") << ""
                                    << "2027-05-01T00:00:00+02:00" << 3 << QStringList{};
  QTest::newRow("disabled task") << berlin << Daily("2027-05-01T08:00:00")
                                 << "<Settings><Enabled>false</Enabled></Settings>"
                                 << "2027-05-01T00:00:00+02:00" << 3 << QStringList{};
  // An end boundary before the start leaves no run at all, however far ahead the search goes.
  QTest::newRow("end boundary before the start")
    << berlin << Daily("2027-05-01T08:00:00", 1, "<EndBoundary>2027-04-01T00:00:00</EndBoundary>") << ""
    << "2027-01-01T00:00:00+01:00" << 3 << QStringList{};
}

void TestNextRun::nextRuns()
{
  QFETCH(QByteArray, zone);
  QFETCH(QString, triggers);
  QFETCH(QString, settings);
  QFETCH(QString, from);
  QFETCH(int, count);
  QFETCH(QStringList, expected);
  // A missing time zone database fails here instead of giving wrong offsets.
  const QTimeZone z(zone);
  QVERIFY(z.isValid());
  // The offset in `from` makes it an absolute instant, independent of `zone`.
  const QDateTime after = QDateTime::fromString(from, Qt::ISODate);
  QVERIFY(after.isValid());
  QStringList got;
  for (const QDateTime& t : NextRuns(Schedule(triggers, settings), after, z, count))
    got << IsoWithOffset(t, z);
  QCOMPARE(got, expected);
}

void TestNextRun::strictlyAfterFrom()
{
  const QTimeZone z("Europe/Berlin");
  const TTaskSchedule s = Schedule(
    Daily("2027-05-01T08:00:00", 1, "<Repetition><Interval>PT30M</Interval><Duration>PT1H</Duration></Repetition>"));
  // 2 May's chain holds 08:00 and 08:30 only, since 09:00 is at the end of its hour; from exactly
  // 08:30 the next runs are therefore on 3 May.
  const QDateTime at = QDateTime::fromString(QStringLiteral("2027-05-02T08:30:00+02:00"), Qt::ISODate);
  QStringList got;
  for (const QDateTime& t : NextRuns(s, at, z, 2))
    got << IsoWithOffset(t, z);
  QCOMPARE(got, (QStringList{"2027-05-03T08:00:00+02:00", "2027-05-03T08:30:00+02:00"}));
  got.clear();
  // One millisecond earlier, the 08:30 run itself is the next one.
  for (const QDateTime& t : NextRuns(s, at.addMSecs(-1), z, 1))
    got << IsoWithOffset(t, z);
  QCOMPARE(got, QStringList{"2027-05-02T08:30:00+02:00"});
}

void TestNextRun::farFromTheStart()
{
  // Decades after the start, with a repetition every minute: the same answer as near the start.
  const QTimeZone z("America/New_York");
  const TTaskSchedule s =
    Schedule(Daily("2001-01-01T00:00:00", 3, "<Repetition><Interval>PT1M</Interval></Repetition>"));
  const QDateTime from = QDateTime::fromString(QStringLiteral("2030-06-15T12:00:30-04:00"), Qt::ISODate);
  // 12:00:30 lies between two minutes, so the first run is 12:01:00.
  const QList<QDateTime> runs = NextRuns(s, from, z, 3);
  QStringList got;
  for (const QDateTime& t : runs)
    got << IsoWithOffset(t, z);
  // 2001-01-01 + 3n days: 2030-06-15 is day 10757 (a multiple of 3 plus 2): inside the run of
  // minutes that started on 2030-06-13 and lasts until the next start on 2030-06-16.
  QCOMPARE(got, (QStringList{"2030-06-15T12:01:00-04:00", "2030-06-15T12:02:00-04:00", "2030-06-15T12:03:00-04:00"}));
}

QTEST_APPLESS_MAIN(TestNextRun)
#include "tst_nextrun.moc"
