/*
 * Tests TTextFilter on its own: how masks and expressions match names in each mode, how set text
 * is normalised when stored, how invalid text raises EFilterError, how a runaway expression
 * becomes an error for one name, and how settings are read from and written to ini data in both
 * the section form and the config form. Each test builds its filter with (true, true), which the
 * storedText rows show to be a file-name filter, sets the regular flag before the text and sets
 * the mode last.
 */
#include "filters/TextFilter.h"
#include "foundation/IniFileUtils.h"

#include <QTest>

// Lets TFilterMode be used as a type in the QTest data columns.
Q_DECLARE_METATYPE(TFilterMode)

class TestTextFilter : public QObject {
  Q_OBJECT
private slots:
  void matches_data();
  void matches();
  void storedText_data();
  void storedText();
  void invalidText_data();
  void invalidText();
  void runawayExpressionIsAnErrorForThatName_data();
  void runawayExpressionIsAnErrorForThatName();
  void readStored_data();
  void readStored();
  void writeAndReadBack();
};

// "*" is stored as "*.*", so it needs a dot and misses README, while "*." takes only names without
// an extension. Entries split at "|" are ORed, a leading "+" ANDs them and "!" negates one, and
// masks ignore case. Expressions are found anywhere in the name and ignore case beyond ASCII.
// Exclude inverts the result and off takes every name. Empty entries are skipped unless all of
// them are empty, which takes all.
void TestTextFilter::matches_data()
{
  QTest::addColumn<TFilterMode>("mode");
  QTest::addColumn<bool>("regular");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("expected");
  // The text is converted from UTF-8 so that the "ÄRGER" row keeps its umlaut.
  auto row = [](const char* tag, TFilterMode m, bool re, const char* t, const QString& n, bool e) {
    QTest::newRow(tag) << m << re << QString::fromUtf8(t) << n << e;
  };
  row("off takes what no mask would", fmOff, false, "*.txt", "a.doc", true);
  row("off takes what no expression would", fmOff, true, "^x", "a.doc", true);
  row("* is *.*: README without extension not included", fmInclude, false, "*", "README", false);
  row("* is *.*: a.txt included", fmInclude, false, "*", "a.txt", true);
  row("*. takes README", fmInclude, false, "*.", "README", true);
  row("*. does not take a.txt", fmInclude, false, "*.", "a.txt", false);
  row("*.txt|*. takes a.txt", fmInclude, false, "*.txt|*.", "a.txt", true);
  row("*.txt|*. takes README", fmInclude, false, "*.txt|*.", "README", true);
  row("*.txt|*. not b.doc", fmInclude, false, "*.txt|*.", "b.doc", false);
  row("AND with negation takes a.doc", fmInclude, false, "+*.doc|!~*", "a.doc", true);
  row("AND with negation drops ~a.doc", fmInclude, false, "+*.doc|!~*", "~a.doc", false);
  row("negated single mask takes others", fmInclude, false, "!*.tmp", "a.doc", true);
  row("negated single mask drops .tmp", fmInclude, false, "!*.tmp", "x.TMP", false);
  row("masks ignore case", fmInclude, false, "*.JPG", "photo.jpg", true);
  row("? is one character", fmInclude, false, "?.txt", "ab.txt", false);
  row("set", fmInclude, false, "[ab]*.txt", "b1.txt", true);
  row("negated set", fmInclude, false, "[!ab]*.txt", "b1.txt", false);
  row("exclude inverts masks", fmExclude, false, "*.tmp", "a.tmp", false);
  row("exclude keeps the others", fmExclude, false, "*.tmp", "a.doc", true);
  row("exclude inverts an expression: IMG dropped", fmExclude, true, "^img", "IMG_0001.jpg", false);
  row("exclude inverts an expression: a.png kept", fmExclude, true, "^img", "a.png", true);
  row("expression is found anywhere", fmInclude, true, "\\d{4}", "IMG_0001.jpg", true);
  row("expression ignores case beyond ASCII", fmInclude, true, "ÄRGER", QString::fromUtf8("ärger.txt"), true);
  row("regular flag: mask characters mean regex", fmInclude, true, "a.c", "abc", true);
  row("empty entry first does not take all", fmInclude, false, "|*.txt", "a.doc", false);
  row("empty entry last does not take dot files", fmInclude, false, "*.txt|", ".bashrc", false);
  row("only empty entries take all", fmInclude, false, "||", "a.doc", true);
}

