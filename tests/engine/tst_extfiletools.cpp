// The copy engine's workers: every mode at the sizes around a transfer block, checked by tools
// that no one here wrote (cmp, gzip, 7-Zip); what a failure leaves behind; pause, cancel and the
// hand-over of progress and completion.

#include "EngineTestData.h"
#include "MemoryStreams.h"
#include "TestSupport.h"
#include "ZipAesFixture.h"
#include "engine/DestFolder.h"
#include "engine/ExtFileStream.h"
#include "engine/ExtFileTools.h"
#include "engine/FileErrors.h"
#include "engine/FilePropUtils.h"
#include "engine/GzipFormat.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>

#include <zlib.h>

namespace {

// Must match the -pSecret that SevenZipContainer and SevenZipOpens pass to 7-Zip, or none of the
// containers would open.
const QString kPwd = QStringLiteral("Secret");
constexpr uint32_t kBlock = 4096; // the smallest transfer block, so that tests cross many

// Runs a worker to its end without an event loop.
int Run(TEngineThread& t)
{
  t.Start();
  // After 120 seconds -1 is returned, which no expected code equals, so a worker that never ends
  // fails the test instead of blocking it.
  if (!t.WaitFor(120000))
    return -1;
  return t.ErrorCode();
}

QString Describe(const TEngineThread& t)
{
  // Turns the worker's code and system message into text for QVERIFY2 failure output.
  return CopyErrorMessage(t.ErrorCode(), QStringLiteral("file"), t.SysErrorMsg());
}

// Everything in a folder, so that a test can see that no temporary file was left behind.
QStringList Entries(const QString& dir)
{
  // Sorted by name so that the result can be compared with a literal list.
  return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A container made by 7-Zip (AES-256 over the file as it is).
QByteArray SevenZipContainer(const QString& dir, const QByteArray& plain)
{
  const QString file = dir + QStringLiteral("/plain.dat");
  const QString zip = dir + QStringLiteral("/7z.zip");
  // 7z "a" adds to an existing archive, so a zip left by an earlier call is removed first.
  QFile::remove(zip);
  if (!WriteAll(file, plain))
    return {};
  // -mm=Copy stores the file, so the AES payload encrypts the plaintext bytes as they are.
  const TToolResult made = RunTool(QStringLiteral("7z"), {"a", "-tzip", "-mem=AES256", "-mm=Copy", "-pSecret", zip, file});
  TAesMember m;
  // A failed run, no AES member, or a member that is not stored (method other than 0) all give an
  // empty result, which callers test for.
  if (made.ExitCode != 0 || !FirstAesMember(ReadAll(zip), m) || m.Method != 0)
    return {};
  return m.Payload;
}

// The container inside a ".gze" file.
QByteArray GzeContainer(const QByteArray& gze)
{
  TGzHeader h;
  if (ParseGzHeader(reinterpret_cast<const uint8_t*>(gze.constData()), size_t(gze.size()), h) != gzOk)
    return {};
  // Drops the header (h.Size bytes) and the last 8 bytes; for a 500-byte file with a 40-byte
  // header that is the 452 bytes from offset 40.
  return gze.mid(qsizetype(h.Size), gze.size() - qsizetype(h.Size) - 8);
}

// What 7-Zip extracts from a one-member archive around a container; `method` of its plaintext.
TToolResult SevenZipOpens(const QString& dir, const QByteArray& container, const QByteArray& plain, int mode, int method)
{
  const QString zip = dir + QStringLiteral("/check.zip");
  // `method` is the zip method of the member: 8 (deflate) for ".gze" plaintext, 0 (stored) for
  // ".enc".
  if (!WriteAll(zip, WrapInZip("member.dat", container, plain, mode, method)))
    return {};
  // -so writes the extracted member to standard output, which callers compare with the plaintext.
  return RunTool(QStringLiteral("7z"), {"x", "-so", "-pSecret", zip});
}

void SetMTime(const QString& path, qint64 secs)
{
  // Sets access and modification time to whole seconds; the result of utimensat is not checked.
  const struct timespec t[2] = {{time_t(secs), 0}, {time_t(secs), 0}};
  utimensat(AT_FDCWD, QFile::encodeName(path).constData(), t, 0);
}

QByteArray Le32(quint32 v)
{
  QByteArray b;
  Le(b, v, 4);
  return b;
}

// A ".gze" file around a 7-Zip container whose plaintext is the raw deflate stream of `plain`.
QByteArray GzeFromSevenZip(const QString& dir, const QByteArray& plain, const QString& name, quint32 time)
{
  // The plaintext 7-Zip encrypts is raw deflate, which is why CheckWritten opens ".gze" containers
  // as method 8.
  const QByteArray container = SevenZipContainer(dir, RawDeflate(plain));
  if (container.isEmpty())
    return {};
  const std::vector<uint8_t> h = BuildGzHeader(name, time, kmAes256);
  QByteArray gze(reinterpret_cast<const char*>(h.data()), qsizetype(h.size()));
  // Eight bytes follow the container, as GzeContainer expects: Le32(0) and then the plaintext's
  // length.
  gze += container + Le32(0) + Le32(quint32(plain.size()));
  // The size subfield, as the writer fills it in at the end.
  QByteArray sizes;
  // Two 8-byte values, the container's length and then the plaintext's; for 300000 bytes of
  // plaintext the second is 300000.
  Le(sizes, quint64(container.size()), 8);
  Le(sizes, quint64(plain.size()), 8);
  // Overwrites bytes 16 to 31 of the header in place, so the file keeps its length.
  gze.replace(16, 16, sizes);
  return gze;
}

QByteArray EncFromSevenZip(const QString& dir, const QByteArray& plain, quint32 time, quint16 attr)
{
  const QByteArray container = SevenZipContainer(dir, plain);
  // An empty container is a failure unless `plain` is a null array.
  if (container.isEmpty() && !plain.isNull())
    return {};
  uint8_t head[EncHeaderSize];
  // Fills exactly EncHeaderSize bytes; the container follows with no gap, where readers cut with
  // mid(EncHeaderSize).
  BuildEncHeader(head, kmAes256, time, attr);
  return QByteArray(reinterpret_cast<const char*>(head), EncHeaderSize) + container;
}

// mCopy, mGzip, mGze, mEnc and mZip write; the others restore. mGunzip and mGunzipGze share one
// worker and differ only in their fixtures.
enum TMode { mCopy, mGzip, mGze, mEnc, mGunzip, mGunzipGze, mDecrypt, mZip, mUnzip };

// The worker of `mode` from `src` to `dst` (zip: stored); `options` go to the ".enc" and zip
// writers.
std::unique_ptr<TCopyThread> Worker(TMode mode, const QString& src, const QString& dst, TEncryption* crypt,
                                    uint32_t options = 0)
{
  // mGzip and mGze are one worker class, told apart by whether it gets `crypt`; mEnc and mZip are
  // both TWinCopyThread.
  switch (mode) {
  case mCopy: return std::make_unique<TCopyThread>(src, dst, kBlock);
  case mGzip: return std::make_unique<TGZipThread>(src, dst, nullptr, kBlock);
  case mGze: return std::make_unique<TGZipThread>(src, dst, crypt, kBlock);
  case mEnc: return std::make_unique<TWinCopyThread>(src, dst, crypt, options, kBlock);
  case mZip: return std::make_unique<TWinCopyThread>(src, dst, nullptr, coZipCompress | options, kBlock);
  case mGunzip:
  case mGunzipGze: return std::make_unique<TGUnZipThread>(src, dst, crypt, kBlock);
  case mDecrypt: return std::make_unique<TDecryptThread>(src, dst, crypt, kBlock);
  case mUnzip: return std::make_unique<TUnZipThread>(src, dst, nullptr, kBlock);
  }
  // Reached only with a value outside the enum.
  return nullptr;
}

// Holds what a writing mode wrote into `dst` against `content`, read by tools that no one here
// wrote; the containers of ".gze" and ".enc" files go to 7-Zip inside a zip archive (made in
// `dir`). `keyMode` is the one the password of six characters gives.
void CheckWritten(TMode mode, int keyMode, const QString& dst, const QByteArray& content, const QString& dir)
{
  // Read once and checked per mode; QVERIFY and QFAIL here return from this helper only.
  const QByteArray out = ReadAll(dst);
  switch (mode) {
  case mCopy:
    QVERIFY(out == content);
    break;
  case mGzip: {
    // gzip -t checks the whole file, CRC and length included, before -dc compares the content.
    const TToolResult test = RunTool(QStringLiteral("gzip"), {"-t", dst});
    QVERIFY2(test.ExitCode == 0, test.Err);
    QVERIFY(RunTool(QStringLiteral("gzip"), {"-dc", dst}).Out == content);
    break;
  }
  case mGze: {
    const TToolResult r = SevenZipOpens(dir, GzeContainer(out), content, keyMode, 8);
    QVERIFY2(r.ExitCode == 0, r.Err);
    QVERIFY(r.Out == content);
    break;
  }
  case mEnc: {
    TEncHeader h;
    // The header must parse and state the expected key mode before its container goes to 7-Zip.
    QVERIFY(ParseEncHeader(reinterpret_cast<const uint8_t*>(out.constData()), size_t(out.size()), h));
    QCOMPARE(h.KeyMode, keyMode);
    const TToolResult r = SevenZipOpens(dir, out.mid(EncHeaderSize), content, keyMode, 0);
    QVERIFY2(r.ExitCode == 0, r.Err);
    QVERIFY(r.Out == content);
    break;
  }
  case mZip: {
    // No password: the zip mode writes no encryption here.
    const TToolResult r = RunTool(QStringLiteral("7z"), {"x", "-so", dst});
    QVERIFY2(r.ExitCode == 0, r.Err);
    QVERIFY(r.Out == content);
    break;
  }
  default:
    QFAIL("not a writing mode");
  }
}

// Sets RLIMIT_FSIZE for the life of the object: writes past it fail with EFBIG, a disk that
// fills up in the middle of a file.
class TFileSizeLimit {
public:
  explicit TFileSizeLimit(rlim_t bytes)
  {
    getrlimit(RLIMIT_FSIZE, &FOld);
    // Exceeding the limit raises SIGXFSZ, which ends the process by default; while it is ignored
    // the write fails with EFBIG instead.
    FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit r = FOld;
    // Only the soft limit is lowered, so the destructor can raise it back.
    r.rlim_cur = bytes;
    // The limit is per process, so it holds for the worker's thread as well as for this one.
    setrlimit(RLIMIT_FSIZE, &r);
  }
  ~TFileSizeLimit()
  {
    // The limit goes back before the handler does, so no write in between can raise an unignored
    // SIGXFSZ.
    setrlimit(RLIMIT_FSIZE, &FOld);
    std::signal(SIGXFSZ, FOldHandler);
  }

private:
  rlimit FOld{};
  void (*FOldHandler)(int) = nullptr;
};

} // namespace

// Registration lets TMode and TCryptResult be QTest data columns.
Q_DECLARE_METATYPE(TMode)
Q_DECLARE_METATYPE(TCryptResult)

class TestExtFileTools : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void init();
  void writesWhatToolsRead_data();
  void writesWhatToolsRead();
  void restoresWhatToolsWrote_data();
  void restoresWhatToolsWrote();
  void failureKeepsDestination_data();
  void failureKeepsDestination();
  void fullDiskKeepsDestination_data();
  void fullDiskKeepsDestination();
  void overwriteRules_data();
  void overwriteRules();
  void restoredTimesAndAttributes();
  void metadataAsTheModeAllows();
  void cancelInTheMiddle_data();
  void cancelInTheMiddle();
  void cancelWhilePaused();
  void pipeSource_data();
  void pipeSource();
  void changingSource_data();
  void changingSource();
  void cancelWhileAPipeIsSilent();
  void deletingARunningWorkerReturns();
  void progressNeverWaitsForTheCaller();
  void completionSignalPerFile();
  void runHereOnTheCallingThread();
  void shellCopyVerifiesFromTheSource();
  void testOnlyWritesNothing();
  void deviceSource();
  void copyStreamRange();
  void keptFolderBetweenFiles_data();
  void keptFolderBetweenFiles();
  void keptFolderSharedByRunningWorkers();

private:
  QString Path(const QString& name) const { return FDir.filePath(name); }
  // One folder for the whole run; init makes a subfolder of it for each row.
  QTemporaryDir FDir;
  QString FWork; // a folder of its own per test function
};

