#pragma once
// Ctrl-C (SIGINT), kill (SIGTERM) and a closed terminal (SIGHUP) while a tool works. Ending the
// program where it stands would leave the temporary file of the file in progress behind, so the
// worker is cancelled instead (it removes that file itself as it ends), and the tool stops after
// it with exit code teSignal + the signal's number, as a shell reports a program a signal ended.
//
// A signal handler may do next to nothing safely: it writes the signal's number into a pipe, and
// a small thread reads it and cancels the worker.

#include <atomic>
#include <functional>
#include <mutex>
#include <signal.h>
#include <thread>

class TEngineThread;

class TToolInterrupt {
public:
  // Takes the three signals over until the object goes. One object at a time.
  TToolInterrupt();
  ~TToolInterrupt();
  TToolInterrupt(const TToolInterrupt&) = delete;
  TToolInterrupt& operator=(const TToolInterrupt&) = delete;

  // The first signal that came, 0 while none did. Work that runs without a worker polls this.
  int Signal() const { return FSignal.load(std::memory_order_acquire); }
  // A signal cancels `worker` while it is watched, at once when one came before; null ends the
  // watch (before the worker goes).
  void Watch(TEngineThread* worker);
  // The same for work that runs several workers at once (a restore run): a signal calls `stop`
  // (on a thread of its own) while it is watched, at once when one came before; an empty
  // function ends the watch.
  void WatchStop(std::function<void()> stop);

private:
  void WaitForSignals();

  int FPipe[2] = {-1, -1};
  struct sigaction FOld[3] = {}; // the handlers before, one per signal taken over
  std::atomic<int> FSignal{0};
  std::mutex FLock;
  TEngineThread* FWorker = nullptr;
  std::function<void()> FStop;
  std::thread FWaiter;
};
