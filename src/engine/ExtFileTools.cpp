/*
 * Runs the engine's per-file jobs on pooled worker threads: plain copy, gzip and zip compression,
 * encryption, decryption, gunzip and unzip. Each job is a TCopyThread subclass whose Execute picks
 * a path. Start hands Run to TWorkerThreads; Run calls Execute, lets the streams go, waits out a
 * pause, stores the result ORed with the job's error flag and emits Finished. A writing path opens
 * the source, announces the size through DoProgress and creates a temporary destination; it then
 * moves the data, and FinishDest flushes, closes, optionally reads the file back, copies metadata
 * and commits it under the final name. The controller and the worker share FSync (lock, condition,
 * Started, Finished, Released and Paused flags); progress is queued in FMail and delivered on the
 * object's thread.
 */
#include "ExtFileTools.h"

#include "ExtFileStream.h"
#include "FileErrors.h"
#include "FilePropUtils.h"
#include "GzipFormat.h"
#include "LangUtils.h"
#include "PathUtils.h"
#include "RawInflate.h"
#include "ZipRead.h"
#include "ZipWrite.h"

#include <QFile>
#include <QMetaObject>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <deque>
#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {
// The smallest buffer and block. A requested buffer size of 0 means DefaultBufSize; any other
// value is clamped between this and kMaxBufSize.
constexpr uint32_t kMinBufSize = 4096;
// 64 MiB, the largest buffer a worker gets, whatever was asked for.
constexpr uint32_t kMaxBufSize = 0x4000000;
// Below this, reading and writing costs less than the kernel's copy machinery.
constexpr int64_t kKernelCopyMin = int64_t(1) << 20;
// How long a thread looks for news before it sleeps. Waking a sleeping thread on another
// processor costs tens of microseconds on virtual machines, more than a small file takes.
constexpr std::chrono::microseconds kSpinTime{100};

// Polls `ready` for up to kSpinTime, giving the processor away between looks.
template <class F>
bool SpinFor(F ready)
{
  // The deadline is fixed once, so a slow `ready` shortens the spin rather than lengthening it.
  const auto end = std::chrono::steady_clock::now() + kSpinTime;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= end)
      return false;
    std::this_thread::yield();
  }
  return true;
}

// A transfer block for a file of `size` bytes: no larger than the file needs.
size_t BlockFor(int64_t size, uint32_t bufSize)
{
  // A negative size counts as 0. For example, with bufSize 1 MiB a 1000-byte file gets a 4096-byte
  // block and a 10 MiB file gets 1 MiB.
  return std::clamp<size_t>(size_t(std::max<int64_t>(size, 0)), kMinBufSize, bufSize);
}

uint32_t UnixTime32(const TFileTime& t)
{
  // Negative seconds become 0 and larger ones stop at 4294967295, the range of a 32-bit header
  // field.
  return uint32_t(std::clamp<int64_t>(t.Sec, 0, UINT32_MAX));
}

// Passes what a zip reader decodes on (or drops it) and keeps its CRC-32 and length, so that
// they can be held against what was written.
class TCrcSink : public TByteSink {
public:
  // A null `next` makes this a counter only: VerifyZip uses it so that decoded data is measured
  // and dropped.
  explicit TCrcSink(TByteSink* next) : FNext(next) {}
  bool Write(const void* buf, size_t len) override
  {
    // Chained from 0 over every call, the same way FCrc is built while writing, so the two values
    // can be compared directly.
    Crc = Crc32(Crc, buf, len);
    Size += int64_t(len);
    // The data is counted before it is passed on, and the downstream result is returned; false
    // stops the reader.
    return !FNext || FNext->Write(buf, len);
  }
  // Readers only append.
  bool WriteAt(uint64_t, const void*, size_t) override { return false; }
  uint32_t Crc = 0;
  int64_t Size = 0;

private:
  TByteSink* FNext;
};

// Threads that ran a worker wait a while for the next one: on some systems starting a thread
// costs several times what copying a small file does. Every job gets a thread at once, an idle
// one or a new one, so that a paused worker never holds up another.
class TWorkerThreads {
public:
  // Never destroyed: idle threads may still be waiting on it while the program ends.
  static TWorkerThreads& Instance()
  {
    // Function-local static initialisation runs once even when several threads call this first.
    static TWorkerThreads* threads = new TWorkerThreads;
    return *threads;
  }

  // Raises std::system_error when no thread can be started.
  void Run(std::function<void()> job)
  {
    // FLock guards FJobs and FIdle; FQueued mirrors the queue length for the lock-free spin in
    // Loop.
    std::lock_guard<std::mutex> lock(FLock);
    FJobs.push_back(std::move(job));
    FQueued.store(FJobs.size(), std::memory_order_release);
    // A thread is started only when the jobs outnumber the idle threads. For example, with one
    // idle thread and a second job queued, one new thread starts; with two idle threads and one
    // job, none does.
    if (FIdle < FJobs.size()) {
      try {
        std::thread([this] { Loop(); }).detach();
      } catch (...) {
        // The job is withdrawn so that no thread later runs work whose caller was told it could
        // not start.
        FJobs.pop_back();
        FQueued.store(FJobs.size(), std::memory_order_release);
        throw;
      }
      // The new thread counts as idle until it takes a job, so a Run call before it gets the lock
      // does not start another thread for the same job.
      ++FIdle;
    }
    // Wakes one waiting thread; a thread that is still starting finds the job through the wait
    // predicate without needing this notification.
    FWake.notify_one();
  }

private:
  static constexpr std::chrono::seconds kIdleTime{10};

