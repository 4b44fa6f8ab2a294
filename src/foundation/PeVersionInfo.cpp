#include "foundation/PeVersionInfo.h"

#include "foundation/LangUtils.h"

#include <QFile>

#include <algorithm>
#include <iterator>
#include <vector>

bool TFileVersionInfo::isEmpty() const
{
  return Company.isEmpty() && Description.isEmpty() && Version.isEmpty() && InternalName.isEmpty()
      && Copyright.isEmpty() && Comments.isEmpty();
}

namespace {

// A version resource is a few KiB; anything far larger is not one we want to hold in memory.
constexpr quint32 kMaxVersionResource = 1u << 20;
constexpr quint32 kRtVersion = 16;
constexpr quint32 kFixedInfoSignature = 0xFEEF04BDu;
constexpr quint32 kFixedInfoSize = 52;

inline quint16 Le16(const uchar* p) { return quint16(p[0] | (p[1] << 8)); }
inline quint32 Le32(const uchar* p)
{
  return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}
inline quint32 Align4(quint32 v) { return (v + 3u) & ~3u; }

QString Utf16Text(const uchar* p, quint32 chars)
{
  QString s(qsizetype(chars), Qt::Uninitialized);
  QChar* out = s.data();
  for (quint32 i = 0; i < chars; ++i)
    out[i] = QChar(Le16(p + 2 * i));
  return s;
}

// Control characters count as blanks too: version strings padded with tabs or line breaks
// are as common as those padded with spaces.
QString TrimTrailingBlanks(const QString& s)
{
  qsizetype n = s.size();
  while (n > 0 && s.at(n - 1).unicode() <= 0x20)
    --n;
  return s.left(n);
}

enum TVerStatus { vsOk, vsCannotOpen, vsReadError, vsNotPe, vsDamaged, vsNoVersion, vsBadVersion };

struct TSection {
  quint32 VirtualAddress = 0;
  quint32 MappedSize = 0; // bytes of the section that come from the file
  quint32 RawOffset = 0;
};

// One block of the version resource: length, value length, type, key, value, children.
struct TVerBlock {
  quint32 End = 0;
  quint16 ValueLength = 0;
  quint16 Type = 0;
  QString Key;
  quint32 Value = 0;
  quint32 Children = 0;
};

// Parses the block at `pos`, which must lie within [pos, limit) of `d`.
bool ParseBlock(const uchar* d, quint32 pos, quint32 limit, TVerBlock& b)
{
  if (limit < 6 || pos > limit - 6)
    return false;
  const quint32 length = Le16(d + pos);
  if (length < 6 || length > limit - pos)
    return false;
  b.End = pos + length;
  b.ValueLength = Le16(d + pos + 2);
  b.Type = Le16(d + pos + 4);
  const quint32 key = pos + 6;
  quint32 keyEnd = key;
  while (b.End - keyEnd >= 2 && Le16(d + keyEnd) != 0)
    keyEnd += 2;
  if (b.End - keyEnd < 2)
    return false; // key without terminator
  b.Key = Utf16Text(d + key, (keyEnd - key) / 2);
  b.Value = std::min(Align4(keyEnd + 2), b.End);
  // Text values are counted in characters by most tools and in bytes by some; either way the
  // value cannot run past its own block.
  const quint32 valueBytes = std::min<quint32>(b.Type == 1 ? 2u * b.ValueLength : b.ValueLength,
                                               b.End - b.Value);
  b.Children = std::min(Align4(b.Value + valueBytes), b.End);
  return true;
}

// Calls f(child) for each child block until f returns false. Fails on a damaged child.
template <class F>
bool ForEachChild(const uchar* d, const TVerBlock& parent, F f)
{
  quint32 pos = parent.Children;
  while (parent.End - pos >= 6) {
    if (Le16(d + pos) == 0)
      break; // zero padding after the last child
    TVerBlock child;
    if (!ParseBlock(d, pos, parent.End, child))
      return false;
    if (!f(child))
      break;
    pos = std::min(Align4(child.End), parent.End);
  }
  return true;
}

// The text value of a String block: up to its terminator, never past the block.
QString StringValue(const uchar* d, const TVerBlock& b)
{
  quint32 end = b.Value;
  while (b.End - end >= 2 && Le16(d + end) != 0)
    end += 2;
  return Utf16Text(d + b.Value, (end - b.Value) / 2);
}

TVerStatus ParseVersionResource(const uchar* d, quint32 size, TFileVersionInfo& info)
{
  TVerBlock root;
  if (!ParseBlock(d, 0, size, root) || root.Key != QLatin1String("VS_VERSION_INFO"))
    return vsBadVersion;

  QString fixedVersion;
  if (root.ValueLength >= kFixedInfoSize && root.End - root.Value >= kFixedInfoSize
      && Le32(d + root.Value) == kFixedInfoSignature) {
    const quint32 ms = Le32(d + root.Value + 8);
    const quint32 ls = Le32(d + root.Value + 12);
    fixedVersion = QStringLiteral("%1.%2.%3.%4").arg(ms >> 16).arg(ms & 0xFFFF).arg(ls >> 16).arg(ls & 0xFFFF);
  }

  TVerBlock table;
  bool haveTable = false;
  bool tablesOk = true;
  const bool rootOk = ForEachChild(d, root, [&](const TVerBlock& child) {
    if (child.Key != QLatin1String("StringFileInfo"))
      return true;
    tablesOk = ForEachChild(d, child, [&](const TVerBlock& t) {
      const bool english = t.Key.startsWith(QLatin1String("0409"), Qt::CaseInsensitive);
      if (!haveTable || english) {
        table = t;
        haveTable = true;
      }
      return !english;
    });
    return false; // the first StringFileInfo decides
  });
  if (!rootOk || !tablesOk)
    return vsBadVersion;

  if (haveTable) {
    struct TKey {
      const char* Name;
      QString TFileVersionInfo::*Field;
    };
    static const TKey keys[] = {
        {"CompanyName", &TFileVersionInfo::Company},
        {"FileDescription", &TFileVersionInfo::Description},
        {"FileVersion", &TFileVersionInfo::Version},
        {"InternalName", &TFileVersionInfo::InternalName},
        {"LegalCopyright", &TFileVersionInfo::Copyright},
        {"Comments", &TFileVersionInfo::Comments},
    };
    bool seen[std::size(keys)] = {};
    const bool stringsOk = ForEachChild(d, table, [&](const TVerBlock& s) {
      for (std::size_t i = 0; i < std::size(keys); ++i)
        if (!seen[i] && s.Key == QLatin1String(keys[i].Name)) {
          seen[i] = true; // the first of duplicate keys counts, as for the system's own lookup
          info.*keys[i].Field = TrimTrailingBlanks(StringValue(d, s));
        }
      return true;
    });
    if (!stringsOk)
      return vsBadVersion;
  }
  if (info.Version.isEmpty())
    info.Version = fixedVersion;
  return info.isEmpty() ? vsNoVersion : vsOk;
}

class TPeReader {
public:
  explicit TPeReader(const QString& path) : FFile(path) {}
  TVerStatus Run(TFileVersionInfo& info);
  QString IoError() const { return FFile.errorString(); }

private:
  // Reads exactly `len` bytes at `off`; a range beyond the end of the file is damage.
  TVerStatus ReadAt(quint64 off, void* buf, quint32 len);
  // File offset of the `len` bytes at `rva`, which must come from one section's file data.
  bool MapRva(quint64 rva, quint64 len, quint64& off) const;
  TVerStatus ReadSections(quint64 tableOff, quint32 count);
  // The entry of the resource directory at `dirRva` whose id is `id`, or its first entry when
  // `id` is negative. `target` receives the entry's offset field.
  TVerStatus FindEntry(quint64 dirRva, qint64 id, quint32& target);

