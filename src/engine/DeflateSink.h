#pragma once
// The data part shared by the gzip and zip writers: raw deflate (or the bytes as they are),
// optionally inside the AES container, written to a byte sink in buffer-sized pieces. The
// container's salt, verifier and authentication code count as compressed bytes, because both
// formats record the container length as the compressed size.

#include "engine/AesLib.h"

#include <cstddef>
#include <cstdint>
#include <vector>

enum TDeflateSinkResult : int {
  dsOk,
  dsWriteError,
  dsCompressError, // zlib refused to start or to go on
  dsCryptError,    // CryptFailure() tells why
};

class TDeflateSink {
public:
  // `crypt` may be null; `bufSize` is the largest piece handed to `dest`.
  TDeflateSink(TByteSink& dest, TCrypt* crypt, size_t bufSize);
  ~TDeflateSink();
  TDeflateSink(const TDeflateSink&) = delete;
  TDeflateSink& operator=(const TDeflateSink&) = delete;

  // Starts the data: `level` is a zlib level for deflate, or leave `compress` false to store.
  // With a crypt object the container header is written here.
  TDeflateSinkResult Begin(bool compress, int level);
  TDeflateSinkResult Write(const uint8_t* data, size_t len);
  // Ends the deflate stream, writes what is buffered and, when encrypting, the authentication code.
  TDeflateSinkResult Finish();

  uint32_t Crc() const { return FCrc; }
  uint64_t UncompressedSize() const { return FUSize; }
  uint64_t CompressedSize() const { return FCSize; }
  TCryptResult CryptFailure() const { return FCryptFailure; }

private:
  TDeflateSinkResult Deflate(int flush);
  TDeflateSinkResult Store(const uint8_t* data, size_t len);
  TDeflateSinkResult Flush();
  TDeflateSinkResult CryptFailed(TCryptResult r);

  TByteSink& FDest;
  TCrypt* FCrypt;
  struct z_stream_s* FZ = nullptr;
  std::vector<uint8_t> FBuf;
  size_t FFill = 0;
  uint32_t FCrc = 0;
  uint64_t FUSize = 0;
  uint64_t FCSize = 0;
  TCryptResult FCryptFailure = crOk;
};
