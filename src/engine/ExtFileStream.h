#pragma once
// File streams of the copy engine over file descriptors. Their failures carry the system error
// (errno) so that the engine can tell a full disk from other write errors:
//  - TExtFileStream: open or create by mode word; Read and Write return the error instead of
//    raising.
//  - TWriteFileStream: a destination opened for writing only; Write raises.
//  - TZipStream: an archive file; Read and Write raise.
// Constructors raise when the file cannot be opened. Descriptors are opened with O_CLOEXEC so
// that programs started by the suite do not inherit them.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <sys/types.h>

// Open-mode word. Below fmCreate: open an existing file, access in bits 0-1, sharing in bits 4-6.
// From fmCreate on: create (or truncate) the file for reading and writing.
// This platform has no mandatory share modes, so the sharing bits are accepted and not enforced.
enum TFileMode : uint32_t {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmShareCompat = 0x0000,
  fmShareExclusive = 0x0010,
  fmShareDenyWrite = 0x0020,
  fmShareDenyRead = 0x0030,
  fmShareDenyNone = 0x0040,
  fmCreate = 0xFF00,
};

// Flags of TWriteFileStream's write mode (the file attributes may be ORed in).
enum TWriteFlag : uint32_t {
  wfNormal = 0x00000080,
  // Every block reaches the medium before Write returns and leaves no cached copy, so that
  // a verification reads what was written to the device.
  wfWriteThrough = 0x80000000,
};

// Raised by the stream constructors and by TZipStream reads; ErrorCode is the errno value.
class EExtFileStreamError : public std::exception {
public:
  EExtFileStreamError(const QString& message, int errorCode, const QString& fileName);
  const QString& Message() const { return FMessage; }
  int ErrorCode() const { return FErrorCode; }
  const QString& FileName() const { return FFileName; }
  const char* what() const noexcept override { return FWhat.constData(); }

private:
  QString FMessage;
  int FErrorCode;
  QString FFileName;
  QByteArray FWhat;
};

// Raised by the plain copy of FileUtils.
class ECopyError : public EExtFileStreamError {
public:
  using EExtFileStreamError::EExtFileStreamError;
};

// Raised by TWriteFileStream and by TZipStream writes. The message is the system error text.
class EWriteFileStreamError : public std::exception {
public:
  EWriteFileStreamError(int code, const QString& fileName);
  int Code() const { return FCode; }
  const QString& FileName() const { return FFileName; }
  const QString& Message() const { return FMessage; }
  const char* what() const noexcept override { return FWhat.constData(); }

private:
  int FCode;
  QString FFileName;
  QString FMessage;
  QByteArray FWhat;
};

// Owns a file descriptor and closes it on destruction.
class TFdStream {
public:
  TFdStream(const TFdStream&) = delete;
  TFdStream& operator=(const TFdStream&) = delete;
  virtual ~TFdStream();

  int Handle() const { return FHandle; }
  const QString& FileName() const { return FFileName; }
  // The new position, or -1 with errno set.
  int64_t Seek(int64_t offset, int whence);
  int64_t Position() { return Seek(0, SEEK_CUR); }
  // The file size, or -1 with errno set.
  int64_t Size() const;
  // The length of the data when the file states it before it is read: a regular file outside the
  // kernel's pseudo-file systems. -1 for a pipe, device or socket, and for the files of /proc and
  // /sys, whose stated size says nothing about what a read delivers: such a file shows its length
  // only at its end.
  int64_t DataSize() const;
  // Closes the descriptor now: 0, or the errno of a failed close (which can report a
  // failed write-back on network file systems).
  int Close();

  // Transfer `count` bytes, resuming after partial transfers and interrupts. Reads stop early
  // only at the end of the file. Return 0 or errno; `done` is the count transferred.
  int ReadFd(void* buffer, int64_t count, int64_t& done) noexcept;
  int WriteFd(const void* buffer, int64_t count, int64_t& done) noexcept;
  // Reads what has arrived, 1 to `count` bytes (0 at the end), for a pipe or device whose writer
  // may keep it waiting for any time: while nothing arrives, `stop` is asked every 100 ms, and
  // ECANCELED is returned when it says so. 0 or errno; `done` is the count read.
  int ReadArrived(void* buffer, int64_t count, int64_t& done, const std::function<bool()>& stop) noexcept;
  // The same at `pos`, leaving the file position alone. Reads stop early only at the end of the
  // file; a write that finds no room returns ENOSPC.
  int ReadAt(uint64_t pos, void* buffer, int64_t count, int64_t& done) const noexcept;
  int WriteAt(uint64_t pos, const void* buffer, int64_t count) noexcept;
  // Lets the kernel move up to `count` bytes from this stream's position to `dest`'s (reflinks,
  // server-side copies). The count moved, 0 at the end of this file, or -1 with errno set;
  // EXDEV, EINVAL, EOPNOTSUPP and ENOSYS mean the two files do not offer it.
  int64_t CopyRangeTo(TFdStream& dest, int64_t count) noexcept;
  // Bytes that can still be written on the stream's file system, -1 when unknown.
  int64_t FreeSpace() const noexcept;

protected:
  explicit TFdStream(const QString& fileName) : FFileName(fileName) {}

  int FHandle = -1;
  QString FFileName;
};

class TExtFileStream : public TFdStream {
public:
  // `mode` is an open-mode word; `rights` are the permission bits of a created file (the umask
  // applies). Raises EExtFileStreamError ("Cannot open file …" / "Cannot create file …").
  TExtFileStream(const QString& fileName, uint32_t mode, mode_t rights = 0666);
  // Tells the kernel that the file will be read front to back, which enlarges its read-ahead;
  // worth a call only for a file larger than one read.
  void ReadSequentially() noexcept;
  // Return 0 or errno; readCount / writeCount is the count transferred, -1 on failure.
  // A read returns fewer bytes than asked only at the end of the file.
  int Read(void* buffer, int64_t count, int64_t& readCount) noexcept;
  int Write(const void* buffer, int64_t count, int64_t& writeCount) noexcept;
};

class TWriteFileStream : public TFdStream {
public:
  // Creates the file for writing: `overwrite` replaces an existing file (a symbolic link in its
  // place is refused, never written through), otherwise an existing file fails with EEXIST.
  // `writeMode` holds TWriteFlag values; attribute bits in it are left to the metadata copy.
  // `shareMode` is not enforced on this platform. Raises EWriteFileStreamError.
  TWriteFileStream(const QString& fileName, bool overwrite, uint32_t writeMode = wfNormal,
                   uint32_t shareMode = 0);
  // The same for the file `name` in the open folder `dirFd`; `fileName` names it in messages.
  TWriteFileStream(int dirFd, const QByteArray& name, const QString& fileName, bool overwrite,
                   uint32_t writeMode = wfNormal);
  // Returns `count`; raises EWriteFileStreamError (ENOSPC or EDQUOT: the disk is full).
  int64_t Write(const void* buffer, int64_t count);
  // Puts the written data on the medium; raises EWriteFileStreamError.
  void Flush();

private:
  bool FWriteThrough = false;
};

class TZipStream : public TFdStream {
public:
  // As TExtFileStream, but without read-ahead advice: archives are read by seeking around.
  TZipStream(const QString& fileName, uint32_t mode);
  // Returns the count read, fewer than `count` only at the end of the file; raises
  // EExtFileStreamError.
  int64_t Read(void* buffer, int64_t count);
  // Returns `count`; raises EWriteFileStreamError.
  int64_t Write(const void* buffer, int64_t count);
};
