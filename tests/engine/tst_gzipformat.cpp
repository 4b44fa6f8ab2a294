// The suite's gzip files against gzip, pigz, Python and 7-Zip (for the encrypted variant),
// what those tools write read back by us, and headers built to break the reader.

#include "EngineTestData.h"
#include "MemoryStreams.h"
#include "TestSupport.h"
#include "ZipAesFixture.h"
#include "engine/GzipFormat.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <zlib.h>

// Registers TGzResult with Qt's meta-type system so it can be a QTest data column and compared
// with QCOMPARE.
Q_DECLARE_METATYPE(TGzResult)

namespace {

const QString kPwd = QStringLiteral("Secret");

quint32 Crc(const QByteArray& b)
{
  // zlib's crc32 started from 0 gives the standard CRC-32 that gzip stores in its trailer and
  // header CRC.
  return quint32(crc32(0, reinterpret_cast<const Bytef*>(b.constData()), uInt(b.size())));
}

// Returns an empty array on any failure, so callers test isEmpty. Content is fed in 100003-byte
// pieces so that piece borders fall at awkward places inside the writer's buffers.
QByteArray WriteGz(const QByteArray& content, const QString& name, quint32 time, TCrypt* crypt = nullptr,
                   int level = GzDefaultLevel)
{
  TMemSink sink;
  TGzWriter w(sink, crypt, level);
  if (w.Begin(name, time) != gzOk)
    return {};
  // Pieces of an odd size, as a copy loop hands them over.
  for (qsizetype at = 0; at < content.size(); at += 100003)
    if (w.Write(reinterpret_cast<const uint8_t*>(content.constData()) + at,
                size_t(std::min<qsizetype>(100003, content.size() - at))) != gzOk)
      return {};
  return w.Finish() == gzOk ? sink.FData : QByteArray();
}

// Collects everything ReadGz could learn, including how far reading got when it stopped with an
// error.
struct TReadOutcome {
  TGzResult Result = gzOk;
  QByteArray Data;
  TGzHeader Header;
  int Members = 0;
  quint32 Crc = 0;
};

// A source that may not know its length, as a pipe does: then nothing tells the reader in
// advance that data is missing. It counts what the reader took.
class TProbeSource : public TMemSource {
public:
  TProbeSource(QByteArray data, size_t maxChunk, bool sizeKnown) : TMemSource(std::move(data), maxChunk), FSizeKnown(sizeKnown) {}
  int64_t Read(void* buf, size_t len) override
  {
    // A negative result, a read error, is counted as 0 bytes taken.
    const int64_t n = TMemSource::Read(buf, len);
    FTaken += std::max<int64_t>(n, 0);
    return n;
  }
  // Returning -1 hides the length, so the reader must find a short file by running out of data.
  int64_t Size() const override { return FSizeKnown ? TMemSource::Size() : -1; }
  int64_t FTaken = 0;

private:
  bool FSizeKnown;
};

// Reads until an error or until Read returns gzOk with 0 bytes, which marks the end. The header is
// captured right after Open. Members and Crc are taken after the loop, so they cover everything
// read.
TReadOutcome ReadGz(TByteSource& src, TCrypt* crypt)
{
  TReadOutcome o;
  TGzReader reader(src, crypt);
  o.Result = reader.Open();
  o.Header = reader.Header();
  std::vector<uint8_t> buf(65536);
  while (o.Result == gzOk) {
    size_t n = 0;
    o.Result = reader.Read(buf.data(), buf.size(), n);
    if (o.Result != gzOk || n == 0)
      break;
    o.Data.append(reinterpret_cast<const char*>(buf.data()), qsizetype(n));
  }
  o.Members = reader.Members();
  o.Crc = reader.Crc();
  return o;
}

TReadOutcome ReadGz(const QByteArray& file, TCrypt* crypt)
{
  TMemSource src(file);
  return ReadGz(src, crypt);
}

// Well above the size from which the reader decrypts on a second thread.
QByteArray LargeContent()
{
  return Content(6 << 20, 31);
}

// A gzip member assembled field by field, so that each field can be made wrong.
struct TMember {
  // Defaults are method 8 (deflate) and OS byte 3. All optional fields are absent: a null
  // QByteArray means the field is left out, while an empty non-null one is written with length 0.
  quint8 Method = 8;
  quint8 Flags = 0;
  quint8 Os = 3;
  QByteArray Extra;   // with FEXTRA
  QByteArray Name;    // with FNAME, written as given (add the NUL yourself)
  QByteArray Comment; // with FCOMMENT, as given
  bool HeaderCrc = false;
  quint32 HeaderCrcXor = 0;
  QByteArray Data;
  QByteArray Trailer; // CRC and ISIZE
};

QByteArray Bytes(const TMember& m)
{
  QByteArray b("\x1f\x8b", 2);
  b += char(m.Method);
  // The optional-field flag bits are derived from which fields are present, on top of any raw
  // Flags the caller set. So a test can also set a reserved bit or the encryption bit.
  b += char(m.Flags | (m.Extra.isNull() ? 0 : 0x04) | (m.Name.isNull() ? 0 : 0x08) | (m.Comment.isNull() ? 0 : 0x10) |
            (m.HeaderCrc ? 0x02 : 0));
  // MTIME is fixed at 1600000000, and the XFL byte that follows is 0.
  Le(b, 1600000000, 4);
  b += char(0);
  b += char(m.Os);
  if (!m.Extra.isNull()) {
    Le(b, quint64(m.Extra.size()), 2);
    b += m.Extra;
  }
  b += m.Name + m.Comment;
  if (m.HeaderCrc)
    Le(b, (Crc(b) ^ m.HeaderCrcXor) & 0xFFFF, 2);
  return b + m.Data + m.Trailer;
}

TMember PlainMember(const QByteArray& content)
{
  TMember m;
  // Raw deflate at level 9, followed by a trailer of CRC-32 and length, gives a member that any
  // gzip reader accepts.
  m.Data = RawDeflate(content, 9);
  Le(m.Trailer, Crc(content), 4);
  Le(m.Trailer, quint64(content.size()), 4);
  return m;
}

// Writes ID 1, length len, then the 8-byte compressed and uncompressed sizes. left(4 + len) cuts
// the bytes to match the length field, so len 8 yields a field holding only the compressed size.
QByteArray SizeField(quint64 csize, quint64 usize, int len = 16)
{
  QByteArray x;
  Le(x, 0x0001, 2);
  Le(x, quint64(len), 2);
  Le(x, csize, 8);
  Le(x, usize, 8);
  return x.left(4 + len);
}

// ID 0x5851 with two data bytes holding the mode, six bytes in all. That matches the six bytes
// encryptedFiles removes.
QByteArray KeyModeField(int mode)
{
  QByteArray x;
  Le(x, 0x5851, 2);
  Le(x, 2, 2);
  Le(x, quint64(mode), 2);
  return x;
}

TToolResult Tool(const QString& program, const QStringList& args, const QByteArray& input = {})
{
  return RunTool(program, args, input);
}

// A deflate stream of `total` zero bytes built from one flushed block repeated, so that a
// file of more than 4 GiB costs a few megabytes and no compression time.
QByteArray ZerosGzipWithoutSizes(quint64 total, quint32& crc)
{
  // Z_FULL_FLUSH ends the block on a byte boundary and resets the dictionary, so the same bytes
  // can be appended many times and still inflate. The last block, built without the flush, ends
  // the stream. crc32_combine joins CRCs without hashing 4 GiB of zeros.
  const qsizetype chunk = 1 << 20;
  const QByteArray zeros(chunk, '\0');
  const QByteArray block = RawDeflate(zeros, 9, Z_FULL_FLUSH);
  const quint64 repeats = total / quint64(chunk);
  const qsizetype rest = qsizetype(total % quint64(chunk));
  const quint32 blockCrc = Crc(zeros);
  // A bare 10-byte header with no FEXTRA, so the reader finds no size subfield.
  QByteArray file("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
  file.reserve(qsizetype(repeats) * block.size() + 4096);
  crc = 0;
  for (quint64 i = 0; i < repeats; ++i) {
    file += block;
    crc = quint32(crc32_combine(crc, blockCrc, chunk));
  }
  file += RawDeflate(zeros.left(rest), 9);
  crc = quint32(crc32_combine(crc, Crc(zeros.left(rest)), rest));
  Le(file, crc, 4);
  // ISIZE keeps only the low 32 bits. For total = 2^32 + 5 MiB + 12345, that gives 4101 repeated
  // blocks, a rest of 12345 bytes, and ISIZE 5255225.
  Le(file, total & 0xFFFFFFFFu, 4);
  return file;
}

} // namespace

class TestGzipFormat : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void toolsReadOurFiles_data();
  void toolsReadOurFiles();
  void gzipRestoresStoredNameAndTime();
  void readsOtherTools_data();
  void readsOtherTools();
  void moreThan4GiBWithoutSizeField();
  void hostileInput_data();
  void hostileInput();
  void storedNames_data();
  void storedNames();
  void writtenNameEncoding_data();
  void writtenNameEncoding();
  void sevenZipReadsOurEncryptedData();
  void encryptedFiles_data();
  void encryptedFiles();
  void largeEncryptedFiles_data();
  void largeEncryptedFiles();
  void destroyingReaderStopsReadAhead();
  void fileInfo_data();
  void fileInfo();
  void writeAndReadFailures();

private:
  QTemporaryDir FDir;
};