void TestTextFilter::matches()
{
  QFETCH(TFilterMode, mode);
  QFETCH(bool, regular);
  QFETCH(QString, text);
  QFETCH(QString, name);
  QFETCH(bool, expected);
  TTextFilter f(true, true);
  f.SetRegular(regular);
  f.SetFilter(text);
  f.SetMode(mode);
  const TFilterMatch r = f.MatchesFilter(name);
  QCOMPARE(r.Result, expected ? TFilterMatch::mrMatch : TFilterMatch::mrNoMatch);
  // The error text must stay empty for every row, so none of them reaches the error result.
  QVERIFY(r.Error.isEmpty());
}

// For a file filter, each mask entry without a dot gets ".*" and a lone "*" becomes "*.*", while
// "+" and "!" stay in front: "!~*" becomes "!~*.*". Empty text is stored as "*" for masks and "."
// for expressions; a name filter and expressions keep the text as given.
void TestTextFilter::storedText_data()
{
  QTest::addColumn<bool>("fileFilter");
  QTest::addColumn<bool>("regular");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("stored");
  QTest::newRow("extension added") << true << false << "abc" << "abc.*";
  QTest::newRow("star becomes star.star") << true << false << "*" << "*.*";
  QTest::newRow("each entry, prefixes kept") << true << false << "+abc|!~*|*.txt" << "+abc.*|!~*.*|*.txt";
  QTest::newRow("trailing dot kept") << true << false << "*." << "*.";
  QTest::newRow("empty entries stay empty") << true << false << "a||b" << "a.*||b.*";
  QTest::newRow("empty text is star") << true << false << "" << "*";
  QTest::newRow("names, not file names") << false << false << "abc" << "abc";
  QTest::newRow("expression kept") << true << true << "^a.*b$" << "^a.*b$";
  QTest::newRow("empty expression is dot") << true << true << "" << ".";
}

void TestTextFilter::storedText()
{
  QFETCH(bool, fileFilter);
  QFETCH(bool, regular);
  QFETCH(QString, text);
  QFETCH(QString, stored);
  TTextFilter f(fileFilter, true);
  f.SetRegular(regular);
  f.SetFilter(text);
  QCOMPARE(f.Filter(), stored);
}

// The left column is the text the filter holds after the refused SetFilter: the default "*" or
// ".", not the text set before.
void TestTextFilter::invalidText_data()
{
  QTest::addColumn<bool>("regular");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("left");
  QTest::newRow("unclosed set") << false << "[a" << "Illegal mask!" << "*";
  QTest::newRow("one bad mask of several") << false << "*.txt|[z-a]" << "Illegal mask!" << "*";
  QTest::newRow("unbalanced parenthesis") << true << "(" << "Illegal regular expression!" << ".";
  QTest::newRow("nothing to repeat") << true << "*" << "Illegal regular expression!" << ".";
}

// A valid text is set first, so the checks show that the refused text resets it to the default
// while the mode and the regular flag stay; QFAIL catches a call that does not throw.
void TestTextFilter::invalidText()
{
  QFETCH(bool, regular);
  QFETCH(QString, text);
  QFETCH(QString, message);
  QFETCH(QString, left);
  TTextFilter f(true, true);
  f.SetRegular(regular);
  f.SetMode(fmExclude);
  f.SetFilter(regular ? QStringLiteral("^a") : QStringLiteral("*.doc"));
  try {
    f.SetFilter(text);
    QFAIL("no error raised");
  } catch (const EFilterError& e) {
    QCOMPARE(e.Message(), message);
  }
  QCOMPARE(f.Filter(), left);
  QCOMPARE(f.Mode(), fmExclude);
  QCOMPARE(f.Regular(), regular);
}

