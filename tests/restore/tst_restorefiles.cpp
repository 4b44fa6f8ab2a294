// What the restore makes of one stored file: its kind and restored name, and whether it may take
// the place of an existing file.

#include "TestSupport.h"
#include "engine/ExtFileTools.h"
#include "engine/FileUtils.h"
#include "engine/GzipFormat.h"
#include "restore/OverwriteRule.h"
#include "restore/StoredFileKind.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

// Registers the enum types so QTest can carry them in data columns and QFETCH them.
Q_DECLARE_METATYPE(TOverwriteMode)
Q_DECLARE_METATYPE(TOverwriteDecision)
Q_DECLARE_METATYPE(TRestoreMode)

class TestRestoreFiles : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void storedFileKind_data();
  void storedFileKind();
  void headerOfStoredFile_data();
  void headerOfStoredFile();
  void overwriteDecision_data();
  void overwriteDecision();
  void destinationState();

private:
  // Holds the files built by initTestCase under headers and those of destinationState under dest.
  QTemporaryDir FDir;
};

void TestRestoreFiles::initTestCase()
{
  QVERIFY(FDir.isValid());
  const QString dir = FDir.filePath(QStringLiteral("headers"));
  QVERIFY(WriteAll(dir + QStringLiteral("/letter.txt"), "the letter"));
  // Python builds the fixtures: a gzip whose header stores a name climbing two folders up (mtime 0
  // keeps the output fixed), a file that begins like gzip but is not one, a zip with two members,
  // and a one-member zip that was not made by the program.
  QVERIFY(RunPython("import gzip,sys,zipfile\n"
                    "with open(sys.argv[1],'wb') as o, gzip.GzipFile(filename='../../escaped.txt', mode='wb', "
                    "fileobj=o, mtime=0) as f: f.write(b'data')\n"
                    "open(sys.argv[2],'wb').write(b'\\x1f\\x8b no gzip')\n"
                    "with zipfile.ZipFile(sys.argv[3],'w') as z: z.writestr('a','1'); z.writestr('b','2')\n"
                    "with zipfile.ZipFile(sys.argv[4],'w') as z: z.writestr('letter.txt','x')\n",
                    {dir + "/hostile.gz", dir + "/damaged.gz", dir + "/two.zip", dir + "/other.zip"}));
  // Runs the program's own zip compression in this thread, so renamed.zip is a one-file zip backup
  // of letter.txt as a restore would meet it; error code 0 is required.
  TWinCopyThread zipper(dir + QStringLiteral("/letter.txt"), dir + QStringLiteral("/renamed.zip"), nullptr,
                        coZipCompress | coCompress);
  zipper.RunHere();
  QCOMPARE(zipper.ErrorCode(), 0);
}