  void Loop()
  {
    std::unique_lock<std::mutex> lock(FLock);
    for (;;) {
      // The predicate guards against spurious wake-ups. After kIdleTime (10 s) without work the
      // thread uncounts itself and ends, returning with the lock held; the lock is released as it
      // unwinds.
      if (!FWake.wait_for(lock, kIdleTime, [this] { return !FJobs.empty(); })) {
        --FIdle;
        return;
      }
      std::function<void()> job = std::move(FJobs.front());
      FJobs.pop_front();
      FQueued.store(FJobs.size(), std::memory_order_release);
      // The thread is busy from here, so Run starts a new thread for any job queued meanwhile.
      --FIdle;
      lock.unlock();
      job();
      // The callable, and the shared sync state it captures, is destroyed before the thread counts
      // as idle again.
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

// ---------------------------------------------------------------------------------------------
// Adapters between the engine's streams and the byte interfaces of the formats.

// Reads a file and keeps the errno of a failed read.
class TCopyThread::TFileSource : public TByteSource {
public:
  explicit TFileSource(TExtFileStream& stream) : FStream(stream) {}
  int64_t Read(void* buf, size_t len) override
  {
    int64_t n = 0;
    // The errno is kept in Error for ReadSource, CryptFailure and GzFailure, because the byte
    // interface can only report -1.
    if (const int error = FStream.Read(buf, int64_t(len), n)) {
      Error = error;
      return -1;
    }
    return n;
  }
  // -1 when fstat fails.
  int64_t Size() const override { return FStream.Size(); }
  int Error = 0;

private:
  TExtFileStream& FStream;
};

// Writes into the temporary destination and keeps the cause of a failure. A lazy sink creates
// the destination only when the first byte arrives, so that a refused password never touches
// it. Without a destination (test only) everything is dropped.
class TCopyThread::TDestSink : public TByteSink {
public:
  TDestSink(TCopyThread& thread, bool lazy) : FThread(thread), FPending(lazy) {}
  bool Write(const void* buf, size_t len) override
  {
    // A lazy sink creates the destination on its first write. Once creation has failed, every
    // later write fails too, and CreateCode holds the job's result code.
    if (!Open())
      return false;
    // Null only in test mode, where CreateDest creates nothing; the data is counted as written and
    // dropped.
    if (!FThread.FDest)
      return true;
    try {
      FThread.FDest->Write(buf, int64_t(len));
      return true;
    } catch (const EWriteFileStreamError& e) {
      // Kept so that SinkFailure can tell a full disk (through WriteFailureCode) from other write
      // errors.
      Error = e.Code();
      return false;
    }
  }
  bool WriteAt(uint64_t offset, const void* buf, size_t len) override
  {
    // This path does not call Open, so it writes only into a destination that already exists.
    if (!FThread.FDest)
      return true;
    const auto* p = static_cast<const char*>(buf);
    while (len) {
      // pwrite leaves the file position alone, so later appending writes continue where they were.
      const ssize_t n = ::pwrite(FThread.FDest->Handle(), p, len, off_t(offset));
      if (n < 0 && errno == EINTR)
        continue;
      // A write that takes nothing has found no room and is reported as ENOSPC.
      if (n <= 0) {
        Error = n < 0 ? errno : ENOSPC;
        return false;
      }
      p += n;
      len -= size_t(n);
      offset += uint64_t(n);
    }
    return true;
  }
  // Creates the destination if that has not happened yet.
  bool Open()
  {
    if (FPending) {
      // Cleared first, so a failed creation is not retried on the next write and its code stays in
      // CreateCode.
      FPending = false;
      CreateCode = FThread.CreateDest();
    }
    return CreateCode == 0;
  }
  int Error = 0;
  int CreateCode = 0;

private:
  TCopyThread& FThread;
  bool FPending;
};

// ---------------------------------------------------------------------------------------------

TEngineThread::TEngineThread(int errFlag, uint32_t bufSize)
    : FErrFlag(errFlag), FBufSize(bufSize == 0 ? DefaultBufSize : std::clamp(bufSize, kMinBufSize, kMaxBufSize)),
      FSync(std::make_shared<TSync>())
{
}

TEngineThread::~TEngineThread()
{
  // Cancels and waits until the pooled thread has released the job, so the job never runs on a
  // destroyed object.
  StopWorker();
}

bool TEngineThread::MarkStarted()
{
  // Checked and set under the lock, so Start and RunHere run the work at most once between them,
  // even when called from different threads.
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
    // The lambda holds its own reference to the sync state. Once StopWorker sees Released, the
    // object may be destroyed, yet the lock and condition used in the last two steps are still
    // alive.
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
    // Posted rather than emitted here, so a slot connected to Finished does not run inside Start.
    QMetaObject::invokeMethod(this, [this] { emit Finished(); }, Qt::QueuedConnection);
  }
}

void TEngineThread::RunHere()
{
  if (!MarkStarted())
    return;
  // With no worker thread, progress goes straight to the hook instead of through the queued
  // delivery.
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
  // A relaxed store is enough, because the empty lock section below orders it against a worker
  // that tests its wait predicate under that lock.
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
    // After Finished, or without a change, nothing is stored and no waiter is woken.
    if (FSync->Finished || FSync->Paused == paused)
      return;
    FSync->Paused = paused;
  }
  FSync->Wake.notify_all();
}

// Spins for 100 µs first. A timeout of 0 returns Done without sleeping, a negative timeout waits
// without limit, and a positive one returns whether Finished came in time. Finished is set before
// Run's last steps, so Released can still be false here.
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
  // Cancelling first makes a paused or running worker leave at its next check, so the wait below
  // ends.
  CancelThread();
  {
    std::lock_guard<std::mutex> lock(FSync->Lock);
    // A job that never started has nothing to wait for.
    if (!FSync->Started)
      return;
  }
  // Right after Done the work is still leaving; that takes a moment, not a sleep.
  SpinFor([this] { return FSync->Released.load(std::memory_order_acquire); });
  std::unique_lock<std::mutex> lock(FSync->Lock);
  // Released is set only after Run has fully returned (including its Finished emission), so after
  // this the worker no longer touches the object.
  FSync->Wake.wait(lock, [this] { return FSync->Released.load(); });
}

bool TEngineThread::WaitWhilePaused()
{
  std::unique_lock<std::mutex> lock(FSync->Lock);
  // Resuming or cancelling ends the wait; the return value is false on cancel, which callers turn
  // into ceUserBreak.
  FSync->Wake.wait(lock, [this] { return !FSync->Paused || UserBreak(); });
  return !UserBreak();
}

void TEngineThread::DoProgress(TFileAction action, int64_t count, bool speedLimit)
{
  // Callers here pass a negative count to announce a phase's total (for example -FSrcSize) and a
  // positive one as bytes done so far.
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
    // While a delivery is pending, a count replaces the last queued one when both are non-negative
    // and of the same action. For example, [(acCopy,-100),(acCopy,40)] plus (acCopy,80) becomes
    // [(acCopy,-100),(acCopy,80)]; announcements are never merged away.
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
    // After the swap FMail is empty, so the next DoProgress posts a new delivery. The hook is
    // called without the lock, so the worker can keep queuing.
    items.swap(FMail);
  }
  for (const TProgressItem& i : items)
    FOnProgress(i.Action, i.Count, i.SpeedLimit);
}

void TEngineThread::SetSysError(int error)
{
  // 0 clears a stored error.
  FSysError = error ? StoredSysError(uint32_t(error)) : 0;
}

uint8_t* TEngineThread::Buffer(size_t minSize)
{
  // The buffer only grows and is reused by every phase of the job. For example, with FBufSize 1
  // MiB a request of 0 or 1000 bytes gets 4096, and a request of 10 MiB gets 1 MiB.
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
  // The files are let go before the worker may sit in a pause.
  ReleaseStreams();
  // A paused worker finishes only when it is resumed or cancelled.
  WaitWhilePaused();
  // A result of 0 stays 0, so success carries no flag; for example, eoCopy with ceRead gives
  // eoCopy | ceRead.
  FError = code ? FErrFlag | code : 0;
  // A message set explicitly wins over the errno text.
  if (FSysErrMsg.isEmpty() && FSysError)
    FSysErrMsg = SysErrorText(FSysError);
  {
    std::lock_guard<std::mutex> lock(FSync->Lock);
    FSync->Finished = true;
  }
  // Set after Finished, so WaitFor's spin on Done and its wait on Finished agree.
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
  // Called here as well as in the base destructor, so the worker is stopped while this class's
  // members still exist.
  StopWorker();
}

