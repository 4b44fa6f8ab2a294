#include "foundation/Cp1252.h"

#include <iconv.h>
#include <string.h>

#include <algorithm>

namespace {
// 0x80..0x9F; 0 marks the five unassigned positions, which decode as U+FFFD.
constexpr char16_t kHigh[32] = {
  0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
  0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};
} // namespace

QString Cp1252ToString(const QByteArray& bytes)
{
  QString s(bytes.size(), Qt::Uninitialized);
  QChar* out = s.data();
  for (const char ch : bytes) {
    const unsigned char b = static_cast<unsigned char>(ch);
    char16_t u = b;
    if (b >= 0x80 && b <= 0x9F)
      u = kHigh[b - 0x80] ? kHigh[b - 0x80] : char16_t(0xFFFD);
    *out++ = QChar(u);
  }
  return s;
}

bool StringToCp1252(const QString& text, QByteArray& out)
{
  out.clear();
  QByteArray r;
  r.reserve(text.size());
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
      r.append(char(u));
      continue;
    }
    int code = -1;
    for (int i = 0; i < 32; ++i)
      if (kHigh[i] && kHigh[i] == u)
        code = 0x80 + i;
    if (code < 0) {
      // The text may be a password: what was converted so far must not stay in freed memory.
      explicit_bzero(r.data(), size_t(r.size()));
      return false;
    }
    r.append(char(code));
  }
  out = r;
  return true;
}

namespace {
constexpr int kAnsiCodePages[] = {874, 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258};

iconv_t OpenEncoder(int codePage)
{
  return iconv_open(("CP" + QByteArray::number(codePage)).constData(), "UTF-8");
}

void Wipe(QByteArray& bytes)
{
  if (!bytes.isEmpty())
    explicit_bzero(bytes.data(), size_t(bytes.size()));
}
} // namespace

bool IsKnownCodePage(int codePage)
{
  if (codePage == 1252)
    return true;
  if (std::find(std::begin(kAnsiCodePages), std::end(kAnsiCodePages), codePage) == std::end(kAnsiCodePages))
    return false;
  const iconv_t cd = OpenEncoder(codePage);
  if (cd == iconv_t(-1))
    return false;
  iconv_close(cd);
  return true;
}

bool StringToCodePage(const QString& text, int codePage, QByteArray& out)
{
  if (codePage == 1252)
    return StringToCp1252(text, out);
  out.clear();
  if (std::find(std::begin(kAnsiCodePages), std::end(kAnsiCodePages), codePage) == std::end(kAnsiCodePages))
    return false;
  const iconv_t cd = OpenEncoder(codePage);
  if (cd == iconv_t(-1))
    return false;
  QByteArray utf8 = text.toUtf8();
  // Two bytes a character at most in these code pages (UTF-8 takes at least as many), plus
  // room for a shift sequence at the end.
  QByteArray r(utf8.size() * 2 + 8, Qt::Uninitialized);
  char* in = utf8.data();
  size_t inLeft = size_t(utf8.size());
  char* o = r.data();
  size_t outLeft = size_t(r.size());
  // Without //TRANSLIT a character without a code fails (EILSEQ) instead of becoming "?".
  const bool ok = iconv(cd, &in, &inLeft, &o, &outLeft) != size_t(-1) && inLeft == 0 &&
                  iconv(cd, nullptr, nullptr, &o, &outLeft) != size_t(-1);
  iconv_close(cd);
  Wipe(utf8);
  if (ok)
    out = QByteArray(r.constData(), r.size() - qsizetype(outLeft));
  Wipe(r);
  return ok;
}
