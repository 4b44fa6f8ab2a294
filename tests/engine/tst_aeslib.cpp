// The AES container against published answers for its primitives and against 7-Zip, which
// reads and writes the same layout in zip members: a fault that is symmetric in our reader
// and writer cannot hide there.

#include "EngineTestData.h"
#include "MemoryStreams.h"
#include "TestSupport.h"
#include "ZipAesFixture.h"
#include "engine/AesLib.h"
#include "foundation/Cp1252.h"

#include <QTemporaryDir>
#include <QtTest>

#include <zlib.h>

namespace {

// This is the same password that the 7z command lines pass as -pSecret.
const QString kPwd = QStringLiteral("Secret");

const uint8_t* U8(const QByteArray& b)
{
  return reinterpret_cast<const uint8_t*>(b.constData());
}

// A result other than expected is only logged. Callers judge by the size or content of the
// returned container.
QByteArray Encrypt(TEncryption& enc, const QByteArray& plain, TCryptResult expected = crOk)
{
  TMemSource src(plain);
  TMemSink dst;
  const TCryptResult r = enc.EncryptStream(src, dst);
  if (r != expected)
    qWarning("EncryptStream gave %d", int(r));
  return dst.FData;
}

// A statedMode of 0 leaves the mode to the object. maxChunk makes the source return short reads.
// The output is handed back even on failure, so tests can check what was written.
TCryptResult Decrypt(TEncryption& enc, const QByteArray& container, int statedMode, QByteArray* plain = nullptr,
                     size_t maxChunk = SIZE_MAX)
{
  TMemSource src(container, maxChunk);
  TMemSink dst;
  const TCryptResult r = enc.DecryptStream(src, &dst, uint64_t(container.size()), statedMode);
  if (plain)
    *plain = dst.FData;
  return r;
}

// Window bits -15 inflate raw deflate, the zip member method 8. The loop drains 64 KiB at a time
// while inflate returns Z_OK. Any end other than Z_STREAM_END returns a marker that cannot equal
// real data.
QByteArray InflateRaw(const QByteArray& in)
{
  z_stream z{};
  inflateInit2(&z, -15);
  QByteArray out;
  char buf[65536];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
  z.avail_in = uInt(in.size());
  int ret;
  do {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    ret = inflate(&z, Z_NO_FLUSH);
    out.append(buf, qsizetype(sizeof buf - z.avail_out));
  } while (ret == Z_OK);
  inflateEnd(&z);
  return ret == Z_STREAM_END ? out : QByteArray("<inflate failed>");
}

} // namespace

// The 7-Zip rows, the sh row and the python3 row run external tools through RunTool, and those
// tools must be on the path. FDir holds the archives they write and read.
class TestAesLib : public QObject {
  Q_OBJECT
private slots:
  void pbkdf2_data();
  void pbkdf2();
  void aesEcb_data();
  void aesEcb();
  void hmacSha1_data();
  void hmacSha1();

  void decryptsSevenZip_data();
  void decryptsSevenZip();
  void sevenZipReadsOurs_data();
  void sevenZipReadsOurs();
  void chunkingDoesNotMatter_data();
  void chunkingDoesNotMatter();
  void failureReasons_data();
  void failureReasons();
  void cp1252PasswordWrittenForWindows();
  void utf8PasswordFromOtherToolsReads();
  void legacyCodePagePasswords_data();
  void legacyCodePagePasswords();
  void keyModeFromPasswordLength_data();
  void keyModeFromPasswordLength();
  void statedModeAppliesToOneFile();
  void encHeader_data();
  void encHeader();
  void hookStopsAndCounts();

private:
  QTemporaryDir FDir;
};

// RFC 6070 (the 16 777 216-iteration case is left out for time).
void TestAesLib::pbkdf2_data()
{
  QTest::addColumn<QByteArray>("pwd");
  QTest::addColumn<QByteArray>("salt");
  QTest::addColumn<int>("iterations");
  QTest::addColumn<QByteArray>("expected");
  QTest::newRow("1 iteration") << QByteArray("password") << QByteArray("salt") << 1
                               << QByteArray("0c60c80f961f0e71f3a9b524af6012062fe037a6");
  QTest::newRow("2 iterations") << QByteArray("password") << QByteArray("salt") << 2
                                << QByteArray("ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957");
  QTest::newRow("4096 iterations") << QByteArray("password") << QByteArray("salt") << 4096
                                   << QByteArray("4b007901b765489abead49d926f721d065a429c1");
  QTest::newRow("two blocks out") << QByteArray("passwordPASSWORDpassword")
                                  << QByteArray("saltSALTsaltSALTsaltSALTsaltSALTsalt") << 4096
                                  << QByteArray("3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038");
  // The explicit lengths keep the zeros in the password and the salt.
  QTest::newRow("embedded NUL") << QByteArray("pass\0word", 9) << QByteArray("sa\0lt", 5) << 4096
                                << QByteArray("56fa6aa75548099dcc37d7f03425e0c3");
}

