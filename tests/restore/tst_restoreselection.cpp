// What a restore takes in each source mode, over one small tree per mode made here with fixed
// times (Europe/Berlin): restored names, security copies, versions across scheduled runs,
// folders inside a zip archive, and the entries that are not taken.

#include "TestSupport.h"
#include "engine/PathUtils.h"
#include "restore/RestoreSelection.h"
#include "restore/ScanMonitor.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Noon of a day in March 2026, or the given hour, Berlin time.
qint64 March(int day, int hour = 12)
{
  // The time is local, so the TZ setting in initTestCase decides it; March(2, 8) is 08:00 on 2
  // March in Berlin.
  return QDateTime(QDate(2026, 3, day), QTime(hour, 0)).toSecsSinceEpoch();
}

// True only if both the write and the time change succeed.
bool MakeFile(const QString& path, qint64 secs, const QByteArray& data = "data")
{
  return WriteAll(path, data) && SetFileTimes(path, secs);
}

// A gzip file that names `stored` in its header.
bool MakeGzip(const QString& path, const QString& stored, qint64 secs)
{
  // The gzip header time is fixed at 0, so the fixtures differ only in the file time set
  // afterwards.
  return RunPython("import gzip,os,sys\n"
                   "os.makedirs(os.path.dirname(sys.argv[1]), exist_ok=True)\n"
                   "with open(sys.argv[1],'wb') as o, gzip.GzipFile(filename=sys.argv[2], mode='wb', fileobj=o, "
                   "mtime=0) as f: f.write(b'data')\n",
                   {path, stored}) &&
         SetFileTimes(path, secs);
}

// Gives " c" for compressed, " z" for zip-compressed and " e" for encrypted, combined in that
// order, or "" when none is set; so a gzip source lists as "b.txt<b.txt.gz c".
QString Flags(const TFileCopyInfo& i)
{
  QString f;
  if (i.Compressed)
    f += QLatin1Char('c');
  if (i.ZipCompressed)
    f += QLatin1Char('z');
  if (i.Encrypted)
    f += QLatin1Char('e');
  return f.isEmpty() ? f : QLatin1Char(' ') + f;
}

// "restored<stored flags" per file, sorted: the file system's order is no part of the result.
QStringList Listing(const TRestoreSelection& s, const QString& root = QString())
{
  // Each line is the restored path (folder plus name), "<", the source relative to root, then the
  // flags.
  QStringList out;
  for (const TSelectedFolder& folder : s.Folders)
    for (const TFileCopyList::TEntry& e : folder.Files)
      out << AddPath(folder.Path, e.Name) + QLatin1Char('<') + MakeRelativePath(root, e.Info.Source) + Flags(e.Info);
  out.sort();
  return out;
}

// "path!" for an error, "path~" for a log line, sorted.
QStringList Notes(const TRestoreSelection& s, const QString& root = QString())
{
  // A note whose Error flag is set ends in "!", any other in "~".
  QStringList out;
  for (const TSelectionNote& n : s.Notes)
    out << MakeRelativePath(root, n.Path) + (n.Error ? QLatin1Char('!') : QLatin1Char('~'));
  out.sort();
  return out;
}

class TTestMonitor : public TScanMonitor {
public:
  // Records each folder as the scan reports it.
  void ScanProgress(const QString& folder, int) override { Folders << folder; }
  // With StopAfter 3, calls 0, 1 and 2 return false and the fourth returns true; a negative value
  // never stops.
  bool ScanStopped() override { return StopAfter >= 0 && Calls++ >= StopAfter; }
  QStringList Folders;
  int StopAfter = -1; // stop at this call
  int Calls = 0;
};

// Pause and cancel as a window sets them, from another thread.
class TThreadMonitor : public TScanMonitor {
public:
  void ScanProgress(const QString&, int) override {}
  // Waiting is set under the lock before blocking, and Paused starts true, so the first call
  // blocks until Cancel; Cancel takes the same mutex, so its notify cannot be missed.
  bool ScanStopped() override
  {
    std::unique_lock<std::mutex> lock(FMutex);
    Waiting = Paused.load();
    FChanged.wait(lock, [this] { return !Paused || Cancelled; });
    return Cancelled;
  }
  void Cancel()
  {
    std::lock_guard<std::mutex> lock(FMutex);
    Cancelled = true;
    FChanged.notify_all();
  }
  // Atomic because the test thread reads them without the mutex.
  std::atomic<bool> Paused{true}, Cancelled{false}, Waiting{false};

private:
  std::mutex FMutex;
  std::condition_variable FChanged;
};