void TestRestoreFiles::storedFileKind_data()
{
  QTest::addColumn<QString>("path");
  QTest::addColumn<TRestoreMode>("mode");
  QTest::addColumn<bool>("gz");           // "gz/gze" checked
  QTest::addColumn<bool>("zip");          // "zip files" checked
  QTest::addColumn<QString>("headerName"); // null: no header
  QTest::addColumn<bool>("headerEncrypted");
  QTest::addColumn<QString>("flags");     // "c" compressed, "z" zip, "e" encrypted
  QTest::addColumn<QString>("restored");

  // none is a null QString, so rows using it pass no header at all; an empty string instead passes
  // a header whose stored name is empty.
  const QString none;
  // Outside selected-files mode the kind comes from the last extension in any case: gz and gze
  // only with the gz box on, zip only with the zip box on, and enc even with both boxes off.
  QTest::newRow("gzip") << "report.docx.gz" << rmDirs << true << true << none << false << "c" << "report.docx";
  QTest::newRow("extension in capitals") << "REPORT.DOCX.GZ" << rmDirs << true << false << none << false << "c"
                                         << "REPORT.DOCX";
  QTest::newRow("gze in mixed case") << "a.GzE" << rmDirs << true << false << none << false << "ce" << "a";
  QTest::newRow("only the last extension goes") << "a.tar.gz" << rmDirs << true << false << none << false << "c"
                                                << "a.tar";
  // A zip counts as compressed as well, giving cz; with its box off, a file keeps its full name
  // and gets no flag.
  QTest::newRow("one-file zip") << "photo.ZIP" << rmDirs << false << true << none << false << "cz" << "photo";
  QTest::newRow("enc, boxes off") << "x.ENC" << rmDirs << false << false << none << false << "e" << "x";
  QTest::newRow("gz box off: plain copy") << "x.gz" << rmDirs << false << true << none << false << "" << "x.gz";
  QTest::newRow("zip box off: plain copy") << "x.zip" << rmDirs << true << false << none << false << "" << "x.zip";
  // Only the file name's own extension counts, so x.gz.txt or a .gz in a folder name is left
  // alone; folders carry over into the restored name.
  QTest::newRow("other extension") << "x.gz.txt" << rmDirs << true << true << none << false << "" << "x.gz.txt";
  QTest::newRow("folders are kept") << "sub/run 1/a.gz" << rmSched << true << false << none << false << "c"
                                    << "sub/run 1/a";
  QTest::newRow("dot in a folder name") << "v1.0/report" << rmDirs << true << true << none << false << ""
                                        << "v1.0/report";
  QTest::newRow("folder named like a gzip file") << "old.gz/readme" << rmDirs << true << true << none << false << ""
                                                 << "old.gz/readme";
  QTest::newRow("dot in a folder, extension in the name") << "v1.0/report.gz" << rmDirs << true << false << none
                                                          << false << "c" << "v1.0/report";
  // A name that would be left without one is kept as it is.
  QTest::newRow("nothing but .gz") << ".gz" << rmDirs << true << false << none << false << ""
                                   << ".gz";
  QTest::newRow("nothing but .enc, in a folder") << "a.b/.enc" << rmDirs << false << false << none << false << ""
                                                 << "a.b/.enc";
  // Stripping .gz from ..gz would leave "." and from ...gz would leave "..", so both are copied
  // whole with no flag.
  QTest::newRow("..gz would leave .") << "..gz" << rmDirs << true << false << none << false << ""
                                      << "..gz";
  QTest::newRow("...gz would leave ..") << "sub/...gz" << rmSched << true << false << none << false << ""
                                        << "sub/...gz";
  // A leading dot is part of the name, so .profile.gz restores as .profile.
  QTest::newRow("hidden name") << ".profile.gz" << rmDirs << true << false << none << false << "c" << ".profile";

  // Selected files: the header names the file and tells the encryption.
  QTest::newRow("selected: stored name") << "renamed.gz" << rmFiles << true << false << "original.txt" << false << "c"
                                         << "original.txt";
  QTest::newRow("selected: stored name, folders kept") << "sub/renamed.gze" << rmFiles << true << false << "orig"
                                                       << true << "ce" << "sub/orig";
  QTest::newRow("selected: header says encrypted") << "a.gz" << rmFiles << true << false << "a" << true << "ce"
                                                   << "a";
  QTest::newRow("selected: header says plain") << "a.gze" << rmFiles << true << false << "a" << false << "c" << "a";
  // Only the last component of a stored name is kept: folders, Windows backslash paths and ..
  // steps are dropped, so ../../etc/passwd restores as passwd beside the stored file.
  QTest::newRow("selected: hostile stored name") << "x.gz" << rmFiles << true << false << "../../etc/passwd" << false
                                                 << "c" << "passwd";
  QTest::newRow("selected: Windows path stored") << "x.gz" << rmFiles << true << false << "C:\\Users\\a\\b.txt"
                                                 << false << "c" << "b.txt";
  // A stored name that is "." or "..", holds control characters, is empty or is too long is
  // ignored, and the name comes from the extension instead.
  QTest::newRow("selected: stored ..") << "x.gz" << rmFiles << true << false << ".." << false << "c" << "x";
  QTest::newRow("selected: stored .") << "x.gze" << rmFiles << true << false << "." << true << "ce"
                                      << "x";
  QTest::newRow("selected: control characters stored")
    << "x.gz" << rmFiles << true << false << "a\x1b[31mb" << false << "c"
    << "x";
  QTest::newRow("selected: no stored name") << "x.gz" << rmFiles << true << false << "" << false << "c" << "x";
  // The limit is counted in UTF-8 bytes: 255 ASCII characters pass, but 128 characters of two
  // bytes each make 256 bytes and are refused.
  QTest::newRow("selected: stored name longer than NAME_MAX") << "x.gz" << rmFiles << true << false << QString(256, 'n')
                                                               << false << "c" << "x";
  QTest::newRow("selected: stored name of NAME_MAX bytes") << "x.gz" << rmFiles << true << false << QString(255, 'n')
                                                            << false << "c" << QString(255, 'n');
  QTest::newRow("selected: 128 two-byte characters stored") << "x.gz" << rmFiles << true << false
                                                             << QString(128, QChar(0xE9)) << false << "c" << "x";
  // A stored name rescues a file called only .gz; without one, the file stays a plain copy.
  QTest::newRow("selected: nothing but .gz, stored name") << ".gz" << rmFiles << true << false << "y" << false << "c"
                                                          << "y";
  QTest::newRow("selected: nothing but .gz, no stored name") << ".gz" << rmFiles << true << false << "" << false << ""
                                                             << ".gz";
  // When no header could be read, selected-files mode does not fall back to the extension: x.gz is
  // copied as it is.
  QTest::newRow("selected: header unreadable") << "x.gz" << rmFiles << true << false << none << false << ""
                                               << "x.gz";
  // For a zip, the header gives the member's name stripped of its folders, together with its
  // encryption.
  QTest::newRow("selected: member name") << "x.zip" << rmFiles << false << true << "docs/report.txt" << true
                                         << "cze" << "report.txt";
  QTest::newRow("selected: not a one-file zip") << "x.zip" << rmFiles << false << true << none << false << ""
                                                << "x.zip";
  // An enc file needs no header; both its kind and its name come from the extension.
  QTest::newRow("selected: enc needs no header") << "x.enc" << rmFiles << true << true << none << false << "e"
                                                 << "x";
  // With both boxes off, a header is ignored and the file is copied unchanged.
  QTest::newRow("selected: box off, header ignored") << "x.gz" << rmFiles << false << false << "y" << true << ""
                                                     << "x.gz";
  // The other modes name the file by its extension; a zip header tells its member's encryption.
  QTest::newRow("whole directory: stored name ignored") << "x.gz" << rmDirs << true << false << "y" << false << "c"
                                                        << "x";
  // In the other modes, a zip header's Encrypted flag still adds "e", while its member name is not
  // used.
  QTest::newRow("whole directory: encrypted member") << "x.zip" << rmDirs << false << true << "m" << true << "cze"
                                                     << "x";
}

