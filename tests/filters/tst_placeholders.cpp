#include "PlaceHolders.h"
#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

class TestPlaceholders : public QObject {
  Q_OBJECT
private slots:
  void expand_data();
  void expand();
  void systemValuesFromXdgFolders();
  void pathBeforePlaceholders_data();
  void pathBeforePlaceholders();
};

void TestPlaceholders::expand_data()
{
  QTest::addColumn<QString>("text");
  QTest::addColumn<QStringList>("later");
  QTest::addColumn<QString>("expected");
  QTest::addColumn<QString>("failing"); // placeholder named by the error, empty for success
  const QStringList none;
  QTest::newRow("case ignored") << "%PERSPATH%/Backup" << none << "/home/u/Docs/Backup" << "";
  QTest::newRow("every occurrence") << "%perspath%:%PersPath%" << none << "/home/u/Docs:/home/u/Docs" << "";
  QTest::newRow("adjacent") << "%desktop%%username%" << none << "/home/u/Desktopu" << "";
  QTest::newRow("value not expanded again") << "%computername%/x" << none << "host%desktop%/x" << "";
  QTest::newRow("no placeholder") << "/data/backup" << none << "/data/backup" << "";
  QTest::newRow("lone percent") << "/data/100%" << none << "/data/100%" << "";
  QTest::newRow("percent pair around a path is no placeholder") << "/a/50%/b/%desktop%" << none
                                                                 << "/a/50%/b//home/u/Desktop" << "";
  QTest::newRow("percent pair with a space is no placeholder") << "50% and 20%" << none << "50% and 20%" << "";
  QTest::newRow("left for a later step") << "%perspath%/%Device%" << QStringList{"%device%"}
                                         << "/home/u/Docs/%Device%" << "";
  QTest::newRow("unknown is an error") << "%perspath%/%TEMP%/x" << none << "" << "%TEMP%";
  QTest::newRow("without a value is an error") << "%favorites%/x" << none << "" << "%favorites%";
  QTest::newRow("date placeholder is not a path one") << "/b/%date%" << none << "" << "%date%";
}

void TestPlaceholders::expand()
{
  QFETCH(QString, text);
  QFETCH(QStringList, later);
  QFETCH(QString, expected);
  QFETCH(QString, failing);
  const TPhValues values = {
      {"%perspath%", {"/home/u/Docs", ""}},
      {"%desktop%", {"/home/u/Desktop", ""}},
      {"%username%", {"u", ""}},
      {"%computername%", {"host%desktop%", ""}},
      {"%favorites%", {"", "no such folder here"}},
  };
  const TPhExpansion r = ExpandPlaceholders(text, values, later);
  QCOMPARE(r.Placeholder, failing);
  QCOMPARE(r.Ok(), failing.isEmpty());
  if (r.Ok()) {
    QCOMPARE(r.Text, expected);
  } else {
    QVERIFY2(r.Error.contains(failing), qPrintable(r.Error));
    if (failing == QLatin1String("%favorites%"))
      QVERIFY2(r.Error.contains("no such folder here"), qPrintable(r.Error));
  }
}

void TestPlaceholders::systemValuesFromXdgFolders()
{
  QTemporaryDir home;
  QVERIFY(home.isValid());
  const QString docs = home.filePath("Dokumente");
  const QString desk = home.filePath("Schreibtisch");
  QVERIFY(QDir().mkpath(docs) && QDir().mkpath(desk));
  QVERIFY(WriteAll(home.filePath("config/user-dirs.dirs"),
                   "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente/\"\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"));
  qputenv("HOME", QFile::encodeName(home.path()));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
  qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
  qputenv("USER", "tester");

  TPhExpansion r = ExpandPathPlaceholders(QStringLiteral("%PersPath%/a|%DESKTOP%|%profile%|%appdata%|%localappdata%|%username%|%user%"));
  QVERIFY2(r.Ok(), qPrintable(r.Error));
  QCOMPARE(r.Text, QStringList({docs + "/a", desk, home.path(), home.filePath("config"), home.filePath("data"),
                                "tester", "tester"})
                       .join('|'));

  r = ExpandPathPlaceholders(QStringLiteral("%favorites%/x"));
  QCOMPARE(r.Placeholder, QStringLiteral("%favorites%"));
  QVERIFY(!r.Error.isEmpty());
}

void TestPlaceholders::pathBeforePlaceholders_data()
{
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("expected");
  QTest::newRow("Windows path") << "D:\\Backup\\%device%" << "D:\\Backup\\";
  QTest::newRow("deeper parts dropped") << "/media/b/%device%/%date%/x" << "/media/b/";
  QTest::newRow("placeholder inside a part") << "/media/b/pre%date%post/x" << "/media/b/";
  QTest::newRow("first part holds one") << "%perspath%\\Backup" << "";
  QTest::newRow("no placeholder") << "/media/b/x" << "/media/b/x";
}

void TestPlaceholders::pathBeforePlaceholders()
{
  QFETCH(QString, path);
  QFETCH(QString, expected);
  QCOMPARE(PathBeforePlaceholders(path), expected);
}

QTEST_GUILESS_MAIN(TestPlaceholders)
#include "tst_placeholders.moc"
