// The planner's own command line, and the words and text of the command lines it gives the
// main backup program: options told from files, unknown options kept whole, and text that
// splits back into the same words.

#include "foundation/CommandLine.h"
#include "planner/PlannerCommandLine.h"

#include <QtTest>

// Checks, row by row, which words count as options, how the planner reads its own arguments, the
// command lines it builds for the main backup program, and that such a line splits back into the
// words it was built from.
class TestPlannerCommandLine : public QObject {
  Q_OBJECT
private slots:
  void optionWords_data();
  void optionWords();
  void plannerArgs_data();
  void plannerArgs();
  void composed_data();
  void composed();
  void roundTrip_data();
  void roundTrip();
};

void TestPlannerCommandLine::optionWords_data()
{
  QTest::addColumn<QString>("word");
  QTest::addColumn<bool>("option");
  // The rows give the option rule: a "/", "-" or "--" prefix, then a name of letters only, ended
  // by the end of the word or by ":" and a value. Slashes are allowed only after that ":".
  QTest::newRow("slash") << QStringLiteral("/hide") << true;
  QTest::newRow("dash with value") << QStringLiteral("-prompt:quiet") << true;
  QTest::newRow("value with slashes") << QStringLiteral("/ini:/home/ann/a.ini") << true;
  // "home" is followed by "/", not by ":" or the end of the word, so an absolute path is a file
  // and not an option.
  QTest::newRow("absolute file") << QStringLiteral("/home/ann/x.buj") << false;
  QTest::newRow("digit in name") << QStringLiteral("/x1") << false;
  QTest::newRow("root") << QStringLiteral("/") << false;
  QTest::newRow("dash alone") << QStringLiteral("-") << false;
  QTest::newRow("empty name") << QStringLiteral("/:x") << false;
  QTest::newRow("plain word") << QStringLiteral("Daily") << false;
  // Two dashes are accepted as a prefix, but three are not, because the third "-" would be part of
  // the name.
  QTest::newRow("GNU style") << QStringLiteral("--help") << true;
  QTest::newRow("three dashes") << QStringLiteral("---x") << false;
}

void TestPlannerCommandLine::optionWords()
{
  QFETCH(QString, word);
  QFETCH(bool, option);
  QCOMPARE(IsOptionWord(word), option);
}

void TestPlannerCommandLine::plannerArgs_data()
{
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<QString>("schedule");
  QTest::addColumn<QString>("ini"); // "-" when not given
  QTest::addColumn<int>("wait");
  QTest::addColumn<bool>("interactive");
  QTest::addColumn<bool>("dark");
  QTest::addColumn<QStringList>("other");

  // With no arguments, the schedule name is empty, no settings file is given, the wait is 5 and
  // both switches are off.
  QTest::newRow("nothing") << QStringList{} << QString() << QStringLiteral("-") << 5 << false << false << QStringList{};
  // The plain word becomes the schedule name. Every option the planner does not know, "/xyz:1"
  // included, goes to OtherOptions whole and in its original order.
  QTest::newRow("name and forwarded options, in order")
    << QStringList{QStringLiteral("Daily"), QStringLiteral("/prompt:quiet"), QStringLiteral("-parallel"),
                   QStringLiteral("/xyz:1")}
    << QStringLiteral("Daily") << QStringLiteral("-") << 5 << false << false
    << QStringList{QStringLiteral("/prompt:quiet"), QStringLiteral("-parallel"), QStringLiteral("/xyz:1")};
  // A name abbreviates to its prefix, in either case. With a value, "/i:" means the settings file
  // and "-D:" the delay. Without one, "/i" means interactive and "/d" means dark.
  QTest::newRow("abbreviations") << QStringList{QStringLiteral("/i:my"), QStringLiteral("-D:12"), QStringLiteral("/i"),
                                                QStringLiteral("/d")}
                                 << QString() << QStringLiteral("my") << 12 << true << true << QStringList{};
  // Each plain word replaces the name before it. A path that is not an option word counts as a
  // plain word.
  QTest::newRow("last name wins, a path is a name")
    << QStringList{QStringLiteral("One"), QStringLiteral("/home/ann/Two")} << QStringLiteral("/home/ann/Two")
    << QStringLiteral("-") << 5 << false << false << QStringList{};
  QTest::newRow("delay not a number") << QStringList{QStringLiteral("/delay:soon")} << QString() << QStringLiteral("-")
                                      << 5 << false << false << QStringList{};
  // Only the leading digits are read, so "30s" gives 30. "soon" in the row above has none and
  // leaves the default of 5.
  QTest::newRow("delay leading number") << QStringList{QStringLiteral("/delay:30s")} << QString() << QStringLiteral("-")
                                        << 30 << false << false << QStringList{};
  // Without a ":" the ini prefix is not taken; "/in" matches interactive.
  QTest::newRow("ini without colon is interactive")
    << QStringList{QStringLiteral("/in")} << QString() << QStringLiteral("-") << 5 << true << false << QStringList{};
  // A switch given a value is not read as that switch. A name longer than any known option is not
  // a match either. Both words are forwarded.
  QTest::newRow("switch with a value is forwarded")
    << QStringList{QStringLiteral("/dark:1"), QStringLiteral("/interactivex")} << QString() << QStringLiteral("-") << 5
    << false << false << QStringList{QStringLiteral("/dark:1"), QStringLiteral("/interactivex")};
  QTest::newRow("GNU style") << QStringList{QStringLiteral("--ini:p"), QStringLiteral("--colour"), QStringLiteral("D")}
                             << QStringLiteral("D") << QStringLiteral("p") << 5 << false << false
                             << QStringList{QStringLiteral("--colour")};
  // The arguments arrive already split, so blanks inside a value or a name stay as they are.
  QTest::newRow("value with blanks kept whole")
    << QStringList{QStringLiteral("/ini:/home/ann/My Files/a.ini"), QStringLiteral("Week 1")}
    << QStringLiteral("Week 1") << QStringLiteral("/home/ann/My Files/a.ini") << 5 << false << false << QStringList{};
}

