// Backup schedules in the planner's settings file: what existing files hold is read with its
// defaults and written back unchanged, stored values that no run can use are named and kept,
// and the form's checks before a schedule is added or replaced.

#include "foundation/IniFileUtils.h"
#include "planner/Schedule.h"

#include <QtTest>

namespace {

// A settings file as the planner has always written it: one complete schedule and one that
// holds only its name and task.
const char* const kStored = "[Unicode]\r\nEncoding=UTF-16\r\nProgram=SvPlaner\r\nVersion=6.1\r\n\r\n"
                            "[Config]\r\nTop=10\r\nLeft=20\r\nJobDir=/home/ann/Savorix/\r\nCount=2\r\n\r\n"
                            "[Sched00]\r\nName=Daily docs\r\nTask=/home/ann/Savorix/docs.buj\r\nCycles=3\r\n"
                            "Steps=5\r\nFirstDay=1\r\nDifferential=0\r\nSilent=1\r\nNextCycle=4\r\nLastFull=0\r\n"
                            "LastDay=46027\r\n\r\n"
                            "[Sched01]\r\nTask=/home/ann/Savorix/photos.buj\r\n\r\n";

// Returns a new in-memory copy on each call, so no test sees changes made by another.
TMemIniFile Stored()
{
  TMemIniFile ini;
  ini.SetText(QString::fromLatin1(kStored));
  return ini;
}

// The defaults, 2 cycles of 7 steps, make a weekly schedule. The task path is the only one the
// existence check in fieldCheck accepts.
TSchedTask Candidate(const QString& name, int cycles = 2, int steps = 7)
{
  TSchedTask s;
  s.SName = name;
  s.Task = QStringLiteral("/jobs/a.buj");
  s.Cycles = cycles;
  s.Steps = steps;
  return s;
}

} // namespace

class TestSchedule : public QObject {
  Q_OBJECT
private slots:
  void readsStoredFile();
  void writesBackUnchanged();
  void removedSchedulesLeaveTheFile();
  void storedFaults_data();
  void storedFaults();
  void fieldCheck_data();
  void fieldCheck();
};

void TestSchedule::readsStoredFile()
{
  QStringList problems;
  // The problems list collects a message for each stored value that no run can use; this file has
  // none.
  const QList<TSchedTask> list = ReadSchedules(Stored(), &problems);
  QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
  QCOMPARE(list.size(), 2);
  const TSchedTask& a = list.at(0);
  QCOMPARE(a.SName, QStringLiteral("Daily docs"));
  QCOMPARE(a.Task, QStringLiteral("/home/ann/Savorix/docs.buj"));
  QCOMPARE(a.Cycles, 3);
  QCOMPARE(a.Steps, 5);
  QVERIFY(!a.Diff);
  QVERIFY(a.Silent);
  QCOMPARE(a.NextCyc, 4);
  QCOMPARE(a.LastDay, 46027);
  // Missing keys take their defaults; a missing name is the section's.
  const TSchedTask& b = list.at(1);
  // Sched01 has no Name key, so it is named after its section. Every other missing key takes its
  // default: 2 cycles, 7 steps, first day 1, differential on, not silent, next step 0.
  QCOMPARE(b.SName, QStringLiteral("Sched01"));
  QCOMPARE(b.Cycles, 2);
  QCOMPARE(b.Steps, 7);
  QCOMPARE(b.FirstDay, 1);
  QVERIFY(b.Diff);
  QVERIFY(!b.Silent);
  QCOMPARE(b.NextCyc, 0);
  // FindSchedule compares whole names without regard to case and returns the index, or -1 when no
  // name matches. A prefix such as "Daily" is not a match.
  QCOMPARE(FindSchedule(list, QStringLiteral("DAILY DOCS")), 0);
  QCOMPARE(FindSchedule(list, QStringLiteral("Daily")), -1);
}

void TestSchedule::writesBackUnchanged()
{
  TMemIniFile ini = Stored();
  const QList<TSchedTask> list = ReadSchedules(ini);
  WriteSchedules(ini, list);
  const QList<TSchedTask> again = ReadSchedules(ini);
  QCOMPARE(again.size(), 2);
  // After the write and a second read, the schedule that had no name is still called "Sched01".
  QCOMPARE(again.at(1).SName, QStringLiteral("Sched01"));
  // The complete schedule's section is byte for byte as it was.
  TMemIniFile fresh = Stored();
  QCOMPARE(ini.ReadSectionValues(QStringLiteral("Sched00")), fresh.ReadSectionValues(QStringLiteral("Sched00")));
  // Config keys other than Count come through the write untouched.
  QCOMPARE(ini.ReadString(QStringLiteral("Config"), QStringLiteral("JobDir")), QStringLiteral("/home/ann/Savorix/"));
}