// Default options, shared by the tests that need no settings.
const TSelectionOptions kDefaults;

} // namespace

// Lets TBakMode be a QTest data column.
Q_DECLARE_METATYPE(TBakMode)

class TestRestoreSelection : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void wholeDirectory_data();
  void wholeDirectory();
  void wholeDirectoryFolderStamps();
  void wholeDirectoryCancel();
  void scanOnAnotherThread();
  void sourceFailures_data();
  void sourceFailures();
  void destinationInsideSource_data();
  void destinationInsideSource();
  void schedule_data();
  void schedule();
  void zipFolder_data();
  void zipFolder();
  void selectedFiles_data();
  void selectedFiles();

private:
  QTemporaryDir FDir;
  QString FWhole, FSched, FDrives, FZip, FFiles;
};

void TestRestoreSelection::initTestCase()
{
  // Set before any time is computed, so both March() and the file stamps read as Berlin time.
  qputenv("TZ", "Europe/Berlin");
  tzset();
  QVERIFY(FDir.isValid());

  // Whole directory.
  FWhole = FDir.filePath(QStringLiteral("whole"));
  const QString w = FWhole + QLatin1Char('/');
  QVERIFY(MakeFile(w + "a.txt", March(9)));
  QVERIFY(MakeFile(w + "a.txt.bak-2", March(8)));
  // bak-1 (11th) is newer than the current a.txt (9th) and bak-2 (8th) is older: the copy numbers
  // do not follow age.
  QVERIFY(MakeFile(w + "a.txt.bak-1", March(11)));
  QVERIFY(MakeGzip(w + "b.txt.gz", "b.txt", March(5)));
  // The gzip b.txt.gz (5th) is newer than the plain b.txt (4th); both restore to b.txt.
  QVERIFY(MakeFile(w + "b.txt", March(4)));
  QVERIFY(MakeGzip(w + "c.txt.gz.bak-1", "c.txt", March(1)));
  // ".bak-" also occurs inside this name, and a.bak.txt below has no copy suffix at all.
  QVERIFY(MakeFile(w + "my.bak-files.txt.bak-2", March(2)));
  QVERIFY(MakeFile(w + "a.bak.txt", March(1)));
  QVERIFY(MakeFile(w + "Report.txt", March(1)));
  // Two names that differ only in case; both are expected in every listing.
  QVERIFY(MakeFile(w + "report.txt", March(1)));
  QVERIFY(MakeFile(w + ".gz", March(1)));
  // The encrypted x.enc restores as "x" with the "e" flag.
  QVERIFY(MakeFile(w + "x.enc", March(1)));
  QVERIFY(MakeFile(w + "sub/d.txt", March(1)));
  // The folder time is set after d.txt is written, since writing into sub changes it.
  QVERIFY(SetFileTimes(w + "sub", March(2, 8)));
  // A pipe and a dangling link become log notes; the link to sub is not followed, while the link
  // to a file is listed as a file.
  QCOMPARE(mkfifo(QFile::encodeName(w + "pipe").constData(), 0600), 0);
  QVERIFY(QFile::link(w + "nowhere", w + "dangling"));
  QVERIFY(QFile::link(w + "sub", w + "link"));
  QVERIFY(QFile::link(w + "a.bak.txt", w + "filelink"));

  // Scheduled runs.
  FSched = FDir.filePath(QStringLiteral("sched"));
  const QString s = FSched + QLatin1Char('/');
  QVERIFY(MakeFile(s + "run1/docs/x.doc", March(10, 10)));
  QVERIFY(MakeFile(s + "run2/docs/x.doc", March(10, 11)));
  // x.doc exists in three runs: run1 at 10:00 and run2 at 11:00 on the 10th, run3 on the 11th; zz
  // holds an older copy from the 9th.
  QVERIFY(MakeFile(s + "run3/docs/x.doc", March(11, 9)));
  QVERIFY(MakeFile(s + "zz/docs/x.doc", March(9)));
  QVERIFY(MakeFile(s + "run1/a.txt", March(5)));
  // a.txt.gz in run2 (6th) is newer than the plain a.txt in run1 (5th).
  QVERIFY(MakeGzip(s + "run2/a.txt.gz", "a.txt", March(6)));
  QVERIFY(MakeFile(s + "run1/Report.txt", March(5)));
  QVERIFY(MakeFile(s + "run2/report.txt", March(6)));
  QVERIFY(MakeFile(s + "run1/p.txt", March(4)));
  // In the same run the plain p.txt (4th) is newer than p.txt.gz (3rd).
  QVERIFY(MakeGzip(s + "run1/p.txt.gz", "p.txt", March(3)));
  QVERIFY(MakeFile(s + "run2/eq.txt", March(1)));
  // eq.txt has equal times in two runs; the expected listings take run1.
  QVERIFY(MakeFile(s + "run1/eq.txt", March(1)));
  QCOMPARE(mkfifo(QFile::encodeName(s + "run1/pipe").constData(), 0600), 0);
  FDrives = FDir.filePath(QStringLiteral("drives"));
  const QString d = FDrives + QLatin1Char('/');
  // Runs with drive folders: DrvE appears in both runs, DrvC only in run1, Other only in run2.
  QVERIFY(MakeFile(d + "run1/DrvC/docs/a.txt", March(1)));
  QVERIFY(MakeFile(d + "run1/DrvE/docs/a.txt", March(2)));
  QVERIFY(MakeFile(d + "run2/DrvE/docs/a.txt", March(3)));
  QVERIFY(MakeFile(d + "run2/Other/docs/a.txt", March(4)));

  // A zip archive with members that ask to be written outside the destination.
  FZip = FDir.filePath(QStringLiteral("archive.zip"));
  // Every member is dated 1 March 2026; names ending in "/" are folder entries with no content.
  QVERIFY(RunPython("import sys,zipfile\n"
                    "with zipfile.ZipFile(sys.argv[1],'w') as z:\n"
                    "  for n in ['docs/','docs/a.txt','docs/sub/b.txt','docs2/c.txt','top.txt','docs/a2.txt',"
                    "'../evil.txt','/abs.txt','C:/drive.txt','//srv/share/s.txt','docs/../../up.txt']:\n"
                    "    i = zipfile.ZipInfo(n, (2026,3,1,12,0,0))\n"
                    "    z.writestr(i, '' if n.endswith('/') else 'member ' + n)\n",
                    {FZip}));

  // Selected files.
  FFiles = FDir.filePath(QStringLiteral("files"));
  const QString f = FFiles + QLatin1Char('/');
  QVERIFY(MakeGzip(f + "renamed.gz", "original.txt", March(1)));
  // The header of hostile.gz names a path that climbs out of the folder with "..".
  QVERIFY(MakeGzip(f + "hostile.gz", "../../escaped.txt", March(1)));
  QVERIFY(MakeFile(f + "plain.txt", March(1)));
  // original.txt (2nd) is newer than renamed.gz (1st), which restores to the same name.
  QVERIFY(MakeFile(f + "original.txt", March(2)));
  QVERIFY(MakeFile(f + "secret.enc", March(1)));
  QCOMPARE(mkfifo(QFile::encodeName(f + "pipe").constData(), 0600), 0);
}

