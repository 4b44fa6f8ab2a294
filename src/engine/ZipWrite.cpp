#include "ZipWrite.h"

#include "ExtFileStream.h"
#include "FileErrors.h"
#include "LangUtils.h"
#include "RawInflate.h"
#include "ZipOutput.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {

constexpr size_t kBufSize = 0x80000;
constexpr uint16_t kVersionPlain = 20, kVersionZip64 = 45, kVersionAes = 51;
// AE-2 (no CRC) for members so small that their CRC would give away too much of the content.
constexpr uint64_t kAe1MinSize = 20;
constexpr int kZip64ExtraSize = 20;

} // namespace

TZipWriter::TZipWriter(TByteSink& dest, TCrypt* crypt, bool compress, int level, const TZipLimits& limits)
  : FDest(dest), FCrypt(crypt), FCompress(compress), FLevel(level), FLimits(limits)
{
}

TZipWriter::~TZipWriter()
{
  if (FZ) {
    deflateEnd(FZ);
    delete FZ;
  }
}

int TZipWriter::Begin(const QString& name, uint64_t size, const TFileTime& mtime, uint32_t attr)
{
  if (FStarted)
    return ceWrite;
  const bool encrypted = FCrypt != nullptr;
  if (encrypted && !FCrypt->HasPassword())
    return ceEncrypt;
  bool utf8 = false;
  FName = EncodeZipName(name.mid(name.lastIndexOf(QLatin1Char('/')) + 1), utf8);
  if (FName.size() > Zip16Limit)
    return cePathTooLong;
  FSize = size;
  FZip64 = size > FLimits.Zip64Source;
  FInner = uint16_t((FCompress || encrypted) && size > 0 ? zmDeflate : zmStored);
  FMethod = encrypted ? uint16_t(zmAes) : FInner;
  FAe2 = encrypted && size < kAe1MinSize;
  FVersion = encrypted ? kVersionAes : FZip64 ? kVersionZip64 : kVersionPlain;
  FFlags = zfOneFile | (utf8 ? zfUtf8 : 0) | (encrypted ? zfEncrypted : 0)
         | (!encrypted && FInner == zmDeflate ? zfDeflateMax : 0);
  FDosTime = FileTimeToDos(mtime);
  FAttr = attr & 0xFFFF;

  const size_t extraLen = (FZip64 ? kZip64ExtraSize : 0) + (encrypted ? ZipAesExtraSize : 0);
  std::vector<uint8_t> h(ZipLocalSize + size_t(FName.size()) + extraLen);
  uint8_t* p = h.data();
  p = ZipPut(p, ZipLocalSig, 4);
  p = ZipPut(p, FVersion, 2);
  p = ZipPut(p, FFlags, 2);
  p = ZipPut(p, FMethod, 2);
  p = ZipPut(p, FDosTime, 4);
  p = ZipPut(p, 0, 4); // CRC, patched
  p = ZipPut(p, FZip64 ? Zip32Limit : 0, 4);
  p = ZipPut(p, FZip64 ? Zip32Limit : 0, 4);
  p = ZipPut(p, uint64_t(FName.size()), 2);
  p = ZipPut(p, extraLen, 2);
  std::memcpy(p, FName.constData(), size_t(FName.size()));
  p += FName.size();
  if (FZip64) {
    p = ZipPut(p, ZipExtraZip64, 2);
    p = ZipPut(p, 16, 2);
    p = ZipPut(p, 0, 8); // sizes, patched
    p = ZipPut(p, 0, 8);
  }
  if (encrypted) {
    p = ZipPut(p, ZipExtraAes, 2);
    p = ZipPut(p, 7, 2);
    p = ZipPut(p, FAe2 ? 2 : 1, 2);
    *p++ = 'A';
    *p++ = 'E';
    *p++ = uint8_t(FCrypt->KeyMode());
    ZipPut(p, FInner, 2);
  }
  if (!FDest.Write(h.data(), h.size()))
    return ceWrite;

  FOut.resize(kBufSize);
  if (encrypted) {
    uint8_t head[AesMaxHeaderSize];
    if (FCrypt->BeginEncrypt(head) != crOk)
      return ceEncrypt;
    if (!FDest.Write(head, size_t(FCrypt->HeaderSize())))
      return ceWrite;
    FCSize = uint64_t(FCrypt->HeaderSize());
  }
  if (FInner == zmDeflate) {
    FZ = new z_stream{};
    if (deflateInit2(FZ, FLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      delete FZ;
      FZ = nullptr;
      return ceWrite;
    }
  }
  FStarted = true;
  return ceSuccess;
}

int TZipWriter::Emit(uint8_t* data, size_t len)
{
  if (FCrypt)
    FCrypt->EncryptBlock(data, len);
  if (!FDest.Write(data, len))
    return ceWrite;
  FCSize += len;
  return ceSuccess;
}

int TZipWriter::Flush()
{
  const size_t n = FOutFill;
  FOutFill = 0;
  return n ? Emit(FOut.data(), n) : ceSuccess;
}

int TZipWriter::Deflate(int flush)
{
  for (;;) {
    FZ->next_out = FOut.data() + FOutFill;
    FZ->avail_out = uInt(FOut.size() - FOutFill);
    const int ret = deflate(FZ, flush);
    FOutFill = FOut.size() - FZ->avail_out;
    if (ret == Z_STREAM_ERROR)
      return ceWrite;
    if (FOutFill == FOut.size()) {
      if (const int r = Flush())
        return r;
      continue;
    }
    if (flush == Z_FINISH ? ret == Z_STREAM_END : FZ->avail_in == 0)
      return ceSuccess;
  }
}

int TZipWriter::Write(const uint8_t* data, size_t len)
{
  if (!FStarted)
    return ceWrite;
  FCrc = Crc32(FCrc, data, len);
  FUSize += len;
  while (len) {
    const size_t n = std::min(len, FOut.size());
    int r;
    if (FInner == zmDeflate) {
      FZ->next_in = const_cast<Bytef*>(data);
      FZ->avail_in = uInt(n);
      r = Deflate(Z_NO_FLUSH);
    } else if (FCrypt) {
      std::memcpy(FOut.data(), data, n);
      r = Emit(FOut.data(), n);
    } else {
      r = FDest.Write(data, n) ? ceSuccess : ceWrite;
      FCSize += n;
    }
    if (r)
      return r;
    data += n;
    len -= n;
  }
  return ceSuccess;
}

int TZipWriter::Finish()
{
  if (!FStarted)
    return ceWrite;
  FStarted = false;
  int r;
  if (FInner == zmDeflate) {
    FZ->next_in = nullptr;
    FZ->avail_in = 0;
    if ((r = Deflate(Z_FINISH)) || (r = Flush()))
      return r;
  }
  if (FCrypt) {
    uint8_t mac[AesMacSize];
    if (FCrypt->FinishEncrypt(mac) != crOk)
      return ceEncrypt;
    if (!FDest.Write(mac, AesMacSize))
      return ceWrite;
    FCSize += AesMacSize;
  }
  // The header was laid out for the announced size; a source that changed meanwhile is not
  // what the caller meant to archive.
  if (FUSize != FSize)
    return ceRead;
  const uint64_t limit = FLimits.Field;
  if (!FZip64 && (FCSize >= limit || FUSize >= limit))
    return ceSize;

  // Local header: CRC (none for AE-2) and sizes.
  const uint32_t crc = FAe2 ? 0 : FCrc;
  uint8_t patch[16];
  ZipPut(patch, crc, 4);
  if (!FDest.WriteAt(14, patch, 4))
    return ceWrite;
  if (FZip64) {
    ZipPut(ZipPut(patch, FUSize, 8), FCSize, 8);
    if (!FDest.WriteAt(uint64_t(ZipLocalSize + FName.size() + 4), patch, 16))
      return ceWrite;
  } else {
    ZipPut(ZipPut(patch, FCSize, 4), FUSize, 4);
    if (!FDest.WriteAt(18, patch, 8))
      return ceWrite;
  }

  // Central directory: the Zip64 field lists only the values that do not fit.
  const bool bigU = FZip64 && FUSize >= limit, bigC = FZip64 && FCSize >= limit;
  const size_t zip64Len = (bigU ? 8 : 0) + (bigC ? 8 : 0);
  const size_t extraLen = (zip64Len ? 4 + zip64Len : 0) + (FCrypt ? ZipAesExtraSize : 0);
  const uint64_t cdOffset = uint64_t(ZipLocalSize + FName.size()) + (FZip64 ? kZip64ExtraSize : 0)
                          + (FCrypt ? ZipAesExtraSize : 0) + FCSize;
  std::vector<uint8_t> cd(ZipCentralSize + size_t(FName.size()) + extraLen + Zip64EndSize + Zip64LocatorSize + ZipEndSize);
  uint8_t* p = cd.data();
  p = ZipPut(p, ZipCentralSig, 4);
  p = ZipPut(p, FVersion, 2);
  p = ZipPut(p, FVersion, 2);
  p = ZipPut(p, FFlags, 2);
  p = ZipPut(p, FMethod, 2);
  p = ZipPut(p, FDosTime, 4);
  p = ZipPut(p, crc, 4);
  p = ZipPut(p, bigC ? Zip32Limit : FCSize, 4);
  p = ZipPut(p, bigU ? Zip32Limit : FUSize, 4);
  p = ZipPut(p, uint64_t(FName.size()), 2);
  p = ZipPut(p, extraLen, 2);
  p = ZipPut(p, 0, 2); // comment
  p = ZipPut(p, 0, 2); // disk
  p = ZipPut(p, 0, 2); // internal attributes
  p = ZipPut(p, FAttr, 4);
  p = ZipPut(p, 0, 4); // local header offset
  std::memcpy(p, FName.constData(), size_t(FName.size()));
  p += FName.size();
  if (zip64Len) {
    p = ZipPut(p, ZipExtraZip64, 2);
    p = ZipPut(p, zip64Len, 2);
    if (bigU)
      p = ZipPut(p, FUSize, 8);
    if (bigC)
      p = ZipPut(p, FCSize, 8);
  }
  if (FCrypt) {
    p = ZipPut(p, ZipExtraAes, 2);
    p = ZipPut(p, 7, 2);
    p = ZipPut(p, FAe2 ? 2 : 1, 2);
    *p++ = 'A';
    *p++ = 'E';
    *p++ = uint8_t(FCrypt->KeyMode());
    p = ZipPut(p, FInner, 2);
  }
  const uint64_t cdSize = uint64_t(p - cd.data());
  const uint64_t cdEnd = cdOffset + cdSize;

  // End records: Zip64 ones once the directory's offset or size cannot be stored in 32 bits.
  const bool zip64End = cdEnd >= limit;
  if (zip64End) {
    p = ZipPut(p, Zip64EndSig, 4);
    p = ZipPut(p, Zip64EndSize - 12, 8);
    p = ZipPut(p, kVersionZip64, 2);
    p = ZipPut(p, kVersionZip64, 2);
    p = ZipPut(p, 0, 4);
    p = ZipPut(p, 0, 4);
    p = ZipPut(p, 1, 8);
    p = ZipPut(p, 1, 8);
    p = ZipPut(p, cdSize, 8);
    p = ZipPut(p, cdOffset, 8);
    p = ZipPut(p, Zip64LocatorSig, 4);
    p = ZipPut(p, 0, 4);
    p = ZipPut(p, cdEnd, 8);
    p = ZipPut(p, 1, 4);
  }
  p = ZipPut(p, ZipEndSig, 4);
  p = ZipPut(p, 0, 2);
  p = ZipPut(p, 0, 2);
  p = ZipPut(p, 1, 2);
  p = ZipPut(p, 1, 2);
  p = ZipPut(p, zip64End && cdSize >= limit ? Zip32Limit : cdSize, 4);
  p = ZipPut(p, zip64End ? Zip32Limit : cdOffset, 4);
  p = ZipPut(p, 0, 2);
  return FDest.Write(cd.data(), size_t(p - cd.data())) ? ceSuccess : ceWrite;
}

int ZipOneFile(const QString& source, const QString& dest, TCrypt* crypt, bool compress, int level,
               const TZipHook& hook, QString& detail)
{
  TFileData src;
  if (!GetFileData(source, src)) {
    detail = SystemMessage(errno);
    return ceNotFound;
  }
  std::unique_ptr<TExtFileStream> in;
  try {
    in = std::make_unique<TExtFileStream>(source, fmOpenRead | fmShareDenyNone);
  } catch (const EExtFileStreamError& e) {
    detail = e.Message();
    return ceOpen;
  }
  TZipOutFile out;
  int r = out.Open(dest);
  if (r != ceSuccess) {
    detail = out.Detail();
    return r;
  }
  TZipWriter writer(out, crypt, compress, level);
  auto fail = [&](int code) {
    if (code == ceWrite || code == ceSize) {
      if (out.WriteError()) {
        code = WriteFailureCode(out.WriteError());
        detail = SysErrorText(StoredSysError(uint32_t(out.WriteError())));
      }
    } else if (code == ceRead && detail.isEmpty()) {
      detail = SvFormat("\"%s\" changed while it was being archived", {source});
    }
    out.Discard();
    return code;
  };
  if ((r = writer.Begin(src.FileName, uint64_t(src.FileSize), src.TimeStamps.LastWriteTime, src.FileAttr)))
    return fail(r);
  std::vector<uint8_t> buf(kBufSize);
  int64_t done = 0;
  for (;;) {
    int64_t n = 0;
    if (const int error = in->Read(buf.data(), int64_t(buf.size()), n)) {
      detail = SysErrorText(StoredSysError(uint32_t(error)));
      return fail(ceRead);
    }
    if (n > 0 && (r = writer.Write(buf.data(), size_t(n))))
      return fail(r);
    done += n;
    if (hook && !hook(done, src.FileSize)) {
      detail = svTr("Terminated by user");
      return fail(ceUserBreak);
    }
    if (n < int64_t(buf.size()))
      break;
  }
  if ((r = writer.Finish()))
    return fail(r);
  TFileTimestamps stamps;
  stamps.Valid = true;
  stamps.LastWriteTime = src.TimeStamps.LastWriteTime;
  r = out.Commit(stamps, src.FileAttr);
  if (r != ceSuccess)
    detail = out.Detail();
  return r;
}
