// The command line shared by the tools: options in any order, "--", values, repeated options,
// which subcommand takes which option, password words refused; the password file.

#include "TestSupport.h"
#include "tools/common/ToolCommandLine.h"
#include "tools/common/ToolPassword.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// A tool with two subcommands: "run FILE..." takes every option, "show" only --flag.
struct TTool {
  // Each --dir or -d overwrites this, so the last of several values wins: "-d x --dir y" leaves
  // "y".
  QString Dir;
  // Each --member appends, so a repeated option keeps every value in order, such as "a*" then
  // "b*".
  QStringList Members;
  bool Flag = false;
  // Starts outside 0 to 9; the handler stores the number before its range check, so a refused 10
  // is still stored.
  int Level = -1;
  // Named with the same environment variable as the command line; passwordFile sets that variable
  // to show that a given file decides instead.
  TToolPassword Password{QStringLiteral("TST_PASSWORD")};
  // Help() begins with the usage line and ends with the closing text; the variable name is part of
  // the message that refuses "--password".
  TToolCommandLine CommandLine{QStringLiteral("tool"), QStringLiteral("Usage: tool COMMAND"), QStringLiteral("End.\n"),
                               QStringLiteral("TST_PASSWORD")};

  TTool()
  {
    // Fields are long name, short name, value name, help text and handler; the "\n" in the help
    // text tests how continuation lines are indented.
    CommandLine.Add({QStringLiteral("--dir"), QStringLiteral("-d"), QStringLiteral("DIR"),
                     QStringLiteral("write into DIR\nsecond line"), [this](const QString& v, QString&) {
                       Dir = v;
                       return true;
                     }});
    CommandLine.Add({QStringLiteral("--member"), QString(), QStringLiteral("MASK"), QStringLiteral("members"),
                     [this](const QString& v, QString&) {
                       Members << v;
                       return true;
                     }});
    // An empty value name makes a switch, so "--flag=yes" is refused as an unknown option.
    CommandLine.Add({QStringLiteral("--flag"), QString(), QString(), QStringLiteral("a switch"),
                     [this](const QString&, QString&) {
                       Flag = true;
                       return true;
                     }});
    // A handler refuses a value by filling error and returning false; Parse then fails and its
    // message contains that text.
    CommandLine.Add({QStringLiteral("--level"), QString(), QStringLiteral("N"), QStringLiteral("0 to 9"),
                     [this](const QString& v, QString& error) {
                       bool ok = false;
                       Level = v.toInt(&ok);
                       // "10" converts with ok true but is above 9, so it is refused; "x" fails
                       // the conversion.
                       if (!ok || Level < 0 || Level > 9)
                         error = QStringLiteral("--level takes 0 to 9");
                       return error.isEmpty();
                     }});
    // The password option is --password-file, which run lists among the options it allows.
    CommandLine.Add(Password.Option());
    // These tests only parse, so the action just returns teOk.
    const auto run = [](const QStringList&) { return int(teOk); };
    // Fields are name, operand text, help, allowed options, operand check and action; a non-empty
    // string from the check becomes the usage error, as "run --flag" gives "no file".
    CommandLine.Add({QStringLiteral("run"), QStringLiteral("FILE..."), QStringLiteral("runs"),
                     {QStringLiteral("--dir"), QStringLiteral("--member"), QStringLiteral("--flag"),
                      QStringLiteral("--level"), QStringLiteral("--password-file")},
                     [](const QStringList& files) { return files.isEmpty() ? QStringLiteral("no file") : QString(); },
                     run});
    // show allows only --flag and has no operand check, so "show --dir x" fails because --dir does
    // not apply to show.
    CommandLine.Add({QStringLiteral("show"), QString(), QStringLiteral("shows"), {QStringLiteral("--flag")}, {}, run});
  }
};

} // namespace

class TestToolCommandLine : public QObject {
  Q_OBJECT
private slots:
  void parse_data();
  void parse();
  void helpLinesUpWithTheDeclarations();
  void passwordFile_data();
  void passwordFile();
};

