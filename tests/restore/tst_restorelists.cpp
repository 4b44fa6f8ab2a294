// The lists behind a restore: files by restored name, the zip page's transfer list, and the
// security-copy suffix that makes versions of one file share a name.

#include "restore/FileCopyList.h"
#include "restore/FileTransferList.h"
#include "restore/SecurityCopies.h"

#include <QTest>

namespace {

// Builds a TFileTime from whole seconds and a nanosecond part. With nsec defaulting to 0, At(3) is
// exactly three seconds.
TFileTime At(int64_t sec, int32_t nsec = 0)
{
  return {sec, nsec};
}

} // namespace

// Each slot ending in _data supplies the rows for the slot of the same name without that ending,
// which QTest runs once per row.
class TestRestoreLists : public QObject {
  Q_OBJECT
private slots:
  void newestVersionWins_data();
  void newestVersionWins();
  void namesAreCaseSensitive();
  void sortNewestFirstKeepsLookups();
  void transferListLookups();
  void transferListUpdateOnlyWhenLater();
  void transferListInvalidIndexes();
  void transferListKindsAndSorts();
  void securitySuffix_data();
  void securitySuffix();
};

// Each row adds versions of "a" in order; the listed source and the file not taken at each step.
void TestRestoreLists::newestVersionWins_data()
{
  QTest::addColumn<QList<qint64>>("times"); // in nanoseconds, one per version "v0", "v1", …
  QTest::addColumn<QString>("listed");
  QTest::addColumn<QString>("results"); // per step: a added, r replaced, k kept
  QTest::addColumn<QString>("others");  // per step after the first: the file that lost
  QTest::newRow("later replaces") << QList<qint64>{100, 200} << "v1"
                                  << "ar"
                                  << "v0";
  QTest::newRow("earlier is kept out") << QList<qint64>{200, 100} << "v0"
                                       << "ak"
                                       << "v1";
  QTest::newRow("equal times: first found stays") << QList<qint64>{100, 100, 100} << "v0"
                                                  << "akk"
                                                  << "v1,v2";
  QTest::newRow("nanoseconds count") << QList<qint64>{1000000000, 1000000001} << "v1"
                                     << "ar"
                                     << "v0";
  QTest::newRow("newest in the middle") << QList<qint64>{100, 300, 200} << "v1"
                                        << "ark"
                                        << "v0,v2";
}

void TestRestoreLists::newestVersionWins()
{
  QFETCH(QList<qint64>, times);
  QFETCH(QString, listed);
  QFETCH(QString, results);
  QFETCH(QString, others);
  TFileCopyList list;
  QString gotResults;
  QStringList gotOthers;
  // Every version is added under the one name "a", with the version's index as the third
  // constructor argument.
  for (int i = 0; i < times.size(); ++i) {
    TFileCopyInfo other;
    // Splits the nanosecond count into seconds and remainder. For example, 1000000001 becomes
    // At(1, 1) and 1000000000 becomes At(1, 0), so the "nanoseconds count" row differs only in the
    // nanosecond field.
    const TFileCopyInfo info(QStringLiteral("v%1").arg(i), At(times[i] / 1000000000, int32_t(times[i] % 1000000000)),
                             i);
    // When the result is not nwAdded, other receives the version that lost. On nwReplaced that is
    // the entry that was listed before; on nwKept it is the info just passed in ("earlier is kept
    // out" reports v1).
    const TFileCopyList::TNewest r = list.AddNewest(QStringLiteral("a"), info, &other);
    gotResults += r == TFileCopyList::nwAdded ? 'a' : r == TFileCopyList::nwReplaced ? 'r' : 'k';
    if (r != TFileCopyList::nwAdded)
      gotOthers << other.Source;
  }
  // Since all versions share one name, AddNewest must keep a single entry however many versions
  // arrive.
  QCOMPARE(list.Count(), 1);
  QCOMPARE(list.At(0).Info.Source, listed);
  QCOMPARE(gotResults, results);
  QCOMPARE(gotOthers.join(QLatin1Char(',')), others);
}

