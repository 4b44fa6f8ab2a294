// Measures the zip reader against Info-ZIP unzip and 7-Zip on the same archives in one run and
// prints a Markdown table of times and ratios. Run by bench/zip_bench.sh, which prepares the data.
//
//   zipbench --data FILE --work DIR [--runs N] [--members N]
//
// The archives are made by the tools themselves: Info-ZIP zip (deflated members), 7-Zip (AES-256
// members, deflated inside) and Python's zipfile (the listing archive). Extractions write real
// files into DIR; the output of the run before is deleted and the page cache written back
// first. The median of N runs counts.

#include "ZipRead.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <unistd.h>
#include <vector>

namespace {

const QString kPassword = QStringLiteral("benchmark password");
constexpr int kFiles = 64; // the data is cut into this many members

struct TCase {
  QString Name;
  std::function<bool()> Run;
};

double Median(std::vector<double> v)
{
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

bool Tool(const QString& program, const QStringList& args, const QString& dir = QString(),
          const QString& outFile = QStringLiteral("/dev/null"))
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

QString Arg(const QStringList& args, const QString& name, const QString& def)
{
  const qsizetype i = args.indexOf(name);
  return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : def;
}

// The listing as `unzip -l` prints it: size, date, time and name of every member.
bool OurListing(const QString& zipName)
{
  FILE* out = std::fopen("/dev/null", "w");
  if (!out)
    return false;
  std::vector<char> buf(1 << 20);
  std::setvbuf(out, buf.data(), _IOFBF, buf.size());
  bool ok = true;
  try {
    TZipRead zip(zipName);
    zip.ReadDirectory();
    int64_t total = 0;
    for (const TPkHeader& h : zip.Directory()) {
      const uint32_t d = h.TimeStamp;
      std::fprintf(out, "%9lld  %02u-%02u-%04u %02u:%02u   %s\n", static_cast<long long>(h.USize), d >> 21 & 15,
                   d >> 16 & 31, 1980 + (d >> 25), d >> 11 & 31, d >> 5 & 63, h.DisplayName.toUtf8().constData());
      total += h.USize;
    }
    std::fprintf(out, "%9lld                     %d files\n", static_cast<long long>(total), zip.Count());
  } catch (const EZipError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    ok = false;
  }
  std::fclose(out);
  return ok;
}

bool OurExtraction(const QString& zipName, const QString& password, const QString& dest)
{
  try {
    TZipRead zip(zipName, password);
    zip.ReadDirectory();
    QDir().mkpath(dest);
    for (int i = 0; i < zip.Count(); ++i)
      zip.ExtractUnder(i, dest);
  } catch (const EZipError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return false;
  }
  return true;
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
  const int members = std::max(1, Arg(args, QStringLiteral("--members"), QStringLiteral("100000")).toInt());
  if (data.isEmpty() || work.isEmpty() || !QFile::exists(data)) {
    std::fprintf(stderr, "usage: zipbench --data FILE --work DIR [--runs N] [--members N]\n");
    return 2;
  }
  QDir().mkpath(work);
  const QString src = work + QStringLiteral("/src");
  const QString deflated = work + QStringLiteral("/deflated.zip");
  const QString aes = work + QStringLiteral("/aes256.zip");
  const QString listing = work + QStringLiteral("/listing.zip");
  const QString out = work + QStringLiteral("/out");
  const int64_t size = QFileInfo(data).size();

  std::fprintf(stderr, "preparing archives from %s (%lld bytes)\n", qPrintable(data), static_cast<long long>(size));
  QDir(src).removeRecursively();
  QDir().mkpath(src);
  {
    QFile in(data);
    if (!in.open(QIODevice::ReadOnly))
      return 1;
    const int64_t part = (size + kFiles - 1) / kFiles;
    for (int i = 0; i < kFiles; ++i) {
      QFile f(src + QStringLiteral("/part%1.bin").arg(i, 2, 10, QLatin1Char('0')));
      const QByteArray b = in.read(part);
      if (!f.open(QIODevice::WriteOnly) || f.write(b) != b.size())
        return 1;
    }
  }
  QFile::remove(deflated);
  QFile::remove(aes);
  QFile::remove(listing);
  if (!Tool(QStringLiteral("zip"), {"-q", "-r", deflated, "."}, src)
      || !Tool(QStringLiteral("7z"), {"a", "-tzip", "-mem=AES256", "-mx=5", "-p" + kPassword, aes, "."}, src)
      || !Tool(QStringLiteral("python3"), {"-c",
                                           "import sys, zipfile\n"
                                           "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                           "    for i in range(int(sys.argv[2])):\n"
                                           "        z.writestr('folder%03d/member%06d.txt' % (i // 1000, i), 'm')\n",
                                           listing, QString::number(members)}))
    return 1;

  const std::vector<TCase> cases = {
    {QStringLiteral("ours: list"), [&] { return OurListing(listing); }},
    {QStringLiteral("unzip -l"), [&] { return Tool(QStringLiteral("unzip"), {"-l", listing}); }},
    {QStringLiteral("ours: extract deflated"), [&] { return OurExtraction(deflated, QString(), out); }},
    {QStringLiteral("7z x deflated"), [&] { return Tool(QStringLiteral("7z"), {"x", "-y", "-o" + out, deflated}); }},
    {QStringLiteral("unzip deflated"), [&] { return Tool(QStringLiteral("unzip"), {"-q", "-o", "-d", out, deflated}); }},
    {QStringLiteral("ours: extract AES-256"), [&] { return OurExtraction(aes, kPassword, out); }},
    {QStringLiteral("7z x AES-256"),
     [&] { return Tool(QStringLiteral("7z"), {"x", "-y", "-p" + kPassword, "-o" + out, aes}); }},
  };

  const QString loadBefore = Load();
  std::vector<std::vector<double>> times(cases.size());
  for (int r = 0; r < runs; ++r) {
    for (size_t i = 0; i < cases.size(); ++i) {
      QDir(out).removeRecursively();
      ::sync();
      // The file system finishes the deletion in the background; the next case should not pay.
      ::usleep(300000);
      const auto start = std::chrono::steady_clock::now();
      const bool ok = cases[i].Run();
      const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (!ok) {
        std::fprintf(stderr, "%s failed\n", qPrintable(cases[i].Name));
        return 1;
      }
      times[i].push_back(s);
      std::fprintf(stderr, "run %d: %-24s %.3f s\n", r + 1, qPrintable(cases[i].Name), s);
    }
  }
  QDir(out).removeRecursively();

  auto median = [&](const char* name) {
    for (size_t i = 0; i < cases.size(); ++i)
      if (cases[i].Name == QLatin1String(name))
        return Median(times[i]);
    return 0.0;
  };
  const double mib = double(size) / (1 << 20);
  std::printf("Data: %s, %.0f MiB in %d members (deflated.zip %.0f MiB, aes256.zip %.0f MiB); listing: %d members; "
              "%d runs, median; load average before %s, after %s\n\n",
              qPrintable(QFileInfo(data).fileName()), mib, kFiles, double(QFileInfo(deflated).size()) / (1 << 20),
              double(QFileInfo(aes).size()) / (1 << 20), members, runs, qPrintable(loadBefore), qPrintable(Load()));
  std::printf("| Measurement | Time (s) | Output MiB/s |\n|---|---:|---:|\n");
  for (size_t i = 0; i < cases.size(); ++i) {
    const double t = Median(times[i]);
    if (cases[i].Name.contains(QLatin1String("list")) || cases[i].Name.contains(QLatin1String("-l")))
      std::printf("| %s (%d members) | %.3f | |\n", qPrintable(cases[i].Name), members, t);
    else
      std::printf("| %s | %.3f | %.0f |\n", qPrintable(cases[i].Name), t, mib / t);
  }
  std::printf("\n| Ratio | Value | Target |\n|---|---:|---|\n");
  std::printf("| list: ours / unzip -l (speed) | %.2f | at least 1 |\n", median("unzip -l") / median("ours: list"));
  std::printf("| extract deflated: ours / 7z x (speed) | %.2f | |\n",
              median("7z x deflated") / median("ours: extract deflated"));
  std::printf("| extract deflated: ours / unzip (speed) | %.2f | |\n",
              median("unzip deflated") / median("ours: extract deflated"));
  std::printf("| extract AES-256: ours / 7z x (speed) | %.2f | at least 1.2 |\n",
              median("7z x AES-256") / median("ours: extract AES-256"));
  return 0;
}
