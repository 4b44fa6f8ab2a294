// Creating folders, deleting a folder tree for good without ever leaving it through a symbolic
// link, and moving folders into the desktop's trash.

#include "DirOperations.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

class TestDirOps : public QObject {
  Q_OBJECT
private slots:
  void createFolderPath();
  void deleteTreeWithReadOnlyEntriesAndLinks();
  void deleteFolderThatIsALink();
  void deleteRefusesWhatItCannot_data();
  void deleteRefusesWhatItCannot();
  void trashKeepsARecordAndUniqueNames();
  void trashFailureMovesNothing();
  void trashOnAnotherFileSystem();

private:
  QTemporaryDir FDir;
  QString P(const QString& rel) const { return FDir.filePath(rel); }
};

void TestDirOps::createFolderPath()
{
  QString error;
  QVERIFY2(CreateFolderPath(P("new/a/b c/d"), &error), qPrintable(error));
  QVERIFY(QFileInfo(P("new/a/b c/d")).isDir());
  QVERIFY(CreateFolderPath(P("new/a"), &error)); // already there

  WriteAll(P("new/file"), "x");
  QVERIFY(!CreateFolderPath(P("new/file/sub"), &error));
  QVERIFY2(error.startsWith(P("new/file") + ": "), qPrintable(error));
}

void TestDirOps::deleteTreeWithReadOnlyEntriesAndLinks()
{
  // Outside the tree: must survive.
  WriteAll(P("outside/keep.txt"), "keep");
  WriteAll(P("outside/file.txt"), "file");
  // The tree.
  WriteAll(P("tree/readonly.txt"), "r");
  QFile::setPermissions(P("tree/readonly.txt"), QFileDevice::ReadOwner);
  WriteAll(P("tree/sub/locked/inner.txt"), "i");
  QFile::setPermissions(P("tree/sub/locked/inner.txt"), QFileDevice::ReadOwner);
  QVERIFY(::chmod(QFile::encodeName(P("tree/sub/locked")).constData(), 0555) == 0);
  QVERIFY(QFile::link(P("outside"), P("tree/sub/to-outside-dir")));
  QVERIFY(QFile::link(P("outside/file.txt"), P("tree/to-outside-file")));
  QVERIFY(QFile::link(P("gone"), P("tree/dangling")));

  const TDeleteResult r = DeleteFolderTree(P("tree"));
  QVERIFY2(r.Ok(), qPrintable(r.FirstError));
  QVERIFY(!r.WasLink);
  QCOMPARE(r.Folders, 3); // tree, sub, locked
  QCOMPARE(r.Files, 5);   // two files and three links
  QVERIFY(!QFileInfo::exists(P("tree")));
  QCOMPARE(ReadAll(P("outside/keep.txt")), QByteArray("keep"));
  QCOMPARE(ReadAll(P("outside/file.txt")), QByteArray("file"));
  QCOMPARE(QDir(P("outside")).entryList(QDir::Files).size(), 2);
}

void TestDirOps::deleteFolderThatIsALink()
{
  WriteAll(P("target/data.txt"), "data");
  QVERIFY(QFile::link(P("target"), P("alias")));
  const TDeleteResult r = DeleteFolderTree(P("alias"));
  QVERIFY(r.Ok());
  QVERIFY(r.WasLink);
  QVERIFY(!QFileInfo(P("alias")).isSymLink());
  QCOMPARE(ReadAll(P("target/data.txt")), QByteArray("data"));
}

void TestDirOps::deleteRefusesWhatItCannot_data()
{
  QTest::addColumn<QString>("path");
  QTest::newRow("missing") << P("missing");
  QTest::newRow("a file") << P("plain.txt");
  QTest::newRow("relative") << QStringLiteral("relative/dir");
  QTest::newRow("the root") << QStringLiteral("/");
}

void TestDirOps::deleteRefusesWhatItCannot()
{
  QFETCH(QString, path);
  WriteAll(P("plain.txt"), "p");
  const TDeleteResult r = DeleteFolderTree(path);
  QVERIFY(!r.Ok());
  QVERIFY(r.FirstError.startsWith(path));
  QCOMPARE(r.Folders + r.Files, 0);
  QVERIFY(QFileInfo::exists(P("plain.txt")));
}

