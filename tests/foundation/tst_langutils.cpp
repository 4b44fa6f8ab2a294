#include "LangUtils.h"

#include <QTest>

class TestLangUtils : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void format_data();
  void format();
  void badTranslationFallsBack();
  void domainsAndLanguage();
};

void TestLangUtils::initTestCase()
{
  InitTextDomains(QString::fromLocal8Bit(qgetenv("SV_BIN_DIR")) + "/locale", "SvRestore");
  AddTextDomain("Units");
  AddTextDomain("Units");
}

void TestLangUtils::format_data()
{
  QTest::addColumn<QString>("pattern");
  QTest::addColumn<bool>("fits");
  QTest::addColumn<QString>("expected");
  // Arguments are always: "a.txt", 3u, 12.5
  QTest::newRow("all kinds") << "%s: %u files, %.1f %%" << true << "a.txt: 3 files, 12.5 %";
  QTest::newRow("width and hex") << "[%-6s][%4d][%.4X]" << true << "[a.txt ][   3][000C]";
  QTest::newRow("too few conversions") << "%s %u" << false << "";
  QTest::newRow("too many conversions") << "%s %u %f %s" << false << "";
  QTest::newRow("number for a string") << "%u %s %f" << false << "";
  QTest::newRow("unknown conversion") << "%s %u %n" << false << "";
  QTest::newRow("trailing percent") << "%s %u %f %" << false << "";
  QTest::newRow("absurd width") << "%99999s %u %f" << false << "";
}

void TestLangUtils::format()
{
  QFETCH(QString, pattern);
  QFETCH(bool, fits);
  QFETCH(QString, expected);
  QString out;
  const bool hex = pattern.contains("X");
  const bool ok = hex ? TryFormat(pattern, {"a.txt", 3u, 12}, out)
                      : TryFormat(pattern, {"a.txt", 3u, 12.5}, out);
  QCOMPARE(ok, fits);
  QCOMPARE(out, expected);
}

void TestLangUtils::badTranslationFallsBack()
{
  // A translator dropped the %s: the untranslated pattern is used instead.
  QCOMPARE(SvFormatText("Fehler beim Schreiben", "Error writing to \"%s\"", {"x.ini"}),
           QString("Error writing to \"x.ini\""));
  // Even a broken original shows every argument rather than losing it.
  QCOMPARE(SvFormatText("%d", "%d", {"x.ini"}), QString("%d | x.ini"));
}

void TestLangUtils::domainsAndLanguage()
{
  QCOMPARE(TextDomains(), QStringList({"SvRestore", "Units"}));
  UseLanguage("de");
  QCOMPARE(svTr("Help is not available on this system!"), QString("Hilfe ist auf diesem System nicht verfügbar!"));
  QCOMPARE(SvFormat("Error writing to \"%s\"", {"/x/a.ini"}), QString("Fehler beim Schreiben von \"/x/a.ini\""));
  UseLanguage("fr");
  QCOMPARE(svTr("Help is not available on this system!"), QString("Help is not available on this system!"));
  UseLanguage("");
  QCOMPARE(svTr("Help is not available on this system!"), QString("Help is not available on this system!"));
}

QTEST_GUILESS_MAIN(TestLangUtils)
#include "tst_langutils.moc"
