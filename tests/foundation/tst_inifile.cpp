/*
 * Tests the ini layer: TUnicodeIniFile on real files, opened for reading or for writing, and
 * TMemIniFile on text in memory. A file opened with CreateForWrite is saved by Close, which
 * returns an empty string on success and otherwise a message that names the file; in these tests a
 * file opened with CreateForRead is left unchanged. Saved files are UTF-16LE with a byte order
 * mark and carry a [Unicode] section, while the unchanged Windows sample must come back byte for
 * byte. Damaged or mixed encodings are read as far as possible, Damage reports the problem, and a
 * save replaces such a file only after a dated copy has been kept beside it.
 */
#include "TestSupport.h"
#include "foundation/IniFileUtils.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestIniFile : public QObject {
  Q_OBJECT
private slots:
  void windowsFileRoundTripsByteIdentical();
  void readsTheFirstOfTwoEqualSections();
  void fileWithoutBomIsWrittenBackAsUtf16_data();
  void fileWithoutBomIsWrittenBackAsUtf16();
  void createdFileStartsWithUnicodeSection();
  void clearEntriesDropsOldSections();
  void pythonReadsWhatWeWrite();
  void readInt64_data();
  void readInt64();
  void readIntegerAndBool_data();
  void readIntegerAndBool();
  void eraseSectionValuesKeepsPlace();
  void valueWithLineBreakCannotForgeASection();
  void unreadableFileIsNeverReplaced();
  void failedSaveNamesTheFile();
  void readOnlyNeverWrites();
  void damagedBytesAreReadAsFarAsPossible_data();
  void damagedBytesAreReadAsFarAsPossible();
  void damagedFileIsReplacedOnlyBesideACopy();
  void damagedFileWithoutCopyIsNeverReplaced();
  void valuesRoundTripToTheirLastCharacter_data();
  void valuesRoundTripToTheirLastCharacter();
  void spacedLayoutIsReadWithoutTheBlanksAroundTheSign();
};

namespace {
// Writes each UTF-16 unit as two bytes in the chosen order, with no byte order mark, so tests can
// build UTF-16 files and cut single bytes out of them.
QByteArray Utf16(const QString& text, bool littleEndian = true)
{
  QByteArray b;
  for (const QChar c : text) {
    const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
    b.append(littleEndian ? lo : hi);
    b.append(littleEndian ? hi : lo);
  }
  return b;
}

// Two keys with CRLF line ends and a non-ASCII letter. The damage tests corrupt the byte forms of
// this text and still expect Source to read back as /home/zoë/Sicherung.
const QString kTwoKeys =
  QString::fromUtf8("[Config]\r\nSource=/home/zoë/Sicherung\r\nTarget=/media/backup/restored files\r\n");
} // namespace

void TestIniFile::windowsFileRoundTripsByteIdentical()
{
  QTemporaryDir dir;
  const QString path = dir.filePath("SvRestore.ini");
  // The sample is copied into a temporary folder, so the save in Close works on the copy rather
  // than on the test data.
  const QByteArray original = ReadAll(DataPath("ini/windows-suite.ini"));
  QVERIFY(!original.isEmpty());
  QVERIFY(WriteAll(path, original));
  {
    auto ini = TUnicodeIniFile::CreateForWrite(path);
    QCOMPARE(ini->ReadString("Config", "LastDir"), QString("C:\\Users\\Zoë\\Documents\\Sicherung"));
    // Closing inside the block completes the save before the bytes are compared below.
    QCOMPARE(ini->Close(), QString());
  }
  QCOMPARE(ReadAll(path), original);
}

void TestIniFile::readsTheFirstOfTwoEqualSections()
{
  auto ini = TUnicodeIniFile::CreateForRead(DataPath("ini/windows-suite.ini"));
  // Section and key names are found regardless of case, and of two Config sections the first one
  // answers, while ReadSections still lists both.
  QCOMPARE(ini->ReadInteger("config", "TOP", 0), 120);
  QCOMPARE(ini->ReadSections(), QStringList({"Unicode", "Config", "Unknown Section", "Config", "History"}));
  QCOMPARE(ini->ReadString("History", "History0"), QString::fromUtf8("D:\\Backup\\日本"));
}

