/*
 * Checks the restore page's path and mode rules against a small file tree built once in a
 * temporary folder. initTestCase writes the tree before any other slot runs, and every later test
 * reads it through FDir, so the tests share that state and must not change it. Most slots are
 * data-driven: the _data slot lists rows of input and expected output, and the matching slot runs
 * the restore function on each row. SplitZipPath, NavigationTarget, StartFolder, FolderHasGzFiles,
 * FirstMatchingFile, RestoreView and AcceptedMode are each checked only through their return
 * values.
 */
#include "TestSupport.h"
#include "restore/RestoreModes.h"
#include "restore/RestorePaths.h"
#include "restore/RestoreSettings.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

// Paths of the directory page and the rules of its modes. "@" in a path stands for the fixture.
class TestRestoreRules : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void splitZipPath_data();
  void splitZipPath();
  void navigationTarget_data();
  void navigationTarget();
  void startFolder();
  void folderHasGzFiles_data();
  void folderHasGzFiles();
  void firstMatchingFile();
  void view_data();
  void view();
  void acceptedMode_data();
  void acceptedMode();

private:
  // Takes the string by value, so the row data is left as it was. Empty strings and paths without
  // '@', such as "/home/u/Documents", come back unchanged, so the fallback and "no match"
  // expectations compare as written.
  QString Fix(QString s) const { return s.replace(QLatin1Char('@'), FDir.path()); }
  // Created when the test object is built and shared by every slot, so it must be filled in
  // initTestCase before the other slots use it.
  QTemporaryDir FDir;
};

void TestRestoreRules::initTestCase()
{
  QVERIFY(WriteAll(FDir.filePath("bk/arch.zip"), "PK"));
  QVERIFY(WriteAll(FDir.filePath("bk/docs/a.txt"), "a"));
  QVERIFY(WriteAll(FDir.filePath("mnt/share/runs/r1.txt"), "r"));
  // The "capitals" row expects this file to count as a gz file even though its suffix is upper
  // case.
  QVERIFY(WriteAll(FDir.filePath("gz/upper/A.GZE"), "g"));
  QVERIFY(WriteAll(FDir.filePath("gz/hidden/.x.gz"), "g"));
  // Neither file here may count: one only contains "gz" inside its name, and the other sits in a
  // subfolder, so the gz check must not look into subfolders.
  QVERIFY(WriteAll(FDir.filePath("gz/nogz/a.gz.txt"), "g"));
  QVERIFY(WriteAll(FDir.filePath("gz/nogz/sub/deeper.gz"), "g"));
  QVERIFY(QDir().mkpath(FDir.filePath("gz/empty")));
  // A folder with a gz name, so "@/gz" holds only folders and must report false.
  QVERIFY(QDir().mkpath(FDir.filePath("gz/folder.gz")));
  // b.zip is written before a.zip, so the expected a.zip result shows that FirstMatchingFile does
  // not return files in creation order.
  QVERIFY(WriteAll(FDir.filePath("zips/b.zip"), "PK"));
  QVERIFY(WriteAll(FDir.filePath("zips/a.zip"), "PK"));
}

void TestRestoreRules::splitZipPath_data()
{
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("archive");
  QTest::addColumn<QString>("inner");
  QTest::newRow("plain folder") << "@/bk/docs" << "" << "";
  QTest::newRow("missing folder") << "@/bk/none/deeper" << "" << "";
  QTest::newRow("the archive itself") << "@/bk/arch.zip" << "@/bk/arch.zip" << "";
  // The inner part is relative to the archive and has no leading slash.
  QTest::newRow("folder in the archive") << "@/bk/arch.zip/docs/sub" << "@/bk/arch.zip" << "docs/sub";
  QTest::newRow("trailing slash") << "@/bk/arch.zip/docs/" << "@/bk/arch.zip" << "docs";
  // "arch.zip" only becomes the archive once ".." has removed "docs", so dots must be resolved
  // before the path is split.
  QTest::newRow("dots are resolved first") << "@/bk/docs/../arch.zip/x" << "@/bk/arch.zip" << "x";
  QTest::newRow("empty") << "" << "" << "";
}

void TestRestoreRules::splitZipPath()
{
  QFETCH(QString, path);
  QFETCH(QString, archive);
  QFETCH(QString, inner);
  const TZipPath z = SplitZipPath(Fix(path));
  QCOMPARE(z.Archive, Fix(archive));
  QCOMPARE(z.Inner, inner);
  // InsideZip must agree with whether an archive part was found.
  QCOMPARE(z.InsideZip(), !archive.isEmpty());
}

