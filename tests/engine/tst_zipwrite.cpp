// The one-member writer: every variant is tested by 7-Zip, the unencrypted ones also by
// Info-ZIP unzip and Python's zipfile, and read back by our reader. The Zip64 layout is shown
// with lowered limits; the real thing (a sparse source above 4 GiB) runs when
// SV_ZIP_BIG_TEST=1 is set.

#include "TestSupport.h"
#include "engine/ExtFileTools.h"
#include "engine/ZipRead.h"
#include "engine/ZipWrite.h"
#include "tst_zipfixture.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

// One password serves every encrypted row; the same string is given to TEncryption, to 7z as -p
// and to TZipRead, so all three must agree for the tests to pass.
const QString kPwd = QStringLiteral("Secret");

// The seed 42 makes "random" give the same bytes for the same n on every call, so a second call
// (as in the checks) matches the first; any other kind repeats numbered text lines and is cut to
// exactly n bytes, and n = 0 gives an empty array.
QByteArray Content(const QString& kind, qsizetype n)
{
  QByteArray b;
  if (kind == "random") {
    QRandomGenerator rng(42);
    b.resize(n);
    for (char& c : b)
      c = char(rng.generate());
    return b;
  }
  for (int i = 0; b.size() < n; ++i)
    b += "archived line " + QByteArray::number(i) + " of a text file\n";
  return b.left(n);
}

// Passes only when 7z exits with 0 and also prints "Everything is Ok"; the password switch is
// added only for a non-empty password, so unencrypted archives are tested without one.
bool SevenZipTests(const QString& zip, const QString& pwd)
{
  QStringList args = {"t"};
  if (!pwd.isEmpty())
    args << "-p" + pwd;
  const TToolResult r = RunTool("7z", args << zip);
  if (r.ExitCode != 0 || !r.Out.contains("Everything is Ok"))
    qWarning("7z t: %s %s", r.Out.constData(), r.Err.constData());
  return r.ExitCode == 0 && r.Out.contains("Everything is Ok");
}

// Writes `src` as a one-member archive the way backups are written; 0 or the worker's code.
int ZipFile(const QString& src, const QString& zipName, TEncryption* crypt, bool compress, int level = -1)
{
  // coZipCompress is always set and coCompress only when `compress` is true; the level goes
  // through unchanged, so rows that pass none use -1.
  TWinCopyThread t(src, zipName, crypt, coZipCompress | (compress ? coCompress : 0u) | coOverwrite | coTimeStamp);
  t.SetCompressionLevel(level);
  t.RunHere();
  return t.ErrorCode();
}

// Only the exit code of unzip -t decides; its output is printed only when the test fails.
bool UnzipTests(const QString& zip)
{
  const TToolResult r = RunTool("unzip", {"-t", zip});
  if (r.ExitCode != 0)
    qWarning("unzip -t: %s %s", r.Out.constData(), r.Err.constData());
  return r.ExitCode == 0;
}

// Python's view of the only member: name, date and the SHA-256 of its bytes, after testzip().
QStringList PythonReads(const QString& zip)
{
  // The script reads only the first member, in 1 MiB pieces so that a large member is hashed
  // without being held whole, and prints three lines: name, date, digest.
  const TToolResult r = RunTool("python3", {"-c",
                                            "import sys, zipfile, hashlib\n"
                                            "z = zipfile.ZipFile(sys.argv[1])\n"
                                            "assert z.testzip() is None\n"
                                            "i = z.infolist()[0]\n"
                                            "h = hashlib.sha256()\n"
                                            "with z.open(i) as f:\n"
                                            "    for b in iter(lambda: f.read(1 << 20), b''): h.update(b)\n"
                                            "print(i.filename); print('%04d-%02d-%02d %02d:%02d:%02d' % i.date_time)\n"
                                            "print(h.hexdigest())\n",
                                            zip});
  if (r.ExitCode != 0)
    qWarning("python: %s", r.Err.constData());
  // Empty lines are dropped, so a failed run gives a shorter list; callers use value(n), which
  // yields an empty string there and makes the comparison fail instead of reading past the end.
  return QString::fromUtf8(r.Out).split('\n', Qt::SkipEmptyParts);
}