void TestExtFileTools::initTestCase()
{
  QVERIFY(FDir.isValid());
  // A missing tool fails the whole run here, since the checks depend on these tools.
  for (const char* tool : {"7z", "gzip", "cmp"})
    QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(), tool);
}

void TestExtFileTools::init()
{
  // One folder per function and row, for example "writesWhatToolsRead-gzip_verify_4096", so rows
  // never see each other's files.
  FWork = Path(QString::fromLatin1(QTest::currentTestFunction()) + QLatin1Char('-') +
               QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
  // mkpath makes FWork and its "out" subfolder at once; destinations go to "out", which tests list
  // to find left-overs.
  QDir().mkpath(FWork + QStringLiteral("/out"));
}

// ---------------------------------------------------------------------------------------------

void TestExtFileTools::writesWhatToolsRead_data()
{
  QTest::addColumn<TMode>("mode");
  QTest::addColumn<bool>("verify");
  QTest::addColumn<int>("keyMode");
  QTest::addColumn<int>("size");
  // 0, 1, 4095, 4096, 4097 and 12295 bytes: empty, tiny, one each side of a block, and three
  // blocks with a short tail.
  const int sizes[] = {0, 1, int(kBlock) - 1, int(kBlock), int(kBlock) + 1, 3 * int(kBlock) + 7};
  struct {
    const char* Name;
    TMode Mode;
    int KeyMode;
  } modes[] = {{"copy", mCopy, 0}, {"gzip", mGzip, 0}, {"gze auto", mGze, kmAuto}, {"gze aes256", mGze, kmAes256},
               {"enc auto", mEnc, kmAuto}, {"enc aes256", mEnc, kmAes256}};
  // 6 modes, with and without verify, at 6 sizes: 72 rows.
  for (const auto& m : modes)
    for (const bool verify : {false, true})
      for (const int size : sizes)
        QTest::addRow("%s%s %d", m.Name, verify ? " verify" : "", size) << m.Mode << verify << m.KeyMode << size;
}

void TestExtFileTools::writesWhatToolsRead()
{
  QFETCH(TMode, mode);
  QFETCH(bool, verify);
  QFETCH(int, keyMode);
  QFETCH(int, size);
  // The seed is the size, so each size has its own bytes.
  const QByteArray content = Content(size, quint32(size));
  const QString src = FWork + QStringLiteral("/source file.txt");
  const QString dst = FWork + QStringLiteral("/out/written");
  QVERIFY(WriteAll(src, content));
  // A known time for coTimeStamp to carry to the destination and into the ".enc" header.
  SetMTime(src, 1600000000);

  TEncryption crypt(kPwd, keyMode, kBlock);
  uint32_t options = coTimeStamp | coAttributes | (verify ? coVerify : 0u);
  if (mode == mGzip || mode == mGze)
    options |= coCompress;
  // Only ".gze" and ".enc" get the encryption object; mCopy, with neither compression nor
  // encryption, is a plain copy.
  TWinCopyThread t(src, dst, mode == mGze || mode == mEnc ? &crypt : nullptr, options, kBlock);
  QCOMPARE(Run(t), 0);
  // A verify pass must not leave its own files next to the result.
  QCOMPARE(Entries(FWork + QStringLiteral("/out")), QStringList{QStringLiteral("written")});
  QCOMPARE(QFileInfo(dst).lastModified().toSecsSinceEpoch(), 1600000000);

  const int used = keyMode == kmAuto ? kmAes128 : keyMode; // a 6-byte password
  CheckWritten(mode, used, dst, content, FWork);
  // A failure inside CheckWritten only left the helper, so the test stops here.
  if (QTest::currentTestFailed())
    return;
  const QByteArray out = ReadAll(dst);
  if (mode == mGzip) {
    QCOMPARE(t.Crc(), quint32(crc32(0, reinterpret_cast<const Bytef*>(content.constData()), uInt(content.size()))));
    TGzHeader h;
    QCOMPARE(ParseGzHeader(reinterpret_cast<const uint8_t*>(out.constData()), size_t(out.size()), h), gzOk);
    // Ratio must be h.CSize * 1000 / size, rounded: 100 compressed bytes for 4096 give
    // lround(24.41) = 24; an empty file gives -1.
    QCOMPARE(t.Ratio(), size ? int(std::lround(double(h.CSize) * 1000 / size)) : -1);
  } else if (mode == mEnc) {
    TEncHeader h;
    QVERIFY(ParseEncHeader(reinterpret_cast<const uint8_t*>(out.constData()), size_t(out.size()), h));
    // The ".enc" header records the source's modification time.
    QCOMPARE(h.UnixTime, 1600000000u);
  }
}

// ---------------------------------------------------------------------------------------------

void TestExtFileTools::restoresWhatToolsWrote_data()
{
  QTest::addColumn<TMode>("mode");
  QTest::addColumn<int>("size");
  // The writing sizes plus 300000 bytes, many blocks long; with 4 modes that makes 28 rows.
  const int sizes[] = {0, 1, int(kBlock) - 1, int(kBlock), int(kBlock) + 1, 3 * int(kBlock) + 7, 300000};
  for (const int size : sizes) {
    QTest::addRow("copy %d", size) << mCopy << size;
    QTest::addRow("gunzip gzip -9 %d", size) << mGunzip << size;
    QTest::addRow("gunzip gze from 7z %d", size) << mGunzipGze << size;
    QTest::addRow("decrypt enc from 7z %d", size) << mDecrypt << size;
  }
}

void TestExtFileTools::restoresWhatToolsWrote()
{
  QFETCH(TMode, mode);
  QFETCH(int, size);
  // A different seed from writesWhatToolsRead, so the two tests never share content.
  const QByteArray content = Content(size, quint32(size) + 7);
  const QString plain = FWork + QStringLiteral("/plain");
  QVERIFY(WriteAll(plain, content));
  QString src = FWork + QStringLiteral("/backup");
  switch (mode) {
  case mCopy:
    // Copy mode reads the plaintext itself, through TDecryptThread without an encryption object.
    src = plain;
    break;
  case mGunzip: {
    const TToolResult gz = RunTool(QStringLiteral("gzip"), {"-9", "-c", plain});
    QVERIFY(gz.ExitCode == 0);
    QVERIFY(WriteAll(src, gz.Out));
    break;
  }
  case mGunzipGze: {
    const QByteArray gze = GzeFromSevenZip(FWork, content, QStringLiteral("plain"), 1600000000);
    QVERIFY(!gze.isEmpty());
    QVERIFY(WriteAll(src, gze));
    break;
  }
  case mDecrypt: {
    const QByteArray enc = EncFromSevenZip(FWork, content, 1600000000, 0x20);
    QVERIFY(!enc.isEmpty());
    QVERIFY(WriteAll(src, enc));
    break;
  }
  default:
    QFAIL("not a restoring mode");
  }

  // The caller's key mode is wrong on purpose: the file states its own.
  TEncryption crypt(kPwd, kmAes128, kBlock);
  const QString dst = FWork + QStringLiteral("/out/restored");
  std::unique_ptr<TCopyThread> t;
  if (mode == mCopy || mode == mDecrypt)
    t = std::make_unique<TDecryptThread>(src, dst, mode == mDecrypt ? &crypt : nullptr, kBlock);
  else
    t = std::make_unique<TGUnZipThread>(src, dst, &crypt, kBlock);
  QVERIFY2(Run(*t) == 0, qPrintable(Describe(*t)));
  // cmp exits with 0 only when both files are equal byte for byte; its output names the first
  // difference.
  const TToolResult cmp = RunTool(QStringLiteral("cmp"), {plain, dst});
  QVERIFY2(cmp.ExitCode == 0, cmp.Out);
  QCOMPARE(Entries(FWork + QStringLiteral("/out")), QStringList{QStringLiteral("restored")});
  if (mode == mGunzip)
    QCOMPARE(t->Crc(), quint32(crc32(0, reinterpret_cast<const Bytef*>(content.constData()), uInt(content.size()))));
}

// ---------------------------------------------------------------------------------------------
// A restore that fails leaves the destination as it was and nothing beside it.

void TestExtFileTools::failureKeepsDestination_data()
{
  QTest::addColumn<TMode>("mode");
  QTest::addColumn<QByteArray>("backup");
  QTest::addColumn<QString>("password"); // empty: no encryption object
  QTest::addColumn<int>("code");
  QTest::addColumn<TCryptResult>("reason");

  // Data functions run before init sets FWork for the row, so the fixtures get their own folder in
  // FDir.
  const QString dir = FDir.filePath(QStringLiteral("fixtures"));
  QDir().mkpath(dir);
  const QByteArray content = Content(200000, 3);
  QByteArray gz;
  {
    // The temporary file lives only in this scope, long enough for gzip to read it; flush makes
    // its bytes visible to gzip.
    QTemporaryFile f;
    f.open();
    f.write(content);
    f.flush();
    gz = RunTool(QStringLiteral("gzip"), {"-c", f.fileName()}).Out;
  }
  const QByteArray gze = GzeFromSevenZip(dir, content, QStringLiteral("x"), 0);
  const QByteArray enc = EncFromSevenZip(dir, content, 0, 0x20);
  // Changes one bit of a copy and returns it; the fixture itself is untouched, so rows can damage
  // it at different places.
  auto flip = [](QByteArray b, qsizetype at) {
    b[at] = char(b.at(at) ^ 0x10);
    return b;
  };
  TGzHeader h;
  ParseGzHeader(reinterpret_cast<const uint8_t*>(gze.constData()), size_t(gze.size()), h);
  const QString wrongGze = WrongPassword(GzeContainer(gze), kmAes256);
  const QString wrongEnc = WrongPassword(enc.mid(EncHeaderSize), kmAes256);

  // All ".enc" rows expect the same code; they differ only in CryptResult.
  QTest::newRow("enc wrong password") << mDecrypt << enc << wrongEnc << 0x610B << crWrongPassword;
  QTest::newRow("enc damaged data") << mDecrypt << flip(enc, enc.size() / 2) << kPwd << 0x610B << crBadMac;
  QTest::newRow("enc damaged code") << mDecrypt << flip(enc, enc.size() - 1) << kPwd << 0x610B << crBadMac;
  // ".enc" states no length: a file cut short ends in the wrong place for its code.
  QTest::newRow("enc cut short") << mDecrypt << enc.left(enc.size() - 1000) << kPwd << 0x610B << crBadMac;
  // Only 20 bytes past the header, too short to hold a container, hence crTruncated and not
  // crBadMac.
  QTest::newRow("enc shorter than a container") << mDecrypt << enc.left(EncHeaderSize + 20) << kPwd << 0x610B
                                                << crTruncated;
  QTest::newRow("gze wrong password") << mGunzipGze << gze << wrongGze << 0x310B << crWrongPassword;
  QTest::newRow("gze damaged data") << mGunzipGze << flip(gze, gze.size() / 2) << kPwd << 0x310B << crBadMac;
  // An empty password means no TEncryption object is made.
  QTest::newRow("gze without password") << mGunzipGze << gze << QString() << 0x310B << crNoKey;
  // Unlike the ".enc" row, cutting short gives crTruncated; the ".gze" header carries the sizes
  // GzeFromSevenZip filled in.
  QTest::newRow("gze cut short") << mGunzipGze << gze.left(gze.size() - 100) << kPwd << 0x310B << crTruncated;
  // Above a megabyte of ciphertext the reader decrypts ahead on a second thread.
  const QByteArray bigGze = GzeFromSevenZip(dir, Content(3 << 20, 4), QStringLiteral("big"), 0);
  // 200 bytes before the end, so the damage lies near the end of a 3 MiB stream.
  QTest::newRow("large gze damaged near the end") << mGunzipGze << flip(bigGze, bigGze.size() - 200) << kPwd << 0x310B
                                                  << crBadMac;
  QTest::newRow("large gze cut short") << mGunzipGze << bigGze.left(bigGze.size() / 2) << kPwd << 0x310B
                                       << crTruncated;
  // Plain gzip rows have no CryptResult: crOk with a data error code.
  QTest::newRow("gz damaged data") << mGunzip << flip(gz, gz.size() / 2) << QString() << 0x3109 << crOk;
  // A gzip trailer begins with the CRC-32, eight bytes from the end.
  QTest::newRow("gz wrong CRC") << mGunzip << flip(gz, gz.size() - 8) << QString() << 0x3109 << crOk;
  // The CRC matches; only the length field disagrees with what inflates.
  QTest::newRow("gz wrong length field") << mGunzip << flip(gz, gz.size() - 4) << QString() << 0x3109 << crOk;
  QTest::newRow("gz cut short") << mGunzip << gz.left(gz.size() - 20) << QString() << 0x3109 << crOk;
  QTest::newRow("gz without trailer") << mGunzip << gz.left(gz.size() - 8) << QString() << 0x3109 << crOk;
  QTest::newRow("not gzip") << mGunzip << content << QString() << 0x3008 << crOk;
  // Five bytes are fewer than the ten fixed bytes of a gzip header.
  QTest::newRow("header cut short") << mGunzip << gz.left(5) << QString() << 0x3004 << crOk;
  // A null array writes no source file, so the source is missing.
  QTest::newRow("missing source") << mDecrypt << QByteArray() << kPwd << 0x610E << crOk;
}

void TestExtFileTools::failureKeepsDestination()
{
  QFETCH(TMode, mode);
  QFETCH(QByteArray, backup);
  QFETCH(QString, password);
  QFETCH(int, code);
  QFETCH(TCryptResult, reason);
  const QString src = FWork + QStringLiteral("/backup");
  // Only a null `backup` leaves the source absent; any other array, even an empty one, is written.
  if (!backup.isNull())
    QVERIFY(WriteAll(src, backup));
  const QString dst = FWork + QStringLiteral("/out/existing.txt");
  const QByteArray old = "the good file that was there before\n";
  QVERIFY(WriteAll(dst, old));

  std::unique_ptr<TEncryption> crypt;
  if (!password.isEmpty())
    crypt = std::make_unique<TEncryption>(password, kmAes128, kBlock);
  std::unique_ptr<TCopyThread> t;
  if (mode == mDecrypt)
    t = std::make_unique<TDecryptThread>(src, dst, crypt.get(), kBlock);
  else
    t = std::make_unique<TGUnZipThread>(src, dst, crypt.get(), kBlock);
  // With overwrite on, the failure must come from the source, not from the destination being
  // there.
  t->SetOverwrite(true);
  QCOMPARE(Run(*t), code);
  // The top four bits of the code must equal the error type the worker reports on its own.
  QCOMPARE(t->ErrorType(), code & 0xF000);
  QCOMPARE(t->CryptResult(), reason);
  QVERIFY(!t->SysErrorMsg().isEmpty());
  // The old destination survives byte for byte, and nothing is left beside it.
  QVERIFY(ReadAll(dst) == old);
  QCOMPARE(Entries(FWork + QStringLiteral("/out")), QStringList{QStringLiteral("existing.txt")});
}

void TestExtFileTools::fullDiskKeepsDestination_data()
{
  QTest::addColumn<TMode>("mode");
  QTest::addColumn<int>("code");
  QTest::addColumn<bool>("openFolder"); // the destination's folder from a TDestFolder
  QTest::newRow("copy") << mCopy << 0x1105 << false;
  QTest::newRow("encrypt verify") << mEnc << 0x5105 << false;
  QTest::newRow("gzip") << mGzip << 0x2105 << false;
  QTest::newRow("gunzip") << mGunzip << 0x3105 << false;
  QTest::newRow("decrypt") << mDecrypt << 0x6105 << false;
  QTest::newRow("zip") << mZip << 0x4105 << false;
  QTest::newRow("unzip") << mUnzip << 0x7105 << false;
  QTest::newRow("copy, open folder") << mCopy << 0x1105 << true;
  QTest::newRow("encrypt verify, open folder") << mEnc << 0x5105 << true;
  QTest::newRow("unzip, open folder") << mUnzip << 0x7105 << true;
}

// The file system refuses more data in the middle of the file (EFBIG here; ENOSPC on a full
// tmpfs is the svfile test).
void TestExtFileTools::fullDiskKeepsDestination()
{
  QFETCH(TMode, mode);
  QFETCH(int, code);
  QFETCH(bool, openFolder);
  // 3 MiB of random bytes, which gzip -1 cannot shrink under the 1 MiB limit, so every mode's
  // output crosses it.
  const QByteArray content = RandomBytes(3 << 20, 5);
  const QString plain = FWork + QStringLiteral("/plain");
  QVERIFY(WriteAll(plain, content));
  QString src = plain;
  TEncryption crypt(kPwd, kmAuto, kBlock);
  // Backups for the restoring modes are made before the limit is set, so only the worker under
  // test meets it.
  if (mode == mGunzip) {
    src = FWork + QStringLiteral("/plain.gz");
    QVERIFY(WriteAll(src, RunTool(QStringLiteral("gzip"), {"-1", "-c", plain}).Out));
  } else if (mode == mDecrypt) {
    src = FWork + QStringLiteral("/plain.enc");
    TWinCopyThread w(plain, src, &crypt, 0, kBlock);
    QCOMPARE(Run(w), 0);
  } else if (mode == mUnzip) {
    src = FWork + QStringLiteral("/plain.zip");
    TWinCopyThread w(plain, src, nullptr, coZipCompress, kBlock);
    QCOMPARE(Run(w), 0);
  }
  const QString dst = FWork + QStringLiteral("/out/existing");
  const QByteArray old = "old\n";
  QVERIFY(WriteAll(dst, old));

  const std::unique_ptr<TCopyThread> t = Worker(mode, src, dst, &crypt, mode == mEnc ? uint32_t(coVerify) : 0u);
  t->SetOverwrite(true);
  TDestFolder folder(FWork + QStringLiteral("/out"));
  // A null folder makes the worker go by path alone.
  t->SetDestFolder(openFolder ? &folder : nullptr);
  {
    // 1 MiB; the limit ends with this scope, before the checks below read and list files.
    const TFileSizeLimit limit(1 << 20);
    QCOMPARE(Run(*t), code);
  }
  // The stored system error must be EFBIG in the form StoredSysError keeps.
  QCOMPARE(t->SysError(), StoredSysError(EFBIG));
  QVERIFY(ReadAll(dst) == old);
  QCOMPARE(Entries(FWork + QStringLiteral("/out")), QStringList{QStringLiteral("existing")});
}

void TestExtFileTools::overwriteRules_data()
{
  QTest::addColumn<bool>("openFolder");
  QTest::newRow("by path") << false;
  QTest::newRow("open folder") << true;
}

void TestExtFileTools::overwriteRules()
{
  QFETCH(bool, openFolder);
  TDestFolder folderObject(FWork + QStringLiteral("/out"));
  TDestFolder* const kept = openFolder ? &folderObject : nullptr;
  const QString src = FWork + QStringLiteral("/new");
  const QString dst = FWork + QStringLiteral("/out/dest");
  QVERIFY(WriteAll(src, "new content"));
  QVERIFY(WriteAll(dst, "old content"));
  // Owner read and write plus group read, mode 0640, which the replacement must take over.
  QFile::setPermissions(dst, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);

  {
    TCopyThread t(src, dst, kBlock); // Overwrite is off by default
    t.SetDestFolder(kept);
    QCOMPARE(Run(t), 0x1101);
    QVERIFY(ReadAll(dst) == "old content");
  }
  {
    // The replacement keeps the access rights of the file it replaces. What Linux cannot carry
    // is said, not failed.
    TCopyThread t(src, dst, kBlock);
    t.SetDestFolder(kept);
    t.SetOverwrite(true);
    // These two cannot be carried here; the copy still succeeds and reports them in NotCarried.
    t.SetCopyStorage(true);
    t.SetCopyCreationTime(true);
    QCOMPARE(Run(t), 0);
    QCOMPARE(t.NotCarried(), uint32_t(ncSummary | ncCreationTime));
    QVERIFY(ReadAll(dst) == "new content");
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(dst).constData(), &st), 0);
    // 0640, the rights of the file replaced, not those of the source.
    QCOMPARE(st.st_mode & 0777, mode_t(0640));
  }
  {
    // A folder in the destination's place is never replaced.
    const QString folder = FWork + QStringLiteral("/out/folder");
    // A non-empty folder; "inside" must still be there after the refused copy.
    QDir().mkpath(folder + QStringLiteral("/inside"));
    TCopyThread t(src, folder, kBlock);
    t.SetDestFolder(kept);
    t.SetOverwrite(true);
    // The same code as the refused overwrite above, though Overwrite is now on.
    QCOMPARE(Run(t), 0x1101);
    QCOMPARE(Entries(folder), QStringList{QStringLiteral("inside")});
  }
  {
    // A symbolic link in the destination's place is replaced, not written through.
    const QString target = FWork + QStringLiteral("/target");
    QVERIFY(WriteAll(target, "outside"));
    const QString link = FWork + QStringLiteral("/out/link");
    QVERIFY(QFile::link(target, link));
    TCopyThread t(src, link, kBlock);
    t.SetDestFolder(kept);
    t.SetOverwrite(true);
    QCOMPARE(Run(t), 0);
    // The link's target keeps its bytes.
    QVERIFY(ReadAll(target) == "outside");
    // The link itself was replaced by a regular file with the new content.
    QVERIFY(!QFileInfo(link).isSymLink());
    QVERIFY(ReadAll(link) == "new content");
  }
  {
    // An empty destination path fails with the same code.
    TCopyThread t(src, QString(), kBlock);
    t.SetDestFolder(kept);
    QCOMPARE(Run(t), 0x1101);
  }
  // Only the three names the cases made; no temporary file from any case.
  QCOMPARE(Entries(FWork + QStringLiteral("/out")),
           (QStringList{QStringLiteral("dest"), QStringLiteral("folder"), QStringLiteral("link")}));
}