void TestRestoreSelection::wholeDirectory_data()
{
  QTest::addColumn<TBakMode>("bakMode");
  QTest::addColumn<int>("bakDay"); // March 2026
  QTest::addColumn<bool>("subDirs");
  QTest::addColumn<bool>("gz");
  QTest::addColumn<QString>("filter"); // include mask, empty: off
  QTest::addColumn<QStringList>("files");
  QTest::addColumn<QStringList>("notes");
  QTest::addColumn<int>("found");

  // The pipe and the dangling link are log notes in every row.
  const QStringList special{"dangling~", "pipe~"};
  // With gzip forms on, the plain b.txt loses to b.txt.gz and is noted.
  const QStringList bNote = QStringList{"b.txt~"} + special;
  const QStringList common{
    "Report.txt<Report.txt", "report.txt<report.txt", "a.bak.txt<a.bak.txt", ".gz<.gz", "x<x.enc e",
    "filelink<filelink"};
  const QStringList copies{"a.txt.bak-1<a.txt.bak-1", "a.txt.bak-2<a.txt.bak-2", "c.txt.gz.bak-1<c.txt.gz.bak-1",
                           "my.bak-files.txt.bak-2<my.bak-files.txt.bak-2"};

  // Found is not the listed count: this row lists 13 entries and expects 14.
  QTest::newRow("ignore: every file under its restored name; b.txt.gz is newer than b.txt")
    << bmIgnore << 10 << true << true << QString()
    << QStringList{"a.txt<a.txt", "b.txt<b.txt.gz c", "sub/d.txt<d.txt"} + copies + common << bNote << 14;
  QTest::newRow("gz/gze off: b.txt.gz is a file of its own")
    << bmIgnore << 10 << true << false << QString()
    << QStringList{"a.txt<a.txt", "b.txt<b.txt", "b.txt.gz<b.txt.gz", "sub/d.txt<d.txt"} + copies + common << special
    << 14;
  QTest::newRow("without sub-folders") << bmIgnore << 10 << false << true << QString()
                                       << QStringList{"a.txt<a.txt", "b.txt<b.txt.gz c"} + copies + common << bNote
                                       << 13;
  QTest::newRow("exclude: copies out, a.bak.txt and my.bak-files are no copies")
    << bmExclude << 10 << true << true << QString()
    << QStringList{"a.txt<a.txt", "b.txt<b.txt.gz c", "sub/d.txt<d.txt"} + common << bNote << 14;
  // On the 10th the current a.txt (9th) beats bak-1 (11th, too late) and bak-2 (8th, older); the
  // gzip copy c.txt.gz.bak-1 restores as c.txt.
  QTest::newRow("include, 10th: the current a.txt; a copy of a gzip file is a gzip file")
    << bmInclude << 10 << true << true << QString()
    << QStringList{"a.txt<a.txt", "b.txt<b.txt.gz c", "c.txt<c.txt.gz.bak-1 c",
                   "my.bak-files.txt<my.bak-files.txt.bak-2", "sub/d.txt<d.txt"} +
         common
    << bNote << 14;
  // On the 8th only bak-2 (8th) is not later than the day.
  QTest::newRow("include, 8th: the copy of the 8th under the name a.txt")
    << bmInclude << 8 << true << true << QString()
    << QStringList{"a.txt<a.txt.bak-2", "b.txt<b.txt.gz c", "c.txt<c.txt.gz.bak-1 c",
                   "my.bak-files.txt<my.bak-files.txt.bak-2", "sub/d.txt<d.txt"} +
         common
    << bNote << 14;
  // On the 12th bak-1 (11th) is newer than the current a.txt (9th).
  QTest::newRow("include, 12th: the copy made after the current file is newest")
    << bmInclude << 12 << true << true << QString()
    << QStringList{"a.txt<a.txt.bak-1", "b.txt<b.txt.gz c", "c.txt<c.txt.gz.bak-1 c",
                   "my.bak-files.txt<my.bak-files.txt.bak-2", "sub/d.txt<d.txt"} +
         common
    << bNote << 14;
  // On the 3rd every version of a.txt and b.txt is later, so neither is restored and no b.txt note
  // appears.
  QTest::newRow("include, 3rd: nothing of a.txt and b.txt is that old")
    << bmInclude << 3 << true << true << QString()
    << QStringList{"c.txt<c.txt.gz.bak-1 c", "my.bak-files.txt<my.bak-files.txt.bak-2", "sub/d.txt<d.txt"} + common
    << special << 14;
  // x, .gz, filelink and the copies do not match *.txt, while b.txt.gz does through its restored
  // name b.txt.
  QTest::newRow("filter sees the restored name: b.txt.gz is a *.txt")
    << bmIgnore << 10 << true << true << QStringLiteral("*.txt")
    << QStringList{"a.txt<a.txt",           "b.txt<b.txt.gz c",    "Report.txt<Report.txt",
                   "report.txt<report.txt", "a.bak.txt<a.bak.txt", "sub/d.txt<d.txt"}
    << bNote << 7;
  QTest::newRow("include: the filter sees the name without the suffix")
    << bmInclude << 10 << true << true << QStringLiteral("*.txt")
    << QStringList{"a.txt<a.txt",
                   "b.txt<b.txt.gz c",
                   "c.txt<c.txt.gz.bak-1 c",
                   "my.bak-files.txt<my.bak-files.txt.bak-2",
                   "Report.txt<Report.txt",
                   "report.txt<report.txt",
                   "a.bak.txt<a.bak.txt",
                   "sub/d.txt<d.txt"}
    << bNote << 11;
}

