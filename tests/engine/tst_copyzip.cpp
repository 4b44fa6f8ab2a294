// The copy engine's zip modes: one-member archives written by the backup copy (checked by 7-Zip
// and Info-ZIP unzip), one-file archives of other tools restored, the zip check, and the member
// workers over an open archive. Every failure must leave an existing destination as it was and
// no temporary file behind.

#include "EngineTestData.h"
#include "MemoryStreams.h"
#include "TestSupport.h"
#include "engine/ExtFileTools.h"
#include "engine/FileErrors.h"
#include "engine/ZipRead.h"
#include "tst_zipfixture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>
#include <zlib.h>

namespace {

// Block size given to every engine thread. The size rows sit around it because the number of
// per-block progress counts changes at each multiple.
constexpr uint32_t kBlock = 4096;
// Password of FCrypt. It is also passed to 7-Zip as -p and to TZipRead when reading AES archives
// written here.
const QString kPwd = QStringLiteral("Secret");
// Written to destinations before runs that must fail. Comparing afterwards shows the old file was
// left untouched.
const QByteArray kPrecious = "the destination that was there before";

// zlib CRC-32 of the bytes, seeded with 0, to compare with the Crc() the engine threads report.
quint32 ZCrc(const QByteArray& b)
{
  return quint32(crc32(0, reinterpret_cast<const Bytef*>(b.constData()), uInt(b.size())));
}

// QFile::setFileTime needs an open file, so the file is opened ReadWrite first. Returns false if
// either the open or the time change fails.
bool SetMtime(const QString& path, const QDateTime& t)
{
  QFile f(path);
  return f.open(QIODevice::ReadWrite) && f.setFileTime(t, QFileDevice::FileModificationTime);
}

// Temporary files the engine leaves beside its destinations would start with ".sv".
QStringList Leftovers(const QString& dir)
{
  // Hidden is included so that dot-files are listed on Unix. An empty list means no temporary was
  // left behind.
  return QDir(dir).entryList({QStringLiteral(".sv*")}, QDir::Files | QDir::Hidden);
}

// Adds -p<password> only when a password is given. Passes only on exit code 0 together with
// 7-Zip's success line, and logs the tool's output otherwise.
bool SevenZipTests(const QString& zip, const QString& pwd)
{
  QStringList args = {QStringLiteral("t")};
  if (!pwd.isEmpty())
    args << QStringLiteral("-p") + pwd;
  const TToolResult r = RunTool(QStringLiteral("7z"), args << zip);
  if (r.ExitCode != 0)
    qWarning("7z t: %s %s", r.Out.constData(), r.Err.constData());
  return r.ExitCode == 0 && r.Out.contains("Everything is Ok");
}

// With -so, 7-Zip writes the extracted member to standard output, so Out holds the member's bytes;
// for these one-member archives that is the whole content.
QByteArray SevenZipExtract(const QString& zip, const QString& pwd)
{
  QStringList args = {QStringLiteral("x"), QStringLiteral("-so")};
  if (!pwd.isEmpty())
    args << QStringLiteral("-p") + pwd;
  return RunTool(QStringLiteral("7z"), args << zip).Out;
}

// Records every progress call of an engine thread in order, so a test can pull out the sequence
// reported for one action.
struct TProgressLog {
  QList<TFileAction> Actions;
  QList<qint64> Counts;
  void Attach(TEngineThread& t)
  {
    // The lambda captures this, so the log must outlive the thread's run.
    t.SetOnProgress([this](TFileAction a, int64_t count, bool) {
      Actions << a;
      Counts << count;
    });
  }
  // The counts reported for `action`, the announcement (negative) included.
  QList<qint64> Of(TFileAction action) const
  {
    QList<qint64> out;
    // Keeps call order: the first entry is the negative announcement, the last the final count.
    for (qsizetype i = 0; i < Actions.size(); ++i)
      if (Actions[i] == action)
        out << Counts[i];
    return out;
  }
};

QString Describe(const TEngineThread& t)
{
  // Error code in hex plus the system message, used as the failure text of QVERIFY2.
  return QStringLiteral("0x%1 %2").arg(t.ErrorCode(), 0, 16).arg(t.SysErrorMsg());
}

} // namespace