void TestExtFileTools::restoredTimesAndAttributes()
{
  const QByteArray content = Content(5000);
  TEncryption crypt(kPwd, kmAuto, kBlock);
  // ".enc": time and read-only attribute from its header.
  const QString enc = FWork + QStringLiteral("/doc.enc");
  // The header holds 1500000000 and 0x21; the restored file must take that time and have no write
  // bits.
  QVERIFY(WriteAll(enc, EncFromSevenZip(FWork, content, 1500000000, 0x21)));
  const QString fromEnc = FWork + QStringLiteral("/out/doc");
  TDecryptThread d(enc, fromEnc, &crypt, kBlock);
  QCOMPARE(Run(d), 0);
  QCOMPARE(QFileInfo(fromEnc).lastModified().toSecsSinceEpoch(), 1500000000);
  QVERIFY(!(QFileInfo(fromEnc).permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther)));

  // ".gz": the header's MTIME, and the file's own time when the header has none.
  const QString plain = FWork + QStringLiteral("/plain");
  QVERIFY(WriteAll(plain, content));
  // A header time, then a zero time, which the header uses when it has none.
  for (const quint32 mtime : {1400000000u, 0u}) {
    QByteArray gz = RunTool(QStringLiteral("gzip"), {"-c", plain}).Out;
    // Bytes 4 to 7 of a gzip header are its MTIME field.
    gz.replace(4, 4, Le32(mtime));
    const QString src = FWork + QStringLiteral("/t%1.gz").arg(mtime);
    QVERIFY(WriteAll(src, gz));
    SetMTime(src, 1300000000);
    const QString dst = FWork + QStringLiteral("/out/t%1").arg(mtime);
    TGUnZipThread g(src, dst, nullptr, kBlock);
    QCOMPARE(Run(g), 0);
    // 1400000000 from the header, or the ".gz" file's own 1300000000 when the header holds 0.
    QCOMPARE(QFileInfo(dst).lastModified().toSecsSinceEpoch(), mtime ? qint64(mtime) : 1300000000);
  }
}