// "Report.txt" and "report.txt" must land in two entries. IndexOf finds only the exact spelling.
void TestRestoreLists::namesAreCaseSensitive()
{
  TFileCopyList list;
  QCOMPARE(list.AddNewest(QStringLiteral("Report.txt"), TFileCopyInfo(QStringLiteral("1"), At(1), 1)),
           TFileCopyList::nwAdded);
  QCOMPARE(list.AddNewest(QStringLiteral("report.txt"), TFileCopyInfo(QStringLiteral("2"), At(2), 1)),
           TFileCopyList::nwAdded);
  QCOMPARE(list.IndexOf(QStringLiteral("report.txt")), 1);
  QCOMPARE(list.IndexOf(QStringLiteral("REPORT.TXT")), -1);
  // Both entries were built with 1 as the third argument, and TotalSize adds them up to 2.
  QCOMPARE(list.TotalSize(), 2);
}

void TestRestoreLists::sortNewestFirstKeepsLookups()
{
  TFileCopyList list;
  // Append adds entries without the newest-version check that AddNewest makes.
  list.Append(QStringLiteral("old"), TFileCopyInfo(QStringLiteral("o"), At(1), 0));
  list.Append(QStringLiteral("new"), TFileCopyInfo(QStringLiteral("n"), At(3), 0));
  list.Append(QStringLiteral("tie1"), TFileCopyInfo(QStringLiteral("t1"), At(2), 0));
  list.Append(QStringLiteral("tie2"), TFileCopyInfo(QStringLiteral("t2"), At(2), 0));
  list.SortByTimeDescending();
  QStringList order;
  for (const TFileCopyList::TEntry& e : list)
    order << e.Name;
  // The two entries tied at time 2 keep the order in which they were appended, so the sort must
  // not reorder equal times.
  QCOMPARE(order, (QStringList{"new", "tie1", "tie2", "old"}));
  // After sorting, IndexOf reports the new positions ("old" moved from 0 to 3), so the name lookup
  // has to be rebuilt or kept in step by the sort.
  QCOMPARE(list.IndexOf(QStringLiteral("old")), 3);
  // A later version replaces the entry where it now stands, at index 3, without moving it.
  QCOMPARE(list.AddNewest(QStringLiteral("old"), TFileCopyInfo(QStringLiteral("o2"), At(9), 0)),
           TFileCopyList::nwReplaced);
  QCOMPARE(list.At(3).Info.Source, QStringLiteral("o2"));
}

void TestRestoreLists::transferListLookups()
{
  TFileTransferList l;
  // AddItem returns the index of the new entry. Entry 2 repeats entry 0's source and destination,
  // so lookups must prefer the earlier entry.
  QCOMPARE(l.AddItem("a", ftFile, "src/a", "dst/a", At(1), 0), 0);
  QCOMPARE(l.AddItem("A", ftFile, "src/A", "dst/A", At(1), 0), 1);
  QCOMPARE(l.AddItem("a2", ftFile, "src/a", "dst/a", At(1), 0), 2);
  // The first entry of a name, case-sensitive.
  QCOMPARE(l.IndexOfDestFile("dst/a"), 0);
  QCOMPARE(l.IndexOfDestFile("dst/A"), 1);
  QCOMPARE(l.IndexOfDestFile("DST/A"), -1);
  QCOMPARE(l.IndexOfSourceFile("src/A"), 1);
  QCOMPARE(l.IndexOfSourceFile("src/A", 1), -1); // only the first entry is searched
  // With a count of 2, both entries 0 and 1 are searched, so "src/A" is found at 1.
  QCOMPARE(l.IndexOfSourceFile("src/A", 2), 1);
  // A count of 0 searches no entry at all, even though "src/a" sits at index 0.
  QCOMPARE(l.IndexOfSourceFile("src/a", 0), -1);
  QCOMPARE(l.Item(0).FName, QStringLiteral("a"));
  // Removing moves the later entries up, and lookups follow.
  l.RemoveEntry(0);
  // After entry 0 goes, "a2", which shares the removed entry's paths, is found at its new index 1.
  QCOMPARE(l.IndexOfDestFile("dst/a"), 1);
  QCOMPARE(l.IndexOfSourceFile("src/a"), 1);
  QCOMPARE(l.Text(1), QStringLiteral("a2"));
  l.Clear();
  // Clear empties the lookups too, not only the entries.
  QCOMPARE(l.Count(), 0);
  QCOMPARE(l.IndexOfDestFile("dst/A"), -1);
}