class TestCopyZip : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void writeAndRestore_data();
  void writeAndRestore();
  void deviceSource();
  void restoreForeign_data();
  void restoreForeign();
  void restoreFailuresKeepDestination_data();
  void restoreFailuresKeepDestination();
  void writeFailuresKeepDestination();
  void zipCheckCatchesDamage_data();
  void zipCheckCatchesDamage();
  void memberWorkers();
  void compareWorker_data();
  void compareWorker();
  void pausedMemberWorkerCancels();

private:
  // A deflated one-member archive of `content` written by the backup copy; empty on failure.
  QString MakeArchive(const QString& name, const QByteArray& content, TEncryption* crypt);

  QTemporaryDir FDir;
  TEncryption FCrypt{kPwd, kmAes256};
};

void TestCopyZip::initTestCase()
{
  // The archive's DOS times are local times.
  qputenv("TZ", "UTC");
  // tzset makes the C runtime pick up the new TZ. Local time then equals UTC, so the stored times
  // compare directly with the UTC times the tests set.
  tzset();
  QVERIFY(FDir.isValid());
}

QString TestCopyZip::MakeArchive(const QString& name, const QByteArray& content, TEncryption* crypt)
{
  // Each archive gets its own subdirectory named after `name`, holding the source `name` and
  // `name.zip`.
  const QString dir = FDir.filePath(name);
  const QString src = dir + QStringLiteral("/") + name;
  if (!WriteAll(src, content))
    return {};
  const QString zipName = src + QStringLiteral(".zip");
  // coOverwrite lets a later call with the same name replace an earlier archive. No check and no
  // time stamp are asked for here.
  TWinCopyThread t(src, zipName, crypt, coZipCompress | coCompress | coOverwrite, kBlock);
  t.RunHere();
  if (t.ErrorCode() != 0) {
    qWarning("writing %s: %s", qPrintable(zipName), qPrintable(Describe(t)));
    return {};
  }
  return zipName;
}

void TestCopyZip::writeAndRestore_data()
{
  QTest::addColumn<int>("size");
  QTest::addColumn<QString>("mode");
  // Sizes straddle kBlock: empty, one byte, one short of, exactly, one past, and three blocks plus
  // seven.
  const QList<QPair<const char*, int>> sizes = {{"empty", 0},
                                                {"1 byte", 1},
                                                {"block-1", int(kBlock) - 1},
                                                {"block", int(kBlock)},
                                                {"block+1", int(kBlock) + 1},
                                                {"3 blocks+7", 3 * int(kBlock) + 7}};
  // Every mode is crossed with every size: 3 × 6 = 18 rows, tagged like "aes, block+1".
  for (const char* mode : {"stored", "deflated", "aes"})
    for (const auto& [tag, size] : sizes)
      QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(mode, tag))) << size << QString::fromLatin1(mode);
}

