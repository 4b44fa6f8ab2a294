// What the text viewer reads and how it moves through a log: the encodings it detects, the
// sections and errors of a restore log, searching, and the layout of printed pages.

#include "TestSupport.h"
#include "dialogs/PrintLayout.h"
#include "dialogs/TextDecoding.h"
#include "dialogs/TextSearch.h"
#include "foundation/Cp1252.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Letters that differ in every encoding of the table, all of them in code page 1252.
const QString kSample = QStringLiteral("Grüße, Frédéric – 5 € «ok»\nzweite Zeile\n");

// With bom set, the encoder's WriteBom flag puts the byte order mark in front of kSample. This
// lets the encodings rows cover the same text both with and without a mark.
QByteArray Encode(QStringConverter::Encoding e, bool bom)
{
  QStringEncoder enc(e, bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
  return enc(kSample);
}

// Converts through StringToCp1252. The Windows-1252 row depends on every character of kSample
// having a byte in that code page.
QByteArray Ansi(const QString& s)
{
  QByteArray out;
  StringToCp1252(s, out);
  return out;
}
} // namespace

// A Qt Test case where each slot ending in _data fills a table of rows, and the slot of the same
// name runs once per row. initTestCase runs before all of them and loads the shared restore log
// into FLog and FLogStore. The navigation and search rows depend on those two fields by line
// number.
class TestTextViewer : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void encodings_data();
  void encodings();
  void chosenCodePage_data();
  void chosenCodePage();
  void loadingDropsZerosAndUnifiesLineEnds();
  void piecesCutNoCharacter_data();
  void piecesCutNoCharacter();
  void saveOnlyWhileUnchanged_data();
  void saveOnlyWhileUnchanged();
  void missingFile();
  void codePageList();

  void logNavigation_data();
  void logNavigation();
  void logWithoutMarkers();
  void search_data();
  void search();

  void breakPrintLine_data();
  void breakPrintLine();
  void printPages();

private:
  // Holds every file the tests write. Rows reuse names such as enc.txt and chosen.txt, so each row
  // overwrites the file of the previous one.
  QTemporaryDir FDir;
  QString FLog;
  // Holds the same text as FLog, in the line-based form that JumpToMarker and FindInStore search.
  // Other slots only read it after initTestCase has filled it.
  TTextStore FLogStore;
  // Returns the full path, so the result can go straight into LoadTextFile.
  QString Write(const QString& name, const QByteArray& bytes)
  {
    const QString path = FDir.filePath(name);
    WriteAll(path, bytes);
    return path;
  }
};

void TestTextViewer::initTestCase()
{
  // Loading with cpAutomatic also puts the real log through detection. The UTF-8 and no-CR checks
  // pin down the text that the line numbers in logNavigation_data and search_data are counted in.
  const TTextFileContent c = LoadTextFile(DataPath("dialogs/restore.log"), cpAutomatic);
  QVERIFY2(c.Ok, qPrintable(c.Error));
  QCOMPARE(c.CodePage, cpUtf8);
  FLog = c.Text;
  QVERIFY(!FLog.contains(u'\r'));
  FLogStore = TTextStore::FromText(FLog);
}

void TestTextViewer::encodings_data()
{
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<int>("codePage");
  QTest::newRow("UTF-8") << Encode(QStringConverter::Utf8, false) << cpUtf8;
  QTest::newRow("UTF-8 with BOM") << Encode(QStringConverter::Utf8, true) << cpUtf8;
  QTest::newRow("UTF-16LE with BOM") << Encode(QStringConverter::Utf16LE, true) << cpUtf16LE;
  QTest::newRow("UTF-16LE without BOM") << Encode(QStringConverter::Utf16LE, false) << cpUtf16LE;
  QTest::newRow("UTF-16BE with BOM") << Encode(QStringConverter::Utf16BE, true) << cpUtf16BE;
  QTest::newRow("UTF-16BE without BOM") << Encode(QStringConverter::Utf16BE, false) << cpUtf16BE;
  QTest::newRow("UTF-32LE with BOM") << Encode(QStringConverter::Utf32LE, true) << cpUtf32LE;
  QTest::newRow("Windows-1252") << Ansi(kSample) << cpAnsi;
}

