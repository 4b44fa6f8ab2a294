/*
 * Runs restore jobs on a fixed pool of worker threads, or on the caller's thread with RunHere.
 * Submit queues a job, Loop takes jobs first in first out unless paused, Run builds the engine
 * thread for the job's kind and executes it, and Finish marks the job Done and wakes WaitFor.
 * FLock guards the queue, the pause and stop flags and the running engine threads, so Stop and
 * SetPaused reach jobs in progress.
 */
#include "restore/RestoreJobs.h"

#include "engine/ExtFileTools.h"
#include "engine/FileErrors.h"
#include "engine/FileUtils.h"

#include <algorithm>

namespace {

// A job handed out again (after a wrong password) starts from nothing.
void Reset(TRestoreJob& job)
{
  job.Done.store(false, std::memory_order_relaxed);
  job.Started = false;
  job.Code = 0;
  job.Detail.clear();
  job.Crypted = crOk;
}

} // namespace

TRestoreWorkers::TRestoreWorkers(int threads)
{
  // A count below 1 still starts one worker.
  for (int i = 0; i < std::max(threads, 1); ++i)
    FThreads.emplace_back([this] { Loop(); });
}

TRestoreWorkers::~TRestoreWorkers()
{
  {
    std::lock_guard<std::mutex> lock(FLock);
    FQuit = true;
  }
  // Stop cancels running jobs and finishes queued ones with ceUserBreak before the workers are
  // woken to quit and joined.
  Stop();
  FWake.notify_all();
  for (std::thread& t : FThreads)
    t.join();
}

void TRestoreWorkers::Submit(TRestoreJob& job)
{
  Reset(job);
  {
    std::lock_guard<std::mutex> lock(FLock);
    if (!FStopped) {
      FQueue.push_back(&job);
      FWake.notify_one();
      return;
    }
  }
  // After Stop a job is never queued; it ends at once as a user break, so its waiter is still
  // woken.
  job.Code = ceUserBreak;
  Finish(job);
}

void TRestoreWorkers::RunHere(TRestoreJob& job)
{
  Reset(job);
  Run(job);
  Finish(job);
}

bool TRestoreWorkers::WaitFor(TRestoreJob& job, int timeoutMs)
{
  std::unique_lock<std::mutex> lock(FLock);
  return FDoneWake.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [&job] { return job.Done.load(std::memory_order_acquire); });
}

void TRestoreWorkers::SetPaused(bool paused)
{
  std::lock_guard<std::mutex> lock(FLock);
  FPaused = paused;
  for (TEngineThread* t : FRunning)
    t->SetPaused(paused);
  if (!paused)
    FWake.notify_all();
}

void TRestoreWorkers::Stop()
{
  std::deque<TRestoreJob*> dropped;
  {
    std::lock_guard<std::mutex> lock(FLock);
    FStopped = true;
    for (TEngineThread* t : FRunning)
      t->CancelThread();
    dropped.swap(FQueue);
  }
  FWake.notify_all();
  for (TRestoreJob* job : dropped) {
    job->Code = ceUserBreak;
    Finish(*job);
  }
}

void TRestoreWorkers::Finish(TRestoreJob& job)
{
  {
    std::lock_guard<std::mutex> lock(FLock);
    // Done is set under FLock, the mutex WaitFor waits with, so the notify cannot fall between its
    // check and its sleep.
    job.Done.store(true, std::memory_order_release);
  }
  FDoneWake.notify_all();
}

void TRestoreWorkers::Loop()
{
  for (;;) {
    TRestoreJob* job = nullptr;
    {
      std::unique_lock<std::mutex> lock(FLock);
      FWake.wait(lock, [this] { return FQuit || (!FPaused && !FQueue.empty()); });
      // The wait ends with an empty queue only on FQuit, so the worker exits; while paused it
      // sleeps even with jobs queued.
      if (FQueue.empty())
        return;
      job = FQueue.front();
      FQueue.pop_front();
    }
    Run(*job);
    Finish(*job);
  }
}

namespace {

std::unique_ptr<TCopyThread> CreateWorker(const TRestoreJob& job)
{
  switch (job.Work) {
  case jwGunzip:
    return std::make_unique<TGUnZipThread>(job.Source, job.Dest, job.Crypt.get());
  case jwUnzip:
    return std::make_unique<TUnZipThread>(job.Source, job.Dest, job.Crypt.get());
  case jwMember:
    return std::make_unique<TZipReadThread>(*job.Zip, job.Member, job.Dest);
  case jwCopy:
    break;
  }
  return std::make_unique<TDecryptThread>(job.Source, job.Dest, job.Crypt.get());
}

} // namespace

void TRestoreWorkers::Run(TRestoreJob& job)
{
  const std::unique_ptr<TCopyThread> t = CreateWorker(job);
  t->SetOverwrite(true); // the run has decided
  t->SetCopyCreationTime(job.CreationTime);
  t->SetResetArchiveBit(job.ResetArchive);
  job.Total.store(0, std::memory_order_relaxed);
  job.Bytes.store(0, std::memory_order_relaxed);
  t->SetOnProgress([&job](TFileAction, int64_t count, bool) {
    // A negative count is stored as the total, a positive one as the bytes done so far.
    if (count < 0)
      job.Total.store(-count, std::memory_order_relaxed);
    else
      job.Bytes.store(count, std::memory_order_relaxed);
  });
  {
    std::lock_guard<std::mutex> lock(FLock);
    // Checked under the lock before registering, so Stop either finds this thread in FRunning and
    // cancels it or this check refuses to start it.
    if (FStopped) {
      job.Code = ceUserBreak;
      return;
    }
    FRunning.push_back(t.get());
    if (FPaused)
      t->SetPaused(true);
  }
  job.Started = true;
  // Lifted only now that nothing but the write itself can fail.
  if (job.Unprotect) {
    if (const int error = FileChangeAttr(job.Dest, 0, faReadOnly, false)) {
      job.Code = ceResetAttributes | t->ErrorType();
      job.Detail = SysErrorText(uint32_t(error));
    }
  }
  if (job.Code == 0) {
    t->RunHere();
    job.Code = t->ErrorCode();
    job.Detail = t->SysErrorMsg();
    job.Crypted = t->CryptResult();
    // A failed write puts the read-only attribute back; a warning-level code leaves the file
    // unprotected.
    if (job.Unprotect && job.Code != 0 && ErrorSeverity(job.Code) != esWarning)
      FileChangeAttr(job.Dest, faReadOnly, 0, false);
  }
  std::lock_guard<std::mutex> lock(FLock);
  // Unregistered before `t` is destroyed at return, so Stop and SetPaused never reach a freed
  // thread.
  FRunning.erase(std::find(FRunning.begin(), FRunning.end(), t.get()));
}