// Written with the zip check, accepted by the other tools, and restored byte-exact.
void TestCopyZip::writeAndRestore()
{
  QFETCH(int, size);
  QFETCH(QString, mode);
  const bool aes = mode == QLatin1String("aes");
  // Stored rows use random bytes; deflated and aes rows use TextBytes.
  const QByteArray content = mode == QLatin1String("stored") ? RandomBytes(size) : TextBytes(size);
  const QString dir = FDir.filePath(QStringLiteral("w%1%2").arg(mode).arg(size));
  const QString src = dir + QStringLiteral("/data.txt");
  QVERIFY(WriteAll(src, content));
  const QDateTime mtime(QDate(2024, 2, 3), QTime(4, 5, 6), Qt::UTC);
  QVERIFY(SetMtime(src, mtime));
  const QString zipName = dir + QStringLiteral("/data.txt.zip");

  // Only the deflated rows add coCompress. coVerify runs the zip check, and coTimeStamp carries
  // the source time onto the archive.
  const uint32_t options =
    coZipCompress | coVerify | coTimeStamp | (mode == QLatin1String("deflated") ? coCompress : 0u);
  TWinCopyThread t(src, zipName, aes ? &FCrypt : nullptr, options, kBlock);
  TProgressLog log;
  log.Attach(t);
  t.RunHere();
  QVERIFY2(t.ErrorCode() == 0, qPrintable(Describe(t)));
  // The CRC the engine computed while writing must equal zlib's CRC of the source.
  QCOMPARE(t.Crc(), ZCrc(content));
  QCOMPARE(QFileInfo(zipName).lastModified().toUTC(), mtime);
  // Announced, counted per block up to the size, then read back.
  const QList<qint64> written = log.Of(acCompress);
  QCOMPARE(written.first(), -qint64(size));
  // One announcement plus one count per started block. For 4097 bytes: 1 + (4097 + 4095) / 4096 =
  // 3 entries. For an empty file: 1 + 0 = 1, the announcement alone.
  QCOMPARE(written.size(), 1 + (size + int(kBlock) - 1) / int(kBlock));
  // The zip check announces the member size as a negative count and ends at the full size.
  QCOMPARE(log.Of(acVerify).first(), -qint64(size));
  QCOMPARE(log.Of(acVerify).last(), qint64(size));

  const QString pwd = aes ? kPwd : QString();
  QVERIFY(SevenZipTests(zipName, pwd));
  QCOMPARE(SevenZipExtract(zipName, pwd), content);
  // Info-ZIP unzip is run only on archives without AES.
  if (!aes)
    QCOMPARE(RunTool(QStringLiteral("unzip"), {QStringLiteral("-t"), zipName}).ExitCode, 0);

  const QString restored = dir + QStringLiteral("/restored.txt");
  // AES rows restore with the same FCrypt that wrote the archive.
  TUnZipThread u(zipName, restored, aes ? &FCrypt : nullptr, kBlock);
  u.RunHere();
  QVERIFY2(u.ErrorCode() == 0, qPrintable(Describe(u)));
  QCOMPARE(ReadAll(restored), content);
  QCOMPARE(u.Crc(), ZCrc(content));
  // Neither the write nor the restore leaves a .sv temporary in the directory.
  QCOMPARE(Leftovers(dir), QStringList());
}

// A device object: bytes from a stream, metadata from the caller, the zip check included.
void TestCopyZip::deviceSource()
{
  // Five blocks plus 3 bytes, so the last block is partial.
  const QByteArray content = TextBytes(5 * int(kBlock) + 3);
  const TFileData data = DeviceFile(QStringLiteral("IMG_0002.JPG"), content.size());
  TMemSource stream(content, 1000);
  const QString zipName = FDir.filePath(QStringLiteral("device/IMG_0002.JPG.zip"));
  QVERIFY(QDir().mkpath(FDir.filePath(QStringLiteral("device"))));
  // This constructor takes the file's metadata and a stream instead of a source path.
  TWinCopyThread t(data, stream, zipName, &FCrypt, coZipCompress | coCompress | coVerify | coTimeStamp, kBlock);
  t.RunHere();
  QVERIFY2(t.ErrorCode() == 0, qPrintable(Describe(t)));
  QVERIFY(SevenZipTests(zipName, kPwd));
  QCOMPARE(SevenZipExtract(zipName, kPwd), content);
  TZipRead zip(zipName, kPwd);
  zip.ReadDirectory();
  // The member name is taken from the TFileData entry.
  QCOMPARE(zip.Filename(0), QStringLiteral("IMG_0002.JPG"));
  QCOMPARE(QFileInfo(zipName).lastModified().toSecsSinceEpoch(), 1600000000);

  // The device delivers less than it announced: the archive would hold a cut file.
  const QByteArray before = ReadAll(zipName);
  // Delivers 100 bytes fewer than the size given by `data`.
  TMemSource shorter(content.left(content.size() - 100));
  TWinCopyThread cut(data, shorter, zipName, nullptr, coZipCompress | coCompress | coOverwrite, kBlock);
  cut.RunHere();
  // The short stream counts as a read error. With coOverwrite set, the archive written above must
  // still be the one left in place.
  QCOMPARE(cut.ErrorCode(), eoZip | ceRead);
  QCOMPARE(ReadAll(zipName), before);
  QCOMPARE(Leftovers(FDir.filePath(QStringLiteral("device"))), QStringList());
}