void TestGzipFormat::initTestCase()
{
  QVERIFY(FDir.isValid());
}

void TestGzipFormat::toolsReadOurFiles_data()
{
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<int>("level");
  // Level 0 writes stored blocks. The rows also cover empty input and random data that does not
  // compress.
  QTest::newRow("empty") << QByteArray() << GzDefaultLevel;
  QTest::newRow("text, stored (level 0)") << TextBytes(70000) << 0;
  QTest::newRow("text, fastest") << TextBytes(300000) << 1;
  QTest::newRow("text, default") << TextBytes(300000) << GzDefaultLevel;
  QTest::newRow("random 700 KB, maximum") << RandomBytes(700000, 1) << 9;
}

void TestGzipFormat::toolsReadOurFiles()
{
  QFETCH(QByteArray, content);
  QFETCH(int, level);
  const QByteArray gz = WriteGz(content, QStringLiteral("data.bin"), 1700000000u, nullptr, level);
  QVERIFY(!gz.isEmpty());
  const QString path = FDir.filePath(QStringLiteral("ours-%1.gz").arg(QTest::currentDataTag()));
  QVERIFY(WriteAll(path, gz));

  for (const QString& tool : {QStringLiteral("gzip"), QStringLiteral("pigz")}) {
    const TToolResult t = Tool(tool, {"-t", path});
    QVERIFY2(t.Started && t.ExitCode == 0, qPrintable(tool + ": " + t.Err));
  }
  const TToolResult py = Tool(QStringLiteral("/usr/bin/python3"),
                              {"-c", "import gzip,sys; sys.stdout.buffer.write(gzip.open(sys.argv[1]).read())", path});
  QVERIFY2(py.ExitCode == 0, py.Err);
  QVERIFY(py.Out == content);

  // The size subfield: bytes between header and trailer, and the original length.
  const qsizetype headerSize = 10 + 2 + 20 + qsizetype(sizeof "data.bin");
  // At offset 12 begins the size subfield. Read as 4 little-endian bytes, ID 1 and length 16 give
  // 0x00100001. The compressed size excludes header and 8-byte trailer.
  QCOMPARE(GetLe(gz, 12, 4), quint64(0x00100001));
  QCOMPARE(GetLe(gz, 16, 8), quint64(gz.size() - headerSize - 8));
  QCOMPARE(GetLe(gz, 24, 8), quint64(content.size()));
  if (content.isEmpty()) {
    // Deflate of nothing is the two bytes 03 00, followed by a CRC and length of 0.
    QCOMPARE(gz.mid(headerSize).toHex(), QByteArray("03000000000000000000"));
    QCOMPARE(GetLe(gz, 16, 8), quint64(2));
  }
  const TReadOutcome back = ReadGz(gz, nullptr);
  QCOMPARE(back.Result, gzOk);
  QVERIFY(back.Data == content);
}