void TestIniFile::fileWithoutBomIsWrittenBackAsUtf16_data()
{
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("value");
  QTest::newRow("utf-8") << QByteArray("[Config]\nDir=/home/zoë\n") << QString::fromUtf8("/home/zoë");
  QTest::newRow("ansi 1252") << QByteArray("[Config]\r\nDir=C:\\Zo\xEB \x80\r\n") << QString::fromUtf8("C:\\Zoë €");
  // The explicit size of 28 keeps the zero bytes, which would end a plain C string.
  QTest::newRow("utf-16 without mark") << QByteArray("[\0C\0o\0n\0f\0i\0g\0]\0\n\0D\0i\0r\0=\0x\0", 28) << QString("x");
}

void TestIniFile::fileWithoutBomIsWrittenBackAsUtf16()
{
  QFETCH(QByteArray, bytes);
  QFETCH(QString, value);
  QTemporaryDir dir;
  const QString path = dir.filePath("old.ini");
  QVERIFY(WriteAll(path, bytes));
  auto ini = TUnicodeIniFile::CreateForWrite(path);
  QCOMPARE(ini->ReadString("Config", "Dir"), value);
  QCOMPARE(ini->Close(), QString());
  // A save writes CRLF lines with a blank line after every section. A file that had no Unicode
  // section gets it after its own sections, whereas a new file gets it first, as the next test
  // shows.
  const QString expected = "[Config]\r\nDir=" + value + "\r\n\r\n[Unicode]\r\nEncoding=UTF-16LE\r\n\r\n";
  QByteArray want("\xFF\xFE", 2);
  want.append(reinterpret_cast<const char*>(expected.utf16()), expected.size() * 2);
  QCOMPARE(ReadAll(path), want);
}

void TestIniFile::createdFileStartsWithUnicodeSection()
{
  QTemporaryDir dir;
  const QString path = dir.filePath("new.ini");
  auto ini = TUnicodeIniFile::CreateForWrite(path);
  ini->WriteString("Config", "Top", "5");
  // WriteProgramInfo adds its key to the Unicode section after Encoding.
  ini->WriteProgramInfo("Program", "SvRestore");
  QCOMPARE(ini->Close(), QString());
  auto back = TUnicodeIniFile::CreateForRead(path);
  QCOMPARE(back->ReadSections(), QStringList({"Unicode", "Config"}));
  QCOMPARE(back->ReadSectionValues("Unicode"), QStringList({"Encoding=UTF-16LE", "Program=SvRestore"}));
}

void TestIniFile::clearEntriesDropsOldSections()
{
  QTemporaryDir dir;
  const QString path = dir.filePath("c.ini");
  QVERIFY(WriteAll(path, ReadAll(DataPath("ini/windows-suite.ini"))));
  // With true as the second argument, all entries are cleared on open, so only the Unicode section
  // with Encoding remains.
  auto ini = TUnicodeIniFile::CreateForWrite(path, true);
  QCOMPARE(ini->ReadSections(), QStringList({"Unicode"}));
  QCOMPARE(ini->ReadSectionValues("Unicode"), QStringList({"Encoding=UTF-16LE"}));
}