void TestTextFilter::runawayExpressionIsAnErrorForThatName_data()
{
  QTest::addColumn<QString>("pattern");
  QTest::addColumn<QString>("name");
  // 255 characters, failing only at the end, so that every way of splitting the run is tried.
  QTest::newRow("nested plus") << "(a+)+$" << QString(254, QLatin1Char('a')) + QLatin1Char('!');
  QTest::newRow("overlapping alternatives") << "(a|aa)*b" << QString(253, QLatin1Char('a')) + QStringLiteral("cb");
}

// These names give an error rather than an answer, and exclude mode does not invert it: the result
// is mrError in both modes, the name is not taken, and the error text names it.
void TestTextFilter::runawayExpressionIsAnErrorForThatName()
{
  QFETCH(QString, pattern);
  QFETCH(QString, name);
  TTextFilter f(true, true);
  f.SetRegular(true);
  f.SetFilter(pattern);
  for (TFilterMode mode : {fmInclude, fmExclude}) {
    f.SetMode(mode);
    const TFilterMatch r = f.MatchesFilter(name);
    QCOMPARE(r.Result, TFilterMatch::mrError);
    QVERIFY(!r.Taken());
    QVERIFY2(r.Error.contains(name), qPrintable(r.Error));
  }
  // The same expression still decides the names it can: in exclude mode a name it misses is kept.
  QCOMPARE(f.MatchesFilter(QStringLiteral("xyz.txt")).Result, TFilterMatch::mrMatch);
  // Off takes every name, the runaway one included.
  f.SetMode(fmOff);
  QCOMPARE(f.MatchesFilter(name).Result, TFilterMatch::mrMatch);
}

// The config form keeps the regular flag in bit 3 of FilterMode: 9 = 8 + 1 is include with an
// expression and 10 = 8 + 2 exclude with one, while the section form has a separate Regular key. A
// missing mode, or a mode of 5, is off. A bad stored text switches the filter off, keeps the flag,
// leaves the default text and returns a message.
void TestTextFilter::readStored_data()
{
  QTest::addColumn<QString>("ini");
  QTest::addColumn<bool>("config"); // restore form: "FilterMode" with bit 3
  QTest::addColumn<TFilterMode>("mode");
  QTest::addColumn<bool>("regular");
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("error");
  QTest::newRow("config: 9 is include with expression")
      << "[Config]\nFilterMode=9\nFilter=^img\n" << true << fmInclude << true << "^img" << false;
  QTest::newRow("config: missing is off") << "[Config]\n" << true << fmOff << false << "*.*" << false;
  QTest::newRow("config: exclude masks") << "[Config]\nFilterMode=2\nFilter=*.tmp|~*\n" << true << fmExclude
                                         << false << "*.tmp|~*.*" << false;
  QTest::newRow("config: bad mask switches off")
      << "[Config]\nFilterMode=2\nFilter=[a\n" << true << fmOff << false << "*" << true;
  QTest::newRow("config: bad expression switches off")
      << "[Config]\nFilterMode=10\nFilter=(\n" << true << fmOff << true << "." << true;
  QTest::newRow("section: regular exclude")
      << "[FileFilter]\nRegular=1\nFilterMode=2\nFilter=\\d\n" << false << fmExclude << true << "\\d" << false;
  // Stored texts that stand for every name switch the filter off, in both forms and modes; a
  // file filter would otherwise keep "*.*" and leave out every name without an extension.
  auto everything = [](const char* tag, const char* ini, bool config, bool regular, const char* text) {
    QTest::newRow(tag) << QString::fromUtf8(ini) << config << fmOff << regular << QString::fromUtf8(text) << false;
  };
  everything("section: star.star", "[FileFilter]\nFilterMode=1\nFilter=*.*\n", false, false, "*.*");
  everything("section: star", "[FileFilter]\nFilterMode=1\nFilter=*\n", false, false, "*.*");
  everything("section: blanks around", "[FileFilter]\nFilterMode=1\nFilter=  *.*  \n", false, false, "*.*");
  everything("section: empty entries skipped", "[FileFilter]\nFilterMode=1\nFilter=|*.*|\n", false, false, "|*.*|");
  everything("section: nothing but empty entries", "[FileFilter]\nFilterMode=2\nFilter=|\n", false, false, "|");
  everything("section: AND of match-all", "[FileFilter]\nFilterMode=1\nFilter=+*|*.*\n", false, false, "+*.*|*.*");
  everything("section: expression dot", "[FileFilter]\nRegular=1\nFilterMode=1\nFilter=.\n", false, true, ".");
  everything("section: empty expression", "[FileFilter]\nRegular=1\nFilterMode=2\nFilter=\n", false, true, ".");
  everything("config: exclude star.star", "[Config]\nFilterMode=2\nFilter=*.*\n", true, false, "*.*");
  everything("config: star.star with the regular flag", "[Config]\nFilterMode=9\nFilter=*.*\n", true, true, ".");
  // A match-all entry beside a real mask, a negated one, or an expression that needs two
  // characters does not stand for every name, so these rows keep their mode.
  QTest::newRow("section: star.star beside a real mask kept")
      << "[FileFilter]\nFilterMode=1\nFilter=*.*|*.\n" << false << fmInclude << false << "*.*|*." << false;
  QTest::newRow("section: negated star.star kept")
      << "[FileFilter]\nFilterMode=1\nFilter=!*.*\n" << false << fmInclude << false << "!*.*" << false;
  QTest::newRow("config: star with a letter kept")
      << "[Config]\nFilterMode=1\nFilter=*a\n" << true << fmInclude << false << "*a.*" << false;
  QTest::newRow("section: expression matching any two kept")
      << "[FileFilter]\nRegular=1\nFilterMode=1\nFilter=..\n" << false << fmInclude << true << ".." << false;
  QTest::newRow("section: mode out of range is off")
      << "[FileFilter]\nFilterMode=5\nFilter=*.txt\n" << false << fmOff << false << "*.txt" << false;
}

