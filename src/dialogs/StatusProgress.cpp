#include "dialogs/StatusProgress.h"

#include <QMetaObject>
#include <QMutexLocker>

TStatusProgress::TStatusProgress(QObject* parent) : QObject(parent) {}

void TStatusProgress::SetStatus(const QString& text)
{
  QMutexLocker lock(&FLock);
  FState.Status = text;
  NotifyLocked();
}

void TStatusProgress::SetInfo(const QString& text)
{
  QMutexLocker lock(&FLock);
  FState.Info = text;
  NotifyLocked();
}

void TStatusProgress::SetProgress(int value)
{
  QMutexLocker lock(&FLock);
  FState.Progress = qBound(0, value, kStatusProgressMax);
  NotifyLocked();
}

void TStatusProgress::Stop()
{
  FStopped.store(true, std::memory_order_release);
}

void TStatusProgress::Restart(const QString& status)
{
  FStopped.store(false, std::memory_order_release);
  QMutexLocker lock(&FLock);
  FState.Status = status;
  FState.Info.clear();
  NotifyLocked();
}

TStatusSnapshot TStatusProgress::Snapshot() const
{
  QMutexLocker lock(&FLock);
  return FState;
}

void TStatusProgress::NotifyLocked()
{
  if (FPending)
    return;
  FPending = true;
  // Queued even on this object's own thread: a scan that runs there keeps the window's event
  // loop going between files, and the window reads everything at once when it gets there.
  QMetaObject::invokeMethod(this, &TStatusProgress::Deliver, Qt::QueuedConnection);
}

void TStatusProgress::Deliver()
{
  {
    QMutexLocker lock(&FLock);
    FPending = false;
  }
  emit Changed();
}
