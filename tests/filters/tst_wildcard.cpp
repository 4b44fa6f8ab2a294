/*
 * Tests the wildcard matcher in three ways. A table of masks and names runs through TWildcardMask,
 * and each row checks validity and the match result together. A mask shape with many stars checks
 * that matching finishes on a long name. Random masks are compared with Python's fnmatch, run as a
 * separate process through RunTool. Each table row gives its outcome as 1, 0 or -1, so one column
 * drives both IsValid and Matches, while the free functions MatchesMask and IsValidMask serve
 * where no mask kind is passed.
 */
#include "TestSupport.h"
#include "filters/WildcardMatch.h"

#include <QRandomGenerator>
#include <QTest>

class TestWildcard : public QObject {
  Q_OBJECT
private slots:
  void match_data();
  void match();
  void longNamesStayLinear();
  void agreesWithPythonFnmatch();
};

void TestWildcard::match_data()
{
  QTest::addColumn<QString>("mask");
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("dirSearch");
  QTest::addColumn<int>("expected"); // 1 match, 0 no match, -1 invalid mask
  // Keeps each case on one line; the tag names the rule under test and appears in the failure
  // output.
  auto row = [](const char* tag, const QString& m, const QString& n, bool dir, int e) {
    QTest::newRow(tag) << m << n << dir << e;
  };
  row("star takes everything", "*", "README", false, 1);
  row("star takes nothing too", "a*", "a", false, 1);
  row("star.star needs a dot for a name", "*.*", "README", false, 0);
  // Only the directory-search kind lets a trailing ".*" also take a name without a dot; the next
  // rows show that abc.* then takes abc but not abcd, and that masks without that ending behave as
  // they do for names.
  row("star.star in a directory search takes dot-less names", "*.*", "README", true, 1);
  row("directory search: abc.* takes abc", "abc.*", "abc", true, 1);
  row("directory search: abc.* not abcd", "abc.*", "abcd", true, 0);
  row("directory search: other masks unchanged", "*.txt", "README", true, 0);
  row("name: abc.* not abc", "abc.*", "abc", false, 0);
  row("question mark is one character", "?.txt", "a.txt", false, 1);
  row("question mark is not zero characters", "?.txt", ".txt", false, 0);
  row("question mark is not two", "?.txt", "ab.txt", false, 0);
  // The name begins with one character outside the BMP, which a QString holds as two UTF-16 units,
  // so this row passes only if ? consumes both units as one character.
  row("question mark takes a character outside the BMP", "?.jpg", QString::fromUtf8("\xF0\x9F\x98\x80.jpg"), false, 1);
  row("case is ignored", "*.JPG", "photo.jpg", false, 1);
  row("case is ignored beyond ASCII", QString::fromUtf8("ÄRGER*"), QString::fromUtf8("ärger.txt"), false, 1);
  row("whole name: no prefix match", "a", "ab", false, 0);
  row("whole name: no suffix match", "b", "ab", false, 0);
  row("set", "[ab]*", "b1", false, 1);
  row("set misses", "[ab]*", "c1", false, 0);
  row("range", "file[0-9].txt", "file7.txt", false, 1);
  row("range misses", "file[0-9].txt", "fileX.txt", false, 0);
  row("range ignores case", "[A-C]x", "bx", false, 1);
  row("negated set", "[!~]*", "~tmp", false, 0);
  row("negated set takes others", "[!~]*", "tmp", false, 1);
  // A negated set still has to consume one character, so the empty name has nothing for it to
  // take.
  row("negated set is still one character", "[!a]", "", false, 0);
  row("bracket first in set is literal", "[]a]", "]", false, 1);
  row("hyphen last in set is literal", "[a-]", "-", false, 1);
  row("backslash is literal", "a\\b", "a\\b", false, 1);
  row("empty mask takes only the empty name", "", "", false, 1);
  row("empty mask, other name", "", "a", false, 0);
  // The name holds abc twice, so lining the mask's last abc up with the middle one leaves
  // characters over; only the final abc ends the name, and the match must come from trying again.
  row("star back-off over several tries", "*ab*abc", "xabyababcabc", false, 1);
  // Invalid masks match nothing, not even a name that spells the mask itself, because match()
  // expects Matches to be false whenever expected is -1.
  row("unclosed bracket", "[a", "[a", false, -1);
  // A ] right after [ counts as a member, as the row before shows, so this set is never closed.
  row("empty set is unclosed", "[]", "]", false, -1);
  row("reversed range", "[z-a]", "m", false, -1);
}