void TestTextViewer::encodings()
{
  QFETCH(QByteArray, bytes);
  QFETCH(int, codePage);
  // Detection is checked twice: once directly on the bytes and once through LoadTextFile. The load
  // must agree without falling back, and it must strip any mark so that Text equals kSample
  // exactly.
  QCOMPARE(DetectCodePage(bytes), codePage);
  const TTextFileContent c = LoadTextFile(Write("enc.txt", bytes), cpAutomatic);
  QVERIFY(c.Ok);
  QCOMPARE(c.CodePage, codePage);
  QVERIFY(!c.FellBack);
  QCOMPARE(c.Text, kSample);
}

void TestTextViewer::chosenCodePage_data()
{
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<int>("chosen");
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("fellBack");
  // An explicit choice that can decode the bytes is honoured even when the bytes look like UTF-8.
  // Here the two bytes come out as the two characters given, and FellBack stays false.
  QTest::newRow("ANSI chosen for UTF-8 bytes decodes as asked")
    << QByteArray("\xC3\xBC") << cpAnsi << QStringLiteral("Ã¼") << false;
  // These bytes are not valid UTF-8, so the chosen UTF-8 is dropped and the bytes are read as code
  // page 1252, with FellBack set.
  QTest::newRow("UTF-8 chosen for ANSI bytes falls back")
    << QByteArray("gr\xFC\xDF") << cpUtf8 << QStringLiteral("grüß") << true;
  QTest::newRow("unknown code page falls back") << QByteArray("a\x80") << 4711 << QStringLiteral("a€") << true;
  QTest::newRow("a chosen UTF-16 drops its BOM") << QByteArray("\xFF\xFE" "a\0b\0", 6) << cpUtf16LE << QStringLiteral("ab") << false;
  // This row is added only where the Qt build has a windows-1250 decoder and CodePageName maps
  // 1250 to it, so other builds still run the remaining rows.
  if (CodePageName(1250) == "windows-1250" && QStringDecoder("windows-1250").isValid())
    QTest::newRow("Central European") << QByteArray("\x9A\xE8") << 1250 << QStringLiteral("šč") << false;
}

void TestTextViewer::chosenCodePage()
{
  QFETCH(QByteArray, bytes);
  QFETCH(int, chosen);
  const TTextFileContent c = LoadTextFile(Write("chosen.txt", bytes), chosen);
  QVERIFY(c.Ok);
  QTEST(c.Text, "text");
  QTEST(c.FellBack, "fellBack");
  // After a fallback the reported code page is cpAnsi. Otherwise it is exactly the number that was
  // chosen, for example 1250 in the Central European row.
  QCOMPARE(c.CodePage, c.FellBack ? cpAnsi : chosen);
}

void TestTextViewer::loadingDropsZerosAndUnifiesLineEnds()
{
  // Stray zero bytes in an 8-bit log must not make it look like UTF-16.
  const QByteArray bytes("line\0 one\r\nline two\rline\0\0 three\n", 34);
  const TTextFileContent c = LoadTextFile(Write("zeros.txt", bytes), cpAutomatic);
  QVERIFY(c.Ok);
  QCOMPARE(c.Text, QStringLiteral("line one\nline two\nline three\n"));
  // Zeros of UTF-16 are no stray zeros: they must survive until decoding.
  QCOMPARE(LoadTextFile(Write("u16.txt", QByteArray("a\0\0\0b\0", 6)), cpAutomatic).Text, QStringLiteral("ab"));
}

void TestTextViewer::missingFile()
{
  // Loading a file that was never written must report failure through Ok and Error and leave Text
  // empty.
  const TTextFileContent c = LoadTextFile(FDir.filePath("nope.log"), cpAutomatic);
  QVERIFY(!c.Ok);
  QVERIFY(!c.Error.isEmpty());
  QVERIFY(c.Text.isEmpty());
}