void TestGzipFormat::gzipRestoresStoredNameAndTime()
{
  const QByteArray content = TextBytes(5000);
  const quint32 time = 1234567890u;
  const QString dir = FDir.filePath(QStringLiteral("dn"));
  QVERIFY(QDir().mkpath(dir));
  // The stored name carries folders and differs from the archive's name. If gzip -N recreates
  // restored-name.txt, it shows that only the base name was stored and that gzip used it.
  QVERIFY(WriteAll(dir + "/renamed.gz", WriteGz(content, QStringLiteral("/some/folder/restored-name.txt"), time)));
  const TToolResult t = Tool(QStringLiteral("gzip"), {"-dN", dir + "/renamed.gz"});
  QVERIFY2(t.ExitCode == 0, t.Err);
  const QFileInfo restored(dir + "/restored-name.txt");
  QVERIFY(restored.exists());
  QVERIFY(ReadAll(restored.filePath()) == content);
  QCOMPARE(restored.lastModified().toSecsSinceEpoch(), qint64(time));
}

void TestGzipFormat::readsOtherTools_data()
{
  QTest::addColumn<QByteArray>("gz");
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<QString>("name");
  QTest::addColumn<int>("members");
  QVERIFY(FDir.isValid());
  const QByteArray text = TextBytes(400000);
  const QString src = FDir.filePath(QStringLiteral("orig name.txt"));
  QVERIFY(WriteAll(src, text));

  // -k keeps the source, so pigz can compress it next, and -f overwrites the .gz left by an
  // earlier run. pigz's -b 128 sets small blocks, so its output has several independent blocks.
  QVERIFY(Tool(QStringLiteral("gzip"), {"-9", "-k", "-f", src}).ExitCode == 0);
  QTest::newRow("gzip, with name") << ReadAll(src + ".gz") << text << "orig name.txt" << 1;
  QTest::newRow("gzip from a pipe, no name") << Tool(QStringLiteral("gzip"), {"-c"}, text).Out << text << "" << 1;
  QVERIFY(Tool(QStringLiteral("pigz"), {"-k", "-f", "-b", "128", src}).ExitCode == 0);
  QTest::newRow("pigz, several blocks") << ReadAll(src + ".gz") << text << "orig name.txt" << 1;
  const QByteArray second = RandomBytes(3000, 2);
  // Two complete members written back to back. The reader must continue into the second and count
  // both.
  QTest::newRow("two members") << Tool(QStringLiteral("gzip"), {"-c"}, text).Out + Tool(QStringLiteral("pigz"), {"-c"}, second).Out
                               << text + second << "" << 2;
  const char* pyGzip = "import gzip,sys\n"
                       "d=sys.stdin.buffer.read()\n"
                       "f=gzip.GzipFile(filename='caf\\xe9.txt',mode='wb',fileobj=sys.stdout.buffer,mtime=1500000000)\n"
                       "f.write(d); f.close()\n";
  QTest::newRow("Python, Latin-1 name") << Tool(QStringLiteral("/usr/bin/python3"), {"-c", pyGzip}, text).Out << text
                                        << QStringLiteral("café.txt") << 1;
  // gzip and pigz never write a comment or a header CRC; this header is built by hand.
  const char* pyHeader = "import struct,sys,zlib\n"
                         "d=sys.stdin.buffer.read()\n"
                         "h=b'\\x1f\\x8b\\x08\\x1a'+struct.pack('<I',1500000000)+b'\\x00\\x03'\n"
                         "h+=b'named.txt\\x00'+b'a comment, from another tool\\x00'\n"
                         "h+=struct.pack('<H',zlib.crc32(h)&0xffff)\n"
                         "c=zlib.compressobj(6,zlib.DEFLATED,-15)\n"
                         "sys.stdout.buffer.write(h+c.compress(d)+c.flush()+struct.pack('<II',zlib.crc32(d),len(d)))\n";
  QTest::newRow("comment and header CRC") << Tool(QStringLiteral("/usr/bin/python3"), {"-c", pyHeader}, text).Out << text
                                          << "named.txt" << 1;
}

void TestGzipFormat::readsOtherTools()
{
  QFETCH(QByteArray, gz);
  QFETCH(QByteArray, content);
  QFETCH(QString, name);
  QFETCH(int, members);
  // Anything of 18 bytes or less cannot hold even a header and a trailer, which would show the
  // tool run failed.
  QVERIFY(gz.size() > 18);
  // gzip itself vouches for every fixture, including the hand-made ones.
  const QString path = FDir.filePath(QStringLiteral("foreign.gz"));
  QVERIFY(WriteAll(path, gz));
  const TToolResult t = Tool(QStringLiteral("gzip"), {"-t", path});
  QVERIFY2(t.ExitCode == 0, t.Err);

  const TReadOutcome o = ReadGz(gz, nullptr);
  QCOMPARE(o.Result, gzOk);
  QVERIFY(o.Data == content);
  QCOMPARE(o.Header.Name, name);
  // Only files this suite writes carry the size subfield, so a foreign file must never report
  // sizes.
  QCOMPARE(o.Header.HasSizes, false);
  QCOMPARE(o.Members, members);
  QCOMPARE(o.Crc, Crc(content));
}

