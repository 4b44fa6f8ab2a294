// The preview's lines, what "Show directories" shows of them, the search and the summary.

#include "restore/PreviewModel.h"

#include <QTest>

namespace {

// A fixed English (US) locale makes dates and thousands separators come out the same on any
// machine.
const QLocale kLocale(QLocale::English, QLocale::UnitedStates);

void Add(TSelectedFolder& f, const QString& name, int64_t time, int64_t size)
{
  // The name serves both as the list key and as the copy info's name; the time is given in
  // seconds, paired with 0.
  f.Files.Append(name, TFileCopyInfo(name, {time, 0}, size));
}

// Kind, name and the count of headers: "H./sub:2", "F a|b.txt", "X old".
QStringList Shown(const TPreviewModel& m)
{
  QStringList out;
  for (int row = 0; row < m.VisibleCount(); ++row) {
    const TPreviewLine& l = m.VisibleLine(row);
    // Anything that is neither a header nor a file is written with "X ".
    if (l.Kind == plHeader)
      out << QStringLiteral("H%1:%2").arg(l.Name).arg(l.Count);
    else
      out << (l.Kind == plFile ? QStringLiteral("F ") : QStringLiteral("X ")) + l.Name;
  }
  return out;
}

TRestoreSelection WholeDirectory()
{
  TRestoreSelection s;
  s.Folders.resize(3);
  // An empty path is the top folder, shown below as the header "./".
  s.Folders[0].Path = QString();
  // The files are added out of time order (100, 300, 200), so the newest-first ordering becomes
  // visible.
  Add(s.Folders[0], "old|er.txt", 100, 10);
  Add(s.Folders[0], "new.doc", 300, 2048);
  Add(s.Folders[0], "mid.txt", 200, 1);
  s.Folders[1].Path = "empty";
  s.Folders[2].Path = "empty/deep";
  Add(s.Folders[2], "c.doc", 50, 5);
  return s;
}

} // namespace

// TDirDisplay must be a registered metatype to serve as a QTest data column.
Q_DECLARE_METATYPE(TDirDisplay)

class TestPreviewModel : public QObject {
  Q_OBJECT
private slots:
  void wholeDirectoryLines();
  void scheduleGroups();
  void columns();
  void dirDisplay_data();
  void dirDisplay();
  void search_data();
  void search();
  void summary_data();
  void summary();
  void countText_data();
  void countText();
};

void TestPreviewModel::wholeDirectoryLines()
{
  const TRestoreSelection s = WholeDirectory();
  // With the third argument false the files keep the order they were added in; with true, as
  // below, each folder's files are sorted by time, 300, 200 and then 100.
  const TPreviewModel listOrder = PreviewOfSelection(s, false, false, {}, kLocale);
  QCOMPARE(Shown(listOrder), (QStringList{"H./:3", "F old|er.txt", "F new.doc", "F mid.txt", "H./empty:0",
                                          "H./empty/deep:1", "F c.doc"}));
  // Include mode: newest first within each folder.
  const TPreviewModel newest = PreviewOfSelection(s, false, true, {}, kLocale);
  QCOMPARE(Shown(newest), (QStringList{"H./:3", "F new.doc", "F mid.txt", "F old|er.txt", "H./empty:0",
                                       "H./empty/deep:1", "F c.doc"}));
}

void TestPreviewModel::scheduleGroups()
{
  TRestoreSelection s;
  s.Folders.resize(1);
  Add(s.Folders[0], "docs/x.doc", 1, 1);
  Add(s.Folders[0], "docs/y.doc", 1, 1);
  Add(s.Folders[0], "a.txt", 1, 1);
  Add(s.Folders[0], "docs/z.doc", 1, 1);
  Add(s.Folders[0], "docs/sub/w", 1, 1);
  // With the second argument true the names are split at their last "/". A header starts whenever
  // a file's folder differs from the previous one's, so z.doc opens a second "./docs" group after
  // a.txt.
  const TPreviewModel m = PreviewOfSelection(s, true, false, {}, kLocale);
  // A new group whenever the folder changes, so "docs" heads two groups.
  QCOMPARE(Shown(m), (QStringList{"H./docs:2", "F x.doc", "F y.doc", "H./:1", "F a.txt", "H./docs:1", "F z.doc",
                                  "H./docs/sub:1", "F w"}));
}