void TestDirOps::trashKeepsARecordAndUniqueNames()
{
  qputenv("XDG_DATA_HOME", P("data home").toLocal8Bit());
  const QString trash = P("data home/Trash");
  for (int i = 0; i < 2; ++i) {
    WriteAll(P("docs/old 100%/a.txt"), QByteArray::number(i));
    QString error;
    QVERIFY2(MoveToTrash(P("docs/old 100%"), &error), qPrintable(error));
    QVERIFY(!QFileInfo::exists(P("docs/old 100%")));
  }
  QCOMPARE(ReadAll(trash + "/files/old 100%/a.txt"), QByteArray("0"));
  QCOMPARE(ReadAll(trash + "/files/old 100%.2/a.txt"), QByteArray("1"));
  QCOMPARE(QDir(trash + "/info").entryList(QDir::Files).size(), 2);
  const QString info = QString::fromUtf8(ReadAll(trash + "/info/old 100%.2.trashinfo"));
  const QString encoded = QString::fromLatin1(QFile::encodeName(P("docs/old 100%")).toPercentEncoding("/"));
  QVERIFY(encoded.endsWith("/old%20100%25"));
  const QRegularExpression form("^\\[Trash Info\\]\nPath=(.*)\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n$");
  const QRegularExpressionMatch m = form.match(info);
  QVERIFY2(m.hasMatch(), qPrintable(info));
  QCOMPARE(m.captured(1), encoded);
  QCOMPARE(QFileInfo(trash).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
}

void TestDirOps::trashFailureMovesNothing()
{
  // A file where the data folder should be: no trash can be made there.
  WriteAll(P("not a folder"), "x");
  qputenv("XDG_DATA_HOME", P("not a folder").toLocal8Bit());
  WriteAll(P("precious/a.txt"), "a");
  QString error;
  QVERIFY(!MoveToTrash(P("precious"), &error));
  QVERIFY2(error.contains(P("not a folder")), qPrintable(error));
  QCOMPARE(ReadAll(P("precious/a.txt")), QByteArray("a"));
  QVERIFY(QDir(FDir.path()).entryList({"files", "info"}).isEmpty());
}

void TestDirOps::trashOnAnotherFileSystem()
{
  // /dev/shm is a file system of its own on most systems: its trash is ".Trash-<uid>" at its top.
  struct stat shm, tmp;
  if (::stat("/dev/shm", &shm) != 0 || ::stat(QFile::encodeName(FDir.path()).constData(), &tmp) != 0
      || shm.st_dev == tmp.st_dev || ::access("/dev/shm", W_OK) != 0)
    QSKIP("no second writable file system");
  qputenv("XDG_DATA_HOME", P("data home").toLocal8Bit());
  const QString trash = QStringLiteral("/dev/shm/.Trash-") + QString::number(::getuid());
  const bool hadTrash = QFileInfo::exists(trash);
  QTemporaryDir other(QStringLiteral("/dev/shm/sv-trash-XXXXXX"));
  QVERIFY(other.isValid());
  const QString name = QFileInfo(other.path()).fileName();
  WriteAll(other.filePath("a.txt"), "a");
  QString error;
  const bool moved = MoveToTrash(other.path(), &error);
  const QByteArray info = ReadAll(trash + "/info/" + name + ".trashinfo");
  const QByteArray content = ReadAll(trash + "/files/" + name + "/a.txt");
  QDir(trash + "/files/" + name).removeRecursively();
  QFile::remove(trash + "/info/" + name + ".trashinfo");
  if (!hadTrash)
    QDir(trash).removeRecursively();
  QVERIFY2(moved, qPrintable(error));
  QCOMPARE(content, QByteArray("a"));
  // Relative to the top of that file system, so it restores wherever the drive is mounted.
  QVERIFY2(info.contains("\nPath=" + QFile::encodeName(name) + "\n"), info.constData());
}

QTEST_GUILESS_MAIN(TestDirOps)
#include "tst_dirops.moc"
