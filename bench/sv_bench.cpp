// Measures the copy engine against gzip, pigz and cp on the same data in one run and prints a
// Markdown table of throughputs and ratios. Run by bench/run-bench.sh, which prepares the data.
//
//   sv_bench --data FILE --work DIR [--runs N] [--small N]
//
// Every measurement writes a real file into DIR, as the restore does; the output of the run
// before is deleted and the page cache written back first, so that no run pays for another's
// writes. The median of N runs counts. Our side runs each file through its own worker, waited
// for through the completion signal, as the window thread does.

#include "BenchSupport.h"
#include "engine/AesLib.h"
#include "engine/DestFolder.h"
#include "engine/ExtFileTools.h"
#include "engine/FileErrors.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

const QString kPassword = QStringLiteral("benchmark password");

bool Worker(TEngineThread& t)
{
  QEventLoop loop;
  QObject::connect(&t, &TEngineThread::Finished, &loop, &QEventLoop::quit);
  t.Start();
  if (!t.WaitFor(0))
    loop.exec();
  t.WaitFor();
  if (t.ErrorCode() != 0)
    std::fprintf(stderr, "%s\n", qPrintable(CopyErrorMessage(t.ErrorCode(), QString(), t.SysErrorMsg())));
  return t.ErrorCode() == 0;
}

} // namespace

