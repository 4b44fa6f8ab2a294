// Measures the zip reader against Info-ZIP unzip and 7-Zip on the same archives in one run and
// prints a Markdown table of times and ratios. Run by bench/zip_bench.sh, which prepares the data.
//
//   zipbench --data FILE --work DIR [--runs N] [--members N]
//
// The archives are made by the tools themselves: Info-ZIP zip (deflated members), 7-Zip (AES-256
// members, deflated inside) and Python's zipfile (the listing archive). Extractions write real
// files into DIR; the output of the run before is deleted and the page cache written back
// first. The median of N runs counts.

#include "BenchSupport.h"
#include "engine/ZipRead.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <vector>

namespace {

// The same password encrypts aes256.zip through 7z's -p option and is given to both AES
// extractions; if they differed, the AES cases would fail and the run would end.
const QString kPassword = QStringLiteral("benchmark password");
constexpr int kFiles = 64; // the data is cut into this many members

// The listing as `unzip -l` prints it: size, date, time and name of every member.
bool OurListing(const QString& zipName)
{
  // The listing goes to the null device, as `unzip -l` does through Tool's default output, so both
  // sides pay for formatting and writing every line but not for a terminal.
  FILE* out = std::fopen("/dev/null", "w");
  if (!out)
    return false;
  // A full 1 MiB buffer hands the lines to the device in large blocks; it must outlive `out`,
  // which the fclose below ensures.
  std::vector<char> buf(1 << 20);
  std::setvbuf(out, buf.data(), _IOFBF, buf.size());
  bool ok = true;
  try {
    TZipRead zip(zipName);
    zip.ReadDirectory();
    int64_t total = 0;
    for (const TPkHeader& h : zip.Directory()) {
      // The shifts unpack the DOS date and time: years since 1980 from bit 25, month from 21, day
      // from 16, hour from 11, minute from 5; seconds are dropped, as `unzip -l` shows none.
      const uint32_t d = h.TimeStamp;
      std::fprintf(out, "%9lld  %02u-%02u-%04u %02u:%02u   %s\n", static_cast<long long>(h.USize), d >> 21 & 15,
                   d >> 16 & 31, 1980 + (d >> 25), d >> 11 & 31, d >> 5 & 63, h.DisplayName.toUtf8().constData());
      total += h.USize;
    }
    // The closing total, as `unzip -l` ends its listing.
    std::fprintf(out, "%9lld                     %d files\n", static_cast<long long>(total), zip.Count());
  } catch (const EZipError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    ok = false;
  }
  std::fclose(out);
  return ok;
}

// The deflated archive is read with an empty password; the first member that fails stops the
// extraction and fails the case.
bool OurExtraction(const QString& zipName, const QString& password, const QString& dest)
{
  try {
    TZipRead zip(zipName, password);
    zip.ReadDirectory();
    // The cleanup removes `out` before every timed run, so the folder is made again here.
    QDir().mkpath(dest);
    for (int i = 0; i < zip.Count(); ++i)
      zip.ExtractUnder(i, dest);
  } catch (const EZipError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return false;
  }
  return true;
}

} // namespace

