// Zip member names and times: the two DOS code tables, how stored names are decoded, listed and
// turned into paths that stay inside the destination, and DOS times in local time.

#include "engine/ZipFormat.h"

#include <QDateTime>
#include <QtTest>

#include <ctime>

class TestZipFormat : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void codeTablesAreInverse();
  void decodedNames_data();
  void decodedNames();
  void displayNames_data();
  void displayNames();
  void memberPaths_data();
  void memberPaths();
  void encodedNames_data();
  void encodedNames();
  void dosTimes_data();
  void dosTimes();
  void invalidDosTimes();
};

void TestZipFormat::initTestCase()
{
  // Two hours east of UTC, no daylight saving: local time is visible in every DOS time.
  qputenv("TZ", "XYZ-2");
  // The C library reads TZ only when tzset runs. Without this call, the local-time conversions in
  // the DOS time functions would keep using the zone in force at start-up.
  tzset();
}

// A wrong entry in either table breaks names written by us and read back, or read from DOS
// archives: every ANSI character the writer stores as DOS must come back as itself.
void TestZipFormat::codeTablesAreInverse()
{
  // Counts the high ANSI characters whose DOS code is also high, each checked to map back to
  // itself.
  int dosCodes = 0;
  for (int ansi = 0x80; ansi <= 0xFF; ++ansi) {
    const uint8_t dos = AnsiToDos(uint8_t(ansi));
    // The test treats a result of 0x20 as an ANSI character that has no DOS code, and skips it.
    if (dos == 0x20)
      continue;
    // Results below 0x80 are neither round-tripped nor counted here.
    if (dos >= 0x80) {
      QCOMPARE(int(DosToAnsi(dos)), ansi);
      ++dosCodes;
    }
  }
  // Exactly 48 pairs round-trip. A table change that adds or loses a pair changes this count even
  // when every remaining pair still maps back.
  QCOMPARE(dosCodes, 48);
  // One fixed pair pins the direction of both tables: DOS 0x81 and ANSI 0xFC are the ü in the
  // Grüße rows.
  QCOMPARE(DosToAnsi(0x81), uint8_t(0xFC));
  QCOMPARE(AnsiToDos(0xFC), uint8_t(0x81));
}

void TestZipFormat::decodedNames_data()
{
  QTest::addColumn<QByteArray>("raw");
  QTest::addColumn<int>("flags");
  QTest::addColumn<QString>("expected");
  // No flag, and the bytes are not valid UTF-8, so the whole name is decoded through the DOS
  // table.
  QTest::newRow("DOS 0x81 is the ANSI 0xFC") << QByteArray("Gr\x81\xe1" "e.txt") << 0 << QString::fromUtf8("Grüße.txt");
  QTest::newRow("DOS pilcrow and section sign") << QByteArray("\x14\x15") << 0 << QString::fromUtf8("¶§");
  // A DOS byte with no ANSI counterpart still decodes to the character given in the expected
  // string.
  QTest::newRow("DOS without ANSI counterpart") << QByteArray("Pts \x9e") << 0 << QString::fromUtf8("Pts ×");
  // Bit 0x0800 of the flags marks the name as UTF-8.
  QTest::newRow("UTF-8 flag") << QByteArray("\xe2\x82\xac.txt") << 0x0800 << QString::fromUtf8("€.txt");
  // Whatever the host in "version made by": Windows tools store UTF-8 without the flag too.
  QTest::newRow("valid UTF-8 without flag") << QByteArray("Gr\xc3\xbc\xc3\x9f" "e") << 0 << QString::fromUtf8("Grüße");
  QTest::newRow("not UTF-8: DOS bytes") << QByteArray("Gr\x81\xe1" "e") << 0 << QString::fromUtf8("Grüße");
  // A lead byte without its continuation makes the whole name invalid UTF-8, so every byte falls
  // back to the DOS table.
  QTest::newRow("UTF-8 cut at the end: DOS bytes") << QByteArray("a\xc3") << 0 << QString::fromUtf8("a×");
  // An overlong encoding is refused as UTF-8 even though its bytes have the UTF-8 shape, so both
  // bytes are decoded as DOS.
  QTest::newRow("overlong UTF-8: DOS bytes") << QByteArray("\xc0\xaf") << 0 << QString::fromUtf8("×»");
  QTest::newRow("plain ASCII") << QByteArray("dir/a.txt") << 0 << QStringLiteral("dir/a.txt");
}