void TestIniFile::pythonReadsWhatWeWrite()
{
  QTemporaryDir dir;
  const QString path = dir.filePath("py.ini");
  {
    auto ini = TUnicodeIniFile::CreateForWrite(path);
    ini->WriteString("Config", "LastDir", QString::fromUtf8("/home/zoë/日本"));
    // 1 << 40 is 1099511627776, the number Python must read back.
    ini->WriteInt64("Config", "Big", 1LL << 40);
    QCOMPARE(ini->Close(), QString());
  }
  // configparser reads the file as UTF-16 using the mark. optionxform=str keeps the case of keys
  // and interpolation=None leaves the values untouched, so all three must come back exactly.
  const TToolResult r = RunTool("python3", {"-c",
      "import configparser,sys\n"
      "c=configparser.ConfigParser(interpolation=None); c.optionxform=str\n"
      "c.read(sys.argv[1], encoding='utf-16')\n"
      "sys.stdout.buffer.write((c['Unicode']['Encoding']+'|'+c['Config']['LastDir']+'|'+c['Config']['Big']).encode())",
      path});
  QVERIFY2(r.ExitCode == 0, r.Err.constData());
  QCOMPARE(QString::fromUtf8(r.Out), QString::fromUtf8("UTF-16LE|/home/zoë/日本|1099511627776"));
}

void TestIniFile::readInt64_data()
{
  QTest::addColumn<QString>("text");
  QTest::addColumn<qint64>("expected");
  const qint64 def = -77;
  QTest::newRow("hex") << "0x1F" << qint64(31);
  QTest::newRow("hex upper prefix") << "0X1f" << qint64(31);
  QTest::newRow("decimal") << "31" << qint64(31);
  // A prefix with no digits, or with a bad digit, gives the default rather than a partial number.
  QTest::newRow("0x alone") << "0x" << def;
  QTest::newRow("bad hex digits") << "0x1G" << def;
  QTest::newRow("negative") << "-5" << qint64(-5);
  QTest::newRow("blanks") << " 42 " << qint64(42);
  QTest::newRow("64-bit") << "8589934592" << qint64(8589934592LL);
  QTest::newRow("text") << "abc" << def;
  QTest::newRow("empty") << "" << def;
  // A number that does not fit in 64 bits gives the default.
  QTest::newRow("too long for 64 bits") << "99999999999999999999" << def;
}

void TestIniFile::readInt64()
{
  QFETCH(QString, text);
  QFETCH(qint64, expected);
  TMemIniFile ini;
  ini.SetText("[S]\nK=" + text + "\n");
  QCOMPARE(ini.ReadInt64("S", "K", -77), expected);
}

void TestIniFile::readIntegerAndBool_data()
{
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("integer");
  QTest::addColumn<bool>("boolean");
  QTest::newRow("one") << "1" << 1 << true;
  QTest::newRow("zero") << "0" << 0 << false;
  QTest::newRow("any other number is true") << "2" << 2 << true;
  // ReadBool is true for any non-zero number; a word such as true is not a number and gives the
  // default.
  QTest::newRow("words give the default") << "true" << -1 << true;
  // 0xFFFFFFFF is 4294967295, which as a 32-bit value is -1, while 4294967296 does not fit and
  // gives the default -1; both rows expect -1, for different reasons.
  QTest::newRow("32-bit hex is negative") << "0xFFFFFFFF" << -1 << true;
  QTest::newRow("out of range") << "4294967296" << -1 << true;
}

void TestIniFile::readIntegerAndBool()
{
  QFETCH(QString, text);
  QFETCH(int, integer);
  QFETCH(bool, boolean);
  TMemIniFile ini;
  ini.SetText("[S]\nK=" + text + "\n");
  QCOMPARE(ini.ReadInteger("S", "K", -1), integer);
  QCOMPARE(ini.ReadBool("S", "K", true), boolean);
}

void TestIniFile::eraseSectionValuesKeepsPlace()
{
  TMemIniFile ini;
  ini.SetText("[A]\na=1\n[History]\nHistory0=x\nHistory1=y\n[B]\nb=2\n");
  // Erasing by a name in other case still finds History, and the section keeps its place between A
  // and B, so the new write lands there. Erasing a missing section adds nothing.
  ini.EraseSectionValues("history");
  ini.WriteString("History", "History0", "new");
  ini.EraseSectionValues("missing");
  // Text() writes CRLF lines with a blank line after every section.
  QCOMPARE(ini.Text(), QString("[A]\r\na=1\r\n\r\n[History]\r\nHistory0=new\r\n\r\n[B]\r\nb=2\r\n\r\n"));
}

