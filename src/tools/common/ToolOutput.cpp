#include "tools/common/ToolOutput.h"

#include "engine/ExtFileTools.h"
#include "tools/common/ToolInterrupt.h"

#include <QElapsedTimer>

#include <algorithm>
#include <unistd.h>

namespace {

// Below this a progress line would only flicker.
constexpr int64_t kProgressMinSize = int64_t(16) << 20;
constexpr int kProgressIntervalMs = 200;

} // namespace

void PrintText(FILE* f, const QString& text)
{
  const QByteArray b = text.toLocal8Bit();
  std::fwrite(b.constData(), 1, size_t(b.size()), f);
  std::fflush(f);
}

int RunWithProgress(TCopyThread& worker, TToolInterrupt& interrupt, FILE* err, const QString& label, int64_t size)
{
  const bool progress = size >= kProgressMinSize && isatty(fileno(err));
  QElapsedTimer shown;
  int64_t total = 0;
  bool drawn = false;
  if (progress) {
    shown.start();
    worker.SetOnProgress([&](TFileAction, int64_t count, bool) {
      if (count < 0) {
        total = -count;
        return;
      }
      if (shown.elapsed() < kProgressIntervalMs || total <= 0)
        return;
      shown.restart();
      const int percent = int(std::min<int64_t>(100, count * 100 / total));
      PrintText(err, QStringLiteral("\r%1  %2%  %3 MiB").arg(label).arg(percent).arg(count >> 20));
      drawn = true;
    });
  }
  interrupt.Watch(&worker);
  worker.RunHere();
  interrupt.Watch(nullptr);
  if (drawn)
    PrintText(err, QStringLiteral("\r\033[K"));
  return worker.ErrorCode();
}