QString Sha256(const QByteArray& b)
{
  return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex());
}

// A sink that keeps the CRC and length instead of the bytes (for members of gigabytes).
class TCrcSink : public TByteSink {
public:
  bool Write(const void* buf, size_t len) override
  {
    FCrc = quint32(crc32_z(FCrc, static_cast<const Bytef*>(buf), len));
    FSize += len;
    return true;
  }
  bool WriteAt(uint64_t, const void*, size_t) override { return false; }
  quint32 FCrc = 0;
  quint64 FSize = 0;
};

} // namespace

class TestZipWrite : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void variants_data();
  void variants();
  void zip64Layout_data();
  void zip64Layout();
  void unknownSize_data();
  void unknownSize();
  void clampedTimes_data();
  void clampedTimes();
  void failuresAreNeverSuccess();
  void sparseSourceAbove4GiB_data();
  void sparseSourceAbove4GiB();

private:
  QTemporaryDir FDir;
};

// With TZ set to UTC before any conversion, the DOS time written from the file's modification time
// and Python's reading of it both show the UTC clock time of the data rows, e.g. 10:11:12.
void TestZipWrite::initTestCase()
{
  qputenv("TZ", "UTC");
  tzset();
  QVERIFY(FDir.isValid());
}

// keyMode 1, 2 and 3 are AES-128, -192 and -256, as the row names show; the 19- and 20-byte rows
// sit on the boundary where AE-2 gives way to AE-1. Both "empty" rows expect stored although
// compress is true, and the last row expects deflate although compress is false.
void TestZipWrite::variants_data()
{
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("kind");
  QTest::addColumn<int>("size");
  QTest::addColumn<bool>("compress");
  QTest::addColumn<int>("keyMode"); // 0: not encrypted
  QTest::addColumn<int>("method");  // of the data, inside the AES container for encrypted members
  QTest::newRow("empty") << "empty.txt" << "text" << 0 << true << 0 << 0;
  QTest::newRow("text deflated") << "notes.txt" << "text" << 300000 << true << 0 << 8;
  QTest::newRow("text stored") << "notes.txt" << "text" << 300000 << false << 0 << 0;
  QTest::newRow("random deflated") << "data.bin" << "random" << 200000 << true << 0 << 8;
  QTest::newRow("DOS name") << QString::fromUtf8("Grüße.txt") << "text" << 5000 << true << 0 << 8;
  QTest::newRow("UTF-8 name") << QString::fromUtf8("€uro 日本.txt") << "text" << 5000 << true << 0 << 8;
  QTest::newRow("empty, AES-256") << "empty.txt" << "text" << 0 << true << 3 << 0;
  QTest::newRow("19 bytes, AES-128: AE-2") << "small.txt" << "text" << 19 << true << 1 << 8;
  QTest::newRow("20 bytes, AES-192: AE-1") << "small.txt" << "text" << 20 << true << 2 << 8;
  QTest::newRow("text, AES-256") << "notes.txt" << "text" << 300000 << true << 3 << 8;
  QTest::newRow("random, AES-128, compression forced") << "data.bin" << "random" << 200000 << false << 1 << 8;
}

