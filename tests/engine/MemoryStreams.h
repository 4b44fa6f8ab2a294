#pragma once
// In-memory byte sources and sinks for the format tests, with knobs for the faults that
// real files show: short reads, read errors and a full disk.

#include "engine/AesLib.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

class TMemSource : public TByteSource {
public:
  explicit TMemSource(QByteArray data, size_t maxChunk = SIZE_MAX) : FData(std::move(data)), FMaxChunk(maxChunk) {}
  int64_t Read(void* buf, size_t len) override
  {
    if (FFailAt >= 0 && FPos >= FFailAt)
      return -1;
    const size_t n = std::min({len, FMaxChunk, size_t(FData.size() - FPos)});
    std::memcpy(buf, FData.constData() + FPos, n);
    FPos += qsizetype(n);
    return int64_t(n);
  }
  int64_t Size() const override { return FData.size(); }
  // Reads fail once this offset is reached.
  qsizetype FFailAt = -1;
private:
  QByteArray FData;
  size_t FMaxChunk;
  qsizetype FPos = 0;
};

class TMemSink : public TByteSink {
public:
  bool Write(const void* buf, size_t len) override
  {
    if (FLimit >= 0 && FData.size() + qsizetype(len) > FLimit)
      return false;
    FData.append(static_cast<const char*>(buf), qsizetype(len));
    return true;
  }
  bool WriteAt(uint64_t offset, const void* buf, size_t len) override
  {
    if (offset + len > uint64_t(FData.size()))
      return false;
    std::memcpy(FData.data() + offset, buf, len);
    return true;
  }
  QByteArray FData;
  // Simulates a full disk: writes beyond this many bytes fail.
  qsizetype FLimit = -1;
};
