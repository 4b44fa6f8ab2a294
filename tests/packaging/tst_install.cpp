/*
 * Installs the build tree with CMake into a temporary DESTDIR with prefix /usr, then checks the
 * result. It checks the installed layout and validates the desktop, metainfo and MIME files with
 * whichever system validators are present. It also runs each installed program in German to see
 * that it finds its message catalogue and help. initTestCase has to succeed first, because every
 * other test reads the tree under FRoot. Usr maps a path relative to the prefix into that tree.
 * RunIn is used where a child process needs its own environment.
 */
#include "TestSupport.h"
#include "foundation/HelpUtils.h"
#include "foundation/SvUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// An installation into a DESTDIR, as a package build makes it.
class TestInstall : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void everythingIsInItsPlace();
  void desktopFilesPassTheirValidators();
  void installedProgramsFindTheirCataloguesAndHelp_data();
  void installedProgramsFindTheirCataloguesAndHelp();

private:
  // Joins "usr/" and the relative path inside FRoot, matching the /usr prefix given to the
  // install.
  QString Usr(const QString& rel) const { return FRoot.filePath("usr/" + rel); }
  // Lives as long as the test object, so the installed tree stays until every test has run.
  QTemporaryDir FRoot;
};

namespace {
// Runs program with env and waits up to 60 seconds, killing it if it is still running. A crash or
// a kill gives ExitCode -1 rather than an exit code.
TToolResult RunIn(const QString& program, const QStringList& args, const QProcessEnvironment& env)
{
  TToolResult r;
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(program, args);
  r.Started = p.waitForStarted();
  if (!p.waitForFinished(60000))
    p.kill();
  r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.Out = p.readAllStandardOutput();
  r.Err = p.readAllStandardError();
  return r;
}
} // namespace

void TestInstall::initTestCase()
{
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // DESTDIR makes cmake --install put every file below FRoot instead of the real /usr.
  env.insert("DESTDIR", FRoot.path());
  const TToolResult r = RunIn(qEnvironmentVariable("SV_CMAKE"),
                              {"--install", qEnvironmentVariable("SV_BUILD_DIR"), "--prefix", "/usr"}, env);
  QVERIFY2(r.ExitCode == 0, r.Err.constData());
}

void TestInstall::everythingIsInItsPlace()
{
  const QStringList files{"bin/SvRestore",
                          "bin/SvPlaner",
                          "bin/Tetherkeep",
                          "bin/svfile",
                          "bin/svtask",
                          "bin/svtask-run",
                          "bin/svrestore-cli",
                          "share/savora-tools/locale/de/LC_MESSAGES/SvRestore.mo",
                          "share/savora-tools/locale/de/LC_MESSAGES/Units.mo",
                          "share/savora-tools/help/index.html",
                          "share/savora-tools/help/help.css",
                          "share/applications/SvRestore.desktop",
                          "share/applications/SvPlaner.desktop",
                          "share/applications/Tetherkeep.desktop",
                          "share/icons/hicolor/scalable/apps/SvRestore.svg",
                          "share/icons/hicolor/scalable/apps/SvPlaner.svg",
                          "share/icons/hicolor/scalable/apps/Tetherkeep.svg",
                          "share/mime/packages/savora-tools.xml",
                          "share/metainfo/com.savora.tools.metainfo.xml",
                          "share/man/man1/svfile.1.gz",
                          "share/man/man1/svtask.1.gz",
                          "share/man/man1/svrestore-cli.1.gz"};
  // Missing files are collected instead of failing on the first one, so one run lists every absent
  // path.
  QStringList missing;
  for (const QString& f : files)
    if (!QFileInfo(Usr(f)).isFile())
      missing << f;
  QCOMPARE(missing, QStringList());
  // Nothing lands outside the prefix.
  QCOMPARE(QDir(FRoot.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"usr"});
  // The texts come in the catalogues' languages.
  QVERIFY(ReadAll(Usr("share/applications/SvRestore.desktop")).contains("\nName[de]="));
  QVERIFY(ReadAll(Usr("share/mime/packages/savora-tools.xml")).contains("xml:lang=\"de\""));
}