void TestToolCommandLine::parse_data()
{
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<QString>("error"); // part of the usage error; empty: parsed
  QTest::addColumn<bool>("help");
  QTest::addColumn<QStringList>("operands");
  QTest::addColumn<QString>("dir");
  QTest::addColumn<QStringList>("members");
  QTest::addColumn<bool>("flag");

  const QStringList none;
  // Options may come between operands: "-d x" is taken out and "a", "b" remain.
  QTest::newRow("options after operands") << QStringList{"run", "a", "-d", "x", "b"} << "" << false
                                          << QStringList{"a", "b"} << "x" << none << false;
  QTest::newRow("option before the command") << QStringList{"--flag", "run", "a"} << "" << false << QStringList{"a"}
                                             << "" << none << true;
  QTest::newRow("value after =, with = in it") << QStringList{"run", "--dir=x=y", "a"} << "" << false
                                               << QStringList{"a"} << "x=y" << none << false;
  QTest::newRow("repeated option: the last value") << QStringList{"run", "-d", "x", "--dir", "y", "a"} << "" << false
                                                   << QStringList{"a"} << "y" << none << false;
  QTest::newRow("repeated option: every value") << QStringList{"run", "--member", "a*", "--member=b*", "f"} << ""
                                                << false << QStringList{"f"} << "" << QStringList{"a*", "b*"} << false;
  // After "--" every word is an operand, even a second "--".
  QTest::newRow("-- ends the options") << QStringList{"run", "--", "--dir", "-d", "--"} << "" << false
                                       << QStringList{"--dir", "-d", "--"} << "" << none << false;
  QTest::newRow("-- before the command") << QStringList{"--", "run", "-a"} << "" << false << QStringList{"-a"} << ""
                                         << none << false;
  QTest::newRow("- is an operand") << QStringList{"run", "-"} << "" << false << QStringList{"-"} << "" << none
                                   << false;
  QTest::newRow("a value may look like an option") << QStringList{"run", "-d", "--flag", "a"} << "" << false
                                                   << QStringList{"a"} << "--flag" << none << false;
  // Parsing goes left to right and stops at help, so the unknown "--fast" after it is never
  // reported; in the next error rows, an unknown option before -h fails first.
  QTest::newRow("help wins over what follows") << QStringList{"run", "--help", "--fast"} << "" << true << none << ""
                                               << none << false;
  QTest::newRow("short help alone") << QStringList{"-h"} << "" << true << none << "" << none << false;

  QTest::newRow("unknown option") << QStringList{"run", "--fast", "a"} << "unknown option \"--fast\"" << false << none
                                  << "" << none << false;
  QTest::newRow("an error before help") << QStringList{"run", "--fast", "-h"} << "unknown option" << false << none
                                        << "" << none << false;
  // A short option takes its value as the next word only, so "-dx" is not read as "-d x".
  QTest::newRow("short option glued to a value") << QStringList{"run", "-dx", "a"} << "unknown option \"-dx\"" << false
                                                 << none << "" << none << false;
  QTest::newRow("switch given a value") << QStringList{"run", "--flag=yes", "a"} << "unknown option \"--flag=yes\""
                                        << false << none << "" << none << false;
  // The message names the long form even when the short one was given.
  QTest::newRow("missing value, named in the long form") << QStringList{"run", "a", "-d"}
                                                         << "the option \"--dir\" needs a value" << false << none << ""
                                                         << none << false;
  QTest::newRow("value refused") << QStringList{"run", "--level", "10", "a"} << "0 to 9" << false << none << "" << none
                                 << false;
  QTest::newRow("option of another command") << QStringList{"show", "--dir", "x"}
                                             << "the option \"--dir\" does not apply to \"show\"" << false << none << ""
                                             << none << false;
  QTest::newRow("no command") << QStringList{"-d", "x"} << "no command given" << false << none << "" << none << false;
  QTest::newRow("unknown command") << QStringList{"walk", "a"} << "unknown command \"walk\"" << false << none << ""
                                   << none << false;
  QTest::newRow("the command's own check") << QStringList{"run", "--flag"} << "no file" << false << none << "" << none
                                           << false;
  // The password is refused in three forms: the full word, a prefix with "=" and a short form
  // glued to its value; the first message names the environment variable.
  QTest::newRow("password word") << QStringList{"run", "--password", "x", "a"} << "TST_PASSWORD" << false << none << ""
                                 << none << false;
  QTest::newRow("password word, abbreviated with =") << QStringList{"run", "--pass=x", "a"}
                                                     << "not taken from the command line" << false << none << ""
                                                     << none << false;
  QTest::newRow("password word, short") << QStringList{"run", "-psecret", "a"} << "not taken from the command line"
                                        << false << none << "" << none << false;
}