void TestPreviewModel::columns()
{
  // The rows are 0 "./", 1 old|er.txt, 2 new.doc, 3 mid.txt, 4 "./empty" and 5 "./empty/deep".
  const TPreviewModel m = PreviewOfSelection(WholeDirectory(), false, false, {}, kLocale);
  // A "|" in a name stays in the name column; the date and size are their own.
  QCOMPARE(m.ColumnText(1, 0), QStringLiteral("old|er.txt"));
  QCOMPARE(m.ColumnText(1, 1), kLocale.toString(QDateTime::fromSecsSinceEpoch(100), QLocale::ShortFormat));
  QCOMPARE(m.ColumnText(1, 2), QStringLiteral("10 B"));
  // 2048 bytes are shown as "2.00 KiB", while the 10 bytes above stay "10 B".
  QCOMPARE(m.ColumnText(2, 2), QStringLiteral("2.00 KiB"));
  // Headers show their count instead of a date, and no size.
  QCOMPARE(m.ColumnText(0, 1), QStringLiteral("3 files"));
  QCOMPARE(m.ColumnText(4, 1), QStringLiteral("No files"));
  QCOMPARE(m.ColumnText(5, 1), QStringLiteral("1 file"));
  QCOMPARE(m.ColumnText(0, 2), QString());
  // A row out of range gives an empty string.
  QCOMPARE(m.ColumnText(99, 0), QString());

  for (const bool exclude : {false, true}) {
    TPreviewOptions o;
    o.Exclude = exclude;
    TPreviewModel x(o);
    // ddAll is chosen first, so the excluded line is visible as row 0; the Exclude option turns
    // its label into "not excluded".
    x.SetDirDisplay(ddAll);
    x.AddExcluded("skipped.tmp");
    QCOMPARE(x.ColumnText(0, 0), QStringLiteral("skipped.tmp"));
    QCOMPARE(x.ColumnText(0, 1), exclude ? QStringLiteral("not excluded") : QStringLiteral("excluded"));
  }
}

void TestPreviewModel::dirDisplay_data()
{
  QTest::addColumn<bool>("notEmpty"); // poNotEmpty
  QTest::addColumn<bool>("noDirSel"); // poNoDirSel
  // -1 means SetDirDisplay is never called, so the options alone decide.
  QTest::addColumn<int>("choose");    // -1: the initial choice
  QTest::addColumn<TDirDisplay>("display");
  QTest::addColumn<QStringList>("shown");
  const QStringList all{"H./:1", "F a", "X skipped", "H./empty:0", "H./sub:1", "F b"};
  const QStringList selected{"H./:1", "F a", "H./empty:0", "H./sub:1", "F b"};
  const QStringList notEmpty{"H./:1", "F a", "H./sub:1", "F b"};
  QTest::newRow("starts at only selected") << false << false << -1 << ddSelected << selected;
  QTest::newRow("poNotEmpty starts at only not empty") << true << false << -1 << ddNotEmpty << notEmpty;
  QTest::newRow("poNoDirSel: only not empty") << false << true << -1 << ddNotEmpty << notEmpty;
  QTest::newRow("all") << false << false << int(ddAll) << ddAll << all;
  QTest::newRow("only not empty") << false << false << int(ddNotEmpty) << ddNotEmpty << notEmpty;
  // NoDirSel forces ddNotEmpty even when ddAll is chosen.
  QTest::newRow("poNoDirSel keeps only not empty") << false << true << int(ddAll) << ddNotEmpty << notEmpty;
}

void TestPreviewModel::dirDisplay()
{
  QFETCH(bool, notEmpty);
  QFETCH(bool, noDirSel);
  QFETCH(int, choose);
  QFETCH(TDirDisplay, display);
  QFETCH(QStringList, shown);
  TPreviewOptions o;
  o.NotEmpty = notEmpty;
  o.NoDirSel = noDirSel;
  TPreviewModel m(o);
  m.AddHeader("./");
  m.AddFile("a", {}, 1);
  m.AddExcluded("skipped");
  m.AddHeader("./empty");
  m.AddHeader("./sub");
  m.AddFile("b", {}, 1);
  if (choose >= 0)
    m.SetDirDisplay(TDirDisplay(choose));
  QCOMPARE(m.DirDisplay(), display);
  QCOMPARE(Shown(m), shown);
}

