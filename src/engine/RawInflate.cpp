/*
 * Wraps ISA-L's raw deflate decoder and its gzip-style CRC-32. Lengths are split into pieces of at
 * most 2^30 bytes so that they fit the library's 32-bit counters. The decoder state is owned on
 * the heap. Reset puts it back to a fresh raw-deflate stream, and Inflate hands back the whole
 * read-ahead bytes once the final block is done.
 */
#include "engine/RawInflate.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>

namespace {
// ISA-L counts in uint32_t.
constexpr size_t kMaxChunk = size_t(1) << 30;
} // namespace

uint32_t Crc32(uint32_t crc, const void* data, size_t len)
{
  const auto* p = static_cast<const uint8_t*>(data);
  while (len) {
    const size_t n = std::min(len, kMaxChunk);
    // Passing the running value back in continues the checksum, so splitting into pieces gives the
    // same result as a single call.
    crc = crc32_gzip_refl(crc, p, n);
    p += n;
    len -= n;
  }
  return crc;
}

TRawInflater::TRawInflater() : FState(std::make_unique<inflate_state>())
{
  Reset();
}

TRawInflater::~TRawInflater() = default;

void TRawInflater::Reset()
{
  isal_inflate_init(FState.get());
  FState->crc_flag = ISAL_DEFLATE;
}

TRawInflater::TStatus TRawInflater::Inflate(const uint8_t* in, size_t inLen, uint8_t* out, size_t outCap,
                                            std::ptrdiff_t& consumed, size_t& produced)
{
  inflate_state& s = *FState;
  consumed = 0;
  produced = 0;
  // After the final block, further calls report the end without reading input or writing output.
  if (s.block_state == ISAL_BLOCK_FINISH)
    return isEnd;
  s.next_in = const_cast<uint8_t*>(in);
  // A longer buffer is capped, so the caller sees smaller consumed and produced counts and calls
  // again for the rest.
  s.avail_in = uint32_t(std::min(inLen, kMaxChunk));
  s.next_out = out;
  s.avail_out = uint32_t(std::min(outCap, kMaxChunk));
  const int r = isal_inflate(&s);
  consumed = s.next_in - in;
  produced = size_t(s.next_out - out);
  if (r < 0)
    return isError;
  if (s.block_state != ISAL_BLOCK_FINISH)
    return isOk;
  // The whole bytes still in the bit buffer follow the stream; the last partial byte is its own.
  const int aheadBytes = s.read_in_length / 8;
  consumed -= aheadBytes;
  s.read_in_length -= aheadBytes * 8;
  return isEnd;
}