void TestToolCommandLine::parse()
{
  QFETCH(QStringList, args);
  QFETCH(QString, error);
  QFETCH(bool, help);
  QFETCH(QStringList, operands);
  QFETCH(QString, dir);
  QFETCH(QStringList, members);
  QFETCH(bool, flag);
  TTool tool;
  TToolArgs parsed;
  QString message;
  // Parse returns false on any usage error and puts the text in message; on success the option
  // handlers have already run, so the TTool fields hold their values.
  const bool ok = tool.CommandLine.Parse(args, parsed, message);
  // Whether parsing succeeded must match whether the row expects an error.
  QVERIFY2(ok == error.isEmpty(), qPrintable(message));
  if (!ok) {
    QVERIFY2(message.contains(error), qPrintable(message));
    return;
  }
  QCOMPARE(parsed.Help, help);
  // With help, no command need be chosen, so command and operands are checked only without it.
  if (!help) {
    QVERIFY(parsed.Command);
    QCOMPARE(parsed.Operands, operands);
  }
  QCOMPARE(tool.Dir, dir);
  QCOMPARE(tool.Members, members);
  QCOMPARE(tool.Flag, flag);
}

void TestToolCommandLine::helpLinesUpWithTheDeclarations()
{
  TTool tool;
  // In the checks below, option help text starts at column 28: "  -d, --dir DIR" is 15 characters,
  // followed by 13 spaces. Commands use their own column.
  const QStringList lines = tool.CommandLine.Help().split(QLatin1Char('\n'));
  QCOMPARE(lines.first(), QStringLiteral("Usage: tool COMMAND"));
  QVERIFY(lines.contains(QStringLiteral("  run FILE...       runs")));
  // Later lines of a text start where its first began.
  const qsizetype dir = lines.indexOf(QStringLiteral("  -d, --dir DIR             write into DIR"));
  QVERIFY2(dir > 0, qPrintable(lines.join(QLatin1Char('\n'))));
  // A continuation line is indented by the same 28 spaces as the first line of its text.
  QCOMPARE(lines.at(dir + 1), QString(28, QLatin1Char(' ')) + QStringLiteral("second line"));
  QVERIFY(lines.contains(QStringLiteral("  --flag                    a switch")));
  QVERIFY(lines.contains(QStringLiteral("  -h, --help                this text")));
  // The help ends with a newline after "End.", so splitting gives an empty last element and "End."
  // is second from last.
  QCOMPARE(lines.at(lines.size() - 2), QStringLiteral("End."));
}

void TestToolCommandLine::passwordFile_data()
{
  QTest::addColumn<QByteArray>("content"); // null: the named file does not exist
  QTest::addColumn<bool>("loaded");
  QTest::addColumn<QString>("password");
  // A missing file makes Load fail with the path in its error, and no password is given.
  QTest::newRow("missing file is an error, not no password") << QByteArray() << false << "";
  // An empty first line loads as no password; the environment value is not used.
  QTest::newRow("an empty first line leaves the environment aside") << QByteArray("\nsecond") << true << "";
  // A file without a line break gives its whole content as the password.
  QTest::newRow("no line break") << QByteArray("pw") << true << "pw";
}

void TestToolCommandLine::passwordFile()
{
  QFETCH(QByteArray, content);
  QFETCH(bool, loaded);
  QFETCH(QString, password);
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("pwd"));
  // A null row writes nothing, so the file does not exist.
  if (!content.isNull())
    QVERIFY(WriteAll(file, content));
  // Set for every row, so each row shows that the file, not the variable, decides the password.
  qputenv("TST_PASSWORD", "from the environment");
  TTool tool;
  TToolArgs parsed;
  QString error;
  // Parse succeeds even when the file is missing; the file is read only by Load.
  QVERIFY2(tool.CommandLine.Parse({"run", "--password-file", file, "f"}, parsed, error), qPrintable(error));
  QCOMPARE(tool.Password.Load(error), loaded);
  if (!loaded)
    QVERIFY2(error.contains(file), qPrintable(error));
  QCOMPARE(tool.Password.Text(), password);
  // Given() is true exactly when the loaded password is non-empty.
  QCOMPARE(tool.Password.Given(), !password.isEmpty());
  qunsetenv("TST_PASSWORD");
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestToolCommandLine)
#include "tst_toolcommandline.moc"