// Streams and access rights follow a copy when asked for; a gzip restore carries only the
// rights (the streams belong to the ".gz" file, not to what it holds).
void TestExtFileTools::metadataAsTheModeAllows()
{
  const QString plain = FWork + QStringLiteral("/plain");
  QVERIFY(WriteAll(plain, Content(3000)));
  const QString gz = FWork + QStringLiteral("/plain.gz");
  QVERIFY(WriteAll(gz, RunTool(QStringLiteral("gzip"), {"-c", plain}).Out));
  for (const QString& f : {plain, gz}) {
    if (::setxattr(QFile::encodeName(f).constData(), "user.origin", "backup", 6, 0) != 0)
      QSKIP("no user extended attributes on the temporary folder's file system");
    QCOMPARE(::chmod(QFile::encodeName(f).constData(), 0640), 0);
  }
  auto check = [](const QString& path, bool stream) {
    // Zeroed and larger than the value, so QByteArray(value) stops after the six bytes read.
    char value[16] = {};
    const ssize_t n = ::getxattr(QFile::encodeName(path).constData(), "user.origin", value, sizeof value);
    struct stat st;
    // True when the rights are 0640 and the attribute is present with its value (stream) or
    // absent, getxattr failing.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & 0777) == 0640 &&
           (stream ? n == 6 && QByteArray(value) == "backup" : n < 0);
  };
  {
    TCopyThread t(plain, FWork + QStringLiteral("/out/copy"), kBlock);
    t.SetCopyAltStreams(true);
    t.SetCopyPermissions(true);
    QCOMPARE(Run(t), 0);
    QVERIFY(check(FWork + QStringLiteral("/out/copy"), true));
  }
  {
    TGUnZipThread t(gz, FWork + QStringLiteral("/out/restored"), nullptr, kBlock);
    t.SetCopyAltStreams(true);
    t.SetCopyPermissions(true);
    QCOMPARE(Run(t), 0);
    // The restore carries the rights but not the ".gz" file's attribute.
    QVERIFY(check(FWork + QStringLiteral("/out/restored"), false));
  }
}