void TestAesLib::pbkdf2()
{
  QFETCH(QByteArray, pwd);
  QFETCH(QByteArray, salt);
  QFETCH(int, iterations);
  QFETCH(QByteArray, expected);
  // The output length is half the hex length. The 25-byte row therefore needs a second 20-byte
  // SHA-1 block.
  QByteArray out(expected.size() / 2, 0);
  QVERIFY(Pbkdf2HmacSha1(U8(pwd), size_t(pwd.size()), U8(salt), size_t(salt.size()), unsigned(iterations),
                         reinterpret_cast<uint8_t*>(out.data()), size_t(out.size())));
  QCOMPARE(out.toHex(), expected);
}

// FIPS-197 appendix C (one block) and SP 800-38A F.1 (four blocks in one call).
void TestAesLib::aesEcb_data()
{
  QTest::addColumn<QByteArray>("key");
  QTest::addColumn<QByteArray>("plain");
  QTest::addColumn<QByteArray>("cipher");
  const QByteArray fipsPlain = "00112233445566778899aabbccddeeff";
  QTest::newRow("FIPS-197 AES-128") << QByteArray("000102030405060708090a0b0c0d0e0f") << fipsPlain
                                    << QByteArray("69c4e0d86a7b0430d8cdb78070b4c55a");
  QTest::newRow("FIPS-197 AES-192") << QByteArray("000102030405060708090a0b0c0d0e0f1011121314151617") << fipsPlain
                                    << QByteArray("dda97ca4864cdfe06eaf70a0ec0d7191");
  QTest::newRow("FIPS-197 AES-256")
      << QByteArray("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f") << fipsPlain
      << QByteArray("8ea2b7ca516745bfeafc49904b496089");
  const QByteArray spPlain = "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                             "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
  QTest::newRow("SP 800-38A ECB-AES128") << QByteArray("2b7e151628aed2a6abf7158809cf4f3c") << spPlain
                                         << QByteArray("3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
                                                       "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4");
  QTest::newRow("SP 800-38A ECB-AES192") << QByteArray("8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b") << spPlain
                                         << QByteArray("bd334f1d6e45f25ff712a214571fa5cc974104846d0ad3ad7734ecb3ecee4eef"
                                                       "ef7afd2270e2e60adce0ba2face6444e9a4b41ba738d6c72fb16691603c18e0e");
  QTest::newRow("SP 800-38A ECB-AES256")
      << QByteArray("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4") << spPlain
      << QByteArray("f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870"
                    "b6ed21b99ca6f4f9f153e7b1beafed1d23304b7a39f9f3ff067d8d8f9e24ecc7");
}

void TestAesLib::aesEcb()
{
  QFETCH(QByteArray, key);
  QFETCH(QByteArray, plain);
  QFETCH(QByteArray, cipher);
  const QByteArray k = QByteArray::fromHex(key);
  QByteArray data = QByteArray::fromHex(plain);
  TAesEcb aes;
  QVERIFY(aes.Init(U8(k), size_t(k.size())));
  // The data is encrypted in place, with source and destination the same buffer. The block count
  // is bytes divided by 16: one block for the FIPS rows and four for the SP rows.
  QVERIFY(aes.Encrypt(U8(data), reinterpret_cast<uint8_t*>(data.data()), size_t(data.size() / 16)));
  QCOMPARE(data.toHex(), cipher);
}

