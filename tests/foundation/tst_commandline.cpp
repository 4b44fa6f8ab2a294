/*
 * Tests the command-line helpers. It covers prefix matching of typed keywords, splitting arguments
 * into options and files, the quoting that OptionText and QuotedArgument produce and
 * SplitArguments reads back, ordinal texts, detection of help and version requests, and the usage
 * text. Existence checks go through FakeExists instead of the disk, so words like /d can be tested
 * both as existing root folders and as keyword abbreviations. The keyword lists passed in set the
 * order in which abbreviations resolve, and the classification and terminal-request tables depend
 * on that order.
 */
#include "foundation/CommandLine.h"

#include <QTest>

class TestCommandLine : public QObject {
  Q_OBJECT
private slots:
  void keywordMatching_data();
  void keywordMatching();
  void classification_data();
  void classification();
  void optionText_data();
  void optionText();
  void argumentsSplitAsTheyWereQuoted_data();
  void argumentsSplitAsTheyWereQuoted();
  void splitReadsHandWrittenLines_data();
  void splitReadsHandWrittenLines();
  void ordinals();
  void terminalRequest_data();
  void terminalRequest();
  void usageListsEveryOption();
};

namespace {
// "/d" and "/h" stand for folders at the root of the machine under test.
bool FakeExists(const QString& path)
{
  // Every other path counts as missing, so /s and /z in the tables fall back to being keyword
  // abbreviations.
  return path == "/d" || path == "/h";
}

// dir, sched and zip come first, so the single letters d, s and z resolve to them. path takes a
// value named folder, and DarkOption adds the dark switch.
QList<TProgramOption> RestoreLikeOptions()
{
  return {{"dir", nullptr, "restore the whole folder"},
          {"sched", nullptr, "restore files from schedule"},
          {"zip", nullptr, "zip"},
          {"path", "folder", "the backup folder"},
          DarkOption()};
}
} // namespace

void TestCommandLine::keywordMatching_data()
{
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("keyword");
  QTest::addColumn<bool>("matches");
  QTest::newRow("one letter") << "p" << "portable" << true;
  QTest::newRow("prefix") << "port" << "portable" << true;
  QTest::newRow("whole word") << "portable" << "portable" << true;
  QTest::newRow("upper case typed") << "PORT" << "portable" << true;
  QTest::newRow("longer than keyword") << "portables" << "portable" << false;
  QTest::newRow("not a prefix") << "ortable" << "portable" << false;
  // Empty text matches nothing, even though it is a prefix of every keyword.
  QTest::newRow("empty") << "" << "portable" << false;
}

void TestCommandLine::keywordMatching()
{
  QFETCH(QString, typed);
  QFETCH(QString, keyword);
  QFETCH(bool, matches);
  QCOMPARE(KeywordMatches(typed, keyword), matches);
}

void TestCommandLine::classification_data()
{
  // Keywords in the order of the restore program: "path" comes before "portable".
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<QStringList>("options"); // keyword=value or keyword
  QTest::addColumn<QStringList>("files");
  auto row = [](const char* name, QStringList a, QStringList o, QStringList f) {
    QTest::newRow(name) << a << o << f;
  };
  row("slash option with value", {"/lang:de"}, {"lang=de"}, {});
  row("dash abbreviation", {"-l:fr"}, {"lang=fr"}, {});
  row("double dash", {"--lang:it"}, {"lang=it"}, {});
  row("first keyword wins", {"/p"}, {"path"}, {});
  // Only the first colon separates keyword from value, so the drive letter and the later colon
  // stay in the value.
  row("value keeps later colons", {"/ini:C:\\Users\\x\\"}, {"ini=C:\\Users\\x\\"}, {});
  row("value is a Linux path", {"/ini:/home/u/cfg/"}, {"ini=/home/u/cfg/"}, {});
  row("absolute path is a file", {"/home/u/report.docx.gz"}, {}, {"/home/u/report.docx.gz"});
  // srv begins like sched but is not a prefix of it, so the word stays a file.
  row("root folder without keyword is a file", {"/srv"}, {}, {"/srv"});
  row("path with colon is a file", {"/mnt/a:b/x.gze"}, {}, {"/mnt/a:b/x.gze"});
  row("plain file", {"x.enc", "/dark"}, {"dark"}, {"x.enc"});
  // After -- every word is a file, in dash and slash form alike.
  row("double dash ends options", {"--", "-lang:de", "/dark"}, {}, {"-lang:de", "/dark"});
  // A colon with nothing after it still gives an option with a value, an empty one; HasValue is
  // what tells it apart from a plain switch.
  row("empty value", {"/lang:"}, {"lang="}, {});
  // FakeExists reports /d as existing, so it is a file; /s and /z in the next row do not exist and
  // are read as abbreviations.
  row("existing root folder is a file, not an abbreviation", {"/d"}, {}, {"/d"});
  row("abbreviation that names nothing", {"/s", "/z"}, {"sched", "zip"}, {});
  // A dash form is never taken as a path, so -d is dir even though /d exists.
  row("dash is an option even when the path exists", {"-d"}, {"dir"}, {});
}