void TestTextViewer::codePageList()
{
  // Every listed code page must decode plain ASCII, and the four basic code pages must be present.
  // The names must also already be in case-insensitive order.
  const QList<TCodePage> list = AvailableCodePages();
  QStringList names;
  for (const TCodePage& cp : list) {
    names << cp.Name;
    QString text;
    QVERIFY2(DecodeText("abc", cp.Number, text), qPrintable(cp.Name));
  }
  for (int needed : {cpAnsi, cpUtf8, cpUtf16LE, cpUtf16BE})
    QVERIFY(std::any_of(list.begin(), list.end(), [&](const TCodePage& c) { return c.Number == needed; }));
  QStringList sorted = names;
  // Sorting a copy with the same comparison and comparing it to the original proves that the list
  // arrives sorted.
  std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  QCOMPARE(names, sorted);
}

void TestTextViewer::logNavigation_data()
{
  QTest::addColumn<QString>("marker");
  QTest::addColumn<int>("startLine"); // caret at the start of this 0-based line
  QTest::addColumn<bool>("down");
  QTest::addColumn<QList<int>>("lines"); // lines of the successive jumps; -1: not found
  const QString section = QStringLiteral("SvRestore");
  const QString error = QStringLiteral("  *** ");
  // Sections start on lines 0, 8 and 16; errors are on lines 4, 12 and 14. "svrestore-test" on
  // line 3 and "Grüße ***.jpg" on line 13 must not count.
  // A marker at the caret counts: the caret is not yet past it.
  QTest::newRow("next section from the top") << section << 0 << true << QList<int>{0, 8, 16, -1};
  QTest::newRow("next section from inside the first") << section << 1 << true << QList<int>{8, 16, -1};
  QTest::newRow("previous section from the end") << section << 19 << false << QList<int>{16, 8, 0, -1};
  QTest::newRow("next error") << error << 0 << true << QList<int>{4, 12, 14, -1};
  QTest::newRow("previous error from the middle") << error << 13 << false << QList<int>{12, 4, -1};
}

void TestTextViewer::logNavigation()
{
  QFETCH(QString, marker);
  QFETCH(int, startLine);
  QFETCH(bool, down);
  QFETCH(QList<int>, lines);
  // The caret is an empty selection at column 0. After each hit the selection becomes the match,
  // so the next call starts past it, as it would after a jump in the viewer.
  TTextPos selStart{startLine, 0};
  TTextPos selEnd = selStart;
  for (int expected : lines) {
    const TTextMatch j = JumpToMarker(FLogStore, marker, selStart, selEnd, down);
    if (expected < 0) {
      QVERIFY(!j.Found);
      // A failed jump leaves an empty selection at the start of the last line when going down, or
      // at the default position (0, 0) when going up.
      QCOMPARE(j.Start, (down ? TTextPos{FLogStore.LineCount() - 1, 0} : TTextPos{}));
      QCOMPARE(j.End, j.Start);
      break;
    }
    QVERIFY2(j.Found, qPrintable(QString::number(expected)));
    QCOMPARE(j.Start.Line, expected);
    // The matched text must equal the marker exactly, including the two leading blanks of the
    // error marker.
    QCOMPARE(FLogStore.Text(j.Start, j.End), marker);
    selStart = j.Start;
    selEnd = j.End;
  }
}

void TestTextViewer::logWithoutMarkers()
{
  // Three lines with no final newline give a last line index of 2, which is where a failed
  // downward jump has to end.
  const TTextStore text = TTextStore::FromText(QStringLiteral("first\nsecond\nthird"));
  const TTextMatch up = JumpToMarker(text, QStringLiteral("SvRestore"), {1, 2}, {1, 2}, false);
  QVERIFY(!up.Found);
  QCOMPARE(up.Start, TTextPos{});
  const TTextMatch down = JumpToMarker(text, QStringLiteral("SvRestore"), {}, {}, true);
  QVERIFY(!down.Found);
  QCOMPARE(down.Start, TTextPos({2, 0}));
}

