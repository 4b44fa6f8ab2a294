// Arbitrary bytes as a gzip file: the header parser alone, then the reader through every
// member and trailer. A password object is attached so that encrypted members get past the
// key check when an input carries a matching verifier (the seeds do).

#include "FuzzStreams.h"
#include "engine/GzipFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  TGzHeader h;
  ParseGzHeader(data, size, h);

  // One object for all inputs, as a restore run uses one for all files.
  static TCrypt* crypt = new TCrypt(QStringLiteral("fuzz"), kmAes128);
  TSpanSource source(data, size);
  TGzReader reader(source, crypt);
  if (reader.Open() != gzOk)
    return 0;
  static uint8_t out[65536];
  size_t n = 0;
  // Deflate expands up to about 1000:1; a few MiB is enough to reach every trailer check.
  while (reader.Read(out, sizeof out, n) == gzOk && n && reader.Total() < (uint64_t(8) << 20))
    ;
  return 0;
}