// RFC 2202; the data is fed in two pieces, as the container feeds block after block.
void TestAesLib::hmacSha1_data()
{
  QTest::addColumn<QByteArray>("key");
  QTest::addColumn<QByteArray>("data");
  QTest::addColumn<QByteArray>("expected");
  QTest::newRow("case 1") << QByteArray(20, '\x0b') << QByteArray("Hi There")
                          << QByteArray("b617318655057264e28bc0b6fb378c8ef146be00");
  QTest::newRow("case 2") << QByteArray("Jefe") << QByteArray("what do ya want for nothing?")
                          << QByteArray("effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
  QTest::newRow("case 3") << QByteArray(20, '\xaa') << QByteArray(50, '\xdd')
                          << QByteArray("125d7342b9ac11cd91a39af48aa17b4f63f175d3");
  QTest::newRow("case 4") << QByteArray::fromHex("0102030405060708090a0b0c0d0e0f10111213141516171819")
                          << QByteArray(50, '\xcd') << QByteArray("4c9007f4026250c6bc8414f9bf50c86c2d7235da");
  QTest::newRow("case 5") << QByteArray(20, '\x0c') << QByteArray("Test With Truncation")
                          << QByteArray("4c1a03424b55e07fe7f27be1d58bb9324a9a5a04");
  QTest::newRow("case 6, long key") << QByteArray(80, '\xaa')
                                    << QByteArray("Test Using Larger Than Block-Size Key - Hash Key First")
                                    << QByteArray("aa4ae5e15272d00e95705637ce8a3b55ed402112");
  QTest::newRow("case 7, long key and data")
      << QByteArray(80, '\xaa') << QByteArray("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data")
      << QByteArray("e8e99d0f45237d786d6bbaa7965c7808bbff1a91");
}

void TestAesLib::hmacSha1()
{
  QFETCH(QByteArray, key);
  QFETCH(QByteArray, data);
  QFETCH(QByteArray, expected);
  THmacSha1 mac;
  QVERIFY(mac.Init(U8(key), size_t(key.size())));
  // Splitting the data in half means the second Update has to continue from a partly filled
  // internal block. For example, 50 bytes go in as 25 and 25.
  const qsizetype half = data.size() / 2;
  QVERIFY(mac.Update(U8(data), size_t(half)));
  QVERIFY(mac.Update(U8(data) + half, size_t(data.size() - half)));
  uint8_t out[THmacSha1::DigestSize];
  QVERIFY(mac.Final(out));
  QCOMPARE(QByteArray(reinterpret_cast<char*>(out), sizeof out).toHex(), expected);
}

void TestAesLib::decryptsSevenZip_data()
{
  QTest::addColumn<int>("mode");
  QTest::addColumn<QByteArray>("plain");
  QTest::addColumn<int>("expectedMethod");
  QTest::addColumn<bool>("stateMode");
  const QByteArray tiny = "hello";
  const QByteArray text = TextBytes(200000);
  // 1.1 MB: the block counter carries into its third byte.
  const QByteArray random = RandomBytes(1100000, 7);
  // Modes 1, 2 and 3 are AES-128, AES-192 and AES-256. This is both the -mem switch given to 7z
  // and the strength byte of the member.
  for (int mode = 1; mode <= 3; ++mode) {
    const char* m = mode == 1 ? "AES128" : mode == 2 ? "AES192" : "AES256";
    QTest::addRow("%s tiny stored", m) << mode << tiny << 0 << true;
    QTest::addRow("%s text deflated", m) << mode << text << 8 << true;
    QTest::addRow("%s 1.1 MB random, mode found by verifier", m) << mode << random << 0 << false;
  }
}

void TestAesLib::decryptsSevenZip()
{
  QFETCH(int, mode);
  QFETCH(QByteArray, plain);
  QFETCH(int, expectedMethod);
  QFETCH(bool, stateMode);
  QVERIFY(FDir.isValid());
  const QString file = FDir.filePath(QStringLiteral("member.dat"));
  // The archive is named per row from the data tag. It is removed first because 7z a adds to an
  // existing archive.
  const QString zip = FDir.filePath(QStringLiteral("7z-%1.zip").arg(QTest::currentDataTag()));
  QVERIFY(WriteAll(file, plain));
  QFile::remove(zip);
  const char* mem = mode == 1 ? "-mem=AES128" : mode == 2 ? "-mem=AES192" : "-mem=AES256";
  const TToolResult made = RunTool(QStringLiteral("7z"), {"a", "-tzip", mem, "-pSecret", zip, file});
  QVERIFY2(made.Started && made.ExitCode == 0, made.Out + made.Err);
  TAesMember m;
  // FirstAesMember reads the strength and method from the 0x9901 extra field and returns the
  // payload after the local header.
  QVERIFY(FirstAesMember(ReadAll(zip), m));
  QCOMPARE(m.Strength, mode);
  // 7-Zip stores the tiny and random rows (method 0) and deflates the text row (method 8).
  QCOMPARE(m.Method, expectedMethod);

  // Mode 1 on the object: for the AES-192/256 rows that leave the mode unstated, the
  // verifier has to find the right one.
  TEncryption enc(kPwd, kmAes128, 4096);
  QByteArray out;
  QCOMPARE(Decrypt(enc, m.Payload, stateMode ? mode : 0, &out), crOk);
  // ActiveMode reports the mode this file was decrypted with. In unstated rows the verifier found
  // it, even though the object was made for AES-128.
  QCOMPARE(enc.ActiveMode(), mode);
  if (m.Method == 8)
    out = InflateRaw(out);
  QVERIFY(out == plain);
}

void TestAesLib::sevenZipReadsOurs_data()
{
  QTest::addColumn<int>("mode");
  QTest::addColumn<QByteArray>("plain");
  for (int mode = 1; mode <= 3; ++mode) {
    QTest::addRow("mode %d empty", mode) << mode << QByteArray();
    QTest::addRow("mode %d one byte", mode) << mode << QByteArray("x");
    QTest::addRow("mode %d 70000 bytes", mode) << mode << RandomBytes(70000, 11 + quint32(mode));
  }
}

void TestAesLib::sevenZipReadsOurs()
{
  QFETCH(int, mode);
  QFETCH(QByteArray, plain);
  // The third argument is the buffer size, the same position as TEncryption::DefaultBufSize in
  // legacyCodePagePasswords.
  TEncryption enc(kPwd, mode, 4096);
  const QByteArray container = Encrypt(enc, plain);
  // The container is the header, then ciphertext of the same length as the plaintext, then the
  // MAC. Even an empty plaintext gives header plus MAC.
  QCOMPARE(container.size(), AesHeaderSize(mode) + plain.size() + AesMacSize);
  const QString zip = FDir.filePath(QStringLiteral("ours-%1.zip").arg(QTest::currentDataTag()));
  QVERIFY(WriteAll(zip, WrapInZip("member.dat", container, plain, mode)));
  // -so sends the extracted member to standard output, which is compared byte for byte with plain.
  const TToolResult r = RunTool(QStringLiteral("7z"), {"x", "-so", "-pSecret", zip});
  QVERIFY2(r.Started && r.ExitCode == 0, r.Err);
  QVERIFY(r.Out == plain);
}

// Encrypting and decrypting in different pieces catches keystream and MAC state that
// depends on how the data was cut.
void TestAesLib::chunkingDoesNotMatter_data()
{
  QTest::addColumn<int>("encChunk");
  QTest::addColumn<int>("decChunk");
  QTest::newRow("bytes / whole") << 1 << 0;
  QTest::newRow("15 / 17") << 15 << 17;
  QTest::newRow("16 / 4096") << 16 << 4096;
  QTest::newRow("4097 / 1") << 4097 << 1;
  QTest::newRow("whole / 4095") << 0 << 4095;
}

void TestAesLib::chunkingDoesNotMatter()
{
  QFETCH(int, encChunk);
  QFETCH(int, decChunk);
  const QByteArray plain = RandomBytes(20000, 3);
  // A chunk of 0 means one call for the whole buffer. The last piece is whatever remains, for
  // example 20000 - 4097*4 = 3612 bytes.
  auto pieces = [&](QByteArray& data, int chunk, const std::function<void(uint8_t*, size_t)>& f) {
    const qsizetype step = chunk ? chunk : data.size();
    for (qsizetype at = 0; at < data.size(); at += step)
      f(reinterpret_cast<uint8_t*>(data.data()) + at, size_t(std::min(step, data.size() - at)));
  };
  // TCrypt is called in order: BeginEncrypt fills the header, EncryptBlock works in place, and
  // FinishEncrypt writes the MAC. Reading mirrors this using that same header.
  TCrypt writer(kPwd, kmAes256);
  uint8_t header[AesMaxHeaderSize];
  QCOMPARE(writer.BeginEncrypt(header), crOk);
  QByteArray data = plain;
  pieces(data, encChunk, [&](uint8_t* p, size_t n) { writer.EncryptBlock(p, n); });
  uint8_t mac[AesMacSize];
  QCOMPARE(writer.FinishEncrypt(mac), crOk);
  // Checks that encryption actually changed the data, so the final equality cannot pass trivially.
  QVERIFY(data != plain);

  TCrypt reader(kPwd, kmAes256);
  QCOMPARE(reader.BeginDecrypt(header, AesMaxHeaderSize, kmAes256), crOk);
  pieces(data, decChunk, [&](uint8_t* p, size_t n) { reader.DecryptBlock(p, n); });
  QCOMPARE(reader.FinishDecrypt(mac), crOk);
  QVERIFY(data == plain);
}

void TestAesLib::failureReasons_data()
{
  QTest::addColumn<QString>("fault");
  QTest::addColumn<int>("expected");
  QTest::addColumn<bool>("producesData");
  QTest::newRow("wrong password") << "password" << int(crWrongPassword) << false;
  QTest::newRow("flipped ciphertext byte") << "cipher" << int(crBadMac) << true;
  QTest::newRow("flipped code byte") << "mac" << int(crBadMac) << true;
  QTest::newRow("ends early") << "short" << int(crTruncated) << true;
  QTest::newRow("read error in the data") << "read" << int(crReadError) << true;
  QTest::newRow("no password") << "nokey" << int(crNoKey) << false;
}

void TestAesLib::failureReasons()
{
  QFETCH(QString, fault);
  QFETCH(int, expected);
  QFETCH(bool, producesData);
  // Static, so the container made by 7z on the first row is reused by the later rows instead of
  // running 7z six times.
  static QByteArray container;
  if (container.isEmpty()) {
    const QString file = FDir.filePath(QStringLiteral("reasons.dat"));
    const QString zip = FDir.filePath(QStringLiteral("reasons.zip"));
    QVERIFY(WriteAll(file, RandomBytes(5000, 5)));
    const TToolResult made = RunTool(QStringLiteral("7z"), {"a", "-tzip", "-mem=AES256", "-pSecret", zip, file});
    QVERIFY2(made.Started && made.ExitCode == 0, made.Out + made.Err);
    TAesMember m;
    QVERIFY(FirstAesMember(ReadAll(zip), m));
    container = m.Payload;
  }
  QByteArray data = container;
  QString pwd = kPwd;
  // WrongPassword guarantees the two verifier bytes fail, so the reason is crWrongPassword and not
  // a MAC mismatch.
  if (fault == "password")
    pwd = WrongPassword(container, kmAes256);
  else if (fault == "cipher")
    data[AesHeaderSize(kmAes256) + 1000] = char(data[AesHeaderSize(kmAes256) + 1000] ^ 0x01);
  else if (fault == "mac")
    data[data.size() - 1] = char(data[data.size() - 1] ^ 0x80);
  else if (fault == "nokey")
    pwd.clear();
  TEncryption enc(pwd, kmAes256, 4096);
  TMemSource src(data);
  if (fault == "read")
    src.FFailAt = 4500; // inside the second block
  TMemSink dst;
  // "ends early": the caller believes in a longer container than the source holds.
  const uint64_t length = uint64_t(data.size()) + (fault == "short" ? 100 : 0);
  QCOMPARE(int(enc.DecryptStream(src, &dst, length, kmAes256)), expected);
  // producesData records whether plaintext reached the sink before the failure. Faults found only
  // at the end, or only while reading, still leave output behind.
  QCOMPARE(!dst.FData.isEmpty(), producesData);
  // Every failure reason must have a message text.
  QVERIFY(!CryptResultText(TCryptResult(expected)).isEmpty());
}

// Windows writes the password in code page 1252; 7-Zip takes the bytes as given on its
// command line, so the raw byte 0xF6 must open what we wrote, and UTF-8 must not.
void TestAesLib::cp1252PasswordWrittenForWindows()
{
  const QByteArray plain = TextBytes(3000);
  TEncryption enc(QStringLiteral("Passwört"), kmAes128);
  const QByteArray container = Encrypt(enc, plain);
  const QString zip = FDir.filePath(QStringLiteral("cp1252.zip"));
  QVERIFY(WriteAll(zip, WrapInZip("member.dat", container, plain, kmAes128)));
  // Inside sh, printf turns the octal escape into the single raw byte. The zip path goes in as $1,
  // so it needs no quoting inside the script.
  const TToolResult raw = RunTool(QStringLiteral("sh"), {"-c", "7z x -so -p\"$(printf 'Passw\\366rt')\" \"$1\"", "sh", zip});
  QVERIFY2(raw.ExitCode == 0, raw.Err);
  QVERIFY(raw.Out == plain);
  // Here the argument carries the UTF-8 form of the password, which must not open the container.
  const TToolResult utf8 = RunTool(QStringLiteral("7z"), {"t", QStringLiteral("-pPasswört"), zip});
  QVERIFY(utf8.Started);
  QVERIFY(utf8.ExitCode != 0);
}

// Other tools write non-ASCII passwords in UTF-8. The container comes from a short Python
// script and is accepted by 7-Zip with the UTF-8 password before we read it.
void TestAesLib::utf8PasswordFromOtherToolsReads()
{
  const QString zip = FDir.filePath(QStringLiteral("utf8.zip"));
  // The script derives 66 bytes with 1000 iterations from the UTF-8 password: 32 for the AES key,
  // 32 for the MAC key and 2 for the verifier. It uses a little-endian counter from 1 as
  // keystream, a 10-byte MAC, and strength 3.
  const char* script = R"(
import hashlib, hmac, os, struct, sys, zlib
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
data = b'Inhalt mit Umlaut-Passwort\n' * 300
salt = os.urandom(16)
k = hashlib.pbkdf2_hmac('sha1', 'Passwört'.encode('utf-8'), salt, 1000, 66)
enc = Cipher(algorithms.AES(k[:32]), modes.ECB()).encryptor()
ks = b''.join(enc.update(i.to_bytes(16, 'little')) for i in range(1, len(data) // 16 + 2))
ct = bytes(a ^ b for a, b in zip(data, ks))
payload = salt + k[64:] + ct + hmac.new(k[32:64], ct, 'sha1').digest()[:10]
name = b'm.txt'
extra = struct.pack('<HHH2sBH', 0x9901, 7, 1, b'AE', 3, 0)
crc = zlib.crc32(data)
head = struct.pack('<HHHHIIIHH', 1, 99, 0, 0x21, crc, len(payload), len(data), len(name), len(extra))
body = struct.pack('<IH', 0x04034b50, 51) + head + name + extra + payload
cd = struct.pack('<IHH', 0x02014b50, 51, 51) + head + struct.pack('<HHHII', 0, 0, 0, 0, 0) + name + extra
open(sys.argv[1], 'wb').write(body + cd + struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 1, 1, len(cd), len(body), 0))
)";
  const TToolResult py = RunTool(QStringLiteral("/usr/bin/python3"), {"-c", script, zip});
  QVERIFY2(py.ExitCode == 0, py.Err);
  const TToolResult check = RunTool(QStringLiteral("7z"), {"t", QStringLiteral("-pPasswört"), zip});
  // 7-Zip accepting the archive first proves the container is valid apart from this project's
  // reader.
  QVERIFY2(check.ExitCode == 0, check.Out);
  TAesMember m;
  QVERIFY(FirstAesMember(ReadAll(zip), m));
  TEncryption enc(QStringLiteral("Passwört"), kmAes128);
  QByteArray out;
  // The member's stated strength overrides the object's AES-128.
  QCOMPARE(Decrypt(enc, m.Payload, m.Strength, &out), crOk);
  QVERIFY(out == QByteArray("Inhalt mit Umlaut-Passwort\n").repeated(300));
}

void TestAesLib::legacyCodePagePasswords_data()
{
  QTest::addColumn<QByteArray>("written"); // the password bytes the container was made with
  QTest::addColumn<QString>("entered");
  QTest::addColumn<int>("codePage"); // the reader's legacy code page
  QTest::addColumn<int>("result");
  // The bytes are those a Windows system with that ANSI code page derives the key from.
  const QString cyrillic = QStringLiteral("Пароль");
  const QByteArray cp1251("\xcf\xe0\xf0\xee\xeb\xfc");
  QTest::newRow("Cyrillic from a 1251 system") << cp1251 << cyrillic << 1251 << int(crOk);
  // Reading with the wrong legacy code page gives different password bytes, so the verifier
  // rejects them.
  QTest::newRow("Cyrillic, code page left at 1252") << cp1251 << cyrillic << 1252 << int(crWrongPassword);
  QTest::newRow("Cyrillic, another code page") << cp1251 << cyrillic << 1250 << int(crWrongPassword);
  QTest::newRow("Polish from a 1250 system") << QByteArray("Has\xb3o") << QStringLiteral("Hasło") << 1250 << int(crOk);
  QTest::newRow("Greek from a 1253 system")
    << QByteArray("\xca\xf9\xe4\xe9\xea\xfc\xf2") << QStringLiteral("Κωδικός") << 1253 << int(crOk);
  QTest::newRow("Japanese from a 932 system")
    << QByteArray("\x83\x4a\x83\x69") << QStringLiteral("カナ") << 932 << int(crOk);
  // UTF-8 comes first: what this program and other tools write is still read.
  QTest::newRow("UTF-8 with a code page set") << cyrillic.toUtf8() << cyrillic << 1251 << int(crOk);
  QTest::newRow("code page 1252 with another set")
    << QByteArray("Passw\xf6rt") << QStringLiteral("Passwört") << 1251 << int(crOk);
  // 866 is not among the code pages the reader falls back to, so the entered text never becomes
  // the written bytes.
  QTest::newRow("not an ANSI code page") << QByteArray("\x8a\xab\xee\xe7") << QStringLiteral("Ключ") << 866
                                         << int(crWrongPassword);
}

// Containers made with the bytes a Windows system would have used, read with the text the user
// types here.
void TestAesLib::legacyCodePagePasswords()
{
  QFETCH(QByteArray, written);
  QFETCH(QString, entered);
  QFETCH(int, codePage);
  QFETCH(int, result);
  // Every byte of these passwords has a character in code page 1252, so a writer given that
  // text derives its key from exactly these bytes.
  const QString asWritten = written == entered.toUtf8() ? entered : Cp1252ToString(written);
  // A replacement character would mean some byte had no character, and then the writer's bytes
  // would differ from written.
  QVERIFY(!asWritten.contains(QChar(0xFFFD)));
  TEncryption writer(asWritten, kmAes256);
  const QByteArray plain = TextBytes(5000);
  const QByteArray container = Encrypt(writer, plain);
  // kmAuto leaves the key mode open, and codePage is the reader's legacy fallback.
  TEncryption reader(entered, kmAuto, TEncryption::DefaultBufSize, codePage);
  QByteArray out;
  QCOMPARE(int(Decrypt(reader, container, kmAes256, &out)), result);
  if (result == crOk)
    QVERIFY(out == plain);
}

void TestAesLib::keyModeFromPasswordLength_data()
{
  QTest::addColumn<QString>("password");
  QTest::addColumn<int>("requested");
  QTest::addColumn<int>("mode");
  QTest::addColumn<bool>("fixed");
  // Chosen by length: under 32 bytes gives mode 1, 32 to 47 gives mode 2, and 48 or more gives
  // mode 3.
  QTest::newRow("31 bytes") << QString(31, 'a') << 0 << 1 << false;
  QTest::newRow("32 bytes") << QString(32, 'a') << 0 << 2 << false;
  QTest::newRow("47 bytes") << QString(47, 'a') << 0 << 2 << false;
  QTest::newRow("48 bytes") << QString(48, 'a') << 0 << 3 << false;
  // 20 characters, 20 bytes in code page 1252 (40 in UTF-8).
  QTest::newRow("umlauts count as one byte") << QString(20, QChar(0xE4)) << 0 << 1 << false;
  // Every character needs 3 bytes in UTF-8: 11 characters are 33 bytes.
  QTest::newRow("no code page 1252: UTF-8 bytes") << QString(11, QChar(0x4E2D)) << 0 << 2 << false;
  // A stated mode in range is kept regardless of length and marks the key as fixed.
  QTest::newRow("stated mode kept") << QString(60, 'a') << 1 << 1 << true;
  // 7 is out of range, so the mode falls back to the length rule: 5 bytes gives mode 1, and the
  // key is not fixed.
  QTest::newRow("out of range: by length") << QString(5, 'a') << 7 << 1 << false;
}

void TestAesLib::keyModeFromPasswordLength()
{
  QFETCH(QString, password);
  QFETCH(int, requested);
  QFETCH(int, mode);
  QFETCH(bool, fixed);
  TCrypt c(password, requested);
  QCOMPARE(c.KeyMode(), mode);
  QCOMPARE(c.FixedKey(), fixed);
  uint8_t header[AesMaxHeaderSize];
  QCOMPARE(c.BeginEncrypt(header), crOk);
  // The header written by BeginEncrypt has the size for the chosen mode.
  QCOMPARE(c.HeaderSize(), AesHeaderSize(mode));
}

// An ".enc" file that states AES-256 opens with an object set to AES-128, and the next file
// handled by the same object is not affected by it.
void TestAesLib::statedModeAppliesToOneFile()
{
  const QByteArray plain = TextBytes(10000);
  TEncryption writer256(kPwd, kmAes256);
  uint8_t sig[EncHeaderSize];
  BuildEncHeader(sig, kmAes256, 1700000000u, 0x21);
  const QByteArray encFile = QByteArray(reinterpret_cast<char*>(sig), EncHeaderSize) + Encrypt(writer256, plain);

  TEncryption enc(kPwd, kmAes128);
  TEncHeader h;
  QVERIFY(ParseEncHeader(U8(encFile), size_t(encFile.size()), h));
  QCOMPARE(h.KeyMode, int(kmAes256));
  QByteArray out;
  // mid(h.Size) strips the signature. Passing h.KeyMode applies AES-256 to this file only, which
  // the unchanged KeyMode on the next line confirms.
  QCOMPARE(Decrypt(enc, encFile.mid(h.Size), h.KeyMode, &out), crOk);
  QVERIFY(out == plain);
  QCOMPARE(enc.KeyMode(), int(kmAes128));

  // The next file is written with the object's own mode ...
  const QByteArray next = Encrypt(enc, plain);
  // This size is only right if an AES-128 header was written.
  QCOMPARE(next.size(), AesHeaderSize(kmAes128) + plain.size() + AesMacSize);
  // ... and a bare container without signature opens with the caller's mode.
  TEncHeader none;
  // A bare container parses successfully with Present false.
  QVERIFY(ParseEncHeader(U8(next), size_t(next.size()), none));
  QVERIFY(!none.Present);
  QCOMPARE(Decrypt(enc, next, none.KeyMode, &out), crOk);
  QVERIFY(out == plain);
}

void TestAesLib::encHeader_data()
{
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<bool>("present");
  QTest::addColumn<int>("size");
  QTest::addColumn<int>("mode");
  QTest::addColumn<uint>("time");
  QTest::addColumn<uint>("attr");
  QTest::newRow("as written, AES-256") << QByteArray::fromHex("5158455b04030201210000") << true << true << 10 << 3
                                       << 0x01020304u << 0x21u;
  QTest::newRow("short form: no time, no attributes") << QByteArray::fromHex("5158454affff") << true << true << 4 << 1
                                                      << 0u << 0xFFFFu;
  QTest::newRow("no mode stated") << QByteArray::fromHex("515845430000000020000000") << true << true << 10 << 0 << 0u
                                  << 0x20u;
  QTest::newRow("bit 2 set: no signature") << QByteArray::fromHex("51584546aabbccddeeff") << true << false << 0 << 0
                                           << 0u << 0xFFFFu;
  QTest::newRow("other letters: bare container") << QByteArray::fromHex("5158465b04030201210000") << true << false << 0
                                                 << 0 << 0u << 0xFFFFu;
  // Even when the extended form is too short, the parser still reports the signature as present
  // and the mode it read.
  QTest::newRow("extended form cut short") << QByteArray::fromHex("5158455b0403") << false << true << 0 << 3 << 0u
                                           << 0xFFFFu;
  // Three bytes are too few for any header and count as a bare container.
  QTest::newRow("three bytes") << QByteArray("QXE") << true << false << 0 << 0 << 0u << 0xFFFFu;
}

void TestAesLib::encHeader()
{
  QFETCH(QByteArray, bytes);
  QFETCH(bool, ok);
  QFETCH(bool, present);
  QFETCH(int, size);
  QFETCH(int, mode);
  QFETCH(uint, time);
  QFETCH(uint, attr);
  TEncHeader h;
  QCOMPARE(ParseEncHeader(U8(bytes), size_t(bytes.size()), h), ok);
  QCOMPARE(h.Present, present);
  QCOMPARE(h.KeyMode, mode);
  // For a failed parse, only Present and KeyMode are checked.
  if (!ok)
    return;
  QCOMPARE(h.Size, size);
  QCOMPARE(uint(h.UnixTime), time);
  QCOMPARE(uint(h.Attr), attr);
  // Only full-size rows whose fourth byte passes the mask are rebuilt. The expected fourth byte is
  // 0x43 with the mode shifted left by three, and the other bytes are copied from the input.
  if (size == EncHeaderSize && (uchar(bytes[3]) & 0xE6) == 0x42) {
    uint8_t built[EncHeaderSize];
    BuildEncHeader(built, mode, time, uint16_t(attr));
    QCOMPARE(QByteArray(reinterpret_cast<char*>(built), EncHeaderSize).toHex(),
             QByteArray(bytes.left(3) + char(0x43 | mode << 3) + bytes.mid(4, 6)).toHex());
  }
}

void TestAesLib::hookStopsAndCounts()
{
  const QByteArray plain = RandomBytes(10000, 9);
  TEncryption enc(kPwd, kmAes128, 4096);
  QList<quint64> seen;
  TMemSource src(plain);
  TMemSink dst;
  // The hook receives a running total after each 4096-byte buffer, and the last call gets the
  // 10000-byte remainder.
  QCOMPARE(enc.EncryptStream(src, dst, [&](uint64_t done) { seen << done; return true; }), crOk);
  QCOMPARE(seen, QList<quint64>({4096, 8192, 10000}));

  seen.clear();
  TMemSource src2(dst.FData);
  TMemSink out;
  // The hook returns false once done reaches 8192. That stops decryption with crUserBreak and no
  // further calls.
  QCOMPARE(enc.DecryptStream(src2, &out, uint64_t(dst.FData.size()), 0, [&](uint64_t done) { seen << done; return done < 8192; }),
           crUserBreak);
  QCOMPARE(seen, QList<quint64>({4096, 8192}));
}

QTEST_GUILESS_MAIN(TestAesLib)
#include "tst_aeslib.moc"
