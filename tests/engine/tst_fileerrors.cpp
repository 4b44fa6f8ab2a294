/*
 * Checks the text built for engine error codes and system error numbers. It also checks which code
 * a failed write maps to. CopyErrorMessage and the system-text functions are driven through Qt
 * data-driven rows, each pairing an input code with the exact string expected. A final case loads
 * a compiled gettext catalogue whose translations partly no longer match their format arguments.
 * It checks that the good translations are used and the broken ones give way to the untranslated
 * text. The language switch is global state, so that case sets the language back to "" when it
 * ends.
 */
#include "TestSupport.h"
#include "engine/FileErrors.h"
#include "foundation/LangUtils.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

namespace {
// strerror returns text in the current locale's encoding, so it is decoded as local 8-bit to
// compare equal with what the engine produces.
QString Strerror(int e) { return QString::fromLocal8Bit(std::strerror(e)); }
} // namespace

class TestFileErrors : public QObject {
  Q_OBJECT
private slots:
  void copyErrorMessage_data();
  void copyErrorMessage();
  void systemTexts_data();
  void systemTexts();
  void writeFailureCode();
  void wrongTranslationDoesNotCrash();
};

void TestFileErrors::copyErrorMessage_data()
{
  QTest::addColumn<int>("code");
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("extra");
  QTest::addColumn<QString>("expected");

  // The rows read the code in parts. The low byte picks the message. The next nibble adds a
  // prefix: 1 gives "Error - ", 2 "Warning - ", 3 "Error(2) - ", and 0 none. The nibble above that
  // appends an operation: 1 Copy, 2 gzip, 3 gunzip, 4 Zip, 5 Encrypt, 6 Decrypt, 7 Unzip. For
  // example, 0x7304 becomes "Error(2) - Could not read from file (-> Unzip)".
  QTest::newRow("success") << 0 << "" << "" << Strerror(0);
  QTest::newRow("terminated by user") << 0x80 << "" << "" << "Terminated by user";
  QTest::newRow("terminated during copy") << 0x1080 << "" << "" << "Terminated by user (-> Copy)";
  QTest::newRow("header read, no severity") << 0x004 << "" << "" << "Could not read from file";
  QTest::newRow("warning with operation") << 0x2225 << "" << ""
      << "Warning - Error copying alternate data streams (-> gzip)";
  QTest::newRow("second-level error") << 0x7304 << "" << "" << "Error(2) - Could not read from file (-> Unzip)";
  QTest::newRow("last number of the table") << 0x126 << "" << "" << "Error - Error deleting file";
  // The whole code, not only its low byte, appears in the unknown-code text as eight hex digits.
  // So 0x127 prints as $00000127, and 0x80001150 prints unsigned rather than negative.
  QTest::newRow("first number after the table") << 0x127 << "" << "" << "Error - Unknown error code ($00000127)";
  QTest::newRow("number below user break") << 0x7F << "" << "" << "Unknown error code ($0000007f)";
  QTest::newRow("unknown number with operation") << 0x1150 << "" << ""
      << "Error - Unknown error code ($00001150) (-> Copy)";
  QTest::newRow("high bits shown unsigned") << int(0x80001150u) << "" << ""
      << "Error - Unknown error code ($80001150) (-> Copy)";
  // An undefined nibble, 8 for the operation and F for the severity, adds nothing, so only the
  // message text of 0x05 remains.
  QTest::newRow("undefined severity and operation") << 0x8F05 << "" << "" << "Could not write to file";
  QTest::newRow("file") << 0x102 << "a.txt" << "" << "Error - Could not open file: \"a.txt\"";
  QTest::newRow("file and extra") << 0x102 << "a.txt" << "Permission denied"
      << "Error - Could not open file: \"a.txt\" (Permission denied)";
  QTest::newRow("file and operation") << 0x3109 << "a.gz" << "" << "Error - Corrupt file: \"a.gz\" (-> gunzip)";
  QTest::newRow("file, extra and operation") << 0x610B << "a.enc" << "wrong password"
      << "Error - Decryption failed: \"a.enc\" (wrong password) (-> Decrypt)";
  // The extra text is attached only to the file part, so without a file name it is dropped.
  QTest::newRow("extra without file is not shown") << 0x5107 << "" << "ignored" << "Error - Low disk space (-> Encrypt)";
  // Percent signs in the name and extra must come through literally, which shows they are inserted
  // as arguments and not used as a format string.
  QTest::newRow("file name with conversions") << 0x4101 << "50%s %d%%.txt" << "%x"
      << "Error - Could not create file: \"50%s %d%%.txt\" (%x) (-> Zip)";
}

void TestFileErrors::copyErrorMessage()
{
  QFETCH(int, code);
  QFETCH(QString, file);
  QFETCH(QString, extra);
  QFETCH(QString, expected);
  QCOMPARE(CopyErrorMessage(code, file, extra), expected);
}