// ---------------------------------------------------------------------------------------------

void TestExtFileTools::cancelInTheMiddle_data()
{
  QTest::addColumn<TMode>("mode");
  QTest::addColumn<bool>("openFolder");
  QTest::newRow("copy") << mCopy << false;
  QTest::newRow("gzip") << mGzip << false;
  QTest::newRow("gunzip") << mGunzip << false;
  QTest::newRow("decrypt") << mDecrypt << false;
  QTest::newRow("encrypt") << mEnc << false;
  QTest::newRow("copy, open folder") << mCopy << true;
  QTest::newRow("gunzip, open folder") << mGunzip << true;
}

// A 50 MiB file: the worker is paused from its first progress report, seen to be in the middle
// of the file, and cancelled.
void TestExtFileTools::cancelInTheMiddle()
{
  QFETCH(TMode, mode);
  QFETCH(bool, openFolder);
  // 52428800 bytes, so the worker is still well inside the file when the first report pauses it.
  const qsizetype size = 50 << 20;
  const QString plain = FWork + QStringLiteral("/big");
  QVERIFY(WriteAll(plain, Content(size, 9)));
  TEncryption crypt(kPwd, kmAuto, kBlock);
  QString src = plain;
  if (mode == mGunzip) {
    src = FWork + QStringLiteral("/big.gz");
    TGZipThread w(plain, src, nullptr);
    QCOMPARE(Run(w), 0);
  } else if (mode == mDecrypt) {
    src = FWork + QStringLiteral("/big.enc");
    TWinCopyThread w(plain, src, &crypt, 0);
    QCOMPARE(Run(w), 0);
  }
  const QString dst = FWork + QStringLiteral("/out/existing");
  QVERIFY(WriteAll(dst, "old"));

  const std::unique_ptr<TCopyThread> t = Worker(mode, src, dst, &crypt);
  t->SetOverwrite(true);
  TDestFolder folder(FWork + QStringLiteral("/out"));
  t->SetDestFolder(openFolder ? &folder : nullptr);
  // -1 until the first report with a positive count, so the callback acts only once.
  int64_t seen = -1;
  t->SetOnProgress([&](TFileAction, int64_t count, bool) {
    if (count > 0 && seen < 0) {
      // The callback runs on this thread when QTRY_VERIFY_WITH_TIMEOUT turns the event loop.
      t->SetPaused(true);
      seen = count;
    }
  });
  t->Start();
  QTRY_VERIFY_WITH_TIMEOUT(seen > 0, 60000);
  QVERIFY(t->Paused());
  QVERIFY(!t->Done());
  // Fewer bytes than the file holds: the pause caught the worker in the middle.
  QVERIFY(seen < size);
  t->CancelThread();
  QVERIFY(t->WaitFor(60000));
  // The part of the code that ErrorNumber extracts must equal erUserBreak.
  QCOMPARE(ErrorNumber(t->ErrorCode()), int(erUserBreak));
  QVERIFY(ReadAll(dst) == "old");
  QCOMPARE(Entries(FWork + QStringLiteral("/out")), QStringList{QStringLiteral("existing")});
}

