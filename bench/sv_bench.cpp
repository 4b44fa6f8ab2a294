// Measures the copy engine against gzip, pigz and cp on the same data in one run and prints a
// Markdown table of throughputs and ratios. Run by bench/run-bench.sh, which prepares the data.
//
//   sv_bench --data FILE --work DIR [--runs N] [--small N]
//
// Every measurement writes a real file into DIR, as the restore does; the output of the run
// before is deleted and the page cache written back first, so that no run pays for another's
// writes. The median of N runs counts. Our side runs each file through its own worker, waited
// for through the completion signal, as the window thread does.

#include "AesLib.h"
#include "ExtFileTools.h"
#include "FileErrors.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const QString kPassword = QStringLiteral("benchmark password");

struct TCase {
  QString Name;
  std::function<bool()> Run; // false: the run failed
};

double Seconds(const std::function<bool()>& f, bool& ok)
{
  ::sync();
  const auto start = std::chrono::steady_clock::now();
  ok = f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v)
{
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// An external tool with its standard output going to `outFile` (empty: discarded).
bool Tool(const QString& program, const QStringList& args, const QString& outFile = QString())
{
  QProcess p;
  if (!outFile.isEmpty())
    p.setStandardOutputFile(outFile);
  p.start(program, args);
  return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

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

QString Arg(const QStringList& args, const QString& name, const QString& def)
{
  const qsizetype i = args.indexOf(name);
  return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : def;
}

QString Load()
{
  double avg[3] = {0, 0, 0};
  return getloadavg(avg, 3) == 3 ? QStringLiteral("%1 %2 %3").arg(avg[0], 0, 'f', 2).arg(avg[1], 0, 'f', 2).arg(avg[2], 0, 'f', 2)
                                 : QStringLiteral("unknown");
}

} // namespace

int main(int argc, char* argv[])
{
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const QString data = Arg(args, QStringLiteral("--data"), QString());
  const QString work = Arg(args, QStringLiteral("--work"), QString());
  const int runs = std::max(1, Arg(args, QStringLiteral("--runs"), QStringLiteral("5")).toInt());
  const int smallCount = std::max(1, Arg(args, QStringLiteral("--small"), QStringLiteral("10000")).toInt());
  if (data.isEmpty() || work.isEmpty() || !QFile::exists(data)) {
    std::fprintf(stderr, "usage: sv_bench --data FILE --work DIR [--runs N] [--small N]\n");
    return 2;
  }
  QDir().mkpath(work);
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
  const std::vector<TCase> cases = {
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
    {QStringLiteral("ours: restore small files, run thread"),
     [&] {
       // As a run loop on a thread of its own does it: each file's work on that thread.
       if (!QDir().mkpath(smallOut))
         return false;
       bool ok = true;
       std::thread run([&] {
         for (const QString& name : smallNames) {
           TDecryptThread t(smallSrc + QLatin1Char('/') + name, smallOut + QLatin1Char('/') + name, nullptr);
           t.SetOverwrite(true);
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
     }},
    {QStringLiteral("cp -a small files"), [&] { return Tool(QStringLiteral("cp"), {"-a", smallSrc, smallOut}); }},
  };

  const QString loadBefore = Load();
  std::vector<std::vector<double>> times(cases.size());
  for (int r = 0; r < runs; ++r) {
    for (size_t i = 0; i < cases.size(); ++i) {
      QFile::remove(out);
      QDir(smallOut).removeRecursively();
      bool ok = false;
      const double s = Seconds(cases[i].Run, ok);
      if (!ok) {
        std::fprintf(stderr, "%s failed\n", qPrintable(cases[i].Name));
        return 1;
      }
      times[i].push_back(s);
      std::fprintf(stderr, "run %d: %-28s %.3f s\n", r + 1, qPrintable(cases[i].Name), s);
    }
  }
  QFile::remove(out);
  QDir(smallOut).removeRecursively();

  auto median = [&](const char* name) {
    for (size_t i = 0; i < cases.size(); ++i)
      if (cases[i].Name == QLatin1String(name))
        return Median(times[i]);
    return 0.0;
  };
  const double mib = double(size) / (1 << 20);
  std::printf("Data: %s, %.0f MiB (.gz %.0f MiB); %d runs, median; load average before %s, after %s\n\n",
              qPrintable(QFileInfo(data).fileName()), mib, double(QFileInfo(gz).size()) / (1 << 20), runs,
              qPrintable(loadBefore), qPrintable(Load()));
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
  return 0;
}