void TestPreviewModel::search_data()
{
  QTest::addColumn<QStringList>("steps"); // "f:text" Find, "n:text" FindNext
  QTest::addColumn<QList<int>>("rows");
  // Rows: 0 "./", 1 report.doc, 2 "x|doc.txt", 3 notes.txt, 4 "./docs", 5 a.DOC
  QTest::newRow("a word is found anywhere, also in a folder")
    << QStringList{"f:doc", "n:doc", "n:doc", "n:doc", "n:doc", "n:doc", "f:doc"} << QList<int>{1, 2, 4, 5, -1, -1, 1};
  // "*.doc" is matched against the name only, so neither "x|doc.txt" nor "./docs" matches, while
  // "a.DOC" matches because case is ignored.
  QTest::newRow("a mask is used as it is, on the name")
    << QStringList{"f:*.doc", "n:*.doc", "n:*.doc"} << QList<int>{1, 5, -1};
  // The whole searched line joins its columns with "|", so a mask ending in "|1 B" matches only
  // report.doc, the file whose size is 1 B.
  QTest::newRow("a mask on the whole line") << QStringList{"f:*|1 B"} << QList<int>{1};
  QTest::newRow("case is ignored") << QStringList{"f:NOTES"} << QList<int>{3};
  // "[*]" is a glob for a literal "*", so only a header line, which begins with that character,
  // matches.
  QTest::newRow("the kind character counts") << QStringList{"f:[*]*"} << QList<int>{0};
  QTest::newRow("nothing") << QStringList{"f:zzz", "n:zzz"} << QList<int>{-1, -1};
  // FindNext with no Find before it starts at the top.
  QTest::newRow("find next without find starts at the top") << QStringList{"n:notes"} << QList<int>{3};
}

void TestPreviewModel::search()
{
  QFETCH(QStringList, steps);
  QFETCH(QList<int>, rows);
  TPreviewModel m({}, kLocale);
  m.AddHeader("./");
  m.AddFile("report.doc", {}, 1);
  m.AddFile("x|doc.txt", {}, 2);
  m.AddFile("notes.txt", {}, 3);
  m.AddHeader("./docs");
  m.AddFile("a.DOC", {}, 4);
  QList<int> got;
  for (const QString& step : steps)
    got << (step.startsWith(QLatin1String("f:")) ? m.Find(step.mid(2)) : m.FindNext(step.mid(2)));
  QCOMPARE(got, rows);
}

void TestPreviewModel::summary_data()
{
  QTest::addColumn<QList<qint64>>("sizes");
  QTest::addColumn<QDate>("upTo");
  QTest::addColumn<QString>("text");
  const QDate none;
  const QDate day(2026, 3, 10);
  // The expected date is formatted by the same locale, so the test does not depend on the format.
  const QString date = kLocale.toString(day, QLocale::ShortFormat);
  QTest::newRow("none") << QList<qint64>{} << none << "No files";
  QTest::newRow("one") << QList<qint64>{1536} << none << "1 file totaling 1.50 KiB";
  QTest::newRow("several") << QList<qint64>{10, 20, 30} << none << "3 files totaling 60 B";
  // When a day is given, "(≤ date)" is appended to the count and total.
  QTest::newRow("include mode names the day")
    << QList<qint64>{10, 20} << day << QStringLiteral("2 files totaling 30 B (\u2264 %1)").arg(date);
  QTest::newRow("none up to a day") << QList<qint64>{} << day << QStringLiteral("No files (\u2264 %1)").arg(date);
  // This builds 12345 sizes of zero; a count that large is written with separators.
  QTest::newRow("thousands") << QList<qint64>(12345, 0) << none << "12,345 files totaling 0 B";
}

void TestPreviewModel::summary()
{
  QFETCH(QList<qint64>, sizes);
  QFETCH(QDate, upTo);
  QFETCH(QString, text);
  TRestoreSelection s;
  s.Folders.resize(2);
  for (int i = 0; i < sizes.size(); ++i)
    Add(s.Folders[size_t(i % 2)], QString::number(i), 0, sizes[i]);
  QCOMPARE(PreviewSummary(s, upTo, kLocale), text);
}

void TestPreviewModel::countText_data()
{
  QTest::addColumn<qint64>("n");
  QTest::addColumn<QString>("text");
  QTest::newRow("0") << qint64(0) << "No files";
  QTest::newRow("1") << qint64(1) << "1 file";
  QTest::newRow("2") << qint64(2) << "2 files";
  // Separators start only at 10000, so 9999 is written without them.
  QTest::newRow("9999 without separators") << qint64(9999) << "9999 files";
  QTest::newRow("10000 with separators") << qint64(10000) << "10,000 files";
  QTest::newRow("millions") << qint64(1234567) << "1,234,567 files";
}

void TestPreviewModel::countText()
{
  QFETCH(qint64, n);
  QFETCH(QString, text);
  // CountText takes the text for zero, the text for one, and a plural pattern whose "%u" is
  // replaced by the count.
  QCOMPARE(CountText(n, "No files", "1 file", "%u files", kLocale), text);
}

QTEST_GUILESS_MAIN(TestPreviewModel)
#include "tst_previewmodel.moc"
