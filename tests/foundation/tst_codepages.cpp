// The ANSI code pages of Windows that passwords of files made there may be in: each one
// encodes a word of its script to the bytes Windows uses, and refuses what it has no code for.

#include "foundation/Cp1252.h"

#include <QtTest>

class TestCodePages : public QObject {
  Q_OBJECT
private slots:
  void encode_data();
  void encode();
};

void TestCodePages::encode_data()
{
  QTest::addColumn<int>("codePage");
  QTest::addColumn<QString>("text");
  // known is what IsKnownCodePage must report. Every unknown code page in the table also has an
  // empty bytes column, so the conversion is expected to refuse even ASCII text.
  QTest::addColumn<bool>("known");
  QTest::addColumn<QByteArray>("bytes"); // empty: refused
  QTest::newRow("874 Thai") << 874 << QStringLiteral("รหัส") << true << QByteArray("\xc3\xcb\xd1\xca");
  QTest::newRow("932 Japanese") << 932 << QStringLiteral("パス") << true << QByteArray("\x83\x70\x83\x58");
  QTest::newRow("936 Simplified Chinese") << 936 << QStringLiteral("密码") << true << QByteArray("\xc3\xdc\xc2\xeb");
  QTest::newRow("949 Korean") << 949 << QStringLiteral("암호") << true << QByteArray("\xbe\xcf\xc8\xa3");
  QTest::newRow("950 Traditional Chinese") << 950 << QStringLiteral("密碼") << true << QByteArray("\xb1\x4b\xbd\x58");
  QTest::newRow("1250 Central European") << 1250 << QStringLiteral("Hasło") << true << QByteArray("Has\xb3o");
  QTest::newRow("1251 Cyrillic") << 1251 << QStringLiteral("Пароль") << true << QByteArray("\xcf\xe0\xf0\xee\xeb\xfc");
  QTest::newRow("1252 Western") << 1252 << QStringLiteral("Passwört €") << true << QByteArray("Passw\xf6rt \x80");
  QTest::newRow("1253 Greek") << 1253 << QStringLiteral("Κωδ") << true << QByteArray("\xca\xf9\xe4");
  QTest::newRow("1254 Turkish") << 1254 << QStringLiteral("Şifre") << true << QByteArray("\xdeifre");
  QTest::newRow("1255 Hebrew") << 1255 << QStringLiteral("סיסמה") << true << QByteArray("\xf1\xe9\xf1\xee\xe4");
  QTest::newRow("1256 Arabic") << 1256 << QStringLiteral("سر") << true << QByteArray("\xd3\xd1");
  QTest::newRow("1257 Baltic") << 1257 << QStringLiteral("Slaptažodis") << true << QByteArray("Slapta\xfeodis");
  QTest::newRow("1258 Vietnamese") << 1258 << QStringLiteral("Mật") << true << QByteArray("M\xe2\xf2t");
  // 1251 is a known code page but has no ö, so the call must return false and leave out empty; no
  // partial bytes may remain.
  QTest::newRow("a character the code page lacks") << 1251 << QStringLiteral("Passwört") << true << QByteArray();
  // 437 and 65001 are not ANSI code pages, and the table expects them refused even for plain
  // letters.
  QTest::newRow("DOS code page is no ANSI code page") << 437 << QStringLiteral("abc") << false << QByteArray();
  QTest::newRow("UTF-8 is no ANSI code page") << 65001 << QStringLiteral("abc") << false << QByteArray();
}

void TestCodePages::encode()
{
  QFETCH(int, codePage);
  QFETCH(QString, text);
  QFETCH(bool, known);
  QFETCH(QByteArray, bytes);
  QCOMPARE(IsKnownCodePage(codePage), known);
  // out starts non-empty so that stale content shows up. Every failing row expects out to be empty
  // afterwards, and every passing row expects exactly the encoded bytes, with nothing of the old
  // text left.
  QByteArray out("left over");
  // Success is expected exactly when the row gives bytes, so one column drives both the return
  // value and the output.
  QCOMPARE(StringToCodePage(text, codePage, out), !bytes.isEmpty());
  QCOMPARE(out, bytes);
}

QTEST_GUILESS_MAIN(TestCodePages)
#include "tst_codepages.moc"
