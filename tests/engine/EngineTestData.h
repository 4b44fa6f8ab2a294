#pragma once
// Contents for the format and engine tests: noise that nothing compresses, text that deflate
// shrinks a lot, a mix of both, and raw deflate streams made by zlib itself.

#include "engine/FileUtils.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <cstring>

#include <zlib.h>

// The same bytes for the same seed on every run.
inline QByteArray RandomBytes(qsizetype n, quint32 seed = 7)
{
  QRandomGenerator rng(seed);
  QByteArray b(n, Qt::Uninitialized);
  qsizetype i = 0;
  for (; i + 4 <= n; i += 4) {
    const quint32 v = rng.generate();
    std::memcpy(b.data() + i, &v, 4);
  }
  for (; i < n; ++i)
    b[i] = char(rng.generate());
  return b;
}

inline QByteArray TextBytes(qsizetype n)
{
  QByteArray b;
  b.reserve(n + 64);
  for (int i = 0; b.size() < n; ++i)
    b += "line " + QByteArray::number(i) + " of a backed-up text file\n";
  return b.left(n);
}

// Half text, half noise: deflate has work to do and still leaves blocks of every kind.
inline QByteArray Content(qsizetype n, quint32 seed = 1)
{
  QByteArray b;
  b.reserve(n);
  const QByteArray noise = RandomBytes(n / 2 + 1, seed);
  for (int i = 0; b.size() < n; ++i) {
    b += "line " + QByteArray::number(i) + " of a backed-up file\n";
    b += noise.mid(i * 23 % qMax<qsizetype>(1, noise.size()), 23);
  }
  return b.left(n);
}

// A raw deflate stream (window bits -15) of `in`; `flush` other than Z_FINISH leaves it open.
inline QByteArray RawDeflate(const QByteArray& in, int level = 6, int flush = Z_FINISH)
{
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // The bound is for a finished stream; a flush marker needs a few bytes more.
  QByteArray out(qsizetype(deflateBound(&z, uLong(in.size()))) + 64, Qt::Uninitialized);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
  z.avail_in = uInt(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  deflate(&z, flush);
  out.truncate(qsizetype(z.total_out));
  deflateEnd(&z);
  return out;
}

// A file as a device reports it: name, path in the device, size and a fixed modification time.
inline TFileData DeviceFile(const QString& name, qsizetype size)
{
  TFileData data;
  data.FileName = name;
  data.FullPath = QStringLiteral("device:/DCIM/") + name;
  data.FileSize = size;
  data.TimeStamps.Valid = true;
  data.TimeStamps.LastWriteTime = TFileTime::FromUnix(1600000000);
  return data;
}