void TestZipFormat::decodedNames()
{
  QFETCH(QByteArray, raw);
  QFETCH(int, flags);
  QFETCH(QString, expected);
  QCOMPARE(DecodeZipName(raw, uint16_t(flags)), expected);
}

void TestZipFormat::displayNames_data()
{
  QTest::addColumn<QString>("decoded");
  QTest::addColumn<QString>("expected");
  QTest::newRow("backslashes") << "dir\\sub\\a.txt" << "dir/sub/a.txt";
  // The drive letter and the separator after it are dropped, and backslashes become slashes.
  QTest::newRow("drive") << "C:\\dir\\a.txt" << "dir/a.txt";
  QTest::newRow("drive without separator") << "c:a.txt" << "a.txt";
  QTest::newRow("server share") << "\\\\srv\\share\\dir\\a.txt" << "dir/a.txt";
  // A server and share with nothing after them leaves an empty display name.
  QTest::newRow("share only") << "//srv/share" << "";
  QTest::newRow("absolute") << "/etc/passwd" << "etc/passwd";
  // Only a letter before the colon counts as a drive, so "1:" stays part of the name.
  QTest::newRow("digit is no drive") << "1:a.txt" << "1:a.txt";
  QTest::newRow("folder entry keeps its slash") << "dir/" << "dir/";
  // ZipDisplayName only reshapes the name. Refusing ".." is left to ZipMemberPath, as the
  // memberPaths rows show.
  QTest::newRow("dot dot kept for the path check") << "../x" << "../x";
}

void TestZipFormat::displayNames()
{
  QFETCH(QString, decoded);
  QFETCH(QString, expected);
  QCOMPARE(ZipDisplayName(decoded), expected);
}

void TestZipFormat::memberPaths_data()
{
  QTest::addColumn<QString>("name");
  QTest::addColumn<int>("code");
  QTest::addColumn<QString>("relative");
  QTest::newRow("plain") << "dir/a.txt" << 0 << "dir/a.txt";
  QTest::newRow("dot and empty components") << "./dir//./a.txt" << 0 << "dir/a.txt";
  QTest::newRow("folder") << "dir/sub/" << 0 << "dir/sub";
  QTest::newRow("three dots is a name") << ".../a" << 0 << ".../a";
  // A tab and DEL each become an underscore.
  QTest::newRow("control characters") << QString::fromUtf8("a\tb\x7f") << 0 << "a_b_";
  // A refused name returns ceExtract and empties the output.
  QTest::newRow("parent") << "../x" << ceExtract << "";
  QTest::newRow("parent inside") << "dir/../../x" << ceExtract << "";
  QTest::newRow("parent at the end") << "dir/.." << ceExtract << "";
  QTest::newRow("NUL") << QString::fromLatin1("a\0b", 3) << ceExtract << "";
  QTest::newRow("nothing left") << "./" << ceExtract << "";
  // 5000 characters yields cePathTooLong rather than ceExtract.
  QTest::newRow("longer than a path") << QString(5000, QLatin1Char('a')) << cePathTooLong << "";
}

void TestZipFormat::memberPaths()
{
  QFETCH(QString, name);
  QFETCH(int, code);
  QFETCH(QString, relative);
  // Preset to a non-empty value, so the check below proves ZipMemberPath also clears its output
  // when it refuses a name.
  QString out = QStringLiteral("junk");
  QCOMPARE(ZipMemberPath(name, out), code);
  QCOMPARE(out, relative);
}

void TestZipFormat::encodedNames_data()
{
  QTest::addColumn<QString>("name");
  QTest::addColumn<QByteArray>("stored");
  QTest::addColumn<bool>("utf8");
  QTest::newRow("ASCII") << "report.docx" << QByteArray("report.docx") << false;
  QTest::newRow("ANSI 0xFC becomes DOS 0x81") << QString::fromUtf8("Grüße.txt") << QByteArray("Gr\x81\xe1" "e.txt") << false;
  QTest::newRow("euro has no DOS code") << QString::fromUtf8("€.txt") << QByteArray("\xe2\x82\xac.txt") << true;
  // The DOS code for § would be a control code, so the name is stored as UTF-8 instead.
  QTest::newRow("section sign is a DOS control code") << QString::fromUtf8("§1") << QByteArray("\xc2\xa7" "1") << true;
  QTest::newRow("no-break space") << QString::fromUtf8("a\u00a0b") << QByteArray("a\xc2\xa0" "b") << true;
  QTest::newRow("beyond Latin-1") << QString::fromUtf8("日本") << QByteArray("\xe6\x97\xa5\xe6\x9c\xac") << true;
  // In DOS bytes "ßéé" is E1 82 82, valid UTF-8 that a reader would take for U+1082.
  QTest::newRow("DOS bytes that read as UTF-8") << QString::fromUtf8("ßéé") << QByteArray("\xc3\x9f\xc3\xa9\xc3\xa9")
                                                << true;
}

