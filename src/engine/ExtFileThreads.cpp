// The worker base: pooled threads, pause, cancel, progress; and the stream copy worker.
#include "engine/ExtFileToolsInternal.h"

#include "engine/ExtFileStream.h"
#include "engine/FileErrors.h"
#include "engine/FilePropUtils.h"

#include <QMetaObject>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <functional>
#include <thread>

using namespace ExtFileDetail;

namespace {
constexpr uint32_t kMaxBufSize = 0x4000000;
// How long a thread looks for news before it sleeps. Waking a sleeping thread on another
// processor costs tens of microseconds on virtual machines, more than a small file takes.
constexpr std::chrono::microseconds kSpinTime{100};

// Polls `ready` for up to kSpinTime, giving the processor away between looks.
template <class F>
bool SpinFor(F ready)
{
  const auto end = std::chrono::steady_clock::now() + kSpinTime;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= end)
      return false;
    std::this_thread::yield();
  }
  return true;
}

// Threads that ran a worker wait a while for the next one: on some systems starting a thread
// costs several times what copying a small file does. Every job gets a thread at once, an idle
// one or a new one, so that a paused worker never holds up another.
class TWorkerThreads {
public:
  // Never destroyed: idle threads may still be waiting on it while the program ends.
  static TWorkerThreads& Instance()
  {
    static TWorkerThreads* threads = new TWorkerThreads;
    return *threads;
  }

  // Raises std::system_error when no thread can be started.
  void Run(std::function<void()> job)
  {
    std::lock_guard<std::mutex> lock(FLock);
    FJobs.push_back(std::move(job));
    FQueued.store(FJobs.size(), std::memory_order_release);
    if (FIdle < FJobs.size()) {
      try {
        std::thread([this] { Loop(); }).detach();
      } catch (...) {
        FJobs.pop_back();
        FQueued.store(FJobs.size(), std::memory_order_release);
        throw;
      }
      ++FIdle;
    }
    FWake.notify_one();
  }

private:
  static constexpr std::chrono::seconds kIdleTime{10};

  void Loop()
  {
    std::unique_lock<std::mutex> lock(FLock);
    for (;;) {
      if (!FWake.wait_for(lock, kIdleTime, [this] { return !FJobs.empty(); })) {
        --FIdle;
        return;
      }
      std::function<void()> job = std::move(FJobs.front());
      FJobs.pop_front();
      FQueued.store(FJobs.size(), std::memory_order_release);
      --FIdle;
      lock.unlock();
      job();
      job = nullptr;
      lock.lock();
      ++FIdle;
      lock.unlock();
      // The next file usually follows at once.
      SpinFor([this] { return FQueued.load(std::memory_order_acquire) != 0; });
      lock.lock();
    }
  }

  std::mutex FLock;
  std::condition_variable FWake;
  std::deque<std::function<void()>> FJobs;
  std::atomic<size_t> FQueued{0}; // FJobs.size(), for looking without the lock
  size_t FIdle = 0; // threads waiting for a job, minus the jobs already handed to them
};
} // namespace

TEngineThread::TEngineThread(int errFlag, uint32_t bufSize)
    : FErrFlag(errFlag), FBufSize(bufSize == 0 ? DefaultBufSize : std::clamp(bufSize, kMinBufSize, kMaxBufSize)),
      FSync(std::make_shared<TSync>())
{
}

TEngineThread::~TEngineThread()
{
  StopWorker();
}

bool TEngineThread::MarkStarted()
{
  std::lock_guard<std::mutex> lock(FSync->Lock);
  if (FSync->Started)
    return false;
  FSync->Started = true;
  return true;
}

void TEngineThread::Start()
{
  if (!MarkStarted())
    return;
  try {
    TWorkerThreads::Instance().Run([this, sync = FSync] {
      Run();
      std::lock_guard<std::mutex> lock(sync->Lock);
      sync->Released = true;
      sync->Wake.notify_all();
    });
  } catch (const std::system_error& e) {
    // No thread to be had: the file fails like any other, and the caller still hears of it.
    FError = FErrFlag | ceOpen;
    FSysErrMsg = QString::fromLocal8Bit(e.what());
    {
      std::lock_guard<std::mutex> lock(FSync->Lock);
      FSync->Finished = true;
      FSync->Released = true;
    }
    FDone.store(true, std::memory_order_release);
    FSync->Wake.notify_all();
    QMetaObject::invokeMethod(this, [this] { emit Finished(); }, Qt::QueuedConnection);
  }
}

void TEngineThread::RunHere()
{
  if (!MarkStarted())
    return;
  FDirectProgress = true;
  Run();
  {
    std::lock_guard<std::mutex> lock(FSync->Lock);
    FSync->Released = true;
  }
  FSync->Wake.notify_all();
}

void TEngineThread::CancelThread()
{
  FUserBreak.store(true, std::memory_order_relaxed);
  {
    // Taken so that a worker that just found the flag clear cannot miss the wake-up.
    std::lock_guard<std::mutex> lock(FSync->Lock);
  }
  FSync->Wake.notify_all();
}

bool TEngineThread::Paused() const
{
  std::lock_guard<std::mutex> lock(FSync->Lock);
  return FSync->Paused;
}

