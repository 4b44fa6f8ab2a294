/*
 * Checks the translation helpers: registering text domains, printf-style formatting against a
 * fixed argument list, falling back to the untranslated pattern, switching the language, choosing
 * a locale for a language and loading Qt's own catalogue. initTestCase must run first, because the
 * domains it registers are what domainsAndLanguage lists and translates with. The language tests
 * change process-wide state, the current language and the default QLocale, so what each one checks
 * depends on the UseLanguage call made just before it.
 */
#include "foundation/LangUtils.h"

#include <QTest>
#include <QTranslator>

class TestLangUtils : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void format_data();
  void format();
  void badTranslationFallsBack();
  void domainsAndLanguage();
  void programLocale_data();
  void programLocale();
  void formatsFollowTheLanguage();
  void qtTextsInTheProgramsLanguage();
};

void TestLangUtils::initTestCase()
{
  // Catalogues are looked up in the locale folder beside the built binaries named by SV_BIN_DIR,
  // and "SvRestore" becomes the first domain.
  InitTextDomains(QString::fromLocal8Bit(qgetenv("SV_BIN_DIR")) + "/locale", "SvRestore");
  AddTextDomain("Units");
  // Added twice on purpose: domainsAndLanguage expects "Units" to be listed only once.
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
  // Rows that do not fit expect an empty output, so a failed TryFormat must not leave a partial
  // result behind.
  QTest::newRow("too few conversions") << "%s %u" << false << "";
  QTest::newRow("too many conversions") << "%s %u %f %s" << false << "";
  QTest::newRow("number for a string") << "%u %s %f" << false << "";
  QTest::newRow("unknown conversion") << "%s %u %n" << false << "";
  QTest::newRow("trailing percent") << "%s %u %f %" << false << "";
  // A width this large is refused rather than padding the text.
  QTest::newRow("absurd width") << "%99999s %u %f" << false << "";
}

void TestLangUtils::format()
{
  QFETCH(QString, pattern);
  QFETCH(bool, fits);
  QFETCH(QString, expected);
  QString out;
  // %X takes an integer, so the hex row passes 12 instead of 12.5; 12 printed with precision 4 in
  // hex gives 000C.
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
  // Registration order is kept, and the duplicate added in initTestCase appears only once.
  QCOMPARE(TextDomains(), QStringList({"SvRestore", "Units"}));
  UseLanguage("de");
  QCOMPARE(svTr("Help is not available on this system!"), QString("Hilfe ist auf diesem System nicht verfügbar!"));
  QCOMPARE(SvFormat("Error writing to \"%s\"", {"/x/a.ini"}), QString("Fehler beim Schreiben von \"/x/a.ini\""));
  // No French translation is expected, so texts come back in English rather than keeping the
  // German from the previous call.
  UseLanguage("fr");
  QCOMPARE(svTr("Help is not available on this system!"), QString("Help is not available on this system!"));
  // An empty code means untranslated texts.
  UseLanguage("");
  QCOMPARE(svTr("Help is not available on this system!"), QString("Help is not available on this system!"));
}

void TestLangUtils::programLocale_data()
{
  QTest::addColumn<QString>("code");
  QTest::addColumn<QString>("system");
  QTest::addColumn<QString>("expected");
  // The text language sets the locale's language. The system locale only keeps its country when it
  // speaks that same language (de_AT, en_GB); otherwise the language's usual country is taken, and
  // a code Qt cannot resolve (qq) leaves the system locale unchanged.
  QTest::newRow("German texts on an English system") << "de"
                                                     << "en_US"
                                                     << "de_DE";
  QTest::newRow("English texts on a German system") << "en"
                                                    << "de_DE"
                                                    << "en_US";
  QTest::newRow("untranslated texts are English") << ""
                                                  << "de_DE"
                                                  << "en_US";
  QTest::newRow("the system's country stays") << "de"
                                              << "de_AT"
                                              << "de_AT";
  QTest::newRow("British dates stay British") << "en"
                                              << "en_GB"
                                              << "en_GB";
  QTest::newRow("a C system") << "de"
                              << "C"
                              << "de_DE";
  QTest::newRow("a code Qt does not know") << "qq"
                                           << "fr_FR"
                                           << "fr_FR";
}

void TestLangUtils::programLocale()
{
  QFETCH(QString, code);
  QFETCH(QString, system);
  QFETCH(QString, expected);
  QCOMPARE(ProgramLocale(code, QLocale(system)).name(), expected);
}

void TestLangUtils::formatsFollowTheLanguage()
{
  // Whatever the system's locale, what is shown next to German texts is German.
  UseLanguage("de");
  const QDate date(2024, 3, 1);
  // UseLanguage also sets the default QLocale, so a default-constructed QLocale formats dates and
  // decimals in German whatever the system locale is.
  QCOMPARE(QLocale().toString(date, QLocale::LongFormat), QString("Freitag, 1. März 2024"));
  QCOMPARE(QLocale().toString(1.5, 'f', 2), QString("1,50"));
  UseLanguage("en");
  QCOMPARE(QLocale().language(), QLocale::English);
  QCOMPARE(QLocale().toString(1.5, 'f', 2), QString("1.50"));
}

void TestLangUtils::qtTextsInTheProgramsLanguage()
{
  // The column headers of file views and the file dialogs are Qt's texts.
  QTranslator german;
  QVERIFY2(LoadQtTranslations(german, "de"), "Qt's German catalogue is missing (qt6-translations-l10n)");
  QCoreApplication::installTranslator(&german);
  QCOMPARE(QCoreApplication::translate("QFileSystemModel", "Size"), QString("Größe"));
  QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), QString("Suchen in:"));
  // Removed again so that later code sees Qt's texts untranslated.
  QCoreApplication::removeTranslator(&german);
  QTranslator none;
  // An empty language loads nothing and reports false.
  QVERIFY(!LoadQtTranslations(none, ""));
}

QTEST_GUILESS_MAIN(TestLangUtils)
#include "tst_langutils.moc"