void TestZipWrite::variants()
{
  QFETCH(QString, name);
  QFETCH(QString, kind);
  QFETCH(int, size);
  QFETCH(bool, compress);
  QFETCH(int, keyMode);
  QFETCH(int, method);
  const QByteArray content = Content(kind, size);
  // Each row gets its own directory, named by the hash of its tag, because several rows use the
  // same member name.
  const QString dir = FDir.filePath(QString::number(qHash(QString::fromLatin1(QTest::currentDataTag()))));
  const QString src = dir + "/" + name;
  QVERIFY(WriteAll(src, content));
  const QDateTime mtime(QDate(2023, 8, 9), QTime(10, 11, 12), Qt::UTC);
  QFile f(src);
  QVERIFY(f.open(QIODevice::ReadWrite) && f.setFileTime(mtime, QFileDevice::FileModificationTime));
  f.close();
  std::unique_ptr<TEncryption> enc;
  if (keyMode)
    enc = std::make_unique<TEncryption>(kPwd, keyMode);
  const QString zipName = dir + "/out.zip";
  QCOMPARE(ZipFile(src, zipName, enc.get(), compress), 0);
  // coTimeStamp gives the archive file the source's modification time, which is checked here in
  // UTC.
  QCOMPARE(QFileInfo(zipName).lastModified().toUTC(), mtime);

  const QString pwd = keyMode ? kPwd : QString();
  QVERIFY(SevenZipTests(zipName, pwd));
  QStringList args = {"x", "-so"};
  if (keyMode)
    args << "-p" + kPwd;
  QCOMPARE(RunTool("7z", args << zipName).Out, content);
  // Only unencrypted archives are given to unzip and Python, as the file's header says.
  if (!keyMode) {
    QVERIFY(UnzipTests(zipName));
    QCOMPARE(PythonReads(zipName), (QStringList{name, "2023-08-09 10:11:12", Sha256(content)}));
  }

  TZipRead zip(zipName, pwd);
  zip.ReadDirectory();
  QCOMPARE(zip.Count(), 1);
  const TPkHeader& h = zip.Directory().front();
  QCOMPARE(h.DisplayName, name);
  // Only the row whose name holds the euro sign expects the UTF-8 flag; "Grüße.txt" is expected
  // without it.
  const bool utf8 = name.contains(QChar(0x20AC));
  const bool ae2 = keyMode && size < 20;
  // Worked values: "text deflated" expects 0x0082, "UTF-8 name" 0x0882, "text, AES-256" 0x0081,
  // "text stored" 0x0080.
  QCOMPARE(h.GpFlag, uint16_t(0x0080 | (utf8 ? 0x0800 : 0) | (keyMode ? 0x0001 : 0) | (!keyMode && method == 8 ? 0x0002 : 0)));
  // Encrypted members carry method 99 in the header, while DataMethod() gives the method of the
  // data inside the AES container.
  QCOMPARE(int(h.CompMethod), keyMode ? 99 : method);
  QCOMPARE(int(h.DataMethod()), method);
  QCOMPARE(int(h.PkVersion), keyMode ? 51 : 20);
  QCOMPARE(h.IsAE2, ae2);
  QCOMPARE(int(h.EncMode), keyMode);
  // An AE-2 member must show CRC 0; every other member carries the real CRC of its content.
  QCOMPARE(h.CRC, ae2 ? 0u : FixCrc(content));
  QCOMPARE(h.USize, int64_t(size));
  QVERIFY(!h.IsDir);
  // The local header carries the same CRC (0 for AE-2), patched after the data.
  QCOMPARE(GetLe(ReadAll(zipName), 14, 4), quint64(h.CRC));
  // Extraction through our reader closes the round trip, including decryption with `pwd`.
  TMemSink out;
  zip.ExtractToStream(0, out);
  QCOMPARE(out.FData, content);
}

// The limits are lowered: a value at or above Field needs Zip64, and a source larger than
// Zip64Source gets a Zip64 field in its local header. In "one below the limit fits", the central
// directory starts at 30 + 10 (name) + 20 (Zip64 field) + 999 = 1059 ≥ 1000, so only the end
// records need Zip64.
void TestZipWrite::zip64Layout_data()
{
  QTest::addColumn<QString>("kind");
  QTest::addColumn<int>("size");
  QTest::addColumn<bool>("compress");
  QTest::addColumn<bool>("encrypt");
  QTest::addColumn<qulonglong>("zip64Source");
  QTest::addColumn<qulonglong>("field");
  QTest::addColumn<bool>("localZip64");
  QTest::addColumn<int>("centralValues"); // bit 0 uncompressed, bit 1 compressed size in Zip64
  QTest::addColumn<bool>("zip64End");
  QTest::newRow("stored: both sizes and the directory beyond the limit")
    << "random" << 5000 << false << false << 0ull << 1000ull << true << 3 << true;
  QTest::newRow("deflated: only the uncompressed size") << "text" << 100000 << true << false << 0ull << 50000ull << true << 1
                                                        << false;
  QTest::newRow("encrypted: only the uncompressed size") << "text" << 100000 << true << true << 0ull << 50000ull << true
                                                         << 1 << false;
  QTest::newRow("encrypted random: both") << "random" << 3000 << false << true << 0ull << 2000ull << true << 3
                                                 << true;
  QTest::newRow("a value equal to the limit needs Zip64") << "random" << 1000 << false << false << 0ull << 1000ull << true
                                                          << 3 << true;
  QTest::newRow("one below the limit fits") << "random" << 999 << false << false << 0ull << 1000ull << true << 0 << true;
  QTest::newRow("Zip64 source, nothing reaches the limit") << "random" << 100 << false << false << 50ull << 100000ull
                                                           << true << 0 << false;
  QTest::newRow("a source at the threshold is not Zip64") << "random" << 100 << false << false << 100ull << 100000ull
                                                          << false << 0 << false;
}