void TestRestoreSelection::wholeDirectory()
{
  QFETCH(TBakMode, bakMode);
  QFETCH(int, bakDay);
  QFETCH(bool, subDirs);
  QFETCH(bool, gz);
  QFETCH(QString, filter);
  QFETCH(QStringList, files);
  QFETCH(QStringList, notes);
  QFETCH(int, found);
  TSelectionOptions o;
  // The first form flag follows the gz column; the second stays on.
  o.Forms = {gz, true};
  o.SubDirs = subDirs;
  o.BakMode = bakMode;
  o.BakDate = QDate(2026, 3, bakDay);
  if (!filter.isEmpty()) {
    o.Filter.SetFilter(filter);
    o.Filter.SetMode(fmInclude);
  }
  TTestMonitor monitor;
  const TRestoreSelection s = SelectWholeDirectory(FWhole, o, monitor);
  QVERIFY(s.Failure.isEmpty());
  QVERIFY(!s.Cancelled);
  files.sort();
  QCOMPARE(Listing(s), files);
  QCOMPARE(Notes(s), notes);
  QCOMPARE(s.Found, found);
  QCOMPARE(s.ErrorCount(), 0);
  // Each folder is reported as it is entered; the link to "sub" is not followed.
  QCOMPARE(monitor.Folders.size(), subDirs ? 2 : 1);
}