void TestZipFormat::encodedNames()
{
  QFETCH(QString, name);
  QFETCH(QByteArray, stored);
  QFETCH(bool, utf8);
  // Preset to the opposite of the expected value, so the next check proves EncodeZipName sets the
  // flag in both directions.
  bool isUtf8 = !utf8;
  QCOMPARE(EncodeZipName(name, isUtf8), stored);
  QCOMPARE(isUtf8, utf8);
  // Decoding the stored bytes with zfUtf8 exactly when the writer chose UTF-8 must give back the
  // original name.
  QCOMPARE(DecodeZipName(stored, utf8 ? zfUtf8 : 0), name);
}

void TestZipFormat::dosTimes_data()
{
  QTest::addColumn<QString>("utc");
  QTest::addColumn<QString>("local");
  // 08:20:30 UTC is 10:20:30 local under the +2 zone set in initTestCase.
  QTest::newRow("local time, two hours ahead") << "2024-03-05T08:20:30Z" << "2024-03-05T10:20:30";
  // DOS time keeps seconds in two-second steps, so 31 seconds is stored as 15 and reads back as
  // 30.
  QTest::newRow("odd second rounds down") << "2024-03-05T08:20:31Z" << "2024-03-05T10:20:30";
  // 22:00 UTC on the last day of 1979 is midnight of 1980-01-01 locally, the first time DOS can
  // hold.
  QTest::newRow("first DOS day") << "1979-12-31T22:00:00Z" << "1980-01-01T00:00:00";
  QTest::newRow("before 1980 clamped") << "1970-01-01T00:00:00Z" << "1980-01-01T00:00:00";
  QTest::newRow("before 1970 clamped") << "1960-06-01T00:00:00Z" << "1980-01-01T00:00:00";
  // The clamp lands on the largest DOS time: year field 127 (2107), and seconds field 29, read as
  // 58.
  QTest::newRow("after 2107 clamped") << "2200-01-01T00:00:00Z" << "2107-12-31T23:59:58";
}

void TestZipFormat::dosTimes()
{
  QFETCH(QString, utc);
  QFETCH(QString, local);
  const TFileTime t = TFileTime::FromUnix(QDateTime::fromString(utc, Qt::ISODate).toSecsSinceEpoch());
  const uint32_t dos = FileTimeToDos(t);
  const QDateTime expected = QDateTime::fromString(local, Qt::ISODate);
  // Packs the expected local time the same way. For 2024-03-05T10:20:30 that is 44 << 25 | 3 << 21
  // | 5 << 16 | 10 << 11 | 20 << 5 | 15.
  const uint32_t expectedDos = uint32_t(expected.date().year() - 1980) << 25 | uint32_t(expected.date().month()) << 21
                             | uint32_t(expected.date().day()) << 16 | uint32_t(expected.time().hour()) << 11
                             | uint32_t(expected.time().minute()) << 5 | uint32_t(expected.time().second() / 2);
  QCOMPARE(dos, expectedDos);
  TFileTime back;
  QVERIFY(DosToFileTime(dos, back));
  // back.Sec counts seconds since the Unix epoch in UTC. Adding the zone's two hours gives local
  // wall-clock time, which must equal the expected string.
  QCOMPARE(QDateTime::fromSecsSinceEpoch(back.Sec, Qt::UTC).addSecs(2 * 3600).toString("yyyy-MM-ddTHH:mm:ss"), local);
}

void TestZipFormat::invalidDosTimes()
{
  TFileTime t;
  QVERIFY(!DosToFileTime(0, t));           // month 0, day 0
  QVERIFY(!DosToFileTime(0xFFFFFFFF, t));  // month 15, hour 31
  QVERIFY(DosToFileTime(0x00210000, t));   // 1980-01-01 00:00:00
}

QTEST_GUILESS_MAIN(TestZipFormat)
#include "tst_zipformat.moc"
