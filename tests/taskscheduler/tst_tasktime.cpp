// Times, zoned boundaries and durations as task definitions store them, and the numbers the
// enumerations are stored as.

#include "taskscheduler/TaskTime.h"
#include "taskscheduler/WinTaskTypes.h"

#include <QtTest>

// Each _data slot supplies rows that QtTest feeds one at a time to the slot of the same name.
class TestTaskTime : public QObject {
  Q_OBJECT
private slots:
  void durationRead_data();
  void durationRead();
  void durationWrite_data();
  void durationWrite();
  void boundaryRead_data();
  void boundaryRead();
  void zonedBoundaryWritten_data();
  void zonedBoundaryWritten();
  void wallClockAcrossSummerTime_data();
  void wallClockAcrossSummerTime();
  void storedNumbersReadBack_data();
  void storedNumbersReadBack();
};

// Durations are ISO 8601 text: P, then Y, M, W and D, then T and H, M and S. The rows fix the
// conversions: a week is 7 days, a month 30 days and a year 365 days. So P1MT1M is 2592000 + 60 =
// 2592060 seconds.
void TestTaskTime::durationRead_data()
{
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<qint64>("seconds");
  QTest::newRow("hours and minutes") << "PT1H30M" << true << qint64(5400);
  QTest::newRow("days") << "P2D" << true << qint64(172800);
  QTest::newRow("zero") << "PT0S" << true << qint64(0);
  QTest::newRow("day and time part") << "P1DT12H" << true << qint64(129600);
  QTest::newRow("weeks") << "P1W" << true << qint64(604800);
  QTest::newRow("weeks and minutes") << "P2WT1M" << true << qint64(1209660);
  // M before T means months and after T minutes, so the same letter takes its meaning from its
  // position.
  QTest::newRow("months and minutes share M") << "P1MT1M" << true << qint64(2592060);
  QTest::newRow("year") << "P1Y" << true << qint64(31536000);
  // Letters are accepted in either case.
  QTest::newRow("lower case") << "p1dt2h" << true << qint64(93600);
  // 70000 days is 6048000000 seconds, past 32 bits, so the result must be held in 64 bits.
  QTest::newRow("beyond 16 bits") << "P70000D" << true << qint64(6048000000);
  QTest::newRow("seconds beyond 32 bits") << "PT5000000000S" << true << qint64(5000000000);
  // Empty text is a valid zero, not an error.
  QTest::newRow("empty") << "" << true << qint64(0);
  // The rows from here must all be rejected: text without a leading P, a P with no parts, a T with
  // no time part, a time unit before T, wrong order, a repeated unit, a number without a unit, a
  // fraction or a sign.
  QTest::newRow("no P") << "1H" << false << qint64(0);
  QTest::newRow("P alone") << "P" << false << qint64(0);
  QTest::newRow("T without time") << "P1DT" << false << qint64(0);
  QTest::newRow("hour without T") << "P1H" << false << qint64(0);
  QTest::newRow("units out of order") << "PT1M1H" << false << qint64(0);
  QTest::newRow("unit twice") << "PT1H2H" << false << qint64(0);
  QTest::newRow("number without unit") << "PT15" << false << qint64(0);
  QTest::newRow("fraction") << "PT1.5S" << false << qint64(0);
  QTest::newRow("negative") << "-P1D" << false << qint64(0);
  // The first row overflows int64 while its digits are read. The second overflows only when
  // 999999999999999 days is multiplied by 86400, about 8.6e19. Both must report failure.
  QTest::newRow("beyond 64 bits") << "PT99999999999999999999S" << false << qint64(0);
  QTest::newRow("product beyond 64 bits") << "P999999999999999D" << false << qint64(0);
}

void TestTaskTime::durationRead()
{
  QFETCH(QString, text);
  QFETCH(bool, ok);
  QFETCH(qint64, seconds);
  // s starts at -1, so a call that reports success without writing fails the comparison. For rows
  // that must fail, s is not checked.
  int64_t s = -1;
  QCOMPARE(XmlDurationToSeconds(text, s), ok);
  if (ok)
    QCOMPARE(qint64(s), seconds);
}

// Writing uses a day part before T and hours, minutes and seconds after it, leaving out zero
// parts; zero and negative counts give empty text. 100000 = 86400 + 10800 + 2760 + 40 gives
// P1DT3H46M40S, and weeks are never written, so 6048000000 gives P70000D.
void TestTaskTime::durationWrite_data()
{
  QTest::addColumn<qint64>("seconds");
  QTest::addColumn<QString>("text");
  QTest::newRow("zero") << qint64(0) << "";
  QTest::newRow("negative") << qint64(-5) << "";
  QTest::newRow("59") << qint64(59) << "PT59S";
  QTest::newRow("90") << qint64(90) << "PT1M30S";
  QTest::newRow("hour") << qint64(3600) << "PT1H";
  QTest::newRow("below a day") << qint64(86399) << "PT23H59M59S";
  QTest::newRow("day") << qint64(86400) << "P1D";
  QTest::newRow("day and a half") << qint64(129600) << "P1DT12H";
  QTest::newRow("remainder kept") << qint64(100000) << "P1DT3H46M40S";
  QTest::newRow("beyond 32 bits") << qint64(6048000000) << "P70000D";
}