void TestTextFilter::readStored()
{
  QFETCH(QString, ini);
  QFETCH(bool, config);
  QFETCH(TFilterMode, mode);
  QFETCH(bool, regular);
  QFETCH(QString, text);
  QFETCH(bool, error);
  TMemIniFile file;
  file.SetText(ini);
  TTextFilter f(true, true);
  const QString message = config ? ReadFilterConfig(file, QStringLiteral("Config"), f)
                                 : ReadFilterSection(file, QStringLiteral("FileFilter"), f);
  QCOMPARE(f.Mode(), mode);
  QCOMPARE(f.Regular(), regular);
  QCOMPARE(f.Filter(), text);
  // Each reader returns an error text, empty when the stored data could be used; only the bad-text
  // rows expect one.
  QCOMPARE(!message.isEmpty(), error);
}

// Writing both forms into one ini and reading each back must give the same exclude expression; the
// config form stores 10, exclude plus bit 3. "^a|b$" matches names that start with a or end with
// b, so exclude drops "ab" and keeps "ba".
void TestTextFilter::writeAndReadBack()
{
  TTextFilter f(true, true);
  f.SetRegular(true);
  f.SetFilter(QStringLiteral("^a|b$"));
  f.SetMode(fmExclude);
  TMemIniFile ini;
  WriteFilterConfig(ini, QStringLiteral("Config"), f);
  WriteFilterSection(ini, QStringLiteral("FileFilter"), f);
  QCOMPARE(ini.ReadInteger(QStringLiteral("Config"), QStringLiteral("FilterMode"), -1), 10);
  for (bool config : {true, false}) {
    TTextFilter g(true, true);
    const QString error = config ? ReadFilterConfig(ini, QStringLiteral("Config"), g)
                                 : ReadFilterSection(ini, QStringLiteral("FileFilter"), g);
    QVERIFY(error.isEmpty());
    QCOMPARE(g.Mode(), fmExclude);
    QCOMPARE(g.Regular(), true);
    QCOMPARE(g.Filter(), QStringLiteral("^a|b$"));
    QCOMPARE(g.MatchesFilter(QStringLiteral("ab")).Result, TFilterMatch::mrNoMatch);
    QCOMPARE(g.MatchesFilter(QStringLiteral("ba")).Result, TFilterMatch::mrMatch);
  }
}

// GUI-less main, since the text filter needs no widgets.
QTEST_GUILESS_MAIN(TestTextFilter)
#include "tst_textfilter.moc"