int main(int argc, char* argv[])
{
  QCoreApplication app(argc, argv);
  TBenchArgs args;
  if (!ParseBenchArgs(app.arguments(), "sv_bench", "--small", 10000, args))
    return 2;
  const QString& data = args.Data;
  const QString& work = args.Work;
  const int runs = args.Runs;
  const int smallCount = args.Count;
  const QString gz = work + QStringLiteral("/data.gz");
  const QString gze = work + QStringLiteral("/data.gze");
  const QString enc = work + QStringLiteral("/data.enc");
  const QString out = work + QStringLiteral("/out");
  const int64_t size = QFileInfo(data).size();
  TEncryption crypt(kPassword, kmAes256);

  // The inputs: ours, at zlib's default level, which is gzip's -6.
  std::fprintf(stderr, "preparing %s (%lld bytes)\n", qPrintable(data), static_cast<long long>(size));
  {
    TGZipThread a(data, gz, nullptr);
    a.SetOverwrite(true);
    TGZipThread b(data, gze, &crypt);
    b.SetOverwrite(true);
    TWinCopyThread c(data, enc, &crypt, coOverwrite | coTimeStamp);
    if (!Worker(a) || !Worker(b) || !Worker(c))
      return 1;
  }
  const QString smallSrc = work + QStringLiteral("/small");
  const QString smallOut = work + QStringLiteral("/small-out");
  QDir(smallSrc).removeRecursively();
  QDir().mkpath(smallSrc);
  QStringList smallNames;
  {
    QRandomGenerator rng(1);
    QByteArray b(1024, Qt::Uninitialized);
    for (int i = 0; i < smallCount; ++i) {
      for (char& c : b)
        c = char('a' + rng.bounded(26));
      const QString name = QStringLiteral("file%1.txt").arg(i, 5, 10, QLatin1Char('0'));
      QFile f(smallSrc + QLatin1Char('/') + name);
      if (!f.open(QIODevice::WriteOnly) || f.write(b) != b.size())
        return 1;
      smallNames << name;
    }
  }

  auto restore = [&](TCopyThread* t) {
    std::unique_ptr<TCopyThread> owned(t);
    owned->SetOverwrite(true);
    return Worker(*owned);
  };
  // As a run loop on a thread of its own does it: each file's work on that thread; with
  // `openFolder` the workers share one TDestFolder, as the restore run gives them.
  auto runThread = [&](bool openFolder) {
    if (!QDir().mkpath(smallOut))
      return false;
    bool ok = true;
    std::thread run([&] {
      TDestFolder dest(smallOut);
      for (const QString& name : smallNames) {
        TDecryptThread t(smallSrc + QLatin1Char('/') + name, smallOut + QLatin1Char('/') + name, nullptr);
        t.SetOverwrite(true);
        if (openFolder)
          t.SetDestFolder(&dest);
        t.RunHere();
        if (t.ErrorCode() != 0) {
          std::fprintf(stderr, "%s\n", qPrintable(CopyErrorMessage(t.ErrorCode(), name, t.SysErrorMsg())));
          ok = false;
          return;
        }
      }
    });
    run.join();
    return ok;
  };
  const std::vector<TBenchCase> cases = {
    {QStringLiteral("ours: unpack .gz"), [&] { return restore(new TGUnZipThread(gz, out, nullptr)); }},
    {QStringLiteral("gzip -d"), [&] { return Tool(QStringLiteral("gzip"), {"-dc", gz}, out); }},
    {QStringLiteral("pigz -d"), [&] { return Tool(QStringLiteral("pigz"), {"-dc", gz}, out); }},
    {QStringLiteral("ours: unpack .gze"), [&] { return restore(new TGUnZipThread(gze, out, &crypt)); }},
    {QStringLiteral("ours: unpack .enc"), [&] { return restore(new TDecryptThread(enc, out, &crypt)); }},
    {QStringLiteral("ours: pack .gz"), [&] { return restore(new TGZipThread(data, out, nullptr)); }},
    {QStringLiteral("gzip -6"), [&] { return Tool(QStringLiteral("gzip"), {"-6", "-c", data}, out); }},
    {QStringLiteral("ours: pack .gze"), [&] { return restore(new TGZipThread(data, out, &crypt)); }},
    {QStringLiteral("ours: copy"), [&] { return restore(new TCopyThread(data, out)); }},
    {QStringLiteral("cp"), [&] { return Tool(QStringLiteral("cp"), {data, out}); }},
    {QStringLiteral("ours: restore small files"),
     [&] {
       // As the restore run: the folder, then one worker per file.
       if (!QDir().mkpath(smallOut))
         return false;
       for (const QString& name : smallNames)
         if (!restore(new TDecryptThread(smallSrc + QLatin1Char('/') + name, smallOut + QLatin1Char('/') + name, nullptr)))
           return false;
       return true;
     }},
    {QStringLiteral("ours: restore small files, run thread"), [&] { return runThread(false); }},
    {QStringLiteral("ours: restore small files, run thread, open folder"), [&] { return runThread(true); }},
    {QStringLiteral("cp -a small files"), [&] { return Tool(QStringLiteral("cp"), {"-a", smallSrc, smallOut}); }},
  };


  const QString loadBefore = LoadAverage();
  const std::vector<std::vector<double>> times = RunCases(cases, runs, [&] {
    QFile::remove(out);
    QDir(smallOut).removeRecursively();
  });
  if (times.empty())
    return 1;
  auto median = [&](const char* name) { return MedianOf(cases, times, name); };
  const double mib = double(size) / (1 << 20);
  std::printf("Data: %s, %.0f MiB (.gz %.0f MiB); %d runs, median; load average before %s, after %s\n\n",
              qPrintable(QFileInfo(data).fileName()), mib, double(QFileInfo(gz).size()) / (1 << 20), runs,
              qPrintable(loadBefore), qPrintable(LoadAverage()));
  std::printf("| Measurement | Time (s) | Output MiB/s |\n|---|---:|---:|\n");
  for (size_t i = 0; i < cases.size(); ++i) {
    const double t = Median(times[i]);
    const bool small = cases[i].Name.contains(QLatin1String("small"));
    if (small)
      std::printf("| %s (%d x 1 KiB) | %.3f | |\n", qPrintable(cases[i].Name), smallCount, t);
    else
      std::printf("| %s | %.3f | %.0f |\n", qPrintable(cases[i].Name), t, mib / t);
  }
  std::printf("\n| Ratio | Value | Target |\n|---|---:|---|\n");
  std::printf("| unpack .gz: ours / gzip -d (throughput) | %.2f | at least 2 |\n", median("gzip -d") / median("ours: unpack .gz"));
  std::printf("| unpack .gz: ours / pigz -d (throughput) | %.2f | |\n", median("pigz -d") / median("ours: unpack .gz"));
  std::printf("| unpack .gze / unpack .gz (throughput) | %.2f | at least 0.85 |\n",
              median("ours: unpack .gz") / median("ours: unpack .gze"));
  std::printf("| unpack .enc / unpack .gz (throughput) | %.2f | at least 0.85 |\n",
              median("ours: unpack .gz") / median("ours: unpack .enc"));
  std::printf("| pack .gz: ours / gzip -6 (throughput) | %.2f | |\n", median("gzip -6") / median("ours: pack .gz"));
  std::printf("| copy: ours / cp (throughput) | %.2f | |\n", median("cp") / median("ours: copy"));
  std::printf("| small files, worker per file: ours / cp -a (time) | %.2f | |\n",
              median("ours: restore small files") / median("cp -a small files"));
  std::printf("| small files, run thread: ours / cp -a (time) | %.2f | at most 2 |\n",
              median("ours: restore small files, run thread") / median("cp -a small files"));
  std::printf("| small files, run thread, open folder: ours / cp -a (time) | %.2f | at most 1 |\n",
              median("ours: restore small files, run thread, open folder") / median("cp -a small files"));
  return 0;
}
