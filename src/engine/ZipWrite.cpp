/*
 * Writes a one-member zip archive into a sink that accepts positioned writes. Begin fixes the
 * method, flags, Zip64 use and AES fields, and writes a local header with the CRC and sizes set to
 * 0. Write passes data in chunks to the TDeflateSink, which compresses and encrypts. Finish closes
 * that sink, patches the CRC and sizes in place, and appends the central directory and end
 * records. The calls must come in the order Begin, Write any number of times, Finish, and FStarted
 * rejects any other order with ceWrite.
 */
#include "engine/ZipWrite.h"

#include "engine/FileErrors.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kBufSize = 0x80000;
constexpr uint16_t kVersionPlain = 20, kVersionZip64 = 45, kVersionAes = 51;
// AE-2 (no CRC) for members so small that their CRC would give away too much of the content.
constexpr uint64_t kAe1MinSize = 20;
constexpr int kZip64ExtraSize = 20;

int ZipFailure(TDeflateSinkResult r)
{
  // A crypt failure becomes ceEncrypt; every other sink failure is treated as a write error.
  return r == dsOk ? ceSuccess : r == dsCryptError ? ceEncrypt : ceWrite;
}

} // namespace

TZipWriter::TZipWriter(TByteSink& dest, TCrypt* crypt, bool compress, int level, const TZipLimits& limits)
  : FDest(dest), FCrypt(crypt), FCompress(compress), FLevel(level), FLimits(limits), FData(dest, crypt, kBufSize)
{
}

TZipWriter::~TZipWriter() = default;

int TZipWriter::Begin(const QString& name, uint64_t size, const TFileTime& mtime, uint32_t attr)
{
  if (FStarted)
    return ceWrite;
  const bool encrypted = FCrypt != nullptr;
  // An encrypting writer with no password fails before anything is written.
  if (encrypted && !FCrypt->HasPassword())
    return ceEncrypt;
  bool utf8 = false;
  // Only the part after the last '/' is stored, e.g. "a/b/c.txt" is stored as "c.txt".
  FName = EncodeZipName(name.mid(name.lastIndexOf(QLatin1Char('/')) + 1), utf8);
  if (FName.size() > Zip16Limit)
    return cePathTooLong;
  FSize = size;
  // UnknownSize exceeds any limit, so a source of unknown length always gets Zip64 local fields.
  FZip64 = size > FLimits.Zip64Source;
  // Empty sources are always stored. Encryption forces deflate inside the AES container.
  FInner = uint16_t((FCompress || encrypted) && size > 0 ? zmDeflate : zmStored);
  FMethod = encrypted ? uint16_t(zmAes) : FInner;
  // Without a known size the AES version is settled by Finish.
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
  // With Zip64 the 32-bit sizes hold the limit marker, and the real sizes go in the Zip64 extra
  // field that Finish patches.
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
    // Kept so Finish can patch the AES version at offset 4 of this field, past its id and length.
    FAesExtraAt = size_t(p - h.data());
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

  if (const TDeflateSinkResult r = FData.Begin(FInner == zmDeflate, FLevel))
    return ZipFailure(r);
  FStarted = true;
  return ceSuccess;
}

