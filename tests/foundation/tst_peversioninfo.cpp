/*
 * Tests the reader of version resources in Windows PE files. Both fixtures must yield their string
 * fields. A list of damaged or foreign files must each be refused with a matching error text and
 * an emptied result. rejected_data builds most of the damaged files by copying the 64-bit fixture
 * and patching single fields; Locate finds their offsets by walking the PE headers and the
 * resource tree. Those files are written into FTemp, which initTestCase checks before the data
 * function uses it.
 */
#include "foundation/PeVersionInfo.h"

#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The fixtures in tests/data/pe/ were made by tools/make-pe-fixtures.sh with mingw-w64 binutils.
class TestPeVersionInfo : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void fixtures_data();
  void fixtures();
  void rejected_data();
  void rejected();

private:
  QTemporaryDir FTemp;
};

namespace {

// Little-endian reads, the byte order of every PE field.
quint32 Get16(const QByteArray& b, qsizetype at) { return quint8(b[at]) | quint8(b[at + 1]) << 8; }
quint32 Get32(const QByteArray& b, qsizetype at) { return Get16(b, at) | Get16(b, at + 2) << 16; }
void Put16(QByteArray& b, qsizetype at, quint32 v)
{
  b[at] = char(v);
  b[at + 1] = char(v >> 8);
}
void Put32(QByteArray& b, qsizetype at, quint32 v)
{
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}
// Turns ASCII into UTF-16LE bytes without a terminator, the form that keys take inside version
// resources.
QByteArray Utf16(const char* ascii)
{
  QByteArray r;
  for (const char* p = ascii; *p; ++p)
    r.append(*p).append('\0');
  return r;
}

// File offsets of the structures of the 64-bit fixture that the damaged rows change. Its
// resource tree has one entry per level, all in the section ".rsrc".
struct TLayout {
  qsizetype Pe = 0;           // "PE\0\0"
  qsizetype ResDirEntry = 0;  // data directory entry 2 (RVA, size)
  qsizetype Sections = 0;     // section table
  qsizetype Rsrc = 0;         // section header of ".rsrc"
  qsizetype Root = 0;         // resource root directory
  qsizetype TypeEntry = 0;    // root entry with id 16
  qsizetype NameDir = 0;      // second level directory
  qsizetype DataEntry = 0;    // resource data entry (RVA, size)
  qsizetype Version = 0;      // VS_VERSIONINFO
  qsizetype Comments = 0;     // the String block "Comments" of the US English table
};

TLayout Locate(const QByteArray& exe)
{
  TLayout l;
  // Offset 0x3C of the DOS header holds the file offset of the PE signature.
  l.Pe = Get32(exe, 0x3C);
  // The optional header follows the 4-byte signature and the 20-byte COFF header.
  const qsizetype opt = l.Pe + 24;
  // Only the PE32+ layout (magic 0x20B) is walked; its data directories start 112 bytes into the
  // optional header.
  Q_ASSERT(Get16(exe, opt) == 0x20B);
  l.ResDirEntry = opt + 112 + 2 * 8;
  // The section table follows the optional header, whose size is stored at COFF offset 16, that is
  // Pe + 20.
  l.Sections = opt + Get16(exe, l.Pe + 20);
  const quint32 resRva = Get32(exe, l.ResDirEntry);
  l.Rsrc = l.Sections;
  // Section headers are 40 bytes each; the loop needs a ".rsrc" section to exist.
  while (exe.mid(l.Rsrc, 8) != QByteArray(".rsrc\0\0\0", 8))
    l.Rsrc += 40;
  // delta turns an RVA inside .rsrc into a file offset: PointerToRawData (+20) minus
  // VirtualAddress (+12).
  const qsizetype delta = qsizetype(Get32(exe, l.Rsrc + 20)) - qsizetype(Get32(exe, l.Rsrc + 12));
  l.Root = resRva + delta;
  // A directory header is 16 bytes and its first entry follows it; with one entry per level, that
  // entry must be type 16.
  l.TypeEntry = l.Root + 16;
  Q_ASSERT(Get32(exe, l.TypeEntry) == 16);
  // The high bit marks a subdirectory, and the remaining bits are an offset from the resource
  // root.
  l.NameDir = l.Root + (Get32(exe, l.TypeEntry + 4) & 0x7FFFFFFF);
  const qsizetype langDir = l.Root + (Get32(exe, l.NameDir + 16 + 4) & 0x7FFFFFFF);
  // Language entries are leaves, so their offset leads straight to the data entry without the high
  // bit.
  l.DataEntry = l.Root + Get32(exe, langDir + 16 + 4);
  // The data entry's first field is an RVA, so adding delta gives its place in the file.
  l.Version = Get32(exe, l.DataEntry) + delta;
  // VS_VERSIONINFO starts with three 16-bit words (length, value length, type) and then its key,
  // so the key sits 6 bytes in.
  Q_ASSERT(exe.mid(l.Version + 6, 30) == Utf16("VS_VERSION_INFO"));
  // The same three words precede every String key, so stepping back 6 bytes lands on that String's
  // length; lastIndexOf takes the last "Comments" in the file.
  l.Comments = exe.lastIndexOf(Utf16("Comments")) - 6;
  return l;
}

} // namespace