// A pipe or device states no size (0 here): the writing modes read it to its end. Restoring reads
// a gzip stream front to back; ".enc" and zip need to know where the data ends before they start.
void TestExtFileTools::pipeSource_data()
{
  QTest::addColumn<TMode>("mode");
  QTest::addColumn<int>("size");
  QTest::addColumn<int>("code"); // 0: restored or written completely
  const struct {
    const char* Name;
    TMode Mode;
    int Code;
  } modes[] = {{"copy", mCopy, 0},
               {"gzip", mGzip, 0},
               {"gze", mGze, 0},
               {"enc", mEnc, 0},
               {"zip", mZip, 0},
               {"gunzip", mGunzip, 0},
               {"decrypt", mDecrypt, 0x6102},
               {"unzip", mUnzip, 0x7102}};
  // 8 modes at 0 and 300000 bytes: 16 rows; decrypt and unzip expect a failure code.
  for (const auto& m : modes)
    for (const int size : {0, 300000})
      QTest::addRow("%s %d", m.Name, size) << m.Mode << size << m.Code;
}

void TestExtFileTools::pipeSource()
{
  QFETCH(TMode, mode);
  QFETCH(int, size);
  QFETCH(int, code);
  const QByteArray content = Content(size, 11);
  TEncryption crypt(kPwd, kmAuto, kBlock);
  QByteArray fed = content;
  if (mode == mGunzip || mode == mDecrypt || mode == mUnzip) {
    const QString plain = FWork + QStringLiteral("/plain");
    QVERIFY(WriteAll(plain, content));
    const QString backup = FWork + QStringLiteral("/backup");
    // The writing counterpart of each restoring mode makes the backup from a real file.
    const TMode writing = mode == mGunzip ? mGzip : mode == mDecrypt ? mEnc : mZip;
    const std::unique_ptr<TCopyThread> w = Worker(writing, plain, backup, &crypt);
    QCOMPARE(Run(*w), 0);
    fed = ReadAll(backup);
  }
  const QString pipe = FWork + QStringLiteral("/pipe");
  const TPipeWriter writer(pipe, fed);
  QVERIFY(writer.IsValid());
  const QString dst = FWork + QStringLiteral("/out/dst");
  const std::unique_ptr<TCopyThread> t = Worker(mode, pipe, dst, &crypt);
  QCOMPARE(Run(*t), code);
  if (code) {
    QVERIFY2(t->SysErrorMsg().contains(QLatin1String("pipe")), qPrintable(t->SysErrorMsg()));
    // A refused pipe leaves not even an empty destination.
    QCOMPARE(Entries(FWork + QStringLiteral("/out")), QStringList());
    return;
  }
  QCOMPARE(Entries(FWork + QStringLiteral("/out")), QStringList{QStringLiteral("dst")});
  // A gunzip result is plaintext and is checked as a copy; kmAes128 is what kmAuto gives for kPwd.
  CheckWritten(mode == mGunzip ? mCopy : mode, kmAes128, dst, content, FWork);
}

void TestExtFileTools::changingSource_data()
{
  QTest::addColumn<TMode>("mode");
  QTest::addColumn<int>("size");
  QTest::addColumn<bool>("grows");
  QTest::addColumn<int>("code");
  const struct {
    const char* Name;
    TMode Mode;
    int Size;
    int Code;
  } modes[] = {{"copy", mCopy, 10 * int(kBlock), 0x1104},
               // From 1 MiB on the kernel copies file to file.
               {"kernel copy", mCopy, 2 << 20, 0x1104},
               {"gzip", mGzip, 10 * int(kBlock), 0x2104},
               {"gze", mGze, 10 * int(kBlock), 0x2104},
               {"enc", mEnc, 10 * int(kBlock), 0x5104},
               {"zip", mZip, 10 * int(kBlock), 0x4104}};
  // 6 modes, growing and shrinking: 12 rows, all expected to fail.
  for (const auto& m : modes)
    for (const bool grows : {true, false})
      QTest::addRow("%s %s", m.Name, grows ? "grows" : "shrinks") << m.Mode << m.Size << grows << m.Code;
}

// The source changes after its first block: what was read is no state the file ever had, so it
// must not take the destination's place.
void TestExtFileTools::changingSource()
{
  QFETCH(TMode, mode);
  QFETCH(int, size);
  QFETCH(bool, grows);
  QFETCH(int, code);
  const QString src = FWork + QStringLiteral("/src");
  QVERIFY(WriteAll(src, Content(size, 12)));
  const QString dst = FWork + QStringLiteral("/out/existing");
  QVERIFY(WriteAll(dst, "old"));
  TEncryption crypt(kPwd, kmAuto, kBlock);
  const std::unique_ptr<TCopyThread> t = Worker(mode, src, dst, &crypt);
  t->SetOverwrite(true);
  bool tried = false;
  bool changed = false;
  t->SetOnProgress([&](TFileAction, int64_t count, bool) {
    if (count <= 0 || tried)
      return;
    tried = true;
    QFile f(src);
    // Growing appends the 9 bytes "more data"; shrinking halves the file, 40960 bytes to 20480.
    changed = grows ? f.open(QIODevice::Append) && f.write("more data") == 9 : f.resize(size / 2);
  });
  // RunHere calls the callback on this thread inside the copy, so the change lands before the next
  // block is read.
  t->RunHere();
  QVERIFY(changed);
  QCOMPARE(t->ErrorCode(), code);
  QVERIFY2(t->SysErrorMsg().contains(grows ? QLatin1String("grew") : QLatin1String("shorter")),
           qPrintable(t->SysErrorMsg()));
  QVERIFY(ReadAll(dst) == "old");
  QCOMPARE(Entries(FWork + QStringLiteral("/out")), QStringList{QStringLiteral("existing")});
}

// A pipe whose writer has gone quiet keeps a read waiting: a cancel still ends the worker.
void TestExtFileTools::cancelWhileAPipeIsSilent()
{
  const QString pipe = FWork + QStringLiteral("/pipe");
  QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  // Open for writing, never written to.
  const int writer = ::open(QFile::encodeName(pipe).constData(), O_RDWR | O_CLOEXEC);
  // O_RDWR returns at once on Linux and keeps a writer on the pipe, so the reader never sees an
  // end and its read waits.
  QVERIFY(writer >= 0);
  TGZipThread t(pipe, FWork + QStringLiteral("/out/dst.gz"), nullptr, kBlock);
  // Cancels from another thread after 300 ms, while RunHere below waits in its read.
  std::thread other([&t] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    t.CancelThread();
  });
  t.RunHere();
  other.join();
  ::close(writer);
  QCOMPARE(t.ErrorCode(), 0x2080);
  // The cancelled worker leaves no ".gz" behind.
  QCOMPARE(Entries(FWork + QStringLiteral("/out")), QStringList());
}

void TestExtFileTools::cancelWhilePaused()
{
  const QString src = FWork + QStringLiteral("/src");
  QVERIFY(WriteAll(src, Content(100000)));
  const QString dst = FWork + QStringLiteral("/out/dst");
  TCopyThread t(src, dst, kBlock);
  // Paused before Start, so not one block is copied.
  t.SetPaused(true);
  // Queued to this thread, as a window receives it (a QSignalSpy would listen on the worker).
  bool finished = false;
  connect(&t, &TEngineThread::Finished, this, [&finished] { finished = true; });
  t.Start();
  // Paused before its first block: it stays unfinished however long the caller waits.
  QVERIFY(!t.WaitFor(200));
  t.CancelThread();
  // Turning the event loop here delivers the queued Finished.
  QTRY_VERIFY_WITH_TIMEOUT(finished, 30000);
  QVERIFY(t.Done());
  QCOMPARE(t.ErrorCode(), 0x1080);
  QCOMPARE(CopyErrorMessage(t.ErrorCode()), QStringLiteral("Terminated by user (-> Copy)"));
  // Cancelled before its first block, the worker made no destination file.
  QVERIFY(Entries(FWork + QStringLiteral("/out")).isEmpty());
}

