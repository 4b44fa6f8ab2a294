/*
 * Converts between zip's on-disk conventions and the program's own. A name read from an archive is
 * decoded from raw bytes, stripped of its drive, share or leading separators, and turned into a
 * relative path that cannot climb out. The writer goes the other way, choosing DOS bytes or UTF-8.
 * DOS date-time words are packed and unpacked in local time, and local headers are parsed together
 * with their Zip64 and AES extra fields. The two byte tables are shared by decoding, encoding and
 * the test accessors.
 */
#include "engine/ZipFormat.h"

#include "foundation/Cp1252.h"

#include <QDateTime>

#include <algorithm>
#include <climits>

namespace {

// ANSI (code page 1252) byte of each DOS byte 0x80..0xFF; 0xD7 where there is none.
constexpr uint8_t kDosToAnsi[128] = {
  0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5,
  0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9, 0xFF, 0xD6, 0xDC, 0xA2, 0xA3, 0xA5, 0xD7, 0xD7,
  0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xD7, 0xD7, 0xBF, 0xD7, 0xAC, 0xBD, 0xBC, 0xA1, 0xAB, 0xBB,
  0xD7, 0xD7, 0xD7, 0xA6, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7,
  0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7,
  0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7,
  0xD7, 0xDF, 0xD7, 0xD7, 0xD7, 0xD7, 0xB5, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7,
  0xD7, 0xB1, 0xD7, 0xD7, 0xB6, 0xA7, 0xF7, 0xD7, 0xB0, 0xD7, 0xB7, 0xD7, 0xD7, 0xB2, 0xD7, 0xA0,
};

// DOS byte of each ANSI byte 0x80..0xFF; 0x20 where there is none.
constexpr uint8_t kAnsiToDos[128] = {
  0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
  0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
  0x20, 0xAD, 0x9B, 0x9C, 0x20, 0x9D, 0x20, 0x15, 0x20, 0x20, 0x20, 0xAE, 0xAA, 0x20, 0x20, 0x20,
  0xF8, 0xF1, 0xFD, 0x20, 0x20, 0xE6, 0x14, 0x20, 0x20, 0x20, 0x20, 0xAF, 0xAC, 0xAB, 0x20, 0xA8,
  0x20, 0x20, 0x20, 0x20, 0x8E, 0x8F, 0x92, 0x80, 0x20, 0x90, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
  0x20, 0xA5, 0x20, 0x20, 0x20, 0x20, 0x99, 0x20, 0x20, 0x20, 0x20, 0x20, 0x9A, 0x20, 0x20, 0xE1,
  0x85, 0x20, 0x83, 0x20, 0x84, 0x86, 0x91, 0x87, 0x8A, 0x82, 0x88, 0x89, 0x8D, 0xA1, 0x8C, 0x8B,
  0x20, 0xA4, 0x95, 0xA2, 0x93, 0x20, 0x94, 0xF6, 0x20, 0x97, 0xA3, 0x96, 0x81, 0x20, 0x20, 0x98,
};

// DOS shows the control bytes 0x14 and 0x15 as pilcrow and section sign.
constexpr uint8_t kDosPilcrow = 0x14, kDosSection = 0x15;
// A DOS code below this is a control character or the blank: such names are stored as UTF-8.
constexpr uint8_t kFirstDosGlyph = 33;

// 0x14 and 0x15 are excluded because in a DOS name they are the pilcrow and section glyphs, so
// such names go through the DOS table.
bool IsPlainAscii(QByteArrayView raw)
{
  for (const char c : raw) {
    const uint8_t b = uint8_t(c);
    if (b >= 0x80 || b == kDosPilcrow || b == kDosSection)
      return false;
  }
  return true;
}

// Valid UTF-8 with at least one character beyond ASCII. Invalid bytes, cut sequences and
// overlong forms decode to U+FFFD and so do not come back.
bool IsUtf8BeyondAscii(QByteArrayView raw)
{
  // Pure ASCII is excluded first, so plain names never count as a sign of UTF-8.
  return std::any_of(raw.begin(), raw.end(), [](char c) { return uint8_t(c) >= 0x80; }) &&
         QString::fromUtf8(raw).toUtf8() == raw;
}

} // namespace

EZipError::EZipError(const QString& message, int zipError, const QString& sysErrorMsg)
  : FMessage(message), FZipError(zipError), FSysErrorMsg(sysErrorMsg)
{
  // what() must return a pointer that outlives the call, so the composed UTF-8 text is kept in the
  // object.
  FWhat = (sysErrorMsg.isEmpty() ? message : message + QLatin1Char(' ') + sysErrorMsg).toUtf8();
}

