/*
 * Tests THistoryList, a list with the newest entry first. Add puts the text on top and moves an
 * equal entry up instead of adding it twice; for text entries equality ignores case, for paths it
 * does not. When the list is full, Add drops the last entry. Load and Save exchange the list with
 * an ini section of History0, History1 and so on keys. A saved list longer than the limit keeps
 * its length on Load and shrinks by one entry per Add.
 */
#include "foundation/HistoryList.h"
#include "foundation/IniFileUtils.h"

#include <QTest>

class TestHistoryList : public QObject {
  Q_OBJECT
private slots:
  void add_data();
  void add();
  void longSavedListShrinksOneByOne();
  void loadAndSave();
};

void TestHistoryList::add_data()
{
  QTest::addColumn<int>("kind");
  QTest::addColumn<QStringList>("before");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QStringList>("after");
  QTest::newRow("new on top") << int(hkText) << QStringList{"b", "c"} << "a" << QStringList{"a", "b", "c"};
  QTest::newRow("text equal ignoring case moves up, new spelling")
    << int(hkText) << QStringList{"a", "*.DOC", "c"} << "*.doc" << QStringList{"*.doc", "a", "c"};
  QTest::newRow("full list drops the last")
    << int(hkText) << QStringList{"a", "b", "c"} << "d" << QStringList{"d", "a", "b"};
  QTest::newRow("full list, existing entry drops nothing")
    << int(hkText) << QStringList{"a", "b", "c"} << "C" << QStringList{"C", "a", "b"};
  QTest::newRow("empty ignored") << int(hkText) << QStringList{"a"} << "" << QStringList{"a"};
  QTest::newRow("paths differing in case are two folders")
    << int(hkPath) << QStringList{"/data/Photos", "/b"} << "/data/photos"
    << QStringList{"/data/photos", "/data/Photos", "/b"};
  QTest::newRow("same path moves up") << int(hkPath) << QStringList{"/a", "/data/Photos", "/b"} << "/data/Photos"
                                      << QStringList{"/data/Photos", "/a", "/b"};
  QTest::newRow("full path list keeps a case variant apart")
    << int(hkPath) << QStringList{"/a", "/b", "/C"} << "/c" << QStringList{"/c", "/a", "/b"};
}

void TestHistoryList::add()
{
  QFETCH(int, kind);
  QFETCH(QStringList, before);
  QFETCH(QString, text);
  QFETCH(QStringList, after);
  // The capacity is 3, and before is added in reverse so that its first element ends up on top;
  // the next check confirms the starting state matches before.
  THistoryList h(3, THistoryKind(kind));
  for (auto it = before.crbegin(); it != before.crend(); ++it)
    h.Add(*it);
  QCOMPARE(h.Items(), before);
  h.Add(text);
  QCOMPARE(h.Items(), after);
}

void TestHistoryList::longSavedListShrinksOneByOne()
{
  TMemIniFile ini;
  for (int i = 0; i < 12; ++i)
    ini.WriteString("Destination", "History" + QString::number(i), "d" + QString::number(i));
  // The limit is 8 but Load may read 50, so all 12 saved entries load; the following Add keeps the
  // size at 12 and drops only d11 instead of cutting the list to 8.
  THistoryList h(8);
  h.Load(ini, "Destination", 50);
  QCOMPARE(h.Items().size(), 12);
  h.Add("new");
  QCOMPARE(h.Items().size(), 12);
  QCOMPARE(h.Items().first(), QString("new"));
  QCOMPARE(h.Items().last(), QString("d10"));
}

void TestHistoryList::loadAndSave()
{
  TMemIniFile ini;
  // Only one and three are loaded: the empty History1 is skipped and History20 is not picked up.
  ini.SetText("[A]\nx=1\n[Source]\nHistory0=one\nHistory1=\nHistory2=three\nHistory20=far\n[B]\ny=2\n");
  THistoryList h(15);
  h.Add("kept when the section is missing");
  // Loading a missing section leaves the current items untouched.
  h.Load(ini, "Missing", 15);
  QCOMPARE(h.Items(), QStringList{"kept when the section is missing"});
  h.Load(ini, "Source", 15);
  QCOMPARE(h.Items(), QStringList({"one", "three"}));
  h.Add("zero");
  // Save rewrites the section in its old place between A and B, numbering from History0 with no
  // gaps.
  h.Save(ini, "Source");
  QCOMPARE(ini.ReadSections(), QStringList({"A", "Source", "B"}));
  QCOMPARE(ini.ReadSectionValues("Source"), QStringList({"History0=zero", "History1=one", "History2=three"}));
}

QTEST_GUILESS_MAIN(TestHistoryList)
#include "tst_historylist.moc"
