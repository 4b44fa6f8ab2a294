#pragma once
// What the status window of a long scan shows, and the user's "Cancel" on its way back to the
// scan. A scan may run on a thread of its own: it writes its texts and progress from there, and
// reading the cancel flag is one atomic load, so the scan never waits for the window thread.
// The window thread hears of changes through Changed, queued to the thread this object lives
// on; while the window lags behind, changes are merged into one notification and the window
// shows the newest values, so a fast scan cannot flood the event queue.
//
// The owner stops the scan before it destroys this object.

#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>

// The progress of the status window's bar runs from 0 to this value.
inline constexpr int kStatusProgressMax = 100;

struct TStatusSnapshot {
  QString Status;
  QString Info;
  int Progress = 0;
};

class TStatusProgress : public QObject {
  Q_OBJECT
public:
  explicit TStatusProgress(QObject* parent = nullptr);

  // From any thread.
  void SetStatus(const QString& text);
  void SetInfo(const QString& text);
  // Clamped to 0 … kStatusProgressMax.
  void SetProgress(int value);
  bool Stopped() const { return FStopped.load(std::memory_order_acquire); }
  // The user's "Cancel".
  void Stop();

  // A new task in the window: not stopped, the status line set, the information line cleared.
  // The progress stays, as the bar is only set up when the window appears.
  void Restart(const QString& status);
  TStatusSnapshot Snapshot() const;

signals:
  // Something changed since the last Snapshot; at most one is pending at a time.
  void Changed();

private:
  // Call with FLock held.
  void NotifyLocked();
  void Deliver();

  mutable QMutex FLock;
  TStatusSnapshot FState;
  bool FPending = false;
  std::atomic<bool> FStopped{false};
};
