// The folder browser's model of the file system: names that are no valid UTF-8 are listed and
// address their own entries, a folder read again keeps what is still there, and the file list's
// order.

#include "TestSupport.h"
#include "dialogs/FolderModel.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

namespace {
QList<QByteArray> RowPaths(const TFolderModel& model, const QModelIndex& parent)
{
  QList<QByteArray> paths;
  for (int row = 0; row < model.rowCount(parent); ++row)
    paths.append(model.NativePath(model.index(row, TFolderModel::fcName, parent)));
  return paths;
}

QStringList Shown(const TFolderModel& model, const QModelIndex& parent, int column = TFolderModel::fcName)
{
  QStringList texts;
  for (int row = 0; row < model.rowCount(parent); ++row)
    texts.append(model.index(row, column, parent).data().toString());
  return texts;
}
} // namespace

class TestFolderModel : public QObject {
  Q_OBJECT
private slots:
  // The order of names is the locale's; "C" knows no numbers in names.
  void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
  void cleanupTestCase() { QVERIFY(RemoveNativeTree(QFile::encodeName(FDir.path()))); }
  void undecodableNamesAreListedAndAddressed();
  void rereadKeepsWhatIsStillThere();
  void hiddenEntries();
  void fileListOrder();
  void placesAsTopRows();

private:
  QTemporaryDir FDir;
  QByteArray N(const QString& rel) const { return QFile::encodeName(FDir.filePath(rel)); }
};

void TestFolderModel::undecodableNamesAreListedAndAddressed()
{
  // "a\xff" decodes to the text of its sibling "a\xef\xbf\xbd".
  const QByteArray root = N("names");
  for (const QByteArray& name : {QByteArray("a\xff"), QByteArray("a\xef\xbf\xbd"), QByteArray("caf\xe9")})
    QVERIFY(WriteNative(root + '/' + name + "/in.txt", name));
  QVERIFY(WriteNative(root + "/b\xfe.txt", "12345"));

  TFolderModel tree(TFolderModel::fmFolderTree);
  QAbstractItemModelTester tester(&tree, QAbstractItemModelTester::FailureReportingMode::QtTest);
  tester.setUseFetchMore(false); // it would read in the middle of a reset
  tree.SetRoot(root);
  const QModelIndex top = tree.index(0, 0);
  QCOMPARE(tree.NativePath(top), root);
  QCOMPARE(top.data().toString(), QStringLiteral("names"));
  tree.fetchMore(top);
  const QList<QByteArray> paths = RowPaths(tree, top);
  QCOMPARE(paths.size(), 3);
  for (const QByteArray& name : {QByteArray("a\xff"), QByteArray("a\xef\xbf\xbd"), QByteArray("caf\xe9")}) {
    QVERIFY2(paths.contains(root + '/' + name), name.toHex().constData());
    const QModelIndex found = tree.Find(root + '/' + name);
    QCOMPARE(tree.NativePath(found), root + '/' + name);
    QCOMPARE(ReadNative(tree.NativePath(found) + "/in.txt"), name);
  }
  QVERIFY(Shown(tree, top).contains(QStringLiteral("caf\uFFFD")));

  TFolderModel files(TFolderModel::fmFileList);
  files.SetRoot(root);
  QCOMPARE(RowPaths(files, QModelIndex()), QList<QByteArray>{root + "/b\xfe.txt"});
  QCOMPARE(Shown(files, QModelIndex(), TFolderModel::fcSize), QStringList{QStringLiteral("5 B")});
}

void TestFolderModel::rereadKeepsWhatIsStillThere()
{
  const QByteArray root = N("reread");
  QVERIFY(WriteNative(root + "/keep/deep/x", "x"));
  QVERIFY(WriteNative(root + "/goes/x", "x"));
  TFolderModel tree(TFolderModel::fmFolderTree);
  QAbstractItemModelTester tester(&tree, QAbstractItemModelTester::FailureReportingMode::QtTest);
  tester.setUseFetchMore(false); // it would read in the middle of a reset
  tree.SetRoot(root);
  const QPersistentModelIndex keep = tree.Find(root + "/keep/deep").parent();
  QVERIFY(keep.isValid());

  QVERIFY(QDir(QFile::decodeName(root + "/goes")).removeRecursively());
  QVERIFY(QDir().mkpath(QFile::decodeName(root + "/came")));
  const QModelIndex top = tree.index(0, 0);
  tree.Reread(top);
  QCOMPARE(RowPaths(tree, top), (QList<QByteArray>{root + "/came", root + "/keep"}));
  QCOMPARE(tree.NativePath(keep), root + "/keep");
  QVERIFY(!tree.canFetchMore(keep)); // what was read below it is still there
  QCOMPARE(RowPaths(tree, keep), QList<QByteArray>{root + "/keep/deep"});

  // A folder made after its parent was read is found all the same.
  QVERIFY(QDir().mkpath(QFile::decodeName(root + "/keep/later")));
  QCOMPARE(tree.NativePath(tree.Find(root + "/keep/later")), root + "/keep/later");
  QVERIFY(!tree.Find(root + "/keep/never").isValid());
  QVERIFY(!tree.Find(root + "-sibling").isValid());
  tree.Reread(QModelIndex()); // above the top row there is no folder to read
  QCOMPARE(tree.rowCount(), 1);
}