void TestInstall::desktopFilesPassTheirValidators()
{
  bool any = false;
  // Each validator runs only when it is installed, and the test is skipped only if none of them
  // is. A machine with some of them still checks those.
  if (!QStandardPaths::findExecutable("desktop-file-validate").isEmpty()) {
    any = true;
    for (const char* app : {"SvRestore", "SvPlaner", "Tetherkeep"}) {
      const TToolResult v = RunTool("desktop-file-validate", {Usr(QString("share/applications/%1.desktop").arg(app))});
      // Any output on stdout fails the check as well, not only a non-zero exit.
      QVERIFY2(v.ExitCode == 0 && v.Out.isEmpty(), (app + (": " + v.Out)).constData());
    }
  }
  if (!QStandardPaths::findExecutable("appstreamcli").isEmpty()) {
    any = true;
    const TToolResult v = RunTool(
      "appstreamcli", {"validate", "--no-net", "--pedantic", Usr("share/metainfo/com.savora.tools.metainfo.xml")});
    QVERIFY2(v.ExitCode == 0, v.Out.constData());
  }
  if (!QStandardPaths::findExecutable("update-mime-database").isEmpty()) {
    any = true;
    // Built in a copy, as the package system does under /usr/share/mime.
    QTemporaryDir mime;
    QVERIFY(QDir().mkpath(mime.filePath("packages")));
    QVERIFY(QFile::copy(Usr("share/mime/packages/savora-tools.xml"), mime.filePath("packages/savora-tools.xml")));
    const TToolResult u = RunTool("update-mime-database", {mime.path()});
    QVERIFY2(u.ExitCode == 0, u.Err.constData());
    // update-mime-database writes globs2 and magic into the copy. Both extensions must map to
    // their MIME types, and the magic file must contain the package's signature text.
    const QByteArray globs = ReadAll(mime.filePath("globs2"));
    QVERIFY2(globs.contains("application/x-savora-gze:*.gze") && globs.contains("application/x-savora-enc:*.enc"),
             globs.constData());
    QVERIFY(ReadAll(mime.filePath("magic")).contains("QXE"));
  }
  if (!any)
    QSKIP("none of desktop-file-validate, appstreamcli and update-mime-database is installed");
}

void TestInstall::installedProgramsFindTheirCataloguesAndHelp_data()
{
  QTest::addColumn<QString>("program");
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<QString>("german"); // a text of its catalogue in the answer
  QTest::newRow("SvRestore") << "SvRestore" << QStringList{"--help"} << "Savora-Dateien wiederherstellen";
  QTest::newRow("SvPlaner") << "SvPlaner" << QStringList{"--help"} << "Sicherungspläne";
  QTest::newRow("Tetherkeep") << "Tetherkeep" << QStringList{"--help"} << "Dateien von einem tragbaren Gerät sichern";
  QTest::newRow("svfile") << "svfile" << QStringList{"--help"} << "Aufruf";
  QTest::newRow("svtask") << "svtask" << QStringList{"--help"} << "Aufruf";
  QTest::newRow("svrestore-cli") << "svrestore-cli" << QStringList{"--help"} << "Aufruf";
}

void TestInstall::installedProgramsFindTheirCataloguesAndHelp()
{
  QFETCH(QString, program);
  QFETCH(QStringList, args);
  QFETCH(QString, german);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // LANGUAGE=de asks for German while LANG keeps a UTF-8 locale, so the German text has to come
  // from the installed catalogues. The offscreen platform lets the GUI programs start without a
  // display.
  env.insert("LANGUAGE", "de");
  env.insert("LANG", "C.UTF-8");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  const TToolResult r = RunIn(Usr("bin/" + program), args, env);
  QVERIFY2(r.ExitCode == 0, r.Err.constData());
  QVERIFY2(QString::fromUtf8(r.Out).contains(german), r.Out.constData());
  // The help pages are found from the installed program's folder as well.
  const QString data = ProgramDataDir(Usr("bin/"));
  QCOMPARE(data, Usr("share/savora-tools/"));
  QVERIFY(HelpUrl(HelpFolder(data), QString()).isValid());
}

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