void TestRestoreSelection::wholeDirectoryFolderStamps()
{
  // The temporary monitor lives until the end of this full expression, which covers the whole
  // scan.
  const TRestoreSelection s = SelectWholeDirectory(FWhole, kDefaults, *std::make_unique<TTestMonitor>());
  QCOMPARE(s.Folders.size(), size_t(2));
  QCOMPARE(s.Folders[0].Path, QString());
  // The root entry has an empty path and no stamps.
  QVERIFY(!s.Folders[0].HasStamps); // the destination folder keeps its own
  QCOMPARE(s.Folders[1].Path, QStringLiteral("sub"));
  QVERIFY(s.Folders[1].HasStamps);
  QCOMPARE(s.Folders[1].Stamps.LastWriteTime.Sec, March(2, 8));
}

void TestRestoreSelection::wholeDirectoryCancel()
{
  TTestMonitor monitor;
  // The scan stops at the fourth ScanStopped call, so at most two files are taken and sub is never
  // entered.
  monitor.StopAfter = 3;
  const TRestoreSelection s = SelectWholeDirectory(FWhole, kDefaults, monitor);
  QVERIFY(s.Cancelled);
  QVERIFY(s.FileCount() <= 2);
  QCOMPARE(monitor.Folders.size(), 1); // no sub-folder after a cancel
}

void TestRestoreSelection::scanOnAnotherThread()
{
  TThreadMonitor monitor;
  std::atomic<bool> done{false};
  TRestoreSelection s;
  std::thread scan([&] {
    // s is written on the scan thread and read only after join, which orders the two.
    s = SelectFromSchedule(FSched, kDefaults, monitor);
    done = true;
  });
  // Paused: the scan waits at its first entry until it is cancelled.
  QTRY_VERIFY(monitor.Waiting);
  QTest::qWait(50);
  QVERIFY(!done);
  monitor.Cancel();
  scan.join();
  QVERIFY(s.Cancelled);
  QCOMPARE(s.FileCount(), 0);
}

void TestRestoreSelection::sourceFailures_data()
{
  QTest::addColumn<QString>("source");
  QTest::addColumn<bool>("schedule");
  QTest::addColumn<QString>("failure"); // "%1" is the temporary folder
  QTest::newRow("missing folder") << "%1/none" << false << "Directory \"%1/none\" not found!";
  // The message for a missing archive breaks its lines with CRLF.
  QTest::newRow("missing archive") << "%1/gone.zip/docs" << false << "File\r\n\"%1/gone.zip\"\r\nnot found!";
  QTest::newRow("schedule: missing folder") << "%1/none" << true << "Directory \"%1/none\" not found!";
  QTest::newRow("schedule: inside an archive")
    << "%1/archive.zip/docs" << true << "Zip archives are not supported to restore files from schedule!";
  QTest::newRow("schedule: the archive itself")
    << "%1/archive.zip" << true << "Zip archives are not supported to restore files from schedule!";
}

