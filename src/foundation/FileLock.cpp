/*
 * Takes an exclusive flock on the lock file, blocking until granted; closing the descriptor in the
 * destructor releases it.
 */
#include "foundation/FileLock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TFileLock::TFileLock(const QString& lockFile)
{
  FFd = ::open(QFile::encodeName(lockFile).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (FFd < 0) {
    // A nonzero fallback keeps Held false even when open left errno at zero.
    FErrno = errno ? errno : EACCES;
    return;
  }
  while (::flock(FFd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      FErrno = errno;
      return;
    }
  }
}

TFileLock::~TFileLock()
{
  if (FFd >= 0)
    ::close(FFd); // releases the lock
}
