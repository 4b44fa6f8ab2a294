/*
 * Gives zip reading positioned byte access to the segments of an archive, whether they are files
 * or blocks in memory, and lets TZipSpan read a region as one run of bytes across them.
 * TZipFileSegments keeps the main file open for the last disk and at most one other segment at a
 * time, replacing it whenever another disk is asked for. TZipSpan computes a limit for the disk it
 * is on, reads up to it, then moves to offset 0 of the next disk. It stops data at the central
 * directory and the directory at the end records.
 */
#include "engine/ZipReadPrivate.h"

#include "engine/ExtFileStream.h"
#include "engine/PathUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

int64_t PreadAll(const TFdStream& stream, uint64_t pos, void* buf, size_t len)
{
  int64_t done = 0;
  // Turns the stream's returned error into errno and -1, so callers can format it with
  // SystemMessage.
  if (const int error = stream.ReadAt(pos, buf, int64_t(len), done)) {
    errno = error;
    return -1;
  }
  return done;
}

// ---------------------------------------------------------------------------------------------
// Segments

struct TZipFileSegments::TOpen {
  // The size is taken once at open and reused for every limit check on that disk.
  uint32_t Disk;
  std::unique_ptr<TZipStream> Stream;
  int64_t Size;
};

TZipFileSegments::TZipFileSegments(const QString& zipName) : FZipName(zipName)
{
  auto s = std::make_unique<TZipStream>(zipName, fmOpenRead | fmShareDenyWrite);
  const int64_t size = s->Size();
  // The main file is recorded as disk 0, but Open returns it for whatever disk is last.
  FMain.reset(new TOpen{0, std::move(s), size});
}

TZipFileSegments::~TZipFileSegments() = default;

QString TZipFileSegments::SegmentName(const QString& zipName, uint32_t disk, uint32_t last)
{
  // The last disk is the archive file itself. Earlier disks get numbered extensions, e.g. disk 0
  // becomes z01 and disk 11 z12.
  if (disk >= last)
    return zipName;
  return ChangeExtension(zipName, QStringLiteral("z%1").arg(disk + 1, 2, 10, QLatin1Char('0')));
}

QString TZipFileSegments::Name(uint32_t disk) const
{
  return SegmentName(FZipName, disk, FLast);
}

TZipFileSegments::TOpen* TZipFileSegments::Open(uint32_t disk)
{
  if (disk == FLast)
    return FMain.get();
  if (disk > FLast) {
    FError = SvFormat("The archive has no segment %u", {disk + 1});
    return nullptr;
  }
  // Reading that keeps to one segment reuses its open stream. Moving to another disk closes the
  // previous one first.
  if (FOther && FOther->Disk == disk)
    return FOther.get();
  FOther.reset();
  try {
    auto s = std::make_unique<TZipStream>(Name(disk), fmOpenRead | fmShareDenyWrite);
    const int64_t size = s->Size();
    FOther.reset(new TOpen{disk, std::move(s), size});
  } catch (const EExtFileStreamError& e) {
    // The message stays in FError for ErrorText; the caller sees only the null.
    FError = e.Message();
    return nullptr;
  }
  return FOther.get();
}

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
  const int64_t n = PreadAll(*o->Stream, pos, buf, len);
  if (n < 0)
    FError = SvFormat("Error reading from \"%s\". %s", {Name(disk), SystemMessage(errno)});
  return n;
}

void TZipFileSegments::Release()
{
  // Closes the secondary segment; the main file stays open.
  FOther.reset();
}

const TZipMemorySegments::TSpan* TZipMemorySegments::Span(uint32_t disk) const
{
  if (FSpans.empty() || disk > FLast)
    return nullptr;
  // The last disk is always the final span, whatever its index.
  if (disk == FLast)
    return &FSpans.back();
  return disk + 1 < FSpans.size() ? &FSpans[disk] : nullptr;
}

int64_t TZipMemorySegments::Size(uint32_t disk)
{
  const TSpan* s = Span(disk);
  return s ? int64_t(s->Size) : -1;
}

int64_t TZipMemorySegments::ReadAt(uint32_t disk, uint64_t pos, void* buf, size_t len)
{
  const TSpan* s = Span(disk);
  if (!s)
    return -1;
  // A position at or past the end reads nothing rather than failing; TZipSpan then reports the
  // segment as shorter than its size.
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
// Reading across segments

int TZipSpan::Read(uint8_t* buf, uint64_t len, QString& detail)
{
  while (len) {
    // FLimit starts at -1, so the first pass computes the limit for the starting disk without
    // advancing. Reaching the limit later moves to offset 0 of the next disk.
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
    const uint64_t n = std::min<uint64_t>(len, uint64_t(FLimit) - FPos);
    // A null buffer only moves the position, but it still crosses segments through Limit, so
    // skipped bytes are checked against segment sizes and region bounds too.
    if (buf) {
      const int64_t got = FSeg.ReadAt(FDisk, FPos, buf, size_t(n));
      if (got < 0) {
        detail = FSeg.ErrorText();
        return ceRead;
      }
      if (uint64_t(got) < n) {
        detail = SvFormat("\"%s\" is shorter than its size", {FSeg.Name(FDisk)});
        return ceRead;
      }
      buf += n;
    }
    FPos += n;
    len -= n;
  }
  return ceSuccess;
}

int TZipSpan::Limit(QString& detail)
{
  if (FDisk > FLayout.Last) {
    detail = svTr("The data runs past the end of the archive");
    return ceRead;
  }
  // Member data may only continue onto disks up to the one holding the central directory.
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
  // E.g. with the directory at offset 1000 of its disk, a member at 900 reading 200 bytes gets
  // 100. The next Limit call then finds the disk past CdDisk and reports ceCorrupt.
  if (FRegion == rgData && FDisk == FLayout.CdDisk)
    limit = std::min<int64_t>(size, int64_t(FLayout.CdOffset));
  else if (FRegion == rgDirectory && FDisk == FLayout.Last)
    limit = std::min<int64_t>(size, int64_t(FLayout.RecordsPos));
  // A position equal to the limit is accepted; the next Read pass then moves on to the following
  // disk.
  if (FPos > uint64_t(limit)) {
    detail = FRegion == rgData ? svTr("The member data runs into the central directory")
                               : svTr("The central directory runs into the end records");
    return ceCorrupt;
  }
  FLimit = limit;
  return ceSuccess;
}