int main(int argc, char* argv[])
{
  QCoreApplication app(argc, argv);
  TBenchArgs args;
  // The count sets only the members of the listing archive; the extracted archives always hold
  // kFiles members.
  if (!ParseBenchArgs(app.arguments(), "zipbench", "--members", 100000, args))
    return 2;
  const QString& data = args.Data;
  const QString& work = args.Work;
  const int runs = args.Runs;
  const int members = args.Count;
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
    // Rounding up keeps every byte: 1000 bytes give parts of 16, so parts 0 to 61 hold 992 bytes,
    // part 62 holds 8 and part 63 is empty.
    const int64_t part = (size + kFiles - 1) / kFiles;
    for (int i = 0; i < kFiles; ++i) {
      QFile f(src + QStringLiteral("/part%1.bin").arg(i, 2, 10, QLatin1Char('0')));
      const QByteArray b = in.read(part);
      if (!f.open(QIODevice::WriteOnly) || f.write(b) != b.size())
        return 1;
    }
  }
  // zip and `7z a` add to an archive that already exists, so old archives are removed first, or
  // they would keep members of earlier data.
  QFile::remove(deflated);
  QFile::remove(aes);
  QFile::remove(listing);
  const QString null = QStringLiteral("/dev/null");
  // The tools run in `src` on ".", so the members are named part00.bin and so on, without the work
  // path. The script puts 1000 one-byte members in each folder, so 100000 members fill folder000
  // to folder099 and the listing measures work per entry.
  if (!Tool(QStringLiteral("zip"), {"-q", "-r", deflated, "."}, null, src)
      || !Tool(QStringLiteral("7z"), {"a", "-tzip", "-mem=AES256", "-mx=5", "-p" + kPassword, aes, "."}, null, src)
      || !Tool(QStringLiteral("python3"), {"-c",
                                           "import sys, zipfile\n"
                                           "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                           "    for i in range(int(sys.argv[2])):\n"
                                           "        z.writestr('folder%03d/member%06d.txt' % (i // 1000, i), 'm')\n",
                                           listing, QString::number(members)}))
    return 1;

  // Every extraction writes under `out`, which the cleanup of RunCases deletes before each run, so
  // no tool finds another's files.
  const std::vector<TBenchCase> cases = {
    {QStringLiteral("ours: list"), [&] { return OurListing(listing); }},
    {QStringLiteral("unzip -l"), [&] { return Tool(QStringLiteral("unzip"), {"-l", listing}); }},
    {QStringLiteral("ours: extract deflated"), [&] { return OurExtraction(deflated, QString(), out); }},
    {QStringLiteral("7z x deflated"), [&] { return Tool(QStringLiteral("7z"), {"x", "-y", "-o" + out, deflated}); }},
    {QStringLiteral("unzip deflated"), [&] { return Tool(QStringLiteral("unzip"), {"-q", "-o", "-d", out, deflated}); }},
    {QStringLiteral("ours: extract AES-256"), [&] { return OurExtraction(aes, kPassword, out); }},
    {QStringLiteral("7z x AES-256"),
     [&] { return Tool(QStringLiteral("7z"), {"x", "-y", "-p" + kPassword, "-o" + out, aes}); }},
  };

  const QString loadBefore = LoadAverage();
  const std::vector<std::vector<double>> times = RunCases(cases, runs, [&] { QDir(out).removeRecursively(); });
  if (times.empty())
    return 1;
  auto median = [&](const char* name) { return MedianOf(cases, times, name); };
  // Extraction throughput counts the whole input, since all members together are the data.
  const double mib = double(size) / (1 << 20);
  std::printf("Data: %s, %.0f MiB in %d members (deflated.zip %.0f MiB, aes256.zip %.0f MiB); listing: %d members; "
              "%d runs, median; load average before %s, after %s\n\n",
              qPrintable(QFileInfo(data).fileName()), mib, kFiles, double(QFileInfo(deflated).size()) / (1 << 20),
              double(QFileInfo(aes).size()) / (1 << 20), members, runs, qPrintable(loadBefore), qPrintable(LoadAverage()));
  std::printf("| Measurement | Time (s) | Output MiB/s |\n|---|---:|---:|\n");
  for (size_t i = 0; i < cases.size(); ++i) {
    const double t = Median(times[i]);
    // The listing rows are picked by name ("ours: list" and "unzip -l") and show the member count
    // instead of MiB/s; a renamed case would move to the other kind of row.
    if (cases[i].Name.contains(QLatin1String("list")) || cases[i].Name.contains(QLatin1String("-l")))
      std::printf("| %s (%d members) | %.3f | |\n", qPrintable(cases[i].Name), members, t);
    else
      std::printf("| %s | %.3f | %.0f |\n", qPrintable(cases[i].Name), t, mib / t);
  }
  std::printf("\n| Ratio | Value | Target |\n|---|---:|---|\n");
  // Each ratio is the tool's time over ours, so above 1 means ours is faster: unzip 0.50 s against
  // ours 0.25 s prints 2.00.
  std::printf("| list: ours / unzip -l (speed) | %.2f | at least 1 |\n", median("unzip -l") / median("ours: list"));
  std::printf("| extract deflated: ours / 7z x (speed) | %.2f | |\n",
              median("7z x deflated") / median("ours: extract deflated"));
  std::printf("| extract deflated: ours / unzip (speed) | %.2f | |\n",
              median("unzip deflated") / median("ours: extract deflated"));
  std::printf("| extract AES-256: ours / 7z x (speed) | %.2f | at least 1.2 |\n",
              median("7z x AES-256") / median("ours: extract AES-256"));
  return 0;
}