void TestFileErrors::systemTexts_data()
{
  QTest::addColumn<bool>("component");
  QTest::addColumn<uint>("code");
  QTest::addColumn<QString>("expected");

  // A plain errno is shown with its number in eight hex digits. ENOSPC gives 0x0000001c.
  QTest::newRow("errno") << false << uint(ENOSPC) << "System error: " + Strerror(ENOSPC) + " (0x0000001c)";
  // StoredSysError puts facility 7 in bits 16 and up, giving 0x0007001c. The text still comes from
  // the errno in the low 16 bits.
  QTest::newRow("stored form") << false << uint(StoredSysError(ENOSPC))
      << "System error: " + Strerror(ENOSPC) + " (0x0007001c)";
  QTest::newRow("other facility") << false << 0x80030005u << "System error: Unknown system error code (0x80030005)";
  // ComponentErrorText maps facility 7 back to errno. The low word 5 is shown as strerror(EIO). A
  // code from another facility falls back to the bare "Error code =" form.
  QTest::newRow("component, errno facility") << true << 0x80070005u << Strerror(EIO) + " (0x80070005)";
  QTest::newRow("component, other facility") << true << 0x8003001Du << "Error code = 0x8003001d";
}

void TestFileErrors::systemTexts()
{
  QFETCH(bool, component);
  QFETCH(uint, code);
  QFETCH(QString, expected);
  QCOMPARE(component ? ComponentErrorText(code) : SysErrorText(code), expected);
}

void TestFileErrors::writeFailureCode()
{
  // Both a full disk and an exceeded quota report as ceDiskFull. Any other errno becomes the
  // generic ceWrite.
  QCOMPARE(WriteFailureCode(ENOSPC), ceDiskFull);
  QCOMPARE(WriteFailureCode(EDQUOT), ceDiskFull);
  QCOMPARE(WriteFailureCode(EIO), ceWrite);
  // A value that already carries facility bits is kept as it is.
  QCOMPARE(StoredSysError(0x80030005u), 0x80030005u);
}

void TestFileErrors::wrongTranslationDoesNotCrash()
{
  const QString msgfmt = QStandardPaths::findExecutable("msgfmt");
  // msgfmt compiles the .po text into the binary .mo catalogue that gettext loads, so without it
  // there is nothing to load.
  if (msgfmt.isEmpty())
    QSKIP("msgfmt (gettext) is needed to build the test catalogue");
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  // Translations that no longer fit their arguments, next to good ones.
  const QByteArray po =
      "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
      "msgid \"Error - \"\nmsgstr \"Fehler - \"\n\n"
      "msgid \"Could not open file\"\nmsgstr \"Datei konnte nicht geöffnet werden\"\n\n"
      "msgid \"Unknown error code ($%.8x)\"\nmsgstr \"Unbekannter Fehlercode (%s)\"\n\n"
      "msgid \": \\\"%s\\\" (%s) (-> %s)\"\nmsgstr \": \\\"%s\\\" (%d)\"\n\n"
      "msgid \"System error: %s\"\nmsgstr \"Systemfehler: %s %s\"\n";
  QVERIFY(WriteAll(dir.filePath("Units.po"), po));
  // gettext looks for <dir>/<lang>/LC_MESSAGES/<domain>.mo, so the path must match the "Units"
  // domain and the "de" language used below.
  const QString mo = dir.filePath("locale/de/LC_MESSAGES/Units.mo");
  QVERIFY(QDir().mkpath(dir.filePath("locale/de/LC_MESSAGES")));
  const TToolResult r = RunTool(msgfmt, {"-o", mo, dir.filePath("Units.po")});
  QVERIFY2(r.ExitCode == 0, r.Err.constData());

  InitTextDomains(dir.filePath("locale"), "Units");
  UseLanguage("de");
  // "Error - " is translated because its translation is intact. The unknown-code text and the
  // suffix stay in English because their translations no longer match the arguments.
  QCOMPARE(CopyErrorMessage(0x1150), QString("Fehler - Unknown error code ($00001150) (-> Copy)"));
  QCOMPARE(CopyErrorMessage(0x1102, "a.txt", "x"),
           QString("Fehler - Datei konnte nicht geöffnet werden: \"a.txt\" (x) (-> Copy)"));
  // The system-error translation asks for one argument more than it gets, so the untranslated text
  // is used.
  QCOMPARE(SysErrorText(EIO), "System error: " + Strerror(EIO) + " (0x00000005)");
  // Returns to untranslated text so that later tests see English messages.
  UseLanguage("");
}

QTEST_GUILESS_MAIN(TestFileErrors)
#include "tst_fileerrors.moc"