uint8_t DosToAnsi(uint8_t dos)
{
  // Bytes below 0x80 are the same in both code pages and pass through unchanged.
  return dos < 0x80 ? dos : kDosToAnsi[dos - 0x80];
}

uint8_t AnsiToDos(uint8_t ansi)
{
  return ansi < 0x80 ? ansi : kAnsiToDos[ansi - 0x80];
}

uint32_t FileTimeToDos(const TFileTime& t)
{
  constexpr uint32_t kFirst = (0u << 25 | 1u << 21 | 1u << 16); // 1980-01-01 00:00:00
  // kLast packs 2107-12-31 23:59:58: the year offset is 127, and the seconds field 29 stands for
  // 58 because it counts two-second steps.
  constexpr uint32_t kLast = (127u << 25 | 12u << 21 | 31u << 16 | 23u << 11 | 59u << 5 | 29u);
  if (!IsCalendarTime(t))
    return kFirst;
  const QDateTime dt = QDateTime::fromSecsSinceEpoch(t.Sec, Qt::LocalTime);
  const QDate d = dt.date();
  const QTime tm = dt.time();
  if (!dt.isValid() || d.year() < 1980)
    return kFirst;
  if (d.year() > 2107)
    return kLast;
  // Example: 2001-07-04 13:45:31 packs year offset 21, month 7, day 4, hour 13, minute 45, and
  // 31/2 = 15 two-second units, so it reads back as 13:45:30.
  return uint32_t(d.year() - 1980) << 25 | uint32_t(d.month()) << 21 | uint32_t(d.day()) << 16
       | uint32_t(tm.hour()) << 11 | uint32_t(tm.minute()) << 5 | uint32_t(tm.second() / 2);
}

bool DosToFileTime(uint32_t dos, TFileTime& t)
{
  // Each field is masked to its width. Month 0, day 0, hour above 23, minute above 59 or seconds
  // 60 to 62 make QDate or QTime invalid, and the function returns false.
  const int year = 1980 + int(dos >> 25);
  const int month = int(dos >> 21 & 15), day = int(dos >> 16 & 31);
  const int hour = int(dos >> 11 & 31), minute = int(dos >> 5 & 63), second = int(dos & 31) * 2;
  const QDate date(year, month, day);
  const QTime time(hour, minute, second);
  if (!date.isValid() || !time.isValid())
    return false;
  QDateTime dt(date, time, Qt::LocalTime);
  // A time that the clock skipped when daylight saving began was written an hour early.
  if (!dt.isValid())
    dt = QDateTime(date, time.addSecs(3600), Qt::LocalTime);
  if (!dt.isValid())
    return false;
  t = TFileTime::FromUnix(dt.toSecsSinceEpoch());
  return true;
}

QString DecodeZipName(QByteArrayView raw, uint16_t flags)
{
  // The flag wins even over invalid bytes; fromUtf8 then puts U+FFFD in their place.
  if (flags & zfUtf8)
    return QString::fromUtf8(raw);
  if (IsPlainAscii(raw))
    return QString::fromLatin1(raw);
  // Many tools store UTF-8 without marking it, on Windows as well as on Unix.
  if (IsUtf8BeyondAscii(raw))
    return QString::fromUtf8(raw);
  // Each high byte goes through the DOS table, and the two DOS glyph controls become ANSI 0xB6 and
  // 0xA7. The result is then decoded as code page 1252.
  QByteArray ansi = raw.toByteArray();
  for (char& c : ansi) {
    const uint8_t b = uint8_t(c);
    if (b >= 0x80)
      c = char(kDosToAnsi[b - 0x80]);
    else if (b == kDosPilcrow)
      c = char(0xB6);
    else if (b == kDosSection)
      c = char(0xA7);
  }
  return Cp1252ToString(ansi);
}

QString ZipDisplayName(const QString& decoded)
{
  QString name = decoded;
  name.replace(QLatin1Char('\\'), QLatin1Char('/'));
  qsizetype start = 0;
  // Example: "\\srv\sh\a\b" becomes "//srv/sh/a/b". The second slash search stops before "a", and
  // skipping that slash leaves "a/b". Without a slash after the share, nothing is left.
  if (name.startsWith(QLatin1String("//"))) {
    // "//server/share/rest": the path below the share.
    qsizetype slash = name.indexOf(QLatin1Char('/'), 2);
    slash = slash < 0 ? -1 : name.indexOf(QLatin1Char('/'), slash + 1);
    start = slash < 0 ? name.size() : slash;
  } else if (name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).unicode() < 0x80
             && name.at(0).isLetter()) {
    start = 2;
  }
  // Example: "C:/x" first gets start 2 and then skips the slash, giving "x".
  while (start < name.size() && name.at(start) == QLatin1Char('/'))
    ++start;
  return start ? name.mid(start) : name;
}

