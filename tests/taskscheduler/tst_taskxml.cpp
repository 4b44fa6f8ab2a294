// Triggers read from task definitions: every kind with its fields, and one clear line for each
// way a file can be wrong.

#include "TestSupport.h"
#include "taskscheduler/TaskXmlReader.h"

#include <QTemporaryDir>
#include <QtTest>

// Reads triggers through ReadTaskSchedule and ReadTaskScheduleFile and checks both the fields and
// the exact error prefix for each bad input.
class TestTaskXml : public QObject {
  Q_OBJECT
private slots:
  void readsEveryKind();
  void errorsNameFileLineElementAndCause_data();
  void errorsNameFileLineElementAndCause();
  void unreadableFile();
};

void TestTaskXml::readsEveryKind()
{
  // UTF-16 with a byte-order mark and namespaced, as task files are; elements the schedule does
  // not need are passed over.
  const QString text = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-16"?>
<Task version="1.2" xmlns="urn:example:task">
  <RegistrationInfo><Author>me</Author><Unknown><Deep/></Unknown></RegistrationInfo>
  <Triggers>
    <TimeTrigger id="once">
      <StartBoundary>2027-03-28T02:30:00+01:00</StartBoundary>
      <EndBoundary>2027-04-01T00:00:00</EndBoundary>
      <Repetition><Interval>PT15M</Interval><Duration>P1DT12H</Duration><StopAtDurationEnd>true</StopAtDurationEnd></Repetition>
      <ExecutionTimeLimit>PT20M</ExecutionTimeLimit>
      <RandomDelay>PT1H</RandomDelay>
    </TimeTrigger>
    <CalendarTrigger>
      <StartBoundary>2027-01-01T06:00:00</StartBoundary>
      <Enabled>false</Enabled>
      <ScheduleByWeek><WeeksInterval>3</WeeksInterval><DaysOfWeek><Sunday/><Saturday/></DaysOfWeek></ScheduleByWeek>
    </CalendarTrigger>
    <CalendarTrigger>
      <StartBoundary>2027-01-01T06:00:00</StartBoundary>
      <ScheduleByMonth><DaysOfMonth><Day>1</Day><Day>31</Day><Day>Last</Day></DaysOfMonth>
        <Months><January/><December/></Months></ScheduleByMonth>
    </CalendarTrigger>
    <CalendarTrigger>
      <StartBoundary>2027-01-01T06:00:00</StartBoundary>
      <ScheduleByMonthDayOfWeek><Weeks><Week>2</Week><Week>Last</Week></Weeks>
        <DaysOfWeek><Wednesday/></DaysOfWeek></ScheduleByMonthDayOfWeek>
    </CalendarTrigger>
    <LogonTrigger><UserId>anna</UserId><Delay>PT30S</Delay></LogonTrigger>
    <BootTrigger/>
  </Triggers>
  <Settings><Enabled>true</Enabled><Priority>7</Priority></Settings>
</Task>)");
  // Prepends the two-byte mark and copies the QString's UTF-16 code units as raw bytes, size() * 2
  // of them.
  const QByteArray xml =
    QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  TTaskSchedule s;
  QString error;
  // QVERIFY2 prints the reader's own error if reading fails.
  QVERIFY2(ReadTaskSchedule(xml, QStringLiteral("t.xml"), s, error), qPrintable(error));
  QVERIFY(s.Enabled);
  // The schedule's Enabled comes from Settings. Trigger 1's Enabled false is kept apart on that
  // trigger.
  QCOMPARE(s.Triggers.size(), size_t(6));

  // The id attribute is kept. The zoned start keeps +01:00 as 3600 seconds while the end has no
  // zone. PT15M, P1DT12H and PT20M read as 900, 129600 and 1200 seconds.
  const TTaskTrigger& once = s.Triggers[0];
  QCOMPARE(once.Type, TWinTaskTriggerType::ttTime);
  QCOMPARE(once.Id, QStringLiteral("once"));
  QCOMPARE(once.StartBoundary.UtcOffset, std::optional<int>(3600));
  QVERIFY(!once.EndBoundary.IsZoned());
  QCOMPARE(once.RepetitionInterval, int64_t(900));
  QCOMPARE(once.RepetitionDuration, int64_t(129600));
  QVERIFY(once.StopAtDurationEnd);
  QCOMPARE(once.ExecutionTimeLimit, int64_t(1200));
  QCOMPARE(once.RandomDelay, int64_t(3600));

  const TTaskTrigger& weekly = s.Triggers[1];
  QCOMPARE(weekly.Type, TWinTaskTriggerType::ttWeekly);
  QVERIFY(!weekly.Enabled);
  QCOMPARE(weekly.WeeksInterval, 3);
  // Days of the week combine into one mask of the dw constants.
  QCOMPARE(weekly.DaysOfWeek, uint32_t(dwSunday | dwSaturday));

  const TTaskTrigger& monthly = s.Triggers[2];
  QCOMPARE(monthly.Type, TWinTaskTriggerType::ttMonthly);
  // Day 31 sets bit 30, so day n sets bit n-1, and Last has its own flag. January and December set
  // 1 and 2048, bits 0 and 11.
  QCOMPARE(monthly.DaysOfMonth, uint32_t(1 | 1u << 30 | kLastDayOfMonth));
  QCOMPARE(monthly.MonthsOfYear, uint32_t(1 | 2048));

  const TTaskTrigger& byWeekday = s.Triggers[3];
  QCOMPARE(byWeekday.Type, TWinTaskTriggerType::ttMonthlyDow);
  QCOMPARE(byWeekday.WeeksOfMonth, uint32_t(2 | kLastWeekOfMonth));
  QCOMPARE(byWeekday.DaysOfWeek, uint32_t(dwWednesday));
  QCOMPARE(byWeekday.MonthsOfYear, uint32_t(0xFFF)); // no months named: every month

  // A logon trigger needs no start boundary, so its start stays null. Its Delay PT30S reads as 30.
  QCOMPARE(s.Triggers[4].Type, TWinTaskTriggerType::ttLogon);
  QCOMPARE(s.Triggers[4].UserId, QStringLiteral("anna"));
  QCOMPARE(s.Triggers[4].Delay, int64_t(30));
  QVERIFY(s.Triggers[4].StartBoundary.IsNull());
  QCOMPARE(s.Triggers[5].Type, TWinTaskTriggerType::ttBoot);
}