void TestIniFile::valueWithLineBreakCannotForgeASection()
{
  TMemIniFile ini;
  // Written and read back, CRLF and a lone LF each come out as a single blank, so the text has one
  // Config section and a Filter key holding the whole value.
  ini.WriteString("Config", "Filter", "*.txt\r\n[Config]\nTop=1");
  TMemIniFile back;
  back.SetText(ini.Text());
  QCOMPARE(back.ReadSections(), QStringList({"Config"}));
  QCOMPARE(back.ReadString("Config", "Filter"), QString("*.txt [Config] Top=1"));
}

void TestIniFile::unreadableFileIsNeverReplaced()
{
  // A directory in the file's place cannot be read (this works for root as well).
  QTemporaryDir dir;
  const QString path = dir.filePath("SvRestore.ini");
  QVERIFY(QDir().mkdir(path));
  QVERIFY(WriteAll(path + "/inside", "keep"));
  auto ini = TUnicodeIniFile::CreateForWrite(path);
  // LoadError reports the failed read, but writes are still accepted in memory.
  QVERIFY(!ini->LoadError().isEmpty());
  ini->WriteString("Config", "Top", "1");
  // Close does not save over what it could not read; it returns a message naming the path, and the
  // folder and its content stay as they were.
  const QString error = ini->Close();
  QVERIFY2(error.contains(path), qPrintable(error));
  QVERIFY(QFileInfo(path).isDir());
  QCOMPARE(ReadAll(path + "/inside"), QByteArray("keep"));
}

void TestIniFile::failedSaveNamesTheFile()
{
  QTemporaryDir dir;
  // The folder does not exist, so loading finds no file and reports no error, but the save fails.
  const QString path = dir.filePath("missing-folder/SvRestore.ini");
  auto ini = TUnicodeIniFile::CreateForWrite(path);
  QVERIFY(ini->LoadError().isEmpty());
  const QString error = ini->Close();
  QVERIFY2(error.startsWith("Error writing to \"" + path + "\"\n"), qPrintable(error));
  // The fixed text around the path takes 20 characters, so a size above path plus 22 means at
  // least three characters of cause follow.
  QVERIFY(error.size() > path.size() + 22); // the cause follows
  QVERIFY(!QFile::exists(path));
}

void TestIniFile::readOnlyNeverWrites()
{
  QTemporaryDir dir;
  const QString path = dir.filePath("ro.ini");
  QVERIFY(WriteAll(path, "[A]\nx=1\n"));
  {
    auto ini = TUnicodeIniFile::CreateForRead(path);
    // A file opened for reading takes the write and still reports success on Close, but the bytes
    // checked below stay as they were.
    ini->WriteString("A", "x", "2");
    QCOMPARE(ini->Close(), QString());
  }
  QCOMPARE(ReadAll(path), QByteArray("[A]\nx=1\n"));
}

