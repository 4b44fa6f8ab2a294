#include "tools/common/ToolInterrupt.h"

#include "engine/ExtFileTools.h"

#include <cerrno>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
// What the destructor writes to end the waiting thread; no signal has the number 0.
constexpr unsigned char kQuit = 0;

// The pipe's writing end, for the handler, which can reach nothing else.
std::atomic<int> gSignalPipe{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free atomic");

void OnSignal(int signal)
{
  const int saved = errno;
  const auto number = static_cast<unsigned char>(signal);
  const int fd = gSignalPipe.load(std::memory_order_relaxed);
  if (fd >= 0) {
    // A full pipe holds earlier signals already; one of them does the work.
    [[maybe_unused]] const ssize_t n = ::write(fd, &number, 1);
  }
  errno = saved;
}

} // namespace

TToolInterrupt::TToolInterrupt()
{
  if (::pipe2(FPipe, O_CLOEXEC) != 0) {
    FPipe[0] = FPipe[1] = -1;
    return; // signals keep their default effect
  }
  // A handler must never wait.
  ::fcntl(FPipe[1], F_SETFL, O_NONBLOCK);
  gSignalPipe.store(FPipe[1], std::memory_order_relaxed);
  FWaiter = std::thread([this] { WaitForSignals(); });
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // Other system calls go on as if nothing happened; only the waiting thread is woken.
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kSignals); ++i)
    ::sigaction(kSignals[i], &action, &FOld[i]);
}

TToolInterrupt::~TToolInterrupt()
{
  if (FPipe[1] < 0)
    return;
  for (size_t i = 0; i < std::size(kSignals); ++i)
    ::sigaction(kSignals[i], &FOld[i], nullptr);
  gSignalPipe.store(-1, std::memory_order_relaxed);
  ssize_t n;
  do
    n = ::write(FPipe[1], &kQuit, 1);
  while (n < 0 && errno == EINTR);
  FWaiter.join();
  ::close(FPipe[0]);
  ::close(FPipe[1]);
}

void TToolInterrupt::Watch(TEngineThread* worker)
{
  std::lock_guard<std::mutex> lock(FLock);
  FWorker = worker;
  if (FWorker && Signal())
    FWorker->CancelThread();
}

void TToolInterrupt::WatchStop(std::function<void()> stop)
{
  std::lock_guard<std::mutex> lock(FLock);
  FStop = std::move(stop);
  if (FStop && Signal())
    FStop();
}

void TToolInterrupt::WaitForSignals()
{
  for (;;) {
    unsigned char number = kQuit;
    const ssize_t n = ::read(FPipe[0], &number, 1);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0 || number == kQuit)
      return;
    int none = 0;
    FSignal.compare_exchange_strong(none, number, std::memory_order_acq_rel);
    std::lock_guard<std::mutex> lock(FLock);
    if (FWorker)
      FWorker->CancelThread();
    if (FStop)
      FStop();
  }
}
