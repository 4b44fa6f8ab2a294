/*
 * Checks the path helpers from engine/PathUtils.h, first as pure string functions and then against
 * the real file system inside a temporary folder. helpers picks the helper named in each table row
 * and turns bool results into "true" or "false", so every row compares as text. existingFolderOf
 * builds a small folder tree and checks which ancestor of a path comes back. pathLengthError reads
 * the name limit of the temp folder's file system and checks which part of a path the error
 * message names.
 */
#include "engine/PathUtils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <climits>
#include <unistd.h>

class TestPathUtils : public QObject {
  Q_OBJECT
private slots:
  void helpers_data();
  void helpers();
  void existingFolderOf();
  void pathLengthError_data();
  void pathLengthError();
};

void TestPathUtils::helpers_data()
{
  // a, b and c are the helper's arguments in order; columns a helper does not take stay empty. For
  // ShortenPath, b holds the maximum length as text.
  QTest::addColumn<QString>("function");
  QTest::addColumn<QString>("a");
  QTest::addColumn<QString>("b");
  QTest::addColumn<QString>("c");
  QTest::addColumn<QString>("expected");

  QTest::newRow("delimiter: empty stays empty") << "AddPathDelimiter" << "" << "" << "" << "";
  QTest::newRow("delimiter: added once") << "AddPathDelimiter" << "/a/" << "" << "" << "/a/";
  QTest::newRow("ext: dot in a folder name") << "RemoveExtension" << "/d.x/name" << "" << "" << "/d.x/name";
  QTest::newRow("ext: only the last one") << "RemoveExtension" << "a.tar.gz" << "" << "" << "a.tar";
  QTest::newRow("ext: hidden name") << "RemoveExtension" << "/h/.profile" << "" << "" << "/h/.profile";
  QTest::newRow("ext: hidden name with extension") << "RemoveExtension" << ".cfg.bak" << "" << "" << ".cfg";
  QTest::newRow("change ext: leading dot dropped") << "ChangeExtension" << "a.txt" << ".gz" << "" << "a.gz";
  QTest::newRow("change ext: empty ext removes") << "ChangeExtension" << "a.txt" << "" << "" << "a";
  QTest::newRow("change ext: empty name") << "ChangeExtension" << "" << "ini" << "" << "";
  QTest::newRow("add path: empty dir") << "AddPath" << "" << "n" << "" << "n";
  QTest::newRow("add path: empty name") << "AddPath" << "/d" << "" << "" << "/d";
  QTest::newRow("add path: no doubled delimiter") << "AddPath" << "/d/" << "/n" << "" << "/d/n";
  QTest::newRow("file name: default ext") << "MakeFileName" << "/d" << "name" << ".ini" << "/d/name.ini";
  QTest::newRow("file name: own ext kept") << "MakeFileName" << "/d/" << "n.cfg" << "ini" << "/d/n.cfg";
  QTest::newRow("file name: absolute name") << "MakeFileName" << "/d" << "/abs/n" << "ini" << "/abs/n.ini";
  QTest::newRow("file name: no dir") << "MakeFileName" << "" << "n" << "ini" << "n.ini";
  // The row expects the trailing delimiter to be dropped before the last name is cut off, so
  // "/a/b/" gives "/a". A name without any delimiter comes back unchanged.
  QTest::newRow("parent: trailing delimiter") << "ParentFolder" << "/a/b/" << "" << "" << "/a";
  QTest::newRow("parent: below the root") << "ParentFolder" << "/a" << "" << "" << "/";
  QTest::newRow("parent: bare name") << "ParentFolder" << "name" << "" << "" << "name";
  QTest::newRow("sub: below") << "IsSubPath" << "/base" << "/base/x" << "" << "true";
  QTest::newRow("sub: itself") << "IsSubPath" << "/base/" << "/base" << "" << "true";
  // "/base_evil/x" starts with "/base" as text, so the row passes only if the match must end at a
  // delimiter.
  QTest::newRow("sub: sibling with the same prefix") << "IsSubPath" << "/base" << "/base_evil/x" << "" << "false";
  QTest::newRow("sub: case differs") << "IsSubPath" << "/Base" << "/base/x" << "" << "false";
  QTest::newRow("sub: empty dir") << "IsSubPath" << "" << "/x" << "" << "false";
  QTest::newRow("relative: below") << "MakeRelativePath" << "/a" << "/a/b/c" << "" << "b/c";
  QTest::newRow("relative: same folder") << "MakeRelativePath" << "/a/" << "/a" << "" << "";
  QTest::newRow("relative: sibling prefix") << "MakeRelativePath" << "/a" << "/ab/c" << "" << "/ab/c";
  // The row expects both leading delimiters to be stripped, not only one.
  QTest::newRow("drive: absolute") << "RemoveDrive" << "//srv/x" << "" << "" << "srv/x";
  QTest::newRow("drive: relative") << "RemoveDrive" << "a/b" << "" << "" << "a/b";
  QTest::newRow("absolute: colon is a name character") << "IsAbsolutePath" << "C:x" << "" << "" << "false";
  QTest::newRow("absolute: root") << "IsAbsolutePath" << "/x" << "" << "" << "true";
  QTest::newRow("expand: relative") << "ExpandPath" << "/base/dir" << "../x/./y" << "" << "/base/x/y";
  QTest::newRow("expand: absolute unchanged") << "ExpandPath" << "/base" << "/abs/../p" << "" << "/abs/../p";
  // Only whole folder names count. "/home/ab" and "/home/ac" share "/home/a" as text but only
  // "/home/" as folders. The result keeps its trailing delimiter.
  QTest::newRow("common: folders") << "CommonPath" << "/home/a/x" << "/home/a/y" << "" << "/home/a/";
  QTest::newRow("common: whole names only") << "CommonPath" << "/home/ab" << "/home/ac" << "" << "/home/";
  QTest::newRow("common: root") << "CommonPath" << "/a" << "/b" << "" << "/";
  QTest::newRow("common: none") << "CommonPath" << "a/x" << "b/x" << "" << "";
  QTest::newRow("common: equal files") << "CommonPath" << "/a/f" << "/a/f" << "" << "/a/";
  QTest::newRow("real name: dot") << "IsRealName" << "." << "" << "" << "false";
  QTest::newRow("real name: dot dot") << "IsRealName" << ".." << "" << "" << "false";
  QTest::newRow("real name: three dots") << "IsRealName" << "..." << "" << "" << "true";
  // The path is 29 characters long. At 25, dropping "docs/deep" gives "/home/user/.../file.txt",
  // which is 23 characters. At 14, every folder goes and leaves 13 characters. When even the name
  // does not fit, the last 7 characters follow "...", which makes 10.
  QTest::newRow("shorten: fits exactly") << "ShortenPath" << "/home/user/docs/deep/file.txt" << "29" << "" << "/home/user/docs/deep/file.txt";
  QTest::newRow("shorten: fewest folders") << "ShortenPath" << "/home/user/docs/deep/file.txt" << "25" << "" << "/home/user/.../file.txt";
  QTest::newRow("shorten: all folders") << "ShortenPath" << "/home/user/docs/deep/file.txt" << "14" << "" << "/.../file.txt";
  QTest::newRow("shorten: relative") << "ShortenPath" << "a/b/c/file.txt" << "12" << "" << ".../file.txt";
  QTest::newRow("shorten: tail only") << "ShortenPath" << "/a/verylongfilename.txt" << "10" << "" << "...ame.txt";
  // A maximum of 3 leaves no room for "..." plus any text, and the row expects the path back
  // unchanged.
  QTest::newRow("shorten: tiny max") << "ShortenPath" << "/a/b/c" << "3" << "" << "/a/b/c";
}

