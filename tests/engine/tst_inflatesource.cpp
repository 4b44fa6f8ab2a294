// The data layer under the gzip and zip readers on its own: stored and deflate data, with and
// without a known payload length and inside the AES container, and every kind of damage told
// apart, above all altered ciphertext from a stream its writer got wrong.

#include "EngineTestData.h"
#include "MemoryStreams.h"
#include "engine/InflateSource.h"

#include <QtTest>

#include <zlib.h>

Q_DECLARE_METATYPE(TInflateResult)
Q_DECLARE_METATYPE(TInflateDamage)
Q_DECLARE_METATYPE(TCryptResult)

namespace {

const QString kPwd = QStringLiteral("layer");
// What the caller reads after the data: a gzip trailer, the next member.
const QByteArray kTail = "TAIL";

// Salt and verifier, `plain` encrypted, authentication code.
QByteArray Container(const QByteArray& plain)
{
  TCrypt crypt(kPwd, kmAes128);
  uint8_t head[AesMaxHeaderSize];
  if (crypt.BeginEncrypt(head) != crOk)
    return {};
  QByteArray body = plain;
  crypt.EncryptBlock(reinterpret_cast<uint8_t*>(body.data()), size_t(body.size()));
  uint8_t mac[AesMacSize];
  if (crypt.FinishEncrypt(mac) != crOk)
    return {};
  return QByteArray(reinterpret_cast<const char*>(head), crypt.HeaderSize()) + body
         + QByteArray(reinterpret_cast<const char*>(mac), AesMacSize);
}

QByteArray Flipped(QByteArray b, qsizetype at)
{
  b[at] = char(b[at] ^ 0x20);
  return b;
}

// A container of `plain` whose ciphertext was altered so that it decrypts to bytes no deflate
// stream starts with: the damage shows at once, long before the authentication code.
QByteArray Garbled(const QByteArray& container, const QByteArray& plain)
{
  QByteArray b = container;
  const qsizetype at = AesHeaderSize(kmAes128);
  for (qsizetype i = 0; i < 100; ++i)
    b[at + i] = char(b[at + i] ^ plain[i] ^ '\xff');
  return b;
}

} // namespace

class TestInflateSource : public QObject {
  Q_OBJECT
private slots:
  void data_data();
  void data();
};

void TestInflateSource::data_data()
{
  QTest::addColumn<QByteArray>("input");   // the data as stored, then what the caller reads next
  QTest::addColumn<bool>("deflate");
  QTest::addColumn<bool>("encrypted");
  QTest::addColumn<qint64>("payload");     // length of the data as stored, -1: until the stream ends
  QTest::addColumn<qint64>("usize");       // -1: unbounded output
  QTest::addColumn<QByteArray>("expected");
  QTest::addColumn<TInflateResult>("result");
  QTest::addColumn<TInflateDamage>("damage");
  QTest::addColumn<TCryptResult>("crypt");

  const QByteArray content = Content(200000, 5);
  const QByteArray stream = RawDeflate(content);
  const qint64 size = content.size();
  // Above the size from which a second thread decrypts ahead.
  const QByteArray large = Content(3 << 20, 6);
  const QByteArray largeStream = RawDeflate(large);
  QVERIFY(largeStream.size() > (1 << 20) + 100000);

  auto row = [](const char* tag, const QByteArray& stored, bool deflate, bool encrypted, bool payloadKnown,
                qint64 usize, const QByteArray& expected, TInflateResult r = irOk, TInflateDamage d = idNone,
                TCryptResult c = crOk, const QByteArray& tail = kTail) {
    QTest::newRow(tag) << stored + tail << deflate << encrypted << (payloadKnown ? qint64(stored.size()) : qint64(-1))
                       << usize << expected << r << d << c;
  };
  row("deflate, payload known", stream, true, false, true, size, content);
  row("deflate, until the stream ends", stream, true, false, false, -1, content);
  row("stored", content, false, false, true, size, content);
  row("stored, encrypted", Container(content), false, true, true, size, content);
  row("deflate, encrypted", Container(stream), true, true, true, size, content);
  row("deflate, encrypted ahead", Container(largeStream), true, true, true, large.size(), large);

  row("payload ends inside the stream", stream.left(stream.size() / 2), true, false, true, size, {}, irDamaged,
      idEndsEarly);
  // Nothing after the cut: bytes that follow would be taken for more of the stream.
  row("source ends inside the stream", stream.left(stream.size() / 2), true, false, false, -1, {}, irTruncated, idNone,
      crOk, {});
  row("data after the end of the stream", stream + "xyz", true, false, true, size, {}, irDamaged, idTrailing);
  row("inflates beyond the declared size", stream, true, false, true, size - 1, {}, irDamaged, idTooLong);
  row("not deflate", QByteArray(1000, '\xff'), true, false, true, size, {}, irDamaged, idInvalid);

  // Encrypted: the authentication code decides between altered data and a writer's fault.
  const QByteArray sealed = Container(stream);
  row("one bit of ciphertext altered", Flipped(sealed, sealed.size() / 3), true, true, true, size, {}, irCryptError,
      idNone, crBadMac);
  row("ciphertext altered into garbage", Garbled(sealed, stream), true, true, true, size, {}, irCryptError, idNone,
      crBadMac);
  row("authentication code altered", Flipped(sealed, sealed.size() - 3), true, true, true, size, {}, irCryptError,
      idNone, crBadMac);
  // A file cut short says so, whatever is left of it.
  row("tail cut short after an altered code", Flipped(sealed, sealed.size() - 3), true, true, true, size, {},
      irTruncated, idNone, crOk, kTail.left(2));
  row("stored, ciphertext altered", Flipped(Container(content), 5000), false, true, true, size, {}, irCryptError,
      idNone, crBadMac);
  row("written cut short, code intact", Container(stream.left(stream.size() / 2)), true, true, true, size, {},
      irDamaged, idEndsEarly);
  row("written with data after the stream, code intact", Container(stream + "xyz"), true, true, true, size, {},
      irDamaged, idTrailing);
  row("written beyond the declared size, code intact", sealed, true, true, true, size - 1, {}, irDamaged, idTooLong);
  const QByteArray largeSealed = Container(largeStream);
  row("ahead: ciphertext altered", Flipped(largeSealed, largeSealed.size() / 2), true, true, true, large.size(), {},
      irCryptError, idNone, crBadMac);
  row("ahead: ciphertext altered into garbage", Garbled(largeSealed, largeStream), true, true, true, large.size(), {},
      irCryptError, idNone, crBadMac);
  // The stream ends while most of the ciphertext is still with the second thread.
  row("ahead: written with data after an early end, code intact", Container(RawDeflate(large.left(1000)) + largeStream),
      true, true, true, large.size(), {}, irDamaged, idTrailing);
}