void TestZipWrite::zip64Layout()
{
  QFETCH(QString, kind);
  QFETCH(int, size);
  QFETCH(bool, compress);
  QFETCH(bool, encrypt);
  QFETCH(qulonglong, zip64Source);
  QFETCH(qulonglong, field);
  QFETCH(bool, localZip64);
  QFETCH(int, centralValues);
  QFETCH(bool, zip64End);
  const QByteArray content = Content(kind, size);
  TEncryption enc(kPwd, kmAes256);
  TMemSink sink;
  TZipLimits limits;
  limits.Zip64Source = zip64Source;
  limits.Field = field;
  TZipWriter w(sink, encrypt ? &enc : nullptr, compress, -1, limits);
  QCOMPARE(w.Begin("member.bin", quint64(size), TFileTime::FromUnix(1700000000), 0x20), 0);
  QCOMPARE(w.Write(reinterpret_cast<const uint8_t*>(content.constData()), size_t(size)), 0);
  QCOMPARE(w.Finish(), 0);
  const QByteArray zip = sink.FData;

  // Local header: the Zip64 field follows the name, both sizes in it.
  const qsizetype nameLen = qsizetype(GetLe(zip, 26, 2));
  // A local Zip64 field is recognised by an extra length of at least 20 and the tag 1 as the first
  // extra field, right after the name that starts at offset 30.
  QCOMPARE(GetLe(zip, 28, 2) >= 20 && GetLe(zip, 30 + nameLen, 2) == 1, localZip64);
  if (localZip64) {
    // Offset 18 is the compressed size of the local header; it holds all ones when the real value
    // sits in the Zip64 field.
    QCOMPARE(GetLe(zip, 18, 4), quint64(0xFFFFFFFF));
    // Inside the field, the 2-byte tag and the 2-byte length come first, then the uncompressed
    // size at +4 and the compressed size at +12.
    QCOMPARE(GetLe(zip, 30 + nameLen + 4, 8), quint64(size));
    QCOMPARE(GetLe(zip, 30 + nameLen + 12, 8), w.CompressedSize());
  }
  // Central header: all ones for each value in the Zip64 field, which lists only those.
  const qsizetype cd = zip.indexOf(QByteArray("PK\x01\x02", 4));
  QVERIFY(cd > 0);
  // In the central header, offset 24 is the uncompressed size and offset 20 the compressed size.
  QCOMPARE(GetLe(zip, cd + 24, 4) == 0xFFFFFFFF, bool(centralValues & 1));
  QCOMPARE(GetLe(zip, cd + 20, 4) == 0xFFFFFFFF, bool(centralValues & 2));
  // Counts the set bits, e.g. 3 gives 2 values, so the field's data length below must be 16.
  const int values = (centralValues & 1) + (centralValues >> 1 & 1);
  // The extra fields follow the 46-byte fixed part and the name; offset 28 holds the name length.
  const qsizetype cdExtra = cd + 46 + qsizetype(GetLe(zip, cd + 28, 2));
  if (values) {
    QCOMPARE(GetLe(zip, cdExtra, 2), quint64(1));
    QCOMPARE(GetLe(zip, cdExtra + 2, 2), quint64(8 * values));
  } else {
    // With no Zip64 values there is either no extra field at all (offset 30 is the extra length)
    // or the first one is the AES field 0x9901.
    QVERIFY(GetLe(zip, cd + 30, 2) == 0 || GetLe(zip, cdExtra, 2) == 0x9901);
  }
  // The Zip64 end record and its locator must appear together or not at all.
  QCOMPARE(zip.contains(QByteArray("PK\x06\x06", 4)), zip64End);
  QCOMPARE(zip.contains(QByteArray("PK\x06\x07", 4)), zip64End);

  // The first 20 characters of each tag differ between rows, so every row keeps its own archive.
  const QString zipName = FDir.filePath(QString::fromLatin1(QTest::currentDataTag()).left(20) + ".zip");
  QVERIFY(WriteAll(zipName, zip));
  QVERIFY(SevenZipTests(zipName, encrypt ? kPwd : QString()));
  if (!encrypt) {
    QVERIFY(UnzipTests(zipName));
    QCOMPARE(PythonReads(zipName).value(2), Sha256(content));
  }
  TZipRead reader(zipName, encrypt ? kPwd : QString());
  reader.ReadDirectory();
  TMemSink out;
  reader.ExtractToStream(0, out);
  QCOMPARE(out.FData, content);
}