void TestCopyZip::restoreForeign_data()
{
  // Each row gives a tool, its arguments placed before the archive and source names, and whether
  // the member is AES-encrypted.
  QTest::addColumn<QString>("tool");
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<bool>("encrypted");
  // Info-ZIP: -q quiet, -j stores the name without its directory, and -0 in the next row stores
  // without compression.
  QTest::newRow("zip, deflated") << "zip" << QStringList{"-q", "-j"} << false;
  QTest::newRow("zip, stored") << "zip" << QStringList{"-q", "-j", "-0"} << false;
  // 7-Zip: -tzip selects the zip format, -bd drops the progress indicator, and -mem=AES256
  // encrypts with AES-256.
  QTest::newRow("7z, deflated") << "7z" << QStringList{"a", "-tzip", "-bd"} << false;
  QTest::newRow("7z, AES-256") << "7z" << QStringList{"a", "-tzip", "-bd", "-mem=AES256", "-p" + kPwd} << true;
}

// Archives of other tools come back byte-exact with the archive file's own time.
void TestCopyZip::restoreForeign()
{
  QFETCH(QString, tool);
  QFETCH(QStringList, args);
  QFETCH(bool, encrypted);
  const QString dir = FDir.filePath(QStringLiteral("foreign/") + QString::fromLatin1(QTest::currentDataTag()));
  // 350,000 bytes, text then random. Counted in kBlock steps that is about 86 counts, well above
  // the 10 checked below.
  const QByteArray content = TextBytes(300000) + RandomBytes(50000);
  const QString src = dir + QStringLiteral("/member.bin");
  QVERIFY(WriteAll(src, content));
  const QString zipName = dir + QStringLiteral("/member.zip");
  // Appends the archive and source names to the row's argument list.
  const TToolResult made = RunTool(tool, args << zipName << src);
  QVERIFY2(made.ExitCode == 0, made.Err.constData());
  const QDateTime stamp(QDate(2022, 3, 4), QTime(5, 6, 8), Qt::UTC);
  // The time is set on the archive file after the tool wrote it; the restore must carry this time
  // onto the destination.
  QVERIFY(SetMtime(zipName, stamp));

  const QString dest = dir + QStringLiteral("/restored.bin");
  // An existing destination that SetOverwrite(true) must replace.
  QVERIFY(WriteAll(dest, kPrecious));
  TUnZipThread t(zipName, dest, encrypted ? &FCrypt : nullptr, kBlock);
  t.SetOverwrite(true);
  TProgressLog log;
  log.Attach(t);
  t.RunHere();
  QVERIFY2(t.ErrorCode() == 0, qPrintable(Describe(t)));
  QCOMPARE(ReadAll(dest), content);
  QCOMPARE(QFileInfo(dest).lastModified().toUTC(), stamp);
  QCOMPARE(t.Crc(), ZCrc(content));
  // AES rows report their progress as decrypting, the others as uncompressing.
  const QList<qint64> counts = log.Of(encrypted ? acDecrypt : acUnCompress);
  QCOMPARE(counts.first(), -qint64(content.size()));
  QCOMPARE(counts.last(), qint64(content.size()));
  QVERIFY(counts.size() > 10);
}

