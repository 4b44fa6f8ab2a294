// The viewer's text store, its search a piece at a time, and the caret's moves: the text read
// must be the file's in every encoding, and positions, ranges and matches must be those of the
// whole decoded text.

#include "TestSupport.h"
#include "dialogs/TextSearch.h"
#include "dialogs/TextSelection.h"
#include "dialogs/TextStore.h"
#include "foundation/Cp1252.h"

#include <QStringEncoder>
#include <QTest>

namespace {
// Line ends of every kind, a tab, characters outside the BMP and letters of code page 1252.
const QString kText = QStringLiteral("Grüße, Frédéric\t5 €\n\U0001F600 smile \U0001F600\n\nlast line – ok");
// The same without the characters that code page 1252 has not.
const QString kAnsiText = QString(kText).replace(QStringLiteral("\U0001F600"), QStringLiteral("?"));

// Turns `text` into the bytes of a file in `codePage`: code page 1252 via StringToCp1252, UTF-16
// LE for cpUtf16LE, and UTF-8 for any other value. No byte-order mark is written, so rows that
// need one prepend it themselves.
QByteArray Encoded(const QString& text, int codePage)
{
  if (codePage == cpAnsi) {
    QByteArray out;
    StringToCp1252(text, out);
    return out;
  }
  QStringEncoder enc(codePage == cpUtf16LE ? QStringConverter::Utf16LE : QStringConverter::Utf8);
  return enc(text);
}

// The offset of a position in `text`, lines ending with "\n".
qsizetype Offset(const QString& text, TTextPos pos)
{
  // Columns are not clamped here, so a column past the line's end would run into the next line;
  // ranges() clamps before calling.
  return LineStart(text, int(pos.Line)) + pos.Column;
}
} // namespace

// Each `_data` slot fills rows that QTest feeds, one at a time, to the slot of the same name
// without the suffix.
class TestTextStore : public QObject {
  Q_OBJECT
private slots:
  void lines_data();
  void lines();
  void ranges_data();
  void ranges();
  void searchInPieces_data();
  void searchInPieces();
  void caretMoves_data();
  void caretMoves();
  void selectedPart_data();
  void selectedPart();
  void wordAt_data();
  void wordAt();
};

void TestTextStore::lines_data()
{
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<int>("codePage");
  QTest::addColumn<QStringList>("lines");
  QTest::addColumn<int>("keptCodePage");
  QTest::addColumn<int>("keptBytes"); // the store holds the bytes once, not a decoded copy
  // An empty file still has one line, the empty one, and keeps its code page.
  QTest::newRow("empty file") << QByteArray() << int(cpUtf8) << QStringList{""} << int(cpUtf8) << 0;
  QTest::newRow("line ends: CR LF, CR, LF, trailing")
    << QByteArray("a\r\nb\rc\nd\n") << int(cpAnsi) << QStringList{"a", "b", "c", "d", ""} << int(cpAnsi) << 8;
  QTest::newRow("NULs dropped, also between CR and LF")
    << QByteArray("a\0b\r\0\nc\0", 8) << int(cpAnsi) << QStringList{"ab", "c"} << int(cpAnsi) << 4;
  QTest::newRow("CR CR LF is two line ends")
    << QByteArray("a\r\r\nb") << int(cpUtf8) << QStringList{"a", "", "b"} << int(cpUtf8) << 4;
  QTest::newRow("code page 1252 kept as 8-bit")
    << Encoded(kAnsiText, cpAnsi) << int(cpAnsi) << kAnsiText.split(u'\n') << int(cpAnsi) << int(kAnsiText.size());
  // The three-byte mark is not kept: the expected size is that of the text's UTF-8 alone.
  QTest::newRow("UTF-8 without its mark") << QByteArray("\xEF\xBB\xBF") + kText.toUtf8() << int(cpUtf8)
                                          << kText.split(u'\n') << int(cpUtf8) << int(kText.toUtf8().size());
  // A UTF-16 file with its mark and CR LF line ends; the store reports cpUtf8 and the UTF-8 size
  // of the text with single line ends.
  QByteArray u16 = QByteArray("\xFF\xFE") + Encoded(QString(kText).replace(u'\n', QStringLiteral("\r\n")), cpUtf16LE);
  QTest::newRow("UTF-16 turned into UTF-8")
    << u16 << int(cpUtf16LE) << kText.split(u'\n') << int(cpUtf8) << int(kText.toUtf8().size());
}