void TestRestoreRules::navigationTarget_data()
{
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("target");
  QTest::newRow("existing folder") << "@/bk/docs" << "@/bk/docs";
  QTest::newRow("trailing slash dropped") << "@/bk/docs/" << "@/bk/docs";
  QTest::newRow("missing folder: nearest existing parent") << "@/bk/docs/gone/deeper" << "@/bk/docs";
  QTest::newRow("inside a zip archive stays") << "@/bk/arch.zip/docs" << "@/bk/arch.zip/docs";
  QTest::newRow("a file names an archive") << "@/bk/docs/a.txt" << "@/bk/docs/a.txt";
  // A relative or empty path falls back to the default folder, and the default's trailing slash is
  // dropped.
  QTest::newRow("relative") << "bk/docs" << "/home/u/Documents";
  QTest::newRow("empty") << "" << "/home/u/Documents";
  // The typed "Share" differs in case from the mount's "share", and the row still expects the
  // mount to be mapped.
  QTest::newRow("mounted share") << "//server/Share/runs" << "@/mnt/share/runs";
  QTest::newRow("missing folder on a mounted share") << "//server/share/runs/old" << "@/mnt/share/runs";
  // A share with no entry in the mount list falls back to the default folder instead of the
  // nearest parent.
  QTest::newRow("share not mounted") << "//other/share/runs" << "/home/u/Documents";
}

void TestRestoreRules::navigationTarget()
{
  QFETCH(QString, path);
  QFETCH(QString, target);
  // The only mount; it maps "//server/share" to the fixture's mnt/share folder.
  const QList<TNetworkMount> mounts{{"//server/share", FDir.filePath("mnt/share")}};
  QCOMPARE(NavigationTarget(Fix(path), "/home/u/Documents/", mounts), Fix(target));
}

void TestRestoreRules::startFolder()
{
  QVERIFY(QDir().mkpath(FDir.filePath("home/Documents")));
  // The preferred folder exists, so it is returned with its trailing slash removed.
  QCOMPARE(StartFolder(FDir.filePath("home/Documents/"), FDir.filePath("home")), FDir.filePath("home/Documents"));
  // A new account without a documents folder starts in the home folder, not at the root.
  QCOMPARE(StartFolder(FDir.filePath("home/Dokumente/"), FDir.filePath("home/")), FDir.filePath("home"));
  // With no preferred folder, the home folder is used.
  QCOMPARE(StartFolder(QString(), FDir.filePath("home")), FDir.filePath("home"));
}

void TestRestoreRules::folderHasGzFiles_data()
{
  QTest::addColumn<QString>("dir");
  QTest::addColumn<bool>("has");
  QTest::newRow("capitals") << "@/gz/upper" << true;
  QTest::newRow("hidden file") << "@/gz/hidden" << true;
  QTest::newRow("gz inside the name, or only in a subfolder") << "@/gz/nogz" << false;
  QTest::newRow("empty") << "@/gz/empty" << false;
  QTest::newRow("a folder named .gz is no file") << "@/gz" << false;
  // A missing folder gives false rather than a failure.
  QTest::newRow("missing folder") << "@/gz/none" << false;
}

void TestRestoreRules::folderHasGzFiles()
{
  QFETCH(QString, dir);
  QFETCH(bool, has);
  QCOMPARE(FolderHasGzFiles(Fix(dir)), has);
}

void TestRestoreRules::firstMatchingFile()
{
  QCOMPARE(FirstMatchingFile(FDir.filePath("zips/*.zip")), FDir.filePath("zips/a.zip"));
  QCOMPARE(FirstMatchingFile(FDir.filePath("zips/b.zip")), FDir.filePath("zips/b.zip"));
  QCOMPARE(FirstMatchingFile(FDir.filePath("zips/c.zip")), QString());
  QCOMPARE(FirstMatchingFile(FDir.filePath("bk/*.zip")), FDir.filePath("bk/arch.zip"));
  // A folder path without a wildcard matches no file, so the result is empty.
  QCOMPARE(FirstMatchingFile(FDir.filePath("bk/docs")), QString());
  QCOMPARE(FirstMatchingFile(QString()), QString());
}

