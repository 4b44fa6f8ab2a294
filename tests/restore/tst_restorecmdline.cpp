/*
 * Tests EvaluateRestoreCommandLine, which turns a parsed TCommandLine, the state saved from the
 * last run and a current folder into the TRestoreStart the restore window begins with.
 * initTestCase builds a backup folder with two files, a zip archive and an empty current folder.
 * In both the arguments and the expected paths, "@" stands for the fixture root and is replaced
 * before the comparison. evaluate checks mode, zip page, source, archive and selected names
 * against a saved state in whole-directory mode. missingFilesAreNamed checks which given paths are
 * reported as absent.
 */
#include "TestSupport.h"
#include "restore/RestoreCmdLine.h"
#include "restore/RestoreSettings.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

// "@" at the start of an argument or expected path stands for the fixture folder.
class TestRestoreCmdLine : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void evaluate_data();
  void evaluate();
  void missingFilesAreNamed_data();
  void missingFilesAreNamed();

private:
  // Replaces only a leading "@"; for example, "@/bk" becomes the fixture root followed by /bk,
  // while "/sched" stays as it is.
  QString Fix(QString s) const
  {
    if (s.startsWith(QLatin1Char('@')))
      s = FDir.path() + s.mid(1);
    return s;
  }
  QTemporaryDir FDir;
};

void TestRestoreCmdLine::initTestCase()
{
  // @/bk/docs: a backup folder with two files; @/arch/x.zip: an archive; @/cwd: current folder.
  QVERIFY(WriteAll(FDir.filePath("bk/docs/a.txt.gz"), "gz"));
  QVERIFY(WriteAll(FDir.filePath("bk/docs/b.txt"), "b"));
  QVERIFY(WriteAll(FDir.filePath("arch/x.zip"), "PK"));
  QVERIFY(QDir().mkpath(FDir.filePath("cwd")));
}