void TestRestoreSelection::sourceFailures()
{
  QFETCH(QString, source);
  QFETCH(bool, schedule);
  QFETCH(QString, failure);
  TTestMonitor monitor;
  // "%1" is filled with the temporary folder in both the source and the expected text.
  const QString path = source.arg(FDir.path());
  const TRestoreSelection s =
    schedule ? SelectFromSchedule(path, kDefaults, monitor) : SelectWholeDirectory(path, kDefaults, monitor);
  QCOMPARE(s.Failure, QString(failure).replace(QLatin1String("%1"), FDir.path()));
  QCOMPARE(s.FileCount(), 0);
}

void TestRestoreSelection::destinationInsideSource_data()
{
  QTest::addColumn<QString>("source");
  QTest::addColumn<QString>("destination");
  QTest::addColumn<bool>("subDirs");
  QTest::addColumn<bool>("refused");
  QTest::newRow("the source itself") << "whole"
                                     << "whole" << true << true;
  QTest::newRow("a folder below, not yet made") << "whole"
                                                << "whole/restored/new" << true << true;
  // whole/link leads to whole/sub, so a destination through it lies inside the source.
  QTest::newRow("through a link into the source") << "whole"
                                                  << "whole/link/x" << true << true;
  // whole2 only starts with the same letters; it is not inside whole.
  QTest::newRow("a sibling that starts alike") << "whole"
                                               << "whole2" << true << false;
  // Without sub-folders a destination below the source is accepted.
  QTest::newRow("without sub-folders the scan never meets it") << "whole"
                                                               << "whole/restored" << false << false;
  QTest::newRow("the parent") << "whole/sub"
                              << "whole" << true << false;
  // A destination path inside an archive is not refused.
  QTest::newRow("a folder inside an archive") << "archive.zip/docs"
                                              << "archive.zip/docs/x" << true << false;
}

void TestRestoreSelection::destinationInsideSource()
{
  QFETCH(QString, source);
  QFETCH(QString, destination);
  QFETCH(bool, subDirs);
  QFETCH(bool, refused);
  const QString error = CheckDestination(FDir.filePath(source), FDir.filePath(destination), subDirs);
  QCOMPARE(error.isEmpty(), !refused);
  if (refused)
    QCOMPARE(error, QStringLiteral("The destination directory must not lie inside the backup directory"));
}

void TestRestoreSelection::schedule_data()
{
  QTest::addColumn<bool>("drives"); // the tree with drive folders
  QTest::addColumn<QString>("mask");
  QTest::addColumn<QString>("drive");
  QTest::addColumn<int>("day");
  QTest::addColumn<bool>("gz");
  QTest::addColumn<QString>("filter");
  QTest::addColumn<QStringList>("files");
  QTest::addColumn<QStringList>("notes");

  // Report.txt (run1) and report.txt (run2) are both kept; eq.txt with equal times comes from
  // run1.
  const QStringList common{"Report.txt<run1/Report.txt", "report.txt<run2/report.txt", "eq.txt<run1/eq.txt"};
  const QStringList pipe{"run1/pipe~"};
  // Day 10: run2's x.doc (11:00) is the newest not after the day, since run3 is the 11th; run2's
  // a.txt.gz beats run1's a.txt; run1's p.txt beats its p.txt.gz, which is noted.
  QTest::newRow("newest up to the day; a.txt and a.txt.gz are versions of one file")
    << false << "run*"
    << "" << 10 << true << ""
    << QStringList{"docs/x.doc<run2/docs/x.doc", "a.txt<run2/a.txt.gz c", "p.txt<run1/p.txt"} + common
    << QStringList{"run1/p.txt.gz~"} + pipe;
  QTest::newRow("a later day takes the later run")
    << false << "run*"
    << "" << 11 << true << ""
    << QStringList{"docs/x.doc<run3/docs/x.doc", "a.txt<run2/a.txt.gz c", "p.txt<run1/p.txt"} + common
    << QStringList{"run1/p.txt.gz~"} + pipe;
  // The result matches "run*": the 9th copy in zz is older than run2's.
  QTest::newRow("every folder is a run with *.*")
    << false << "*.*"
    << "" << 10 << true << ""
    << QStringList{"docs/x.doc<run2/docs/x.doc", "a.txt<run2/a.txt.gz c", "p.txt<run1/p.txt"} + common
    << QStringList{"run1/p.txt.gz~"} + pipe;
  QTest::newRow("only the run folders of the mask")
    << false << "zz"
    << "" << 10 << true << "" << QStringList{"docs/x.doc<zz/docs/x.doc"} << QStringList();
  // With gzip forms off, a.txt.gz and p.txt.gz keep their names and nothing competes.
  QTest::newRow("gz/gze off: compressed files keep their names")
    << false << "run*"
    << "" << 10 << false << ""
    << QStringList{"docs/x.doc<run2/docs/x.doc", "a.txt<run1/a.txt", "a.txt.gz<run2/a.txt.gz", "p.txt<run1/p.txt",
                   "p.txt.gz<run1/p.txt.gz"} +
         common
    << pipe;
  QTest::newRow("the filter sees the restored name")
    << false << "run*"
    << "" << 10 << true << "a.txt" << QStringList{"a.txt<run2/a.txt.gz c"} << pipe;
  // With one drive, run2's DrvE copy (3rd) wins and the drive folder is not part of the restored
  // path.
  QTest::newRow("one drive identifier") << true << "*.*"
                                        << "DrvE" << 10 << true << "" << QStringList{"docs/a.txt<run2/DrvE/docs/a.txt"}
                                        << QStringList();
  // With a mask, each matching drive keeps its folder in the restored path; Other does not match.
  QTest::newRow("a drive mask keeps the drives apart")
    << true << "*.*"
    << "Drv?" << 10 << true << ""
    << QStringList{"DrvC/docs/a.txt<run1/DrvC/docs/a.txt", "DrvE/docs/a.txt<run2/DrvE/docs/a.txt"} << QStringList();
  QTest::newRow("a drive that is in no run") << true << "*.*"
                                             << "DrvX" << 10 << true << "" << QStringList() << QStringList();
}