void TestPathUtils::helpers()
{
  QFETCH(QString, function);
  QFETCH(QString, a);
  QFETCH(QString, b);
  QFETCH(QString, c);
  QFETCH(QString, expected);
  // Turns bool results into text so they compare against the expected column like every other row.
  auto flag = [](bool v) { return QString(v ? "true" : "false"); };
  QString actual;
  if (function == "AddPathDelimiter") actual = AddPathDelimiter(a);
  else if (function == "RemoveExtension") actual = RemoveExtension(a);
  else if (function == "ChangeExtension") actual = ChangeExtension(a, b);
  else if (function == "AddPath") actual = AddPath(a, b);
  else if (function == "MakeFileName") actual = MakeFileName(a, b, c);
  else if (function == "ParentFolder") actual = ParentFolder(a);
  else if (function == "IsSubPath") actual = flag(IsSubPath(a, b));
  else if (function == "MakeRelativePath") actual = MakeRelativePath(a, b);
  else if (function == "RemoveDrive") actual = RemoveDrive(a);
  else if (function == "IsAbsolutePath") actual = flag(IsAbsolutePath(a));
  else if (function == "ExpandPath") actual = ExpandPath(a, b);
  else if (function == "CommonPath") actual = CommonPath(a, b);
  else if (function == "IsRealName") actual = flag(IsRealName(a));
  else if (function == "ShortenPath") {
    actual = ShortenPath(a, b.toInt());
    // The length bound is checked only above 3, because the tiny-max row returns a longer path on
    // purpose.
    if (b.toInt() > 3)
      QVERIFY(actual.size() <= b.toInt());
  } else
    QFAIL("unknown function in the table");
  QCOMPARE(actual, expected);
}

