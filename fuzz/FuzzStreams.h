#pragma once
// The fuzzer's input as an engine byte source, without copying it, and a sink that keeps nothing.

#include "engine/AesLib.h"

#include <algorithm>
#include <cstring>

class TSpanSource : public TByteSource {
public:
  TSpanSource(const uint8_t* data, size_t size) : FData(data), FSize(size) {}
  int64_t Read(void* buf, size_t len) override
  {
    const size_t n = std::min(len, FSize - FPos);
    if (n)
      std::memcpy(buf, FData + FPos, n);
    FPos += n;
    return int64_t(n);
  }
  int64_t Size() const override { return int64_t(FSize); }
private:
  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
};

class TNullSink : public TByteSink {
public:
  bool Write(const void*, size_t) override { return true; }
  bool WriteAt(uint64_t, const void*, size_t) override { return true; }
};