void TestTextStore::lines()
{
  QFETCH(QByteArray, bytes);
  QFETCH(int, codePage);
  QFETCH(QStringList, lines);
  const TTextStore store(bytes, codePage);
  QCOMPARE(store.LineCount(), lines.size());
  for (int i = 0; i < lines.size(); ++i)
    QCOMPARE(store.Line(i), lines.at(i));
  QCOMPARE(store.Text(), lines.join(u'\n'));
  // The expected value is the two lines starting at index 1 joined by "\n"; for the one-line empty
  // file it is the empty string.
  QCOMPARE(store.Lines(1, 2), lines.mid(1, 2).join(u'\n'));
  QTEST(store.CodePage(), "keptCodePage");
  QTEST(int(store.ByteSize()), "keptBytes");
  // Each tab is counted as eight columns, a lower bound only. For example, kText's first line has
  // 19 characters, one of them a tab, giving 26.
  qsizetype widest = 0;
  for (const QString& l : lines)
    widest = std::max(widest, l.size() + 7 * l.count(u'\t'));
  QVERIFY(store.WidestLine() >= widest);
  // An index one past the last line gives an empty string.
  QVERIFY(store.Line(lines.size()).isEmpty());
}

void TestTextStore::ranges_data()
{
  QTest::addColumn<int>("codePage");
  QTest::addColumn<TTextPos>("from");
  QTest::addColumn<TTextPos>("to");
  // Every range runs against all three encodings; the row name starts with the encoding.
  for (int cp : {int(cpAnsi), int(cpUtf8), int(cpUtf16LE)}) {
    const QByteArray name = cp == cpAnsi ? "1252" : cp == cpUtf8 ? "UTF-8" : "UTF-16";
    QTest::newRow(name + ", inside a line") << cp << TTextPos{0, 2} << TTextPos{0, 7};
    QTest::newRow(name + ", across lines") << cp << TTextPos{0, 7} << TTextPos{3, 4};
    QTest::newRow(name + ", whole lines") << cp << TTextPos{1, 0} << TTextPos{3, 0};
    // {3, 14} is the end of "last line – ok", 14 columns, so this is the whole text.
    QTest::newRow(name + ", the whole text") << cp << TTextPos{} << TTextPos{3, 14};
    QTest::newRow(name + ", the empty line's end") << cp << TTextPos{2, 0} << TTextPos{3, 0};
    QTest::newRow(name + ", reversed") << cp << TTextPos{3, 2} << TTextPos{1, 3};
    QTest::newRow(name + ", column beyond the line") << cp << TTextPos{0, 99} << TTextPos{1, 2};
  }
}

void TestTextStore::ranges()
{
  QFETCH(int, codePage);
  QFETCH(TTextPos, from);
  QFETCH(TTextPos, to);
  const QString text = codePage == cpAnsi ? kAnsiText : kText;
  const TTextStore store(Encoded(text, codePage), codePage);
  QCOMPARE(store.Text(), text);
  // std::min and std::max need TTextPos to be ordered; only the start column is clamped, because
  // every `to` column lies inside its line.
  TTextPos a = std::min(from, to);
  TTextPos b = std::max(from, to);
  a.Column = std::min(a.Column, text.split(u'\n').at(a.Line).size());
  const qsizetype start = Offset(text, a);
  const qsizetype end = Offset(text, b);
  QCOMPARE(store.Text(from, to), text.mid(start, end - start));
  // Deleting the range writes the rest as UTF-8, whatever the file was.
  QCOMPARE(store.Utf8Without(from, to), (text.left(start) + text.mid(end)).toUtf8());
}

void TestTextStore::searchInPieces_data()
{
  QTest::addColumn<QString>("what");
  QTest::addColumn<bool>("matchCase");
  QTest::addColumn<bool>("wholeWord");
  // The leading blanks are part of the pattern.
  QTest::newRow("a marker") << QStringLiteral("  *** ") << true << false;
  QTest::newRow("any case") << QStringLiteral("error") << false << false;
  // Without case, "Error" is a whole word in the marker line, while "errors" is not.
  QTest::newRow("whole word") << QStringLiteral("error") << false << true;
  QTest::newRow("across a line end") << QStringLiteral("end\nnext") << true << false;
  QTest::newRow("nowhere") << QStringLiteral("absent") << true << false;
}