// Each written text is read back. A negative count reads back as 0, because it was written as
// empty text, hence the max with 0.
void TestTaskTime::durationWrite()
{
  QFETCH(qint64, seconds);
  QFETCH(QString, text);
  QCOMPARE(SecondsToXmlDuration(seconds), text);
  int64_t back = -1;
  QVERIFY(XmlDurationToSeconds(text, back));
  QCOMPARE(qint64(back), std::max<qint64>(seconds, 0));
}

// offset holds seconds east of UTC, e.g. -09:30 is -34200, or a null QVariant where the boundary
// has no zone, matching an empty UtcOffset.
void TestTaskTime::boundaryRead_data()
{
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<QString>("wall");
  QTest::addColumn<QVariant>("offset"); // null: no zone
  QTest::newRow("wall clock") << "2024-03-05T07:30:00" << true << "2024-03-05T07:30:00" << QVariant();
  QTest::newRow("offset") << "2024-03-05T07:30:00+01:00" << true << "2024-03-05T07:30:00" << QVariant(3600);
  QTest::newRow("negative offset") << "2024-03-05T07:30:00-09:30" << true << "2024-03-05T07:30:00" << QVariant(-34200);
  QTest::newRow("Z") << "2024-03-05T07:30:00Z" << true << "2024-03-05T07:30:00" << QVariant(0);
  // Surrounding whitespace is accepted, and fractional seconds are dropped from the stored time.
  QTest::newRow("fraction and Z") << " 2024-03-05T07:30:00.123Z\n" << true << "2024-03-05T07:30:00" << QVariant(0);
  // Empty text reads as success with a null time.
  QTest::newRow("empty") << "" << true << "" << QVariant();
  // Reading rejects impossible dates and hours, a blank in place of T, a missing seconds field,
  // and offsets beyond 14 hours.
  QTest::newRow("no such day") << "2024-02-30T07:30:00" << false << "" << QVariant();
  QTest::newRow("hour 25") << "2024-03-05T25:00:00" << false << "" << QVariant();
  QTest::newRow("blank for T") << "2024-03-05 07:30:00" << false << "" << QVariant();
  QTest::newRow("no seconds") << "2024-03-05T07:30" << false << "" << QVariant();
  QTest::newRow("offset beyond 14 hours") << "2024-03-05T07:30:00+15:00" << false << "" << QVariant();
}

void TestTaskTime::boundaryRead()
{
  QFETCH(QString, text);
  QFETCH(bool, ok);
  QFETCH(QString, wall);
  QFETCH(QVariant, offset);
  TTaskTime t;
  QCOMPARE(XmlTimeToTaskTime(text, t), ok);
  if (!ok)
    return;
  // An empty expected wall marks the row whose result must be null.
  if (wall.isEmpty()) {
    QVERIFY(t.IsNull());
    return;
  }
  // The UTC QDateTime only formats date and time as ISO text. chopped(1) drops the trailing Z that
  // Qt::UTC adds, leaving the bare wall clock.
  QCOMPARE(QDateTime(t.Date, t.Time, Qt::UTC).toString(Qt::ISODate).chopped(1), wall);
  QCOMPARE(t.UtcOffset, offset.isNull() ? std::nullopt : std::optional<int>(offset.toInt()));
}

void TestTaskTime::zonedBoundaryWritten_data()
{
  QTest::addColumn<QString>("read");
  QTest::addColumn<QByteArray>("zone");
  QTest::addColumn<QString>("written");
  // The offset is the one in force on the boundary's date, whatever the date today.
  QTest::newRow("Berlin summer") << "2027-07-01T12:00:00+02:00" << QByteArray("Europe/Berlin")
                                 << "2027-07-01T12:00:00+02:00";
  QTest::newRow("Berlin winter") << "2027-01-15T12:00:00+01:00" << QByteArray("Europe/Berlin")
                                 << "2027-01-15T12:00:00+01:00";
  // A boundary from another zone shows at this zone's wall clock, the same instant.
  QTest::newRow("Z in Berlin") << "2027-07-01T10:00:00Z" << QByteArray("Europe/Berlin") << "2027-07-01T12:00:00+02:00";
  // 07:30 at +01:00 is 06:30 UTC, and a zero offset is written as Z, not +00:00.
  QTest::newRow("Berlin at UTC") << "2024-03-05T07:30:00+01:00" << QByteArray("UTC") << "2024-03-05T06:30:00Z";
  QTest::newRow("New York summer") << "2027-07-01T10:00:00Z" << QByteArray("America/New_York")
                                   << "2027-07-01T06:00:00-04:00";
  // Lord Howe shifts by half an hour, so 10:00Z is 20:30 at +10:30 in July and 21:00 at +11:00 in
  // January.
  QTest::newRow("Lord Howe winter") << "2027-07-01T10:00:00Z" << QByteArray("Australia/Lord_Howe")
                                    << "2027-07-01T20:30:00+10:30";
  QTest::newRow("Lord Howe summer") << "2027-01-01T10:00:00Z" << QByteArray("Australia/Lord_Howe")
                                    << "2027-01-01T21:00:00+11:00";
  // A boundary without an offset is written back unchanged in any zone.
  QTest::newRow("wall clock stays") << "2027-07-01T12:00:00" << QByteArray("America/New_York") << "2027-07-01T12:00:00";
}