void TestPeVersionInfo::initTestCase()
{
  QVERIFY(FTemp.isValid());
}

void TestPeVersionInfo::fixtures_data()
{
  QTest::addColumn<QString>("file");
  QTest::addColumn<QStringList>("expected"); // Company, Description, Version, InternalName, Copyright, Comments
  // US English is preferred over the German table before it; trailing blanks are removed.
  QTest::newRow("PE32+") << "savorix64.exe"
                         << QStringList{"Savora Software", "Savorix backup program", "6.2.1.45", "Savorix",
                                        QString::fromUtf8("© 2024 Savora Software"),
                                        QString::fromUtf8("Société générale – Zürich")};
  // Only a German table and no "FileVersion" string: the number of the fixed file information.
  QTest::newRow("PE32") << "savorix32.exe"
                        << QStringList{"Savora Software", "Sicherungsprogramm", "5.10.3.123", "Savorix",
                                       "(c) 2019 Savora", QString::fromUtf8("Größe ändern")};
}

void TestPeVersionInfo::fixtures()
{
  QFETCH(QString, file);
  QFETCH(QStringList, expected);
  TFileVersionInfo info;
  QString error;
  QVERIFY2(ReadPeVersionInfo(DataPath("pe/" + file), info, &error), qPrintable(error));
  QCOMPARE(QStringList({info.Company, info.Description, info.Version, info.InternalName, info.Copyright,
                        info.Comments}),
           expected);
  QVERIFY(!info.isEmpty());
}

