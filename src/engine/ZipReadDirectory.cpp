/*
 * Builds the member list of an archive in three steps. ReadEndRecords finds the end record,
 * searching the longest possible comment only when one follows the record. It also follows a Zip64
 * locator and checks that the announced directory fits before the end records. ReadList then reads
 * the central headers in chunks through a TZipSpan, resolves the Zip64 and AES extra fields,
 * decrypts encrypted names and marks members whose names would extract to the same path. Once the
 * whole directory has been read, CheckOverlaps rejects member data that overlaps or runs into the
 * directory.
 */
#include "engine/ZipReadPrivate.h"

#include "engine/ExtFileStream.h"
#include "engine/FileUtils.h"
#include "engine/PathUtils.h"

#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// The longest central header: fixed part plus name, extra field and comment.
constexpr size_t kMaxCentralRecord = ZipCentralSize + 3 * 0xFFFF;
// The directory buffer holds this much plus one longest record, so a record that starts near the
// end of a chunk still fits once the leftover bytes are moved to the front.
constexpr size_t kDirChunk = size_t(1) << 20;
// Split archives beyond this many segments do not exist; the number is a damaged field.
constexpr uint32_t kMaxSegments = 0xFFFF;

// A stored name as the user can tell it from another that decodes alike: printable ASCII as it
// is, every other byte as \xNN.
QString StoredNameText(QByteArrayView raw)
{
  // The backslash is escaped as well, so every \x in the output stands for an escaped byte. For
  // example the bytes 'a', 0x9E give a\x9e, since arg with base 16 writes lowercase hex.
  QString out;
  for (const char c : raw) {
    const uint8_t b = uint8_t(c);
    if (b >= 0x20 && b < 0x7F && b != '\\')
      out += QLatin1Char(c);
    else
      out += QStringLiteral("\\x%1").arg(uint(b), 2, 16, QLatin1Char(u'0'));
  }
  return out;
}

} // namespace

// The operation bits eoZip are added here, so callers pass only the bare code.
void TZipRead::Raise(const QString& message, int code, const QString& detail) const
{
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
  // The index is built on the first lookup and kept in a mutable member, so a const lookup can
  // fill it; ClearFileList empties it so the next lookup rebuilds it from the new list.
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
  // The list and the encrypted-name flag are reset first, so a repeated read never mixes with the
  // results of an earlier one. FAnnounced, set by the end records, survives a failed read.
  ClearFileList();
  FEncNames = false;
  const int r = ReadList(callback, maxEntries, detail);
  // Release runs whether or not the read succeeded, leaving only the last segment open.
  FSegments->Release();
  if (r != ceSuccess)
    ClearFileList();
  return r;
}

void TZipRead::ReadDirectory(const TZipDirCallback& callback)
{
  QString detail;
  // UINT64_MAX means every announced entry, since ReadList reads min(FAnnounced, maxEntries)
  // entries.
  const int r = ReadEntries(callback, UINT64_MAX, detail);
  if (r != ceSuccess)
    Raise(SvFormat("Error reading from \"%s\"", {FZipName}), r, detail);
}

