// Triggers described in words and the model's display names, in English and German.

#include "foundation/LangUtils.h"
#include "taskscheduler/TaskTexts.h"

#include "TaskFixture.h"

#include <QtTest>

namespace {

// Every description in this file is rendered for this zone. That is why the "zoned one time" row's
// 06:00Z on 1 July comes out as 08:00, Berlin's two-hour summer offset.
const QTimeZone kBerlin("Europe/Berlin");

// Wraps one trigger element in a minimal task definition and returns its first trigger. If the
// fixture yields no triggers, it returns a default-constructed trigger, so front() is never called
// on an empty container and the test fails on the text comparison.
TTaskTrigger Trigger(const QByteArray& element)
{
  const TTaskDefinition d = FixtureDefinition("<Task><Triggers>" + element + "</Triggers></Task>");
  return d.Triggers.empty() ? TTaskTrigger() : d.Triggers.front();
}

// Puts the start boundary first, then the optional extra elements such as Repetition, then the
// schedule element. more defaults to empty, so rows without repetition pass only two arguments.
QByteArray Calendar(const QByteArray& start, const QByteArray& schedule, const QByteArray& more = QByteArray())
{
  return "<CalendarTrigger><StartBoundary>" + start + "</StartBoundary>" + more + schedule + "</CalendarTrigger>";
}

} // namespace

class TestTaskTexts : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void cleanupTestCase();
  void descriptions_data();
  void descriptions();
  void periods_data();
  void periods();
  void inGerman();
};

