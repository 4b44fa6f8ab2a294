#pragma once
// What the command-line tools write: text in the encoding of the locale, and the progress line
// of a long piece of work on a terminal.

#include <QString>

#include <cstdint>
#include <cstdio>

class TCopyThread;
class TToolInterrupt;

// Writes `text` and flushes, so that results and failures keep their order on a shared terminal.
void PrintText(FILE* f, const QString& text);

// The progress line of a long piece of work on `err`, drawn only when `err` is a terminal, at most
// five times a second, and removed again when the object goes.
class TProgressLine {
public:
  explicit TProgressLine(FILE* err, bool wanted = true);
  ~TProgressLine();
  TProgressLine(const TProgressLine&) = delete;
  TProgressLine& operator=(const TProgressLine&) = delete;
  bool Shown() const { return FOn; }
  // Replaces the line with `text` unless the last one was drawn a moment ago.
  void Draw(const QString& text);
  // Removes the line, so that a message can be written in its place.
  void Clear();

private:
  FILE* FErr;
  bool FOn;
  bool FDrawn = false;
  int64_t FLast = -1; // ms of the monotonic clock when last drawn
};

// Runs `worker` on this thread: a tool has no window to keep responsive. A signal that
// `interrupt` takes cancels it. For a file of `size` bytes that takes a while, and only when `err`
// is a terminal, a progress line with `label` is drawn on `err` and removed at the end. Returns
// the worker's error code.
int RunWithProgress(TCopyThread& worker, TToolInterrupt& interrupt, FILE* err, const QString& label, int64_t size);