void TestFolderModel::hiddenEntries()
{
  const QByteArray root = N("hidden");
  QVERIFY(WriteNative(root + "/.dot/x", "x"));
  QVERIFY(WriteNative(root + "/.dotfile", "x"));
  QVERIFY(WriteNative(root + "/shown.txt", "x"));
  QVERIFY(QFile::link(QFile::decodeName(root + "/nowhere"), QFile::decodeName(root + "/dangling")));
  QVERIFY(QFile::link(QFile::decodeName(root + "/.dot"), QFile::decodeName(root + "/folder link")));

  TFolderModel tree(TFolderModel::fmFolderTree);
  TFolderModel files(TFolderModel::fmFileList);
  tree.SetRoot(root);
  files.SetRoot(root);
  const QModelIndex top = tree.index(0, 0);
  tree.fetchMore(top);
  QCOMPARE(Shown(tree, top), QStringList{"folder link"});
  QCOMPARE(Shown(files, QModelIndex()), QStringList{"shown.txt"});

  tree.SetShowHidden(true);
  files.SetShowHidden(true);
  tree.fetchMore(tree.index(0, 0));
  QCOMPARE(Shown(tree, tree.index(0, 0)), (QStringList{".dot", "folder link"}));
  QCOMPARE(Shown(files, QModelIndex()), (QStringList{".dotfile", "dangling", "shown.txt"}));
}

void TestFolderModel::fileListOrder()
{
  const QByteArray root = N("order");
  QVERIFY(WriteNative(root + "/file 10", "1"));
  QVERIFY(WriteNative(root + "/file 9", "22"));
  QVERIFY(WriteNative(root + "/Beta", "4444"));
  QVERIFY(WriteNative(root + "/alpha", "333"));
  TFolderModel files(TFolderModel::fmFileList);
  QAbstractItemModelTester tester(&files, QAbstractItemModelTester::FailureReportingMode::QtTest);
  tester.setUseFetchMore(false); // it would read in the middle of a reset
  files.SetRoot(root);
  // As a person sorts names: capitals among the small letters, numbers by their value.
  QCOMPARE(Shown(files, QModelIndex()), (QStringList{"alpha", "Beta", "file 9", "file 10"}));
  const QPersistentModelIndex nine = files.index(2, TFolderModel::fcSize);
  files.sort(TFolderModel::fcSize, Qt::DescendingOrder);
  QCOMPARE(Shown(files, QModelIndex()), (QStringList{"Beta", "alpha", "file 9", "file 10"}));
  QCOMPARE(files.NativePath(nine), root + "/file 9");
  QCOMPARE(nine.column(), int(TFolderModel::fcSize));
  // New rows take their place in the order in force.
  QVERIFY(WriteNative(root + "/big", "55555"));
  files.Reread(QModelIndex());
  QCOMPARE(Shown(files, QModelIndex()).first(), QStringLiteral("big"));
}

void TestFolderModel::placesAsTopRows()
{
  // Home, a root and a volume inside the root, as the "Computer" shows them; a pseudo file
  // system's folder in the root, and archives shown in the tree.
  const QByteArray root = N("places");
  for (const char* d : {"/home/anna/Documents", "/proc/1", "/media/usb/Backup", "/srv"})
    QVERIFY(QDir().mkpath(QFile::decodeName(root + d)));
  QVERIFY(WriteNative(root + "/media/usb/Backup/photos.ZIP", "PK"));
  QVERIFY(WriteNative(root + "/media/usb/Backup/notes.txt", "x"));

  TFolderModel tree(TFolderModel::fmFolderTree);
  QAbstractItemModelTester tester(&tree, QAbstractItemModelTester::FailureReportingMode::QtTest);
  tester.setUseFetchMore(false);
  tree.SetHiddenPaths({root + "/proc"});
  tree.SetTopRows({{root + "/home/anna", "Home folder"}, {root, "/"}, {root + "/media/usb", QString()}});
  QCOMPARE(Shown(tree, QModelIndex()), QStringList({"Home folder", "/", "usb"}));
  const QModelIndex top = tree.index(1, 0);
  tree.fetchMore(top);
  QCOMPARE(Shown(tree, top), QStringList({"home", "media", "srv"})); // no "proc"

  // A folder on the volume is found below the volume's row, the closest place that holds it.
  const QModelIndex backup = tree.Find(root + "/media/usb/Backup");
  QVERIFY(backup.isValid());
  QCOMPARE(backup.parent(), tree.index(2, 0));
  QCOMPARE(tree.Find(root + "/home/anna/Documents").parent(), tree.index(0, 0));
  QCOMPARE(tree.NativePath(backup), root + "/media/usb/Backup");
  QCOMPARE(Shown(tree, backup), QStringList());

  // Archives are rows of the tree when asked for, without children; other files never are.
  tree.SetTreeFileSuffixes({".zip"});
  const QModelIndex again = tree.Find(root + "/media/usb/Backup");
  tree.fetchMore(again);
  QCOMPARE(Shown(tree, again), QStringList({"photos.ZIP"}));
  const QModelIndex zip = tree.Find(root + "/media/usb/Backup/photos.ZIP");
  QVERIFY(zip.isValid());
  QVERIFY(!tree.hasChildren(zip));
  QVERIFY(!tree.canFetchMore(zip));
}

QTEST_GUILESS_MAIN(TestFolderModel)
#include "tst_foldermodel.moc"
