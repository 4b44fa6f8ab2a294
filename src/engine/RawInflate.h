#pragma once
// Raw deflate decoding (no zlib or gzip wrapper) with ISA-L, which produces the same bytes as
// zlib's inflate at several times its speed, and the CRC-32 of gzip and zip computed the same way.
//
// ISA-L reads up to 8 bytes ahead of the deflate data it has decoded. At the end of a stream it
// hands those bytes back: the consumed count of the last call can then be smaller than the
// bytes it was given, or even negative. A caller that keeps reading after the stream (a gzip
// trailer, the next zip member) must keep the 8 bytes before its current position available.

#include <cstddef>
#include <cstdint>
#include <memory>

struct inflate_state;

// CRC-32 as zlib's crc32(): `crc` is the value so far, 0 to start.
uint32_t Crc32(uint32_t crc, const void* data, size_t len);

class TRawInflater {
public:
  enum TStatus {
    isOk,    // progress was made, or more input or output room is needed
    isEnd,   // the final block has been decoded and all of its output delivered
    isError, // the data is not a valid deflate stream
  };

  TRawInflater();
  ~TRawInflater();
  TRawInflater(const TRawInflater&) = delete;
  TRawInflater& operator=(const TRawInflater&) = delete;

  // Starts a new stream.
  void Reset();
  // Decodes from in[0, inLen) into out[0, outCap). `consumed` is the input used, net of the
  // read-ahead handed back at the end (see above); `produced` the bytes written to out.
  TStatus Inflate(const uint8_t* in, size_t inLen, uint8_t* out, size_t outCap, std::ptrdiff_t& consumed,
                  size_t& produced);

private:
  std::unique_ptr<inflate_state> FState;
};