int TCopyStreamThread::Execute()
{
  // The buffer holds at least the length up to FBufSize. For example, with length 10000 and a 1
  // MiB buffer, block is 10000 and one read moves the whole stream; a length of 0 or less skips
  // the loop.
  uint8_t* buf = Buffer(size_t(std::max<int64_t>(FLength, 0)));
  const int64_t block = int64_t(std::min<size_t>(BufSize(), std::max<int64_t>(FLength, 0)));
  while (FLength > 0) {
    const int64_t want = std::min(block, FLength);
    if (!WaitWhilePaused())
      return ceUserBreak;
    int64_t got = 0;
    // ReadFd returns short only at the end of the file, so fewer bytes than asked means the source
    // is shorter than the stated length.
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
      // A full disk is reported apart from other write failures.
      return IsDiskFull(error) ? erDiskFull : erWrite;
    }
    FLength -= got;
    // Cancellation is checked only between blocks, so each block is written whole.
    if (UserBreak())
      return ceUserBreak;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------

TCopyThread::TCopyThread(const QString& sourceName, const QString& destName, uint32_t bufSize)
    : TCopyThread(sourceName, destName, nullptr, eoCopy, bufSize)
{
}

TCopyThread::TCopyThread(const TFileData& source, TByteSource& stream, const QString& destName, uint32_t bufSize)
    : TCopyThread(source, stream, destName, nullptr, eoCopy, bufSize)
{
}

// FName is the text after the last '/'; a name without '/' is taken whole, because lastIndexOf
// gives -1 and mid(0) copies everything.
TCopyThread::TCopyThread(const QString& sourceName, const QString& destName, TEncryption* crypt, int errFlag,
                         uint32_t bufSize)
    : TEngineThread(errFlag, bufSize), FSourceName(sourceName), FDestName(destName), FCrypting(crypt),
      FName(sourceName.mid(sourceName.lastIndexOf(QLatin1Char('/')) + 1))
{
}

// With a stream source the file data comes from the caller, so OpenSource neither looks the file
// up nor opens it.
TCopyThread::TCopyThread(const TFileData& source, TByteSource& stream, const QString& destName, TEncryption* crypt,
                         int errFlag, uint32_t bufSize)
    : TEngineThread(errFlag, bufSize), FSourceName(source.FullPath), FDestName(destName), FCrypting(crypt),
      FSourceData(source), FStreamSource(&stream), FName(source.FileName)
{
}

TCopyThread::~TCopyThread()
{
  StopWorker();
}

int TCopyThread::Execute()
{
  return PlainCopy();
}

void TCopyThread::ReleaseStreams()
{
  // Raw pointers are cleared first. FFileSource refers to *FSource, so it goes before it, and
  // FDest points into FTemp.
  FSrc = nullptr;
  FFileSource.reset();
  FSource.reset();
  FDest = nullptr;
  FTemp.reset();
}

int TCopyThread::OpenSource()
{
  if (!FStreamSource) {
    // GetFileData reports its failure through errno, which is read at once before another call can
    // change it.
    if (!GetFileData(FSourceName, FSourceData)) {
      const int error = errno;
      SetSysError(error);
      // A missing file or path gives ceNotFound; any other lookup failure gives ceOpen.
      return error == ENOENT || error == ENOTDIR ? ceNotFound : ceOpen;
    }
  }
  // Only a test run may go without a destination name.
  if (FDestName.isEmpty() && !FTestOnly) {
    SetSysErrorMsg(svTr("No destination file name was given."));
    return ceCreate;
  }
  if (FStreamSource) {
    FSrc = FStreamSource;
    FSrcSize = FSourceData.FileSize;
    return 0;
  }
  if (FSourceData.FileAttr & faDirectory) {
    SetSysError(EISDIR);
    return ceOpen;
  }
  try {
    FSource = std::make_unique<TExtFileStream>(FSourceName, fmOpenRead | fmShareDenyNone);
  } catch (const EExtFileStreamError& e) {
    SetSysError(e.ErrorCode());
    SetSysErrorMsg(e.Message());
    return ceOpen;
  }
  // The size of what was opened, should the name have changed hands meanwhile.
  FSrcSize = std::max<int64_t>(FSource->Size(), 0);
  FFileSource = std::make_unique<TFileSource>(*FSource);
  FSrc = FFileSource.get();
  return 0;
}

int TCopyThread::CreateDest()
{
  // In test mode nothing is created and FDest stays null, so WriteDest and the sinks drop the
  // data.
  if (FTestOnly)
    return 0;
  // A name the file system cannot take would only fail at the final rename, after all the work.
  const QByteArray encoded = QFile::encodeName(FDestName);
  // The last component is measured in bytes. For example, "dir/abc" has size 7 and its last '/' at
  // 3, giving 3; with no '/' the whole size counts.
  if (encoded.size() - encoded.lastIndexOf('/') - 1 > NAME_MAX || encoded.size() >= PATH_MAX)
    return PathTooLong();
  struct stat st;
  // lstat looks at a symbolic link itself, so a link in the destination's place counts as existing
  // and is not followed.
  const bool exists = ::lstat(encoded.constData(), &st) == 0;
  if (exists) {
    if (S_ISDIR(st.st_mode)) {
      SetSysError(EISDIR);
      return ceCreate;
    }
    if (!FOverwrite) {
      SetSysError(EEXIST);
      return ceCreate;
    }
  }
  // Write-through when caching is turned off or verification is asked for, so the read-back sees
  // the device rather than the cache.
  uint32_t mode = wfNormal | (FNoWriteCache || FVerify ? uint32_t(wfWriteThrough) : 0u);
  // Read-ahead advice only for a file larger than one buffer.
  if (FSrcSize > int64_t(BufSize()))
    mode |= wfSequentialScan;
  FTemp = std::make_unique<TTempFile>();
  try {
    // The data goes to a temporary file; the destination name is taken only by Commit in
    // FinishDest.
    FDest = &FTemp->Create(FDestName, mode, exists);
  } catch (const EWriteFileStreamError& e) {
    FTemp.reset();
    if (e.Code() == ENAMETOOLONG)
      return PathTooLong();
    SetSysError(e.Code());
    return ceCreate;
  }
  return 0;
}

int TCopyThread::PathTooLong()
{
  // A text naming the component that is too long is preferred; without one, the plain errno is
  // stored.
  const QString text = PathLengthError(FDestName);
  if (text.isEmpty())
    SetSysError(ENAMETOOLONG);
  else
    SetSysErrorMsg(text);
  return cePathTooLong;
}

int64_t TCopyThread::ReadSource(void* buf, size_t len)
{
  auto* p = static_cast<uint8_t*>(buf);
  size_t done = 0;
  while (done < len) {
    // Loops until `len` bytes arrive or the source ends, so the result is short only at the end. A
    // stream source keeps no errno, hence the generic message.
    const int64_t n = FSrc->Read(p + done, len - done);
    if (n < 0) {
      if (FFileSource)
        SetSysError(FFileSource->Error);
      else
        SetSysErrorMsg(svTr("The source could not be read."));
      return -1;
    }
    if (n == 0)
      break;
    done += size_t(n);
  }
  return int64_t(done);
}

int TCopyThread::WriteDest(const void* buf, size_t len)
{
  // Without a destination (test mode) the data is dropped and counts as written.
  if (!FDest)
    return 0;
  try {
    FDest->Write(buf, int64_t(len));
  } catch (const EWriteFileStreamError& e) {
    SetSysError(e.Code());
    return WriteFailureCode(e.Code());
  }
  return 0;
}

int TCopyThread::CopyData(TFileAction action, bool kernelCopy)
{
  // Kernel copy needs two files opened here and a source of at least 1 MiB. For example, a 512 KiB
  // file goes through the read and write loop even when kernelCopy is true.
  bool kernel = kernelCopy && FSource && FDest && FSrcSize >= kKernelCopyMin;
  // A CRC can be built only while the data passes through the buffer; after a kernel copy it is
  // computed afterwards.
  const bool withCrc = FVerify && !kernel;
  int64_t remaining = FSrcSize;
  const size_t block = kernel ? BufSize() : BlockFor(FSrcSize, BufSize());
  uint8_t* buf = kernel ? nullptr : Buffer(block);
  UTotal = 0;
  FCrc = 0;
  while (remaining > 0) {
    if (!WaitWhilePaused())
      return ceUserBreak;
    const size_t want = size_t(std::min<int64_t>(int64_t(block), remaining));
    int64_t n;
    if (kernel) {
      // Null offsets advance both file positions, so a fallback to the plain loop continues
      // exactly where the kernel stopped.
      const ssize_t r = ::copy_file_range(FSource->Handle(), nullptr, FDest->Handle(), nullptr, want, 0);
      if (r < 0) {
        if (errno == EINTR)
          continue;
        // A full disk ends the job here, since the plain loop would meet the same lack of room.
        if (IsDiskFull(errno)) {
          SetSysError(errno);
          return ceDiskFull;
        }
        // Not offered between these two files: the plain loop goes on where this stopped, and
        // a real fault shows there on the side where it happened.
        kernel = false;
        buf = Buffer(block);
        continue;
      }
      // The source ended before the size it had when it was opened.
      if (r == 0) {
        SetSysError(ENODATA);
        return ceRead;
      }
      n = r;
    } else {
      n = ReadSource(buf, want);
      if (n < 0)
        return ceRead;
      if (size_t(n) < want) {
        // The source ended before the size it had when it was opened.
        SetSysError(ENODATA);
        return ceRead;
      }
      if (withCrc)
        FCrc = Crc32(FCrc, buf, size_t(n));
      if (const int r = WriteDest(buf, size_t(n)))
        return r;
    }
    UTotal += n;
    remaining -= n;
    // Counted in bytes of the source; the speed limit applies.
    DoProgress(action, UTotal, true);
    if (UserBreak())
      return ceUserBreak;
  }
  // A plain copy writes what it reads, so the written and read totals are equal.
  CTotal = UTotal;
  if (FVerify && !withCrc) {
    // The kernel copied without showing the data: the source is read again for its CRC.
    DoProgress(acVerify, -FSrcSize, false);
    // errno from the failed seek is stored; a seek that lands anywhere but 0 also fails here.
    if (FSource->Seek(0, SEEK_SET) != 0) {
      SetSysError(errno);
      return ceVerify;
    }
    // Buffer clamps the request to FBufSize, so a large file is read in buffer-sized steps.
    buf = Buffer(size_t(FSrcSize));
    int64_t done = 0;
    FCrc = 0;
    while (done < FSrcSize) {
      if (!WaitWhilePaused())
        return ceUserBreak;
      const int64_t n = ReadSource(buf, size_t(std::min<int64_t>(BufSize(), FSrcSize - done)));
      // A source that now ends before FSrcSize, or cannot be read, fails the verification.
      if (n <= 0)
        return ceVerify;
      FCrc = Crc32(FCrc, buf, size_t(n));
      done += n;
      DoProgress(acVerify, done, false);
    }
  }
  return 0;
}

TCryptBlockHook TCopyThread::BlockHook(TFileAction action)
{
  // Returning false stops the crypt loop. A pause is served inside the hook, and verification runs
  // without the speed limit.
  return [this, action](uint64_t done) {
    DoProgress(action, int64_t(done), action != acVerify);
    return !UserBreak() && WaitWhilePaused();
  };
}

std::function<bool(int64_t, int64_t)> TCopyThread::ZipHook(TFileAction action)
{
  // `announced` lives in each returned hook, so every phase announces its total once, on the first
  // call.
  return [this, action, announced = false](int64_t done, int64_t total) mutable {
    if (!announced) {
      announced = true;
      DoProgress(action, -total, false);
    }
    DoProgress(action, done, action != acVerify);
    return !UserBreak() && WaitWhilePaused();
  };
}

int TCopyThread::ZipFailure(int code, const QString& detail, const TZipRead& zip)
{
  // Success and cancellation pass through unchanged and set no message.
  if (code == ceSuccess || code == ceUserBreak)
    return code;
  SetSysErrorMsg(detail);
  // For a decryption failure the reader's own crypt result is kept for the caller.
  if (code == ceDecrypt)
    FCryptResult = zip.CryptResult();
  return code;
}

int TCopyThread::CryptFailure(TCryptResult r, int failCode, const TDestSink* sink)
{
  // Stored even for crOk, so FCryptResult reflects the last operation.
  FCryptResult = r;
  switch (r) {
  case crOk:
    return 0;
  case crUserBreak:
    return ceUserBreak;
  case crReadError:
    if (FFileSource)
      SetSysError(FFileSource->Error);
    return ceRead;
  case crWriteError:
    return SinkFailure(sink);
  default:
    SetSysErrorMsg(CryptResultText(r));
    return failCode;
  }
}

int TCopyThread::SinkFailure(const TDestSink* sink)
{
  // A failed creation comes first: a lazy sink that could not create the destination never wrote.
  // A write error comes next, and without either the result is a plain ceWrite.
  if (sink && sink->CreateCode)
    return sink->CreateCode;
  if (sink && sink->Error) {
    SetSysError(sink->Error);
    return WriteFailureCode(sink->Error);
  }
  return ceWrite;
}

int TCopyThread::GzFailure(int gzResult, bool atOpen, bool encrypted, const TDestSink* sink)
{
  // Only the writer has a sink; the reader writes through WriteDest.
  const int cryptCode = sink ? ceEncrypt : ceDecrypt;
  const auto g = TGzResult(gzResult);
  switch (g) {
  case gzOk:
    return 0;
  case gzUserBreak:
    return ceUserBreak;
  case gzReadError:
    if (FFileSource)
      SetSysError(FFileSource->Error);
    // A read failure while the header is read is reported as a header read error.
    return atOpen ? ceHeaderRead : ceRead;
  case gzWriteError:
    return SinkFailure(sink);
  default:
    break;
  }
  SetSysErrorMsg(GzResultText(g));
  switch (g) {
  case gzBadMagic:
  case gzBadHeader:
    return ceBadHeader;
  case gzTruncated:
    // Truncated inside the header is a header read error. Further on it is a decryption failure
    // for an encrypted file, and otherwise corruption.
    if (atOpen)
      return ceHeaderRead;
    if (encrypted) {
      FCryptResult = crTruncated;
      return cryptCode;
    }
    return ceCorrupt;
  case gzNoKey:
    FCryptResult = crNoKey;
    return cryptCode;
  case gzWrongPassword:
    FCryptResult = crWrongPassword;
    return cryptCode;
  case gzBadMac:
    FCryptResult = crBadMac;
    return cryptCode;
  case gzCipherError:
    FCryptResult = crCipherError;
    return cryptCode;
  case gzCompressError:
    // A compressor failure counts as a failed write, since no output could be produced.
    return ceWrite;
  default:
    return ceCorrupt;
  }
}

int TCopyThread::FinishDest(const TFileTimestamps& stamps, uint32_t attr, uint32_t meta, TVerifyKind verify)
{
  if (FTestOnly)
    return 0;
  // Flushing only when verifying puts the data on the medium before it is read back.
  if (FVerify) {
    try {
      FDest->Flush();
    } catch (const EWriteFileStreamError& e) {
      SetSysError(e.Code());
      return WriteFailureCode(e.Code());
    }
  }
  // The stream belongs to FTemp, so the pointer is cleared before Close ends its life.
  FDest = nullptr;
  if (const int error = FTemp->Close()) {
    // A failed close can be the first news of a failed write-back (network file systems).
    SetSysError(error);
    return WriteFailureCode(error);
  }
  if (verify != vkNone)
    if (const int r = VerifyDest(verify))
      return r;

  uint32_t options = 0;
  // Each copy option applies only when the job's meta mask allows it. Stream sources pass 0, so
  // only timestamps and attributes can be carried.
  if (FCopyAltStreams && (meta & moAltStreams))
    options |= moAltStreams;
  if (FCopyStorage && (meta & moSummary))
    options |= moSummary;
  if (FCopyAcl && (meta & moPermissions))
    options |= moPermissions;
  if (FCopyTimeStamp)
    options |= moTimestamps | (FCopyCrTm ? uint32_t(moCreationTime) : 0u) | (FCheckTime ? uint32_t(moCheckTime) : 0u);
  if (FCopyAttr)
    options |= moAttributes | (FResetArchive ? uint32_t(moResetArchive) : 0u);
  const TMetaCopyResult m = CopyFileMetadata(FSourceName, FTemp->Name(), stamps, attr, options);
  FNotCarried = m.NotCarried;
  // A metadata failure is recorded but does not stop the commit; its code is returned after the
  // file is in place.
  if (m.ErrCode)
    SetSysError(m.SysError);
  if (const int error = FTemp->Commit(FDestName, FOverwrite)) {
    if (error == ENAMETOOLONG)
      return PathTooLong();
    SetSysError(error);
    // EEXIST means the name was taken meanwhile and overwriting was not allowed; any other failure
    // counts as a failed rename.
    return error == EEXIST ? ceCreate : ceRename;
  }
  return m.ErrCode;
}

int TCopyThread::VerifyDest(TVerifyKind kind)
{
  if (kind == vkZip)
    return VerifyZip();
  std::unique_ptr<TExtFileStream> stream;
  try {
    // The temporary file is reopened by name so that the read goes through a fresh descriptor.
    stream = std::make_unique<TExtFileStream>(FTemp->Name(), fmOpenRead | fmShareDenyNone);
  } catch (const EExtFileStreamError& e) {
    SetSysError(e.ErrorCode());
    SetSysErrorMsg(e.Message());
    return ceVerifyOpen;
  }
  TFileSource source(*stream);
  const int64_t size = stream->Size();
  // Counted in bytes of the original, as the phase that wrote them.
  DoProgress(acVerify, -UTotal, false);
  const size_t block = BufSize();
  uint8_t* buf = Buffer(block);

  if (kind == vkCopy) {
    uint32_t crc = 0;
    int64_t done = 0;
    for (;;) {
      if (!WaitWhilePaused())
        return ceUserBreak;
      // Read is short only at the end. For example, UTotal 10000 with a 4096-byte block reads
      // 4096, 4096 and 1808, then stops; 8192 reads 4096, 4096 and 0.
      const int64_t n = source.Read(buf, block);
      if (n < 0) {
        SetSysError(source.Error);
        return ceVerify;
      }
      crc = Crc32(crc, buf, size_t(n));
      done += n;
      DoProgress(acVerify, done, false);
      if (size_t(n) < block)
        break;
    }
    // Both CRC and length must match what was computed while writing.
    if (crc != FCrc || done != UTotal) {
      SetSysErrorMsg(svTr("The written file differs from the source."));
      return ceVerify;
    }
    return 0;
  }

  if (kind == vkGzip) {
    // The gzip file is decoded with the same encryption, and its CRC and length are compared with
    // those recorded while writing.
    TGzReader reader(source, FCrypting);
    const TGzResult open = reader.Open();
    if (open == gzBadMagic || open == gzBadHeader)
      return ceBadHeader;
    if (open == gzReadError || open == gzTruncated) {
      SetSysError(source.Error);
      return ceHeaderRead;
    }
    TGzResult g = open;
    while (g == gzOk) {
      if (!WaitWhilePaused())
        return ceUserBreak;
      size_t n = 0;
      g = reader.Read(buf, block, n);
      // An end of data (n == 0) or a reader error ends the loop; the check below tells them apart.
      if (g != gzOk || n == 0)
        break;
      DoProgress(acVerify, int64_t(reader.Total()), false);
      if (UserBreak())
        return ceUserBreak;
    }
    if (g != gzOk || reader.Crc() != FCrc || int64_t(reader.Total()) != UTotal) {
      SetSysErrorMsg(g != gzOk ? GzResultText(g) : svTr("The written file differs from the source."));
      return ceVerify;
    }
    return 0;
  }

  // vkEnc
  uint8_t head[EncHeaderSize];
  const int64_t n = source.Read(head, EncHeaderSize);
  TEncHeader h;
  // The header is parsed and the position is moved to the start of the encrypted data; a header
  // cut short, or a seek that misses, fails the verification as a header read error.
  if (n < 0 || !ParseEncHeader(head, size_t(n), h) || stream->Seek(h.Size, SEEK_SET) != h.Size) {
    SetSysError(source.Error);
    return ceHeaderRead;
  }
  // A null sink decrypts without writing, so only the data's integrity and length are checked.
  const TCryptResult r = FCrypting->DecryptStream(source, nullptr, uint64_t(size - h.Size), h.KeyMode,
                                                  BlockHook(acVerify));
  if (r == crUserBreak)
    return ceUserBreak;
  // The plain length is what remains of the file after the format header, the cipher's header and
  // the MAC.
  const int64_t plain = size - h.Size - FCrypting->HeaderSize() - AesMacSize;
  if (r != crOk || plain != UTotal) {
    SetSysErrorMsg(r != crOk ? CryptResultText(r) : svTr("The written file differs from the source."));
    return ceVerify;
  }
  return 0;
}

int TCopyThread::OpenZip(const QString& name, std::unique_ptr<TZipRead>& zip)
{
  std::unique_ptr<TZipSegments> segments;
  try {
    segments = std::make_unique<TZipFileSegments>(name);
  } catch (const EExtFileStreamError& e) {
    SetSysError(e.ErrorCode());
    SetSysErrorMsg(e.Message());
    return ceOpen;
  }
  zip = std::make_unique<TZipRead>(std::move(segments), name, FCrypting, int(BufSize()));
  QString detail;
  const int r = zip->ReadEntries({}, 1, detail);
  // Exactly one announced entry is accepted.
  if (r == ceSuccess && zip->AnnouncedEntries() == 1)
    return 0;
  if (r == ceSuccess) {
    // Restoring one member of several would report success for what is only part of the backup.
    SetSysErrorMsg(zip->IsEmpty() ? svTr("The archive is empty")
                                  : SvFormat("The archive holds %u files instead of one",
                                             {static_cast<unsigned long long>(zip->AnnouncedEntries())}));
    return ceBadHeader;
  }
  // A bad signature or a read failure while listing is a header problem, not a data failure.
  if (r == ceZipSignature || r == ceRead) {
    SetSysErrorMsg(detail);
    return r == ceRead ? ceHeaderRead : ceBadHeader;
  }
  return ZipFailure(r, detail, *zip);
}

int TCopyThread::VerifyZip()
{
  std::unique_ptr<TZipRead> zip;
  if (const int r = OpenZip(FTemp->Name(), zip)) {
    // Whatever the reader found wrong, the archive just written does not read back.
    if (r == ceOpen)
      return ceVerifyOpen;
    return r == ceHeaderRead ? ceHeaderRead : ceBadHeader;
  }
  // Counted in bytes of the original, as the phase that wrote them.
  zip->SetOnProgress(ZipHook(acVerify));
  // The extracted data is only measured, not stored.
  TCrcSink sink(nullptr);
  QString detail;
  const int r = zip->ExtractToSink(0, sink, detail);
  if (r == ceUserBreak)
    return ceUserBreak;
  if (r != ceSuccess || sink.Crc != FCrc || sink.Size != UTotal) {
    SetSysErrorMsg(r != ceSuccess ? detail : svTr("The written file differs from the source."));
    return ceVerify;
  }
  return 0;
}

int TCopyThread::PlainCopy()
{
  if (const int r = OpenSource())
    return r;
  // Shell copy needs a file source; a stream source never takes that path.
  const bool shell = (FShellCopy & scmCopy) && FSource;
  // -1 is announced in shell mode instead of the size.
  DoProgress(acCopy, shell ? -1 : -FSrcSize, false);
  if (const int r = CreateDest())
    return r;
  // Kernel copy is allowed in shell mode or when not verifying. Otherwise the data passes through
  // the buffer and the CRC is built on the way.
  if (const int r = CopyData(acCopy, shell || !FVerify))
    return r;
  const uint32_t meta = FStreamSource ? 0 : kMetaFull;
  return FinishDest(FSourceData.TimeStamps, FSourceData.FileAttr, meta, FVerify ? vkCopy : vkNone);
}

int TCopyThread::CompressSource(const std::function<int(const uint8_t*, size_t)>& put)
{
  const size_t block = BlockFor(FSrcSize, BufSize());
  uint8_t* buf = Buffer(block);
  UTotal = 0;
  // Compares with FSrcSize as measured at open, so a source that shrinks is reported below rather
  // than ending quietly.
  while (UTotal < FSrcSize) {
    if (!WaitWhilePaused())
      return ceUserBreak;
    const size_t want = size_t(std::min<int64_t>(int64_t(block), FSrcSize - UTotal));
    const int64_t n = ReadSource(buf, want);
    if (n < 0)
      return ceRead;
    if (size_t(n) < want) {
      // The source ended before the size it had when it was opened.
      SetSysError(ENODATA);
      return ceRead;
    }
    // `put` returns 0 to go on, or a result code that ends the job.
    if (const int r = put(buf, size_t(n)))
      return r;
    UTotal += n;
    DoProgress(acCompress, UTotal, true);
    if (UserBreak())
      return ceUserBreak;
  }
  return 0;
}

void TCopyThread::NoteCompressed(uint32_t crc, uint64_t compressedSize)
{
  FCrc = crc;
  CTotal = int64_t(compressedSize);
  // Per mille: 250 compressed bytes from 1000 gives 250. An empty source leaves FRatio unchanged.
  if (UTotal > 0)
    FRatio = int(std::lround(double(CTotal) * 1000.0 / double(UTotal)));
}

int TCopyThread::WriteGz()
{
  if (const int r = OpenSource())
    return r;
  DoProgress(acCompress, -FSrcSize, false);
  if (const int r = CreateDest())
    return r;
  // Not lazy: the destination was created just above.
  TDestSink sink(*this, false);
  TGzWriter writer(sink, FCrypting, FCompLevel);
  // The gzip header carries the short name and the modification time as 32-bit seconds.
  TGzResult g = writer.Begin(FName, UnixTime32(FSourceData.TimeStamps.LastWriteTime));
  if (g != gzOk)
    return GzFailure(g, false, false, &sink);
  if (const int r = CompressSource([&](const uint8_t* data, size_t len) {
        const TGzResult w = writer.Write(data, len);
        return w == gzOk ? 0 : GzFailure(w, false, false, &sink);
      }))
    return r;
  g = writer.Finish();
  if (g != gzOk)
    return GzFailure(g, false, false, &sink);
  NoteCompressed(writer.Crc(), writer.CompressedSize());
  const uint32_t meta = FStreamSource ? 0 : kMetaFull;
  return FinishDest(FSourceData.TimeStamps, FSourceData.FileAttr, meta, FVerify ? vkGzip : vkNone);
}

int TCopyThread::WriteEnc()
{
  if (const int r = OpenSource())
    return r;
  DoProgress(acEncrypt, -FSrcSize, false);
  if (const int r = CreateDest())
    return r;
  uint8_t head[EncHeaderSize];
  BuildEncHeader(head, FCrypting->KeyMode(), UnixTime32(FSourceData.TimeStamps.LastWriteTime),
                 uint16_t(FSourceData.FileAttr));
  // The format header is written before the encrypted data, through the same destination.
  if (const int r = WriteDest(head, EncHeaderSize))
    return r;
  TDestSink sink(*this, false);
  UTotal = 0;
  const TCryptBlockHook hook = BlockHook(acEncrypt);
  // UTotal follows the bytes encrypted so far, so it can be held against FSrcSize afterwards.
  const TCryptResult r = FCrypting->EncryptStream(*FSrc, sink, [this, &hook](uint64_t done) {
    UTotal = int64_t(done);
    return hook(done);
  });
  if (r != crOk)
    return CryptFailure(r, ceEncrypt, &sink);
  if (UTotal != FSrcSize) {
    // The source changed its size while it was read.
    SetSysError(ENODATA);
    return ceRead;
  }
  CTotal = UTotal;
  const uint32_t meta = FStreamSource ? 0 : kMetaFull;
  return FinishDest(FSourceData.TimeStamps, FSourceData.FileAttr, meta, FVerify ? vkEnc : vkNone);
}

int TCopyThread::WriteZip()
{
  if (const int r = OpenSource())
    return r;
  DoProgress(acCompress, -FSrcSize, false);
  if (const int r = CreateDest())
    return r;
  TDestSink sink(*this, false);
  TZipWriter writer(sink, FCrypting, FCompress, FCompLevel);
  // Maps the writer's codes to the job's: a sink failure states its own cause, a read shortfall
  // means the source changed size, and an encryption refusal is reported through CryptFailure.
  auto failed = [this, &sink, &writer](int code) {
    switch (code) {
    case ceWrite:
      if (sink.Error || sink.CreateCode)
        return SinkFailure(&sink);
      SetSysErrorMsg(GzResultText(gzCompressError));
      return ceWrite;
    case ceRead:
      // The source changed its size while it was read.
      SetSysError(ENODATA);
      return ceRead;
    case ceEncrypt: {
      // Never let a refusal without a stated reason pass as success.
      const TCryptResult why = writer.CryptFailure();
      return CryptFailure(why == crOk ? crCipherError : why, ceEncrypt, &sink);
    }
    case cePathTooLong:
      return PathTooLong();
    default:
      return code;
    }
  };
  if (const int r = writer.Begin(FName, uint64_t(FSrcSize), FSourceData.TimeStamps.LastWriteTime,
                                 FSourceData.FileAttr))
    return failed(r);
  if (const int r = CompressSource([&](const uint8_t* data, size_t len) {
        const int w = writer.Write(data, len);
        return w ? failed(w) : 0;
      }))
    return r;
  if (const int r = writer.Finish())
    return failed(r);
  NoteCompressed(writer.Crc(), writer.CompressedSize());
  // Zip output carries only alternate streams and permissions from the source, beside the
  // timestamps and attributes.
  const uint32_t meta = FStreamSource ? 0 : moAltStreams | moPermissions;
  return FinishDest(FSourceData.TimeStamps, FSourceData.FileAttr, meta, FVerify ? vkZip : vkNone);
}

// ---------------------------------------------------------------------------------------------

TDecryptThread::TDecryptThread(const QString& sourceName, const QString& destName, TEncryption* crypt,
                               uint32_t bufSize)
    : TCopyThread(sourceName, destName, crypt, crypt ? eoDecrypt : eoCopy, bufSize)
{
}

TDecryptThread::~TDecryptThread()
{
  StopWorker();
}

int TDecryptThread::Execute()
{
  // Without an encryption the file is copied as it is.
  if (!FCrypting)
    return PlainCopy();
  if (const int r = OpenSource())
    return r;
  DoProgress(acDecrypt, -FSrcSize, false);
  uint8_t head[EncHeaderSize];
  const int64_t n = ReadSource(head, EncHeaderSize);
  TEncHeader h;
  if (n < 0)
    return ceHeaderRead;
  if (!ParseEncHeader(head, size_t(n), h)) {
    SetSysErrorMsg(svTr("The file ends inside its header."));
    return ceHeaderRead;
  }
  // Positions the source at the encrypted data, h.Size bytes in.
  if (FSource->Seek(h.Size, SEEK_SET) != h.Size) {
    SetSysError(errno);
    return ceHeaderRead;
  }
  // The password is checked before the first byte reaches the destination.
  TDestSink sink(*this, true);
  const TCryptResult r = FCrypting->DecryptStream(*FSrc, FTestOnly ? nullptr : &sink, uint64_t(FSrcSize - h.Size),
                                                  h.KeyMode, BlockHook(acDecrypt));
  if (r != crOk)
    return CryptFailure(r, ceDecrypt, &sink);
  // If the decrypted data was empty, nothing created the destination, so this creates the empty
  // file now.
  if (!sink.Open())
    return sink.CreateCode; // nothing to write: an empty file
  // The plain size is the file size less the format header, the cipher header and the MAC.
  UTotal = FSrcSize - h.Size - FCrypting->HeaderSize() - AesMacSize;
  TFileTimestamps stamps = FSourceData.TimeStamps;
  if (h.UnixTime != 0)
    stamps.LastWriteTime = TFileTime::FromUnix(h.UnixTime);
  // An attribute word of 0xFFFF in the header leaves the source file's attributes.
  const uint32_t attr = h.Attr != 0xFFFF ? h.Attr : FSourceData.FileAttr;
  return FinishDest(stamps, attr, moAltStreams | moPermissions, vkNone);
}

// ---------------------------------------------------------------------------------------------

TGUnZipThread::TGUnZipThread(const QString& sourceName, const QString& destName, TEncryption* crypt,
                             uint32_t bufSize)
    : TCopyThread(sourceName, destName, crypt, eoGUnzip, bufSize)
{
}

TGUnZipThread::~TGUnZipThread()
{
  StopWorker();
}

int TGUnZipThread::Execute()
{
  if (const int r = OpenSource())
    return r;
  // The header and the password are checked before the destination is touched.
  TGzReader reader(*FSrc, FCrypting);
  const TGzResult open = reader.Open();
  const TGzHeader& h = reader.Header();
  // A complete header with data missing behind it is a damaged file, not an unreadable header.
  if (open != gzOk)
    return GzFailure(open, h.Size == 0, h.Encrypted(), nullptr);
  // Used only for the progress bar.
  int64_t total = int64_t(h.USize);
  if (!h.HasSizes) {
    // Only for the bar: files of other tools state the size modulo 2^32 in their last bytes.
    uint8_t isize[4];
    // The trailer's last four bytes, read little-endian: 10 27 00 00 gives 10000. A file under 4
    // bytes, or a failed read, gives 1.
    total = FSrcSize >= 4 && ::pread(FSource->Handle(), isize, 4, off_t(FSrcSize - 4)) == 4
              ? int64_t(isize[0] | isize[1] << 8 | isize[2] << 16 | uint32_t(isize[3]) << 24)
              : 1;
  }
  const TFileAction action = h.Encrypted() ? acDecrypt : acUnCompress;
  DoProgress(action, -total, false);
  if (const int r = CreateDest())
    return r;
  // One byte more than declared lets the reader see the end in the same call.
  const size_t cap = h.HasSizes ? BlockFor(total + 1, BufSize()) : BufSize();
  // With a declared size of 1000 the cap is BlockFor(1001), which is 4096.
  uint8_t* buf = Buffer(cap);
  for (;;) {
    if (!WaitWhilePaused())
      return ceUserBreak;
    size_t n = 0;
    const TGzResult g = reader.Read(buf, cap, n);
    // Errors here come after the header, so they are never reported as header read failures.
    if (g != gzOk)
      return GzFailure(g, false, h.Encrypted(), nullptr);
    if (n == 0)
      break;
    if (const int r = WriteDest(buf, n))
      return r;
    DoProgress(action, int64_t(reader.Total()), true);
    if (UserBreak())
      return ceUserBreak;
  }
  FCrc = reader.Crc();
  UTotal = int64_t(reader.Total());
  // The compressed size is the whole source file.
  CTotal = FSrcSize;
  TFileTimestamps stamps = FSourceData.TimeStamps;
  if (h.UnixTime != 0)
    stamps.LastWriteTime = TFileTime::FromUnix(h.UnixTime);
  return FinishDest(stamps, FSourceData.FileAttr, moPermissions, vkNone);
}

// ---------------------------------------------------------------------------------------------

TUnZipThread::TUnZipThread(const QString& sourceName, const QString& destName, TEncryption* crypt, uint32_t bufSize)
    : TCopyThread(sourceName, destName, crypt, eoGUnzip, bufSize)
{
}

TUnZipThread::TUnZipThread(const QString& sourceName, const QString& destName, int errFlag)
    : TCopyThread(sourceName, destName, nullptr, errFlag, DefaultBufSize)
{
}

TUnZipThread::~TUnZipThread()
{
  StopWorker();
}

int TUnZipThread::Execute()
{
  if (const int r = OpenSource())
    return r;
  std::unique_ptr<TZipRead> zip;
  if (const int r = OpenZip(FSourceName, zip))
    return r;
  // A password prompt or check happens inside extraction, before the lazy destination is created.
  zip->SetOnProgress(ZipHook(zip->IsEncrypted(0) ? acDecrypt : acUnCompress));
  // The password is checked before the first byte reaches the destination.
  TDestSink dest(*this, true);
  // The CRC sink sits in front of the destination, so the CRC and the size are taken from what was
  // written.
  TCrcSink sink(&dest);
  QString detail;
  const int r = zip->ExtractToSink(0, sink, detail);
  // A write failure is explained by the destination sink's own cause.
  if (r == ceWrite)
    return SinkFailure(&dest);
  if (r != ceSuccess)
    return ZipFailure(r, detail, *zip);
  if (!dest.Open())
    return dest.CreateCode; // nothing to write: an empty file
  FCrc = sink.Crc;
  UTotal = sink.Size;
  // The compressed size of the sole entry checked by OpenZip.
  CTotal = zip->Directory().front().CSize;
  return FinishDest(FSourceData.TimeStamps, FSourceData.FileAttr, moPermissions, vkNone);
}

// ---------------------------------------------------------------------------------------------

TZipReadThread::TZipReadThread(TZipRead& zip, int index, const QString& destName)
    : TUnZipThread(zip.ZipName(), destName, eoZip), FZip(zip), FIndex(index)
{
}

TZipReadThread::~TZipReadThread()
{
  StopWorker();
}

namespace {
// The reader outlives the worker: its hook must not call into a worker that is gone, and the
// caller's own hook comes back.
class THookLease {
public:
  // Saves the reader's current hook and installs the worker's; the destructor puts the saved one
  // back when Execute leaves, however it leaves.
  THookLease(TZipRead& zip, TZipHook hook) : FZip(zip), FSaved(zip.OnProgress())
  {
    zip.SetOnProgress(std::move(hook));
  }
  ~THookLease() { FZip.SetOnProgress(std::move(FSaved)); }

private:
  TZipRead& FZip;
  TZipHook FSaved;
};
} // namespace

int TZipReadThread::Execute()
{
  const THookLease lease(FZip, ZipHook(FZip.IsEncrypted(FIndex) ? acDecrypt : acUnCompress));
  QString detail;
  // The shared reader writes the destination itself; only its result and message are mapped here.
  return ZipFailure(FZip.ExtractFile(FIndex, FDestName, nullptr, 0, detail), detail, FZip);
}

TZipCompareThread::TZipCompareThread(TZipRead& zip, int index, const QString& fileName)
    : TZipReadThread(zip, index, fileName)
{
}

TZipCompareThread::~TZipCompareThread()
{
  StopWorker();
}

int TZipCompareThread::Execute()
{
  const THookLease lease(FZip, ZipHook(acVerify));
  QString detail;
  // Compares the entry with the file on disk instead of extracting it.
  return ZipFailure(FZip.CompareFile(FIndex, FDestName, detail), detail, FZip);
}

// ---------------------------------------------------------------------------------------------

TGZipThread::TGZipThread(const QString& sourceName, const QString& destName, TEncryption* crypt, uint32_t bufSize)
    : TGZipThread(sourceName, destName, crypt, eoGZip, bufSize)
{
}

TGZipThread::TGZipThread(const TFileData& source, TByteSource& stream, const QString& destName, TEncryption* crypt,
                         uint32_t bufSize)
    : TGZipThread(source, stream, destName, crypt, eoGZip, bufSize)
{
}

TGZipThread::TGZipThread(const QString& sourceName, const QString& destName, TEncryption* crypt, int errFlag,
                         uint32_t bufSize)
    : TCopyThread(sourceName, destName, crypt, errFlag, bufSize)
{
  // Marks the job as compressing; TWinCopyThread overrides this from its options.
  FCompress = true;
}

TGZipThread::TGZipThread(const TFileData& source, TByteSource& stream, const QString& destName, TEncryption* crypt,
                         int errFlag, uint32_t bufSize)
    : TCopyThread(source, stream, destName, crypt, errFlag, bufSize)
{
  FCompress = true;
}

TGZipThread::~TGZipThread()
{
  StopWorker();
}

int TGZipThread::Execute()
{
  return WriteGz();
}

// ---------------------------------------------------------------------------------------------

namespace {
int WinCopyErrFlag(uint32_t options, const TEncryption* crypt)
{
  // Zip takes precedence over gzip, gzip over encryption, and encryption over a plain copy.
  if (options & coZipCompress)
    return eoZip;
  if (options & coCompress)
    return eoGZip;
  return crypt ? eoEncrypt : eoCopy;
}
} // namespace

TWinCopyThread::TWinCopyThread(const QString& sourceName, const QString& destName, TEncryption* crypt,
                               uint32_t options, uint32_t bufSize)
    : TGZipThread(sourceName, destName, crypt, WinCopyErrFlag(options, crypt), bufSize),
      FZipCompress(options & coZipCompress)
{
  // Each option bit sets its own flag; the bits not named leave their flags at their defaults.
  FCompress = options & coCompress;
  FVerify = options & coVerify;
  FOverwrite = options & coOverwrite;
  FCopyStorage = options & coStorage;
  FCopyAltStreams = options & coAltStreams;
  FCopyAcl = options & coPermissions;
  FCopyAttr = options & coAttributes;
  FCopyTimeStamp = options & coTimeStamp;
  FCopyCrTm = options & coCreationTime;
  FCheckTime = options & coCheckTime;
  FNoWriteCache = options & coNoCache;
  FResetArchive = options & coResetArchive;
}

TWinCopyThread::TWinCopyThread(const TFileData& source, TByteSource& stream, const QString& destName,
                               TEncryption* crypt, uint32_t options, uint32_t bufSize)
    : TGZipThread(source, stream, destName, crypt, WinCopyErrFlag(options, crypt), bufSize),
      FZipCompress(options & coZipCompress)
{
  // A stream source has no source file to take storage data, alternate streams, permissions or
  // attributes from, so those options are not read.
  FCompress = options & coCompress;
  // Verification is honoured here too: a device backup that was asked to verify must not
  // report success unchecked.
  FVerify = options & coVerify;
  FOverwrite = options & coOverwrite;
  FCopyTimeStamp = options & coTimeStamp;
  FCopyCrTm = options & coCreationTime;
  FCheckTime = options & coCheckTime;
  FNoWriteCache = options & coNoCache;
}

TWinCopyThread::~TWinCopyThread()
{
  StopWorker();
}

int TWinCopyThread::Execute()
{
  // Verification forces write-through, so the read-back sees the device.
  if (FVerify)
    FNoWriteCache = true;
  // A shell copy of a file ignores compression and encryption and copies the data as it is.
  if ((FShellCopy & scmCopy) && !FStreamSource)
    return PlainCopy();
  if (FZipCompress)
    return WriteZip();
  if (FCompress)
    return WriteGz();
  if (FCrypting)
    return WriteEnc();
  return PlainCopy();
}
