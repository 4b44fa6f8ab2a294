// Task definitions written back: what the reader read comes back the same, unknown parts
// included, boundaries carry the offset of their own date, durations stay whole, and a password
// never reaches the file.

#include "taskscheduler/TaskXmlReader.h"
#include "taskscheduler/TaskXmlWriter.h"

#include "TaskFixture.h"

#include <QtTest>

namespace {

// Every write in this file but the boundary rows uses this zone. kFull's offset boundaries are
// +02:00 in July and +01:00 in February, which are Berlin's offsets on those dates.
const QTimeZone kBerlin("Europe/Berlin");

// Every part the model reads, with parts it does not. Its zoned boundaries are in Berlin's
// offsets, so they are written back as they are.
const QByteArray kFull = R"(<?xml version="1.0"?>
<Task version="1.2" xmlns="urn:example:task" xmlns:x="urn:example:other">
  <RegistrationInfo><Date>2027-01-05T09:00:00</Date><Author>anna</Author><Description>Backup &amp; more</Description>
    <URI>\Backups\Daily</URI><x:Note level="3">kept <![CDATA[as it was]]></x:Note></RegistrationInfo>
  <Triggers>
    <TimeTrigger id="once">
      <Repetition><Interval>PT15M</Interval><Duration>P1DT12H</Duration><StopAtDurationEnd>true</StopAtDurationEnd></Repetition>
      <StartBoundary>2027-07-01T02:30:00+02:00</StartBoundary>
      <EndBoundary>2027-12-01T00:00:00</EndBoundary>
      <ExecutionTimeLimit>PT20M</ExecutionTimeLimit>
      <RandomDelay>P2W</RandomDelay>
    </TimeTrigger>
    <CalendarTrigger><StartBoundary>2027-01-01T06:00:00</StartBoundary><Enabled>false</Enabled>
      <ScheduleByDay><DaysInterval>3</DaysInterval></ScheduleByDay></CalendarTrigger>
    <CalendarTrigger><StartBoundary>2027-01-01T06:05:00</StartBoundary>
      <ScheduleByWeek><WeeksInterval>2</WeeksInterval><DaysOfWeek><Monday/><Friday/></DaysOfWeek></ScheduleByWeek></CalendarTrigger>
    <CalendarTrigger><StartBoundary>2027-01-01T06:00:00</StartBoundary>
      <ScheduleByMonth><DaysOfMonth><Day>1</Day><Day>31</Day><Day>Last</Day></DaysOfMonth>
        <Months><January/><December/></Months></ScheduleByMonth></CalendarTrigger>
    <CalendarTrigger><StartBoundary>2027-01-01T06:00:00</StartBoundary>
      <ScheduleByMonthDayOfWeek><Weeks><Week>2</Week><Week>Last</Week></Weeks>
        <DaysOfWeek><Wednesday/></DaysOfWeek><Months><March/></Months></ScheduleByMonthDayOfWeek></CalendarTrigger>
    <LogonTrigger><Enabled>true</Enabled><UserId>anna</UserId><Delay>PT30S</Delay></LogonTrigger>
    <BootTrigger><StartBoundary>2027-02-01T00:00:00+01:00</StartBoundary></BootTrigger>
    <EventTrigger><Subscription>&lt;QueryList/&gt;</Subscription><ValueQueries><Value name="a">b</Value></ValueQueries></EventTrigger>
    <WnfStateChangeTrigger><StateName>00</StateName></WnfStateChangeTrigger>
  </Triggers>
  <Principals><Principal id="Author"><UserId>anna</UserId><LogonType>InteractiveToken</LogonType>
    <RunLevel>HighestAvailable</RunLevel></Principal></Principals>
  <Settings>
    <MultipleInstancesPolicy>StopExisting</MultipleInstancesPolicy>
    <StartWhenAvailable>true</StartWhenAvailable>
    <IdleSettings><Duration>PT5M</Duration><WaitTimeout>PT2H</WaitTimeout><StopOnIdleEnd>false</StopOnIdleEnd></IdleSettings>
    <Enabled>false</Enabled>
    <ExecutionTimeLimit>PT45M</ExecutionTimeLimit>
    <DeleteExpiredTaskAfter>PT0S</DeleteExpiredTaskAfter>
    <Priority>4</Priority>
    <Compatibility>V2_1</Compatibility>
    <RestartOnFailure><Interval>PT1M</Interval><Count>3</Count></RestartOnFailure>
    <x:Future>1</x:Future>
  </Settings>
  <Actions Context="Author">
    <Exec id="main"><Command>/usr/bin/planner</Command><Arguments>"My Backup" /auto</Arguments>
      <WorkingDirectory>/home/anna</WorkingDirectory></Exec>
    <ShowMessage><Title>t</Title><Body>b</Body></ShowMessage>
  </Actions>
  <Data>marker</Data>
</Task>
)";