void TestSchedule::removedSchedulesLeaveTheFile()
{
  TMemIniFile ini = Stored();
  QList<TSchedTask> list = ReadSchedules(ini);
  // Removing the first schedule moves the second one into Sched00, drops Count to 1 and deletes
  // the old Sched01 section.
  list.removeFirst();
  WriteSchedules(ini, list);
  QCOMPARE(ini.ReadInteger(QStringLiteral("Config"), QStringLiteral("Count"), -1), 1);
  QVERIFY(!ini.SectionExists(QStringLiteral("Sched01")));
  QCOMPARE(ini.ReadString(QStringLiteral("Sched00"), QStringLiteral("Name")), QStringLiteral("Sched01"));
}

void TestSchedule::storedFaults_data()
{
  QTest::addColumn<QString>("values");
  QTest::addColumn<QString>("fault"); // a part of the message, empty: none

  // The default 2 cycles of 5 steps make 10 steps in all, so a NextCycle of 10 is still in range.
  // With the default 7 steps there are 14, so NextCycle 15 and LastFull 99 below are out of range.
  QTest::newRow("fine") << QStringLiteral("Steps=5\r\nNextCycle=10") << QString();
  QTest::newRow("steps 0") << QStringLiteral("Steps=0") << QStringLiteral("Steps=0");
  QTest::newRow("cycles 0") << QStringLiteral("Cycles=0") << QStringLiteral("Cycles=0");
  QTest::newRow("negative cycles") << QStringLiteral("Cycles=-2") << QStringLiteral("Cycles=-2");
  // On a weekly schedule, FirstDay must be a weekday number from 1 to 7.
  QTest::newRow("first day 0") << QStringLiteral("FirstDay=0") << QStringLiteral("FirstDay=0");
  QTest::newRow("first day 8") << QStringLiteral("FirstDay=8") << QStringLiteral("FirstDay=8");
  // With Steps=5 the schedule is numbered, and FirstDay=9 is not reported.
  QTest::newRow("first day unused when not weekly") << QStringLiteral("Steps=5\r\nFirstDay=9") << QString();
  QTest::newRow("next step beyond the last") << QStringLiteral("NextCycle=15") << QStringLiteral("NextCycle=15");
  QTest::newRow("next step negative") << QStringLiteral("NextCycle=-1") << QStringLiteral("NextCycle=-1");
  QTest::newRow("last full beyond the last") << QStringLiteral("LastFull=99") << QStringLiteral("LastFull=99");
  // 400 cycles of 7 steps make 2800 steps, so the message quotes the weekly maximum of 693.
  QTest::newRow("too many steps") << QStringLiteral("Cycles=400\r\nSteps=7") << QStringLiteral("693");
  // Multiplying these values would overflow an int. The expected message names the stored Cycles
  // value.
  QTest::newRow("huge values") << QStringLiteral("Cycles=2147483647\r\nSteps=2147483647")
                               << QStringLiteral("Cycles=2147483647");
}

void TestSchedule::storedFaults()
{
  QFETCH(QString, values);
  QFETCH(QString, fault);
  // Builds a file with one schedule and places the row's lines inside its section, so each row
  // tests one value against the defaults.
  const QString text = QStringLiteral("[Config]\r\nCount=1\r\n\r\n[Sched00]\r\nName=n\r\nTask=/t.buj\r\n") + values +
                       QStringLiteral("\r\n\r\n");
  TMemIniFile ini;
  ini.SetText(text);
  QStringList problems;
  const QList<TSchedTask> list = ReadSchedules(ini, &problems);
  QCOMPARE(list.size(), 1);
  if (fault.isEmpty()) {
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    QVERIFY(ScheduleFault(list.at(0)).isEmpty());
  } else {
    // Each row carries a single fault, so reading reports exactly one message.
    QCOMPARE(problems.size(), 1);
    QVERIFY2(problems.at(0).contains(fault), qPrintable(problems.at(0)));
    // The message names the schedule in quotes.
    QVERIFY(problems.at(0).contains(QLatin1String("\"n\"")));
    // ScheduleFault gives the same text for the read schedule as the reading step reported.
    QCOMPARE(ScheduleFault(list.at(0)), problems.at(0));
  }
  // Kept as stored: writing the list back leaves the values as they were.
  WriteSchedules(ini, list);
  // Every stored line, faulty or not, is still in the section after the write.
  for (const QString& line : values.split(QStringLiteral("\r\n")))
    QVERIFY2(ini.ReadSectionValues(QStringLiteral("Sched00")).contains(line), qPrintable(line));
}