void TestRestoreFiles::storedFileKind()
{
  QFETCH(QString, path);
  QFETCH(TRestoreMode, mode);
  QFETCH(bool, gz);
  QFETCH(bool, zip);
  QFETCH(QString, headerName);
  QFETCH(bool, headerEncrypted);
  QFETCH(QString, flags);
  QFETCH(QString, restored);
  // A header is passed only when the row names one; its Encrypted field comes from the row either
  // way.
  TGzFileInfo header;
  header.Filename = headerName;
  header.Encrypted = headerEncrypted;
  const TStoredFileKind k = StoredFileKind(path, mode, {gz, zip}, headerName.isNull() ? nullptr : &header);
  // Folds the flags into one string in the fixed order c, z, e, so a row can state all three in a
  // single column.
  QString got;
  if (k.Compressed)
    got += QLatin1Char('c');
  if (k.ZipCompressed)
    got += QLatin1Char('z');
  if (k.Encrypted)
    got += QLatin1Char('e');
  QCOMPARE(got, flags);
  QCOMPARE(k.RestoredName, restored);
}

// Real files through ReadStoredHeader into the selected-files rule.
void TestRestoreFiles::headerOfStoredFile_data()
{
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("restored"); // as selected files restore it
  QTest::addColumn<bool>("compressed");
  // Names are relative to the headers folder, because the restored name comes back as a full path.
  QTest::newRow("gzip with a hostile stored name") << "hostile.gz" << "escaped.txt" << true;
  QTest::newRow("damaged gzip: plain copy") << "damaged.gz" << "damaged.gz" << false;
  QTest::newRow("one-file zip backup: its member's name") << "renamed.zip" << "letter.txt" << true;
  QTest::newRow("zip of two files: plain copy") << "two.zip" << "two.zip" << false;
  QTest::newRow("one member, not a backup: plain copy") << "other.zip" << "other.zip" << false;
}

