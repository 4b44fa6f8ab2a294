/*
 * Reads ZIP archives that may be split into several segment files, or held as spans of memory, and
 * lists or extracts their members. ReadEntries finds the end records and the optional Zip64
 * records to fill FLayout. It then walks the central directory into FList through a bounded
 * buffer, and CheckOverlaps rejects members whose data overlap. Decode must run after a successful
 * directory read, because TZipSpan bounds every read by FLayout. Decode checks the local header,
 * removes AES encryption, stores or inflates the data into a TByteSink, and verifies the size, MAC
 * and CRC. The int-returning methods give a code plus a detail text, and the void ones throw
 * EZipError through Raise.
 */
#include "ZipRead.h"

#include "ExtFileStream.h"
#include "FileErrors.h"
#include "LangUtils.h"
#include "PathUtils.h"
#include "RawInflate.h"
#include "ZipOutput.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <unistd.h>

namespace {

// Used when the caller gives a buffer size below 1; any other size is clamped between 4096 bytes
// and kMaxBufSize.
constexpr size_t kDefaultBufSize = 0x80000;
constexpr size_t kMaxBufSize = size_t(64) << 20;
// Deflate codes a 258-byte match in two bits at best, so no stream inflates by more.
constexpr uint64_t kMaxDeflateRatio = 1032;
// The longest central header: fixed part plus name, extra field and comment.
constexpr size_t kMaxCentralRecord = ZipCentralSize + 3 * 0xFFFF;
// The directory buffer is this chunk plus one longest record, so after compaction a whole record
// always fits.
constexpr size_t kDirChunk = size_t(1) << 20;
// Split archives beyond this many segments do not exist; the number is a damaged field.
constexpr uint32_t kMaxSegments = 0xFFFF;

// Reads up to `len` bytes at an absolute position without moving the file offset, and retries
// after EINTR. Each call is capped at 0x7FFFF000 bytes. Returns the byte count, which is short at
// end of file, or -1 on error with errno left by pread.
int64_t PreadAll(int fd, uint64_t pos, void* buf, size_t len)
{
  size_t done = 0;
  while (done < len) {
    const ssize_t n = ::pread(fd, static_cast<char*>(buf) + done, std::min<size_t>(len - done, 0x7FFFF000),
                              off_t(pos + done));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return -1;
    // End of file: the short count lets callers tell a truncated file from an I/O error.
    if (n == 0)
      break;
    done += size_t(n);
  }
  return int64_t(done);
}

// Sets the translated reason and returns ceCorrupt, so callers can write `return Corrupt(...)`.
int Corrupt(QString& detail, const char* why)
{
  detail = svTr(why);
  return ceCorrupt;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Segments

struct TZipFileSegments::TOpen {
  uint32_t Disk;
  std::unique_ptr<TZipStream> Stream;
  // Size is taken once when the segment is opened, and TZipSpan bounds its reads by it.
  int64_t Size;
};

// Opens the main file at once; it serves whatever disk number equals FLast. An open failure throws
// EExtFileStreamError out of the constructor.
TZipFileSegments::TZipFileSegments(const QString& zipName) : FZipName(zipName)
{
  auto s = std::make_unique<TZipStream>(zipName, fmOpenRead | fmShareDenyWrite);
  const int64_t size = s->Size();
  FMain.reset(new TOpen{0, std::move(s), size});
}

TZipFileSegments::~TZipFileSegments() = default;

// The last disk keeps the archive's own name, and earlier disks take a two-digit extension: disk 0
// gives "z01", disk 9 gives "z10", and disk 99 gives "z100".
QString TZipFileSegments::SegmentName(const QString& zipName, uint32_t disk, uint32_t last)
{
  if (disk >= last)
    return zipName;
  return ChangeExtension(zipName, QStringLiteral("z%1").arg(disk + 1, 2, 10, QLatin1Char('0')));
}

QString TZipFileSegments::Name(uint32_t disk) const
{
  return SegmentName(FZipName, disk, FLast);
}

// Keeps at most one segment other than the last one open. Asking for another segment closes the
// cached one first. Returns null with FError set for a disk beyond FLast or for a file that fails
// to open.
TZipFileSegments::TOpen* TZipFileSegments::Open(uint32_t disk)
{
  if (disk == FLast)
    return FMain.get();
  if (disk > FLast) {
    FError = SvFormat("The archive has no segment %u", {disk + 1});
    return nullptr;
  }
  if (FOther && FOther->Disk == disk)
    return FOther.get();
  // Resetting before the open keeps only one extra handle at a time, and leaves FOther empty if
  // the open throws.
  FOther.reset();
  try {
    auto s = std::make_unique<TZipStream>(Name(disk), fmOpenRead | fmShareDenyWrite);
    const int64_t size = s->Size();
    FOther.reset(new TOpen{disk, std::move(s), size});
  } catch (const EExtFileStreamError& e) {
    FError = e.Message();
    return nullptr;
  }
  return FOther.get();
}

// -1 means the segment cannot be opened; TZipSpan turns that into ceNextSegment.
int64_t TZipFileSegments::Size(uint32_t disk)
{
  const TOpen* o = Open(disk);
  return o ? o->Size : -1;
}

int64_t TZipFileSegments::ReadAt(uint32_t disk, uint64_t pos, void* buf, size_t len)
{
  TOpen* o = Open(disk);
  if (!o)
    return -1;
  // A short count is passed back unchanged; only a failing pread sets FError.
  const int64_t n = PreadAll(o->Stream->Handle(), pos, buf, len);
  if (n < 0)
    FError = SvFormat("Error reading from \"%s\". %s", {Name(disk), SystemMessage(errno)});
  return n;
}

// Closes only the cached earlier segment; the main file stays open.
void TZipFileSegments::Release()
{
  FOther.reset();
}

// The last span always serves disk FLast, and an earlier disk maps to its own index only if that
// index is not the back element. With two spans and FLast 5, disk 0 gives FSpans[0], while disk 1
// gives null because 1 + 1 < 2 fails.
const TZipMemorySegments::TSpan* TZipMemorySegments::Span(uint32_t disk) const
{
  if (FSpans.empty() || disk > FLast)
    return nullptr;
  if (disk == FLast)
    return &FSpans.back();
  return disk + 1 < FSpans.size() ? &FSpans[disk] : nullptr;
}

int64_t TZipMemorySegments::Size(uint32_t disk)
{
  const TSpan* s = Span(disk);
  return s ? int64_t(s->Size) : -1;
}

// Copies from memory, clipped at the span's end; a position at or past the end reads 0 bytes.
int64_t TZipMemorySegments::ReadAt(uint32_t disk, uint64_t pos, void* buf, size_t len)
{
  const TSpan* s = Span(disk);
  if (!s)
    return -1;
  if (pos >= s->Size)
    return 0;
  const size_t n = std::min<uint64_t>(len, s->Size - pos);
  std::memcpy(buf, s->Data + pos, n);
  return int64_t(n);
}

QString TZipMemorySegments::Name(uint32_t disk) const
{
  return QStringLiteral("segment %1").arg(disk + 1);
}

QString TZipMemorySegments::ErrorText() const
{
  return svTr("The segment is missing");
}

// ---------------------------------------------------------------------------------------------
// Reading across segments: member data runs on at the start of the next segment until the
// central directory begins; the directory runs on until the end records.

class TZipSpan {
public:
  // rgData reads member data, which may not reach the central directory; rgDirectory reads the
  // directory, which may not reach the end records.
  enum TRegion { rgData, rgDirectory };
  TZipSpan(TZipSegments& segments, const TZipRead::TLayout& layout, TRegion region, uint32_t disk, uint64_t pos)
    : FSeg(segments), FLayout(layout), FRegion(region), FDisk(disk), FPos(pos)
  {
  }

  // Reads exactly `len` bytes (buf null: skips them). 0 or a composed code.
  int Read(uint8_t* buf, uint64_t len, QString& detail)
  {
    while (len) {
      // FLimit -1 means no bound has been computed yet, so the first pass keeps the starting disk
      // and position. Reaching a bound later moves to position 0 of the next disk.
      if (FLimit < 0 || FPos >= uint64_t(FLimit)) {
        if (FLimit >= 0) {
          ++FDisk;
          FPos = 0;
        }
        const int r = Limit(detail);
        if (r)
          return r;
        continue;
      }
      // A read is split at the segment bound. With a limit of 1000, FPos 990 and len 30, 10 bytes
      // come from this disk and the other 20 from the next disk, starting at 0.
      const uint64_t n = std::min<uint64_t>(len, uint64_t(FLimit) - FPos);
      if (buf) {
        const int64_t got = FSeg.ReadAt(FDisk, FPos, buf, size_t(n));
        if (got < 0) {
          detail = FSeg.ErrorText();
          return ceRead;
        }
        // The file ended before the size recorded when it was opened.
        if (uint64_t(got) < n) {
          detail = SvFormat("\"%s\" is shorter than its size", {FSeg.Name(FDisk)});
          return ceRead;
        }
        // A null buffer skips bytes: only the position moves.
        buf += n;
      }
      FPos += n;
      len -= n;
    }
    return ceSuccess;
  }

private:
  // Computes how far the current disk may be read. Data may not go past CdOffset on CdDisk, nor
  // onto any later disk. The directory may not go past RecordsPos on the last disk. A segment that
  // cannot be opened gives ceNextSegment rather than a plain read error.
  int Limit(QString& detail)
  {
    if (FDisk > FLayout.Last) {
      detail = svTr("The data runs past the end of the archive");
      return ceRead;
    }
    if (FRegion == rgData && FDisk > FLayout.CdDisk) {
      detail = svTr("The member data runs into the central directory");
      return ceCorrupt;
    }
    const int64_t size = FSeg.Size(FDisk);
    if (size < 0) {
      detail = FSeg.ErrorText();
      return ceNextSegment;
    }
    int64_t limit = size;
    if (FRegion == rgData && FDisk == FLayout.CdDisk)
      limit = std::min<int64_t>(size, int64_t(FLayout.CdOffset));
    else if (FRegion == rgDirectory && FDisk == FLayout.Last)
      limit = std::min<int64_t>(size, int64_t(FLayout.RecordsPos));
    // A position equal to the bound is allowed, and the next Read step moves to the following
    // disk. A position beyond it means the start already lies inside the forbidden region.
    if (FPos > uint64_t(limit)) {
      detail = FRegion == rgData ? svTr("The member data runs into the central directory")
                                 : svTr("The central directory runs into the end records");
      return ceCorrupt;
    }
    FLimit = limit;
    return ceSuccess;
  }

  TZipSegments& FSeg;
  const TZipRead::TLayout& FLayout;
  TRegion FRegion;
  uint32_t FDisk;
  uint64_t FPos;
  // Readable end of the current disk, or -1 before the first call to Limit.
  int64_t FLimit = -1;
};

// ---------------------------------------------------------------------------------------------

TZipRead::TZipRead(const QString& zipName, const QString& password, int keyMode, int bufSize)
  : TZipRead(std::make_unique<TZipFileSegments>(zipName), zipName, nullptr, bufSize)
{
  // Runs after the delegated constructor has stored a null crypt object, so an owned one is built
  // here.
  InitEncryption(password, keyMode);
}

// A crypt object supplied from outside (FCrypt set, FOwnCrypt empty) is kept unchanged. Otherwise
// an owned TEncryption is built for a nonempty password, and an empty password leaves FCrypt null.
void TZipRead::InitEncryption(const QString& password, int keyMode)
{
  if (FCrypt && !FOwnCrypt)
    return;
  FOwnCrypt.reset();
  if (!password.isEmpty())
    FOwnCrypt = std::make_unique<TEncryption>(password, keyMode, uint32_t(FBufSize));
  FCrypt = FOwnCrypt.get();
}

// Examples: a bufSize of 100 becomes 4096, 0 or a negative value gives kDefaultBufSize, and 1 <<
// 30 becomes 64 MiB.
TZipRead::TZipRead(std::unique_ptr<TZipSegments> segments, const QString& zipName, TCrypt* crypt, int bufSize)
  : FZipName(zipName), FSegments(std::move(segments)), FCrypt(crypt),
    FBufSize(bufSize < 1 ? kDefaultBufSize : std::clamp<size_t>(size_t(bufSize), 4096, kMaxBufSize))
{
}

TZipRead::~TZipRead() = default;

void TZipRead::Raise(const QString& message, int code, const QString& detail) const
{
  // The error code is combined with eoZip, so EZipError carries both the area and the specific
  // code.
  throw EZipError(message, eoZip | code, detail);
}

QString TZipRead::Filename(int index) const
{
  return index >= 0 && index < Count() ? FList[size_t(index)].DisplayName : QString();
}

bool TZipRead::IsEncrypted(int index) const
{
  return index >= 0 && index < Count() && FList[size_t(index)].Encrypted();
}

int TZipRead::IndexOf(const QString& name) const
{
  // Built lazily on first lookup and emptied by ClearFileList. Names at indexes 2 and 5 are
  // inserted as 5, then 2, so the value 2 overwrites 5 and remains.
  if (FIndex.isEmpty() && !FList.empty()) {
    FIndex.reserve(qsizetype(FList.size()));
    // The first of equal names wins, as a search from the start would find it.
    for (int i = Count() - 1; i >= 0; --i)
      FIndex.insert(FList[size_t(i)].DisplayName, i);
  }
  return FIndex.value(name, -1);
}

void TZipRead::ClearFileList()
{
  FList.clear();
  FIndex.clear();
}

int TZipRead::ReadEntries(const TZipDirCallback& callback, uint64_t maxEntries, QString& detail)
{
  // A fresh read starts with an empty list and a cleared encrypted-name flag.
  ClearFileList();
  FEncNames = false;
  const int r = ReadList(callback, maxEntries, detail);
  // Releasing after the directory read frees the earlier segment handle whether the read succeeded
  // or not.
  FSegments->Release();
  if (r != ceSuccess)
    ClearFileList();
  return r;
}

void TZipRead::ReadDirectory(const TZipDirCallback& callback)
{
  QString detail;
  const int r = ReadEntries(callback, UINT64_MAX, detail);
  if (r != ceSuccess)
    Raise(SvFormat("Error reading from \"%s\"", {FZipName}), r, detail);
}

int TZipRead::ReadEndRecords(QString& detail)
{
  TZipSegments& seg = *FSegments;
  // Only the main file is known at this point, so it is treated as disk 0 until the records give
  // the real count.
  seg.SetLast(0);
  const int64_t size = seg.Size(0);
  if (size < 0) {
    detail = seg.ErrorText();
    return ceRead;
  }
  if (size < ZipEndSize) {
    detail = svTr("The end of central directory record is missing");
    return ceZipSignature;
  }
  // The end record sits at the very end unless an archive comment follows it; only then is
  // the longest possible comment searched.
  std::vector<uint8_t> tail;
  uint64_t tailPos = 0;
  int64_t at = -1;
  // The first pass reads only room for the end record and a Zip64 locator. The second pass widens
  // to the longest archive comment, and both are clipped to the file size.
  for (const int64_t span : {int64_t(ZipEndSize + Zip64LocatorSize), int64_t(ZipEndSize + ZipMaxComment + Zip64LocatorSize)}) {
    const size_t tailLen = size_t(std::min<int64_t>(size, span));
    tail.resize(tailLen);
    tailPos = uint64_t(size) - tailLen;
    if (seg.ReadAt(0, tailPos, tail.data(), tailLen) != int64_t(tailLen)) {
      detail = seg.ErrorText();
      return ceRead;
    }
    for (int64_t i = int64_t(tailLen) - ZipEndSize; i >= 0 && at < 0; --i) {
      const uint8_t* p = tail.data() + i;
      // A candidate counts only if its comment length makes the record end exactly at the end of
      // the tail. The backward search takes the candidate nearest the end, so a stray signature
      // inside a comment is skipped when its length does not fit.
      if (ZipLe32(p) == ZipEndSig && size_t(i) + ZipEndSize + ZipLe16(p + 20) == tailLen)
        at = i;
    }
    // Once the tail already covers the whole file, a wider pass would read the same bytes.
    if (at >= 0 || tailLen == uint64_t(size))
      break;
  }
  if (at < 0) {
    detail = svTr("The end of central directory record is missing");
    return ceZipSignature;
  }
  const uint8_t* e = tail.data() + at;
  const uint64_t endPos = tailPos + uint64_t(at);
  uint32_t thisDisk = ZipLe16(e + 4), cdDisk = ZipLe16(e + 6);
  uint64_t total = ZipLe16(e + 10), cdSize = ZipLe32(e + 12), cdOffset = ZipLe32(e + 16);
  // Start of the end records on the last disk; the directory must end before this position.
  uint64_t recordsPos = endPos;

  // The locator must lie inside the tail, directly before the end record; a record found nearer
  // the start than the locator size has no locator.
  const uint8_t* loc = at >= Zip64LocatorSize ? e - Zip64LocatorSize : nullptr;
  if (loc && ZipLe32(loc) == Zip64LocatorSig) {
    const uint32_t recDisk = ZipLe32(loc + 4);
    const uint64_t recPos = ZipLe64(loc + 8);
    const uint32_t disks = ZipLe32(loc + 16);
    if (disks == 0 || disks > kMaxSegments || recDisk >= disks) {
      detail = svTr("The Zip64 end of central directory locator is damaged");
      return ceZipSignature;
    }
    // From here on the main file answers for the last disk, so an earlier recDisk maps to a
    // segment file.
    seg.SetLast(disks - 1);
    uint8_t rec[Zip64EndSize];
    const int64_t got = seg.ReadAt(recDisk, recPos, rec, sizeof rec);
    if (got < 0) {
      detail = seg.ErrorText();
      // A failure on the main file is a read error; a failure on an earlier disk means that
      // segment could not be opened.
      return recDisk == disks - 1 ? ceRead : ceNextSegment;
    }
    // The 64-bit size field counts the record minus its first 12 bytes, so it must cover at least
    // the fixed part.
    if (got != Zip64EndSize || ZipLe32(rec) != Zip64EndSig || ZipLe64(rec + 4) < Zip64EndSize - 12) {
      detail = svTr("The Zip64 end of central directory record is missing");
      return ceZipSignature;
    }
    thisDisk = ZipLe32(rec + 16);
    cdDisk = ZipLe32(rec + 20);
    total = ZipLe64(rec + 32);
    cdSize = ZipLe64(rec + 40);
    cdOffset = ZipLe64(rec + 48);
    if (thisDisk != disks - 1) {
      detail = svTr("The Zip64 end of central directory locator is damaged");
      return ceZipSignature;
    }
    // On the same disk, the Zip64 record must end before the locator, and the directory bound
    // moves back to the record's start. Otherwise the locator's position bounds the directory on
    // the last disk.
    if (recDisk == thisDisk) {
      if (recPos + Zip64EndSize > endPos - Zip64LocatorSize) {
        detail = svTr("The Zip64 end of central directory locator is damaged");
        return ceZipSignature;
      }
      recordsPos = recPos;
    } else {
      recordsPos = endPos - Zip64LocatorSize;
    }
  } else if (cdSize == Zip32Limit || cdOffset == Zip32Limit || thisDisk == Zip16Limit || cdDisk == Zip16Limit) {
    detail = svTr("The Zip64 end of central directory record is missing");
    return ceZipSignature;
  }
  // An entry count of 0xFFFF without Zip64 records is taken as it stands: that many entries fit
  // the old record.
  if (thisDisk > kMaxSegments || cdDisk > thisDisk) {
    detail = svTr("The segment numbers of the archive are damaged");
    return ceCorrupt;
  }
  seg.SetLast(thisDisk);
  FLayout.Last = thisDisk;
  FLayout.CdDisk = cdDisk;
  FLayout.CdOffset = cdOffset;
  FLayout.CdSize = cdSize;
  FLayout.RecordsPos = recordsPos;
  FNumSeg = thisDisk;
  FCdOffset = cdOffset;
  FAnnounced = total;

  // The directory must fit between its offset and the end records, and each entry takes at
  // least a fixed header: a damaged count cannot make us allocate or read more.
  uint64_t room;
  // Same disk: the room is recordsPos minus cdOffset. Across disks, the room is the rest of cdDisk
  // after cdOffset, plus whole middle disks until cdSize is reached, plus recordsPos. Example:
  // cdDisk 1 of 1000 bytes with cdOffset 900, disk 2 of 500 bytes, and recordsPos 40 give 100 +
  // 500 + 40 = 640.
  if (cdDisk == thisDisk) {
    room = cdOffset <= recordsPos ? recordsPos - cdOffset : 0;
    if (cdOffset > recordsPos) {
      detail = svTr("The central directory lies beyond the end of the archive");
      return ceCorrupt;
    }
  } else {
    const int64_t first = seg.Size(cdDisk);
    if (first < 0) {
      detail = seg.ErrorText();
      return ceNextSegment;
    }
    room = uint64_t(first) > cdOffset ? uint64_t(first) - cdOffset : 0;
    for (uint32_t d = cdDisk + 1; d < thisDisk && room < cdSize; ++d) {
      const int64_t s = seg.Size(d);
      if (s < 0) {
        detail = seg.ErrorText();
        return ceNextSegment;
      }
      room += uint64_t(s);
    }
    room += recordsPos;
  }
  if (cdSize > room) {
    detail = svTr("The central directory is larger than the archive");
    return ceCorrupt;
  }
  // Every entry needs at least ZipCentralSize bytes, so the count may not exceed cdSize divided by
  // that size.
  if (total > cdSize / ZipCentralSize) {
    detail = SvFormat("The archive claims %s entries, more than its central directory can hold",
                      {QString::number(total)});
    return ceCorrupt;
  }
  return ceSuccess;
}

// The encrypted-name extra field holds an AES header, then the encrypted block, then the MAC. The
// block is a 16-bit length followed by the name bytes. The MAC is checked before the length is
// used. On failure, `r` tells why and `name` is left unchanged.
bool TZipRead::DecryptName(const uint8_t* data, size_t size, int mode, QByteArray& name, TCryptResult& r)
{
  if (size < size_t(AesHeaderSize(kmAes128) + AesMacSize)) {
    r = crTruncated;
    return false;
  }
  // The MAC bytes are excluded from what BeginDecrypt may read; it reports the header size
  // actually used.
  const size_t head = std::min<size_t>(AesMaxHeaderSize, size - AesMacSize);
  r = FCrypt->BeginDecrypt(data, head, mode);
  if (r != crOk)
    return false;
  const size_t hs = size_t(FCrypt->HeaderSize());
  if (size < hs + AesMacSize) {
    r = crTruncated;
    return false;
  }
  std::vector<uint8_t> plain(data + hs, data + size - AesMacSize);
  FCrypt->DecryptBlock(plain.data(), plain.size());
  r = FCrypt->FinishDecrypt(data + size - AesMacSize);
  if (r != crOk)
    return false;
  // A length running past the decrypted bytes counts as truncation.
  const size_t len = plain.size() >= 2 ? ZipLe16(plain.data()) : 0;
  if (plain.size() < 2 || len > plain.size() - 2) {
    r = crTruncated;
    return false;
  }
  name = QByteArray(reinterpret_cast<const char*>(plain.data() + 2), qsizetype(len));
  return true;
}

int TZipRead::ReadList(const TZipDirCallback& callback, uint64_t maxEntries, QString& detail)
{
  int r = ReadEndRecords(detail);
  if (r != ceSuccess)
    return r;
  // maxEntries lets a caller read only the first entries, as GetZipFileInfo does with 1.
  const uint64_t wanted = std::min(FAnnounced, maxEntries);
  // The count has been checked against the directory's bytes in the archive; beyond a million
  // entries the list grows as real entries are read.
  FList.reserve(size_t(std::min<uint64_t>(wanted, 1 << 20)));

  TZipSpan span(*FSegments, FLayout, TZipSpan::rgDirectory, FLayout.CdDisk, FLayout.CdOffset);
  uint64_t unread = FLayout.CdSize;
  // A directory smaller than the buffer is read whole; larger ones in chunks that always hold
  // the longest record.
  const size_t bufLen = size_t(std::min<uint64_t>(FLayout.CdSize, kDirChunk + kMaxCentralRecord));
  // At least one byte is allocated, so an empty directory still gets a valid buffer.
  const std::unique_ptr<uint8_t[]> buf(new uint8_t[std::max<size_t>(bufLen, 1)]);
  size_t pos = 0, fill = 0;
  // Makes `n` bytes of the directory available at buf[pos].
  auto need = [&](size_t n) -> int {
    if (fill - pos >= n)
      return ceSuccess;
    // Moves unconsumed bytes to the front, then tops up with as much as both the remaining
    // directory and the free buffer space allow.
    std::memmove(buf.get(), buf.get() + pos, fill - pos);
    fill -= pos;
    pos = 0;
    const uint64_t want = std::min<uint64_t>(unread, bufLen - fill);
    // Even all the remaining directory bytes cannot supply `n`, so the record overhangs the
    // directory's end.
    if (fill + want < n) {
      detail = svTr("A central directory entry runs past the end of the directory");
      return ceCorrupt;
    }
    const int rr = span.Read(buf.get() + fill, want, detail);
    if (rr)
      return rr;
    fill += size_t(want);
    unread -= want;
    return ceSuccess;
  };

  for (uint64_t index = 0; index < wanted; ++index) {
    if ((r = need(ZipCentralSize)))
      return r;
    const uint8_t* p = buf.get() + pos;
    if (ZipLe32(p) != ZipCentralSig) {
      detail = SvFormat("Entry %u of the central directory has no valid signature", {unsigned(index + 1)});
      return ceZipSignature;
    }
    TPkHeader h;
    h.MadeBy = ZipLe16(p + 4);
    h.PkVersion = ZipLe16(p + 6);
    h.GpFlag = ZipLe16(p + 8);
    h.CompMethod = ZipLe16(p + 10);
    h.TimeStamp = ZipLe32(p + 12);
    h.CRC = ZipLe32(p + 16);
    uint64_t csize = ZipLe32(p + 20), usize = ZipLe32(p + 24);
    const size_t nameLen = ZipLe16(p + 28), extraLen = ZipLe16(p + 30), commentLen = ZipLe16(p + 32);
    uint32_t disk = ZipLe16(p + 34);
    const uint32_t extAttr = ZipLe32(p + 38);
    uint64_t offset = ZipLe32(p + 42);
    // Methods are checked before the variable part is read; AES entries name their real method in
    // the AES extra field.
    if (h.CompMethod != zmStored && h.CompMethod != zmDeflate && h.CompMethod != zmAes) {
      detail = SvFormat("Compression method %u is not supported", {unsigned(h.CompMethod)});
      return ceFormat;
    }
    // At most ZipCentralSize + 3 * 0xFFFF bytes, which is kMaxCentralRecord, so need() can always
    // fit it.
    const size_t recLen = ZipCentralSize + nameLen + extraLen + commentLen;
    if ((r = need(recLen)))
      return r;
    p = buf.get() + pos;
    const uint8_t* name = p + ZipCentralSize;
    const uint8_t* extra = name + nameLen;

    bool bad = false, seen64 = false, seenAes = false;
    const uint8_t* encName = nullptr;
    size_t encNameLen = 0;
    const bool extrasOk = ForEachZipExtra(extra, extraLen, [&](uint16_t id, const uint8_t* x, size_t n) {
      if (id == ZipExtraZip64) {
        if (seen64) {
          bad = true;
          return;
        }
        seen64 = true;
        // Only the fields stored as all ones are present, in this order.
        size_t at = 0;
        // Reads the next field and sets `bad` when the extra field is too short. Fields come in
        // the order usize, csize, offset, disk. If only csize and offset are all ones, csize comes
        // from bytes 0 to 7 and offset from bytes 8 to 15.
        auto take = [&](uint64_t& v, int bytes) {
          if (at + size_t(bytes) > n) {
            bad = true;
            return;
          }
          v = bytes == 8 ? ZipLe64(x + at) : ZipLe32(x + at);
          at += size_t(bytes);
        };
        if (usize == Zip32Limit)
          take(usize, 8);
        if (csize == Zip32Limit)
          take(csize, 8);
        if (offset == Zip32Limit)
          take(offset, 8);
        if (disk == Zip16Limit) {
          uint64_t d = 0;
          take(d, 4);
          disk = uint32_t(d);
        }
      } else if (id == ZipExtraAes) {
        if (seenAes) {
          bad = true;
          return;
        }
        seenAes = true;
        // A failed parse leaves EncMode 0, which the check below rejects for AES entries.
        if (!ParseAesExtra(x, n, h.EncVers, h.EncMode, h.EncMeth))
          h.EncMode = 0;
      } else if (id == ZipExtraEncName) {
        // If this field appears more than once, the last one is used.
        encName = x;
        encNameLen = n;
      }
    });
    if (!extrasOk || bad) {
      detail = SvFormat("The extra fields of entry %u are damaged", {unsigned(index + 1)});
      return ceCorrupt;
    }
    if (h.CompMethod == zmAes && (h.EncMode == 0 || (h.EncMeth != zmStored && h.EncMeth != zmDeflate))) {
      detail = SvFormat("Entry %u uses an unsupported AES variant or method", {unsigned(index + 1)});
      return ceFormat;
    }
    // The values are stored in int64_t fields, so anything above INT64_MAX is rejected.
    if (csize > uint64_t(INT64_MAX) || usize > uint64_t(INT64_MAX) || offset > uint64_t(INT64_MAX)
        || disk > FLayout.Last) {
      detail = SvFormat("Entry %u has impossible sizes or offsets", {unsigned(index + 1)});
      return ceCorrupt;
    }

    QByteArrayView stored(name, qsizetype(nameLen));
    QByteArray plain;
    // Without a password, a flagged name is decoded from the stored bytes as they are.
    if (h.GpFlag & zfEncName) {
      FEncNames = true;
      if (FCrypt && FCrypt->HasPassword()) {
        // Starts as truncation, so a missing encrypted-name field is reported that way.
        TCryptResult cr = crTruncated;
        if (!encName || !DecryptName(encName, encNameLen, h.EncMode, plain, cr))
          return CryptFailed(cr, detail);
        stored = plain;
      }
    }
    // The high byte of MadeBy (the host system) is passed on for name decoding.
    const QString decoded = DecodeZipName(stored, h.GpFlag, uint8_t(h.MadeBy >> 8));
    h.DisplayName = ZipDisplayName(decoded);
    h.Attr = uint16_t(extAttr);
    // The record length without the comment, capped to 16 bits.
    h.DirLength = uint16_t(std::min<size_t>(ZipCentralSize + nameLen + extraLen, 0xFFFF));
    h.Segment = disk;
    h.Offset = int64_t(offset);
    h.CSize = int64_t(csize);
    h.USize = int64_t(usize);
    const bool slash = decoded.endsWith(QLatin1Char('/')) || decoded.endsWith(QLatin1Char('\\'));
    // A directory is a name ending in a slash or backslash, or the directory attribute together
    // with zero sizes.
    h.IsDir = slash || ((h.Attr & faDirectory) && usize == 0 && csize == 0);
    h.IsAE2 = h.CompMethod == zmAes && h.EncVers == 2;
    h.Zip64 = usize >= Zip32Limit || csize >= Zip32Limit || offset >= Zip32Limit;
    // The position moves on before the callback, but an entry the callback rejects is never added
    // to the list.
    pos += recLen;
    if (callback && !callback(int(index), h.DisplayName)) {
      detail = svTr("Terminated by user");
      return ceUserBreak;
    }
    FList.push_back(std::move(h));
  }
  // The overlap check runs only when every announced entry was read; a limited read skips it.
  return wanted == FAnnounced ? CheckOverlaps(detail) : ceSuccess;
}

// Sorts member indexes by segment, then offset. Each member is taken to reach Offset +
// ZipLocalSize + CSize; the local name and extra field would only make it longer. With offset 0
// and CSize 100 the end is 130, so a next member at offset 120 overlaps.
int TZipRead::CheckOverlaps(QString& detail) const
{
  // Members whose data overlap (one stored byte counted many times) are how small archives
  // are made to inflate to huge sizes; a local header needs 30 bytes before the data.
  auto before = [&](uint32_t a, uint32_t b) {
    const TPkHeader &x = FList[a], &y = FList[b];
    return x.Segment != y.Segment ? x.Segment < y.Segment : x.Offset < y.Offset;
  };
  std::vector<uint32_t> order(FList.size());
  for (uint32_t i = 0; i < order.size(); ++i)
    order[i] = i;
  // Writers put the directory in the order of the data, so sorting is rarely needed.
  if (!std::is_sorted(order.begin(), order.end(), before))
    std::sort(order.begin(), order.end(), before);
  for (size_t i = 0; i < order.size(); ++i) {
    const TPkHeader& h = FList[order[i]];
    const uint64_t end = uint64_t(h.Offset) + ZipLocalSize + uint64_t(h.CSize);
    // Data on a disk after CdDisk, or reaching past CdOffset on it, runs into the directory.
    if (h.Segment > FLayout.CdDisk || (h.Segment == FLayout.CdDisk && end > FLayout.CdOffset))
      return Corrupt(detail, "The data of a member runs into the central directory");
    if (i + 1 < order.size()) {
      const TPkHeader& next = FList[order[i + 1]];
      // With offsets sorted, comparing neighbours is enough: if a member overlaps a later one, it
      // also overlaps the next one. Members on different segments are not compared.
      if (next.Segment == h.Segment && end > uint64_t(next.Offset))
        return Corrupt(detail, "The data of two members overlap");
    }
  }
  return ceSuccess;
}

// ---------------------------------------------------------------------------------------------
// Decoding one member

int TZipRead::CryptFailed(TCryptResult r, QString& detail) const
{
  // Kept so callers can read the crypt result; a user break during decryption maps to ceUserBreak.
  FCryptResult = r;
  detail = CryptResultText(r);
  return r == crUserBreak ? ceUserBreak : ceDecrypt;
}

int TZipRead::Decode(const TPkHeader& h, TByteSink& out, QString& detail)
{
  // The cancel flag and crypt result are reset for each member; FCancel is checked after each
  // input block.
  FCancel = false;
  FCryptResult = crOk;
  TZipSpan span(*FSegments, FLayout, TZipSpan::rgData, h.Segment, uint64_t(h.Offset));
  uint8_t local[ZipLocalSize];
  int r = span.Read(local, ZipLocalSize, detail);
  if (r != ceSuccess)
    return r;
  if (ZipLe32(local) != ZipLocalSig) {
    detail = svTr("The local header of the member has no valid signature");
    return ceZipSignature;
  }
  // The local header must agree with the directory on method and encryption bit.
  if (ZipLe16(local + 8) != h.CompMethod || (ZipLe16(local + 6) & zfEncrypted) != (h.GpFlag & zfEncrypted))
    return Corrupt(detail, "The local header does not match the central directory");
  // Skips the local name and extra field using the local lengths, which may differ from the
  // central ones.
  if ((r = span.Read(nullptr, uint64_t(ZipLe16(local + 26)) + ZipLe16(local + 28), detail)))
    return r;

  const bool aes = h.CompMethod == zmAes;
  // An encrypted member that is not AES is unsupported; an AES member without the encryption flag
  // is damaged.
  if (h.Encrypted() != aes) {
    if (!aes) {
      detail = svTr("The member uses an unsupported encryption");
      return ceFormat;
    }
    return Corrupt(detail, "The AES member is not flagged as encrypted");
  }
  uint64_t payload = uint64_t(h.CSize);
  if (aes) {
    if (!FCrypt || !FCrypt->HasPassword())
      return CryptFailed(crNoKey, detail);
    const int hs = AesHeaderSize(h.EncMode);
    if (payload < uint64_t(hs + AesMacSize))
      return Corrupt(detail, "The encrypted member is shorter than its container");
    uint8_t head[AesMaxHeaderSize];
    if ((r = span.Read(head, uint64_t(hs), detail)))
      return r;
    const TCryptResult cr = FCrypt->BeginDecrypt(head, size_t(hs), h.EncMode);
    if (cr != crOk)
      return CryptFailed(cr, detail);
    // With CSize 1000, header size H and MAC size M, H + M bytes are removed and 1000 - H - M
    // bytes of data remain.
    payload -= uint64_t(hs + AesMacSize);
  }
  const uint16_t method = h.DataMethod();
  const uint64_t usize = uint64_t(h.USize);
  // Stored data must match the declared size exactly. Deflate data is bounded by kMaxDeflateRatio:
  // with payload 10, usize 11351 passes, while 11352 / 1032 = 11 > 10 fails.
  if (method == zmStored ? payload != usize : usize / kMaxDeflateRatio > payload)
    return Corrupt(detail, "The member's sizes do not fit its data");

  // Buffers are reused between members and resized only when the size changes.
  if (FIn.size() != FBufSize)
    FIn.resize(FBufSize);
  if (method == zmDeflate) {
    if (FOut.size() != FBufSize)
      FOut.resize(FBufSize);
    if (!FInflater)
      FInflater = std::make_unique<TRawInflater>();
    FInflater->Reset();
  }

  // After damage found in an encrypted member, the authentication code tells whether the data
  // was altered or the member was written wrongly.
  uint64_t left = payload;
  // For AES members, the rest of the payload is decrypted and the MAC checked first. An altered
  // member then fails as a decryption error instead of as damage.
  auto failData = [&](const char* why) -> int {
    if (aes) {
      while (left) {
        const size_t n = size_t(std::min<uint64_t>(left, FBufSize));
        if (const int rr = span.Read(FIn.data(), n, detail))
          return rr;
        FCrypt->DecryptBlock(FIn.data(), n);
        left -= n;
      }
      uint8_t mac[AesMacSize];
      if (const int rr = span.Read(mac, AesMacSize, detail))
        return rr;
      const TCryptResult cr = FCrypt->FinishDecrypt(mac);
      if (cr != crOk)
        return CryptFailed(cr, detail);
    }
    return Corrupt(detail, why);
  };

  uint64_t done = 0;
  uint32_t crc = 0;
  // Stored data has no end marker, so it counts as finished from the start.
  bool finished = method == zmStored;
  if (FOnProgress && !FOnProgress(0, int64_t(usize))) {
    detail = svTr("Terminated by user");
    return ceUserBreak;
  }
  // Runs while payload bytes remain or the deflate stream has not ended; running out of input
  // before the end means truncation.
  while (left || !finished) {
    if (!left)
      return failData("The compressed data ends early");
    const size_t n = size_t(std::min<uint64_t>(left, FBufSize));
    if ((r = span.Read(FIn.data(), n, detail)))
      return r;
    if (aes)
      FCrypt->DecryptBlock(FIn.data(), n);
    left -= n;
    if (method == zmStored) {
      crc = Crc32(crc, FIn.data(), n);
      if (!out.Write(FIn.data(), n))
        return ceWrite;
      done += n;
    } else {
      if (finished)
        return failData("Data follows the end of the compressed stream");
      // At the end of the stream the inflater hands back what it read ahead, so the position
      // can fall below the start of this block.
      std::ptrdiff_t inPos = 0;
      for (;;) {
        // Never inflate past the declared size: one byte more is already damage.
        uint8_t spare;
        // At the declared size the inflater gets a single spare byte, so any further output is
        // caught; before that, room is limited to what is still declared.
        const bool atEnd = done == usize;
        const size_t room = atEnd ? 1 : size_t(std::min<uint64_t>(FBufSize, usize - done));
        uint8_t* dst = atEnd ? &spare : FOut.data();
        const size_t avail = inPos < std::ptrdiff_t(n) ? n - size_t(inPos) : 0;
        std::ptrdiff_t consumed = 0;
        size_t made = 0;
        const TRawInflater::TStatus st =
          FInflater->Inflate(FIn.data() + std::max<std::ptrdiff_t>(inPos, 0), avail, dst, room, consumed, made);
        if (st == TRawInflater::isError)
          return failData("The compressed data is damaged");
        inPos += consumed;
        if (atEnd && made)
          return failData("The member inflates beyond its declared size");
        if (made) {
          crc = Crc32(crc, dst, made);
          if (!out.Write(dst, made))
            return ceWrite;
          done += made;
        }
        // After the stream's end, unconsumed bytes in this block or further payload are trailing
        // data.
        if (st == TRawInflater::isEnd) {
          finished = true;
          if (inPos < std::ptrdiff_t(n) || left)
            return failData("Data follows the end of the compressed stream");
          break;
        }
        // Less output than room and all input consumed: the next block is needed.
        if (made < room && inPos >= std::ptrdiff_t(n))
          break; // all input taken
        // No progress either way would loop for ever, so it counts as damage.
        if (made == 0 && consumed == 0)
          return failData("The compressed data is damaged");
      }
    }
    // Cancellation and the progress callback are checked once per input block.
    if (FCancel || (FOnProgress && !FOnProgress(int64_t(done), int64_t(usize)))) {
      detail = svTr("Terminated by user");
      return ceUserBreak;
    }
  }
  // The MAC is read after all data and checked before the size and CRC checks.
  if (aes) {
    uint8_t mac[AesMacSize];
    if ((r = span.Read(mac, AesMacSize, detail)))
      return r;
    const TCryptResult cr = FCrypt->FinishDecrypt(mac);
    if (cr != crOk)
      return CryptFailed(cr, detail);
  }
  if (done != usize)
    return Corrupt(detail, "The member is shorter than its declared size");
  // AE-2 members carry no CRC: their authentication code covers the data.
  if ((!aes || h.EncVers == 1) && crc != h.CRC)
    return Corrupt(detail, "CRC mismatch");
  return ceSuccess;
}

// Rejects a bad index, and an encrypted member when no password is set, before any output is
// opened.
const TPkHeader* TZipRead::Entry(int index, int& code, QString& detail) const
{
  if (index < 0 || index >= Count()) {
    code = ceRead;
    detail = SvFormat("The archive has no member %d", {index});
    return nullptr;
  }
  const TPkHeader* h = &FList[size_t(index)];
  if (h->Encrypted() && (!FCrypt || !FCrypt->HasPassword())) {
    code = CryptFailed(crNoKey, detail);
    return nullptr;
  }
  code = ceSuccess;
  return h;
}

int TZipRead::ExtractInto(const TPkHeader& h, TZipOutFile& out, const TFileTimestamps* stamps, uint32_t attr,
                          QString& detail)
{
  // A negative free-space value skips the check.
  const int64_t free = out.FreeSpace();
  if (free >= 0 && free < h.USize) {
    detail = SvFormat("The member needs %s bytes, %s are free", {QString::number(h.USize), QString::number(free)});
    FErrorFlag = true;
    return ceDiskFull;
  }
  int r = Decode(h, out, detail);
  if (r == ceWrite) {
    r = WriteFailureCode(out.WriteError());
    detail = SysErrorText(StoredSysError(uint32_t(out.WriteError())));
  }
  if (r != ceSuccess) {
    // Partial output is discarded on any failure; write and disk-full failures also set
    // FErrorFlag.
    out.Discard();
    if (ErrorNumber(r) == erWrite || ErrorNumber(r) == erDiskFull)
      FErrorFlag = true;
    return r;
  }
  TFileTimestamps own;
  // Without given timestamps, the member's DOS time and attributes are used, and the `attr`
  // argument is ignored.
  if (!stamps) {
    own.Valid = DosToFileTime(h.TimeStamp, own.LastWriteTime);
    stamps = &own;
    attr = h.Attr;
  }
  r = out.Commit(*stamps, attr);
  if (r != ceSuccess)
    detail = out.Detail();
  return r;
}

int TZipRead::ExtractFile(int index, const QString& destFilename, const TFileTimestamps* stamps, uint32_t attr,
                          QString& detail)
{
  int r;
  const TPkHeader* h = Entry(index, r, detail);
  if (!h)
    return r;
  TZipOutFile out;
  // The destination is opened first; a nonzero code leaves its detail from the output file.
  if ((r = out.Open(destFilename))) {
    detail = out.Detail();
    return r;
  }
  return ExtractInto(*h, out, stamps, attr, detail);
}

// Timestamp and attribute failures name the destination file; other failures name the archive.
void TZipRead::ExtractToFile(int index, const QString& destFilename)
{
  QString detail;
  const int r = ExtractFile(index, destFilename, nullptr, 0, detail);
  if (r == ceTimestamp)
    Raise(SvFormat("Error setting timestamps of \"%s\"", {destFilename}), r, detail);
  if (r == ceAttributes)
    Raise(SvFormat("Error setting attributes of \"%s\"", {destFilename}), r, detail);
  if (r != ceSuccess)
    Raise(SvFormat("Error reading from \"%s\"", {FZipName}), r, detail);
}

QString TZipRead::ExtractUnder(int index, const QString& destDir)
{
  QString detail, relative;
  int r;
  const TPkHeader* h = index >= 0 && index < Count() ? &FList[size_t(index)] : nullptr;
  // A nonzero result from ZipMemberPath for the member name raises before anything is created.
  if (h && (r = ZipMemberPath(h->DisplayName, relative))) {
    detail = SvFormat("The member name \"%s\" cannot be extracted safely", {h->DisplayName});
    Raise(SvFormat("Error reading from \"%s\"", {FZipName}), r, detail);
  }
  QString path;
  // Directories are created without the password check in Entry; files go through Entry, which
  // also handles an index out of range.
  if (h && h->IsDir) {
    r = TZipOutFile::MakeFolderUnder(destDir, relative, detail);
    path = AddPath(destDir, relative);
  } else if ((h = Entry(index, r, detail))) {
    TZipOutFile out;
    r = out.OpenUnder(destDir, relative);
    detail = out.Detail();
    path = out.Path();
    if (r == ceSuccess)
      r = ExtractInto(*h, out, nullptr, 0, detail);
  }
  if (r == ceTimestamp)
    Raise(SvFormat("Error setting timestamps of \"%s\"", {path}), r, detail);
  if (r == ceAttributes)
    Raise(SvFormat("Error setting attributes of \"%s\"", {path}), r, detail);
  if (r != ceSuccess)
    Raise(SvFormat("Error reading from \"%s\"", {FZipName}), r, detail);
  return path;
}

int TZipRead::ExtractToSink(int index, TByteSink& dest, QString& detail)
{
  int r;
  // A null entry leaves the code Entry set.
  if (const TPkHeader* h = Entry(index, r, detail))
    r = Decode(*h, dest, detail);
  return r;
}

void TZipRead::ExtractToStream(int index, TByteSink& dest)
{
  QString detail;
  const int r = ExtractToSink(index, dest, detail);
  if (r != ceSuccess)
    Raise(SvFormat("Error extracting from \"%s\"", {FZipName}), r, detail);
}

// A missing name returns false instead of throwing; decoding errors still throw.
bool TZipRead::ExtractToStream(const QString& name, TByteSink& dest)
{
  const int index = IndexOf(name);
  if (index < 0)
    return false;
  ExtractToStream(index, dest);
  return true;
}

namespace {

// Compares what a member decodes to with a file, block by block.
class TCompareSink : public TByteSink {
public:
  // Each Write reads the same number of bytes from the file and compares them. A false return
  // makes Decode give ceWrite, and FDiffers or FReadError then tells why.
  explicit TCompareSink(TExtFileStream& file, size_t bufSize) : FFile(file), FBuf(bufSize) {}
  bool Write(const void* buf, size_t len) override
  {
    const uint8_t* p = static_cast<const uint8_t*>(buf);
    while (len) {
      const size_t n = std::min(len, FBuf.size());
      int64_t got = 0;
      if ((FReadError = FFile.Read(FBuf.data(), int64_t(n), got)))
        return false;
      if (size_t(got) != n || std::memcmp(FBuf.data(), p, n) != 0) {
        FDiffers = true;
        return false;
      }
      p += n;
      len -= n;
    }
    return true;
  }
  // Positioned writes are refused.
  bool WriteAt(uint64_t, const void*, size_t) override { return false; }
  bool FDiffers = false;
  int FReadError = 0;

private:
  TExtFileStream& FFile;
  std::vector<uint8_t> FBuf;
};

} // namespace

int TZipRead::CompareFile(int index, const QString& fileName, QString& detail)
{
  int r;
  const TPkHeader* h = Entry(index, r, detail);
  if (!h)
    return r;
  std::unique_ptr<TExtFileStream> file;
  try {
    file = std::make_unique<TExtFileStream>(fileName, fmOpenRead | fmShareDenyNone);
  } catch (const EExtFileStreamError& e) {
    detail = e.Message();
    // A missing file gives ceNotFound; any other open failure gives ceCreate.
    return e.ErrorCode() == ENOENT ? ceNotFound : ceCreate;
  }
  const int64_t size = file->Size();
  // Lengths are compared before decoding, so a size difference gives ceSize instead of ceContent.
  if (size != h->USize) {
    detail = SvFormat("The member has %s bytes, the file %s", {QString::number(h->USize), QString::number(size)});
    return ceSize;
  }
  TCompareSink sink(*file, FBufSize);
  r = Decode(*h, sink, detail);
  // ceWrite from the sink means either a read failure on the file or differing contents.
  if (r == ceWrite && sink.FReadError) {
    detail = SysErrorText(StoredSysError(uint32_t(sink.FReadError)));
    return ceCompareRead;
  }
  if (r == ceWrite && sink.FDiffers) {
    detail = svTr("The contents differ");
    return ceContent;
  }
  return r;
}

void TZipRead::CompareToFile(int index, const QString& fileName)
{
  QString detail;
  const int r = CompareFile(index, fileName, detail);
  if (r != ceSuccess)
    Raise(SvFormat("Error comparing file from \"%s\" to \"%s\"", {FZipName, QFileInfo(fileName).fileName()}), r,
          detail);
}

// ---------------------------------------------------------------------------------------------

int GetZipFileInfo(const QString& zipName, TGzFileInfo& info)
{
  // Returns 2 when the archive cannot be read. Returns 0 for an archive that announces exactly one
  // entry flagged zfOneFile, and 1 for any other archive, including an empty one. Only the first
  // entry is read, so the overlap check is skipped.
  info = TGzFileInfo();
  try {
    TZipRead zip(zipName);
    QString detail;
    if (zip.ReadEntries({}, 1, detail) != ceSuccess)
      return 2;
    // Count comes from the announced total, capped at INT_MAX.
    info.Count = int(std::min<uint64_t>(zip.AnnouncedEntries(), INT_MAX));
    uint32_t attr = 0;
    if (FileGetAttr(zipName, attr, true) == 0)
      info.Attr = uint16_t(attr);
    if (zip.IsEmpty())
      return 1;
    const TPkHeader& h = zip.Directory().front();
    info.Filename = h.DisplayName;
    TFileTime t;
    // A failed or non-positive time gives 0; larger values are capped at UINT32_MAX.
    info.UnixTime = DosToFileTime(h.TimeStamp, t) && t.Sec > 0 ? uint32_t(std::min<int64_t>(t.Sec, UINT32_MAX)) : 0;
    info.Encrypted = h.Encrypted();
    info.EncMode = h.Encrypted() ? h.EncMode : -1;
    info.CSize = h.CSize;
    info.USize = h.USize;
    return info.Count == 1 && (h.GpFlag & zfOneFile) ? 0 : 1;
  } catch (const EExtFileStreamError&) {
    return 2;
  }
}

// Reads the first local header of the first segment: the ".z01" file if it exists, otherwise the
// archive itself. It reports that header's key mode and whether the encrypted-name flag is set.
// Any failure returns false, with keyMode left at -1.
bool ZipHasEncryptedNames(const QString& zipName, int& keyMode)
{
  keyMode = -1;
  const QString first = ChangeExtension(zipName, QStringLiteral("z01"));
  const QString name = QFileInfo::exists(first) ? first : zipName;
  try {
    TZipStream s(name, fmOpenRead | fmShareDenyWrite);
    uint8_t fixed[4 + ZipLocalSize];
    const int64_t got = PreadAll(s.Handle(), 0, fixed, sizeof fixed);
    if (got < int64_t(sizeof fixed))
      return false;
    // The first segment of a split archive may begin with a 4-byte split signature before the
    // local header.
    const size_t skip = ZipLe32(fixed) == ZipSplitSig ? 4 : 0;
    const uint8_t* lh = fixed + skip;
    // The buffer also covers the local name and extra field, whose lengths come from the header
    // just read.
    std::vector<uint8_t> head(ZipLocalSize + size_t(ZipLe16(lh + 26)) + ZipLe16(lh + 28));
    if (PreadAll(s.Handle(), skip, head.data(), head.size()) != int64_t(head.size()))
      return false;
    TZipFileInfo li;
    if (!ParseLocalHeader(head.data(), head.size(), li))
      return false;
    keyMode = li.KeyMode;
    return li.Flag & zfEncName;
  } catch (const EExtFileStreamError&) {
    return false;
  }
}