void TestTextViewer::search_data()
{
  QTest::addColumn<QString>("what");
  QTest::addColumn<int>("fromLine");
  QTest::addColumn<bool>("down");
  QTest::addColumn<bool>("matchCase");
  QTest::addColumn<bool>("wholeWord");
  QTest::addColumn<int>("line"); // -1: not found
  QTest::newRow("down, any case") << "svrestore" << 1 << true << false << false << 3;
  QTest::newRow("down, matching case") << "svrestore" << 4 << true << true << false << -1;
  QTest::newRow("up, any case") << "SVRESTORE" << 8 << false << false << false << 3;
  QTest::newRow("part of a word") << "restore" << 0 << true << false << false << 0;
  QTest::newRow("whole word skips parts of words") << "restore" << 0 << true << false << true << 2;
  QTest::newRow("whole word up skips \"errors\"") << "error" << 19 << false << false << true << 14;
  QTest::newRow("non-ASCII") << "GRÜSSE" << 0 << true << false << false << -1;
  QTest::newRow("non-ASCII, case folded") << "grüße" << 0 << true << false << false << 13;
  QTest::newRow("not in the text") << "password" << 0 << true << false << false << -1;
}

void TestTextViewer::search()
{
  QFETCH(QString, what);
  QFETCH(int, fromLine);
  TFindOptions o;
  QFETCH(bool, down);
  QFETCH(bool, matchCase);
  QFETCH(bool, wholeWord);
  o.Down = down;
  o.MatchCase = matchCase;
  o.WholeWord = wholeWord;
  // FindInText works on character offsets in FLog. LineStart and LineOfPosition convert between
  // offsets and line numbers, so its result can be compared by line.
  const qsizetype from = LineStart(FLog, fromLine);
  // Passing from as both selection start and selection end makes an empty selection at the start
  // of the line.
  const qsizetype pos = FindInText(FLog, what, from, from, o);
  QFETCH(int, line);
  QCOMPARE(pos < 0 ? -1 : LineOfPosition(FLog, pos), line);
  // Searching the viewer's text a piece at a time finds the same.
  const TTextMatch m = FindInStore(FLogStore, what, {fromLine, 0}, {fromLine, 0}, o);
  QCOMPARE(m.Found ? int(m.Start.Line) : -1, line);
  if (m.Found)
    QCOMPARE(FLogStore.Text(m.Start, m.End).compare(what, o.MatchCase ? Qt::CaseSensitive : Qt::CaseInsensitive), 0);
}

void TestTextViewer::breakPrintLine_data()
{
  QTest::addColumn<QString>("line");
  QTest::addColumn<int>("width"); // characters that fit
  QTest::addColumn<QStringList>("parts");
  QTest::newRow("fits") << "short line" << 20 << QStringList{"short line"};
  // At width 10, "one two " (8 characters) is the longest piece that ends after a blank.
  // Continuation pieces start with "* ", and that prefix counts against the width: "* three " is 8
  // characters.
  QTest::newRow("after the last blank") << "one two three four" << 10 << QStringList{"one two ", "* three ", "* four"};
  QTest::newRow("after a path separator") << "/home/anna/Documents/report.docx" << 16
                                          << QStringList{"/home/anna/", "* Documents/", "* report.docx"};
  // At width 9, the first piece ends after the backslash and the second after the closing brace.
  // "* data{x}" fills the width exactly.
  QTest::newRow("after a backslash or brace") << "C:\\data{x}yz" << 9 << QStringList{"C:\\", "* data{x}", "* yz"};
  // With no blank or separator to break at, the line is cut at the width, and each continuation
  // has room for only two characters after its "* ".
  QTest::newRow("no place to break") << "abcdefghij" << 4 << QStringList{"abcd", "* ef", "* gh", "* ij"};
}