void TestTextStore::searchInPieces()
{
  // Some megabytes, so that the search goes through several pieces; every match must be the one
  // that searching the whole text finds.
  QString text;
  // Each line is 29 characters; the ü takes two bytes in UTF-8, so the line is 31 bytes with its
  // line end. 90000 lines give about 2.8 million bytes, past the 2 MiB checked below.
  for (int i = 0; i < 90000; ++i) {
    text += QStringLiteral("2026-12-13 line %1 ümlaut").arg(i, 6, 10, QLatin1Char('0'));
    // Marker lines come in pairs: 0 and 1, 9973 and 9974, and so on.
    if (i % 9973 == 0 || i % 9973 == 1)
      text += QStringLiteral("  *** Error: an errors end");
    // Farther apart than a piece, so that the nearest one can be at a piece's edge.
    text += i % 40000 == 0 ? QStringLiteral(" end\nnext") : QStringLiteral("\n");
  }
  const TTextStore store(text.toUtf8(), cpUtf8);
  QVERIFY(store.ByteSize() > 2 * (1 << 20));
  QFETCH(QString, what);
  TFindOptions o;
  QFETCH(bool, matchCase);
  QFETCH(bool, wholeWord);
  o.MatchCase = matchCase;
  o.WholeWord = wholeWord;
  // From both ends, and from where a piece of about a megabyte, searched down or up, ends right at
  // a match across a line end, or a line before or after it.
  QList<TTextPos> starts{TTextPos{}, store.End()};
  for (qsizetype match : {40000, 80000}) {
    // Line i is iteration i's line, so line match+1 starts with the "next" that completes the
    // match across the line end.
    const qsizetype next = store.LineByte(match + 1);
    // One edge is the line a piece before that byte, the other the line before the one a piece
    // after it. Column 12 lies inside the word "line".
    for (qsizetype edge : {store.LineAtByte(next - (1 << 20)), store.LineAtByte(next + (1 << 20)) - 1})
      for (qsizetype line : {edge - 1, edge, edge + 1})
        starts << TTextPos{line, 0} << TTextPos{line, 12};
  }
  int found = 0;
  for (bool down : {true, false}) {
    o.Down = down;
    for (TTextPos at : starts) {
      // Twice: from the start, and on from the match.
      for (int step = 0; step < 2; ++step) {
        // FindInText on the whole string is the reference each piecewise result must equal.
        const qsizetype offset = Offset(text, at);
        const qsizetype expected = FindInText(text, what, offset, offset, o);
        const TTextMatch m = FindInStore(store, what, at, at, o);
        QCOMPARE(m.Found, expected >= 0);
        if (!m.Found)
          break;
        ++found;
        QCOMPARE(Offset(text, m.Start), expected);
        // A match is as long as the pattern, in code units, in every row here.
        QCOMPARE(Offset(text, m.End), expected + what.size());
        // Going down continues from the match's end, going up from its start, so the second step
        // finds the next match rather than the same one.
        at = down ? m.End : m.Start;
      }
    }
  }
  // Every pattern but "absent" must be found at least once, and "absent" never.
  QCOMPARE(found > 0, what != QStringLiteral("absent"));
}

void TestTextStore::caretMoves_data()
{
  QTest::addColumn<QString>("move");
  QTest::addColumn<TTextPos>("from");
  QTest::addColumn<TTextPos>("to");
  // Lines: "ab \U0001F600 cd_e, f" / "" / "last"
  QTest::newRow("next char") << "next" << TTextPos{0, 0} << TTextPos{0, 1};
  // Columns 3 and 4 are the emoji's surrogate pair, so one step goes from 3 to 5.
  QTest::newRow("next char over a surrogate pair") << "next" << TTextPos{0, 3} << TTextPos{0, 5};
  QTest::newRow("previous char over a surrogate pair") << "prev" << TTextPos{0, 5} << TTextPos{0, 3};
  QTest::newRow("next char from a line end") << "next" << TTextPos{0, 13} << TTextPos{1, 0};
  QTest::newRow("previous char from a line start") << "prev" << TTextPos{2, 0} << TTextPos{1, 0};
  QTest::newRow("previous char at the start stays") << "prev" << TTextPos{0, 0} << TTextPos{0, 0};
  QTest::newRow("next char at the end stays") << "next" << TTextPos{2, 4} << TTextPos{2, 4};
  // The emoji is not a word letter: from "ab" the next word is "cd_e" at column 6.
  QTest::newRow("next word") << "nextWord" << TTextPos{0, 0} << TTextPos{0, 6};
  // "cd_e" is one word, so it goes on past ", " to "f" at column 12.
  QTest::newRow("next word: underscore is a word letter") << "nextWord" << TTextPos{0, 6} << TTextPos{0, 12};
  QTest::newRow("next word at a line end") << "nextWord" << TTextPos{0, 13} << TTextPos{1, 0};
  QTest::newRow("previous word") << "prevWord" << TTextPos{0, 12} << TTextPos{0, 6};
  // Column 8 is the underscore, inside "cd_e", which starts at 6.
  QTest::newRow("previous word from inside a word") << "prevWord" << TTextPos{0, 8} << TTextPos{0, 6};
  QTest::newRow("previous word from a line start") << "prevWord" << TTextPos{2, 0} << TTextPos{1, 0};
  // "last" has 4 columns, so 40 is clamped to 4 before stepping back to 3.
  QTest::newRow("a column beyond the line is clamped first") << "prev" << TTextPos{2, 40} << TTextPos{2, 3};
}