// Without our size subfield the length field of the trailer is only the size modulo 2^32:
// the reader must count for itself and still check it.
void TestGzipFormat::moreThan4GiBWithoutSizeField()
{
  const quint64 total = (quint64(1) << 32) + 5 * (1 << 20) + 12345;
  quint32 crc = 0;
  const QByteArray gz = ZerosGzipWithoutSizes(total, crc);
  TMemSource src(gz);
  TGzReader reader(src, nullptr);
  QCOMPARE(reader.Open(), gzOk);
  QVERIFY(!reader.Header().HasSizes);
  std::vector<uint8_t> buf(1 << 20);
  TGzResult r;
  size_t n = 0;
  while ((r = reader.Read(buf.data(), buf.size(), n)) == gzOk && n)
    ;
  QCOMPARE(r, gzOk);
  // Total is counted by the reader itself. Checking it against the full value shows that ISIZE was
  // compared only modulo 2^32, not taken as the length.
  QCOMPARE(quint64(reader.Total()), total);
  QCOMPARE(reader.Crc(), crc);
}

void TestGzipFormat::hostileInput_data()
{
  QTest::addColumn<QByteArray>("file");
  QTest::addColumn<TGzResult>("expected");
  const QByteArray content = TextBytes(3000);
  const TMember ok = PlainMember(content);
  const QByteArray okBytes = Bytes(ok);
  auto row = [](const char* tag, const QByteArray& file, TGzResult r) { QTest::newRow(tag) << file << r; };
  // Copies the valid member, applies one change and serialises it, so each row differs from a good
  // file in a single field.
  auto with = [&](auto change) {
    TMember m = ok;
    change(m);
    return Bytes(m);
  };
  const quint64 csize = quint64(ok.Data.size());

  row("empty file", QByteArray(), gzTruncated);
  row("zip signature", QByteArray("PK\x03\x04").append(40, '\0'), gzBadMagic);
  row("one byte of magic", QByteArray("\x1f"), gzTruncated);
  row("header cut inside MTIME", okBytes.left(6), gzTruncated);
  row("method 7", with([](TMember& m) { m.Method = 7; }), gzBadHeader);
  row("reserved flag", with([](TMember& m) { m.Flags = 0x80; }), gzBadHeader);
  // Sets the flag byte to FEXTRA and XLEN to 255, with only 20 bytes following, so the declared
  // extra field runs past the end.
  row("XLEN beyond the file", okBytes.left(10).replace(3, 1, "\x04") + QByteArray("\xff\x00", 2) + QByteArray(20, 'x'),
      gzTruncated);
  // The subfield's own length, 0x32, exceeds the 8 bytes XLEN gives the whole extra field.
  row("subfield longer than XLEN", with([](TMember& m) { m.Extra = QByteArray("AB\x32\x00xxxx", 8); }), gzBadHeader);
  row("size subfield of 8 bytes", with([&](TMember& m) { m.Extra = SizeField(csize, 3000, 8); }), gzBadHeader);
  row("key mode 9", with([](TMember& m) { m.Extra = KeyModeField(9); }), gzBadHeader);
  // A size at or above 2^63 does not fit a signed 64-bit count, so the reader rejects it as a bad
  // header rather than as truncation.
  row("compressed size above 2^63", with([](TMember& m) { m.Extra = SizeField(quint64(1) << 63, 3000); }), gzBadHeader);
  row("compressed size beyond the file", with([](TMember& m) { m.Extra = SizeField(1000000, 3000); }), gzTruncated);
  // Size fields that disagree with the data actually found are reported as corrupt, including an
  // uncompressed size off by exactly 2^32.
  row("compressed size too small", with([&](TMember& m) { m.Extra = SizeField(csize - 1, 3000); }), gzCorrupt);
  row("uncompressed size too small", with([&](TMember& m) { m.Extra = SizeField(csize, 2999); }), gzCorrupt);
  row("uncompressed size 4 GiB too big", with([&](TMember& m) { m.Extra = SizeField(csize, 3000 + (quint64(1) << 32)); }),
      gzCorrupt);
  // Valid gzip: the name is cut, the data restores.
  row("name of 2000 bytes", with([](TMember& m) { m.Name = QByteArray(2000, 'n') + '\0'; }), gzOk);
  // The FNAME flag is patched into byte 3 and the rest of the fixed header is copied, but the name
  // has no terminating NUL. The row names differ in how far the name runs.
  row("name of 2000 bytes, no end", okBytes.left(3) + '\x08' + okBytes.mid(4, 6) + QByteArray(2000, 'n'), gzTruncated);
  // A 2000-byte name is accepted and cut, but a 2 MiB name or comment is refused. The reader
  // limits how much header it will scan.
  row("name of 2 MiB", with([](TMember& m) { m.Name = QByteArray(2 << 20, 'n') + '\0'; }), gzBadHeader);
  row("name runs to the end of the file", okBytes.left(3) + '\x08' + okBytes.mid(4, 6) + "name", gzTruncated);
  row("comment runs to the end of the file", okBytes.left(3) + '\x10' + okBytes.mid(4, 6) + "comment", gzTruncated);
  row("comment of 2 MiB", with([](TMember& m) { m.Comment = QByteArray(2 << 20, 'c') + '\0'; }), gzBadHeader);
  row("header CRC wrong", with([](TMember& m) {
        m.HeaderCrc = true;
        m.HeaderCrcXor = 1;
      }),
      gzBadHeader);
  row("deflate data garbage", with([](TMember& m) { m.Data = QByteArray(100, '\xff'); }), gzCorrupt);
  row("CRC wrong", with([](TMember& m) { m.Trailer[0] = char(m.Trailer[0] ^ 1); }), gzCorrupt);
  row("length field wrong", with([](TMember& m) { m.Trailer[4] = char(m.Trailer[4] ^ 1); }), gzCorrupt);
  row("trailer missing", with([](TMember& m) { m.Trailer.clear(); }), gzTruncated);
  row("data cut short", okBytes.left(okBytes.size() - 30), gzTruncated);
  row("garbage after the member", okBytes + "garbage", gzCorrupt);
  // Tape and block-device images pad the file with zeros, which gzip -t accepts.
  row("zero padding to a 512-byte block", okBytes + QByteArray(512 - okBytes.size() % 512, '\0'), gzOk);
  row("zero padding longer than a read", okBytes + QByteArray(700000, '\0'), gzOk);
  row("zero padding after two members", okBytes + okBytes + QByteArray(100, '\0'), gzOk);
  row("zeros, then a byte", okBytes + QByteArray(100, '\0') + '\x01', gzCorrupt);
  row("zeros longer than a read, then a byte", okBytes + QByteArray(700000, '\0') + '\x01', gzCorrupt);
  // An encrypted member may only come first. One following a plain member is refused as a bad
  // header.
  row("second member encrypted", okBytes + with([](TMember& m) {
                                   m.Flags = 0x20;
                                   m.Extra = KeyModeField(1);
                                 }),
      gzBadHeader);
  row("encrypted, container too short", with([&](TMember& m) {
        m.Flags = 0x20;
        m.Extra = KeyModeField(3);
        m.Data = QByteArray(12, 'x');
        // A 12-byte container with an all-zero trailer is too short for the AES header and
        // authentication code it must hold.
        m.Trailer = QByteArray(8, '\0');
      }),
      gzTruncated);
}