void TestCommandLine::classification()
{
  QFETCH(QStringList, args);
  QFETCH(QStringList, options);
  QFETCH(QStringList, files);
  const TCommandLine cl(args, {"dir", "sched", "zip", "path", "dark", "lang", "ini", "portable"}, FakeExists);
  QStringList got;
  for (const TCmdOption& o : cl.Options())
    got << (o.HasValue ? o.Keyword + "=" + o.Value : o.Keyword);
  QCOMPARE(got, options);
  QCOMPARE(cl.Files(), files);
}

void TestCommandLine::optionText_data()
{
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("value");
  QTest::addColumn<bool>("hasValue");
  QTest::addColumn<QString>("expected");
  // Every expected text starts with a blank, ready to be appended to a command line.
  QTest::newRow("switch") << "full" << "" << false << " /full";
  QTest::newRow("value") << "dir" << "D:\\Backup" << true << " /dir:D:\\Backup";
  // A blank in the value puts quotes around the whole token, slash and keyword included.
  QTest::newRow("blank quotes token") << "dir" << "D:\\My Backup" << true << " \"/dir:D:\\My Backup\"";
  QTest::newRow("inner quotes doubled") << "t" << "a \"b\"" << true << " \"/t:a \"\"b\"\"\"";
  // Unquoted, the quote would open a quoted part when the line is split again.
  QTest::newRow("quote without blank") << "t"
                                       << "a\"b" << true << " \"/t:a\"\"b\"";
}

void TestCommandLine::optionText()
{
  QFETCH(QString, name);
  QFETCH(QString, value);
  QFETCH(bool, hasValue);
  QFETCH(QString, expected);
  QCOMPARE(hasValue ? OptionText(name, value) : OptionText(name), expected);
}

void TestCommandLine::argumentsSplitAsTheyWereQuoted_data()
{
  QTest::addColumn<QStringList>("args");
  QTest::newRow("plain") << QStringList{"/home/u/bin/planner", "-x", "file"};
  QTest::newRow("blanks and tabs") << QStringList{"My Backup", "a\tb", "  lead"};
  QTest::newRow("quotes") << QStringList{"\"", "say \"hi\"", "a\"b", "\"\""};
  // The words are joined with single blanks, and runs of blanks split as one gap, so
  // QuotedArgument must give visible text for the empty argument or it would vanish.
  QTest::newRow("empty argument kept") << QStringList{"a", "", "b"};
  QTest::newRow("option with quoted value") << QStringList{"/dir:C:\\My \"Backups\"", "/full"};
}

void TestCommandLine::argumentsSplitAsTheyWereQuoted()
{
  QFETCH(QStringList, args);
  QStringList quoted;
  for (const QString& a : args)
    quoted.append(QuotedArgument(a));
  // Joining with single blanks and splitting again must give back the exact list, which ties
  // QuotedArgument and SplitArguments to one quoting rule.
  QCOMPARE(SplitArguments(quoted.join(QLatin1Char(' '))), args);
}

void TestCommandLine::splitReadsHandWrittenLines_data()
{
  QTest::addColumn<QString>("line");
  QTest::addColumn<QStringList>("args");
  QTest::newRow("runs of blanks") << "  a   b\t c  " << QStringList{"a", "b", "c"};
  // A quoted part only groups the blank inside it; the quotes disappear and the word goes on after
  // them.
  QTest::newRow("quoted part inside a word") << "--dir=\"My Files\"/x" << QStringList{"--dir=My Files/x"};
  QTest::newRow("unclosed quote runs to the end") << "a \"b c" << QStringList{"a", "b c"};
  // An empty line gives no arguments at all, not one empty argument.
  QTest::newRow("nothing") << "" << QStringList{};
}