int TZipRead::ReadEndRecords(QString& detail)
{
  TZipSegments& seg = *FSegments;
  // With the last segment numbered 0, disk 0 addresses the file the reader was opened with until
  // the end records give its real number.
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
  // The first pass reads only the end record plus the room for a locator before it, which is the
  // whole tail of an archive without a comment. The second pass reads enough to cover the longest
  // comment.
  for (const int64_t span : {int64_t(ZipEndSize + Zip64LocatorSize), int64_t(ZipEndSize + ZipMaxComment + Zip64LocatorSize)}) {
    const size_t tailLen = size_t(std::min<int64_t>(size, span));
    tail.resize(tailLen);
    tailPos = uint64_t(size) - tailLen;
    if (seg.ReadAt(0, tailPos, tail.data(), tailLen) != int64_t(tailLen)) {
      detail = seg.ErrorText();
      return ceRead;
    }
    // Searching backwards, a signature is accepted only when its comment length field, at offset
    // 20, makes the record end exactly at the end of the file. For example, with tailLen 42 and a
    // record at i = 20 with comment length 0, 20 + 22 + 0 = 42 is accepted. A signature inside a
    // comment that does not line up is skipped.
    for (int64_t i = int64_t(tailLen) - ZipEndSize; i >= 0 && at < 0; --i) {
      const uint8_t* p = tail.data() + i;
      if (ZipLe32(p) == ZipEndSig && size_t(i) + ZipEndSize + ZipLe16(p + 20) == tailLen)
        at = i;
    }
    // The second pass is skipped when the record was found, or when the first pass already covered
    // the whole file and would read the same bytes again.
    if (at >= 0 || tailLen == uint64_t(size))
      break;
  }
  if (at < 0) {
    detail = svTr("The end of central directory record is missing");
    return ceZipSignature;
  }
  const uint8_t* e = tail.data() + at;
  const uint64_t endPos = tailPos + uint64_t(at);
  // The classic record has 16-bit disk numbers and 32-bit size and offset; offset 10 holds the
  // entry count over all segments.
  uint32_t thisDisk = ZipLe16(e + 4), cdDisk = ZipLe16(e + 6);
  uint64_t total = ZipLe16(e + 10), cdSize = ZipLe32(e + 12), cdOffset = ZipLe32(e + 16);
  uint64_t recordsPos = endPos;

  // The locator lies directly before the end record, so it is looked for only when the tail has
  // room for it there.
  const uint8_t* loc = at >= Zip64LocatorSize ? e - Zip64LocatorSize : nullptr;
  if (loc && ZipLe32(loc) == Zip64LocatorSig) {
    const uint32_t recDisk = ZipLe32(loc + 4);
    const uint64_t recPos = ZipLe64(loc + 8);
    const uint32_t disks = ZipLe32(loc + 16);
    // The segment count is bounded and the record's segment must be one of them. Numbering the
    // opened file disks - 1 makes earlier segments reachable by their numbers.
    if (disks == 0 || disks > kMaxSegments || recDisk >= disks) {
      detail = svTr("The Zip64 end of central directory locator is damaged");
      return ceZipSignature;
    }
    seg.SetLast(disks - 1);
    uint8_t rec[Zip64EndSize];
    const int64_t got = seg.ReadAt(recDisk, recPos, rec, sizeof rec);
    if (got < 0) {
      detail = seg.ErrorText();
      // A failure on the opened file is a read error; on any earlier segment it means a segment is
      // missing.
      return recDisk == disks - 1 ? ceRead : ceNextSegment;
    }
    // The size field leaves out the 12 bytes of signature and size, so it must cover at least the
    // rest of the fixed record.
    if (got != Zip64EndSize || ZipLe32(rec) != Zip64EndSig || ZipLe64(rec + 4) < Zip64EndSize - 12) {
      detail = svTr("The Zip64 end of central directory record is missing");
      return ceZipSignature;
    }
    // The Zip64 values replace the classic ones completely, including the disk numbers.
    thisDisk = ZipLe32(rec + 16);
    cdDisk = ZipLe32(rec + 20);
    total = ZipLe64(rec + 32);
    cdSize = ZipLe64(rec + 40);
    cdOffset = ZipLe64(rec + 48);
    // The record's own segment number must be the last segment the locator counts.
    if (thisDisk != disks - 1) {
      detail = svTr("The Zip64 end of central directory locator is damaged");
      return ceZipSignature;
    }
    // In the same segment, the Zip64 record must end before the locator, and the end records start
    // at the Zip64 record. Otherwise they start at the locator in this segment.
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
    // A classic field holding its all-ones escape value requires Zip64 records, so without a
    // locator the values are unusable.
    detail = svTr("The Zip64 end of central directory record is missing");
    return ceZipSignature;
  }
  // An entry count of 0xFFFF without Zip64 records is taken as it stands: that many entries fit
  // the old record.
  if (thisDisk > kMaxSegments || cdDisk > thisDisk) {
    // The directory cannot start in a segment after the one holding the end records.
    detail = svTr("The segment numbers of the archive are damaged");
    return ceCorrupt;
  }
  // From here on the opened file carries its real number, thisDisk.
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
  // Room is the bytes from the directory offset up to the end records. For a split directory it is
  // the rest of the first directory segment, plus whole middle segments (summed only until
  // enough), plus the last segment up to the records. For example, a first segment of 100 bytes,
  // cdOffset 90 and recordsPos 50 give room 60, so a cdSize of 70 is rejected.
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
  // Every central header takes at least ZipCentralSize bytes, so the count cannot exceed cdSize
  // divided by that. This bounds both the reservation and the loop.
  if (total > cdSize / ZipCentralSize) {
    detail = SvFormat("The archive claims %s entries, more than its central directory can hold",
                      {QString::number(total)});
    return ceCorrupt;
  }
  return ceSuccess;
}