void TestGzipFormat::hostileInput()
{
  QFETCH(QByteArray, file);
  QFETCH(TGzResult, expected);
  // Every row reads with a key, so encrypted rows fail on their own damage and not for lack of a
  // password.
  TEncryption enc(kPwd, kmAes128);
  const TReadOutcome o = ReadGz(file, &enc);
  QCOMPARE(o.Result, expected);
}

void TestGzipFormat::storedNames_data()
{
  QTest::addColumn<QByteArray>("stored");
  QTest::addColumn<int>("os");
  QTest::addColumn<QString>("name");
  QTest::newRow("plain") << QByteArray("report.docx") << 0 << "report.docx";
  QTest::newRow("parent folders") << QByteArray("../../etc/passwd") << 3 << "passwd";
  QTest::newRow("Windows path") << QByteArray("C:\\Users\\x\\..\\evil.txt") << 0 << "evil.txt";
  QTest::newRow("UNC path") << QByteArray("\\\\server\\share\\f.txt") << 0 << "f.txt";
  QTest::newRow("only dots") << QByteArray("..") << 3 << "";
  QTest::newRow("ends in a separator") << QByteArray("folder/") << 3 << "";
  QTest::newRow("control characters: refused") << QByteArray("a\x01"
                                                             "b\x1b[31m\x7f.txt")
                                               << 3 << "";
  QTest::newRow("DEL alone: refused") << QByteArray("a\x7f.txt") << 3 << "";
  QTest::newRow("code page 1252") << QByteArray("M\xfcller \x80.txt") << 0 << QStringLiteral("Müller €.txt");
  QTest::newRow("UTF-8 marked") << QByteArray("\xce\xa9mega.txt") << 11 << QStringLiteral("Ωmega.txt");
  QTest::newRow("Latin-1 from a Unix tool") << QByteArray("caf\xe9.txt") << 3 << QStringLiteral("café.txt");
  QTest::newRow("C1 control from UTF-8: refused") << QByteArray("x\xc2\x85y") << 11 << "";
  QTest::newRow("control character in a folder only") << QByteArray("a\x01/b.txt") << 3 << "b.txt";
  // Names are cut to 1024 bytes, backing off to a character border. Ω is 2 bytes, so 512 of them
  // fill 1024 bytes exactly. "a😀" is 5 bytes, so 204 repeats plus "a" make 1021 bytes, and the
  // next 4-byte character would pass the limit.
  QTest::newRow("2000 bytes: cut to 1024") << QByteArray(2000, 'n') << 3 << QString(1024, 'n');
  QTest::newRow("long folders before the name") << QByteArray(1500, 'd') + "/f.txt" << 3 << "f.txt";
  QTest::newRow("UTF-8 cut between characters")
    << QByteArray("\xce\xa9").repeated(600) << 11 << QStringLiteral("Ω").repeated(512);
  QTest::newRow("4-byte UTF-8 cut between characters")
    << QByteArray("a\xf0\x9f\x98\x80").repeated(300) << 11 << QStringLiteral("a😀").repeated(204) + "a";
}

void TestGzipFormat::storedNames()
{
  QFETCH(QByteArray, stored);
  QFETCH(int, os);
  QFETCH(QString, name);
  TMember m = PlainMember("x");
  m.Os = quint8(os);
  m.Name = stored + '\0';
  const QByteArray file = Bytes(m);
  TGzHeader h;
  QCOMPARE(ParseGzHeader(reinterpret_cast<const uint8_t*>(file.constData()), size_t(file.size()), h), gzOk);
  QVERIFY(h.HasName);
  QCOMPARE(h.Name, name);
}