void TestRestoreRules::view_data()
{
  QTest::addColumn<bool>("zipPage");
  QTest::addColumn<int>("mode");
  QTest::addColumn<bool>("folderInZip");
  QTest::addColumn<bool>("typedInZip");
  QTest::addColumn<bool>("zipUnpack");
  QTest::addColumn<int>("bakMode");
  // Expected: sub-page, then the flags as a string of 0/1 in this order: file buttons,
  // "Uncompress:", creation time, archives as folders, subdirectory controls, suffix, date.
  QTest::addColumn<int>("subPage");
  QTest::addColumn<QString>("flags");
  // Reading "0111100" in the order given above: no file buttons; Uncompress, creation time,
  // archives as folders and subdirectory controls shown; suffix and date hidden.
  QTest::newRow("whole directory") << false << int(rmDirs) << false << false << false << 0 << int(rmDirs) << "0111100";
  // Inside an archive, only the archives-as-folders flag stays on.
  QTest::newRow("whole directory in a zip archive")
    << false << int(rmDirs) << true << true << false << 0 << int(rmDirs) << "0001000";
  QTest::newRow("selected files: archives are folders") << false << int(rmFiles) << false << false << false << 0
                                                        << int(rmFiles) << "1111100";
  // Setting zipUnpack turns archives-as-folders off and leaves the other flags as in the previous
  // row.
  QTest::newRow("selected files with zip files: archives are files")
    << false << int(rmFiles) << false << false << true << 0 << int(rmFiles) << "1110100";
  QTest::newRow("selected files in a zip archive") << false << int(rmFiles) << true << true << false << 0
                                                   << int(rmFiles) << "1001000";
  QTest::newRow("schedule") << false << int(rmSched) << false << false << true << 0 << int(rmSched) << "0110100";
  // TypedInZip alone clears only the subdirectory controls, while FolderInZip stays false.
  QTest::newRow("typed path inside an archive hides the subdirectory controls")
    << false << int(rmDirs) << false << true << false << 0 << int(rmDirs) << "0111000";
  QTest::newRow("zip page hides the creation time") << true << int(rmDirs) << false << false << false << 0
                                                    << int(rmDirs) << "0101100";
  // bmExclude shows the suffix, and bmInclude also shows the date.
  QTest::newRow("exclude security copies") << false << int(rmDirs) << false << false << false << int(bmExclude)
                                           << int(rmDirs) << "0111110";
  QTest::newRow("include security copies") << false << int(rmDirs) << false << false << false << int(bmInclude)
                                           << int(rmDirs) << "0111111";
  // Mode 5 is not a known mode, so both the sub-page and the flags match the whole-directory row.
  QTest::newRow("unknown mode shows the whole directory") << false << 5 << false << false << false << 0
                                                          << int(rmDirs) << "0111100";
}

void TestRestoreRules::view()
{
  QFETCH(bool, zipPage);
  QFETCH(int, mode);
  QFETCH(bool, folderInZip);
  QFETCH(bool, typedInZip);
  QFETCH(bool, zipUnpack);
  QFETCH(int, bakMode);
  QFETCH(int, subPage);
  QFETCH(QString, flags);
  TRestoreViewInput in;
  in.ZipPage = zipPage;
  in.Mode = mode;
  in.FolderInZip = folderInZip;
  in.TypedInZip = typedInZip;
  in.ZipUnpack = zipUnpack;
  in.BakMode = bakMode;
  const TRestoreView v = RestoreView(in);
  QCOMPARE(v.SubPage, subPage);
  const auto bit = [](bool b) { return b ? QLatin1Char('1') : QLatin1Char('0'); };
  // The order of the bits must match the column comment above, or every flags string would be
  // misread.
  const QString got = QString() + bit(v.FileButtons) + bit(v.Uncompress) + bit(v.CreationTime) + bit(v.ZipAsFolders)
                      + bit(v.SubdirControls) + bit(v.BakSuffix) + bit(v.BakDate);
  QCOMPARE(got, flags);
}

void TestRestoreRules::acceptedMode_data()
{
  QTest::addColumn<int>("requested");
  QTest::addColumn<bool>("inZip");
  QTest::addColumn<int>("accepted");
  QTest::newRow("schedule on a folder") << int(rmSched) << false << int(rmSched);
  // The schedule mode is not kept inside an archive and is replaced by whole-directory mode; the
  // file and directory modes are kept as requested.
  QTest::newRow("schedule inside a zip archive") << int(rmSched) << true << int(rmDirs);
  QTest::newRow("selected files inside a zip archive") << int(rmFiles) << true << int(rmFiles);
  QTest::newRow("whole directory inside a zip archive") << int(rmDirs) << true << int(rmDirs);
  // An unknown mode number is replaced by whole-directory mode.
  QTest::newRow("unknown mode") << 9 << false << int(rmDirs);
}

void TestRestoreRules::acceptedMode()
{
  QFETCH(int, requested);
  QFETCH(bool, inZip);
  QFETCH(int, accepted);
  QCOMPARE(AcceptedMode(requested, inZip), accepted);
}

// Runs the tests without a GUI application, and the .moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestRestoreRules)
#include "tst_restorerules.moc"
