#pragma once
// How a scan of the restore reports progress and learns of cancel and pause. Scans run on a
// thread of their own; the window (or a command line) implements this, never the other way.

#include <QString>

class TScanMonitor {
public:
  virtual ~TScanMonitor() = default;
  // A folder is being read; `listed` files are in the list so far. Called once per folder on
  // the scanning thread; an implementation that shows it queues it to its own thread.
  virtual void ScanProgress(const QString& folder, int listed) = 0;
  // Asked before every entry. While paused, the call waits until the scan may go on; true ends
  // the scan (it was cancelled).
  virtual bool ScanStopped() = 0;
};