QByteArray EncodeZipName(const QString& name, bool& utf8)
{
  QByteArray dos;
  dos.reserve(name.size());
  for (const QChar c : name) {
    const char16_t u = c.unicode();
    // A character beyond Latin-1, or one whose DOS code is the 0x20 placeholder or a control byte,
    // makes the whole name UTF-8.
    if (u >= 0x100 || (u >= 0x80 && kAnsiToDos[u - 0x80] < kFirstDosGlyph)) {
      utf8 = true;
      return name.toUtf8();
    }
    dos.append(char(u < 0x80 ? u : kAnsiToDos[u - 0x80]));
  }
  // Readers take valid UTF-8 for UTF-8 ("ßéé" in DOS bytes is), so such a name is marked.
  utf8 = IsUtf8BeyondAscii(dos);
  return utf8 ? name.toUtf8() : dos;
}

int ZipMemberPath(const QString& displayName, QString& relative)
{
  relative.clear();
  QString out;
  out.reserve(displayName.size());
  // Empty and "." components are dropped, so "a//./b/" becomes "a/b".
  for (const QStringView part : QStringView(displayName).split(QLatin1Char('/'))) {
    if (part.isEmpty() || part == QLatin1String("."))
      continue;
    // A ".." component fails the whole name instead of being resolved.
    if (part == QLatin1String("..") || part.contains(QChar(0)))
      return ceExtract;
    if (!out.isEmpty())
      out += QLatin1Char('/');
    for (const QChar c : part) {
      const char16_t u = c.unicode();
      // C0 controls, DEL and C1 controls become "_"; every other character, including a backslash,
      // stays as it is.
      out += (u < 0x20 || u == 0x7F || (u >= 0x80 && u <= 0x9F)) ? QChar(u'_') : c;
    }
  }
  if (out.isEmpty())
    return ceExtract;
  // The path is measured in UTF-8 bytes, with room left for the terminating NUL.
  if (out.toUtf8().size() >= PATH_MAX)
    return cePathTooLong;
  relative = out;
  return ceSuccess;
}

bool ParseAesExtra(const uint8_t* d, size_t size, uint16_t& version, uint16_t& strength, uint16_t& method)
{
  // The 7 data bytes are the version (2 bytes), the vendor "AE" (2), the strength (1) and the
  // method (2).
  if (size != 7 || d[2] != 'A' || d[3] != 'E')
    return false;
  version = ZipLe16(d);
  strength = d[4];
  method = ZipLe16(d + 5);
  // Once the size and vendor match, the outputs are set even when false is returned.
  return (version == 1 || version == 2) && strength >= 1 && strength <= 3;
}

bool ParseLocalHeader(const uint8_t* d, size_t len, TZipFileInfo& info)
{
  // Resetting first means a false return leaves no fields from an earlier header.
  info = TZipFileInfo();
  if (len < size_t(ZipLocalSize) || ZipLe32(d) != ZipLocalSig)
    return false;
  const size_t nameLen = ZipLe16(d + 26), extraLen = ZipLe16(d + 28);
  if (len < ZipLocalSize + nameLen + extraLen)
    return false;
  info.Flag = ZipLe16(d + 6);
  info.Method = ZipLe16(d + 8);
  info.TimeStamp = ZipLe32(d + 10);
  info.Crc = ZipLe32(d + 14);
  // The sizes are widened to 64 bits so that the Zip64 values can replace them.
  uint64_t csize = ZipLe32(d + 18), usize = ZipLe32(d + 22);
  info.HeaderSize = int(ZipLocalSize + nameLen + extraLen);
  bool valid = true;
  const bool extrasOk = ForEachZipExtra(d + ZipLocalSize + nameLen, extraLen, [&](uint16_t id, const uint8_t* x, size_t n) {
    if (id == ZipExtraZip64) {
      // A local Zip64 field holds both sizes, as the format requires.
      if (usize == Zip32Limit && csize == Zip32Limit) {
        if (n < 16)
          valid = false;
        else {
          usize = ZipLe64(x);
          csize = ZipLe64(x + 8);
        }
      }
    } else if (id == ZipExtraAes) {
      uint16_t version, strength, method;
      if (ParseAesExtra(x, n, version, strength, method))
        info.KeyMode = strength;
    }
  });
  // Sizes above INT64_MAX cannot be held in the signed fields, so the header is refused.
  if (!extrasOk || !valid || csize > uint64_t(INT64_MAX) || usize > uint64_t(INT64_MAX))
    return false;
  info.CSize = int64_t(csize);
  info.USize = int64_t(usize);
  return true;
}