void TestGzipFormat::writtenNameEncoding_data()
{
  QTest::addColumn<QString>("name");
  QTest::addColumn<int>("os");
  QTest::addColumn<QByteArray>("stored");
  QTest::newRow("ASCII") << "notes.txt" << 0 << QByteArray("notes.txt");
  QTest::newRow("Latin-1 range: code page") << QStringLiteral("Müller.txt") << 0 << QByteArray("M\xfcller.txt");
  QTest::newRow("above U+00FF: UTF-8") << QStringLiteral("Ωmega €.txt") << 11 << QByteArray("\xce\xa9mega \xe2\x82\xac.txt");
  QTest::newRow("C1 control has no code: UTF-8") << QStringLiteral("a\u0081b") << 11 << QByteArray("a\xc2\x81" "b");
  QTest::newRow("folder is dropped") << "/home/u/file.txt" << 0 << QByteArray("file.txt");
}

void TestGzipFormat::writtenNameEncoding()
{
  QFETCH(QString, name);
  QFETCH(int, os);
  QFETCH(QByteArray, stored);
  const std::vector<uint8_t> h = BuildGzHeader(name, 0, -1);
  const QByteArray bytes(reinterpret_cast<const char*>(h.data()), qsizetype(h.size()));
  // Byte 9 is the OS field. The rows show it is 0 when the name fits the code page and 11 when
  // UTF-8 is needed.
  QCOMPARE(int(uchar(bytes[9])), os);
  // The name starts at 32, after 10 fixed bytes, 2 for XLEN and the 20-byte size subfield.
  QCOMPARE(bytes.mid(32), stored + '\0');
  TGzHeader parsed;
  QCOMPARE(ParseGzHeader(h.data(), h.size(), parsed), gzOk);
  // Parsing back gives what CleanGzName makes of the base name, so writer and reader agree on the
  // stored form.
  QCOMPARE(parsed.Name, CleanGzName(name.mid(name.lastIndexOf('/') + 1)));
}

// The ".gze" payload is an AES container whose plaintext is raw deflate: exactly an AES zip
// member of method 8, so 7-Zip can decrypt and inflate what we wrote.
void TestGzipFormat::sevenZipReadsOurEncryptedData()
{
  const QByteArray content = TextBytes(250000);
  for (int mode = 1; mode <= 3; ++mode) {
    TEncryption enc(kPwd, mode);
    const QByteArray gze = WriteGz(content, QStringLiteral("doc.txt"), 1700000000u, &enc);
    TGzHeader h;
    QCOMPARE(ParseGzHeader(reinterpret_cast<const uint8_t*>(gze.constData()), size_t(gze.size()), h), gzOk);
    QCOMPARE(h.KeyMode, mode);
    QVERIFY(h.HasSizes);
    // h.Size is the header length. Header, container and the 8-byte trailer account for every byte
    // of the file.
    QCOMPARE(qsizetype(h.Size + h.CSize + 8), gze.size());
    QCOMPARE(h.USize, quint64(content.size()));
    QCOMPARE(GetLe(gze, gze.size() - 8, 4), quint64(0)); // CRC field of encrypted files
    const QByteArray container = gze.mid(qsizetype(h.Size), qsizetype(h.CSize));
    const QString zip = FDir.filePath(QStringLiteral("gze-%1.zip").arg(mode));
    // Method 8 marks the zip entry as deflate, so 7z inflates the decrypted bytes and must match
    // the original.
    QVERIFY(WriteAll(zip, WrapInZip("doc.txt", container, content, mode, 8)));
    const TToolResult r = Tool(QStringLiteral("7z"), {"x", "-so", "-pSecret", zip});
    QVERIFY2(r.Started && r.ExitCode == 0, r.Err);
    QVERIFY(r.Out == content);
  }
}

void TestGzipFormat::encryptedFiles_data()
{
  QTest::addColumn<int>("writeMode");
  QTest::addColumn<QString>("fault");
  QTest::addColumn<int>("readMode");
  QTest::addColumn<TGzResult>("expected");
  QTest::newRow("AES-128") << 1 << "" << 1 << gzOk;
  // The key mode in the file's header overrides the mode the TEncryption object was built with.
  QTest::newRow("AES-256 read by an AES-128 object") << 3 << "" << 1 << gzOk;
  QTest::newRow("no key-mode subfield: found by verifier") << 2 << "no QX" << 1 << gzOk;
  QTest::newRow("wrong password") << 3 << "password" << 3 << gzWrongPassword;
  QTest::newRow("flipped ciphertext byte") << 1 << "flip" << 1 << gzBadMac;
  QTest::newRow("flipped authentication code") << 1 << "mac" << 1 << gzBadMac;
  QTest::newRow("no password") << 1 << "nokey" << 1 << gzNoKey;
  QTest::newRow("cut short") << 1 << "cut" << 1 << gzTruncated;
  QTest::newRow("plain member appended") << 1 << "append" << 1 << gzCorrupt;
  QTest::newRow("zero padding") << 1 << "zeros" << 1 << gzOk;
  QTest::newRow("zero padding, then a byte") << 1 << "zeros, byte" << 1 << gzCorrupt;
}

