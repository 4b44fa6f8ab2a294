/*
 * Reads and writes gzip files whose extra field carries 64-bit compressed and uncompressed sizes
 * and, for encrypted files, a key mode. ParseGzHeader and BuildGzHeader convert between header
 * bytes and TGzHeader. TGzWriter writes a header with zero sizes, streams data through FData, then
 * appends the trailer and patches the real sizes in at byte 16. TGzReader widens its window until
 * a header parses, sets up FData for each member (with decryption when flagged), checks each
 * trailer, combines CRCs across members and accepts trailing zero padding. GetGzFileInfo opens
 * only the first header to report name, time, sizes and encryption.
 */
#include "engine/GzipFormat.h"

#include "engine/ExtFileStream.h"
#include "engine/FileUtils.h"
#include "foundation/Cp1252.h"
#include "foundation/LangUtils.h"

#include <QStringDecoder>

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

namespace {

// The buffer size for both the deflate sink and the inflate source.
constexpr size_t kBufSize = 256 * 1024;
// A subfield holding two little-endian 64-bit values: the compressed size, then the uncompressed
// size.
constexpr uint16_t kSizeFieldId = 0x0001;
constexpr uint16_t kKeyModeFieldId = 0x5851; // "QX"
// kFlagReserved leaves out 0x20, which marks encryption here, so only the top two flag bits make a
// header invalid.
constexpr uint8_t kFlagHcrc = 0x02, kFlagExtra = 0x04, kFlagName = 0x08, kFlagComment = 0x10, kFlagEncrypted = 0x20;
constexpr uint8_t kFlagReserved = 0xC0;
// CRC32 followed by the low 32 bits of the uncompressed size, four bytes each.
constexpr size_t kTrailerSize = 8;

// These readers do no bounds checks; callers make sure enough bytes remain.
uint16_t Le16(const uint8_t* p)
{
  return uint16_t(p[0] | p[1] << 8);
}

uint32_t Le32(const uint8_t* p)
{
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t Le64(const uint8_t* p)
{
  return uint64_t(Le32(p)) | uint64_t(Le32(p + 4)) << 32;
}

void Put16(std::vector<uint8_t>& v, uint16_t x)
{
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}

// Writes the low `bytes` bytes of x, least significant first.
void PutLe(uint8_t* p, uint64_t x, int bytes)
{
  for (int i = 0; i < bytes; ++i)
    p[i] = uint8_t(x >> (8 * i));
}

// The return after the switch covers values outside the enum.
TGzResult FromCrypt(TCryptResult r)
{
  switch (r) {
  case crOk: return gzOk;
  case crUserBreak: return gzUserBreak;
  case crNoKey: return gzNoKey;
  case crWrongPassword: return gzWrongPassword;
  case crBadMac: return gzBadMac;
  case crTruncated: return gzTruncated;
  case crReadError: return gzReadError;
  case crWriteError: return gzWriteError;
  case crCipherError: return gzCipherError;
  }
  return gzCipherError;
}

// Names marked GzOsAnsi are always read as CP1252. Any other OS byte tries UTF-8 first and falls
// back to CP1252 when the bytes are not valid UTF-8.
QString DecodeName(const uint8_t* p, size_t n, uint8_t os)
{
  const QByteArray raw(reinterpret_cast<const char*>(p), qsizetype(n));
  // Our own files mark UTF-8 names; other tools mostly write UTF-8 too, but some (Python,
  // older Unix gzip) store Latin-1, which would otherwise turn into replacement characters.
  if (os != GzOsAnsi) {
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString s = utf8(raw);
    if (!utf8.hasError())
      return s;
  }
  return Cp1252ToString(raw);
}

// The longest start of `name` whose UTF-8 form has at most `max` bytes, cut between characters.
QString CutToUtf8Bytes(const QString& name, size_t max)
{
  size_t bytes = 0;
  qsizetype i = 0;
  while (i < name.size()) {
    const bool pair = name.at(i).isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate();
    const char16_t u = name.at(i).unicode();
    // "é" counts 2 bytes, "€" 3 and a surrogate pair 4; a lone surrogate counts 3. With max 5,
    // "aé€" gives "aé", because the euro sign would make 6.
    const size_t n = pair ? 4 : u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
    if (bytes + n > max)
      break;
    bytes += n;
    i += pair ? 2 : 1;
  }
  // A name that fits completely is returned unchanged.
  return i == name.size() ? name : name.left(i);
}

// An open file of a size that is known, read from its current position.
class TFdSource : public TByteSource {
public:
  TFdSource(TFdStream& f, int64_t size) : FFile(f), FSize(size) {}
  int64_t Read(void* buf, size_t len) override
  {
    int64_t n = 0;
    // Returns the byte count when ReadFd reports 0, and -1 on any error.
    return FFile.ReadFd(buf, int64_t(len), n) == 0 ? n : -1;
  }
  // The size given to the constructor; nothing is measured here.
  int64_t Size() const override { return FSize; }

private:
  TFdStream& FFile;
  int64_t FSize;
};

} // namespace

// Returns translated text, with a fallback for values outside the enum.
QString GzResultText(TGzResult r)
{
  switch (r) {
  case gzOk: return svTr("No error");
  case gzUserBreak: return svTr("Terminated by user");
  case gzBadMagic: return svTr("Not a gzip file");
  case gzBadHeader: return svTr("Invalid or unsupported gzip header");
  case gzTruncated: return svTr("The file is incomplete");
  case gzReadError: return svTr("The file could not be read");
  case gzWriteError: return svTr("The file could not be written");
  case gzCorrupt: return svTr("The compressed data is damaged (checksum or length mismatch)");
  case gzNoKey: return svTr("The file is encrypted but no password was given");
  case gzWrongPassword: return svTr("Wrong password");
  case gzBadMac: return svTr("The encrypted data is damaged (authentication code mismatch)");
  case gzCipherError: return svTr("The encryption library failed");
  case gzCompressError: return svTr("The compression library failed");
  }
  return svTr("Unknown gzip error");
}

QString CleanGzName(const QString& stored)
{
  // Only the last component counts; "\" is a separator in names written on Windows.
  const qsizetype cut = std::max(stored.lastIndexOf(QLatin1Char('/')), stored.lastIndexOf(QLatin1Char('\\')));
  // For "dir\\sub/a.txt" the larger of the two separator indexes wins, giving "a.txt". With no
  // separator the cut is -1 and the whole name stays.
  const QString name = stored.mid(cut + 1);
  // A control character is no part of a name anyone gave a file (an escape sequence would also
  // act on a terminal that lists it): such a name is refused like a missing one, and the file
  // keeps its own name without the extension.
  for (const QChar c : name) {
    const char16_t u = c.unicode();
    // Refuses C0 controls, DEL and the C1 range 0x80..0x9F.
    if (u < 0x20 || u == 0x7F || (u >= 0x80 && u <= 0x9F))
      return QString();
  }
  // These would name the folder itself or its parent, not a file.
  if (name == QLatin1String(".") || name == QLatin1String(".."))
    return QString();
  return name;
}

// gzTruncated always means more bytes could complete the header, so a caller can read more and
// call again. h is reset first so no field from an earlier parse survives.
TGzResult ParseGzHeader(const uint8_t* d, size_t len, TGzHeader& h)
{
  h = TGzHeader();
  // The magic is checked on whatever bytes exist, so a one-byte non-gzip file gets gzBadMagic
  // rather than gzTruncated.
  if ((len >= 1 && d[0] != 0x1F) || (len >= 2 && d[1] != 0x8B))
    return gzBadMagic;
  if (len < 10)
    return gzTruncated;
  const uint8_t flags = d[3];
  // The method byte must be deflate.
  if (d[2] != Z_DEFLATED || (flags & kFlagReserved))
    return gzBadHeader;
  h.Flags = flags;
  h.UnixTime = Le32(d + 4);
  h.Os = d[9];
  size_t pos = 10;

  int statedMode = 0;
  if (flags & kFlagExtra) {
    // pos never exceeds len here, so len - pos cannot wrap.
    if (len - pos < 2)
      return gzTruncated;
    const size_t xlen = Le16(d + pos);
    pos += 2;
    if (len - pos < xlen)
      return gzTruncated;
    const uint8_t* x = d + pos;
    size_t left = xlen;
    // Subfields with unknown IDs are skipped, and fewer than 4 leftover bytes are ignored.
    while (left >= 4) {
      const uint16_t id = Le16(x);
      const size_t sublen = Le16(x + 2);
      x += 4;
      left -= 4;
      if (sublen > left)
        return gzBadHeader;
      if (id == kSizeFieldId) {
        if (sublen != 16)
          return gzBadHeader;
        h.CSize = Le64(x);
        h.USize = Le64(x + 8);
        // Sizes above INT64_MAX are refused so later int64_t casts stay non-negative.
        if (h.CSize > uint64_t(INT64_MAX) || h.USize > uint64_t(INT64_MAX))
          return gzBadHeader;
        // A compressed size of 0 is a header whose writer never filled the sizes in.
        h.HasSizes = h.CSize != 0;
        if (!h.HasSizes)
          h.USize = 0;
      } else if (id == kKeyModeFieldId) {
        // The key mode must be exactly 2 bytes and no higher than kmAes256.
        if (sublen != 2 || Le16(x) > kmAes256)
          return gzBadHeader;
        statedMode = Le16(x);
      }
      x += sublen;
      left -= sublen;
    }
    pos += xlen;
  }

  if (flags & kFlagName) {
    // Any length is valid gzip (the header as a whole is bounded by the caller); what we keep
    // is the clean last component, cut to GzMaxNameBytes.
    const void* end = std::memchr(d + pos, 0, len - pos);
    if (!end)
      return gzTruncated;
    const size_t n = size_t(static_cast<const uint8_t*>(end) - (d + pos));
    h.HasName = true;
    // HasName stays true even when cleaning leaves an empty name.
    h.Name = CutToUtf8Bytes(CleanGzName(DecodeName(d + pos, n, h.Os)), GzMaxNameBytes);
    pos += n + 1;
  }
  if (flags & kFlagComment) {
    const void* end = std::memchr(d + pos, 0, len - pos);
    if (!end)
      return gzTruncated;
    // The comment is skipped; only its terminating NUL is located.
    pos = size_t(static_cast<const uint8_t*>(end) - d) + 1;
  }
  if (flags & kFlagHcrc) {
    if (len - pos < 2)
      return gzTruncated;
    // The stored value is the low 16 bits of the CRC32 of every header byte before it.
    if ((crc32_z(0, d, pos) & 0xFFFF) != Le16(d + pos))
      return gzBadHeader;
    pos += 2;
  }
  // KeyMode is -1 for a plain file. An encrypted file without a key-mode subfield gets 0, and a
  // key-mode subfield without the flag is ignored.
  h.KeyMode = (flags & kFlagEncrypted) ? statedMode : -1;
  // The header length, which is the number of bytes to skip before the deflate data.
  h.Size = pos;
  return gzOk;
}

std::vector<uint8_t> BuildGzHeader(const QString& name, uint32_t unixTime, int keyMode)
{
  const QString base = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
  QByteArray stored;
  uint8_t os = GzOsAnsi;
  // CP1252 is used when every character is below U+0100 and converts. Otherwise the name is stored
  // as UTF-8 and the OS byte becomes GzOsUtf8, which DecodeName reads back.
  const bool latin = std::all_of(base.cbegin(), base.cend(), [](QChar c) { return c.unicode() < 0x100; });
  if (!latin || !StringToCp1252(base, stored)) {
    stored = base.toUtf8();
    os = GzOsUtf8;
  }
  // No file name comes close; readers would cut such a name, so it is better left out.
  const bool withName = !stored.isEmpty() && size_t(stored.size()) <= GzMaxNameBytes && !stored.contains('\0');
  if (!withName)
    os = GzOsAnsi;
  const bool encrypted = keyMode >= 0;

  std::vector<uint8_t> h{0x1F, 0x8B, Z_DEFLATED};
  // 10 fixed bytes + 2 for the extra length + 20 + 6 for the subfields + 1 for the name's NUL
  // makes 39, so 40 covers everything but the name bytes.
  h.reserve(40 + size_t(stored.size()));
  // FEXTRA is always set because the size subfield is always written.
  h.push_back(uint8_t(kFlagExtra | (withName ? kFlagName : 0) | (encrypted ? kFlagEncrypted : 0)));
  for (int i = 0; i < 4; ++i)
    h.push_back(uint8_t(unixTime >> (8 * i)));
  // The extra-flags byte stays 0.
  h.push_back(0);
  h.push_back(os);
  // 20 is the size subfield (4-byte head + 16), and 26 adds the key-mode subfield (4 + 2).
  Put16(h, encrypted ? 26 : 20);
  Put16(h, kSizeFieldId);
  Put16(h, 16);
  // These zeros are placeholders. Finish overwrites them through WriteAt(16, ...), and a reader
  // that sees a compressed size of 0 treats the sizes as absent, so an unfinished file still
  // parses.
  h.insert(h.end(), 16, 0);
  if (encrypted) {
    Put16(h, kKeyModeFieldId);
    Put16(h, 2);
    Put16(h, uint16_t(keyMode));
  }
  if (withName) {
    h.insert(h.end(), stored.cbegin(), stored.cend());
    h.push_back(0);
  }
  return h;
}

// ---------------------------------------------------------------------------------------------

TGzWriter::TGzWriter(TByteSink& dest, TCrypt* crypt, int level)
  : FDest(dest), FCrypt(crypt), FLevel(level), FData(dest, crypt, kBufSize)
{
}

TGzWriter::~TGzWriter() = default;

// A crypt error asks FData for the specific crypt failure.
TGzResult TGzWriter::Failure(TDeflateSinkResult r) const
{
  switch (r) {
  case dsOk: return gzOk;
  case dsWriteError: return gzWriteError;
  case dsCompressError: return gzCompressError;
  case dsCryptError: return FromCrypt(FData.CryptFailure());
  }
  return gzCompressError;
}

TGzResult TGzWriter::Begin(const QString& name, uint32_t unixTime)
{
  // FBegun is set before anything is written, so Begin runs at most once, even if it fails.
  if (FBegun)
    return gzCompressError;
  FBegun = true;
  const std::vector<uint8_t> header = BuildGzHeader(name, unixTime, FCrypt ? FCrypt->KeyMode() : -1);
  if (!FDest.Write(header.data(), header.size()))
    return gzWriteError;
  if (const TDeflateSinkResult r = FData.Begin(true, FLevel))
    return Failure(r);
  // Only a fully successful Begin allows Write and Finish.
  FStarted = true;
  return gzOk;
}

TGzResult TGzWriter::Write(const uint8_t* data, size_t len)
{
  if (!FStarted)
    return gzCompressError;
  return Failure(FData.Write(data, len));
}

TGzResult TGzWriter::Finish()
{
  if (!FStarted)
    return gzCompressError;
  // Cleared first, so a second Finish fails even when this one did not complete.
  FStarted = false;
  if (const TDeflateSinkResult r = FData.Finish())
    return Failure(r);
  uint8_t trailer[kTrailerSize];
  // Encrypted files carry CRC 0: the authentication code covers their data.
  PutLe(trailer, FCrypt ? 0 : FData.Crc(), 4);
  // ISIZE holds the size modulo 2^32: 5 GiB of data stores 1 GiB.
  PutLe(trailer + 4, FData.UncompressedSize() & 0xFFFFFFFFu, 4);
  if (!FDest.Write(trailer, sizeof trailer))
    return gzWriteError;
  uint8_t sizes[16];
  PutLe(sizes, FData.CompressedSize(), 8);
  PutLe(sizes + 8, FData.UncompressedSize(), 8);
  // Patches the placeholder sizes at byte 16 (10 fixed bytes, 2 for the extra length, 4 for the
  // subfield head). This needs a sink that can write at an offset after appending.
  return FDest.WriteAt(16, sizes, sizeof sizes) ? gzOk : gzWriteError;
}

// ---------------------------------------------------------------------------------------------

TGzReader::TGzReader(TByteSource& source, TCrypt* crypt)
  : FSource(source), FCrypt(crypt), FData(kBufSize, true)
{
}

TGzReader::~TGzReader() = default;

// Makes the error sticky: later Read calls return FError without touching the source.
TGzResult TGzReader::Fail(TGzResult r)
{
  FState = stFailed;
  FError = r;
  return r;
}

TGzResult TGzReader::Failed(TInflateResult r)
{
  switch (r) {
  case irOk: return gzOk;
  case irReadError: return Fail(gzReadError);
  case irTruncated: return Fail(gzTruncated);
  case irDamaged: return Fail(gzCorrupt);
  case irCryptError: return Fail(FromCrypt(FData.CryptFailure()));
  }
  return Fail(gzReadError);
}

// Works only on a reader that has never been opened. A negative FSize means the source length is
// unknown. FFirst keeps the first header even when StartMember fails, and GetGzFileInfo relies on
// that.
TGzResult TGzReader::Open()
{
  if (FState != stClosed)
    return gzReadError;
  FData.Attach(FSource);
  FSize = FSource.Size();
  const TGzResult r = StartMember(true);
  FFirst = FHdr;
  return r;
}

TGzResult TGzReader::StartMember(bool first)
{
  TGzResult r;
  // Windows of 4096, 16384, 65536 and so on, capped at GzMaxHeaderBytes. Only gzTruncated asks for
  // a wider window.
  for (size_t want = 4096;; want = std::min(want * 4, GzMaxHeaderBytes)) {
    if (const TInflateResult ir = FData.Fill(want))
      return Failed(ir);
    const size_t avail = FData.Avail();
    r = ParseGzHeader(FData.Data(), avail, FHdr);
    if (r != gzTruncated)
      break;
    // Fewer bytes than requested means the file ends inside the header.
    if (avail < want)
      return Fail(gzTruncated);
    // A header that is still incomplete at the largest window is refused as invalid.
    if (want >= GzMaxHeaderBytes)
      return Fail(gzBadHeader);
  }
  if (r != gzOk)
    return Fail(first ? r : r == gzBadMagic ? gzCorrupt : r); // data after the last member
  if (!first && FHdr.Encrypted())
    return Fail(gzBadHeader); // encrypted files have exactly one member
  FData.Skip(FHdr.Size);
  FMemberStart = FData.Offset();
  const bool sizeKnown = FSize >= 0;
  // The bytes from the member's data to the end of the file, or 0 when the length is unknown.
  const uint64_t rest = sizeKnown && uint64_t(FSize) >= FMemberStart ? uint64_t(FSize) - FMemberStart : 0;
  // With FSize 100, member start 20 and CSize 73, only 7 bytes would remain for the 8-byte
  // trailer, so the member is truncated.
  if (FHdr.HasSizes && sizeKnown && (FHdr.CSize > rest || rest - FHdr.CSize < kTrailerSize))
    return Fail(gzTruncated);

  TCrypt* crypt = nullptr;
  int64_t payload = -1; // a plain member ends where its deflate stream does
  if (FHdr.Encrypted()) {
    if (!FCrypt || !FCrypt->HasPassword())
      return Fail(gzNoKey);
    // The encrypted container is the AES header, the ciphertext and the MAC, all before the
    // trailer.
    uint64_t containerLen;
    if (FHdr.HasSizes)
      containerLen = FHdr.CSize;
    else if (!sizeKnown)
      return Fail(gzBadHeader); // without the sizes only the file length can tell where the data ends
    else if (rest < kTrailerSize)
      return Fail(gzTruncated);
    else
      containerLen = rest - kTrailerSize;
    // The container must at least hold the smallest AES header plus the MAC.
    if (containerLen < uint64_t(AesHeaderSize(kmAes128) + AesMacSize))
      return Fail(gzTruncated);
    // Offers enough bytes for the largest AES header without reaching into the MAC.
    const size_t headLen = size_t(std::min<uint64_t>(AesMaxHeaderSize, containerLen - AesMacSize));
    if (const TInflateResult ir = FData.Need(headLen))
      return Failed(ir);
    const TCryptResult cr = FCrypt->BeginDecrypt(FData.Data(), headLen, FHdr.KeyMode);
    if (cr != crOk)
      return Fail(FromCrypt(cr));
    // The real AES header size is known only after BeginDecrypt has read it.
    const size_t header = size_t(FCrypt->HeaderSize());
    if (containerLen < header + AesMacSize)
      return Fail(gzTruncated);
    FData.Skip(header);
    crypt = FCrypt;
    payload = int64_t(containerLen - header - AesMacSize);
  }
  // The last argument is the expected uncompressed size, or -1 when the header has none.
  FData.Begin(crypt, true, payload, FHdr.HasSizes ? int64_t(FHdr.USize) : -1);
  ++FMembers;
  FState = stData;
  return gzOk;
}

// After FData.Finish(kTrailerSize) succeeds, the trailer is read directly from FData.Data().
TGzResult TGzReader::EndMember()
{
  if (const TInflateResult r = FData.Finish(kTrailerSize))
    return Failed(r);
  const uint64_t out = FData.Produced();
  if (FHdr.Encrypted()) {
    // The trailer's CRC is 0 in encrypted files; the authentication code covers the data.
    FData.Skip(kTrailerSize);
    if (FHdr.HasSizes && out != FHdr.USize)
      return Fail(gzCorrupt);
  } else {
    const uint32_t crc = Le32(FData.Data());
    const uint32_t isize = Le32(FData.Data() + 4);
    // Measured before the trailer is skipped, so it counts only compressed bytes, as CSize does.
    const uint64_t consumed = FData.Offset() - FMemberStart;
    FData.Skip(kTrailerSize);
    // isize is compared with the low 32 bits of the output.
    if (crc != FData.Crc() || isize != uint32_t(out))
      return Fail(gzCorrupt);
    if (FHdr.HasSizes && (consumed != FHdr.CSize || out != FHdr.USize))
      return Fail(gzCorrupt);
  }
  // crc32_combine joins this member's CRC onto the running one using this member's output length,
  // giving one CRC over all members.
  FCrc = FMembers == 1 ? FData.Crc() : uint32_t(crc32_combine(FCrc, FData.Crc(), z_off_t(out)));
  FState = stNextMember;
  return gzOk;
}

// Consumes everything up to the end of the source. Returns gzOk only if every remaining byte is
// zero.
TGzResult TGzReader::SkipZeroPadding()
{
  for (;;) {
    if (const TInflateResult r = FData.Fill(1))
      return Failed(r);
    const size_t avail = FData.Avail();
    if (avail == 0)
      return gzOk;
    const uint8_t* p = FData.Data();
    if (std::any_of(p, p + avail, [](uint8_t b) { return b != 0; }))
      return Fail(gzCorrupt); // zeros and then something else: not padding
    FData.Skip(avail);
  }
}

TGzResult TGzReader::Read(uint8_t* out, size_t cap, size_t& produced)
{
  // Returns gzOk with produced 0 only at the end of the data, so callers loop until that happens.
  produced = 0;
  if (FState == stFailed)
    return FError;
  // cap 0 is refused because produced 0 would then look like the end of the data.
  if (FState == stClosed || cap == 0)
    return gzReadError;
  while (produced == 0) {
    if (FState == stDone)
      return gzOk;
    if (FState == stNextMember) {
      if (const TInflateResult r = FData.Fill(1))
        return Failed(r);
      // No member starts with a zero byte: this is the padding of a tape or block-device image.
      if (FData.Avail() == 0 || FData.Data()[0] == 0) {
        // SkipZeroPadding records its failure through Fail, so FError holds it.
        if (SkipZeroPadding() != gzOk)
          return FError;
        FState = stDone;
        return gzOk;
      }
      // The authentication code vouches for one member only; anything appended is not ours.
      if (FFirst.Encrypted())
        return Fail(gzCorrupt);
      if (StartMember(false) != gzOk)
        return FError;
      continue;
    }
    const TInflateResult r = FData.Read(out, cap, produced);
    // FTotal also counts bytes produced by a call that then fails.
    FTotal += produced;
    if (r != irOk)
      return Failed(r);
    // The trailer is checked as soon as the read that ended the member returns, before any data
    // past it.
    if (FData.Ended() && EndMember() != gzOk)
      return FError;
  }
  return gzOk;
}

// ---------------------------------------------------------------------------------------------

bool GetGzFileInfo(const QString& fileName, TGzFileInfo& info)
{
  // Returns false when the file cannot be opened, is a folder or has an invalid first header. An
  // encrypted file still reports, because gzNoKey is accepted.
  info = TGzFileInfo();
  // Only the head and the last bytes are read: no read-ahead advice.
  std::unique_ptr<TZipStream> file;
  try {
    file = std::make_unique<TZipStream>(fileName, fmOpenRead | fmShareDenyNone);
  } catch (const EExtFileStreamError&) {
    return false;
  }
  TFileData data;
  if (!GetFileData(file->Handle(), fileName, data) || (data.FileAttr & faDirectory))
    return false;
  // The size comes from statx on the same open descriptor.
  TFdSource source(*file, data.FileSize);
  TGzReader reader(source, nullptr);
  const TGzResult r = reader.Open();
  // Only a gzip file whose first header parses yields any information.
  if (r != gzOk && r != gzNoKey)
    return false;
  const TGzHeader& h = reader.Header();
  info.Filename = h.Name;
  info.UnixTime = h.UnixTime;
  info.Encrypted = h.Encrypted();
  info.EncMode = h.KeyMode;
  if (h.HasSizes) {
    info.CSize = int64_t(h.CSize);
    info.USize = int64_t(h.USize);
  } else {
    // Without stored sizes, a 1000-byte file with a 20-byte header gives CSize 972. USize is then
    // the 32-bit value in the last four bytes of the file.
    const int64_t size = data.FileSize;
    info.CSize = std::max<int64_t>(0, size - int64_t(h.Size) - int64_t(kTrailerSize));
    uint8_t isize[4];
    int64_t got = 0;
    if (size >= 4 && file->ReadAt(uint64_t(size - 4), isize, 4, got) == 0 && got == 4)
      info.USize = Le32(isize);
  }
  // Linux has only the read-only attribute to offer; archive is what a fresh file carries.
  info.Attr = uint16_t(0x20 | (data.FileAttr & faReadOnly));
  return true;
}
