#include "CommandLine.h"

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
  void ordinals();
};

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
  row("value keeps later colons", {"/ini:C:\\Users\\x\\"}, {"ini=C:\\Users\\x\\"}, {});
  row("value is a Linux path", {"/ini:/home/u/cfg/"}, {"ini=/home/u/cfg/"}, {});
  row("absolute path is a file", {"/home/u/report.docx.gz"}, {}, {"/home/u/report.docx.gz"});
  row("root folder without keyword is a file", {"/srv"}, {}, {"/srv"});
  row("path with colon is a file", {"/mnt/a:b/x.gze"}, {}, {"/mnt/a:b/x.gze"});
  row("plain file", {"x.enc", "/dark"}, {"dark"}, {"x.enc"});
  row("double dash ends options", {"--", "-lang:de", "/dark"}, {}, {"-lang:de", "/dark"});
  row("empty value", {"/lang:"}, {"lang="}, {});
}

void TestCommandLine::classification()
{
  QFETCH(QStringList, args);
  QFETCH(QStringList, options);
  QFETCH(QStringList, files);
  const TCommandLine cl(args, {"dir", "sched", "zip", "path", "dark", "lang", "ini", "portable"});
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
  QTest::newRow("switch") << "full" << "" << false << " /full";
  QTest::newRow("value") << "dir" << "D:\\Backup" << true << " /dir:D:\\Backup";
  QTest::newRow("blank quotes token") << "dir" << "D:\\My Backup" << true << " \"/dir:D:\\My Backup\"";
  QTest::newRow("inner quotes doubled") << "t" << "a \"b\"" << true << " \"/t:a \"\"b\"\"\"";
}

void TestCommandLine::optionText()
{
  QFETCH(QString, name);
  QFETCH(QString, value);
  QFETCH(bool, hasValue);
  QFETCH(QString, expected);
  QCOMPARE(hasValue ? OptionText(name, value) : OptionText(name), expected);
}

void TestCommandLine::ordinals()
{
  QCOMPARE(OrdinalText(0), QString("no "));
  QCOMPARE(OrdinalText(1), QString("1st "));
  QCOMPARE(OrdinalText(2), QString("2nd "));
  QCOMPARE(OrdinalText(3), QString("3rd "));
  QCOMPARE(OrdinalText(11), QString("11th "));
  QCOMPARE(OrdinalText(21), QString("21th "));
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