void TestRestoreLists::transferListUpdateOnlyWhenLater()
{
  TFileTransferList l;
  // The long AddItem overload. The entry it makes is expected to read as selected after the
  // updates below.
  l.AddItem("x", ftFile, "run1/x", "x", At(100), 0, -1, 10, 5, false, false, false, true);
  TFileTransferUpdate u;
  u.Source = "run0/x";
  u.TimeStamp = At(100); // not later
  u.FSize = 7;
  // A time equal to the stored one is not later, so the whole update is ignored and the source
  // stays "run1/x".
  l.UpdateItem(0, u);
  QCOMPARE(l.Item(0).FSource, QStringLiteral("run1/x"));
  u.Source = "run2/x";
  u.TimeStamp = At(101);
  u.Encrypted = true;
  // A strictly later time takes the update's source, size and encryption flag, while the selection
  // stays as it was.
  l.UpdateItem(0, u);
  QCOMPARE(l.Item(0).FSource, QStringLiteral("run2/x"));
  QCOMPARE(l.Item(0).FSize, 7);
  QVERIFY(l.Item(0).Encrypted);
  QVERIFY(l.Item(0).IsSelected);
  QCOMPARE(l.IndexOfSourceFile("run2/x"), 0);
  // The source lookup follows the update: the replaced source is no longer found.
  QCOMPARE(l.IndexOfSourceFile("run1/x"), -1);
  l.UpdateItem(1, u); // beyond the end: nothing
  QCOMPARE(l.Count(), 1);
}

void TestRestoreLists::transferListInvalidIndexes()
{
  TFileTransferList l;
  l.AddAndSelectItem("x", ftFile, "s", "d", At(1), 0);
  // The indexes are -1, one past the end, and far past the end. Getters must return ftNone or
  // false, and setters and RemoveEntry must do nothing.
  for (const int i : {-1, 1, 100}) {
    QCOMPARE(l.Type(i), ftNone);
    QVERIFY(!l.IsSelected(i));
    l.SetSelected(i, true);
    l.SetType(i, ftDir);
    l.SetError(i, "e");
    l.RemoveEntry(i);
    QCOMPARE(l.Item(i).FType, ftNone);
  }
  QCOMPARE(l.Count(), 1);
  QVERIFY(l.IsSelected(0));
}

void TestRestoreLists::transferListKindsAndSorts()
{
  TFileTransferList l;
  // Added as ftZipFile with a trailing true, the entry reads back as ftFile with FromZip and
  // Compressed set.
  const int zipFile = l.AddAndSelectItem("z", ftZipFile, "s/z", "d/z", At(3), 0, true);
  QCOMPARE(l.Type(zipFile), ftFile);
  QVERIFY(l.Item(zipFile).FromZip);
  QVERIFY(l.Item(zipFile).Compressed);
  QVERIFY(l.Item(zipFile).IsFileLike());
  // An overload without a destination argument. IndexOfDestFile later finds this entry under its
  // name "big", with 500 and 5 as the values SortBySize orders by.
  l.AddItem("big", ftLink, "s/big", At(1), 500, 0);
  l.AddItem("small", ftDir, "s/small", At(2), 5, 0);
  const int err = l.AddError("could not read");
  QCOMPARE(l.Type(err), ftError);
  QCOMPARE(l.Text(err), QStringLiteral("could not read"));
  QVERIFY(l.Item(1).IsFileLike());
  // An ftDir entry counts as a folder either way. After SetType to ftEmpty, it counts only when
  // IsDirLike is asked with true.
  QVERIFY(l.Item(2).IsDirLike(false));
  l.SetType(2, ftEmpty);
  QVERIFY(!l.Item(2).IsDirLike(false));
  QVERIFY(l.Item(2).IsDirLike(true));
  // SetError turns a file entry into ftError, and Text then returns the message instead of the
  // name.
  l.SetError(0, "damaged");
  QCOMPARE(l.Type(0), ftError);
  QCOMPARE(l.Text(0), QStringLiteral("damaged"));

  // Larger first: "big" (500) before "small" (5). The destination lookup follows the new order.
  l.SortBySize();
  QCOMPARE(l.Text(0), QStringLiteral("big"));
  QCOMPARE(l.Text(1), QStringLiteral("small"));
  QCOMPARE(l.IndexOfDestFile("big"), 0);
  l.SortByDate();
  QStringList order;
  for (int i = 0; i < l.Count(); ++i)
    order << l.Text(i);
  // The error entry has no time and sorts first; of the rest, the oldest first.
  QCOMPARE(order, (QStringList{"could not read", "big", "small", "damaged"}));
  // The errored entry keeps its source for lookups, found at its sorted position 3.
  QCOMPARE(l.IndexOfSourceFile("s/z"), 3);
}