void TestZipWrite::unknownSize_data()
{
  QTest::addColumn<QString>("kind");
  QTest::addColumn<int>("size");
  QTest::addColumn<bool>("compress");
  QTest::addColumn<int>("keyMode"); // 0: not encrypted
  QTest::newRow("empty") << "text" << 0 << true << 0;
  QTest::newRow("text deflated") << "text" << 300000 << true << 0;
  QTest::newRow("random stored") << "random" << 5000 << false << 0;
  QTest::newRow("19 bytes, AES-128: AE-2") << "text" << 19 << true << 1;
  QTest::newRow("20 bytes, AES-256: AE-1") << "text" << 20 << true << 3;
  QTest::newRow("text, AES-256") << "text" << 300000 << true << 3;
}

// A pipe shows its length only at its end: the member gets Zip64 sizes in its local header, and
// the AES version that a known size would have chosen.
void TestZipWrite::unknownSize()
{
  QFETCH(QString, kind);
  QFETCH(int, size);
  QFETCH(bool, compress);
  QFETCH(int, keyMode);
  const QByteArray content = Content(kind, size);
  std::unique_ptr<TEncryption> enc;
  if (keyMode)
    enc = std::make_unique<TEncryption>(kPwd, keyMode);
  TMemSink sink;
  TZipWriter w(sink, enc.get(), compress);
  // The 65536-byte pieces leave a shorter last piece, and an empty content makes no Write call at
  // all.
  QCOMPARE(w.Begin("piped.txt", TZipWriter::UnknownSize, TFileTime::FromUnix(1700000000), 0x20), 0);
  // In pieces, as a pipe delivers them.
  for (qsizetype at = 0; at < content.size(); at += 65536)
    QCOMPARE(w.Write(reinterpret_cast<const uint8_t*>(content.constData() + at),
                     size_t(std::min<qsizetype>(65536, content.size() - at))),
             0);
  QCOMPARE(w.Finish(), 0);
  const QByteArray zip = sink.FData;

  const qsizetype nameLen = qsizetype(GetLe(zip, 26, 2));
  // Even the empty member carries the Zip64 tag 1 right after the name, with both sizes filled in
  // by Finish.
  QCOMPARE(GetLe(zip, 30 + nameLen, 2), quint64(1));
  QCOMPARE(GetLe(zip, 30 + nameLen + 4, 8), quint64(size));
  QCOMPARE(GetLe(zip, 30 + nameLen + 12, 8), w.CompressedSize());
  const QString zipName =
    FDir.filePath("unknown-" + QString::number(qHash(QString::fromLatin1(QTest::currentDataTag()))) + ".zip");
  QVERIFY(WriteAll(zipName, zip));
  const QString pwd = keyMode ? kPwd : QString();
  QVERIFY(SevenZipTests(zipName, pwd));
  if (!keyMode) {
    QVERIFY(UnzipTests(zipName));
    QCOMPARE(PythonReads(zipName).value(2), Sha256(content));
  }
  TZipRead reader(zipName, pwd);
  reader.ReadDirectory();
  const TPkHeader& h = reader.Directory().front();
  const bool ae2 = keyMode && size < 20;
  QCOMPARE(h.IsAE2, ae2);
  if (keyMode) {
    // The local header's AES field (after the Zip64 field) says the same as the directory.
    QCOMPARE(GetLe(zip, 30 + nameLen + 20, 2), quint64(0x9901));
    QCOMPARE(GetLe(zip, 30 + nameLen + 24, 2), quint64(ae2 ? 2 : 1));
  }
  TMemSink out;
  reader.ExtractToStream(0, out);
  QCOMPARE(out.FData, content);
}