// After the text check, the written text is read again. It must name the same instant in z as the
// original, so these rows also check that writing keeps the moment.
void TestTaskTime::zonedBoundaryWritten()
{
  QFETCH(QString, read);
  QFETCH(QByteArray, zone);
  QFETCH(QString, written);
  const QTimeZone z(zone);
  // Stops here if the system lacks this zone, instead of failing later with a misleading mismatch.
  QVERIFY(z.isValid());
  TTaskTime t;
  QVERIFY(XmlTimeToTaskTime(read, t));
  const QString text = TaskTimeToXml(t, z);
  QCOMPARE(text, written);
  TTaskTime back;
  QVERIFY(XmlTimeToTaskTime(text, back));
  QCOMPARE(TaskTimeInstant(back, z), TaskTimeInstant(t, z));
}

// A wall time in a spring gap moves forward by the gap, so Berlin's 02:30 becomes 03:30 at +02:00.
// A time that occurs twice in an autumn overlap takes the earlier, summer offset. The first time
// after the overlap takes the winter offset.
void TestTaskTime::wallClockAcrossSummerTime_data()
{
  QTest::addColumn<QByteArray>("zone");
  QTest::addColumn<QString>("wall");
  QTest::addColumn<QString>("instant");
  QTest::newRow("Berlin gap") << QByteArray("Europe/Berlin") << "2027-03-28T02:30:00"
                              << "2027-03-28T03:30:00+02:00";
  QTest::newRow("Berlin before gap") << QByteArray("Europe/Berlin") << "2027-03-28T01:59:00"
                                     << "2027-03-28T01:59:00+01:00";
  QTest::newRow("Berlin overlap") << QByteArray("Europe/Berlin") << "2027-10-31T02:30:00"
                                  << "2027-10-31T02:30:00+02:00";
  QTest::newRow("Berlin after overlap") << QByteArray("Europe/Berlin") << "2027-10-31T03:00:00"
                                        << "2027-10-31T03:00:00+01:00";
  QTest::newRow("New York gap") << QByteArray("America/New_York") << "2027-03-14T02:30:00"
                                << "2027-03-14T03:30:00-04:00";
  QTest::newRow("New York overlap") << QByteArray("America/New_York") << "2027-11-07T01:30:00"
                                    << "2027-11-07T01:30:00-04:00";
  // Half an hour forward at 02:00 in October, back from 02:00 to 01:30 in April.
  QTest::newRow("Lord Howe gap") << QByteArray("Australia/Lord_Howe") << "2027-10-03T02:15:00"
                                 << "2027-10-03T02:45:00+11:00";
  // 01:45 occurs twice on this day; the expected +11:00 is its first occurrence. 02:00 in the next
  // row already lies after the fold, at +10:30.
  QTest::newRow("Lord Howe overlap") << QByteArray("Australia/Lord_Howe") << "2027-04-04T01:45:00"
                                     << "2027-04-04T01:45:00+11:00";
  QTest::newRow("Lord Howe after overlap") << QByteArray("Australia/Lord_Howe") << "2027-04-04T02:00:00"
                                           << "2027-04-04T02:00:00+10:30";
}

// w is parsed without a zone only to split the text into date and time. WallClockInstant places
// them in z, and IsoWithOffset prints the result with z's offset at that instant.
void TestTaskTime::wallClockAcrossSummerTime()
{
  QFETCH(QByteArray, zone);
  QFETCH(QString, wall);
  QFETCH(QString, instant);
  const QTimeZone z(zone);
  const QDateTime w = QDateTime::fromString(wall, Qt::ISODate);
  QCOMPARE(IsoWithOffset(WallClockInstant(w.date(), w.time(), z), z), instant);
}