// Written by a tool that stored the password with the principal and with an unknown element.
const QByteArray kWithPassword = R"(<Task version="1.2">
  <Principals><Principal><UserId>anna</UserId><LogonType>Password</LogonType><Password>s3cret</Password></Principal></Principals>
  <Settings><Vendor><Password>s3cret</Password><Keep>yes</Keep></Vendor></Settings>
  <Actions><Exec><Command>true</Command></Exec></Actions>
</Task>
)";

} // namespace

// QtTest runs each private slot as a test. A slot ending in _data fills the rows that the slot of
// the same name fetches with QFETCH.
class TestTaskXmlWriter : public QObject {
  Q_OBJECT
private slots:
  void roundTrip_data();
  void roundTrip();
  void fullDefinitionKeepsItsValues();
  void passwordNeverWritten();
  void boundariesCarryTheOffsetOfTheirDate_data();
  void boundariesCarryTheOffsetOfTheirDate();
};

// The rows are the full fixture, the password fixture and a bare `<Task/>`. With no children, the
// bare task is written from a definition that holds only defaults.
void TestTaskXmlWriter::roundTrip_data()
{
  QTest::addColumn<QByteArray>("xml");
  QTest::newRow("every part") << kFull;
  QTest::newRow("password dropped") << kWithPassword;
  QTest::newRow("bare task") << QByteArray("<Task/>");
}

// Read, write, read again with the real reader, then compare the two models. Each failure message
// carries the written bytes, so the text that lost a value can be seen.
void TestTaskXmlWriter::roundTrip()
{
  QFETCH(QByteArray, xml);
  const TTaskDefinition first = FixtureDefinition(xml);
  const QByteArray written = WriteTaskDefinition(first, kBerlin);
  TTaskDefinition second;
  QString error;
  // The name "w.xml" is passed for the error text only. On failure the reader's error and the
  // written bytes are printed together.
  QVERIFY2(ReadTaskDefinition(written, QStringLiteral("w.xml"), second, error), qPrintable(error + "\n" + written));
  QVERIFY2(second == first, written.constData());
  // Written again, the same bytes: nothing drifts from one save to the next.
  QCOMPARE(WriteTaskDefinition(second, kBerlin), written);
}

// Values are checked against kFull's text, not against the first read. A value that is both read
// and written wrong would pass roundTrip, but it fails here.
void TestTaskXmlWriter::fullDefinitionKeepsItsValues()
{
  const QByteArray written = WriteTaskDefinition(FixtureDefinition(kFull), kBerlin);
  const TTaskDefinition d = FixtureDefinition(written);
  QCOMPARE(d.NamespaceUri, QStringLiteral("urn:example:task"));
  QCOMPARE(d.Registration.Description, QStringLiteral("Backup & more"));
  QCOMPARE(d.Registration.Unknown.size(), size_t(1));
  QCOMPARE(d.Registration.Unknown[0].NamespaceUri, QStringLiteral("urn:example:other"));
  // The unknown element's text joins its plain part "kept " with its CDATA section.
  QCOMPARE(d.Registration.Unknown[0].Text, QStringLiteral("kept as it was"));
  QCOMPARE(d.Registration.Unknown[0].Attributes.value(QStringLiteral("level")), QStringLiteral("3"));

  // The triggers keep kFull's order: 0 time, 1 to 4 calendar, 5 logon, 6 boot, 7 event, 8 the one
  // with no model type.
  QCOMPARE(d.Triggers.size(), size_t(9));
  // P1DT12H is 86400 + 43200 = 129600 seconds. P2W is 14 days, and PT20M is 1200 seconds.
  QCOMPARE(d.Triggers[0].RepetitionDuration, int64_t(129600));
  QCOMPARE(d.Triggers[0].RandomDelay, int64_t(14 * 86400));
  QCOMPARE(d.Triggers[0].ExecutionTimeLimit, int64_t(1200));
  // Trigger 4 lists Week 2 and Last. Week 2 is stored as 2, and Last is a separate flag bit in the
  // same mask.
  QCOMPARE(d.Triggers[4].WeeksOfMonth, uint32_t(2 | kLastWeekOfMonth));
  QVERIFY(written.contains("<Week>Last</Week>"));
  QCOMPARE(d.Triggers[7].Type, TWinTaskTriggerType::ttEvent);
  // The event trigger has exactly two children, Subscription and ValueQueries, and both are kept
  // as unknown elements.
  QCOMPARE(d.Triggers[7].Unknown.size(), size_t(2));
  // The Wnf trigger is read as ttCustom. It must still be written under its own element name.
  QCOMPARE(d.Triggers[8].Type, TWinTaskTriggerType::ttCustom);
  QVERIFY(written.contains("<WnfStateChangeTrigger>"));

  // InteractiveToken maps to ltToken, HighestAvailable sets HighestRunLevel, and
  // StartWhenAvailable sets RunIfMissed.
  QCOMPARE(d.Principal.LogonType, TLogonType::ltToken);
  QVERIFY(d.Principal.HighestRunLevel);
  QCOMPARE(d.Settings.MultipleInstances, TMultipleInstances::miStopExisting);
  QVERIFY(d.Settings.RunIfMissed);
  QVERIFY(!d.Settings.Enabled);
  QCOMPARE(d.Settings.ExecutionTimeLimit, int64_t(2700)); // a sub-hour limit survives
  // PT0S must come back as zero after the write.
  QCOMPARE(d.Settings.DeleteExpiredTaskAfter, int64_t(0));
  QCOMPARE(d.Settings.Priority, 4);
  // The Compatibility value V2_1 is expected to map to tcWin7.
  QCOMPARE(d.Settings.Compatibility, TWinTaskCompatibility::tcWin7);
  QCOMPARE(d.Settings.RestartCount, 3);
  QCOMPARE(d.Settings.Idle.IdleDuration, int64_t(300));
  // x:Future is the only element in Settings that the model does not read.
  QCOMPARE(d.Settings.Unknown.size(), size_t(1));

  QCOMPARE(d.Actions.size(), size_t(2));
  // The inner quotes in Arguments pass through the write unchanged.
  QCOMPARE(d.Actions[0].Arguments, QStringLiteral("\"My Backup\" /auto"));
  QCOMPARE(d.Actions[1].Type, TWinTaskActionType::taMessage);
  QCOMPARE(d.Data, QStringLiteral("marker"));
}