void TestPathUtils::existingFolderOf()
{
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QString root = dir.path();
  QVERIFY(QDir(root).mkpath("a/b"));
  // The deepest existing ancestor is returned without its trailing delimiter. A relative or empty
  // path gets the default instead.
  QCOMPARE(ExistingFolderOf(root + "/a/b", "def"), root + "/a/b");
  QCOMPARE(ExistingFolderOf(root + "/a/missing/deeper/", "def"), root + "/a");
  QCOMPARE(ExistingFolderOf("relative/a", "def"), QString("def"));
  QCOMPARE(ExistingFolderOf("", "def"), QString("def"));
  // The root always exists and is no answer.
  QCOMPARE(ExistingFolderOf("/no-such-folder-of-the-suite/x", "def"), QString("def"));
}

void TestPathUtils::pathLengthError_data()
{
  QTest::addColumn<QString>("relative");
  QTest::addColumn<QString>("mentions");

  // The limit is in bytes and belongs to the file system under the temp folder. QTemporaryDir
  // creates its folder there, so the same limit applies to the paths tested.
  const long max = pathconf(QDir::tempPath().toLocal8Bit().constData(), _PC_NAME_MAX);
  const QString atLimit(int(max), QLatin1Char('n'));
  const QString overLimit(int(max) + 1, QLatin1Char('n'));
  // Two bytes per character in UTF-8: over the limit in bytes, well below it in characters.
  const QString multibyte(int(max / 2) + 1, QChar(0xE9));
  // An empty "mentions" value means no error is expected. Otherwise the message must contain that
  // text.
  QTest::newRow("fits") << "a/b.txt" << "";
  QTest::newRow("name at the limit") << atLimit << "";
  QTest::newRow("name over the limit") << overLimit << overLimit;
  QTest::newRow("limit counts bytes") << "x/" + multibyte << multibyte;
  // The limit is checked even for names below folders that do not exist yet.
  QTest::newRow("below a missing folder") << "missing/deeper/" + overLimit + "/f" << overLimit;
  QString longPath;
  // Each step adds 9 characters of names of only 8 bytes. Only the whole length passes PATH_MAX,
  // so no single name exceeds the limit. mid(1) drops the leading delimiter so the path stays
  // relative to the temp folder.
  while (longPath.size() < PATH_MAX)
    longPath += "/abcdefgh";
  QTest::newRow("whole path too long") << longPath.mid(1) << "The path has";
}

void TestPathUtils::pathLengthError()
{
  QFETCH(QString, relative);
  QFETCH(QString, mentions);
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  // filePath joins the relative part onto the temporary folder, so every case is measured against
  // a real existing prefix.
  const QString error = PathLengthError(dir.filePath(relative));
  if (mentions.isEmpty())
    QCOMPARE(error, QString());
  else
    QVERIFY2(error.contains(mentions), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestPathUtils)
#include "tst_pathutils.moc"
