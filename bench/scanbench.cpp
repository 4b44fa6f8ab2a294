// Measures the scans of the restore program against `find` on the same trees and prints a
// Markdown table of times and ratios. Run by bench/scan_bench.sh.
//
//   scanbench --work DIR [--runs N] [--run-folders N] [--files-per-run N] [--files N]
//
// Two trees are made in DIR once: scheduled runs (run folders of files in sub-folders) and one
// backup folder of many files (the whole-directory preview). Both sides read a tree whose
// metadata is in the cache (each is read once before timing), so the figures compare the work
// per entry, not the disk. `find` prints time, size and path of every file, which is what a scan
// keeps of it.

#include "BenchSupport.h"
#include "restore/PreviewModel.h"
#include "restore/RestoreSelection.h"
#include "restore/ScanMonitor.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Files in a folder of the trees; real backups put a few hundred files in a folder.
constexpr int kFilesPerFolder = 100;

// What the window does with the reports: nothing that costs per file.
class TNoMonitor : public TScanMonitor {
public:
  void ScanProgress(const QString&, int listed) override { Listed = listed; }
  bool ScanStopped() override { return false; }
  int Listed = 0;
};

bool MakeTree(const QString& root, int files, const QString& extension)
{
  // The mark lies beside the tree, so that it is no file of it.
  const QString complete = root + QStringLiteral(".complete");
  if (QFileInfo::exists(complete))
    return true;
  QDir(root).removeRecursively();
  for (int i = 0; i < files; ++i) {
    const QString dir = root + QStringLiteral("/f%1").arg(i / kFilesPerFolder, 4, 10, QLatin1Char('0'));
    if (i % kFilesPerFolder == 0 && !QDir().mkpath(dir))
      return false;
    const QByteArray path = QFile::encodeName(dir + QStringLiteral("/file%1%2").arg(i).arg(extension));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
      return false;
    const QByteArray data = QByteArray::number(i);
    const bool ok = ::write(fd, data.constData(), size_t(data.size())) == data.size();
    ::close(fd);
    if (!ok)
      return false;
  }
  QFile done(complete);
  return done.open(QIODevice::WriteOnly);
}

bool Find(const QString& root)
{
  return Tool(QStringLiteral("find"), {root, QStringLiteral("-type"), QStringLiteral("f"), QStringLiteral("-printf"),
                                       QStringLiteral("%T@ %s %p\\n")});
}

} // namespace

int main(int argc, char* argv[])
{
  QCoreApplication app(argc, argv);
  const QStringList a = app.arguments();
  const QString work = Arg(a, QStringLiteral("--work"), QString());
  const int runs = std::max(1, Arg(a, QStringLiteral("--runs"), QStringLiteral("5")).toInt());
  const int runFolders = std::max(1, Arg(a, QStringLiteral("--run-folders"), QStringLiteral("20")).toInt());
  const int perRun = std::max(1, Arg(a, QStringLiteral("--files-per-run"), QStringLiteral("5000")).toInt());
  const int files = std::max(1, Arg(a, QStringLiteral("--files"), QStringLiteral("100000")).toInt());
  if (work.isEmpty() || !QDir().mkpath(work)) {
    std::fprintf(stderr, "usage: scanbench --work DIR [--runs N] [--run-folders N] [--files-per-run N] [--files N]\n");
    return 2;
  }
  const QString sched = work + QStringLiteral("/sched");
  const QString whole = work + QStringLiteral("/whole");
  std::fprintf(stderr, "making the trees in %s\n", qPrintable(work));
  for (int r = 0; r < runFolders; ++r)
    if (!MakeTree(sched + QStringLiteral("/run%1").arg(r, 2, 10, QLatin1Char('0')), perRun, QStringLiteral(".txt.gz")))
      return 1;
  if (!MakeTree(whole, files, QStringLiteral(".txt")))
    return 1;

  TSelectionOptions options;
  options.Forms = {true, true};
  options.RestoreDate = QDate::currentDate();
  int listed = 0;
  std::vector<TBenchCase> cases{
    {QStringLiteral("find: runs"), [&] { return Find(sched); }},
    {QStringLiteral("ours: schedule scan"),
     [&] {
       TNoMonitor m;
       const TRestoreSelection s = SelectFromSchedule(sched, options, m);
       listed = s.FileCount();
       return s.Failure.isEmpty() && s.FileCount() == perRun;
     }},
    {QStringLiteral("find: folder"), [&] { return Find(whole); }},
    {QStringLiteral("ours: whole-directory preview"),
     [&] {
       TNoMonitor m;
       const TRestoreSelection s = SelectWholeDirectory(whole, options, m);
       const TPreviewModel p = PreviewOfSelection(s, false, false, {});
       return s.Failure.isEmpty() && s.FileCount() == files && p.VisibleCount() > files;
     }},
  };
  // Once untimed, so that every timed run finds the metadata in the cache.
  for (const TBenchCase& c : cases) {
    if (!c.Run()) {
      std::fprintf(stderr, "%s failed\n", qPrintable(c.Name));
      return 1;
    }
  }
  const std::vector<std::vector<double>> times = RunCases(cases, runs, [] {});
  if (times.empty())
    return 1;
  const double findRuns = MedianOf(cases, times, "find: runs");
  const double ourRuns = MedianOf(cases, times, "ours: schedule scan");
  const double findWhole = MedianOf(cases, times, "find: folder");
  const double ourWhole = MedianOf(cases, times, "ours: whole-directory preview");
  std::printf("Load average after the runs: %s; %d runs, median\n\n", qPrintable(LoadAverage()), runs);
  std::printf("| Tree | find (s) | ours (s) | ours / find |\n|---|---:|---:|---:|\n");
  std::printf("| %d run folders x %d files (schedule scan, %d listed) | %.3f | %.3f | %.2f |\n", runFolders, perRun,
              listed, findRuns, ourRuns, ourRuns / findRuns);
  std::printf("| %d files in one folder tree (whole-directory preview) | %.3f | %.3f | %.2f |\n", files, findWhole,
              ourWhole, ourWhole / findWhole);
  return 0;
}