void TestRestoreFiles::headerOfStoredFile()
{
  QFETCH(QString, file);
  QFETCH(QString, restored);
  QFETCH(bool, compressed);
  const QString dir = FDir.filePath(QStringLiteral("headers"));
  const QString path = dir + QLatin1Char('/') + file;
  const TUnpackForms forms{true, true};
  TGzFileInfo header;
  // When reading fails, StoredFileKind gets no header, and in selected-files mode such a file is
  // copied as it is.
  const bool read = ReadStoredHeader(path, forms, header);
  const TStoredFileKind k = StoredFileKind(path, rmFiles, forms, read ? &header : nullptr);
  // The stored name ../../escaped.txt must come back as escaped.txt inside the headers folder, not
  // two folders up.
  QCOMPARE(k.RestoredName, dir + QLatin1Char('/') + restored);
  QCOMPARE(k.Compressed, compressed);
}

void TestRestoreFiles::overwriteDecision_data()
{
  QTest::addColumn<TOverwriteMode>("mode");
  QTest::addColumn<qint64>("d"); // source time minus the destination's
  QTest::addColumn<bool>("exists");
  QTest::addColumn<bool>("readOnly");
  QTest::addColumn<int>("deltaTime");
  QTest::addColumn<bool>("dstIgnore");
  QTest::addColumn<bool>("overwriteProtected");
  QTest::addColumn<TOverwriteDecision>("decision");

  // With nothing at the destination, even never writes; never keeps any existing file, and always
  // writes even over a newer one.
  QTest::newRow("never, nothing there") << omNever << qint64(0) << false << false << 2 << false << false << odWrite;
  QTest::newRow("never, file there") << omNever << qint64(100000) << true << false << 2 << false << true << odKeep;
  QTest::newRow("always, destination newer") << omAlways << qint64(-100000) << true << false << 2 << false << true
                                             << odWrite;
  // older writes only when the source is newer by more than deltaTime seconds: with 2, a d of 2
  // keeps and a d of 3 writes; with 7200, a d of exactly 7200 keeps.
  QTest::newRow("older, nothing there") << omOlder << qint64(-5) << false << false << 2 << false << true << odWrite;
  QTest::newRow("older, same time") << omOlder << qint64(0) << true << false << 2 << false << true << odKeep;
  QTest::newRow("older, d == DeltaTime") << omOlder << qint64(2) << true << false << 2 << false << true << odKeep;
  QTest::newRow("older, d == DeltaTime + 1") << omOlder << qint64(3) << true << false << 2 << false << true
                                             << odWrite;
  QTest::newRow("older, wide tolerance, at its edge") << omOlder << qint64(7200) << true << false << 7200 << false
                                                      << true << odKeep;
  QTest::newRow("older, destination newer") << omOlder << qint64(-3) << true << false << 2 << false << true
                                            << odKeep;
  // dstIgnore also keeps a source about one hour newer, within deltaTime either way: with
  // deltaTime 2, a d from 3598 to 3602 keeps, while 3597, 3603 and 3605 write; with the rule off,
  // 3600 writes.
  QTest::newRow("one hour, rule off") << omOlder << qint64(3600) << true << false << 2 << false << true << odWrite;
  QTest::newRow("one hour, rule on") << omOlder << qint64(3600) << true << false << 2 << true << true << odKeep;
  QTest::newRow("one hour + DeltaTime") << omOlder << qint64(3602) << true << false << 2 << true << true << odKeep;
  QTest::newRow("one hour + DeltaTime + 1") << omOlder << qint64(3603) << true << false << 2 << true << true
                                            << odWrite;
  QTest::newRow("one hour - DeltaTime") << omOlder << qint64(3598) << true << false << 2 << true << true << odKeep;
  QTest::newRow("one hour - DeltaTime - 1") << omOlder << qint64(3597) << true << false << 2 << true << true
                                            << odWrite;
  QTest::newRow("one hour + 5 s") << omOlder << qint64(3605) << true << false << 2 << true << true << odWrite;
  // The hour rule adds tolerance only near +3600: a few seconds above deltaTime still writes, and
  // a destination newer by an hour is still kept.
  QTest::newRow("rule on, a few seconds newer") << omOlder << qint64(3) << true << false << 2 << true << true
                                                << odWrite;
  QTest::newRow("rule on, destination an hour newer") << omOlder << qint64(-3600) << true << false << 2 << true
                                                      << true << odKeep;
  // For a read-only destination, a decision to write becomes odClearReadOnly when
  // overwriteProtected allows it and odProtected when it does not; a decision to keep stays odKeep
  // whatever the flags.
  QTest::newRow("write-protected, allowed") << omAlways << qint64(0) << true << true << 2 << false << true
                                            << odClearReadOnly;
  QTest::newRow("write-protected, not allowed") << omAlways << qint64(0) << true << true << 2 << false << false
                                                << odProtected;
  QTest::newRow("write-protected, older, allowed") << omOlder << qint64(10) << true << true << 2 << false << true
                                                   << odClearReadOnly;
  QTest::newRow("write-protected, kept anyway") << omOlder << qint64(1) << true << true << 2 << false << false
                                                << odKeep;
  QTest::newRow("write-protected, never") << omNever << qint64(10) << true << true << 2 << false << true << odKeep;
}