void TestRestoreCmdLine::evaluate_data()
{
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<int>("mode");
  QTest::addColumn<bool>("zipPage");
  QTest::addColumn<QString>("source");
  QTest::addColumn<QString>("archive");
  QTest::addColumn<QStringList>("files");

  // Saved before the start: whole directory mode, folder /saved, archive /saved.zip.
  const QString savedSource = "/saved";
  const QString savedZip = "/saved.zip";
  const QStringList none;
  // Arguments that are only options, whether mode words like dark or the shared lang and portable,
  // leave mode, source and archive exactly as saved.
  QTest::newRow("nothing keeps the saved state") << QStringList{} << int(rmDirs) << false << savedSource << savedZip
                                                 << none;
  QTest::newRow("dark keeps the saved mode") << QStringList{"/dark"} << int(rmDirs) << false << savedSource << savedZip
                                             << none;
  QTest::newRow("shared options keep the saved mode")
    << QStringList{"-lang:de", "/portable"} << int(rmDirs) << false << savedSource << savedZip << none;
  // A file path switches to selected-files mode with its folder as source; a further file counts
  // only by its name, so /elsewhere/b.txt selects b.txt in the first file's folder.
  QTest::newRow("absolute file: its folder, selected")
    << QStringList{"@/bk/docs/a.txt.gz"} << int(rmFiles) << false << "@/bk/docs" << savedZip
    << QStringList{"a.txt.gz"};
  QTest::newRow("further files by their names")
    << QStringList{"@/bk/docs/a.txt.gz", "/elsewhere/b.txt"} << int(rmFiles) << false << "@/bk/docs" << savedZip
    << QStringList{"a.txt.gz", "b.txt"};
  // A relative file resolves against the folder given with path, written with either "/" or "-",
  // or else against the current folder; the result is made canonical, so @/arch/../bk/./docs
  // becomes @/bk/docs.
  QTest::newRow("relative file against path")
    << QStringList{"/path:@/bk", "docs/a.txt.gz"} << int(rmFiles) << false << "@/bk/docs" << savedZip
    << QStringList{"a.txt.gz"};
  QTest::newRow("path with dots is canonical")
    << QStringList{"-path:@/arch/../bk/./docs", "b.txt"} << int(rmFiles) << false << "@/bk/docs" << savedZip
    << QStringList{"b.txt"};
  QTest::newRow("relative file against the current folder")
    << QStringList{"../bk/docs/b.txt"} << int(rmFiles) << false << "@/bk/docs" << savedZip << QStringList{"b.txt"};
  // An absolute file overrides path, even a path naming a folder that does not exist.
  QTest::newRow("absolute file ignores path")
    << QStringList{"/path:/nowhere", "@/bk/docs/b.txt"} << int(rmFiles) << false << "@/bk/docs" << savedZip
    << QStringList{"b.txt"};
  // Mode keywords may be abbreviated and written in any case: -d resolves to dir rather than dark,
  // and /SCH to sched; the source still comes from the file, with nothing selected.
  QTest::newRow("dir: the file's folder, nothing selected")
    << QStringList{"/dir", "@/bk/docs/b.txt"} << int(rmDirs) << false << "@/bk/docs" << savedZip << none;
  QTest::newRow("d matches dir before dark")
    << QStringList{"-d", "@/bk/docs/b.txt"} << int(rmDirs) << false << "@/bk/docs" << savedZip << none;
  QTest::newRow("sched by its prefix")
    << QStringList{"/SCH", "@/bk/docs/b.txt"} << int(rmSched) << false << "@/bk/docs" << savedZip << none;
  // A folder argument becomes the source with nothing selected; an absolute path under a folder
  // named like a keyword is still a file, so /sched/report.txt gives source /sched even though it
  // does not exist.
  QTest::newRow("folder argument is the source") << QStringList{"@/bk/docs"} << int(rmFiles) << false << "@/bk/docs"
                                                 << savedZip << none;
  QTest::newRow("absolute path under a keyword-like folder is a file")
    << QStringList{"/sched/report.txt"} << int(rmFiles) << false << "/sched" << savedZip
    << QStringList{"report.txt"};
  // An argument ending in .zip in any case becomes the archive and opens the zip page, leaving the
  // saved source; /zip alone keeps the saved archive, and with path it becomes the pattern for
  // every archive in that folder.
  QTest::newRow("zip archive opens the zip page")
    << QStringList{"@/arch/x.zip"} << int(rmFiles) << true << savedSource << "@/arch/x.zip" << none;
  QTest::newRow("zip extension in capitals")
    << QStringList{"@/arch/X.ZIP"} << int(rmFiles) << true << savedSource << "@/arch/X.ZIP" << none;
  QTest::newRow("relative zip archive against path")
    << QStringList{"/path:@/arch", "x.zip"} << int(rmFiles) << true << savedSource << "@/arch/x.zip" << none;
  QTest::newRow("zip option keeps the saved archive")
    << QStringList{"/zip"} << int(rmFiles) << true << savedSource << savedZip << none;
  QTest::newRow("zip and path: the archives in that folder")
    << QStringList{"/zip", "/path:@/arch"} << int(rmFiles) << true << savedSource << "@/arch/*.zip" << none;
  QTest::newRow("path alone is the source") << QStringList{"/path:@/bk"} << int(rmFiles) << false << "@/bk"
                                            << savedZip << none;
  // A path that does not exist changes neither folder, but still switches to selected-files mode.
  QTest::newRow("missing path changes no folder") << QStringList{"/path:@/none"} << int(rmFiles) << false
                                                  << savedSource << savedZip << none;
  // A path through a zip archive sets its parent inside the archive as the source; in sched mode
  // no file is selected.
  QTest::newRow("file inside a zip archive")
    << QStringList{"/sched", "@/arch/x.zip/docs/f.txt"} << int(rmSched) << false << "@/arch/x.zip/docs" << savedZip
    << none;
  // After "--", arguments are only names, so -dir selects a file of that name in the current
  // folder.
  QTest::newRow("after -- an option-like name is a file")
    << QStringList{"--", "-dir"} << int(rmFiles) << false << "@/cwd" << savedZip << QStringList{"-dir"};
}