void TestCopyZip::restoreFailuresKeepDestination_data()
{
  // `fault` selects how the archive or key is spoiled, `code` the expected ErrorCode, and
  // `cryptResult` the expected CryptResult as an int.
  QTest::addColumn<QString>("fault");
  QTest::addColumn<int>("code");
  QTest::addColumn<int>("cryptResult");
  QTest::newRow("wrong password") << "wrong password" << (eoUnzip | ceDecrypt) << int(crWrongPassword);
  QTest::newRow("no password") << "no password" << (eoUnzip | ceDecrypt) << int(crNoKey);
  QTest::newRow("damaged AES member") << "damage aes" << (eoUnzip | ceDecrypt) << int(crBadMac);
  QTest::newRow("damaged deflated member") << "damage" << (eoUnzip | ceCorrupt) << int(crOk);
  QTest::newRow("truncated archive") << "truncate" << (eoUnzip | ceBadHeader) << int(crOk);
  QTest::newRow("not an archive") << "garbage" << (eoUnzip | ceBadHeader) << int(crOk);
  QTest::newRow("cancelled in a big member") << "cancel" << (eoUnzip | ceUserBreak) << int(crOk);
  // The password is refused while the directory is read, before any member.
  QTest::newRow("encrypted names, wrong password")
    << "names, wrong password" << (eoUnzip | ceDecrypt) << int(crWrongPassword);
  // Restoring the first of several members would pass off a part as the whole backup.
  QTest::newRow("more than one member") << "two members" << (eoUnzip | ceBadHeader) << int(crOk);
}

void TestCopyZip::restoreFailuresKeepDestination()
{
  QFETCH(QString, fault);
  QFETCH(int, code);
  QFETCH(int, cryptResult);
  // Every row whose fault names a password or AES gets an AES archive. The "names" row replaces
  // that archive below anyway.
  const bool aes = fault.contains(QLatin1String("password")) || fault.contains(QLatin1String("aes"));
  // The cancel row uses 4 << 20 = 4,194,304 bytes, far beyond the 64 KiB cancel point; every other
  // row uses 200,000.
  const QByteArray content = RandomBytes(fault == QLatin1String("cancel") ? (4 << 20) : 200000);
  // Spaces become underscores, giving each row its own directory under FDir.
  const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
  const QString zipName = MakeArchive(tag, content, aes ? &FCrypt : nullptr);
  QVERIFY(!zipName.isEmpty());
  QByteArray bytes = ReadAll(zipName);
  if (fault.startsWith(QLatin1String("damage")))
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x40);
  else if (fault == QLatin1String("truncate"))
    bytes.truncate(bytes.size() * 2 / 3);
  else if (fault == QLatin1String("garbage"))
    bytes = QByteArray(1000, 'g');
  else if (fault == QLatin1String("two members"))
    bytes = BuildZip({FixDeflated("a.txt", content), FixDeflated("b.txt", content)});
  // A separate if because this fault replaces the archive outright: an AES fixture member whose
  // name goes through FixEncryptName.
  if (fault.startsWith(QLatin1String("names"))) {
    TFixMember m = FixAes("secret.txt", content, FCrypt);
    FixEncryptName(m, FCrypt, "00000001.dat");
    bytes = BuildZip({m});
  }
  QVERIFY(WriteAll(zipName, bytes));

  const QString dir = QFileInfo(zipName).absolutePath();
  const QString dest = dir + QStringLiteral("/restored");
  QVERIFY(WriteAll(dest, kPrecious));
  // A key with a different password and kmAuto, for the wrong-password rows.
  TEncryption wrong(QStringLiteral("not the password"), kmAuto);
  // Both rows ending in "wrong password" get the wrong key, "no password" gets none, and every
  // other row the right one.
  TEncryption* crypt = fault.endsWith(QLatin1String("wrong password")) ? &wrong
                     : fault == QLatin1String("no password")    ? nullptr
                                                                 : &FCrypt;
  TUnZipThread t(zipName, dest, crypt, kBlock);
  t.SetOverwrite(true);
  if (fault == QLatin1String("cancel"))
    t.SetOnProgress([&t](TFileAction, int64_t count, bool) {
      if (count > 64 * 1024)
        t.CancelThread();
    });
  t.RunHere();
  QCOMPARE(t.ErrorCode(), code);
  QCOMPARE(int(t.CryptResult()), cryptResult);
  // Whatever the fault, the old destination keeps its bytes and no temporary remains.
  QCOMPARE(ReadAll(dest), kPrecious);
  QCOMPARE(Leftovers(dir), QStringList());
}