void TestCommandLine::splitReadsHandWrittenLines()
{
  QFETCH(QString, line);
  QFETCH(QStringList, args);
  QCOMPARE(SplitArguments(line), args);
}

void TestCommandLine::ordinals()
{
  // Each text ends with a blank so it can stand before a noun; zero reads as "no ".
  QCOMPARE(OrdinalText(0), QString("no "));
  QCOMPARE(OrdinalText(1), QString("1st "));
  QCOMPARE(OrdinalText(2), QString("2nd "));
  QCOMPARE(OrdinalText(3), QString("3rd "));
  QCOMPARE(OrdinalText(11), QString("11th "));
  QCOMPARE(OrdinalText(21), QString("21th "));
}

void TestCommandLine::terminalRequest_data()
{
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<bool>("help");
  QTest::addColumn<bool>("version");
  QTest::addColumn<QStringList>("unknown");
  // unknown defaults to an empty list, which is what most rows expect.
  auto row = [](const char* name, QStringList a, bool h, bool v, QStringList u = {}) {
    QTest::newRow(name) << a << h << v << u;
  };
  row("nothing to answer", {"/dir", "-lang:de", "/dark", "x.gz"}, false, false);
  row("GNU help", {"--help"}, true, false);
  row("short help", {"-h"}, true, false);
  row("question mark", {"/?"}, true, false);
  row("dash question mark", {"-?"}, true, false);
  row("version", {"--version"}, false, true);
  row("version abbreviated", {"/v"}, false, true);
  row("program keyword wins over help", {"-d"}, false, false);
  // FakeExists reports /h as existing, so it is a path rather than an abbreviation of help.
  row("existing root folder is no help", {"/h"}, false, false);
  // Unknown dash words are collected in order; /dark is a known option and is not listed.
  row("unknown dash option", {"-x", "--colour", "/dark"}, false, false, {"-x", "--colour"});
  // An unknown slash word is taken as a path, so it is not reported as unknown.
  row("unknown slash word is a path", {"/x"}, false, false);
  // After -- nothing is read as an option, not even --help.
  row("after the end of the options", {"--", "-x", "--help"}, false, false);
}

void TestCommandLine::terminalRequest()
{
  QFETCH(QStringList, args);
  QFETCH(bool, help);
  QFETCH(bool, version);
  QFETCH(QStringList, unknown);
  const TTerminalRequest r = ReadTerminalRequest(args, RestoreLikeOptions(), FakeExists);
  QCOMPARE(r.Help, help);
  QCOMPARE(r.Version, version);
  QCOMPARE(r.Unknown, unknown);
}

void TestCommandLine::usageListsEveryOption()
{
  const QStringList lines =
    UsageText("SvRestore", "Restore Savora files", "[file …]", RestoreLikeOptions()).split('\n');
  // value() returns an empty string for a missing line, so a short text fails the comparison
  // instead of reading past the end of the list.
  QCOMPARE(lines.value(0), QString("Usage: SvRestore [options] [file …]"));
  QCOMPARE(lines.value(1), QString("Restore Savora files"));
  QStringList options;
  // Option lines are those that start with two blanks and a dash; the first word of each is the
  // option together with its value name.
  for (const QString& l : lines)
    if (l.startsWith("  -"))
      options << l.trimmed().section(' ', 0, 0);
  // RestoreLikeOptions supplies only dir, sched, zip, path and dark. lang, ini, portable, help and
  // version come after them in the usage, and every value name is printed upper-cased after a
  // colon.
  QCOMPARE(options, QStringList({"-dir", "-sched", "-zip", "-path:FOLDER", "-dark", "-lang:CODE", "-ini:FILE",
                                 "-portable", "-help", "-version"}));
  // The texts start in one column.
  QCOMPARE(lines.filter("  -dir ").value(0).indexOf("restore"),
           lines.filter("  -path:").value(0).indexOf("the backup"));
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
