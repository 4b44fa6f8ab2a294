#pragma once
// Minimal zip plumbing for feeding AES containers to and from 7-Zip: the first member of an
// archive found by a local-header walk, a one-member archive around a container, and a
// wrong password that is sure to fail a container's verifier.

#include "engine/AesLib.h"

#include <QByteArray>
#include <QString>

#include <cstring>

#include <zlib.h>

inline void Le(QByteArray& b, quint64 v, int bytes)
{
  for (int i = 0; i < bytes; ++i)
    b.append(char(v >> (8 * i)));
}

inline quint64 GetLe(const QByteArray& b, qsizetype at, int bytes)
{
  quint64 v = 0;
  for (int i = bytes - 1; i >= 0; --i)
    v = v << 8 | uchar(b.at(at + i));
  return v;
}

// The AES payload of the first member of a zip archive, found by a plain local-header walk.
struct TAesMember {
  int Strength = 0;
  int Method = -1;
  QByteArray Payload;
};

inline bool FirstAesMember(const QByteArray& zip, TAesMember& m)
{
  if (zip.size() < 30 || GetLe(zip, 0, 4) != 0x04034b50 || GetLe(zip, 8, 2) != 99)
    return false;
  const qsizetype csize = qsizetype(GetLe(zip, 18, 4));
  const qsizetype nlen = qsizetype(GetLe(zip, 26, 2));
  const qsizetype xlen = qsizetype(GetLe(zip, 28, 2));
  if (GetLe(zip, 6, 2) & 0x08 && csize == 0)
    return false; // sizes only in a data descriptor: not produced by 7z for files
  for (qsizetype x = 30 + nlen; x + 4 <= 30 + nlen + xlen;) {
    const quint64 id = GetLe(zip, x, 2), len = GetLe(zip, x + 2, 2);
    if (id == 0x9901 && len == 7) {
      m.Strength = int(uchar(zip.at(x + 8)));
      m.Method = int(GetLe(zip, x + 9, 2));
    }
    x += 4 + qsizetype(len);
  }
  m.Payload = zip.mid(30 + nlen + xlen, csize);
  return m.Strength != 0 && m.Payload.size() == csize;
}

// A one-member archive around a container (AE-1, so 7-Zip checks the CRC of what it
// decrypted and inflated as well as the authentication code). `method` is that of the
// plaintext: 0 stored, 8 raw deflate; `plain` is the member's original content.
inline QByteArray WrapInZip(const QByteArray& name, const QByteArray& container, const QByteArray& plain, int strength,
                            int method = 0)
{
  QByteArray extra;
  Le(extra, 0x9901, 2);
  Le(extra, 7, 2);
  Le(extra, 1, 2);
  extra += "AE";
  Le(extra, quint64(strength), 1);
  Le(extra, quint64(method), 2);
  const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(plain.constData()), uInt(plain.size())));
  auto common = [&](QByteArray& b) {
    Le(b, 1, 2);  // encrypted
    Le(b, 99, 2); // AES
    Le(b, 0, 2);
    Le(b, 0x21, 2);
    Le(b, crc, 4);
    Le(b, quint64(container.size()), 4);
    Le(b, quint64(plain.size()), 4);
    Le(b, quint64(name.size()), 2);
    Le(b, quint64(extra.size()), 2);
  };
  QByteArray zip;
  Le(zip, 0x04034b50, 4);
  Le(zip, 51, 2);
  common(zip);
  zip += name + extra + container;
  QByteArray cd;
  Le(cd, 0x02014b50, 4);
  Le(cd, 51, 2);
  Le(cd, 51, 2);
  common(cd);
  cd.append(2 + 2 + 2 + 4 + 4, '\0'); // comment length, disk, attributes, local header at 0
  cd += name + extra;
  const qsizetype cdOffset = zip.size();
  zip += cd;
  Le(zip, 0x06054b50, 4);
  Le(zip, 0, 4);
  Le(zip, 1, 2);
  Le(zip, 1, 2);
  Le(zip, quint64(cd.size()), 4);
  Le(zip, quint64(cdOffset), 4);
  Le(zip, 0, 2);
  return zip;
}

// An ASCII password that fails the verifier of `container` (a wrong password passes it with
// probability 1/65536, which would turn the expected reason into a MAC mismatch).
inline QString WrongPassword(const QByteArray& container, int mode)
{
  for (int i = 0;; ++i) {
    const QByteArray pwd = "Wrong" + QByteArray::number(i);
    uint8_t derived[66];
    const int keyLen = AesKeyLength(mode);
    Pbkdf2HmacSha1(reinterpret_cast<const uint8_t*>(pwd.constData()), size_t(pwd.size()), reinterpret_cast<const uint8_t*>(container.constData()), size_t(AesSaltLength(mode)), 1000, derived,
                   size_t(2 * keyLen + 2));
    if (std::memcmp(derived + 2 * keyLen, container.constData() + AesSaltLength(mode), 2) != 0)
      return QString::fromLatin1(pwd);
  }
}