// Points the text domains at the locale folder under SV_BIN_DIR; an unset variable gives an empty
// prefix and the path "/locale". It fixes the default QLocale to US English, which the expected
// short dates rely on, e.g. 3/5/27 for 5 March 2027.
void TestTaskTexts::initTestCase()
{
  InitTextDomains(QString::fromLocal8Bit(qgetenv("SV_BIN_DIR")) + QStringLiteral("/locale"),
                  QStringLiteral("SvPlaner"));
  UseLanguage(QString());
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

// Resets only the language; inGerman restores the default locale itself.
void TestTaskTexts::cleanupTestCase()
{
  UseLanguage(QString());
}

// Each row pairs one trigger element with the exact English text expected for the Berlin zone.
void TestTaskTexts::descriptions_data()
{
  QTest::addColumn<QByteArray>("trigger");
  QTest::addColumn<QString>("text");
  QTest::newRow("one time") << QByteArray(
                                 "<TimeTrigger><StartBoundary>2027-03-05T07:30:00</StartBoundary></TimeTrigger>")
                            << "At 07:30 on 3/5/27";
  // A zoned boundary is shown at the zone's wall clock, converted.
  QTest::newRow("zoned one time") << QByteArray(
                                       "<TimeTrigger><StartBoundary>2027-07-01T06:00:00Z</StartBoundary></TimeTrigger>")
                                  << "At 08:00 on 7/1/27";
  // This row carries a one-hour repetition without Duration, yet the expected text has no
  // repetition clause. Compare the every-2-days row, where a repetition without Duration does add
  // one.
  QTest::newRow("daily") << Calendar("2027-01-04T06:05:00",
                                     "<ScheduleByDay><DaysInterval>1</DaysInterval></ScheduleByDay>",
                                     "<Repetition><Interval>PT1H</Interval></Repetition>")
                         << "At 06:05 every day";
  // PT2H and P1D are worded as by PeriodText and DurationText, "every 2 hours" and "1 day", and
  // follow the schedule after " - ".
  QTest::newRow("every 3 days repeating")
    << Calendar("2027-01-04T06:05:00", "<ScheduleByDay><DaysInterval>3</DaysInterval></ScheduleByDay>",
                "<Repetition><Interval>PT2H</Interval><Duration>P1D</Duration></Repetition>")
    << "At 06:05 every 3 days - After triggered, repeat every 2 hours for a duration of 1 day";
  QTest::newRow("every 2 days repeating without end")
    << Calendar("2027-01-04T06:05:00", "<ScheduleByDay><DaysInterval>2</DaysInterval></ScheduleByDay>",
                "<Repetition><Interval>PT1M</Interval></Repetition>")
    << "At 06:05 every 2 days - After triggered, repeat every minute";
  // Weekly and monthly texts end with the start date, which the daily rows do not show. Days are
  // listed in the order Monday, Friday.
  QTest::newRow("weekly") << Calendar("2027-01-04T06:05:00",
                                      "<ScheduleByWeek><WeeksInterval>1</WeeksInterval>"
                                      "<DaysOfWeek><Monday/><Friday/></DaysOfWeek></ScheduleByWeek>")
                          << "At 06:05 every Monday, Friday of every week, starting 1/4/27";
  QTest::newRow("every 2 weeks") << Calendar("2027-01-04T06:05:00",
                                             "<ScheduleByWeek><WeeksInterval>2</WeeksInterval>"
                                             "<DaysOfWeek><Sunday/></DaysOfWeek></ScheduleByWeek>")
                                 << "At 06:05 every Sunday of every 2 weeks, starting 1/4/27";
  // Day numbers and the Last marker are listed as given, and months by name.
  QTest::newRow("monthly") << Calendar("2027-01-04T23:00:00",
                                       "<ScheduleByMonth><DaysOfMonth><Day>1</Day><Day>15</Day><Day>Last</Day>"
                                       "</DaysOfMonth><Months><January/><July/></Months></ScheduleByMonth>")
                           << "At 23:00 on 1, 15, Last of January, July, starting 1/4/27";
  // Monthly-by-weekday uses its own sentence shape: it starts with "Runs on", names no time of day
  // and puts no comma before "starting".
  QTest::newRow("monthly by weekday") << Calendar(
                                           "2027-01-04T23:00:00",
                                           "<ScheduleByMonthDayOfWeek><Weeks><Week>1</Week><Week>Last</Week></Weeks>"
                                           "<DaysOfWeek><Saturday/></DaysOfWeek><Months><March/></Months>"
                                           "</ScheduleByMonthDayOfWeek>")
                                      << "Runs on the First, Last Saturday, each March starting 1/4/27";
  // Without UserId the text names any user. With UserId and StartBoundary, as in the next row, it
  // adds the start time and date.
  QTest::newRow("logon of any user") << QByteArray("<LogonTrigger/>") << "At logon of any user";
  QTest::newRow("logon with start")
    << QByteArray(
         "<LogonTrigger><UserId>anna</UserId><StartBoundary>2027-01-04T08:00:00</StartBoundary></LogonTrigger>")
    << "At logon of anna, starting at 08:00 on 1/4/27";
  QTest::newRow("boot") << QByteArray("<BootTrigger/>") << "At system startup";
  QTest::newRow("idle") << QByteArray("<IdleTrigger/>") << "When computer is idle";
  QTest::newRow("registration") << QByteArray("<RegistrationTrigger/>") << "When task is created or modified";
  QTest::newRow("event") << QByteArray("<EventTrigger/>") << "On an event";
  // A trigger kind with no text of its own must come out as "Unknown".
  QTest::newRow("unknown kind") << QByteArray("<WnfStateChangeTrigger/>") << "Unknown";
}

// Parses the row's element through the fixture and compares the whole description in the Berlin
// zone.
void TestTaskTexts::descriptions()
{
  QFETCH(QByteArray, trigger);
  QFETCH(QString, text);
  QCOMPARE(TriggerDescription(Trigger(trigger), kBerlin), text);
}

// Each value is shown in the largest unit that fits, and the three 1.5-unit rows drop the half. 90
// s gives 1 minute, 5400 s gives 1 hour and 129600 s gives 1 day. Weeks are not a unit, so 1209600
// s stays 14 days. A count of 1 takes the singular form, as in "every second".
void TestTaskTexts::periods_data()
{
  QTest::addColumn<qint64>("seconds");
  QTest::addColumn<QString>("period");
  QTest::addColumn<QString>("duration");
  QTest::newRow("1 s") << qint64(1) << "every second"
                       << "1 second";
  QTest::newRow("59 s") << qint64(59) << "every 59 seconds"
                        << "59 seconds";
  QTest::newRow("90 s") << qint64(90) << "every minute"
                        << "1 minute";
  QTest::newRow("1 h 30 min") << qint64(5400) << "every hour"
                              << "1 hour";
  QTest::newRow("23 h") << qint64(82800) << "every 23 hours"
                        << "23 hours";
  QTest::newRow("36 h") << qint64(129600) << "every day"
                        << "1 day";
  QTest::newRow("2 weeks") << qint64(1209600) << "every 14 days"
                           << "14 days";
}

// The same seconds go through both PeriodText and DurationText, so the two wordings are checked to
// pick the same unit and count.
void TestTaskTexts::periods()
{
  QFETCH(qint64, seconds);
  QFETCH(QString, period);
  QFETCH(QString, duration);
  QCOMPARE(PeriodText(seconds), period);
  QCOMPARE(DurationText(seconds), duration);
}

// The expected date is taken from the default QLocale's short format, so the comparison does not
// hang on which date format is in force after switching to German.
void TestTaskTexts::inGerman()
{
  UseLanguage(QStringLiteral("de"));
  const TTaskTrigger weekly =
    Trigger(Calendar("2027-01-04T06:05:00", "<ScheduleByWeek><WeeksInterval>1</WeeksInterval>"
                                            "<DaysOfWeek><Monday/><Friday/></DaysOfWeek></ScheduleByWeek>"));
  const QString text = TriggerDescription(weekly, kBerlin);
  const QString date = QLocale().toString(QDate(2027, 1, 4), QLocale::ShortFormat);
  QCOMPARE(text, QStringLiteral("Um 06:05 jeden Montag, Freitag jeder Woche, ab ") + date);
  // Only the logon kind's name is checked in German.
  QCOMPARE(TriggerTypeText(TWinTaskTriggerType::ttLogon), QStringLiteral("Bei Anmeldung"));
  QCOMPARE(PeriodText(7200), QStringLiteral("alle 2 Stunden"));
  // The mask combines the value 1 for the first week with kLastWeekOfMonth, and the names follow
  // in that order.
  QCOMPARE(WeeksOfMonthText(1 | kLastWeekOfMonth), QStringLiteral("Erste, Letzte"));
  // Restores both language and US locale here, because cleanupTestCase resets only the language.
  UseLanguage(QString());
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

// Runs the tests under a QCoreApplication without a GUI.
QTEST_GUILESS_MAIN(TestTaskTexts)
#include "tst_tasktexts.moc"
