#pragma once
// Declarations shared by the source files of the copy engine's workers (ExtFileTools.h).

#include "engine/ExtFileStream.h"
#include "engine/ExtFileTools.h"
#include "engine/RawInflate.h"

#include <algorithm>
#include <cerrno>
#include <functional>

namespace ExtFileDetail {
constexpr uint32_t kMinBufSize = 4096;

// A transfer block for a file of `size` bytes: no larger than the file needs.
inline size_t BlockFor(int64_t size, uint32_t bufSize)
{
  return std::clamp<size_t>(size_t(std::max<int64_t>(size, 0)), kMinBufSize, bufSize);
}

// Passes what a zip reader decodes on (or drops it) and keeps its CRC-32 and length, so that
// they can be held against what was written.
class TCrcSink : public TByteSink {
public:
  explicit TCrcSink(TByteSink* next) : FNext(next) {}
  bool Write(const void* buf, size_t len) override
  {
    Crc = Crc32(Crc, buf, len);
    Size += int64_t(len);
    return !FNext || FNext->Write(buf, len);
  }
  // Readers only append.
  bool WriteAt(uint64_t, const void*, size_t) override { return false; }
  uint32_t Crc = 0;
  int64_t Size = 0;

private:
  TByteSink* FNext;
};
} // namespace ExtFileDetail

// ---------------------------------------------------------------------------------------------
// Adapters between the engine's streams and the byte interfaces of the formats.

// Reads a file and keeps the errno of a failed read. A source without a stated length (a pipe or
// device) is read as its data arrives, and `stop` can end a wait for a writer that has gone
// quiet: the read then fails with ECANCELED.
class TCopyThread::TFileSource : public TByteSource {
public:
  TFileSource(TExtFileStream& stream, std::function<bool()> stop)
    : FStream(stream), FStop(std::move(stop)), FSize(stream.DataSize())
  {}
  int64_t Read(void* buf, size_t len) override
  {
    int64_t n = 0;
    const int error = FSize < 0 ? FStream.ReadArrived(buf, int64_t(len), n, FStop) : FStream.Read(buf, int64_t(len), n);
    if (error) {
      Error = error;
      return -1;
    }
    return n;
  }
  // As stated when the file was opened; -1 for a pipe or device.
  int64_t Size() const override { return FSize; }
  int Error = 0;

private:
  TExtFileStream& FStream;
  std::function<bool()> FStop;
  int64_t FSize;
};

// Writes into the temporary destination and keeps the cause of a failure. A lazy sink creates
// the destination only when the first byte arrives, so that a refused password never touches
// it. Without a destination (test only) everything is dropped.
class TCopyThread::TDestSink : public TByteSink {
public:
  TDestSink(TCopyThread& thread, bool lazy) : FThread(thread), FPending(lazy) {}
  bool Write(const void* buf, size_t len) override
  {
    if (!Open())
      return false;
    if (!FThread.FDest)
      return true;
    try {
      FThread.FDest->Write(buf, int64_t(len));
      return true;
    } catch (const EWriteFileStreamError& e) {
      Error = e.Code();
      return false;
    }
  }
  bool WriteAt(uint64_t offset, const void* buf, size_t len) override
  {
    if (!FThread.FDest)
      return true;
    Error = FThread.FDest->WriteAt(offset, buf, int64_t(len));
    return Error == 0;
  }
  // Creates the destination if that has not happened yet.
  bool Open()
  {
    if (FPending) {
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
