#pragma once
// What the parts of the zip reader share: the segments, the directory and the member decoding
// each have a file of their own behind ZipRead.h.

#include "engine/FileErrors.h"
#include "engine/ZipRead.h"
#include "foundation/LangUtils.h"

#include <QString>

#include <cstddef>
#include <cstdint>

class TFdStream;

// Reads up to `len` bytes at `pos` of `stream`: the count, short only at the end of the file, or
// -1 (errno tells why).
int64_t PreadAll(const TFdStream& stream, uint64_t pos, void* buf, size_t len);

inline int Corrupt(QString& detail, const char* why)
{
  detail = svTr(why);
  return ceCorrupt;
}

// Reading across segments: member data runs on at the start of the next segment until the
// central directory begins; the directory runs on until the end records.
class TZipSpan {
public:
  enum TRegion { rgData, rgDirectory };
  TZipSpan(TZipSegments& segments, const TZipRead::TLayout& layout, TRegion region, uint32_t disk, uint64_t pos)
    : FSeg(segments), FLayout(layout), FRegion(region), FDisk(disk), FPos(pos)
  {
  }

  // Reads exactly `len` bytes (buf null: skips them). 0 or a composed code.
  int Read(uint8_t* buf, uint64_t len, QString& detail);

private:
  int Limit(QString& detail);

  TZipSegments& FSeg;
  const TZipRead::TLayout& FLayout;
  TRegion FRegion;
  uint32_t FDisk;
  uint64_t FPos;
  int64_t FLimit = -1;
};
