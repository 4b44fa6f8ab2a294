/*
 * Runs one selection function at a time on its own QThread and serves as that function's monitor.
 * It forwards progress texts and stop queries to the status window's progress state. The result is
 * written on the scan thread into FResult, and it is read only after waiting for that thread.
 */
#include "restore/SelectionScan.h"

#include "dialogs/StatusProgress.h"
#include "foundation/LangUtils.h"
#include "restore/PreviewModel.h"

#include <QDir>
#include <QThread>

TSelectionScan::TSelectionScan(TStatusProgress& progress, QObject* parent) : QObject(parent), FProgress(progress) {}

TSelectionScan::~TSelectionScan()
{
  StopAndWait();
}

bool TSelectionScan::Start(TSelect select)
{
  if (Running())
    return false;
  FResult = TRestoreSelection();
  // Start runs only when no scan is running, so reset here destroys at most a thread that has
  // already finished.
  FThread.reset(QThread::create([this, select = std::move(select)] { FResult = select(*this); }));
  // Emitted on the scan's thread; queued to this object's.
  connect(FThread.get(), &QThread::finished, this, &TSelectionScan::Finished);
  FThread->start();
  return true;
}

bool TSelectionScan::Running() const
{
  return FThread && !FThread->isFinished();
}

void TSelectionScan::StopAndWait()
{
  if (!FThread)
    return;
  // Stop is requested only while the thread runs; the wait then blocks until the selection
  // function returns.
  if (!FThread->isFinished())
    FProgress.Stop();
  FThread->wait();
}

TRestoreSelection TSelectionScan::TakeResult()
{
  // Waiting for the thread ensures its write to FResult is complete before it is moved out.
  if (FThread)
    FThread->wait();
  return std::move(FResult);
}

void TSelectionScan::ScanProgress(const QString& folder, int listed)
{
  FProgress.SetStatus(SvFormat("Scan for files in \"%s\"", {QDir::toNativeSeparators(folder)}));
  FProgress.SetInfo(FoundText(listed));
}

bool TSelectionScan::ScanStopped()
{
  return FProgress.Stopped();
}

QString FoundText(int listed)
{
  // "0 files", not "No files": the line counts up from there.
  return svTr("Found: ") +
         (listed == 0 ? SvFormat("%u files", {0u}) : CountText(listed, N_("No files"), N_("1 file"), N_("%u files")));
}