void TestRestoreSelection::schedule()
{
  QFETCH(bool, drives);
  QFETCH(QString, mask);
  QFETCH(QString, drive);
  QFETCH(int, day);
  QFETCH(bool, gz);
  QFETCH(QString, filter);
  QFETCH(QStringList, files);
  QFETCH(QStringList, notes);
  TSelectionOptions o;
  // Here the second form flag is off.
  o.Forms = {gz, false};
  o.SubDirMask = mask;
  o.DriveId = drive;
  o.RestoreDate = QDate(2026, 3, day);
  if (!filter.isEmpty()) {
    o.Filter.SetFilter(filter);
    o.Filter.SetMode(fmInclude);
  }
  const QString root = drives ? FDrives : FSched;
  TTestMonitor monitor;
  const TRestoreSelection s = SelectFromSchedule(root, o, monitor);
  QVERIFY(s.Failure.isEmpty());
  files.sort();
  QCOMPARE(Listing(s, root), files);
  QCOMPARE(Notes(s, root), notes);
}

void TestRestoreSelection::zipFolder_data()
{
  QTest::addColumn<QString>("inner");
  QTest::addColumn<QString>("filter");
  QTest::addColumn<QStringList>("files");
  QTest::addColumn<QStringList>("errors");
  QTest::addColumn<QStringList>("folders");

  // Unsafe names are error notes, not entries; "docs" is the one folder in ZipFolders.
  QTest::newRow("the whole archive: unsafe names are errors")
    << ""
    << ""
    << QStringList{"docs/a.txt<docs/a.txt", "docs/a2.txt<docs/a2.txt", "docs/sub/b.txt<docs/sub/b.txt",
                   "docs2/c.txt<docs2/c.txt", "top.txt<top.txt"}
    << QStringList{"../evil.txt", "/abs.txt", "C:/drive.txt", "//srv/share/s.txt", "docs/../../up.txt"}
    << QStringList{"docs"};
  // A source of docs takes docs/a.txt but not docs2/c.txt, and entries keep their docs/ prefix.
  QTest::newRow("docs does not take docs2")
    << "docs"
    << "" << QStringList{"docs/a.txt<docs/a.txt", "docs/a2.txt<docs/a2.txt", "docs/sub/b.txt<docs/sub/b.txt"}
    << QStringList{"docs/../../up.txt"} << QStringList{"docs"};
  QTest::newRow("a deeper folder") << "docs/sub"
                                   << "" << QStringList{"docs/sub/b.txt<docs/sub/b.txt"} << QStringList()
                                   << QStringList();
  // "a*" matches a.txt and a2.txt by member name; docs/../../up.txt is still an error.
  QTest::newRow("the filter sees the member's name")
    << "docs"
    << "a*" << QStringList{"docs/a.txt<docs/a.txt", "docs/a2.txt<docs/a2.txt"} << QStringList{"docs/../../up.txt"}
    << QStringList{"docs"};
}

