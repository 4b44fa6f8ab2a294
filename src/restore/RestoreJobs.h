#pragma once
// The files of a restore run as jobs, and the run threads that do them: each job is one engine
// worker run with RunHere on a run thread, one thread per core. Jobs are handed out in list
// order and their results are read back in list order by the run, so what the run logs and
// counts keeps that order however the threads interleave.

#include "engine/AesLib.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TEngineThread;
class TZipRead;

// What a job's worker does.
enum TJobWork {
  jwCopy,   // a plain copy, or an ".enc" file decrypted (TDecryptThread)
  jwGunzip, // ".gz" / ".gze" (TGUnZipThread)
  jwUnzip,  // the member of a one-file zip archive (TUnZipThread)
  jwMember, // a member of the open archive (TZipReadThread)
};

struct TRestoreJob {
  TJobWork Work = jwCopy;
  QString Source;  // the stored file
  QString Dest;    // the file to write
  int Member = -1; // jwMember: the member's index
  TZipRead* Zip = nullptr;
  std::unique_ptr<TEncryption> Crypt; // null: no decryption
  bool CreationTime = false;
  bool ResetArchive = false;
  // The destination is write-protected and may be replaced: its protection is lifted just
  // before the worker runs and put back when the old file stays.
  bool Unprotect = false;

  // Results, valid once Done.
  int Code = 0;
  QString Detail;
  TCryptResult Crypted = crOk;
  bool Started = false; // a worker ran (a job that Stop reached first did not)

  // Progress of the running worker.
  std::atomic<int64_t> Total{0};
  std::atomic<int64_t> Bytes{0};
  std::atomic<bool> Done{false};
};

class TRestoreWorkers {
public:
  // `threads` run threads (at least one).
  explicit TRestoreWorkers(int threads);
  ~TRestoreWorkers();
  TRestoreWorkers(const TRestoreWorkers&) = delete;
  TRestoreWorkers& operator=(const TRestoreWorkers&) = delete;

  // Queues `job`, which must stay alive until it is Done. A job queued after Stop is done at
  // once without running (Code ceUserBreak, Started false).
  void Submit(TRestoreJob& job);
  // Does `job` on the calling thread and returns when it is done. A small file costs less than
  // handing it to a run thread and back; Stop and Pause reach it as they reach the others.
  void RunHere(TRestoreJob& job);
  // Waits until `job` is done or `timeoutMs` ran out; true when done.
  bool WaitFor(TRestoreJob& job, int timeoutMs);

  // Holds every running worker before its next block, and keeps queued jobs from starting.
  void SetPaused(bool paused);
  // Cancels the running workers (each removes its temporary file) and every queued job.
  void Stop();

private:
  void Loop();
  void Run(TRestoreJob& job);
  void Finish(TRestoreJob& job);

  std::mutex FLock;
  std::condition_variable FWake; // a job was queued, pause ended or stop
  std::condition_variable FDoneWake;
  std::deque<TRestoreJob*> FQueue;
  std::vector<TEngineThread*> FRunning;
  bool FPaused = false;
  bool FStopped = false;
  bool FQuit = false;
  std::vector<std::thread> FThreads;
};
