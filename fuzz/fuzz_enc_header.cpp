// Arbitrary bytes as an ".enc" file: the signature header, then the container behind it
// decrypted and checked with a fixed password (the seeds are encrypted with it).

#include "AesLib.h"

#include <algorithm>
#include <cstring>

namespace {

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  TEncHeader h;
  if (!ParseEncHeader(data, size, h))
    return 0;
  // A small buffer makes the block loop turn over on small inputs.
  static TEncryption* enc = new TEncryption(QStringLiteral("fuzz"), kmAes128, 4096);
  const size_t start = size_t(h.Size);
  TSpanSource source(data + start, size - start);
  TNullSink sink;
  // The first byte after the header also picks a length the caller might believe in: the
  // real one, or one that overshoots the data.
  const uint64_t length = size - start + (size > start && (data[start] & 1) ? 37 : 0);
  enc->DecryptStream(source, &sink, length, h.KeyMode);
  return 0;
}