void TestCopyZip::writeFailuresKeepDestination()
{
  // Three runs against the same 2 MiB source and the same archive path, which already holds
  // kPrecious.
  const QString dir = FDir.filePath(QStringLiteral("writefail"));
  const QString src = dir + QStringLiteral("/big.bin");
  QVERIFY(WriteAll(src, RandomBytes(2 << 20)));
  const QString zipName = dir + QStringLiteral("/big.bin.zip");
  QVERIFY(WriteAll(zipName, kPrecious));
  {
    // Without coOverwrite an existing archive is never replaced.
    TWinCopyThread t(src, zipName, nullptr, coZipCompress, kBlock);
    t.RunHere();
    QCOMPARE(t.ErrorCode(), eoZip | ceCreate);
  }
  {
    // Cancels once more than 100,000 bytes are counted, partway through writing the 2 MiB source.
    TWinCopyThread t(src, zipName, &FCrypt, coZipCompress | coOverwrite | coVerify, kBlock);
    t.SetOnProgress([&t](TFileAction, int64_t count, bool) {
      if (count > 100000)
        t.CancelThread();
    });
    t.RunHere();
    QCOMPARE(t.ErrorCode(), eoZip | ceUserBreak);
  }
  {
    // AES-128 with an empty password is refused before writing, with CryptResult crNoKey.
    TEncryption noPassword(QString(), kmAes128);
    TWinCopyThread t(src, zipName, &noPassword, coZipCompress | coOverwrite, kBlock);
    t.RunHere();
    QCOMPARE(t.ErrorCode(), eoZip | ceEncrypt);
    QCOMPARE(int(t.CryptResult()), int(crNoKey));
  }
  // After all three failures the old archive is still intact.
  QCOMPARE(ReadAll(zipName), kPrecious);
  QCOMPARE(Leftovers(dir), QStringList());
}

void TestCopyZip::zipCheckCatchesDamage_data()
{
  // Extra options ORed into the write; the AES row also adds FCrypt.
  QTest::addColumn<uint32_t>("options");
  QTest::addColumn<bool>("aes");
  QTest::newRow("stored") << uint32_t(0) << false;
  QTest::newRow("deflated") << uint32_t(coCompress) << false;
  QTest::newRow("AES") << uint32_t(coCompress) << true;
}

// The written file is damaged on the medium after it was written: the check reads it back
// and refuses it before it replaces the destination. The damage is done when the check
// announces itself, before it reads the member's data.
void TestCopyZip::zipCheckCatchesDamage()
{
  QFETCH(uint32_t, options);
  QFETCH(bool, aes);
  const QString dir = FDir.filePath(QStringLiteral("check/") + QString::fromLatin1(QTest::currentDataTag()));
  const QString src = dir + QStringLiteral("/photo.raw");
  QVERIFY(WriteAll(src, RandomBytes(100000)));
  const QString zipName = dir + QStringLiteral("/photo.raw.zip");
  QVERIFY(WriteAll(zipName, kPrecious));
  TWinCopyThread t(src, zipName, aes ? &FCrypt : nullptr, coZipCompress | coOverwrite | coVerify | options, kBlock);
  bool damaged = false;
  // Acts once, on the zip check's negative announcement. At that moment exactly one .sv temporary
  // exists, because the new archive has not yet replaced the destination.
  t.SetOnProgress([&](TFileAction action, int64_t count, bool) {
    if (action != acVerify || count >= 0 || damaged)
      return;
    const QStringList temp = Leftovers(dir);
    QCOMPARE(temp.size(), 1);
    QFile f(dir + QStringLiteral("/") + temp.first());
    QVERIFY(f.open(QIODevice::ReadWrite));
    // Flips the lowest bit of the temporary file's middle byte.
    const qint64 at = f.size() / 2;
    QVERIFY(f.seek(at));
    const char c = f.read(1).at(0);
    QVERIFY(f.seek(at) && f.write(QByteArray(1, char(c ^ 0x01))) == 1);
    damaged = true;
  });
  t.RunHere();
  // Shows the hook really ran, so the ceVerify below comes from the damage.
  QVERIFY(damaged);
  QCOMPARE(t.ErrorCode(), eoZip | ceVerify);
  QCOMPARE(ReadAll(zipName), kPrecious);
  QCOMPARE(Leftovers(dir), QStringList());
}

