/*
 * Starts each of the three GUI programs as a child process with no display variables set and
 * checks that help, version and unknown-option requests are answered on the terminal. Each answer
 * is checked for the expected exit code, lines on stdout and text on stderr. initTestCase clears
 * the display environment once for the whole run. answersOnTheTerminal_data builds one row per
 * program and request. answersOnTheTerminal runs the binary from the SV_BIN_DIR folder through
 * RunTool and compares the result with its row.
 */
#include "TestSupport.h"

#include <QTest>

// The three programs as a terminal user starts them: "--help", "--version" and an unknown
// option are answered without a window, so without any display.
class TestProgramStart : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void answersOnTheTerminal_data();
  void answersOnTheTerminal();
};

void TestProgramStart::initTestCase()
{
  // With no display named in the environment, any answer the programs give has to come without a
  // window.
  qunsetenv("DISPLAY");
  qunsetenv("WAYLAND_DISPLAY");
  qunsetenv("QT_QPA_PLATFORM");
  // LANGUAGE=en keeps the expected English texts independent of the machine's locale.
  qputenv("LANGUAGE", "en");
}

void TestProgramStart::answersOnTheTerminal_data()
{
  QTest::addColumn<QString>("program");
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QStringList>("out"); // lines that stdout holds
  QTest::addColumn<QString>("err");     // text that stderr holds, empty for none
  // Each program gets three rows. The version row only expects a line that contains the program
  // name followed by " - ", so any version number passes.
  for (const char* p : {"SvRestore", "SvPlaner", "Tetherkeep"}) {
    const QString name = p;
    QTest::addRow("%s help", p) << name << QStringList{"--help"} << 0
                                << QStringList{"  -lang:CODE", "  -dark", "  -version"} << "";
    QTest::addRow("%s version", p) << name << QStringList{"-v"} << 0 << QStringList{name + " - "} << "";
    // An unknown option is expected to exit with 2, to need nothing on stdout, and to name the
    // quoted option on stderr after the program name.
    QTest::addRow("%s unknown option", p)
      << name << QStringList{"--colour"} << 2 << QStringList{} << name + ": unknown option \"--colour\"";
  }
  // The Windows-style "/?" request is checked for one program only, whose usage text must also
  // list its -path option.
  QTest::newRow("restore options") << "SvRestore" << QStringList{"/?"} << 0
                                   << QStringList{"Usage: SvRestore [options] [file …]", "Restore Savora files",
                                                  "  -path:FOLDER"}
                                   << "";
}

void TestProgramStart::answersOnTheTerminal()
{
  QFETCH(QString, program);
  QFETCH(QStringList, args);
  QFETCH(int, exitCode);
  QFETCH(QStringList, out);
  QFETCH(QString, err);
  const TToolResult r = RunTool(qEnvironmentVariable("SV_BIN_DIR") + "/" + program, args, {}, 60000);
  QVERIFY(r.Started);
  // stderr is the failure message, so a wrong exit code shows what the program complained about.
  QVERIFY2(r.ExitCode == exitCode, r.Err.constData());
  const QString stdoutText = QString::fromUtf8(r.Out);
  for (const QString& line : out)
    QVERIFY2(stdoutText.contains(line), qPrintable(stdoutText));
  // An empty expected err means stderr must be exactly empty, not merely free of some text.
  if (err.isEmpty())
    QCOMPARE(r.Err, QByteArray());
  else
    QVERIFY2(QString::fromUtf8(r.Err).contains(err), r.Err.constData());
}

QTEST_GUILESS_MAIN(TestProgramStart)
#include "tst_programstart.moc"