int TZipWriter::Write(const uint8_t* data, size_t len)
{
  if (!FStarted)
    return ceWrite;
  // Level 0 lays out its stored blocks by the pieces zlib is handed: archives keep the layout
  // they always had.
  while (len) {
    const size_t n = std::min(len, kBufSize);
    if (const int r = ZipFailure(FData.Write(data, n)))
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
  // Cleared first, so after a failed Finish the writer cannot be written to or finished again.
  FStarted = false;
  if (const TDeflateSinkResult r = FData.Finish())
    return ZipFailure(r);
  const uint64_t usize = FData.UncompressedSize(), csize = FData.CompressedSize();
  // The header was laid out for the announced size; a source that changed meanwhile is not
  // what the caller meant to archive.
  if (FSize != UnknownSize && usize != FSize)
    return ceRead;
  // Only now is the length known, so the AES version is chosen here and written over the
  // provisional one.
  if (FSize == UnknownSize && FCrypt) {
    FAe2 = usize < kAe1MinSize;
    uint8_t version[2];
    ZipPut(version, FAe2 ? 2 : 1, 2);
    if (!FDest.WriteAt(FAesExtraAt + 4, version, 2))
      return ceWrite;
  }
  const uint64_t limit = FLimits.Field;
  // A member without Zip64 whose sizes grew to the limit cannot be recorded. E.g. under the
  // default limits a 0xF0000000-byte source is not Zip64, so Finish fails with ceSize if deflate
  // and AES made it reach 0xFFFFFFFF.
  if (!FZip64 && (csize >= limit || usize >= limit))
    return ceSize;

  // Local header: CRC (none for AE-2) and sizes.
  const uint32_t crc = FAe2 ? 0 : FData.Crc();
  uint8_t patch[16];
  ZipPut(patch, crc, 4);
  // Offset 14 is the CRC field after signature, version, flags, method and DOS time. This assumes
  // the local header starts at offset 0 of the sink.
  if (!FDest.WriteAt(14, patch, 4))
    return ceWrite;
  if (FZip64) {
    ZipPut(ZipPut(patch, usize, 8), csize, 8);
    // The Zip64 extra field's data starts 4 bytes past its id and length. It holds the
    // uncompressed size first, then the compressed size.
    if (!FDest.WriteAt(uint64_t(ZipLocalSize + FName.size() + 4), patch, 16))
      return ceWrite;
  } else {
    ZipPut(ZipPut(patch, csize, 4), usize, 4);
    // Without Zip64, the compressed and uncompressed sizes follow the CRC at offset 18.
    if (!FDest.WriteAt(18, patch, 8))
      return ceWrite;
  }

  // Central directory: the Zip64 field lists only the values that do not fit.
  const bool bigU = FZip64 && usize >= limit, bigC = FZip64 && csize >= limit;
  const size_t zip64Len = (bigU ? 8 : 0) + (bigC ? 8 : 0);
  const size_t extraLen = (zip64Len ? 4 + zip64Len : 0) + (FCrypt ? ZipAesExtraSize : 0);
  // The directory follows the data directly, so its offset is the local header's length plus
  // csize.
  const uint64_t cdOffset = uint64_t(ZipLocalSize + FName.size()) + (FZip64 ? kZip64ExtraSize : 0)
                          + (FCrypt ? ZipAesExtraSize : 0) + csize;
  // The buffer is sized for the largest layout with Zip64 end records; only the bytes up to p are
  // written.
  std::vector<uint8_t> cd(ZipCentralSize + size_t(FName.size()) + extraLen + Zip64EndSize + Zip64LocatorSize + ZipEndSize);
  uint8_t* p = cd.data();
  p = ZipPut(p, ZipCentralSig, 4);
  p = ZipPut(p, FVersion, 2);
  p = ZipPut(p, FVersion, 2);
  p = ZipPut(p, FFlags, 2);
  p = ZipPut(p, FMethod, 2);
  p = ZipPut(p, FDosTime, 4);
  p = ZipPut(p, crc, 4);
  p = ZipPut(p, bigC ? Zip32Limit : csize, 4);
  p = ZipPut(p, bigU ? Zip32Limit : usize, 4);
  p = ZipPut(p, uint64_t(FName.size()), 2);
  p = ZipPut(p, extraLen, 2);
  p = ZipPut(p, 0, 2); // comment
  p = ZipPut(p, 0, 2); // disk
  p = ZipPut(p, 0, 2); // internal attributes
  p = ZipPut(p, FAttr, 4);
  // 0 because the single member's local header starts the archive.
  p = ZipPut(p, 0, 4); // local header offset
  std::memcpy(p, FName.constData(), size_t(FName.size()));
  p += FName.size();
  if (zip64Len) {
    p = ZipPut(p, ZipExtraZip64, 2);
    p = ZipPut(p, zip64Len, 2);
    if (bigU)
      p = ZipPut(p, usize, 8);
    if (bigC)
      p = ZipPut(p, csize, 8);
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
    // The record size counts neither the signature nor this size field, hence minus 12.
    p = ZipPut(p, Zip64EndSize - 12, 8);
    p = ZipPut(p, kVersionZip64, 2);
    p = ZipPut(p, kVersionZip64, 2);
    p = ZipPut(p, 0, 4);
    p = ZipPut(p, 0, 4);
    // The entry count on this disk and in total are both 1, as are the disks in the locator.
    p = ZipPut(p, 1, 8);
    p = ZipPut(p, 1, 8);
    p = ZipPut(p, cdSize, 8);
    p = ZipPut(p, cdOffset, 8);
    p = ZipPut(p, Zip64LocatorSig, 4);
    p = ZipPut(p, 0, 4);
    // The Zip64 end record begins right where the directory ends, and the locator points there.
    p = ZipPut(p, cdEnd, 8);
    p = ZipPut(p, 1, 4);
  }
  p = ZipPut(p, ZipEndSig, 4);
  p = ZipPut(p, 0, 2);
  p = ZipPut(p, 0, 2);
  p = ZipPut(p, 1, 2);
  p = ZipPut(p, 1, 2);
  p = ZipPut(p, zip64End && cdSize >= limit ? Zip32Limit : cdSize, 4);
  // With Zip64 end records the 32-bit offset holds the limit marker. The size does so only when it
  // reaches the limit itself.
  p = ZipPut(p, zip64End ? Zip32Limit : cdOffset, 4);
  p = ZipPut(p, 0, 2);
  return FDest.Write(cd.data(), size_t(p - cd.data())) ? ceSuccess : ceWrite;
}
