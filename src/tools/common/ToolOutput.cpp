/*
 * Writes text in the locale's encoding and draws a throttled progress line on a terminal that
 * erases itself. RunWithProgress ties both to a copy worker: it feeds the worker's progress
 * callback into the line and keeps the worker under the signal watch while it runs.
 */
#include "tools/common/ToolOutput.h"

#include "engine/ExtFileTools.h"
#include "tools/common/ToolInterrupt.h"

#include <QElapsedTimer>

#include <algorithm>
#include <unistd.h>

namespace {

// Below this a progress line would only flicker.
constexpr int64_t kProgressMinSize = int64_t(16) << 20;
// A line is offered only for sources of at least 16 MiB (16 << 20 bytes).
constexpr int kProgressIntervalMs = 200;

} // namespace

void PrintText(FILE* f, const QString& text)
{
  const QByteArray b = text.toLocal8Bit();
  std::fwrite(b.constData(), 1, size_t(b.size()), f);
  std::fflush(f);
}

TProgressLine::TProgressLine(FILE* err, bool wanted) : FErr(err), FOn(wanted && isatty(fileno(err))) {}

TProgressLine::~TProgressLine()
{
  Clear();
}

void TProgressLine::Draw(const QString& text)
{
  if (!FOn)
    return;
  static QElapsedTimer clock;
  if (!clock.isValid())
    clock.start();
  const int64_t now = clock.elapsed();
  if (FLast >= 0 && now - FLast < kProgressIntervalMs)
    return;
  FLast = now;
  PrintText(FErr, QStringLiteral("\r\033[K") + text);
  FDrawn = true;
}

void TProgressLine::Clear()
{
  if (FDrawn)
    PrintText(FErr, QStringLiteral("\r\033[K"));
  FDrawn = false;
}

int RunWithProgress(TCopyThread& worker, TToolInterrupt& interrupt, FILE* err, const QString& label, int64_t size)
{
  TProgressLine line(err, size >= kProgressMinSize);
  int64_t total = 0;
  if (line.Shown()) {
    // A negative count carries the total as -count. Later calls give the bytes done, e.g. 8 MiB of
    // 32 MiB draws 25% and 8 MiB.
    worker.SetOnProgress([&](TFileAction, int64_t count, bool) {
      if (count < 0) {
        total = -count;
        return;
      }
      if (total > 0) {
        const int percent = int(std::min<int64_t>(100, count * 100 / total));
        line.Draw(QStringLiteral("%1  %2%  %3 MiB").arg(label).arg(percent).arg(count >> 20));
      }
    });
  }
  // The worker is watched only while it runs, so a signal never reaches a worker that has already
  // returned.
  interrupt.Watch(&worker);
  worker.RunHere();
  interrupt.Watch(nullptr);
  return worker.ErrorCode();
}