void TestTextViewer::breakPrintLine()
{
  QFETCH(QString, line);
  QFETCH(int, width);
  // BreakPrintLine only asks the predicate whether a piece fits. Counting characters here makes
  // each width an exact number.
  const auto fits = [width](const QString& s) { return s.size() <= width; };
  const QStringList parts = BreakPrintLine(line, fits);
  QTEST(parts, "parts");
  for (const QString& p : parts)
    QVERIFY(fits(p));
}

void TestTextViewer::printPages()
{
  TPrintGeometry g; // 2000 x 2900, margins 200/150/100/150
  g.LineHeight = PrintFontHeight(10);
  QCOMPARE(g.LineHeight, 35);
  // Consecutive printed lines are one line height plus kPrintLineGap apart.
  const int step = g.LineHeight + kPrintLineGap;
  // The body starts below the top margin, then two line steps for the header, then
  // kPrintHeaderGap.
  const int bodyTop = g.TopMargin + 2 * step + kPrintHeaderGap;
  // This counts how many line steps fit between bodyTop and the point where a line's bottom would
  // pass the bottom margin. The +1 counts the line at bodyTop itself.
  const int perPage = (g.PaperHeight - g.BottomMargin - bodyTop - g.LineHeight) / step + 1;
  QStringList lines;
  for (int i = 0; i < perPage; ++i)
    lines << QStringLiteral("line %1").arg(i);
  // This extra line both overflows the first page and is longer than 20 characters. It therefore
  // prints as two lines on page 2, the second of them starting with "* ".
  lines << QStringLiteral("a long line that breaks into two");
  const auto fits = [](const QString& s) { return s.size() <= 20; };
  const QList<TPrintPage> pages = LayoutPrintPages(lines, g, fits);
  QCOMPARE(pages.size(), 2);
  QCOMPARE(pages.at(0).Lines.size(), perPage);
  QCOMPARE(pages.at(0).Lines.first().Y, bodyTop);
  QVERIFY(pages.at(0).Lines.last().Y + g.LineHeight <= g.PaperHeight - g.BottomMargin);
  QCOMPARE(pages.at(1).Number, 2);
  QCOMPARE(pages.at(1).Lines.size(), 2);
  QCOMPARE(pages.at(1).Lines.at(1).Text, QStringLiteral("* breaks into two"));
  // Page 2 starts again at bodyTop, so its second line sits one step below that.
  QCOMPARE(pages.at(1).Lines.at(1).Y, bodyTop + step);

  // A page too small for any line still takes one, so printing ends.
  TPrintGeometry tiny = g;
  // A 300-unit page leaves no room below the header. Each page still takes one line, so three
  // lines make three pages.
  tiny.PaperHeight = 300;
  QCOMPARE(LayoutPrintPages({"a", "b", "c"}, tiny, fits).size(), 3);

  // Over 100 characters of path before the file name. PrintFileLine must shorten it to at most 80
  // characters and keep the file name at the end.
  const QString longName = QStringLiteral("/home/anna/") + QString(100, u'x') + QStringLiteral("/logs/SvRestore.log");
  QVERIFY(PrintFileLine(longName).size() <= 80);
  QVERIFY(PrintFileLine(longName).endsWith(QStringLiteral("/SvRestore.log")));
}

void TestTextViewer::piecesCutNoCharacter_data()
{
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<int>("codePage");
  QTest::addColumn<QString>("text");
  // ü and ß take two bytes in UTF-8. U+1F600 takes four bytes in UTF-8 and a surrogate pair in
  // UTF-16, so small pieces will end inside it.
  const QString mixed = QStringLiteral("Grüße \U0001F600 ok\nline two\n");
  QTest::newRow("UTF-8 with mark, two- and four-byte characters")
    << QByteArray("\xEF\xBB\xBF") + mixed.toUtf8() << int(cpUtf8) << mixed;
  QStringEncoder le(QStringConverter::Utf16LE);
  const QByteArray u16 = le(mixed);
  QTest::newRow("UTF-16 without mark, surrogate pair") << u16 << int(cpUtf16LE) << mixed;
  // The 14 bytes are counted by hand because of the zero. The blank line between the two CR LF
  // pairs survives, and the final lone CR becomes the last newline.
  QTest::newRow("CR LF and lone CR, NUL dropped")
    << QByteArray("a\r\nb\rc\0d\r\n\r\ne\r", 14) << int(cpAnsi) << QStringLiteral("a\nb\ncd\n\ne\n");
  QTest::newRow("code page 1252") << QByteArray("\x80 caf\xe9\r\n") << int(cpAnsi) << QStringLiteral("€ café\n");
}