  QFile FFile;
  quint64 FSize = 0;
  std::vector<TSection> FSections;
};

TVerStatus TPeReader::ReadAt(quint64 off, void* buf, quint32 len)
{
  if (off > FSize || len > FSize - off)
    return vsDamaged;
  if (!FFile.seek(qint64(off)) || FFile.read(static_cast<char*>(buf), len) != qint64(len))
    return vsReadError;
  return vsOk;
}

bool TPeReader::MapRva(quint64 rva, quint64 len, quint64& off) const
{
  for (const TSection& s : FSections) {
    if (rva < s.VirtualAddress)
      continue;
    const quint64 delta = rva - s.VirtualAddress;
    if (delta < s.MappedSize && len <= s.MappedSize - delta) {
      off = quint64(s.RawOffset) + delta;
      return true;
    }
  }
  return false;
}

TVerStatus TPeReader::ReadSections(quint64 tableOff, quint32 count)
{
  constexpr quint32 kHeader = 40;
  constexpr quint32 kChunk = 64;
  uchar buf[kHeader * kChunk];
  for (quint32 done = 0; done < count;) {
    const quint32 n = std::min(kChunk, count - done);
    if (const TVerStatus st = ReadAt(tableOff + quint64(done) * kHeader, buf, n * kHeader); st != vsOk)
      return st;
    for (quint32 i = 0; i < n; ++i) {
      const uchar* h = buf + i * kHeader;
      const quint32 virtualSize = Le32(h + 8);
      const quint32 rawSize = Le32(h + 16);
      TSection s;
      s.VirtualAddress = Le32(h + 12);
      s.RawOffset = Le32(h + 20);
      // The loader maps no more than the virtual size from the file; the rest is zeros that
      // no resource may rely on. A virtual size of 0 is written by some old linkers.
      s.MappedSize = virtualSize ? std::min(virtualSize, rawSize) : rawSize;
      if (s.MappedSize)
        FSections.push_back(s);
    }
    done += n;
  }
  return vsOk;
}

TVerStatus TPeReader::FindEntry(quint64 dirRva, qint64 id, quint32& target)
{
  constexpr quint32 kChunk = 64;
  uchar buf[8 * kChunk];
  quint64 off = 0;
  if (!MapRva(dirRva, 16, off))
    return vsDamaged;
  if (const TVerStatus st = ReadAt(off, buf, 16); st != vsOk)
    return st;
  const quint32 named = Le16(buf + 12);
  const quint32 count = named + Le16(buf + 14);
  if (count == 0)
    return vsNoVersion;
  if (!MapRva(dirRva + 16, quint64(count) * 8, off))
    return vsDamaged;
  for (quint32 done = 0; done < count;) {
    const quint32 n = std::min(kChunk, count - done);
    if (const TVerStatus st = ReadAt(off + quint64(done) * 8, buf, n * 8); st != vsOk)
      return st;
    for (quint32 i = 0; i < n; ++i) {
      const quint32 name = Le32(buf + 8 * i);
      if (id < 0 || (done + i >= named && (name & 0x80000000u) == 0 && name == quint64(id))) {
        target = Le32(buf + 8 * i + 4);
        return vsOk;
      }
    }
    done += n;
  }
  return vsNoVersion;
}

TVerStatus TPeReader::Run(TFileVersionInfo& info)
{
  if (!FFile.open(QIODevice::ReadOnly))
    return vsCannotOpen;
  FSize = quint64(std::max<qint64>(FFile.size(), 0));

  uchar dos[64];
  if (FSize < sizeof dos)
    return vsNotPe;
  if (const TVerStatus st = ReadAt(0, dos, sizeof dos); st != vsOk)
    return st;
  if (dos[0] != 'M' || dos[1] != 'Z')
    return vsNotPe;
  const quint32 peOff = Le32(dos + 0x3C);
  uchar coff[24];
  if (const TVerStatus st = ReadAt(peOff, coff, sizeof coff); st != vsOk)
    return st == vsReadError ? st : vsNotPe; // a DOS program has no valid pointer here
  if (coff[0] != 'P' || coff[1] != 'E' || coff[2] != 0 || coff[3] != 0)
    return vsNotPe;
  const quint32 sectionCount = Le16(coff + 6);
  const quint32 optSize = Le16(coff + 20);

  // Only the part of the optional header up to the resource directory entry is needed.
  uchar opt[136]; // PE32+ ends its resource directory entry at 136
  const quint64 optOff = quint64(peOff) + sizeof coff;
  const quint32 optRead = std::min<quint32>(optSize, sizeof opt);
  if (optRead < 2)
    return vsDamaged;
  if (const TVerStatus st = ReadAt(optOff, opt, optRead); st != vsOk)
    return st;
  quint32 dirCountAt = 0;
  switch (Le16(opt)) {
  case 0x10B: dirCountAt = 92; break;  // PE32
  case 0x20B: dirCountAt = 108; break; // PE32+
  default: return vsNotPe;
  }
  constexpr quint32 kResourceDir = 2;
  const quint32 resEntryAt = dirCountAt + 4 + 8 * kResourceDir;
  if (optRead < dirCountAt + 4)
    return vsDamaged;
  if (Le32(opt + dirCountAt) <= kResourceDir)
    return vsNoVersion;
  if (optRead < resEntryAt + 8)
    return vsDamaged;
  const quint32 resRva = Le32(opt + resEntryAt);
  if (resRva == 0 || Le32(opt + resEntryAt + 4) == 0)
    return vsNoVersion;

  if (const TVerStatus st = ReadSections(optOff + optSize, sectionCount); st != vsOk)
    return st;

  // The tree has exactly three levels (type, name, language) and is walked exactly that deep,
  // so an entry that points back at its own or a parent directory cannot make this loop.
  constexpr quint32 kSubdir = 0x80000000u;
  quint32 entry = 0;
  if (const TVerStatus st = FindEntry(resRva, kRtVersion, entry); st != vsOk)
    return st;
  for (int level = 0; level < 2; ++level) {
    if ((entry & kSubdir) == 0)
      return vsDamaged;
    if (const TVerStatus st = FindEntry(quint64(resRva) + (entry & ~kSubdir), -1, entry); st != vsOk)
      return st;
  }
  if (entry & kSubdir)
    return vsDamaged;

  uchar dataEntry[16];
  quint64 off = 0;
  if (!MapRva(quint64(resRva) + entry, sizeof dataEntry, off))
    return vsDamaged;
  if (const TVerStatus st = ReadAt(off, dataEntry, sizeof dataEntry); st != vsOk)
    return st;
  const quint32 dataRva = Le32(dataEntry);
  const quint32 dataSize = Le32(dataEntry + 4);
  if (dataSize == 0 || dataSize > kMaxVersionResource)
    return vsBadVersion;
  if (!MapRva(dataRva, dataSize, off))
    return vsDamaged;
  std::vector<uchar> data(dataSize);
  if (const TVerStatus st = ReadAt(off, data.data(), dataSize); st != vsOk)
    return st;
  return ParseVersionResource(data.data(), dataSize, info);
}

} // namespace

bool ReadPeVersionInfo(const QString& path, TFileVersionInfo& info, QString* error)
{
  info = TFileVersionInfo();
  TPeReader reader(path);
  const TVerStatus st = reader.Run(info);
  if (st == vsOk)
    return true;
  info = TFileVersionInfo();
  if (error) {
    switch (st) {
    case vsCannotOpen: *error = SvFormat("Cannot open \"%s\": %s", {path, reader.IoError()}); break;
    case vsReadError: *error = SvFormat("Error reading \"%s\": %s", {path, reader.IoError()}); break;
    case vsNotPe: *error = SvFormat("\"%s\" is not a Windows program file", {path}); break;
    case vsDamaged: *error = SvFormat("The Windows program file \"%s\" is damaged or incomplete", {path}); break;
    case vsNoVersion: *error = SvFormat("\"%s\" has no version information", {path}); break;
    case vsBadVersion: *error = SvFormat("The version information of \"%s\" is damaged", {path}); break;
    case vsOk: break;
    }
  }
  return false;
}
