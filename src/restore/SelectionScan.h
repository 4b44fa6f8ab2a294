#pragma once
// A selection of the directory page on a thread of its own, as the preview (and the restore run)
// make it: the window thread stays free while folders are read. What the scan does shows in the
// status window's progress state (the folder being read and the files listed so far), and that
// state's "Cancel" ends the scan at its next entry.

#include "restore/RestoreSelection.h"
#include "restore/ScanMonitor.h"

#include <QObject>

#include <functional>
#include <memory>

class QThread;
class TStatusProgress;

class TSelectionScan : public QObject, private TScanMonitor {
  Q_OBJECT
public:
  // One of the selection functions, called with the monitor it reports to.
  using TSelect = std::function<TRestoreSelection(TScanMonitor&)>;

  explicit TSelectionScan(TStatusProgress& progress, QObject* parent = nullptr);
  // Stops a running scan and waits for it: the progress state must outlive the thread.
  ~TSelectionScan() override;

  // Runs `select` on a new thread; false while another scan runs.
  bool Start(TSelect select);
  bool Running() const;
  // Cancels the scan as the status window's "Cancel" does, and waits until it has ended.
  void StopAndWait();
  // The selection of the scan that has finished.
  TRestoreSelection TakeResult();

signals:
  // The scan has ended (done, cancelled or failed), delivered on this object's thread.
  void Finished();

private:
  void ScanProgress(const QString& folder, int listed) override;
  bool ScanStopped() override;

  TStatusProgress& FProgress;
  std::unique_ptr<QThread> FThread;
  TRestoreSelection FResult; // written by the thread, read once it has finished
};

// The information line of the status window: "Found: " and the files listed so far.
QString FoundText(int listed);
