/*
 * Feeds plaintext through optional raw deflate into FBuf, encrypts each full buffer in place and
 * writes it to the sink, so the sink never gets a piece larger than the buffer. Begin resets the
 * counters and writes the container header, Write adds to the CRC and sizes before compressing or
 * storing, and Finish drains zlib, writes the rest and appends the authentication code, in that
 * order.
 */
#include "engine/DeflateSink.h"

#include "engine/RawInflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

TDeflateSink::TDeflateSink(TByteSink& dest, TCrypt* crypt, size_t bufSize) : FDest(dest), FCrypt(crypt), FBuf(bufSize) {}

TDeflateSink::~TDeflateSink()
{
  if (FZ) {
    deflateEnd(FZ);
    delete FZ;
  }
}

TDeflateSinkResult TDeflateSink::CryptFailed(TCryptResult r)
{
  FCryptFailure = r;
  return dsCryptError;
}

TDeflateSinkResult TDeflateSink::Begin(bool compress, int level)
{
  // A writer may begin again after a failed start: nothing of that attempt may carry over.
  if (FZ) {
    deflateEnd(FZ);
    delete FZ;
    FZ = nullptr;
  }
  FFill = 0;
  FCrc = 0;
  FUSize = FCSize = 0;
  FCryptFailure = crOk;
  if (compress) {
    FZ = new z_stream{};
    // Window bits -15 give raw deflate without zlib header or trailer, the form gzip and zip data
    // take.
    if (deflateInit2(FZ, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      delete FZ;
      FZ = nullptr;
      return dsCompressError;
    }
  }
  if (FCrypt) {
    uint8_t head[AesMaxHeaderSize];
    const TCryptResult r = FCrypt->BeginEncrypt(head);
    if (r != crOk)
      return CryptFailed(r);
    if (!FDest.Write(head, size_t(FCrypt->HeaderSize())))
      return dsWriteError;
    // The header counts as compressed bytes: AES-256 gives 16 salt plus 2 verifier, so 18 before
    // any data.
    FCSize = uint64_t(FCrypt->HeaderSize());
  }
  return dsOk;
}

TDeflateSinkResult TDeflateSink::Flush()
{
  if (FFill == 0)
    return dsOk;
  // Encryption is in place and must follow the write order, because consecutive EncryptBlock calls
  // continue one keystream.
  if (FCrypt)
    FCrypt->EncryptBlock(FBuf.data(), FFill);
  if (!FDest.Write(FBuf.data(), FFill))
    return dsWriteError;
  FCSize += FFill;
  FFill = 0;
  return dsOk;
}

TDeflateSinkResult TDeflateSink::Deflate(int flush)
{
  for (;;) {
    FZ->next_out = FBuf.data() + FFill;
    FZ->avail_out = uInt(FBuf.size() - FFill);
    const int ret = deflate(FZ, flush);
    // The fill follows from what zlib left free: with a 524288-byte buffer and avail_out 0, FFill
    // equals the size and the buffer is flushed before deflate goes on.
    FFill = FBuf.size() - FZ->avail_out;
    if (ret == Z_STREAM_ERROR)
      return dsCompressError;
    if (FFill == FBuf.size()) {
      if (const TDeflateSinkResult r = Flush())
        return r;
      continue;
    }
    // Z_FINISH is done only at Z_STREAM_END; otherwise the call ends once zlib has taken all
    // input, and output it holds back comes at a later call.
    if (flush == Z_FINISH ? ret == Z_STREAM_END : FZ->avail_in == 0)
      return dsOk;
  }
}

TDeflateSinkResult TDeflateSink::Store(const uint8_t* data, size_t len)
{
  while (len) {
    size_t n = std::min(len, FBuf.size() - FFill);
    if (!FCrypt && FFill == 0) {
      // Nothing to encrypt in place: whole pieces go out without the copy.
      if (!FDest.Write(data, n))
        return dsWriteError;
      FCSize += n;
    } else {
      std::memcpy(FBuf.data() + FFill, data, n);
      FFill += n;
      if (FFill == FBuf.size())
        if (const TDeflateSinkResult r = Flush())
          return r;
    }
    data += n;
    len -= n;
  }
  return dsOk;
}

TDeflateSinkResult TDeflateSink::Write(const uint8_t* data, size_t len)
{
  // CRC and size cover the plaintext before compression.
  FCrc = Crc32(FCrc, data, len);
  FUSize += len;
  if (!FZ)
    return Store(data, len);
  while (len) {
    // zlib counts in uInt.
    const uInt n = uInt(std::min<size_t>(len, size_t(1) << 30));
    FZ->next_in = const_cast<Bytef*>(data);
    FZ->avail_in = n;
    if (const TDeflateSinkResult r = Deflate(Z_NO_FLUSH))
      return r;
    data += n;
    len -= n;
  }
  return dsOk;
}

TDeflateSinkResult TDeflateSink::Finish()
{
  if (FZ) {
    FZ->next_in = nullptr;
    FZ->avail_in = 0;
    if (const TDeflateSinkResult r = Deflate(Z_FINISH))
      return r;
  }
  // The last partial buffer must be encrypted and written before the code, which covers all
  // ciphertext.
  if (const TDeflateSinkResult r = Flush())
    return r;
  if (FCrypt) {
    uint8_t mac[AesMacSize];
    const TCryptResult r = FCrypt->FinishEncrypt(mac);
    if (r != crOk)
      return CryptFailed(r);
    if (!FDest.Write(mac, AesMacSize))
      return dsWriteError;
    FCSize += AesMacSize;
  }
  return dsOk;
}