// DOS dates span 1980 to 2107 and count seconds in steps of two, so 1975 is stored as the first
// moment and 2200 as 23:59:58 of the last day.
void TestZipWrite::clampedTimes_data()
{
  QTest::addColumn<QDateTime>("mtime");
  QTest::addColumn<QString>("stored");
  QTest::newRow("1975") << QDateTime(QDate(1975, 5, 6), QTime(7, 8, 9), Qt::UTC) << "1980-01-01 00:00:00";
  QTest::newRow("2200") << QDateTime(QDate(2200, 1, 2), QTime(3, 4, 5), Qt::UTC) << "2107-12-31 23:59:58";
}

void TestZipWrite::clampedTimes()
{
  QFETCH(QDateTime, mtime);
  QFETCH(QString, stored);
  const QString src = FDir.filePath("old.txt");
  // Both rows reuse old.txt and old.zip; the archive is overwritten because ZipFile sets
  // coOverwrite.
  QVERIFY(WriteAll(src, "old file"));
  QFile f(src);
  QVERIFY(f.open(QIODevice::ReadWrite) && f.setFileTime(mtime, QFileDevice::FileModificationTime));
  f.close();
  const QString zipName = FDir.filePath("old.zip");
  QCOMPARE(ZipFile(src, zipName, nullptr, true), 0);
  QVERIFY(SevenZipTests(zipName, QString()));
  QCOMPARE(PythonReads(zipName).value(1), stored);
}

// Each block checks that one kind of failure yields its own error code instead of 0: a full sink,
// a source of the wrong length, an empty password, a missing source and a cancel.
void TestZipWrite::failuresAreNeverSuccess()
{
  const QByteArray content = Content("random", 100000);
  const auto* data = reinterpret_cast<const uint8_t*>(content.constData());
  {
    TMemSink full;
    // The sink takes 50000 bytes, so the stored 100000-byte member cannot fit and the Write itself
    // reports ceWrite.
    full.FLimit = 50000;
    TZipWriter w(full, nullptr, false);
    QCOMPARE(w.Begin("a", 100000, TFileTime::FromUnix(0), 0), 0);
    QCOMPARE(w.Write(data, 100000), ceWrite);
  }
  {
    // The source grew or shrank after its size was taken.
    TMemSink sink;
    TZipWriter w(sink, nullptr, true);
    QCOMPARE(w.Begin("a", 100000, TFileTime::FromUnix(0), 0), 0);
    QCOMPARE(w.Write(data, 50000), 0);
    // Begin declared 100000 bytes but only 50000 arrived, which Finish reports as ceRead.
    QCOMPARE(w.Finish(), ceRead);
  }
  {
    TMemSink sink;
    TCrypt noPassword(QString(), kmAes128);
    TZipWriter w(sink, &noPassword, true);
    QCOMPARE(w.Begin("a", 10, TFileTime::FromUnix(0), 0), ceEncrypt);
  }
  const QString dest = FDir.filePath("kept.zip");
  QVERIFY(WriteAll(dest, "an older archive"));
  // A missing source reports the zip operation together with ceNotFound, and the archive already
  // at `dest` is not touched.
  QCOMPARE(ZipFile(FDir.filePath("no such file"), dest, nullptr, true), eoZip | ceNotFound);
  const QString src = FDir.filePath("cancel.bin");
  QVERIFY(WriteAll(src, Content("random", 3 << 20)));
  TWinCopyThread t(src, dest, nullptr, coZipCompress | coCompress | coOverwrite);
  // Cancelling after 1 MiB of the 3 MiB source stops the copy partway through.
  t.SetOnProgress([&t](TFileAction, int64_t count, bool) {
    if (count >= (1 << 20))
      t.CancelThread();
  });
  t.RunHere();
  QCOMPARE(t.ErrorCode(), eoZip | ceUserBreak);
  // The older archive is still intact after the cancel, and no file matching .sv* (hidden ones
  // included) is left in the directory.
  QCOMPARE(ReadAll(dest), QByteArray("an older archive"));
  QCOMPARE(QDir(FDir.path()).entryList({".sv*"}, QDir::Files | QDir::Hidden), QStringList());
}