// Members of a multi-member archive extracted and compared on worker threads, the reader
// usable again afterwards.
void TestCopyZip::memberWorkers()
{
  const QString dir = FDir.filePath(QStringLiteral("members"));
  const QByteArray a = TextBytes(700000), b = RandomBytes(90000);
  QVERIFY(WriteAll(dir + QStringLiteral("/in/a.txt"), a));
  QVERIFY(WriteAll(dir + QStringLiteral("/in/b.bin"), b));
  const QDateTime stamp(QDate(2020, 1, 2), QTime(3, 4, 6), Qt::UTC);
  QVERIFY(SetMtime(dir + QStringLiteral("/in/a.txt"), stamp));
  const QString zipName = dir + QStringLiteral("/multi.zip");
  // Info-ZIP writes a two-member archive, storing each name without its directory.
  QVERIFY(RunTool(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-j"), zipName,
                                          dir + QStringLiteral("/in/a.txt"), dir + QStringLiteral("/in/b.bin")})
            .ExitCode == 0);
  TZipRead zip(zipName);
  zip.ReadDirectory();
  QCOMPARE(zip.Count(), 2);
  // The caller's own hook: the workers put theirs in its place only while they run.
  int callerCalls = 0;
  // Counts calls into the caller's own hook, so the test can see whether the workers left it in
  // place.
  zip.SetOnProgress([&callerCalls](int64_t, int64_t) {
    ++callerCalls;
    return true;
  });
  const int ia = zip.IndexOf(QStringLiteral("a.txt"));
  QVERIFY(ia >= 0);

  const QString dest = dir + QStringLiteral("/out/a.txt");
  QVERIFY(WriteAll(dest, kPrecious));
  {
    // The block scope destroys the worker before the reader is used again below.
    auto t = std::make_unique<TZipReadThread>(zip, ia, dest);
    TProgressLog log;
    log.Attach(*t);
    t->Start();
    QVERIFY(t->WaitFor(60000));
    QVERIFY2(t->ErrorCode() == 0, qPrintable(Describe(*t)));
    // ErrorType is eoZip even when the run succeeds.
    QCOMPARE(t->ErrorType(), int(eoZip));
  }
  QCOMPARE(ReadAll(dest), a);
  QCOMPARE(QFileInfo(dest).lastModified().toUTC(), stamp);
  {
    // Cancelled: the file that was extracted a moment ago stays as it is.
    QVERIFY(WriteAll(dest, kPrecious));
    TZipReadThread t(zip, ia, dest);
    // Cancels at the first positive count, after the negative announcement.
    t.SetOnProgress([&t](TFileAction, int64_t count, bool) {
      if (count > 0)
        t.CancelThread();
    });
    t.RunHere();
    QCOMPARE(t.ErrorCode(), eoZip | ceUserBreak);
    QCOMPARE(ReadAll(dest), kPrecious);
  }
  {
    // Index 7 is past the two members and ends in a read error.
    TZipReadThread t(zip, 7, dest);
    t.RunHere();
    QCOMPARE(t.ErrorCode(), eoZip | ceRead);
  }
  QCOMPARE(Leftovers(dir + QStringLiteral("/out")), QStringList());
  // The workers are gone; the reader must not call into them any more, but into the caller.
  QCOMPARE(callerCalls, 0);
  TMemSink sink;
  // With two members, 1 - ia is the index of the other one, b.bin.
  zip.ExtractToStream(1 - ia, sink);
  QCOMPARE(sink.FData, b);
  QVERIFY(callerCalls > 0);

  // An encrypted member without a password.
  const QString aesZip = MakeArchive(QStringLiteral("secret.txt"), a, &FCrypt);
  QVERIFY(!aesZip.isEmpty());
  // Opened without a password, so member 0 cannot be decrypted.
  TZipRead locked(aesZip);
  locked.ReadDirectory();
  TZipReadThread t(locked, 0, dest);
  t.RunHere();
  QCOMPARE(t.ErrorCode(), eoZip | ceDecrypt);
  QCOMPARE(int(t.CryptResult()), int(crNoKey));
  QCOMPARE(ReadAll(dest), kPrecious);
}

