#include "Cp1252.h"

#include <string.h>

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