void TestExtFileTools::deletingARunningWorkerReturns()
{
  const QString src = FWork + QStringLiteral("/src");
  QVERIFY(WriteAll(src, Content(20 << 20)));
  {
    auto* paused = new TGZipThread(src, FWork + QStringLiteral("/out/a.gz"), nullptr, kBlock);
    paused->SetPaused(true);
    paused->Start();
    QVERIFY(!paused->WaitFor(50));
    // The destructor must return while the worker is paused; otherwise the test stalls here.
    delete paused;
  }
  {
    auto* running = new TGZipThread(src, FWork + QStringLiteral("/out/b.gz"), nullptr, kBlock);
    running->Start();
    // Deleted straight after Start, wherever the worker has got to.
    delete running;
  }
  {
    auto* idle = new TCopyThread(src, FWork + QStringLiteral("/out/c"), kBlock);
    delete idle; // never started
  }
  // Only b.gz may be there, and only if that worker finished before deletion; the paused one and
  // the one never started leave nothing.
  QVERIFY(Entries(FWork + QStringLiteral("/out")).isEmpty() ||
          Entries(FWork + QStringLiteral("/out")) == QStringList{QStringLiteral("b.gz")});
}

// The worker finishes while the caller never turns its event loop: no report can hold it up.
// The reports arrive afterwards, in order, announcement first.
void TestExtFileTools::progressNeverWaitsForTheCaller()
{
  const qsizetype size = 1 << 20;
  const QString src = FWork + QStringLiteral("/src");
  QVERIFY(WriteAll(src, Content(size)));
  // Compress then verify, so the reports come in two phases.
  TWinCopyThread t(src, FWork + QStringLiteral("/out/dst.gz"), nullptr, coCompress | coVerify, kBlock);
  struct TReport {
    TFileAction Action;
    int64_t Count;
  };
  QList<TReport> reports;
  const Qt::HANDLE caller = QThread::currentThreadId();
  bool onCaller = true;
  t.SetOnProgress([&](TFileAction a, int64_t c, bool) {
    reports.append({a, c});
    onCaller = onCaller && QThread::currentThreadId() == caller;
  });
  t.Start();
  QVERIFY(t.WaitFor(60000));
  QCOMPARE(t.ErrorCode(), 0);
  // The worker has finished, yet no report has arrived: none was waited for.
  QVERIFY(reports.isEmpty());
  // Delivers the queued reports, in the order they were sent.
  QCoreApplication::processEvents();
  QVERIFY(onCaller);
  // compress: announcement, counts up to the size; verify: announcement, counts up to the size.
  QVERIFY(reports.size() >= 4);
  QCOMPARE(reports.first().Action, acCompress);
  // A negative count announces a phase and its size: -1048576 for this 1 MiB file.
  QCOMPARE(reports.first().Count, -int64_t(size));
  int announcements = 0;
  int64_t last = 0;
  // Counts restart after each announcement and never go down within a phase.
  for (const TReport& r : reports) {
    if (r.Count < 0) {
      ++announcements;
      last = 0;
    } else {
      QVERIFY(r.Count >= last);
      last = r.Count;
    }
  }
  // One announcement for compression and one for verification.
  QCOMPARE(announcements, 2);
  QCOMPARE(reports.last().Action, acVerify);
  QCOMPARE(reports.last().Count, int64_t(size));
}

// Many small files in a row, each waited for through its completion signal, as the window
// thread does it.
void TestExtFileTools::completionSignalPerFile()
{
  for (int i = 0; i < 200; ++i) {
    const QString src = FWork + QStringLiteral("/f%1").arg(i);
    QVERIFY(WriteAll(src, QByteArray::number(i)));
    TCopyThread t(src, FWork + QStringLiteral("/out/f%1").arg(i));
    QEventLoop loop;
    // The loop ends only when this worker's Finished arrives.
    connect(&t, &TEngineThread::Finished, &loop, &QEventLoop::quit);
    t.Start();
    loop.exec();
    QVERIFY(t.Done());
    QCOMPARE(t.ErrorCode(), 0);
  }
  // All 200 copies are there, and f123 holds "123".
  QCOMPARE(Entries(FWork + QStringLiteral("/out")).size(), 200);
  QVERIFY(ReadAll(FWork + QStringLiteral("/out/f123")) == "123");
}

// A caller without a window does the work itself: progress comes at once, on its own thread;
// a pause from elsewhere holds it and a cancel from elsewhere ends it.
void TestExtFileTools::runHereOnTheCallingThread()
{
  const qsizetype size = 1 << 20;
  const QString src = FWork + QStringLiteral("/src");
  const QByteArray data = Content(size);
  QVERIFY(WriteAll(src, data));
  {
    TWinCopyThread t(src, FWork + QStringLiteral("/out/dst.gz"), nullptr, coCompress | coVerify, kBlock);
    const Qt::HANDLE caller = QThread::currentThreadId();
    int64_t lastCount = 0;
    bool onCaller = true;
    t.SetOnProgress([&](TFileAction, int64_t c, bool) {
      lastCount = c;
      onCaller = onCaller && QThread::currentThreadId() == caller;
    });
    int finished = 0;
    connect(&t, &TEngineThread::Finished, this, [&finished] { ++finished; });
    t.RunHere();
    QVERIFY(t.Done());
    QCOMPARE(t.ErrorCode(), 0);
    // Checked with no event loop turned, so Finished reached the lambda during RunHere.
    QCOMPARE(finished, 1);
    QVERIFY(onCaller);
    // The last report is the full 1048576 bytes of the verify pass.
    QCOMPARE(lastCount, int64_t(size));
    QVERIFY(RunTool(QStringLiteral("gzip"), {"-dc", FWork + QStringLiteral("/out/dst.gz")}).Out == data);
    t.RunHere(); // done once: nothing happens
    QCOMPARE(finished, 1);
  }
  TCopyThread t(src, FWork + QStringLiteral("/out/paused"), kBlock);
  t.SetPaused(true);
  int64_t mostDone = 0; // no block may pass while paused
  t.SetOnProgress([&mostDone](TFileAction, int64_t c, bool) { mostDone = std::max(mostDone, c); });
  // Cancels from another thread after 100 ms, while RunHere below waits paused.
  std::thread other([&t] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    t.CancelThread();
  });
  t.RunHere();
  other.join();
  QCOMPARE(t.ErrorCode(), 0x1080);
  QCOMPARE(mostDone, int64_t(0));
  // A worker cancelled before its first block makes no destination file.
  QVERIFY(!QFile::exists(FWork + QStringLiteral("/out/paused")));
}

// The kernel copies the data unseen: with Verify the source is read again for its CRC, then the
// written file is read back and compared.
void TestExtFileTools::shellCopyVerifiesFromTheSource()
{
  const QString src = FWork + QStringLiteral("/src");
  QVERIFY(WriteAll(src, Content(3 << 20)));
  const QString dst = FWork + QStringLiteral("/out/dst");
  TWinCopyThread t(src, dst, nullptr, coVerify | coTimeStamp, kBlock);
  t.SetShellCopy(scmCopy);
  QList<QPair<TFileAction, int64_t>> announced;
  t.SetOnProgress([&](TFileAction a, int64_t c, bool) {
    if (c < 0)
      announced.append({a, c});
  });
  QCOMPARE(Run(t), 0);
  QCoreApplication::processEvents();
  // acCopy with -1, then two verify announcements of -3145728: the source read again and the
  // written file read back.
  const QList<QPair<TFileAction, int64_t>> expected{{acCopy, -1}, {acVerify, -(3 << 20)}, {acVerify, -(3 << 20)}};
  QCOMPARE(announced, expected);
  QCOMPARE(RunTool(QStringLiteral("cmp"), {src, dst}).ExitCode, 0);
}

void TestExtFileTools::testOnlyWritesNothing()
{
  const QByteArray content = Content(100000);
  const QString plain = FWork + QStringLiteral("/plain");
  QVERIFY(WriteAll(plain, content));
  const QString gz = FWork + QStringLiteral("/plain.gz");
  QVERIFY(WriteAll(gz, RunTool(QStringLiteral("gzip"), {"-c", plain}).Out));
  const QString enc = FWork + QStringLiteral("/plain.enc");
  QVERIFY(WriteAll(enc, EncFromSevenZip(FWork, content, 0, 0x20)));
  const QStringList before = Entries(FWork);
  TEncryption crypt(kPwd, kmAuto, kBlock);

  // An empty destination: the test-only run reads the whole stream and writes nothing.
  TGUnZipThread g(gz, QString(), nullptr, kBlock);
  g.SetTestOnly(true);
  QCOMPARE(Run(g), 0);
  TDecryptThread d(enc, QString(), &crypt, kBlock);
  d.SetTestOnly(true);
  QCOMPARE(Run(d), 0);
  // Neither test run added a name to the folder.
  QCOMPARE(Entries(FWork), before);

  QByteArray damaged = ReadAll(gz);
  // Six bytes from the end lies in the trailer's CRC-32, so the data inflates but no longer
  // matches its CRC.
  damaged[damaged.size() - 6] = char(damaged.at(damaged.size() - 6) ^ 1);
  QVERIFY(WriteAll(gz, damaged));
  TGUnZipThread bad(gz, QString(), nullptr, kBlock);
  bad.SetTestOnly(true);
  // The same code as the "gz wrong CRC" row of failureKeepsDestination.
  QCOMPARE(Run(bad), 0x3109);
}

