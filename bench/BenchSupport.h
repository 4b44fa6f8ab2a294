#pragma once
// What the benchmark programs share: named cases, the timed loop over them, external tools, and
// the command line. Each program prints its own tables from the medians.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <unistd.h>
#include <vector>

struct TBenchCase {
  QString Name;
  std::function<bool()> Run; // false: the run failed
};

inline double Median(std::vector<double> v)
{
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// An external tool with its standard output going to `outFile`, run in `dir` when given. Its
// error output is shown when it fails.
inline bool Tool(const QString& program, const QStringList& args, const QString& outFile = QStringLiteral("/dev/null"),
                 const QString& dir = QString())
{
  QProcess p;
  p.setStandardOutputFile(outFile);
  if (!dir.isEmpty())
    p.setWorkingDirectory(dir);
  p.start(program, args);
  const bool ok = p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  if (!ok)
    std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
  return ok;
}

inline QString Arg(const QStringList& args, const QString& name, const QString& def)
{
  const qsizetype i = args.indexOf(name);
  return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : def;
}

// The command line every benchmark takes: --data FILE --work DIR [--runs N] and one count of its
// own (`countOption`). False after printing the usage when something is missing.
struct TBenchArgs {
  QString Data, Work;
  int Runs = 5;
  int Count = 0;
};
inline bool ParseBenchArgs(const QStringList& args, const char* program, const char* countOption, int countDefault,
                           TBenchArgs& a)
{
  a.Data = Arg(args, QStringLiteral("--data"), QString());
  a.Work = Arg(args, QStringLiteral("--work"), QString());
  a.Runs = std::max(1, Arg(args, QStringLiteral("--runs"), QStringLiteral("5")).toInt());
  a.Count = std::max(1, Arg(args, QLatin1String(countOption), QString::number(countDefault)).toInt());
  if (a.Data.isEmpty() || a.Work.isEmpty() || !QFile::exists(a.Data)) {
    std::fprintf(stderr, "usage: %s --data FILE --work DIR [--runs N] [%s N]\n", program, countOption);
    return false;
  }
  return QDir().mkpath(a.Work);
}

inline QString LoadAverage()
{
  double avg[3] = {0, 0, 0};
  return getloadavg(avg, 3) == 3 ? QStringLiteral("%1 %2 %3").arg(avg[0], 0, 'f', 2).arg(avg[1], 0, 'f', 2).arg(avg[2], 0, 'f', 2)
                                 : QStringLiteral("unknown");
}

// The cases take turns within each of `runs` rounds. Before every timed run `clean` deletes the
// output of the run before and the page cache is written back, so that no run pays for the
// writes of another. Returns the times per case, or nothing when a run failed.
inline std::vector<std::vector<double>> RunCases(const std::vector<TBenchCase>& cases, int runs,
                                                 const std::function<void()>& clean)
{
  std::vector<std::vector<double>> times(cases.size());
  for (int r = 0; r < runs; ++r) {
    for (size_t i = 0; i < cases.size(); ++i) {
      clean();
      ::sync();
      // The file system finishes a deletion in the background; the next case should not pay.
      ::usleep(300000);
      const auto start = std::chrono::steady_clock::now();
      const bool ok = cases[i].Run();
      const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (!ok) {
        std::fprintf(stderr, "%s failed\n", qPrintable(cases[i].Name));
        return {};
      }
      times[i].push_back(s);
      std::fprintf(stderr, "run %d: %-40s %.3f s\n", r + 1, qPrintable(cases[i].Name), s);
    }
  }
  clean();
  return times;
}

// The median time of the case called `name`.
inline double MedianOf(const std::vector<TBenchCase>& cases, const std::vector<std::vector<double>>& times,
                       const char* name)
{
  for (size_t i = 0; i < cases.size(); ++i)
    if (cases[i].Name == QLatin1String(name))
      return Median(times[i]);
  return 0.0;
}