void TestPlannerCommandLine::plannerArgs()
{
  QFETCH(QStringList, args);
  QFETCH(QString, schedule);
  QFETCH(QString, ini);
  QFETCH(int, wait);
  QFETCH(bool, interactive);
  QFETCH(bool, dark);
  QFETCH(QStringList, other);
  const TPlannerArgs a = ReadPlannerArgs(args);
  QCOMPARE(a.SchedName, schedule);
  // HasIni being false is mapped to "-", so a missing settings file is told apart from an empty
  // one.
  QCOMPARE(a.HasIni ? a.Ini : QStringLiteral("-"), ini);
  QCOMPARE(a.Wait, wait);
  QCOMPARE(a.Interactive, interactive);
  QCOMPARE(a.Dark, dark);
  QCOMPARE(a.OtherOptions, other);
}

void TestPlannerCommandLine::composed_data()
{
  QTest::addColumn<QStringList>("words");
  QTest::addColumn<QString>("text");

  // The words are: the task, "/startapp:svplaner", the mode in lower case, the backup folder,
  // "/force", then the options. DefaultOptions with no settings file gives "/hide /logmode:1".
  QTest::newRow("schedule run with defaults")
    << ScheduleRunWords(QStringLiteral("/jobs/docs.buj"), TBackupMode::Differential, QStringLiteral("Tu1D"),
                        DefaultOptions(QString()))
    << QStringLiteral("/opt/Savorix /jobs/docs.buj /startapp:svplaner /mode:differential /backupdir:Tu1D /force "
                      "/hide /logmode:1");
  // A word holding a blank is quoted whole, the "/ini:" prefix included, and not just its value.
  QTest::newRow("settings file with a blank is one quoted word")
    << ScheduleRunWords(QStringLiteral("/jobs/my docs.buj"), TBackupMode::Full, QStringLiteral("Bu001F"),
                        DefaultOptions(QStringLiteral("/home/ann/My Files/a.ini")))
    << QStringLiteral("/opt/Savorix \"/jobs/my docs.buj\" /startapp:svplaner /mode:full /backupdir:Bu001F /force "
                      "/hide /logmode:1 \"/ini:/home/ann/My Files/a.ini\"");
  // Given options take the place of the defaults, so "/hide" and "/logmode:1" are absent. A quote
  // inside a word is doubled, and the word is then wrapped in quotes.
  QTest::newRow("forwarded options instead of the defaults")
    << ScheduleRunWords(QStringLiteral("/jobs/a.buj"), TBackupMode::Incremental, QStringLiteral("Bu02I"),
                        {QStringLiteral("-prompt:quiet"), QStringLiteral("/xyz:say \"hi\"")})
    << QStringLiteral("/opt/Savorix /jobs/a.buj /startapp:svplaner /mode:incremental /backupdir:Bu02I /force "
                      "-prompt:quiet \"/xyz:say \"\"hi\"\"\"");
  QTest::newRow("editing a task") << EditTaskWords(QStringLiteral("/jobs/a b.buj"))
                                  << QStringLiteral("/opt/Savorix \"/jobs/a b.buj\" /startapp:svplaner /edit");
}

void TestPlannerCommandLine::composed()
{
  QFETCH(QStringList, words);
  QFETCH(QString, text);
  // The program path goes first. It is left unquoted here because it holds no blank.
  QCOMPARE(CommandLineText(QStringLiteral("/opt/Savorix"), words), text);
}

void TestPlannerCommandLine::roundTrip_data()
{
  QTest::addColumn<QStringList>("words");
  QTest::newRow("plain") << QStringList{QStringLiteral("a"), QStringLiteral("/b:c")};
  QTest::newRow("blank, tab, quote") << QStringList{QStringLiteral("a b"), QStringLiteral("t\tab"),
                                                    QStringLiteral("q\"q"), QStringLiteral("\"")};
  QTest::newRow("quotes at the ends") << QStringList{QStringLiteral("\"a\""), QStringLiteral("\"\"\"")};
  // The trailing backslash in "C:\My Files\" sits just before the closing quote that the blank
  // calls for, and it must still come back unchanged.
  QTest::newRow("comma and backslash") << QStringList{QStringLiteral("a,b"), QStringLiteral("C:\\My Files\\")};
}

void TestPlannerCommandLine::roundTrip()
{
  QFETCH(QStringList, words);
  // The program path holds a blank, so it too must split back into a single first word.
  QCOMPARE(SplitArguments(CommandLineText(QStringLiteral("/opt/my programs/Savorix"), words)),
           QStringList{QStringLiteral("/opt/my programs/Savorix")} + words);
}

QTEST_APPLESS_MAIN(TestPlannerCommandLine)
#include "tst_plannercmdline.moc"