void TestGzipFormat::encryptedFiles()
{
  QFETCH(int, writeMode);
  QFETCH(QString, fault);
  QFETCH(int, readMode);
  QFETCH(TGzResult, expected);
  const QByteArray content = TextBytes(120000) + RandomBytes(50000, 4);
  TEncryption writer(kPwd, writeMode);
  QByteArray gze = WriteGz(content, QStringLiteral("doc.txt"), 1700000000u, &writer);
  QVERIFY(!gze.isEmpty());
  if (fault == "no QX") {
    // Flag 0x20 without the subfield: XLEN back to 20, the six bytes of it taken out.
    gze.remove(32, 6);
    gze[10] = 20;
  } else if (fault == "flip") {
    gze[gze.size() / 2] = char(gze[gze.size() / 2] ^ 0x10);
  } else if (fault == "mac") {
    // The byte just before the 8-byte trailer lies inside the authentication code.
    gze[gze.size() - 9] = char(gze[gze.size() - 9] ^ 0x10);
  } else if (fault == "cut") {
    gze.chop(20);
  } else if (fault == "append") {
    gze += Bytes(PlainMember("not covered by the authentication code"));
  } else if (fault.startsWith("zeros")) {
    gze += QByteArray(4096, '\0') + (fault.endsWith("byte") ? "\x01" : "");
  }
  QString pwd = kPwd;
  if (fault == "password")
    pwd = WrongPassword(gze.mid(10 + 2 + 26 + int(sizeof "doc.txt")), writeMode);
  else if (fault == "nokey")
    pwd.clear();
  TEncryption reader(pwd, readMode);
  const TReadOutcome o = ReadGz(gze, &reader);
  QCOMPARE(o.Result, expected);
  if (expected == gzOk) {
    QVERIFY(o.Data == content);
    QCOMPARE(o.Header.Name, QStringLiteral("doc.txt"));
    QCOMPARE(o.Header.UnixTime, 1700000000u);
  }
  // No plaintext may be handed out before the password has been checked.
  if (expected == gzWrongPassword || expected == gzNoKey)
    QVERIFY(o.Data.isEmpty());
}

// Large files are decrypted on a second thread ahead of the inflater: every way an encrypted
// file can be damaged must still be told apart there.
void TestGzipFormat::largeEncryptedFiles_data()
{
  QTest::addColumn<QByteArray>("file");
  QTest::addColumn<QString>("password");
  QTest::addColumn<bool>("sizeKnown");
  QTest::addColumn<qint64>("failAt");
  QTest::addColumn<int>("chunk");
  QTest::addColumn<TGzResult>("expected");
  TEncryption enc(kPwd, kmAes256);
  const QByteArray gze = WriteGz(LargeContent(), QStringLiteral("big.bin"), 1700000000u, &enc);
  TGzHeader h;
  QCOMPARE(ParseGzHeader(reinterpret_cast<const uint8_t*>(gze.constData()), size_t(gze.size()), h), gzOk);
  QVERIFY(h.CSize > 3u << 20);
  // cipherAt skips the AES header in front of the ciphertext. macAt is where the authentication
  // code starts, just before the trailer.
  const qsizetype cipherAt = qsizetype(h.Size) + AesHeaderSize(kmAes256);
  const qsizetype macAt = gze.size() - 8 - AesMacSize;
  auto flipped = [&](qsizetype at) {
    QByteArray b = gze;
    b[at] = char(b[at] ^ 0x04);
    return b;
  };
  auto row = [&](const char* tag, const QByteArray& file, TGzResult r, bool sizeKnown = true, qint64 failAt = -1,
                 int chunk = 0, const QString& password = kPwd) {
    QTest::newRow(tag) << file << password << sizeKnown << failAt << chunk << r;
  };
  row("intact", gze, gzOk);
  row("intact, read in odd pieces", gze, gzOk, true, -1, 4093);
  row("intact, length unknown", gze, gzOk, false);
  row("flipped byte at the start of the ciphertext", flipped(cipherAt + 5), gzBadMac);
  row("flipped byte near the end of the ciphertext", flipped(macAt - 100), gzBadMac);
  row("flipped authentication code", flipped(macAt + 3), gzBadMac);
  // With the length hidden, a cut in the ciphertext or the code can only show up as running out of
  // data. The read-ahead thread must report that as truncation and not as a bad code.
  row("cut in the ciphertext, length unknown", gze.left(cipherAt + (macAt - cipherAt) * 2 / 3), gzTruncated, false);
  row("cut in the authentication code, length unknown", gze.left(macAt + 4), gzTruncated, false);
  // failAt makes the source fail once that offset is reached. Other rows pass -1.
  row("read error in the ciphertext", gze, gzReadError, true, gze.size() / 2);
  row("read error in the ciphertext, odd pieces", gze, gzReadError, true, gze.size() / 2 + 11, 4093);
  row("wrong password", gze, gzWrongPassword, true, -1, 0, WrongPassword(gze.mid(qsizetype(h.Size)), kmAes256));
}

void TestGzipFormat::largeEncryptedFiles()
{
  QFETCH(QByteArray, file);
  QFETCH(QString, password);
  QFETCH(bool, sizeKnown);
  QFETCH(qint64, failAt);
  QFETCH(int, chunk);
  QFETCH(TGzResult, expected);
  // A chunk of 0 in the row means no cap on how much one Read returns.
  TProbeSource src(file, chunk ? size_t(chunk) : SIZE_MAX, sizeKnown);
  src.FFailAt = qsizetype(failAt);
  TEncryption enc(password, kmAes128);
  const TReadOutcome o = ReadGz(src, &enc);
  QCOMPARE(o.Result, expected);
  if (expected == gzOk)
    QVERIFY(o.Data == LargeContent());
  if (expected == gzWrongPassword)
    QVERIFY(o.Data.isEmpty());
}