void TestRestoreLists::securitySuffix_data()
{
  QTest::addColumn<QString>("suffix");
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("copy");
  QTest::addColumn<QString>("removed");
  // '#' stands for a number and the suffix must fill a whole dot-separated component other than
  // the first. For example, "report.bak-12.docx" splits into report, bak-12 and docx; "bak-12"
  // matches with # = 12, and dropping it leaves "report.docx".
  QTest::newRow("suffix at the end") << "bak-#"
                                     << "report.docx.bak-3" << true << "report.docx";
  QTest::newRow("suffix before the extension") << "bak-#"
                                               << "report.bak-12.docx" << true << "report.docx";
  QTest::newRow("the last matching component goes") << "bak-#"
                                                    << "my.bak-files.txt.bak-2" << true << "my.bak-files.txt";
  QTest::newRow("a word after the prefix is no number") << "bak-#"
                                                        << "my.bak-files.txt" << false << "my.bak-files.txt";
  QTest::newRow("bak right after a dot is needed") << "bak-#"
                                                   << "a.bak.txt" << false << "a.bak.txt";
  QTest::newRow("case is ignored") << "bak-#"
                                   << "A.TXT.BAK-1" << true << "A.TXT";
  QTest::newRow("the name itself is no suffix") << "bak-#"
                                                << "bak-1.txt" << false << "bak-1.txt";
  QTest::newRow("hidden name") << "bak-#"
                               << ".profile.bak-1" << true << ".profile";
  QTest::newRow("compressed copy keeps its extension") << "bak-#"
                                                       << "a.txt.gz.bak-1" << true << "a.txt.gz";
  QTest::newRow("placeholder stands for any text") << "old-%date%"
                                                   << "a.txt.old-2026-03-01" << true << "a.txt";
  QTest::newRow("a plain suffix is the whole component") << "old"
                                                         << "a.txt.old" << true << "a.txt";
  QTest::newRow("a plain suffix is not a prefix") << "old"
                                                  << "a.txt.older" << false << "a.txt.older";
  QTest::newRow("dot typed in front") << ".bak-#"
                                      << "a.txt.bak-1" << true << "a.txt";
  QTest::newRow("wildcards in the suffix are text") << "b*k"
                                                    << "a.txt.bak" << false << "a.txt.bak";
  QTest::newRow("empty suffix matches nothing") << ""
                                                << "a.txt.bak-1" << false << "a.txt.bak-1";
  QTest::newRow("number only") << "#"
                               << "a.txt.3" << true << "a.txt";
  QTest::newRow("number only: words stay") << "#"
                                           << "a.txt" << false << "a.txt";
}

void TestRestoreLists::securitySuffix()
{
  QFETCH(QString, suffix);
  QFETCH(QString, name);
  QFETCH(bool, copy);
  QFETCH(QString, removed);
  const TSecuritySuffix s(suffix);
  // Where IsSecurityCopy is false, Remove must return the name unchanged, so the two always agree.
  QCOMPARE(s.IsSecurityCopy(name), copy);
  QCOMPARE(s.Remove(name), removed);
}

// The list classes need no widgets, so a QCoreApplication-based main is enough.
QTEST_GUILESS_MAIN(TestRestoreLists)
#include "tst_restorelists.moc"
