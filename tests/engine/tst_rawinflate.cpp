// The ISA-L inflater behind the gzip reader: its CRC against zlib's, and the reader fed in
// pieces of every size, where the inflater's read-ahead crosses member ends, trailers and the
// end of encrypted data.

#include "EngineTestData.h"
#include "MemoryStreams.h"
#include "TestSupport.h"
#include "engine/GzipFormat.h"
#include "engine/RawInflate.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <zlib.h>

namespace {

// Builds text that compresses well without repeating exactly: each record carries i * 7919 %
// 10007, so i = 1 gives 7919 and i = 2 gives 15838 % 10007 = 5831. The loop runs until the buffer
// holds at least n bytes, and left(n) trims the last record's overshoot. For n = 0 the loop never
// runs.
QByteArray Text(qsizetype n)
{
  QByteArray b;
  for (int i = 0; b.size() < n; ++i)
    b += "record " + QByteArray::number(i * 7919 % 10007) + ";";
  return b.left(n);
}

// Runs the gzip tool with `in` on its standard input and returns what it wrote to standard output.
// If the tool fails this is empty, which readerInPieces rejects before reading.
QByteArray Gzip(const QStringList& args, const QByteArray& in)
{
  return RunTool(QStringLiteral("gzip"), args, in).Out;
}

} // namespace

class TestRawInflate : public QObject {
  Q_OBJECT
private slots:
  void crcMatchesZlib_data();
  void crcMatchesZlib();
  void readerInPieces_data();
  void readerInPieces();
};

void TestRawInflate::crcMatchesZlib_data()
{
  QTest::addColumn<QByteArray>("data");
  // The sizes straddle 16 bytes and include a large buffer. Each row's bytes are seeded by its own
  // size, so a failing row produces the same data on every run.
  for (const int n : {0, 1, 15, 16, 17, 255, 65539, 1 << 20})
    QTest::addRow("%d bytes", n) << RandomBytes(n, quint32(n));
}

void TestRawInflate::crcMatchesZlib()
{
  QFETCH(QByteArray, data);
  const auto* p = reinterpret_cast<const uint8_t*>(data.constData());
  // zlib's crc32 is the reference that the engine's Crc32 must equal, starting from the same
  // initial value 0.
  const uint32_t whole = uint32_t(crc32(0, p, uInt(data.size())));
  QCOMPARE(Crc32(0, p, size_t(data.size())), whole);
  // Continued over pieces, as the readers compute it block by block.
  const size_t half = size_t(data.size()) / 3;
  // The first call's result is fed in as the starting value for the rest. For 65539 bytes, half is
  // 21846, so the second call covers 43693 bytes. For 0 and 1 bytes, half is 0 and the first call
  // covers nothing.
  QCOMPARE(Crc32(Crc32(0, p, half), p + half, size_t(data.size()) - half), whole);
}

void TestRawInflate::readerInPieces_data()
{
  QTest::addColumn<QByteArray>("file");
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<QString>("password");
  QTest::addColumn<int>("members");

  const QByteArray text = Text(300000);
  const QByteArray noise = RandomBytes(70000, 3);
  // gzip -1 stores the noise in stored blocks; the text in Huffman blocks.
  QTest::newRow("gzip text") << Gzip({"-c"}, text) << text << QString() << 1;
  QTest::newRow("gzip stored blocks") << Gzip({"-1", "-c"}, noise) << noise << QString() << 1;
  // The last member is empty: it is only a header and a trailer. The reader must count it as a
  // member while adding no bytes to the content.
  QTest::newRow("three members") << Gzip({"-c"}, text.left(1000)) + Gzip({"-c"}, noise) + Gzip({"-c"}, QByteArray())
                                 << text.left(1000) + noise << QString() << 3;
  // A one-byte member: the trailer follows right after a deflate stream only a few bytes long.
  QTest::newRow("tiny member") << Gzip({"-c"}, "x") << QByteArray("x") << QString() << 1;

  // Encrypted data ends exactly where the deflate stream ends: nothing to read ahead into.
  TEncryption crypt(QStringLiteral("pw"), kmAes256, 4096);
  // Each content is written through TGzWriter with the row's key, including empty content. The
  // rows therefore end where the encrypted data ends, and each one expects one member and the
  // password "pw".
  for (const QByteArray& content : {text, noise, QByteArray("y"), QByteArray()}) {
    TMemSink sink;
    TGzWriter w(sink, &crypt, 6);
    QCOMPARE(w.Begin(QStringLiteral("n"), 0), gzOk);
    QCOMPARE(w.Write(reinterpret_cast<const uint8_t*>(content.constData()), size_t(content.size())), gzOk);
    QCOMPARE(w.Finish(), gzOk);
    QTest::addRow("gze %d bytes", int(content.size())) << sink.FData << content << QStringLiteral("pw") << 1;
  }
}

void TestRawInflate::readerInPieces()
{
  QFETCH(QByteArray, file);
  QFETCH(QByteArray, content);
  QFETCH(QString, password);
  QFETCH(int, members);
  // An empty file means the gzip tool produced nothing. It would otherwise make the reader's
  // result meaningless for that row.
  QVERIFY(!file.isEmpty());
  // How many bytes the memory source hands over per read, from a single byte up to far more than
  // any file here, so one read returns the whole file.
  for (const size_t chunk : {size_t(1), size_t(7), size_t(4099), size_t(1) << 30}) {
    // The size of the output buffer given to each Read, from one byte up to 64 KiB.
    for (const size_t cap : {size_t(1), size_t(5), size_t(65536)}) {
      TMemSource source(file, chunk);
      // Built afresh for every pass so that no state is carried over from the previous reader. It
      // is only passed to the reader when the row has a password.
      TEncryption crypt(password, kmAuto, 4096);
      TGzReader reader(source, password.isEmpty() ? nullptr : &crypt);
      QCOMPARE(reader.Open(), gzOk);
      QByteArray out;
      std::vector<uint8_t> buf(cap);
      TGzResult r = gzOk;
      for (;;) {
        size_t n = 0;
        r = reader.Read(buf.data(), cap, n);
        // A read that returns zero bytes with gzOk ends the data. Any other result ends the loop
        // and is checked below.
        if (r != gzOk || n == 0)
          break;
        out.append(reinterpret_cast<const char*>(buf.data()), qsizetype(n));
      }
      const QByteArray where = "chunk " + QByteArray::number(qulonglong(chunk)) + ", cap " + QByteArray::number(qulonglong(cap));
      QVERIFY2(r == gzOk, where);
      QVERIFY2(out == content, where);
      // Concatenated gzip members are counted one by one; the "three members" row expects 3.
      QCOMPARE(reader.Members(), members);
      // The reader's CRC covers the whole output across every member, so it must equal zlib's CRC
      // of the concatenated content.
      QCOMPARE(reader.Crc(), uint32_t(crc32(0, reinterpret_cast<const Bytef*>(content.constData()), uInt(content.size()))));
    }
  }
}

QTEST_GUILESS_MAIN(TestRawInflate)
#include "tst_rawinflate.moc"