// A source that is no file (a device object): bytes from a stream, metadata from the caller.
void TestExtFileTools::deviceSource()
{
  const QByteArray content = Content(3 * int(kBlock) + 7);
  const TFileData data = DeviceFile(QStringLiteral("IMG_0001.JPG"), content.size());
  {
    TMemSource stream(content, 1000);
    const QString dst = FWork + QStringLiteral("/out/IMG_0001.JPG.gz");
    TWinCopyThread t(data, stream, dst, nullptr, coCompress | coTimeStamp | coVerify, kBlock);
    // The header must name "photo.jpg", not the device file's name.
    t.SetFilename(QStringLiteral("photo.jpg"));
    QVERIFY2(Run(t) == 0, qPrintable(Describe(t)));
    const TToolResult r = RunTool(QStringLiteral("gzip"), {"-dc", dst});
    QVERIFY(r.ExitCode == 0 && r.Out == content);
    TGzHeader h;
    const QByteArray file = ReadAll(dst);
    QCOMPARE(ParseGzHeader(reinterpret_cast<const uint8_t*>(file.constData()), size_t(file.size()), h), gzOk);
    QCOMPARE(h.Name, QStringLiteral("photo.jpg"));
    QCOMPARE(h.UnixTime, 1600000000u);
  }
  {
    // The device stops answering: the file fails, and nothing is left behind.
    TMemSource stream(content);
    // The stream fails at 8192 bytes, after two blocks.
    stream.FFailAt = qsizetype(kBlock) * 2;
    TCopyThread t(data, stream, FWork + QStringLiteral("/out/IMG_0001.JPG"), kBlock);
    QCOMPARE(Run(t), 0x1104);
  }
  // Only the gzip file of the first case; the failed copy left no IMG_0001.JPG.
  QCOMPARE(Entries(FWork + QStringLiteral("/out")), QStringList{QStringLiteral("IMG_0001.JPG.gz")});
}

void TestExtFileTools::copyStreamRange()
{
  const QByteArray content = Content(3 * int(kBlock) + 7);
  const QString src = FWork + QStringLiteral("/src");
  const QString dst = FWork + QStringLiteral("/dst");
  QVERIFY(WriteAll(src, content));
  {
    TExtFileStream in(src, fmOpenRead);
    TExtFileStream out(dst, fmCreate);
    QCOMPARE(in.Seek(100, SEEK_SET), 100);
    // Copies 8193 bytes from the input's current offset, 100, not from its start.
    TCopyStreamThread t(in, out, 2 * int(kBlock) + 1, false, kBlock);
    QCOMPARE(Run(t), 0);
    QCOMPARE(t.Total(), 2 * int64_t(kBlock) + 1);
  }
  // Exactly source bytes 100 to 8292.
  QVERIFY(ReadAll(dst) == content.mid(100, 2 * int(kBlock) + 1));
  {
    // A range that runs past the end of the source: a read error without severity bits.
    TExtFileStream in(src, fmOpenRead);
    TExtFileStream out(dst, fmCreate);
    // 12296 bytes from offset 0, one more than the source holds.
    TCopyStreamThread t(in, out, content.size() + 1, false, kBlock);
    QCOMPARE(Run(t), 0x1004);
  }
}

// ---------------------------------------------------------------------------------------------
// Workers that share one destination folder object.

void TestExtFileTools::keptFolderBetweenFiles_data()
{
  QTest::addColumn<QString>("between"); // done to out/sub after the first file
  QTest::addColumn<int>("code");        // of the second file
  QTest::addColumn<QString>("landed");  // where the second file is then
  // Each row changes out/sub between two copies that share one TDestFolder.
  QTest::newRow("folder removed and made again") << "remake" << 0 << "out/sub/second";
  // A worker never makes folders: the caller chose the path.
  QTest::newRow("folder removed") << "remove" << 0x1101 << "";
  QTest::newRow("folder replaced by a link") << "link" << 0 << "elsewhere/second";
  QTest::newRow("folder replaced by a file") << "file" << 0x1101 << "";
}

void TestExtFileTools::keptFolderBetweenFiles()
{
  QFETCH(QString, between);
  QFETCH(int, code);
  QFETCH(QString, landed);
  const QString sub = FWork + QStringLiteral("/out/sub");
  QVERIFY(QDir().mkpath(sub));
  QVERIFY(QDir().mkpath(FWork + QStringLiteral("/elsewhere")));
  const QString src = FWork + QStringLiteral("/source");
  QVERIFY(WriteAll(src, "restored"));
  TDestFolder folder(FWork + QStringLiteral("/out"));
  {
    TCopyThread t(src, sub + QStringLiteral("/first"), kBlock);
    t.SetDestFolder(&folder);
    QCOMPARE(Run(t), 0);
  }
  // The first file's folder is removed; each row then rebuilds something there or leaves it gone.
  QVERIFY(QDir(sub).removeRecursively());
  if (between == "remake")
    QVERIFY(QDir().mkpath(sub));
  else if (between == "link")
    QVERIFY(QFile::link(FWork + QStringLiteral("/elsewhere"), sub));
  else if (between == "file")
    QVERIFY(WriteAll(sub, "in the way"));

  TCopyThread t(src, sub + QStringLiteral("/second"), kBlock);
  t.SetDestFolder(&folder);
  QCOMPARE(Run(t), code);
  if (code)
    QVERIFY(!t.SysErrorMsg().isEmpty());
  else
    QVERIFY(ReadAll(FWork + QLatin1Char('/') + landed) == "restored");
  // No hidden or ordinary file in "out" has ".sv" in its name.
  QVERIFY(!QDir(FWork + QStringLiteral("/out")).entryList(QDir::Hidden | QDir::Files).join(' ').contains(".sv"));
}

// Workers running at the same time take their folders from one object; each file lands whole,
// with its time, in its own folder.
void TestExtFileTools::keptFolderSharedByRunningWorkers()
{
  constexpr int kFiles = 24;
  const QString out = FWork + QStringLiteral("/out");
  for (const char* sub : {"/a", "/b", "/c"})
    QVERIFY(QDir().mkpath(out + QLatin1String(sub)));
  // One object shared by all 24 workers at the same time.
  TDestFolder folder(out);
  std::vector<std::unique_ptr<TCopyThread>> workers;
  for (int i = 0; i < kFiles; ++i) {
    const QString src = FWork + QStringLiteral("/src%1").arg(i);
    // 3000 + i bytes seeded with i, and time 1500000000 + i, so every file differs from the
    // others.
    QVERIFY(WriteAll(src, Content(3000 + i, quint32(i))));
    SetMTime(src, 1500000000 + i);
    workers.push_back(
      std::make_unique<TCopyThread>(src, out + QStringLiteral("/%1/f%2").arg(QChar('a' + i % 3)).arg(i), kBlock));
    workers.back()->SetDestFolder(&folder);
  }
  // All are started before any is waited for, so they run at the same time.
  for (auto& w : workers)
    w->Start();
  for (int i = 0; i < kFiles; ++i) {
    QVERIFY(workers[size_t(i)]->WaitFor(60000));
    QCOMPARE(workers[size_t(i)]->ErrorCode(), 0);
    const QString dst = out + QStringLiteral("/%1/f%2").arg(QChar('a' + i % 3)).arg(i);
    QVERIFY(ReadAll(dst) == Content(3000 + i, quint32(i)));
    QCOMPARE(QFileInfo(dst).lastModified().toSecsSinceEpoch(), 1500000000 + i);
  }
  for (const char* sub : {"/a", "/b", "/c"})
    QCOMPARE(Entries(out + QLatin1String(sub)).size(), kFiles / 3);
}

QTEST_GUILESS_MAIN(TestExtFileTools)
#include "tst_extfiletools.moc"