void TestSchedule::fieldCheck_data()
{
  QTest::addColumn<TSchedTask>("candidate");
  QTest::addColumn<int>("ownIndex");
  QTest::addColumn<int>("existing"); // schedules in the list besides "Daily"
  QTest::addColumn<int>("field");
  QTest::addColumn<QString>("message");

  const int none = int(TScheduleField::None);
  const int name = int(TScheduleField::Name);
  QTest::newRow("fine") << Candidate(QStringLiteral("Weekly")) << -1 << 0 << none << QString();
  QTest::newRow("empty name") << Candidate(QString()) << -1 << 0 << name
                              << QStringLiteral("Please specify a name for this schedule!");
  // By the option rule in tst_plannercmdline, a name such as "/x" would itself be read as an
  // option word.
  const QString never =
    QStringLiteral("A schedule name must not begin with \"-\" or \"/\", nor begin or end with a blank!");
  QTest::newRow("leading -") << Candidate(QStringLiteral("-x")) << -1 << 0 << name << never;
  QTest::newRow("leading /") << Candidate(QStringLiteral("/x")) << -1 << 0 << name << never;
  QTest::newRow("leading blank") << Candidate(QStringLiteral(" x")) << -1 << 0 << name << never;
  QTest::newRow("trailing blank") << Candidate(QStringLiteral("x ")) << -1 << 0 << name << never;
  // Only the first and last characters are checked; a "-" or a blank inside the name is accepted.
  QTest::newRow("inner - and blank") << Candidate(QStringLiteral("a -b c")) << -1 << 0 << none << QString();
  // Names are unique regardless of case, so "DAILY" clashes with "Daily".
  QTest::newRow("name taken, other case") << Candidate(QStringLiteral("DAILY")) << -1 << 0 << name
                                          << QStringLiteral("Please select a unique name for this schedule!");
  // Passing the index of the schedule being replaced leaves its own entry out of the uniqueness
  // check.
  QTest::newRow("own name on replace") << Candidate(QStringLiteral("daily")) << 0 << 0 << none << QString();
  TSchedTask noTask = Candidate(QStringLiteral("Weekly"));
  noTask.Task = QStringLiteral("/jobs/missing.buj");
  // The path is checked through the callback, which accepts only "/jobs/a.buj".
  QTest::newRow("task missing") << noTask << -1 << 0 << int(TScheduleField::Task)
                                << QStringLiteral("Please select a valid backup task!");
  // For weekly schedules 99 × 7 = 693 is allowed, while 100 × 7 = 700 is over the limit and is
  // reported on Cycles.
  QTest::newRow("weekly 99 cycles") << Candidate(QStringLiteral("W"), 99, 7) << -1 << 0 << none << QString();
  QTest::newRow("weekly 100 cycles") << Candidate(QStringLiteral("W"), 100, 7) << -1 << 0 << int(TScheduleField::Cycles)
                                     << QStringLiteral("The total number of steps exceeds the maximum of 693!");
  // For numbered schedules 1 × 999 is allowed, while 2 × 500 = 1000 is over the limit and is
  // reported on Steps.
  QTest::newRow("999 steps") << Candidate(QStringLiteral("N"), 1, 999) << -1 << 0 << none << QString();
  QTest::newRow("1000 steps") << Candidate(QStringLiteral("N"), 2, 500) << -1 << 0 << int(TScheduleField::Steps)
                              << QStringLiteral("The total number of steps exceeds the maximum of 999!");
  // The list holds "Daily" plus 97 others, 98 in all, so adding one makes 99 and is allowed. With
  // 98 others, adding one would make 100 and is refused, reported on Name.
  QTest::newRow("99th schedule") << Candidate(QStringLiteral("N")) << -1 << 97 << none << QString();
  QTest::newRow("100th schedule") << Candidate(QStringLiteral("N")) << -1 << 98 << name
                                  << QStringLiteral("No more than 99 backup schedules can be kept!");
  // Replacing the entry at index 5 does not make the list longer, so a full list still passes.
  QTest::newRow("replace in a full list") << Candidate(QStringLiteral("N")) << 5 << 98 << none << QString();
}

void TestSchedule::fieldCheck()
{
  QFETCH(TSchedTask, candidate);
  QFETCH(int, ownIndex);
  QFETCH(int, existing);
  QFETCH(int, field);
  QFETCH(QString, message);
  // The list always starts with "Daily", followed by "S0", "S1" and so on up to the row's count.
  QList<TSchedTask> list{Candidate(QStringLiteral("Daily"))};
  for (int i = 0; i < existing; ++i)
    list.append(Candidate(QStringLiteral("S%1").arg(i)));
  const TFieldCheck check =
    CheckScheduleFields(list, candidate, ownIndex, [](const QString& f) { return f == QLatin1String("/jobs/a.buj"); });
  QCOMPARE(int(check.Field), field);
  QCOMPARE(check.Message, message);
}

QTEST_APPLESS_MAIN(TestSchedule)
#include "tst_schedule.moc"