bool TZipRead::DecryptName(const uint8_t* data, size_t size, int mode, QByteArray& name, TCryptResult& r)
{
  // The field holds an AES header, the encrypted name behind a 2-byte length, and a MAC. It must
  // at least fit the smallest header and the MAC.
  if (size < size_t(AesHeaderSize(kmAes128) + AesMacSize)) {
    r = crTruncated;
    return false;
  }
  // The header size depends on the mode, so up to the largest header is offered, never reaching
  // into the MAC. HeaderSize then tells how much BeginDecrypt used.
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
  // The trailing AesMacSize bytes are handed to FinishDecrypt, and any result other than crOk
  // rejects the name before its bytes are used.
  r = FCrypt->FinishDecrypt(data + size - AesMacSize);
  if (r != crOk)
    return false;
  const size_t len = plain.size() >= 2 ? ZipLe16(plain.data()) : 0;
  // The length prefix must fit in the decrypted bytes; bytes after the name are ignored.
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
  const uint64_t wanted = std::min(FAnnounced, maxEntries);
  // The count has been checked against the directory's bytes in the archive; beyond a million
  // entries the list grows as real entries are read.
  FList.reserve(size_t(std::min<uint64_t>(wanted, 1 << 20)));

  // Where each member would be extracted, to find names that end up as the same file.
  struct TFirst {
    int Index;
    QByteArray Stored;
  };
  QHash<QString, TFirst> extractedAs;

  // The span reads the directory across segments, starting at its segment and offset. unread
  // counts the directory bytes not yet in the buffer.
  TZipSpan span(*FSegments, FLayout, TZipSpan::rgDirectory, FLayout.CdDisk, FLayout.CdOffset);
  uint64_t unread = FLayout.CdSize;
  // A directory smaller than the buffer is read whole; larger ones in chunks that always hold
  // the longest record.
  const size_t bufLen = size_t(std::min<uint64_t>(FLayout.CdSize, kDirChunk + kMaxCentralRecord));
  // At least one byte is allocated, so an empty directory still has a valid buffer.
  const std::unique_ptr<uint8_t[]> buf(new uint8_t[std::max<size_t>(bufLen, 1)]);
  size_t pos = 0, fill = 0;
  // Makes `n` bytes of the directory available at buf[pos].
  auto need = [&](size_t n) -> int {
    // When fewer than n bytes are buffered, the leftover moves to the front and as much as fits is
    // read. If even all the remaining directory bytes cannot supply n, the record runs past the
    // directory. For example, 10 buffered bytes, n = 46 and unread = 20 give 30 < 46, which is
    // corrupt.
    if (fill - pos >= n)
      return ceSuccess;
    std::memmove(buf.get(), buf.get() + pos, fill - pos);
    fill -= pos;
    pos = 0;
    const uint64_t want = std::min<uint64_t>(unread, bufLen - fill);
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
    // Sizes, offset and disk are read at their classic widths; all-ones values are replaced from
    // the Zip64 extra field below.
    uint64_t csize = ZipLe32(p + 20), usize = ZipLe32(p + 24);
    const size_t nameLen = ZipLe16(p + 28), extraLen = ZipLe16(p + 30), commentLen = ZipLe16(p + 32);
    uint32_t disk = ZipLe16(p + 34);
    const uint32_t extAttr = ZipLe32(p + 38);
    uint64_t offset = ZipLe32(p + 42);
    // The method is checked on the fixed part, before the variable part is loaded.
    if (h.CompMethod != zmStored && h.CompMethod != zmDeflate && h.CompMethod != zmAes) {
      detail = SvFormat("Compression method %u is not supported", {unsigned(h.CompMethod)});
      return ceFormat;
    }
    const size_t recLen = ZipCentralSize + nameLen + extraLen + commentLen;
    if ((r = need(recLen)))
      return r;
    // need may have moved the buffered bytes, so the pointer is taken again.
    p = buf.get() + pos;
    const uint8_t* name = p + ZipCentralSize;
    const uint8_t* extra = name + nameLen;

    bool bad = false, seen64 = false, seenAes = false;
    const uint8_t* encName = nullptr;
    size_t encNameLen = 0;
    // A second Zip64 or AES field counts as damage. If the encrypted-name field appears more than
    // once, the last one is kept.
    const bool extrasOk = ForEachZipExtra(extra, extraLen, [&](uint16_t id, const uint8_t* x, size_t n) {
      if (id == ZipExtraZip64) {
        if (seen64) {
          bad = true;
          return;
        }
        seen64 = true;
        // Only the fields stored as all ones are present, in this order.
        size_t at = 0;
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
        // An AES field that cannot be parsed leaves EncMode 0, which the AES check below rejects.
        if (!ParseAesExtra(x, n, h.EncVers, h.EncMode, h.EncMeth))
          h.EncMode = 0;
      } else if (id == ZipExtraEncName) {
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
    // Values above INT64_MAX could not be stored in the signed fields of TPkHeader.
    if (csize > uint64_t(INT64_MAX) || usize > uint64_t(INT64_MAX) || offset > uint64_t(INT64_MAX)
        || disk > FLayout.Last) {
      detail = SvFormat("Entry %u has impossible sizes or offsets", {unsigned(index + 1)});
      return ceCorrupt;
    }

    QByteArrayView stored(name, qsizetype(nameLen));
    QByteArray plain;
    bool placeholder = false;
    // With a password, a name that cannot be decrypted fails the whole read; cr starts as
    // crTruncated so a missing name field reports truncation. Without a password the stored name
    // stands as a placeholder and is not checked for collisions.
    if (h.GpFlag & zfEncName) {
      FEncNames = true;
      if (FCrypt && FCrypt->HasPassword()) {
        TCryptResult cr = crTruncated;
        if (!encName || !DecryptName(encName, encNameLen, h.EncMode, plain, cr))
          return CryptFailed(cr, detail);
        stored = plain;
      } else {
        placeholder = true;
      }
    }
    const QString decoded = DecodeZipName(stored, h.GpFlag);
    h.DisplayName = ZipDisplayName(decoded);
    // Root is the leading part of the decoded name that the display name leaves out, with
    // backslashes turned into slashes.
    h.Root = decoded.left(decoded.size() - h.DisplayName.size()).replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The low 16 bits of the external attributes are taken as DOS attributes, the high 16 as the
    // mode for Unix hosts.
    h.Attr = uint16_t(extAttr);
    if ((h.MadeBy >> 8) == ZipHostUnix)
      h.UnixMode = uint16_t(extAttr >> 16);
    // The comment is not counted, and the length is capped at 0xFFFF.
    h.DirLength = uint16_t(std::min<size_t>(ZipCentralSize + nameLen + extraLen, 0xFFFF));
    h.Segment = disk;
    h.Offset = int64_t(offset);
    h.CSize = int64_t(csize);
    h.USize = int64_t(usize);
    const bool slash = decoded.endsWith(QLatin1Char('/')) || decoded.endsWith(QLatin1Char('\\'));
    // An entry is a folder if its name ends in a separator, or if it has the folder attribute and
    // no data.
    h.IsDir = slash || ((h.Attr & faDirectory) && usize == 0 && csize == 0);
    h.IsAE2 = h.CompMethod == zmAes && h.EncVers == 2;
    // Any value at or above the 32-bit limit marks a Zip64 member.
    h.Zip64 = usize >= Zip32Limit || csize >= Zip32Limit || offset >= Zip32Limit;
    if (!h.IsDir && !placeholder) {
      // Decoding can map distinct names to one ("\x9E" and "\xA6" both have no ANSI character),
      // and so can the separators; the later member would silently replace or lose to the earlier.
      QString as;
      // When the member path cannot be formed, the display name serves as the key.
      if (ZipMemberPath(h.DisplayName, as) != ceSuccess)
        as = h.DisplayName;
      const auto first = extractedAs.constFind(as);
      if (first == extractedAs.cend()) {
        extractedAs.insert(as, {int(index), stored.toByteArray()});
      } else {
        // The earlier member keeps its name. The later one stays in the list but carries the error
        // code and text.
        h.ErrCode = ceExtract;
        h.ErrText = SvFormat("Member %d, stored as \"%s\", would be extracted as \"%s\" like member %d, stored as "
                             "\"%s\"; it is left out.",
                             {qlonglong(index + 1), StoredNameText(stored), as, qlonglong(first->Index + 1),
                              StoredNameText(first->Stored)});
      }
    }
    // pos moves past the record before the callback, whose false return discards the whole list
    // through ReadEntries.
    pos += recLen;
    if (callback && !callback(int(index), h.DisplayName)) {
      detail = svTr("Terminated by user");
      return ceUserBreak;
    }
    FList.push_back(std::move(h));
  }
  // Overlaps are checked only when every announced entry was read, so a limited read such as
  // GetZipFileInfo's skips the check.
  return wanted == FAnnounced ? CheckOverlaps(detail) : ceSuccess;
}

int TZipRead::CheckOverlaps(QString& detail) const
{
  // Members whose data overlap (one stored byte counted many times) are how small archives
  // are made to inflate to huge sizes; a local header needs 30 bytes before the data.
  auto before = [&](uint32_t a, uint32_t b) {
    // The order is by segment, then by offset within it.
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
    // Only the fixed local header is counted, without its name and extra field. For example, a
    // member at offset 0 with CSize 100 ends at ZipLocalSize + 100 at the earliest. Because the
    // list is sorted, comparing each member with the next one suffices within a segment.
    const uint64_t end = uint64_t(h.Offset) + ZipLocalSize + uint64_t(h.CSize);
    if (h.Segment > FLayout.CdDisk || (h.Segment == FLayout.CdDisk && end > FLayout.CdOffset))
      return Corrupt(detail, "The data of a member runs into the central directory");
    if (i + 1 < order.size()) {
      const TPkHeader& next = FList[order[i + 1]];
      if (next.Segment == h.Segment && end > uint64_t(next.Offset))
        return Corrupt(detail, "The data of two members overlap");
    }
  }
  return ceSuccess;
}

// ---------------------------------------------------------------------------------------------

int GetZipFileInfo(const QString& zipName, TGzFileInfo& info)
{
  // The info is reset first, so every failure return carries default values.
  info = TGzFileInfo();
  try {
    // The constructor raises EExtFileStreamError when the file cannot be opened, which is mapped
    // to 2; only that exception is caught.
    TZipRead zip(zipName);
    QString detail;
    if (zip.ReadEntries({}, 1, detail) != ceSuccess)
      return 2;
    // The count comes from the end records, so it is exact even though only one entry was read. It
    // is capped at INT_MAX.
    info.Count = int(std::min<uint64_t>(zip.AnnouncedEntries(), INT_MAX));
    uint32_t attr = 0;
    // The attributes are taken only when FileGetAttr returns 0.
    if (FileGetAttr(zipName, attr, true) == 0)
      info.Attr = uint16_t(attr);
    if (zip.IsEmpty())
      return 1;
    const TPkHeader& h = zip.Directory().front();
    info.Filename = h.DisplayName;
    TFileTime t;
    // An invalid or non-positive DOS time gives 0, and later times are capped at UINT32_MAX.
    info.UnixTime = DosToFileTime(h.TimeStamp, t) && t.Sec > 0 ? uint32_t(std::min<int64_t>(t.Sec, UINT32_MAX)) : 0;
    info.Encrypted = h.Encrypted();
    info.EncMode = h.Encrypted() ? h.EncMode : -1;
    info.CSize = h.CSize;
    info.USize = h.USize;
    // Only a single-entry archive whose entry has the one-file flag returns 0.
    return info.Count == 1 && (h.GpFlag & zfOneFile) ? 0 : 1;
  } catch (const EExtFileStreamError&) {
    return 2;
  }
}

bool ZipHasEncryptedNames(const QString& zipName, int& keyMode)
{
  keyMode = -1;
  // A split archive begins in its .z01 file; otherwise the archive itself is its first segment.
  const QString first = ChangeExtension(zipName, QStringLiteral("z01"));
  const QString name = QFileInfo::exists(first) ? first : zipName;
  try {
    TZipStream s(name, fmOpenRead | fmShareDenyWrite);
    // Four extra bytes are read because a split archive may begin with a 4-byte split signature
    // before the first local header.
    uint8_t fixed[4 + ZipLocalSize];
    const int64_t got = PreadAll(s, 0, fixed, sizeof fixed);
    if (got < int64_t(sizeof fixed))
      return false;
    const size_t skip = ZipLe32(fixed) == ZipSplitSig ? 4 : 0;
    const uint8_t* lh = fixed + skip;
    // The name and extra field lengths at offsets 26 and 28 size the full header, which is then
    // read again in one piece.
    std::vector<uint8_t> head(ZipLocalSize + size_t(ZipLe16(lh + 26)) + ZipLe16(lh + 28));
    if (PreadAll(s, skip, head.data(), head.size()) != int64_t(head.size()))
      return false;
    TZipFileInfo li;
    if (!ParseLocalHeader(head.data(), head.size(), li))
      return false;
    keyMode = li.KeyMode;
    // The result is the encrypted-name flag of the first member's local header.
    return li.Flag & zfEncName;
  } catch (const EExtFileStreamError&) {
    return false;
  }
}