void TestTextViewer::piecesCutNoCharacter()
{
  QFETCH(QByteArray, bytes);
  QFETCH(int, codePage);
  QFETCH(QString, text);
  // Every piece size, so that some piece ends inside each character and each line end.
  for (qsizetype piece = 1; piece <= bytes.size(); ++piece) {
    // Each size gets a fresh TTextChunks, so no decoding state carries over from the previous
    // size.
    TTextChunks chunks(bytes, codePage);
    QString joined;
    // The guard stops after 1000 calls, so if Next stopped making progress the comparison fails
    // instead of the loop never ending.
    int guard = 0;
    while (!chunks.AtEnd() && ++guard < 1000)
      joined += chunks.Next(piece);
    QVERIFY2(joined == text, qPrintable(QStringLiteral("pieces of %1 bytes: ").arg(piece) + joined));
  }
  // Loading the whole file at once must give the same text as the pieces.
  const TTextFileContent c = LoadTextFile(Write("pieces.txt", bytes), codePage);
  QCOMPARE(c.Text, text);
}

void TestTextViewer::saveOnlyWhileUnchanged_data()
{
  QTest::addColumn<QByteArray>("change"); // done to the file after it was read
  QTest::addColumn<int>("result");
  QTest::newRow("unchanged: saved") << QByteArray() << int(tsSaved);
  QTest::newRow("a line appended: not written") << QByteArray("append") << int(tsChanged);
  QTest::newRow("removed: not made again") << QByteArray("remove") << int(tsChanged);
  QTest::newRow("rewritten, same size, later: not written") << QByteArray("rewrite") << int(tsChanged);
}

void TestTextViewer::saveOnlyWhileUnchanged()
{
  QFETCH(QByteArray, change);
  QFETCH(int, result);
  const QString name = Write("run.log", "first\nsecond\n");
  const TTextFileContent c = LoadTextFile(name, cpAutomatic);
  QVERIFY(c.Ok);
  // After a successful save, the file holds a UTF-8 mark followed by the new text.
  QByteArray expected = "\xEF\xBB\xBF"
                        "first\n";
  // Appending changes the size, so the stamp taken at load time no longer matches and the save
  // must leave the file as it is.
  if (change == "append") {
    QFile f(name);
    QVERIFY(f.open(QIODevice::Append));
    f.write("third\n");
    expected = "first\nsecond\nthird\n";
  } else if (change == "remove") {
    QVERIFY(QFile::remove(name));
  } else if (change == "rewrite") {
    QFile f(name);
    QVERIFY(f.open(QIODevice::ReadWrite));
    f.write("FIRST\n");
    f.flush();
    f.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    expected = "FIRST\nsecond\n";
  }
  TFileStamp written;
  QString error;
  // c.Stamp comes from the load. SaveTextIfUnchanged compares it with the file as it is now and
  // reports the outcome as a tsSaved or tsChanged value.
  QCOMPARE(int(SaveTextIfUnchanged(name, c.Stamp, "first\n", &written, &error)), result);
  if (change == "remove") {
    QVERIFY(!QFileInfo::exists(name));
    return;
  }
  QCOMPARE(ReadAll(name), expected);
  // After a save, the returned stamp must equal a fresh FileStampOf of the file.
  if (result == tsSaved)
    QCOMPARE(written, FileStampOf(name));
  // No temporary file is left beside it.
  QCOMPARE(QDir(FDir.path()).entryList({"run.log*"}, QDir::Files | QDir::Hidden), QStringList{"run.log"});
}

QTEST_GUILESS_MAIN(TestTextViewer)
#include "tst_textviewer.moc"
