#pragma once
// An exclusive lock between processes: flock on a lock file of its own, held from construction
// to destruction. The file beside the data is never replaced, so the lock stays on one file
// while the data files themselves are renamed into place.

#include <QString>

class TFileLock {
public:
  // Creates the lock file when missing (mode 0600) and waits for the lock.
  explicit TFileLock(const QString& lockFile);
  ~TFileLock();
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;

  bool Held() const { return FErrno == 0; }
  // Why the lock could not be taken (an errno value), 0 when it is held.
  int Errno() const { return FErrno; }

private:
  int FFd = -1;
  int FErrno = 0;
};
