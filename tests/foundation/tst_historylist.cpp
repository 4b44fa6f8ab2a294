#include "HistoryList.h"
#include "IniFileUtils.h"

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
  QTest::addColumn<QStringList>("before");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QStringList>("after");
  QTest::newRow("new on top") << QStringList{"b", "c"} << "a" << QStringList{"a", "b", "c"};
  QTest::newRow("equal ignoring case moves up, new spelling") << QStringList{"a", "/Data/X", "c"} << "/data/x"
                                                             << QStringList{"/data/x", "a", "c"};
  QTest::newRow("full list drops the last") << QStringList{"a", "b", "c"} << "d" << QStringList{"d", "a", "b"};
  QTest::newRow("full list, existing entry drops nothing") << QStringList{"a", "b", "c"} << "C"
                                                          << QStringList{"C", "a", "b"};
  QTest::newRow("empty ignored") << QStringList{"a"} << "" << QStringList{"a"};
}

void TestHistoryList::add()
{
  QFETCH(QStringList, before);
  QFETCH(QString, text);
  QFETCH(QStringList, after);
  THistoryList h(3);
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
  ini.SetText("[A]\nx=1\n[Source]\nHistory0=one\nHistory1=\nHistory2=three\nHistory20=far\n[B]\ny=2\n");
  THistoryList h(15);
  h.Add("kept when the section is missing");
  h.Load(ini, "Missing", 15);
  QCOMPARE(h.Items(), QStringList{"kept when the section is missing"});
  h.Load(ini, "Source", 15);
  QCOMPARE(h.Items(), QStringList({"one", "three"}));
  h.Add("zero");
  h.Save(ini, "Source");
  QCOMPARE(ini.ReadSections(), QStringList({"A", "Source", "B"}));
  QCOMPARE(ini.ReadSectionValues("Source"), QStringList({"History0=zero", "History1=one", "History2=three"}));
}

QTEST_GUILESS_MAIN(TestHistoryList)
#include "tst_historylist.moc"