void TestIniFile::damagedBytesAreReadAsFarAsPossible_data()
{
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("source"); // Config/Source as read
  QTest::addColumn<bool>("damaged");
  const QString source = QString::fromUtf8("/home/zoë/Sicherung");
  const QByteArray utf8 = kTwoKeys.toUtf8();
  const QByteArray le = Utf16(kTwoKeys);
  const QByteArray bom("\xFF\xFE", 2);
  // The byte offset of media lies inside the Target value, so cutting a byte there leaves Source
  // intact.
  const qsizetype inTarget = le.indexOf(Utf16("media"));

  QTest::newRow("UTF-8, clean") << utf8 << source << false;
  // [Config] with CRLF takes 10 bytes, so the zero goes in front of the Source line, and the key
  // must still be found.
  QTest::newRow("UTF-8 with a stray zero byte") << QByteArray(utf8).insert(10, '\0') << source << true;
  QTest::newRow("UTF-8 with zeros in a value")
    << QByteArray(utf8).insert(utf8.indexOf("Sich"), QByteArray(3, '\0')) << source << true;
  QTest::newRow("UTF-16LE without mark, clean") << le << source << false;
  QTest::newRow("UTF-16BE without mark, clean") << Utf16(kTwoKeys, false) << source << false;
  QTest::newRow("UTF-16LE with mark, clean") << bom + le << source << false;
  // U+0100 and U+4E00 put zeros on the other side of their byte pair, scattered among the keys.
  QTest::newRow("UTF-16LE, characters with a zero low byte")
    << Utf16(QString::fromUtf8("[Config]\r\nSource=/Ā/一/一一/Āx\r\nA=一\r\nB=Ā\r\nC=一一\r\n"))
    << QString::fromUtf8("/Ā/一/一一/Āx") << false;
  // Removing one byte inside Target shifts everything after it by one; Source, which comes before
  // it, must still read correctly.
  QTest::newRow("UTF-16LE with mark, one byte lost") << bom + QByteArray(le).remove(inTarget, 1) << source << true;
  // Two bytes lost at two places: an even size, but the text between them sits one byte off.
  QTest::newRow("UTF-16LE with mark, a byte lost at two places")
    << bom + QByteArray(le).remove(le.size() - 6, 1).remove(inTarget, 1) << source << true;
  // Zeros on both sides in like numbers: read as single-byte text without them.
  QTest::newRow("UTF-16LE without mark, byte lost in the middle")
    << QByteArray(le).remove(le.size() / 2, 1) << source << true;
  // A broken sequence near the end of the Target line; Source comes earlier and must still read
  // correctly.
  QTest::newRow("UTF-8 mark, invalid sequence")
    << QByteArray("\xEF\xBB\xBF") + QByteArray(utf8).insert(utf8.size() - 3, "\xC3") << source << true;
}

void TestIniFile::damagedBytesAreReadAsFarAsPossible()
{
  QFETCH(QByteArray, bytes);
  QFETCH(QString, source);
  QFETCH(bool, damaged);
  QTemporaryDir dir;
  const QString path = dir.filePath("SvRestore.ini");
  QVERIFY(WriteAll(path, bytes));
  auto ini = TUnicodeIniFile::CreateForRead(path);
  QCOMPARE(ini->ReadString("Config", "Source"), source);
  // Damage is non-empty exactly on the damaged rows, and LoadError stays empty in every row,
  // damaged or not.
  QVERIFY2(ini->Damage().isEmpty() != damaged, qPrintable(ini->Damage()));
  QVERIFY(ini->LoadError().isEmpty());
}

void TestIniFile::damagedFileIsReplacedOnlyBesideACopy()
{
  QTemporaryDir dir;
  const QString path = dir.filePath("SvRestore.ini");
  // The copy's name carries the date, so the test builds the same name from today's date.
  const QString copy = path + ".damaged-" + QDate::currentDate().toString(Qt::ISODate);
  const QByteArray damaged = QByteArray(kTwoKeys.toUtf8()).insert(10, '\0');
  QVERIFY(WriteAll(path, damaged));
  {
    auto ini = TUnicodeIniFile::CreateForWrite(path);
    ini->WriteString("Config", "Top", "5");
    // Close succeeds: the damaged bytes end up in the copy, and the rewritten file reads back
    // clean with the old Source and the new Top.
    QCOMPARE(ini->Close(), QString());
  }
  QCOMPARE(ReadAll(copy), damaged);
  auto back = TUnicodeIniFile::CreateForRead(path);
  QVERIFY(back->Damage().isEmpty());
  QCOMPARE(back->ReadString("Config", "Source"), QString::fromUtf8("/home/zoë/Sicherung"));
  QCOMPARE(back->ReadString("Config", "Top"), QString("5"));

  // The same damage again keeps one copy; other damage on the same day gets a copy of its own.
  QVERIFY(WriteAll(path, damaged));
  // The bytes match the existing copy, so KeepDamagedCopy returns that copy's name instead of
  // making another.
  QCOMPARE(KeepDamagedCopy(path, QDate::currentDate()), copy);
  const QByteArray other = QByteArray(kTwoKeys.toUtf8()).insert(20, '\0');
  QVERIFY(WriteAll(path, other));
  // Different bytes on the same day get -2 appended, and the first copy stays as it was.
  QCOMPARE(KeepDamagedCopy(path, QDate::currentDate()), copy + "-2");
  QCOMPARE(ReadAll(copy + "-2"), other);
  QCOMPARE(ReadAll(copy), damaged);
}

