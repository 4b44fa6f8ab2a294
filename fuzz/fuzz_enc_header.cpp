// Arbitrary bytes as an ".enc" file: the signature header, then the container behind it
// decrypted and checked with a fixed password (the seeds are encrypted with it).

#include "FuzzStreams.h"
#include "engine/AesLib.h"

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