void TestPeVersionInfo::rejected_data()
{
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("reason"); // part of the error text

  const QByteArray exe = ReadAll(DataPath("pe/savorix64.exe"));
  QVERIFY(!exe.isEmpty());
  const TLayout l = Locate(exe);
  int n = 0;
  // Each row writes its own numbered file, so no two rows share a path.
  auto row = [&](const char* name, const QByteArray& bytes, const char* reason) {
    const QString path = FTemp.filePath(QString("case%1.exe").arg(++n));
    QVERIFY(WriteAll(path, bytes));
    QTest::newRow(name) << path << reason;
  };
  // Copies the fixture and overwrites one little-endian field, 32 bits wide by default or 16 bits.
  auto patched = [&](qsizetype at, quint32 v, bool wide = true) {
    QByteArray b = exe;
    wide ? Put32(b, at, v) : Put16(b, at, v);
    return b;
  };
  const char* notPe = "is not a Windows program file";
  const char* damaged = "is damaged";
  const char* noVersion = "has no version information";

  row("empty file", {}, notPe);
  row("plain text", QByteArray("MZ is how this line starts, but it is only text.\n").repeated(4), notPe);
  row("truncated in DOS header", exe.left(40), notPe);
  row("truncated in PE header", exe.left(l.Pe + 12), notPe);
  // Cuts inside the DOS or PE header read as "not a program file", while cuts from the optional
  // header on read as damaged.
  row("truncated in optional header", exe.left(l.Pe + 24 + 100), damaged);
  row("truncated in section table", exe.left(l.Sections + 60), damaged);
  row("truncated in resource directory", exe.left(l.Root + 20), damaged);
  row("truncated in version data", exe.left(l.Version + 200), damaged);
  row("PE pointer past the end", patched(0x3C, 0x7FFFFFF0), notPe);
  row("unknown optional header", patched(l.Pe + 24, 0x107, false), notPe);
  row("resource directory past the end", patched(l.ResDirEntry, 0x7FFFFFF0), damaged);
  row("subdirectory past the end", patched(l.TypeEntry + 4, 0xFFFFFFF0), damaged);
  // Offset 0 with the subdirectory bit points back at the root, a loop the reader must refuse.
  row("type entry points at its own directory", patched(l.TypeEntry + 4, 0x80000000), damaged);
  row("name entry points at its own directory",
      patched(l.NameDir + 16 + 4, 0x80000000 | quint32(l.NameDir - l.Root)), damaged);
  // Root + 14 holds the number of id entries of the root directory.
  row("entry count beyond the section", patched(l.Root + 14, 0xFFFF, false), damaged);
  row("resource larger than the section", patched(l.DataEntry + 4, 0x10000), damaged);
  row("resource larger than any version resource", patched(l.DataEntry + 4, 0x7FFFFFFF), damaged);
  {
    // A section large enough to hold a resource over 1 MiB: no version resource is that big.
    QByteArray big = exe + QByteArray(3 << 20, '\0');
    // VirtualSize (+8) and SizeOfRawData (+16) grow to 3 MiB, so only the resource's size of 1 MiB
    // + 4 is out of bounds.
    Put32(big, l.Rsrc + 8, 3 << 20);
    Put32(big, l.Rsrc + 16, 3 << 20);
    Put32(big, l.DataEntry + 4, (1 << 20) + 4);
    row("resource over 1 MiB", big, damaged);
  }
  // Both rows patch the 16-bit length of the "Comments" String.
  row("huge String length", patched(l.Comments, 0xFFFF, false), damaged);
  row("String length below its header", patched(l.Comments, 2, false), damaged);
  row("version block length zero", patched(l.Version, 0, false), damaged);
  // Changing the type id from 16 to 17 leaves no version type in the tree.
  row("no version type", patched(l.TypeEntry, 17), noVersion);
  row("no resource directory", patched(l.ResDirEntry, 0), noVersion);
  // Pe + 24 + 108 is the directory count of a PE32+ header; with only 2 directories, index 2, the
  // resource directory, is absent.
  row("too few data directories", patched(l.Pe + 24 + 108, 2), noVersion);

  QTest::newRow("missing file") << FTemp.filePath("missing.exe") << "Cannot open";
  QTest::newRow("a folder") << FTemp.path() << "Cannot open";
  // Only added where /bin/true exists.
  if (QFile::exists("/bin/true"))
    QTest::newRow("ELF program") << "/bin/true" << notPe;
}

void TestPeVersionInfo::rejected()
{
  QFETCH(QString, path);
  QFETCH(QString, reason);
  TFileVersionInfo info;
  // Pre-filled so that the isEmpty check below shows a failed read also clears earlier content.
  info.Company = "left over";
  QString error;
  QVERIFY(!ReadPeVersionInfo(path, info, &error));
  QVERIFY2(error.contains(reason), qPrintable(error));
  QVERIFY(info.isEmpty());
}

QTEST_GUILESS_MAIN(TestPeVersionInfo)
#include "tst_peversioninfo.moc"