void TestInflateSource::data()
{
  QFETCH(QByteArray, input);
  QFETCH(bool, deflate);
  QFETCH(bool, encrypted);
  QFETCH(qint64, payload);
  QFETCH(qint64, usize);
  QFETCH(QByteArray, expected);
  QFETCH(TInflateResult, result);
  QFETCH(TInflateDamage, damage);
  QFETCH(TCryptResult, crypt);

  TMemSource source(input);
  TInflateSource data(65536, true);
  data.Attach(source);
  TCrypt reader(kPwd, kmAes128);
  if (encrypted) {
    QCOMPARE(data.Fill(AesMaxHeaderSize), irOk);
    QCOMPARE(reader.BeginDecrypt(data.Data(), AesMaxHeaderSize, kmAes128), crOk);
    data.Skip(size_t(reader.HeaderSize()));
    payload -= reader.HeaderSize() + AesMacSize;
  }
  data.Begin(encrypted ? &reader : nullptr, deflate, int64_t(payload), usize);

  QByteArray out;
  std::vector<uint8_t> buf(30000);
  TInflateResult r = irOk;
  while (r == irOk && !data.Ended()) {
    size_t n = 0;
    r = data.Read(buf.data(), buf.size(), n);
    QVERIFY(n > 0 || r != irOk || data.Ended());
    out.append(reinterpret_cast<const char*>(buf.data()), qsizetype(n));
  }
  if (r == irOk)
    r = data.Finish(size_t(kTail.size()));
  QCOMPARE(r, result);
  // What an altered bit does to the stream is chance; only the authentication code is certain.
  if (result != irCryptError)
    QCOMPARE(data.Damage(), damage);
  QCOMPARE(data.CryptFailure(), crypt);
  if (result != irOk)
    return;
  QVERIFY(out == expected);
  QCOMPARE(data.Produced(), uint64_t(expected.size()));
  QCOMPARE(data.Crc(), uint32_t(crc32(0, reinterpret_cast<const Bytef*>(expected.constData()), uInt(expected.size()))));
  // What follows the data is where the caller expects it, however far the inflater read ahead.
  QCOMPARE(QByteArray(reinterpret_cast<const char*>(data.Data()), qsizetype(data.Avail())), kTail);
  QCOMPARE(data.Offset(), uint64_t(input.size() - kTail.size()));
}

QTEST_GUILESS_MAIN(TestInflateSource)
#include "tst_inflatesource.moc"