// Cancel destroys the reader in the middle of the data, maybe while the decrypting thread waits
// for room after a pause: it must stop at once, and must not have read on to the end meanwhile.
void TestGzipFormat::destroyingReaderStopsReadAhead()
{
  TEncryption enc(kPwd, kmAes128);
  // Level 0 keeps the compressed data about as large as the 24 MiB input. Reading all of it would
  // exceed the gze.size() / 8 bound far more than read-ahead may.
  const QByteArray gze = WriteGz(RandomBytes(24 << 20, 12), QStringLiteral("big.bin"), 0, &enc, 0);
  QVERIFY(!gze.isEmpty());
  TProbeSource src(gze, SIZE_MAX, true);
  QElapsedTimer destroying;
  {
    TGzReader reader(src, &enc);
    QCOMPARE(reader.Open(), gzOk);
    std::vector<uint8_t> buf(65536);
    size_t n = 0;
    QCOMPARE(reader.Read(buf.data(), buf.size(), n), gzOk);
    QVERIFY(n > 0);
    // The pause lets the decrypting thread fill its room and wait, which is the state destruction
    // must break out of.
    QThread::msleep(200);
    destroying.start();
  }
  QVERIFY2(destroying.elapsed() < 1000, qPrintable(QString::number(destroying.elapsed())));
  // Less than an eighth of the file may have been read, so the thread did not keep decrypting
  // toward the end while the reader was idle.
  QVERIFY2(src.FTaken < gze.size() / 8, qPrintable(QString::number(src.FTaken)));
}

void TestGzipFormat::fileInfo_data()
{
  QTest::addColumn<QByteArray>("file");
  QTest::addColumn<bool>("valid");
  QTest::addColumn<QString>("name");
  QTest::addColumn<qint64>("csize");
  QTest::addColumn<qint64>("usize");
  QTest::addColumn<int>("mode");
  const QByteArray content = TextBytes(50000);
  const QByteArray plain = WriteGz(content, QStringLiteral("a.txt"), 1600000000u);
  // The compressed size excludes 10 fixed bytes, XLEN, the 20-byte size subfield, "a.txt" with its
  // NUL and the trailer. The encrypted row's extra field is 26 bytes, because the key-mode
  // subfield is added.
  QTest::newRow("ours") << plain << true << "a.txt" << qint64(plain.size() - 10 - 2 - 20 - 6 - 8) << qint64(50000) << -1;
  TEncryption enc(kPwd, kmAes256);
  const QByteArray gze = WriteGz(content, QStringLiteral("b.txt"), 1600000000u, &enc);
  QTest::newRow("ours, encrypted") << gze << true << "b.txt" << qint64(gze.size() - 10 - 2 - 26 - 6 - 8) << qint64(50000)
                                   << 3;
  const QByteArray foreign = Tool(QStringLiteral("gzip"), {"-c"}, content).Out;
  // gzip from a pipe stores no name. Without our subfield the sizes come from the file length
  // minus 18 bytes of header and trailer, and from ISIZE.
  QTest::newRow("gzip: sizes from length and trailer") << foreign << true << "" << qint64(foreign.size() - 18)
                                                       << qint64(50000) << -1;
  QTest::newRow("not gzip") << QByteArray("just text, not compressed") << false << "" << qint64(0) << qint64(0) << -1;
}

void TestGzipFormat::fileInfo()
{
  QFETCH(QByteArray, file);
  QFETCH(bool, valid);
  QFETCH(QString, name);
  QFETCH(qint64, csize);
  QFETCH(qint64, usize);
  QFETCH(int, mode);
  const QString path = FDir.filePath(QStringLiteral("info-%1.gz").arg(QTest::currentDataTag()));
  QVERIFY(WriteAll(path, file));
  TGzFileInfo info;
  QCOMPARE(GetGzFileInfo(path, info), valid);
  if (!valid) {
    // On failure Attr is 0xFFFF, and the other fields are not checked.
    QCOMPARE(info.Attr, quint16(0xFFFF));
    return;
  }
  QCOMPARE(info.Filename, name);
  QCOMPARE(info.CSize, csize);
  QCOMPARE(info.USize, usize);
  QCOMPARE(info.EncMode, mode);
  QCOMPARE(info.Encrypted, mode >= 0);
  QCOMPARE(info.Attr, quint16(0x20));
  // Making the file read-only for its owner changes the reported Attr from 0x20 to 0x21.
  QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
  QVERIFY(GetGzFileInfo(path, info));
  QCOMPARE(info.Attr, quint16(0x21));
}

void TestGzipFormat::writeAndReadFailures()
{
  const QByteArray content = RandomBytes(600000, 8);
  // Level 1 barely shrinks random data, so the file is well over the 300000-byte limit used below.
  const QByteArray gz = WriteGz(content, QStringLiteral("f"), 0, nullptr, 1);
  // A disk that fills up during the data, and one that fills up at the trailer.
  for (const qsizetype limit : {qsizetype(300000), gz.size() - 4}) {
    TMemSink sink;
    sink.FLimit = limit;
    TGzWriter w(sink, nullptr, 1);
    QCOMPARE(w.Begin(QStringLiteral("f"), 0), gzOk);
    TGzResult r = w.Write(reinterpret_cast<const uint8_t*>(content.constData()), size_t(content.size()));
    // Write may keep data buffered and succeed, so the failure can also surface only in Finish.
    if (r == gzOk)
      r = w.Finish();
    QCOMPARE(r, gzWriteError);
  }
  TMemSource src(gz);
  // The source fails once 400000 bytes have been read, partway through the data, after Open has
  // already succeeded.
  src.FFailAt = 400000;
  TGzReader reader(src, nullptr);
  QCOMPARE(reader.Open(), gzOk);
  std::vector<uint8_t> buf(65536);
  TGzResult r;
  size_t n = 0;
  while ((r = reader.Read(buf.data(), buf.size(), n)) == gzOk && n)
    ;
  QCOMPARE(r, gzReadError);
}

QTEST_GUILESS_MAIN(TestGzipFormat)
#include "tst_gzipformat.moc"