void TestCopyZip::compareWorker_data()
{
  QTest::addColumn<QByteArray>("file");
  QTest::addColumn<bool>("exists");
  QTest::addColumn<int>("code");
  // The member holds these 300,000 text bytes; each row's file differs from it in one way.
  const QByteArray content = TextBytes(300000);
  QByteArray changed = content;
  // One byte changed at offset 250,000 of 300,000, so the difference shows up late in the
  // comparison.
  changed[250000] = '#';
  QTest::newRow("equal") << content << true << 0;
  // 299,999 bytes, one short of the member.
  QTest::newRow("other size") << content.left(299999) << true << (eoZip | ceSize);
  QTest::newRow("one byte differs late") << changed << true << (eoZip | ceContent);
  QTest::newRow("file missing") << QByteArray() << false << (eoZip | ceNotFound);
}

void TestCopyZip::compareWorker()
{
  QFETCH(QByteArray, file);
  QFETCH(bool, exists);
  QFETCH(int, code);
  // Every row rewrites the same archive; MakeArchive's coOverwrite allows it.
  const QString zipName = MakeArchive(QStringLiteral("compared.txt"), TextBytes(300000), &FCrypt);
  QVERIFY(!zipName.isEmpty());
  const QString other = FDir.filePath(QStringLiteral("compare.txt"));
  // Removes the previous row's file, so the missing-file row really finds none.
  QFile::remove(other);
  if (exists)
    QVERIFY(WriteAll(other, file));
  TZipRead zip(zipName, kPwd);
  zip.ReadDirectory();
  TZipCompareThread t(zip, 0, other);
  t.Start();
  QVERIFY(t.WaitFor(60000));
  QCOMPARE(t.ErrorCode(), code);
  // Comparing leaves the other file unchanged.
  if (exists)
    QCOMPARE(ReadAll(other), file);
}

// A paused member worker holds before its next block and still ends when cancelled.
void TestCopyZip::pausedMemberWorkerCancels()
{
  // 3 MiB, many blocks, so the worker still has blocks left when it is cancelled.
  const QByteArray content = TextBytes(3 << 20);
  const QString zipName = MakeArchive(QStringLiteral("paused.txt"), content, nullptr);
  QVERIFY(!zipName.isEmpty());
  TZipRead zip(zipName);
  zip.ReadDirectory();
  const QString dest = FDir.filePath(QStringLiteral("paused/out.txt"));
  QVERIFY(WriteAll(dest, kPrecious));
  TZipReadThread t(zip, 0, dest);
  t.SetPaused(true);
  t.Start();
  // While paused, the worker does not finish within 200 ms.
  QVERIFY(!t.WaitFor(200));
  t.CancelThread();
  // Cancelling ends even a paused worker, within the timeout.
  QVERIFY(t.WaitFor(30000));
  QCOMPARE(t.ErrorCode(), eoZip | ceUserBreak);
  QCOMPARE(ReadAll(dest), kPrecious);
  QCOMPARE(Leftovers(FDir.filePath(QStringLiteral("paused"))), QStringList());
}

QTEST_GUILESS_MAIN(TestCopyZip)
#include "tst_copyzip.moc"