void TestTaskXml::errorsNameFileLineElementAndCause_data()
{
  QTest::addColumn<QByteArray>("xml");
  QTest::addColumn<QString>("message");
  const QByteArray head = "<Task>\n<Triggers>\n";
  QTest::newRow("not a task") << QByteArray("<Schedule/>") << "t.xml, line 1, <Schedule>: not a task definition";
  QTest::newRow("not XML") << QByteArray("<Task><Triggers></Task>") << "t.xml, line 1: not well-formed XML";
  // Anything after the root element makes the document malformed on the line where it starts.
  QTest::newRow("more after the task") << QByteArray("<Task/>\n<Actions/>") << "t.xml, line 2: not well-formed XML";
  QTest::newRow("empty file") << QByteArray() << "t.xml, line 1: not well-formed XML";
  // Most rows stop right after the bad element with no closing tags. Their error must therefore be
  // raised before the reader hits the end of the document and reports it as malformed.
  QTest::newRow("bad boundary") << head + "<TimeTrigger>\n<StartBoundary>28.03.2027 02:30</StartBoundary>"
                                << "t.xml, line 4, <StartBoundary>: \"28.03.2027 02:30\" is no date and time";
  // The value's line break is shown escaped as \n, so the message stays on one line. The line is
  // 4, where the value ends, not 3, where StartBoundary opens.
  QTest::newRow("line break in a value")
    << head + "<TimeTrigger><StartBoundary>2027\n01-01T00:00:00</StartBoundary>"
    << "t.xml, line 4, <StartBoundary>: \"2027\\n01-01T00:00:00\" is no date and time";
  // A 5000-character value is cut to its first 60 characters followed by "...".
  QTest::newRow("long value cut") << head + "<TimeTrigger><StartBoundary>" + QByteArray(5000, '9') + "</StartBoundary>"
                                  << "t.xml, line 3, <StartBoundary>: \"" + QString(60, QLatin1Char('9')) +
                                       "...\" is no date and time";
  QTest::newRow("bad duration")
    << head + "<TimeTrigger><StartBoundary>2027-01-01T00:00:00</StartBoundary>\n<Repetition>\n<Interval>1H</Interval>"
    << "t.xml, line 5, <Interval>: \"1H\" is no duration";
  QTest::newRow("bad flag") << head + "<BootTrigger><Enabled>yes</Enabled>"
                            << "t.xml, line 3, <Enabled>: \"yes\" is neither true nor false";
  QTest::newRow("no start boundary") << head + "<TimeTrigger>\n</TimeTrigger>"
                                     << "t.xml, line 3, <TimeTrigger>: has no start boundary";
  QTest::newRow("calendar without schedule")
    << head + "<CalendarTrigger><StartBoundary>2027-01-01T00:00:00</StartBoundary></CalendarTrigger>"
    << "t.xml, line 3, <CalendarTrigger>: has no schedule";
  // Day numbers must lie in 1 to 31, week numbers in 1 to 4 with Last written as a word, and
  // DaysInterval in 1 to 365.
  QTest::newRow("day 32") << head + "<CalendarTrigger><StartBoundary>2027-01-01T00:00:00</StartBoundary>\n"
                                    "<ScheduleByMonth><DaysOfMonth><Day>32</Day>"
                          << "t.xml, line 4, <Day>: \"32\" is no number from 1 to 31";
  QTest::newRow("week 5") << head + "<CalendarTrigger><StartBoundary>2027-01-01T00:00:00</StartBoundary>\n"
                                    "<ScheduleByMonthDayOfWeek><Weeks><Week>5</Week>"
                          << "t.xml, line 4, <Week>: \"5\" is no number from 1 to 4";
  // An unknown name inside DaysOfWeek is an error. readsEveryKind shows that unknown elements
  // under RegistrationInfo are only skipped.
  QTest::newRow("unknown weekday") << head + "<CalendarTrigger><StartBoundary>2027-01-01T00:00:00</StartBoundary>\n"
                                             "<ScheduleByWeek><DaysOfWeek><Funday/>"
                                   << "t.xml, line 4, <Funday>: unknown name";
  QTest::newRow("weekly without days")
    << head + "<CalendarTrigger><StartBoundary>2027-01-01T00:00:00</StartBoundary><ScheduleByWeek>"
              "<WeeksInterval>1</WeeksInterval></ScheduleByWeek></CalendarTrigger>"
    << "t.xml, line 3, <CalendarTrigger>: names no day of the week";
  QTest::newRow("interval 0") << head + "<CalendarTrigger><StartBoundary>2027-01-01T00:00:00</StartBoundary>\n"
                                        "<ScheduleByDay><DaysInterval>0</DaysInterval>"
                              << "t.xml, line 4, <DaysInterval>: \"0\" is no number from 1 to 365";
  QTest::newRow("element inside a value") << head + "<BootTrigger><Delay><b/></Delay>"
                                          << "t.xml, line 3, <Delay>: holds elements where a value belongs";
}

// Only the start of the message is compared, so the reader may append detail, but the whole
// message must stay on one line.
void TestTaskXml::errorsNameFileLineElementAndCause()
{
  QFETCH(QByteArray, xml);
  QFETCH(QString, message);
  TTaskSchedule s;
  QString error;
  QVERIFY(!ReadTaskSchedule(xml, QStringLiteral("t.xml"), s, error));
  QVERIFY2(error.startsWith(message), qPrintable(error));
  QVERIFY(!error.contains(QLatin1Char('\n')));
}

// The temporary directory exists but the file is never created. The message must start with the
// path and ": cannot be read: ", followed by a cause.
void TestTaskXml::unreadableFile()
{
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("missing.xml"));
  TTaskSchedule s;
  QString error;
  QVERIFY(!ReadTaskScheduleFile(path, s, error));
  QVERIFY2(error.startsWith(path + QStringLiteral(": cannot be read: ")), qPrintable(error));
}

// No application object is created for these tests.
QTEST_APPLESS_MAIN(TestTaskXml)
#include "tst_taskxml.moc"