void TestTextStore::caretMoves()
{
  const TTextStore store = TTextStore::FromText(QStringLiteral("ab \U0001F600 cd_e, f\n\nlast"));
  QFETCH(QString, move);
  QFETCH(TTextPos, from);
  TTextPos to;
  // Any name not matched here is taken as "prevWord".
  if (move == "next")
    to = NextChar(store, from);
  else if (move == "prev")
    to = PrevChar(store, from);
  else if (move == "nextWord")
    to = NextWord(store, from);
  else
    to = PrevWord(store, from);
  QTEST(to, "to");
}

void TestTextStore::selectedPart_data()
{
  QTest::addColumn<TTextPos>("anchor");
  QTest::addColumn<TTextPos>("caret");
  QTest::addColumn<int>("line");
  QTest::addColumn<int>("from");
  QTest::addColumn<int>("to");
  QTest::addColumn<bool>("lineEnd");
  // Lines of 10 columns.
  QTest::newRow("no selection") << TTextPos{1, 3} << TTextPos{1, 3} << 1 << 0 << 0 << false;
  QTest::newRow("inside the line") << TTextPos{1, 3} << TTextPos{1, 6} << 1 << 3 << 6 << false;
  QTest::newRow("backwards") << TTextPos{1, 6} << TTextPos{1, 3} << 1 << 3 << 6 << false;
  QTest::newRow("first line of several") << TTextPos{1, 3} << TTextPos{4, 2} << 1 << 3 << 10 << true;
  QTest::newRow("a middle line") << TTextPos{4, 2} << TTextPos{1, 3} << 2 << 0 << 10 << true;
  QTest::newRow("last line of several") << TTextPos{1, 3} << TTextPos{4, 2} << 4 << 0 << 2 << false;
  QTest::newRow("a line outside") << TTextPos{1, 3} << TTextPos{4, 2} << 5 << 0 << 0 << false;
  QTest::newRow("ending at a line start") << TTextPos{1, 3} << TTextPos{2, 0} << 2 << 0 << 0 << false;
}

void TestTextStore::selectedPart()
{
  QFETCH(TTextPos, anchor);
  QFETCH(TTextPos, caret);
  QFETCH(int, line);
  // 10 is the length assumed for every line.
  const TLineSelection part = SelectedPart({anchor, caret}, line, 10);
  QTEST(int(part.From), "from");
  QTEST(int(part.To), "to");
  QTEST(part.LineEnd, "lineEnd");
}

void TestTextStore::wordAt_data()
{
  QTest::addColumn<TTextPos>("at");
  QTest::addColumn<QString>("word");
  QTest::newRow("inside a word") << TTextPos{0, 8} << "report_12";
  QTest::newRow("at the start of a word") << TTextPos{0, 5} << "report_12";
  // Column 19 is the line's end, after "docx", and the word before it is taken.
  QTest::newRow("after the last word of the line") << TTextPos{0, 19} << "docx";
  // Column 4 is the second of two blanks; only one blank comes back.
  QTest::newRow("on a blank") << TTextPos{0, 4} << " ";
  QTest::newRow("an empty line") << TTextPos{1, 0} << "";
}

void TestTextStore::wordAt()
{
  const TTextStore store = TTextStore::FromText(QStringLiteral("the  report_12.docx\n"));
  QFETCH(TTextPos, at);
  const TTextSelection s = WordAt(store, at);
  QTEST(store.Text(s.Start(), s.End()), "word");
}

// The store and search tests need no windows, so a non-GUI application runs them.
QTEST_GUILESS_MAIN(TestTextStore)
#include "tst_textstore.moc"