void TestWildcard::match()
{
  QFETCH(QString, mask);
  QFETCH(QString, name);
  QFETCH(bool, dirSearch);
  QFETCH(int, expected);
  // Both checks run on every row, so an invalid mask must report no match as well as being
  // invalid.
  const TWildcardMask m(mask, dirSearch ? TMaskKind::mkDirSearch : TMaskKind::mkName);
  QCOMPARE(m.IsValid(), expected >= 0);
  QCOMPARE(m.Matches(name), expected == 1);
}

void TestWildcard::longNamesStayLinear()
{
  // Shapes that take exponential time in a recursive matcher: many stars against a long name
  // that fails only at its end. The test finishes only if matching stays polynomial.
  const QString name = QString(254, QLatin1Char('a')) + QLatin1Char('c');
  // The name is 254 a's followed by a c. The final b never occurs, so every way of splitting the
  // name among the stars has to be ruled out before the call can return false.
  QVERIFY(!MatchesMask(QStringLiteral("*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b"), name));
  QVERIFY(MatchesMask(QStringLiteral("*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*c"), name));
  // Each ? takes exactly one character, so the stars keep the same freedom to split the name and
  // the mask still fails on its final b.
  QVERIFY(!MatchesMask(QStringLiteral("*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*b"), name));
}

void TestWildcard::agreesWithPythonFnmatch()
{
  // fnmatch of Python's standard library as the oracle, on lower-cased names (our matcher
  // ignores case), for random valid masks over an alphabet that reaches every rule.
  QRandomGenerator rng(20240611);
  // Masks use every special sign, so many random masks are invalid, for example unclosed sets; the
  // loop skips those and goes on until 3000 valid ones are kept.
  const QString maskChars = QStringLiteral("ab.*?[]!-");
  // Names contain upper-case letters and the signs ] ! and -, which sets treat specially, so
  // literal uses of them in names get covered as well.
  const QString nameChars = QStringLiteral("abAB.-]!");
  QStringList masks, names;
  QByteArray input;
  while (masks.size() < 3000) {
    QString m, n;
    // bounded excludes its upper limit, so masks have 1 to 8 characters and names have 0 to 8.
    for (int i = rng.bounded(1, 9); i > 0; --i)
      m += maskChars.at(rng.bounded(maskChars.size()));
    for (int i = rng.bounded(0, 9); i > 0; --i)
      n += nameChars.at(rng.bounded(nameChars.size()));
    // The comparison covers only masks that our matcher accepts.
    if (!IsValidMask(m))
      continue;
    masks << m;
    names << n;
    // Python gets the lower-cased name and fnmatchcase compares with case. MatchesMask gets the
    // original name, and masks hold only lower-case letters, so the two agree only if our matcher
    // really ignores case. Neither alphabet contains a tab or a newline, so each line splits back
    // into its pair without ambiguity.
    input += m.toUtf8() + '\t' + n.toLower().toUtf8() + '\n';
  }
  // The script prints 1 or 0 for each input line in order, so output line i answers pair i.
  const TToolResult r = RunTool(QStringLiteral("python3"),
                                {QStringLiteral("-c"), QStringLiteral("import sys,fnmatch\n"
                                                                      "for l in sys.stdin.read().splitlines():\n"
                                                                      "  m,n=l.split('\\t')\n"
                                                                      "  print(int(fnmatch.fnmatchcase(n,m)))\n")},
                                input);
  // Without python3 the test is skipped rather than failed.
  if (!r.Started)
    QSKIP("python3 is not installed");
  QCOMPARE(r.ExitCode, 0);
  // trimmed drops the final newline, so the split gives one entry per pair; the count is checked
  // next.
  const QList<QByteArray> results = r.Out.trimmed().split('\n');
  QCOMPARE(results.size(), masks.size());
  for (int i = 0; i < masks.size(); ++i)
    QVERIFY2(MatchesMask(masks[i], names[i]) == (results[i] == "1"),
             qPrintable(QStringLiteral("mask \"%1\", name \"%2\"").arg(masks[i], names[i])));
}

QTEST_GUILESS_MAIN(TestWildcard)
#include "tst_wildcard.moc"