// Stored numbers are not the model's positions, e.g. action 3 reads as taExec. Several numbers
// read as one value: trigger 10 and -1 both read as ttCustom, and priority 6 and 11 both as
// tpNormal.
void TestTaskTime::storedNumbersReadBack_data()
{
  QTest::addColumn<QString>("kind");
  QTest::addColumn<int>("stored");
  QTest::addColumn<int>("model");
  QTest::newRow("trigger 9 logon") << "trigger" << 9 << int(TWinTaskTriggerType::ttLogon);
  QTest::newRow("trigger 10 unused") << "trigger" << 10 << int(TWinTaskTriggerType::ttCustom);
  QTest::newRow("trigger 11 session") << "trigger" << 11 << int(TWinTaskTriggerType::ttSessionStateChange);
  QTest::newRow("trigger -1") << "trigger" << -1 << int(TWinTaskTriggerType::ttCustom);
  QTest::newRow("action 6 mail") << "action" << 6 << int(TWinTaskActionType::taMail);
  QTest::newRow("action 3") << "action" << 3 << int(TWinTaskActionType::taExec);
  QTest::newRow("logon 6") << "logon" << 6 << int(TLogonType::ltTokenPassword);
  QTest::newRow("logon 7") << "logon" << 7 << int(TLogonType::ltNone);
  QTest::newRow("instances 3") << "instances" << 3 << int(TMultipleInstances::miStopExisting);
  QTest::newRow("instances 4") << "instances" << 4 << int(TMultipleInstances::miParallel);
  QTest::newRow("compatibility 3") << "compatibility" << 3 << int(TWinTaskCompatibility::tcWin7);
  QTest::newRow("compatibility 6") << "compatibility" << 6 << int(TWinTaskCompatibility::tcWin10);
  QTest::newRow("status 1") << "status" << 1 << int(TWinTaskStatus::tsDisabled);
  QTest::newRow("status 3") << "status" << 3 << int(TWinTaskStatus::tsReady);
  QTest::newRow("status 0") << "status" << 0 << int(TWinTaskStatus::tsUnknown);
  QTest::newRow("priority 3") << "priority" << 3 << int(TThreadPriority::tpHigher);
  QTest::newRow("priority 6") << "priority" << 6 << int(TThreadPriority::tpNormal);
  QTest::newRow("priority 8") << "priority" << 8 << int(TThreadPriority::tpLower);
  QTest::newRow("priority 11") << "priority" << 11 << int(TThreadPriority::tpNormal);
}

void TestTaskTime::storedNumbersReadBack()
{
  QFETCH(QString, kind);
  QFETCH(int, stored);
  QFETCH(int, model);
  // Every model value is stored as a number that reads back as itself.
  if (kind == QLatin1String("trigger")) {
    QCOMPARE(int(TriggerTypeFromPlatform(stored)), model);
    // The loop casts every int from 0 to ttCustom into the enum, so it covers each trigger type
    // only if they run without gaps up to that bound. The same holds for the later loops.
    for (int v = 0; v <= int(TWinTaskTriggerType::ttCustom); ++v)
      QCOMPARE(int(TriggerTypeFromPlatform(TriggerTypeToPlatform(TWinTaskTriggerType(v)))), v);
  } else if (kind == QLatin1String("action")) {
    QCOMPARE(int(ActionTypeFromPlatform(stored)), model);
    for (int v = 0; v <= int(TWinTaskActionType::taMessage); ++v)
      QCOMPARE(int(ActionTypeFromPlatform(ActionTypeToPlatform(TWinTaskActionType(v)))), v);
  } else if (kind == QLatin1String("logon")) {
    // Logon, instances and status are checked only in the read direction, with no round trip.
    QCOMPARE(int(LogonTypeFromPlatform(stored)), model);
  } else if (kind == QLatin1String("instances")) {
    QCOMPARE(int(MultipleInstancesFromPlatform(stored)), model);
  } else if (kind == QLatin1String("compatibility")) {
    QCOMPARE(int(CompatibilityFromPlatform(stored)), model);
    for (int v = 0; v <= int(TWinTaskCompatibility::tcWin10); ++v)
      QCOMPARE(int(CompatibilityFromPlatform(CompatibilityToPlatform(TWinTaskCompatibility(v)))), v);
  } else if (kind == QLatin1String("status")) {
    QCOMPARE(int(StatusFromPlatform(stored)), model);
  } else {
    // Every kind not named above, here only "priority", lands in this branch.
    QCOMPARE(int(PriorityFromPlatform(stored)), model);
    for (int v = 0; v <= int(TThreadPriority::tpTimeCritical); ++v)
      QCOMPARE(int(PriorityFromPlatform(PriorityToPlatform(TThreadPriority(v)))), v);
  }
}

// No application object is created for these tests.
QTEST_APPLESS_MAIN(TestTaskTime)
#include "tst_tasktime.moc"