void TestIniFile::damagedFileWithoutCopyIsNeverReplaced()
{
  // The copy's name is longer than a file name may be, so no copy can be made (also as root).
  QTemporaryDir dir;
  // The name has 244 characters; the copy adds .damaged- and a ten-character date, 263 in all.
  const QString path = dir.filePath(QString(240, 'n') + ".ini");
  const QByteArray damaged = QByteArray(kTwoKeys.toUtf8()).insert(10, '\0');
  QVERIFY(WriteAll(path, damaged));
  auto ini = TUnicodeIniFile::CreateForWrite(path);
  QVERIFY(!ini->Damage().isEmpty());
  ini->WriteString("Config", "Top", "5");
  const QString error = ini->Close();
  // Close fails with a message that names the file and includes the damage text, and the file
  // keeps its damaged bytes.
  QVERIFY2(error.contains(path) && error.contains(ini->Damage()), qPrintable(error));
  QCOMPARE(ReadAll(path), damaged);
  // Only the original file is in the folder, hidden files included, so neither a copy nor any
  // other file was left behind.
  QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TestIniFile::valuesRoundTripToTheirLastCharacter_data()
{
  QTest::addColumn<QString>("value");
  QTest::newRow("folder ending in a blank") << "/media/backup/2024 ";
  QTest::newRow("folder ending in blanks") << "/media/backup/2024   ";
  QTest::newRow("leading blank") << " /media/x";
  QTest::newRow("only blanks") << "  ";
  QTest::newRow("tab at the end") << "/x\t";
  // Only the first = separates key from value, so the later = and the trailing blank belong to the
  // value.
  QTest::newRow("equals sign inside") << "a=b = ";
}

void TestIniFile::valuesRoundTripToTheirLastCharacter()
{
  QFETCH(QString, value);
  QTemporaryDir dir;
  const QString path = dir.filePath("SvRestore.ini");
  {
    auto ini = TUnicodeIniFile::CreateForWrite(path);
    ini->WriteString("Config", "Source", value);
    // A second key after Source means the end of its value is marked by a line break and not by
    // the end of the file.
    ini->WriteString("Config", "Next", "x");
    QCOMPARE(ini->Close(), QString());
  }
  // Opened for writing again, Close saves unchanged data, and the bytes must equal those of the
  // first save.
  auto back = TUnicodeIniFile::CreateForWrite(path);
  QCOMPARE(back->ReadString("Config", "Source"), value);
  QCOMPARE(back->ReadString("Config", "Next"), QString("x"));
  // Saved once more unchanged, the file stays the same.
  const QByteArray first = ReadAll(path);
  QCOMPARE(back->Close(), QString());
  QCOMPARE(ReadAll(path), first);
}

void TestIniFile::spacedLayoutIsReadWithoutTheBlanksAroundTheSign()
{
  TMemIniFile ini;
  // The blanks on both sides of Source's = are dropped, but Top= with no blank before the sign
  // keeps " 5", and a blank at the end of a value stays; ReadInteger still reads 5 from " 5".
  ini.SetText("[Config]\n  Source = /media/x \nTop= 5\n");
  QCOMPARE(ini.ReadString("Config", "Source"), QString("/media/x "));
  QCOMPARE(ini.ReadString("Config", "Top"), QString(" 5"));
  QCOMPARE(ini.ReadInteger("Config", "Top", 0), 5);
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