void TestRestoreFiles::overwriteDecision()
{
  QFETCH(TOverwriteMode, mode);
  QFETCH(qint64, d);
  QFETCH(bool, exists);
  QFETCH(bool, readOnly);
  QFETCH(int, deltaTime);
  QFETCH(bool, dstIgnore);
  QFETCH(bool, overwriteProtected);
  QFETCH(TOverwriteDecision, decision);
  // The source time is destTime + d, so d alone sets the difference; a missing destination gets
  // time 0.
  const int64_t destTime = 1500000000;
  const TDestinationState dest{exists, exists ? destTime : 0, readOnly};
  QCOMPARE(DecideOverwrite({mode, deltaTime, dstIgnore, overwriteProtected}, destTime + d, dest), decision);
}

void TestRestoreFiles::destinationState()
{
  const QString dir = FDir.filePath(QStringLiteral("dest"));
  QVERIFY(WriteAll(dir + QStringLiteral("/rw"), "x"));
  QVERIFY(WriteAll(dir + QStringLiteral("/ro"), "x"));
  // The read-only file gets a known write time, so both its own time and the time seen through the
  // link can be compared against it.
  QVERIFY(SetFileTimes(dir + QStringLiteral("/ro"), 1400000000));
  QCOMPARE(FileSetAttr(dir + QStringLiteral("/ro"), faReadOnly, false), 0);
  // link-to-ro leads to the read-only file; dangling leads to a file that is never created.
  QVERIFY(QFile::link(dir + QStringLiteral("/ro"), dir + QStringLiteral("/link-to-ro")));
  QVERIFY(QFile::link(dir + QStringLiteral("/gone"), dir + QStringLiteral("/dangling")));

  const TDestinationState missing = ReadDestinationState(dir + QStringLiteral("/missing"));
  QVERIFY(!missing.Exists);
  const TDestinationState rw = ReadDestinationState(dir + QStringLiteral("/rw"));
  QVERIFY(rw.Exists && !rw.ReadOnly);
  const TDestinationState ro = ReadDestinationState(dir + QStringLiteral("/ro"));
  QVERIFY(ro.Exists && ro.ReadOnly);
  QCOMPARE(ro.LastWrite, 1400000000);
  // A link is what a restore replaces: it carries no protection, but the time it shows is its file's.
  const TDestinationState link = ReadDestinationState(dir + QStringLiteral("/link-to-ro"));
  QVERIFY(link.Exists && !link.ReadOnly);
  QCOMPARE(link.LastWrite, 1400000000);
  // "Never" must keep even a link that leads nowhere.
  const TDestinationState dangling = ReadDestinationState(dir + QStringLiteral("/dangling"));
  QVERIFY(dangling.Exists);
  // The other rule fields keep their defaults and the source time is 0; the dangling link still
  // counts as an existing file.
  QCOMPARE(DecideOverwrite({omNever}, 0, dangling), odKeep);
}

QTEST_GUILESS_MAIN(TestRestoreFiles)
#include "tst_restorefiles.moc"