// The fixture stores the password twice: in the Principal, and inside an unknown Vendor element
// that is otherwise kept.
void TestTaskXmlWriter::passwordNeverWritten()
{
  const QByteArray written = WriteTaskDefinition(FixtureDefinition(kWithPassword), kBerlin);
  // Searching for "Password>" catches both the opening and the closing tag. It does not match the
  // LogonType value, whose text continues as "Password</LogonType>".
  QVERIFY2(!written.contains("s3cret") && !written.contains("Password>"), written.constData());
  // Leaving out the password keeps its unknown sibling Keep and the Password logon type.
  QVERIFY(written.contains("<Keep>yes</Keep>"));
  QVERIFY(written.contains("<LogonType>Password</LogonType>"));
}

// Columns: the boundary as read, the zone to write in, and the exact text expected. A boundary
// without an offset stays local wall-clock time and is written unchanged. 08:00Z in July becomes
// 10:00 at +02:00, and 09:00Z in January becomes 10:00 at +01:00. The UTC zone gives a Z suffix.
// Kolkata adds 5:30.
void TestTaskXmlWriter::boundariesCarryTheOffsetOfTheirDate_data()
{
  QTest::addColumn<QString>("boundary");
  QTest::addColumn<QByteArray>("zone");
  QTest::addColumn<QString>("written");
  QTest::newRow("wall clock stays") << "2027-07-01T10:00:00" << QByteArray("Europe/Berlin") << "2027-07-01T10:00:00";
  QTest::newRow("summer date") << "2027-07-01T08:00:00Z" << QByteArray("Europe/Berlin") << "2027-07-01T10:00:00+02:00";
  QTest::newRow("winter date") << "2027-01-10T09:00:00Z" << QByteArray("Europe/Berlin") << "2027-01-10T10:00:00+01:00";
  QTest::newRow("UTC zone") << "2027-07-01T10:00:00+02:00" << QByteArray("UTC") << "2027-07-01T08:00:00Z";
  QTest::newRow("half-hour zone") << "2027-07-01T00:00:00Z" << QByteArray("Asia/Kolkata")
                                  << "2027-07-01T05:30:00+05:30";
  // The second 01:30 of the autumn overlap stays the second one.
  QTest::newRow("autumn overlap") << "2027-11-07T06:30:00Z" << QByteArray("America/New_York")
                                  << "2027-11-07T01:30:00-05:00";
}

// Builds a task with a single time trigger and writes it in the row's zone. It then looks for the
// exact StartBoundary element, offset included.
void TestTaskXmlWriter::boundariesCarryTheOffsetOfTheirDate()
{
  QFETCH(QString, boundary);
  QFETCH(QByteArray, zone);
  QFETCH(QString, written);
  const QByteArray xml = "<Task><Triggers><TimeTrigger><StartBoundary>" + boundary.toLatin1() +
                         "</StartBoundary></TimeTrigger></Triggers></Task>";
  const QByteArray out = WriteTaskDefinition(FixtureDefinition(xml), QTimeZone(zone));
  QVERIFY2(out.contains("<StartBoundary>" + written.toLatin1() + "</StartBoundary>"), out.constData());
}

QTEST_GUILESS_MAIN(TestTaskXmlWriter)
#include "tst_taskxmlwriter.moc"
