#pragma once
// Hand-built zip archives for the faults no tool writes on purpose: every field can be set
// wrong. Members are given as they are stored (payload already deflated or encrypted); the
// builder lays out local headers, the central directory and the end records.

#include "EngineTestData.h"
#include "MemoryStreams.h"
#include "ZipAesFixture.h"
#include "engine/AesLib.h"

#include <QByteArray>
#include <QList>

#include <zlib.h>

struct TFixMember {
  QByteArray Name;
  QByteArray Payload;      // the stored bytes
  quint16 Method = 0;
  quint16 Flags = 0;
  quint16 MadeBy = 20;     // host 0 (DOS), version 2.0
  quint32 Crc = 0;
  quint64 USize = 0;
  quint32 ExtAttr = 0x20;
  quint32 DosTime = 0x5A210000; // 2025-01-01 00:00:00
  QByteArray LocalExtra, CentralExtra;
  qint64 OffsetOverride = -1; // local header offset written into the central entry
  qint64 CSizeOverride = -1;  // compressed size written into the central entry
  bool SkipLocal = false;     // no local header and data (the entry points elsewhere)
};

struct TFixOptions {
  QByteArray Comment;
  bool Zip64Records = false;      // Zip64 end record and locator, end record fields all ones
  quint64 Entries = quint64(-1);  // announced count (default: the real one)
  bool DropLocator = false;       // Zip64 values in the end record but no locator
};

inline quint32 FixCrc(const QByteArray& b)
{
  return quint32(crc32(0, reinterpret_cast<const Bytef*>(b.constData()), uInt(b.size())));
}

inline TFixMember FixStored(const QByteArray& name, const QByteArray& content)
{
  TFixMember m;
  m.Name = name;
  m.Payload = content;
  m.Crc = FixCrc(content);
  m.USize = quint64(content.size());
  return m;
}

inline TFixMember FixDeflated(const QByteArray& name, const QByteArray& content)
{
  TFixMember m = FixStored(name, content);
  m.Method = 8;
  m.Payload = RawDeflate(content);
  return m;
}

inline QByteArray FixAesExtra(int version, int strength, int method)
{
  QByteArray x;
  Le(x, 0x9901, 2);
  Le(x, 7, 2);
  Le(x, quint64(version), 2);
  x += "AE";
  Le(x, quint64(strength), 1);
  Le(x, quint64(method), 2);
  return x;
}

inline QByteArray FixContainer(TEncryption& enc, const QByteArray& plain)
{
  TMemSource src(plain);
  TMemSink dst;
  enc.EncryptStream(src, dst);
  return dst.FData;
}

// An AES member (AE-1: the CRC is kept) around `content`, deflated or stored inside.
inline TFixMember FixAes(const QByteArray& name, const QByteArray& content, TEncryption& enc, int method = 8,
                         int version = 1)
{
  TFixMember m = FixStored(name, content);
  m.Method = 99;
  m.Flags = 1;
  m.Payload = FixContainer(enc, method == 8 ? RawDeflate(content) : content);
  if (version == 2)
    m.Crc = 0;
  m.LocalExtra = m.CentralExtra = FixAesExtra(version, enc.KeyMode(), method);
  return m;
}

// The suite's encrypted name: flag 0x0100, a placeholder in the name field and the real name in
// extra field 0x9909 as a container of its 16-bit length and bytes.
inline void FixEncryptName(TFixMember& m, TEncryption& enc, const QByteArray& placeholder)
{
  QByteArray plain;
  Le(plain, quint64(m.Name.size()), 2);
  plain += m.Name;
  const QByteArray container = FixContainer(enc, plain);
  QByteArray x;
  Le(x, 0x9909, 2);
  Le(x, quint64(container.size()), 2);
  x += container;
  m.Flags |= 0x0100;
  m.Name = placeholder;
  m.LocalExtra += x;
  m.CentralExtra += x;
}

inline QByteArray BuildZip(const QList<TFixMember>& members, const TFixOptions& o = TFixOptions())
{
  QByteArray zip, cd;
  for (const TFixMember& m : members) {
    const qint64 offset = zip.size();
    if (!m.SkipLocal) {
      Le(zip, 0x04034b50, 4);
      Le(zip, 20, 2);
      Le(zip, m.Flags, 2);
      Le(zip, m.Method, 2);
      Le(zip, m.DosTime, 4);
      Le(zip, m.Crc, 4);
      Le(zip, quint64(m.Payload.size()), 4);
      Le(zip, m.USize, 4);
      Le(zip, quint64(m.Name.size()), 2);
      Le(zip, quint64(m.LocalExtra.size()), 2);
      zip += m.Name + m.LocalExtra + m.Payload;
    }
    Le(cd, 0x02014b50, 4);
    Le(cd, m.MadeBy, 2);
    Le(cd, 20, 2);
    Le(cd, m.Flags, 2);
    Le(cd, m.Method, 2);
    Le(cd, m.DosTime, 4);
    Le(cd, m.Crc, 4);
    Le(cd, quint64(m.CSizeOverride >= 0 ? m.CSizeOverride : m.Payload.size()), 4);
    Le(cd, m.USize, 4);
    Le(cd, quint64(m.Name.size()), 2);
    Le(cd, quint64(m.CentralExtra.size()), 2);
    Le(cd, 0, 2); // comment
    Le(cd, 0, 2); // disk
    Le(cd, 0, 2); // internal attributes
    Le(cd, m.ExtAttr, 4);
    Le(cd, quint64(m.OffsetOverride >= 0 ? m.OffsetOverride : offset), 4);
    cd += m.Name + m.CentralExtra;
  }
  const quint64 cdOffset = quint64(zip.size());
  zip += cd;
  const quint64 entries = o.Entries != quint64(-1) ? o.Entries : quint64(members.size());
  if (o.Zip64Records && !o.DropLocator) {
    const quint64 recPos = quint64(zip.size());
    Le(zip, 0x06064b50, 4);
    Le(zip, 44, 8);
    Le(zip, 45, 2);
    Le(zip, 45, 2);
    Le(zip, 0, 4);
    Le(zip, 0, 4);
    Le(zip, entries, 8);
    Le(zip, entries, 8);
    Le(zip, quint64(cd.size()), 8);
    Le(zip, cdOffset, 8);
    Le(zip, 0x07064b50, 4);
    Le(zip, 0, 4);
    Le(zip, recPos, 8);
    Le(zip, 1, 4);
  }
  Le(zip, 0x06054b50, 4);
  Le(zip, 0, 2);
  Le(zip, 0, 2);
  const quint64 count16 = o.Zip64Records ? 0xFFFF : entries;
  Le(zip, count16, 2);
  Le(zip, count16, 2);
  Le(zip, o.Zip64Records ? 0xFFFFFFFF : quint64(cd.size()), 4);
  Le(zip, o.Zip64Records ? 0xFFFFFFFF : cdOffset, 4);
  Le(zip, quint64(o.Comment.size()), 2);
  zip += o.Comment;
  return zip;
}