void TestZipWrite::sparseSourceAbove4GiB_data()
{
  QTest::addColumn<bool>("compress");
  QTest::newRow("stored: the directory lies beyond 4 GiB") << false;
  QTest::newRow("deflated: only the uncompressed size is Zip64") << true;
}

void TestZipWrite::sparseSourceAbove4GiB()
{
  QFETCH(bool, compress);
  if (qgetenv("SV_ZIP_BIG_TEST") != "1")
    QSKIP("set SV_ZIP_BIG_TEST=1 to archive a sparse source above 4 GiB (needs about 4.1 GiB of free space)");
  const QString src = FDir.filePath("sparse.bin");
  // 4 GiB + 65537 bytes: a random head of 65536 bytes and a text tail of 12345 bytes, with
  // resize() leaving the part between them as a hole.
  const qint64 size = (qint64(4) << 30) + 65537;
  const QByteArray head = Content("random", 65536), tail = Content("text", 12345);
  {
    QFile f(src);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(head) == head.size() && f.resize(size)
            && f.seek(size - tail.size()) && f.write(tail) == tail.size());
  }
  const QString zipName = FDir.filePath("big.zip");
  // Level 1 is passed for this large source.
  QCOMPARE(ZipFile(src, zipName, nullptr, compress, 1), 0);
  const QByteArray end = [&] {
    QFile f(zipName);
    f.open(QIODevice::ReadOnly);
    // The last 98 bytes are exactly the 56-byte Zip64 end record, its 20-byte locator and the
    // 22-byte end record, so the Zip64 signature shows up there only when those records were
    // written.
    f.seek(f.size() - 98);
    return f.read(98);
  }();
  // Stored, the directory lies beyond 4 GiB and needs the Zip64 end; deflated, the zeros shrink so
  // far that only the uncompressed size needs Zip64.
  QCOMPARE(end.contains(QByteArray("PK\x06\x06", 4)), !compress);

  QVERIFY(SevenZipTests(zipName, QString()));
  QVERIFY(UnzipTests(zipName));
  const TToolResult py = RunTool("python3", {"-c",
                                             "import sys, zipfile\n"
                                             "z = zipfile.ZipFile(sys.argv[1])\n"
                                             "assert z.testzip() is None\n"
                                             "print(z.infolist()[0].file_size)\n",
                                             zipName},
                                 {}, 3600000);
  // Python must report the full size of more than 4 GiB, which it can only read from the Zip64
  // field.
  QCOMPARE(py.Out.trimmed(), QByteArray::number(size));
  TZipRead zip(zipName);
  zip.ReadDirectory();
  const TPkHeader& h = zip.Directory().front();
  QCOMPARE(h.USize, size);
  QVERIFY(h.Zip64);
  zip.CompareToFile(0, src);
  // Both files are removed here because together they take more than 4 GiB.
  QFile::remove(zipName);
  QFile::remove(src);
}

QTEST_GUILESS_MAIN(TestZipWrite)
#include "tst_zipwrite.moc"