void TEngineThread::SetPaused(bool paused)
{
  {
    std::lock_guard<std::mutex> lock(FSync->Lock);
    if (FSync->Finished || FSync->Paused == paused)
      return;
    FSync->Paused = paused;
  }
  FSync->Wake.notify_all();
}

bool TEngineThread::WaitFor(int timeoutMs)
{
  if (SpinFor([this] { return Done(); }) || timeoutMs == 0)
    return Done();
  std::unique_lock<std::mutex> lock(FSync->Lock);
  const auto finished = [this] { return FSync->Finished; };
  if (timeoutMs < 0) {
    FSync->Wake.wait(lock, finished);
    return true;
  }
  return FSync->Wake.wait_for(lock, std::chrono::milliseconds(timeoutMs), finished);
}

void TEngineThread::StopWorker()
{
  CancelThread();
  {
    std::lock_guard<std::mutex> lock(FSync->Lock);
    if (!FSync->Started)
      return;
  }
  // Right after Done the work is still leaving; that takes a moment, not a sleep.
  SpinFor([this] { return FSync->Released.load(std::memory_order_acquire); });
  std::unique_lock<std::mutex> lock(FSync->Lock);
  FSync->Wake.wait(lock, [this] { return FSync->Released.load(); });
}

bool TEngineThread::WaitWhilePaused()
{
  std::unique_lock<std::mutex> lock(FSync->Lock);
  FSync->Wake.wait(lock, [this] { return !FSync->Paused || UserBreak(); });
  return !UserBreak();
}

void TEngineThread::DoProgress(TFileAction action, int64_t count, bool speedLimit)
{
  if (!FOnProgress)
    return;
  if (FDirectProgress) {
    FOnProgress(action, count, speedLimit);
    return;
  }
  bool post;
  {
    std::lock_guard<std::mutex> lock(FMailLock);
    post = FMail.empty();
    if (!post && count >= 0 && FMail.back().Action == action && FMail.back().Count >= 0)
      FMail.back() = {action, count, speedLimit};
    else
      FMail.push_back({action, count, speedLimit});
  }
  // One delivery is pending at most; it takes everything queued until it runs.
  if (post)
    QMetaObject::invokeMethod(this, [this] { DeliverProgress(); }, Qt::QueuedConnection);
}

void TEngineThread::DeliverProgress()
{
  std::vector<TProgressItem> items;
  {
    std::lock_guard<std::mutex> lock(FMailLock);
    items.swap(FMail);
  }
  for (const TProgressItem& i : items)
    FOnProgress(i.Action, i.Count, i.SpeedLimit);
}

void TEngineThread::SetSysError(int error)
{
  FSysError = error ? StoredSysError(uint32_t(error)) : 0;
}

uint8_t* TEngineThread::Buffer(size_t minSize)
{
  const size_t want = std::clamp<size_t>(minSize, kMinBufSize, FBufSize);
  if (FBuffer.size() < want)
    FBuffer.resize(want);
  return FBuffer.data();
}

void TEngineThread::Run()
{
  int code;
  try {
    code = Execute();
  } catch (const std::bad_alloc&) {
    SetSysError(ENOMEM);
    code = ceRead;
  } catch (const std::exception& e) {
    FSysErrMsg = QString::fromLocal8Bit(e.what());
    code = ceRead;
  }
  ReleaseStreams();
  // A paused worker finishes only when it is resumed or cancelled.
  WaitWhilePaused();
  FError = code ? FErrFlag | code : 0;
  if (FSysErrMsg.isEmpty() && FSysError)
    FSysErrMsg = SysErrorText(FSysError);
  {
    std::lock_guard<std::mutex> lock(FSync->Lock);
    FSync->Finished = true;
  }
  FDone.store(true, std::memory_order_release);
  FSync->Wake.notify_all();
  emit Finished();
}

// ---------------------------------------------------------------------------------------------

TCopyStreamThread::TCopyStreamThread(TFdStream& source, TFdStream& dest, int64_t length, bool speedLimit,
                                     uint32_t bufSize)
    : TEngineThread(eoCopy, bufSize), FSource(source), FDest(dest), FLength(length), FSpeedLimit(speedLimit)
{
}

TCopyStreamThread::~TCopyStreamThread()
{
  StopWorker();
}

int TCopyStreamThread::Execute()
{
  uint8_t* buf = Buffer(size_t(std::max<int64_t>(FLength, 0)));
  const int64_t block = int64_t(std::min<size_t>(BufSize(), std::max<int64_t>(FLength, 0)));
  while (FLength > 0) {
    const int64_t want = std::min(block, FLength);
    if (!WaitWhilePaused())
      return ceUserBreak;
    int64_t got = 0;
    if (const int error = FSource.ReadFd(buf, want, got)) {
      SetSysError(error);
      return erRead;
    }
    if (got < want) {
      SetSysError(ENODATA);
      return erRead;
    }
    FTotal += got;
    DoProgress(acCopy, FTotal, FSpeedLimit);
    int64_t put = 0;
    if (const int error = FDest.WriteFd(buf, got, put)) {
      SetSysError(error);
      return IsDiskFull(error) ? erDiskFull : erWrite;
    }
    FLength -= got;
    if (UserBreak())
      return ceUserBreak;
  }
  return 0;
}