void TestRestoreCmdLine::evaluate()
{
  QFETCH(QStringList, args);
  QFETCH(int, mode);
  QFETCH(bool, zipPage);
  QFETCH(QString, source);
  QFETCH(QString, archive);
  QFETCH(QStringList, files);
  // Every "@" in an argument, including one inside a path option, becomes the fixture root.
  for (QString& a : args)
    a = a.replace(QLatin1Char('@'), FDir.path());
  TRestoreStart saved;
  saved.RMode = rmDirs;
  saved.Source = "/saved";
  saved.ZipArchive = "/saved.zip";
  // lang, ini and portable are passed as known keywords alongside the restore keywords, so the
  // shared options are parsed as options.
  const TCommandLine cl(args, RestoreKeywords() + QStringList{"lang", "ini", "portable"});
  // The current folder is @/cwd, so ../bk/docs/b.txt resolves to @/bk/docs/b.txt.
  const TRestoreStart r = EvaluateRestoreCommandLine(cl, saved, FDir.filePath("cwd"));
  QCOMPARE(r.RMode, mode);
  QCOMPARE(r.ZipMode, zipPage);
  QCOMPARE(r.Source, Fix(source));
  QCOMPARE(r.ZipArchive, Fix(archive));
  QCOMPARE(r.FileList, files);
}

void TestRestoreCmdLine::missingFilesAreNamed_data()
{
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<QStringList>("missing");
  QTest::newRow("existing file") << QStringList{"@/bk/docs/b.txt"} << QStringList{};
  QTest::newRow("missing file") << QStringList{"@/bk/docs/gone.txt"} << QStringList{"@/bk/docs/gone.txt"};
  // A missing further file is reported in the first file's folder, not where it was given:
  // /x/gone.txt is named as @/bk/docs/gone.txt.
  QTest::newRow("missing further file, in the first file's folder")
    << QStringList{"@/bk/docs/b.txt", "/x/gone.txt", "a.txt.gz"} << QStringList{"@/bk/docs/gone.txt"};
  QTest::newRow("missing file in whole-folder mode")
    << QStringList{"/dir", "@/bk/docs/gone.txt"} << QStringList{"@/bk/docs/gone.txt"};
  QTest::newRow("missing relative file against path")
    << QStringList{"/path:@/bk", "docs/none.gz"} << QStringList{"@/bk/docs/none.gz"};
  // A missing folder is named without its trailing slash; an archive pattern that matches an
  // existing archive counts as present.
  QTest::newRow("missing folder") << QStringList{"@/bk/gone/"} << QStringList{"@/bk/gone"};
  QTest::newRow("missing zip archive") << QStringList{"@/arch/none.zip"} << QStringList{"@/arch/none.zip"};
  QTest::newRow("archive pattern that matches") << QStringList{"@/arch/*.zip"} << QStringList{};
}

void TestRestoreCmdLine::missingFilesAreNamed()
{
  QFETCH(QStringList, args);
  QFETCH(QStringList, missing);
  for (QString& a : args)
    a = a.replace(QLatin1Char('@'), FDir.path());
  for (QString& m : missing)
    m = Fix(m);
  // Only the restore keywords are known here, and the saved state is a default TRestoreStart.
  const TCommandLine cl(args, RestoreKeywords());
  QCOMPARE(EvaluateRestoreCommandLine(cl, TRestoreStart(), FDir.filePath("cwd")).Missing, missing);
}

QTEST_GUILESS_MAIN(TestRestoreCmdLine)
#include "tst_restorecmdline.moc"