void TestRestoreSelection::zipFolder()
{
  QFETCH(QString, inner);
  QFETCH(QString, filter);
  QFETCH(QStringList, files);
  QFETCH(QStringList, errors);
  QFETCH(QStringList, folders);
  TSelectionOptions o;
  if (!filter.isEmpty()) {
    o.Filter.SetFilter(filter);
    o.Filter.SetMode(fmInclude);
  }
  TTestMonitor monitor;
  const TRestoreSelection s = SelectWholeDirectory(AddPath(FZip, inner), o, monitor);
  QVERIFY2(s.Failure.isEmpty(), qPrintable(s.Failure));
  files.sort();
  QCOMPARE(Listing(s), files);
  QStringList got;
  for (const TSelectionNote& n : s.Notes) {
    QVERIFY(n.Error);
    QVERIFY2(n.Text.startsWith(QStringLiteral("Illegal file name in archive: ")), qPrintable(n.Text));
    // The note path is the archive path followed by ":" and the member.
    QVERIFY(n.Path.startsWith(FZip + QLatin1Char(':')));
    // Keeps only the member name after the ": " of the message.
    got << n.Text.mid(n.Text.indexOf(QLatin1String(": ")) + 2);
  }
  got.sort();
  errors.sort();
  QCOMPARE(got, errors);
  QCOMPARE(s.ErrorCount(), errors.size());
  QCOMPARE(s.ZipFolders, folders);
}

void TestRestoreSelection::selectedFiles_data()
{
  QTest::addColumn<QString>("folder"); // below the temporary folder
  QTest::addColumn<QStringList>("names");
  QTest::addColumn<QStringList>("files");
  QTest::addColumn<QStringList>("notes");
  // The header name decides the restored name; hostile.gz restores as escaped.txt, the last part
  // of its header name.
  QTest::newRow("gzip files are named by their header, safely")
    << "files" << QStringList{"renamed.gz", "hostile.gz", "plain.txt", "secret.enc"}
    << QStringList{"original.txt<renamed.gz c", "escaped.txt<hostile.gz c", "plain.txt<plain.txt",
                   "secret<secret.enc e"}
    << QStringList();
  // renamed.gz (1st) and original.txt (2nd) both restore to original.txt; the newer plain file
  // wins and the gzip file is noted.
  QTest::newRow("two files that restore to one name: the newer")
    << "files" << QStringList{"renamed.gz", "original.txt"} << QStringList{"original.txt<original.txt"}
    << QStringList{"renamed.gz~"};
  // A missing file is an error note, a pipe a log note.
  QTest::newRow("missing file and pipe") << "files" << QStringList{"gone.txt", "pipe", "plain.txt"}
                                         << QStringList{"plain.txt<plain.txt"} << QStringList{"gone.txt!", "pipe~"};
  // Members keep their docs/ folder; the sub folder and the missing member are errors.
  QTest::newRow("members of an archive folder keep their folders")
    << "archive.zip/docs" << QStringList{"a.txt", "sub", "gone.txt"} << QStringList{"docs/a.txt<docs/a.txt"}
    << QStringList{"archive.zip:docs/gone.txt!", "archive.zip:docs/sub!"};
}

void TestRestoreSelection::selectedFiles()
{
  QFETCH(QString, folder);
  QFETCH(QStringList, names);
  QFETCH(QStringList, files);
  QFETCH(QStringList, notes);
  const QString dir = FDir.filePath(folder);
  TSelectionOptions o;
  o.Forms = {true, true};
  const TRestoreSelection s = SelectFiles(dir, names, o);
  QVERIFY2(s.Failure.isEmpty(), qPrintable(s.Failure));
  files.sort();
  // Sources of plain files are full paths.
  QCOMPARE(Listing(s, dir), files);
  QStringList got = Notes(s, dir);
  // Notes are made relative to the temporary folder too, since archive notes name the archive
  // path.
  for (QString& n : got)
    n = MakeRelativePath(FDir.path(), n);
  QCOMPARE(got, notes);
}

QTEST_GUILESS_MAIN(TestRestoreSelection)
#include "tst_restoreselection.moc"
