// The folder browser on screen: its history, a default folder that is gone, a path that is
// gone, creating folders and deleting them for good or into the trash, and its keys.

#include "ModalSteps.h"
#include "TestSupport.h"
#include "dialogs/FolderModel.h"
#include "dialogs/ui/ShellDirDlg.h"
#include "foundation/IniFileUtils.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

namespace {
QString FieldText(QWidget* dlg)
{
  // The text shown in the folder field, which can differ from the selected tree node when a name
  // does not decode.
  return Child<QComboBox>(dlg, "cbDirectory")->currentText();
}

QByteArray SelectedNative(QWidget* dlg)
{
  auto* tree = Child<QTreeView>(dlg, "tvFolders");
  // The byte path behind the tree's current node comes from TFolderModel, so a name that does not
  // decode keeps its exact bytes.
  return static_cast<const TFolderModel*>(tree->model())->NativePath(tree->currentIndex());
}

QString SelectedPath(QWidget* dlg)
{
  // Decoded to a QString for comparison with paths built by P().
  return QFile::decodeName(SelectedNative(dlg));
}

void TriggerMenu(QWidget* dlg, const QString& text)
{
  // Looks through every QAction below the dialog, triggers the first one whose text matches and
  // stops there; if none matches, the test is marked failed.
  for (QAction* a : dlg->findChildren<QAction*>())
    if (a->text() == text) {
      a->trigger();
      return;
    }
  QFAIL(qPrintable("no menu item " + text));
}
} // namespace

class TestShellDirDlg : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  // Deletes the temporary tree through its encoded path, so folders whose names do not decode are
  // removed along with the rest.
  void cleanupTestCase() { QVERIFY(RemoveNativeTree(QFile::encodeName(FDir.path()))); }
  // Drops any step still waiting for a modal window, so a test that failed cannot act on the next
  // test's dialog.
  void cleanup() { CancelModalSteps(); }
  void historyPushOut();
  void missingDefaultFolder();
  void missingPathOpensAtDocuments();
  void createAndDeleteDefinitely();
  void deleteToTrash();
  void undecodableFolderName_data();
  void undecodableFolderName();
  void typingAndKeys();
  void computerShowsPlacesNotPseudoFileSystems();
  void pathHistoryKeepsCase();
  void selectionInViewOnceLoaded_data();
  void selectionInViewOnceLoaded();

private:
  // Executes the dialog; `whileOpen` runs on it once it is up and must close it.
  bool Run(TShellDirDialog& dlg, QString& folder, const std::function<void(QWidget*)>& whileOpen,
           const QString& defaultDir = QString())
  {
    // whileOpen is queued to run on the next modal window, waiting up to 10 s; the returned step
    // records through Ran whether it ever ran.
    auto step = OnNextModal(whileOpen, 10000);
    // A step that failed half-way leaves the dialog open: it must not hang the test.
    QTimer::singleShot(30000, &dlg, [&dlg] { dlg.reject(); });
    // Execute blocks until the dialog closes; folder goes in as the start path and comes back as
    // the chosen folder on OK.
    const bool ok = dlg.Execute(QString(), false, true, defaultDir, folder);
    // A dialog that never appeared gives only a warning here; the caller's later comparisons are
    // what fail.
    if (!step->Ran)
      qWarning("the dialog never came up");
    return ok;
  }
  QString P(const QString& rel) const { return QDir::cleanPath(FDir.filePath(rel)); }
  QByteArray N(const QString& rel) const { return QFile::encodeName(P(rel)); }
  QString Ini() const { return P("config/SvRestore.ini"); }

  QTemporaryDir FDir;
};

// HOME and the XDG variables point into the temporary folder, so Documents, Desktop, the settings
// file and the trash all sit inside the test tree.
void TestShellDirDlg::initTestCase()
{
  qputenv("HOME", P("home").toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", P("config").toLocal8Bit());
  qputenv("XDG_DATA_HOME", P("home/.local/share").toLocal8Bit());
  // These folders exist before any test, so Documents is there to fall back on.
  for (const char* d : {"home/Documents", "home/Desktop", "config", "work"})
    QVERIFY(QDir().mkpath(P(d)));
}

// Sixteen OK runs with sixteen folders fill a history that holds fifteen: the newest goes first
// and the oldest, f00, is pushed out.
void TestShellDirDlg::historyPushOut()
{
  // With no settings file the history starts empty.
  QFile::remove(Ini());
  {
    TShellDirDialog dlg;
    dlg.LoadSettings(Ini(), "DirDialog");
    for (int i = 0; i < 16; ++i) {
      // The field width of 2 with a '0' fill gives f00 to f15.
      const QString dir = P(QStringLiteral("work/f%1").arg(i, 2, 10, QLatin1Char('0')));
      QVERIFY(QDir().mkpath(dir));
      QString folder = dir;
      QString shown;
      QVERIFY(Run(dlg, folder, [&](QWidget* d) {
        shown = FieldText(d);
        Click(d, "OK");
      }));
      QCOMPARE(shown, dir);
      // The folder handed back ends with a separator, even though the field showed it without one.
      QCOMPARE(folder, dir + "/");
    }
  }
  // The settings are read once the block has destroyed dlg.
  const auto ini = TUnicodeIniFile::CreateForRead(Ini());
  QCOMPARE(ini->ReadString("DirDialog", "History0"), P("work/f15"));
  QCOMPARE(ini->ReadString("DirDialog", "History14"), P("work/f01"));
  QVERIFY(!ini->ValueExists("DirDialog", "History15"));
  QVERIFY(!ini->ReadSectionValues("DirDialog").join('\n').contains(P("work/f00")));

  // A new dialog reads the history back, newest first, into the folder box.
  TShellDirDialog again;
  again.LoadSettings(Ini(), "DirDialog");
  QStringList items;
  QString folder = P("work/f03");
  // Execute returns false on Cancel.
  QVERIFY(!Run(again, folder, [&](QWidget* d) {
    auto* box = Child<QComboBox>(d, "cbDirectory");
    for (int i = 0; i < box->count(); ++i)
      items << box->itemText(i);
    Click(d, "Cancel");
  }));
  // Fifteen history entries reach the box, newest first, matching the fifteen keys written.
  QCOMPARE(items.size(), 15);
  QCOMPARE(items.first(), P("work/f15"));
  QCOMPARE(folder, P("work/f03")); // Cancel leaves it alone
}

// The default folder appears in the history between two folders that exist; going to it must
// report it missing and drop it from both the folder box and the file.
void TestShellDirDlg::missingDefaultFolder()
{
  const QString gone = P("work/gone");
  {
    auto ini = TUnicodeIniFile::CreateForWrite(Ini(), true);
    ini->WriteString("DirDialog", "History0", P("work/f01"));
    ini->WriteString("DirDialog", "History1", gone);
    ini->WriteString("DirDialog", "History2", P("work/f02"));
    QVERIFY(ini->Close().isEmpty());
  }
  TShellDirDialog dlg;
  dlg.LoadSettings(Ini(), "DirDialog");
  QString folder = P("work/f01");
  QString error;
  QStringList items;
  QVERIFY(!Run(dlg, folder, [&](QWidget* d) {
    // The handler for the error box is queued before the key press that opens it.
    OnNextModal([&](QWidget* msg) {
      error = MessageText(msg);
      msg->close();
    });
    // Alt+H is a window shortcut, so the dialog must be the active window for the key to reach it.
    d->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(d));
    QTest::keyClick(d, Qt::Key_H, Qt::AltModifier); // "Go to default folder"
    auto* box = Child<QComboBox>(d, "cbDirectory");
    for (int i = 0; i < box->count(); ++i)
      items << box->itemText(i);
    Click(d, "Cancel");
  }, gone));
  QCOMPARE(error, "Directory not found:\n" + gone + "!");
  // The missing entry is gone from the box, and the entries after it close the gap.
  QCOMPARE(items, QStringList({P("work/f01"), P("work/f02")}));
  const auto ini = TUnicodeIniFile::CreateForRead(Ini());
  // History1 now holds f02 and History2 is not written, so the saved list shrank by one.
  QCOMPARE(ini->ReadString("DirDialog", "History1"), P("work/f02"));
  QVERIFY(!ini->ValueExists("DirDialog", "History2"));
}

// A start path that does not exist opens on Documents under the computer root, with OK enabled,
// and OK returns Documents.
void TestShellDirDlg::missingPathOpensAtDocuments()
{
  TShellDirDialog dlg;
  QString folder = P("work/never/was");
  QString shown, selected;
  bool computer = false, okEnabled = false;
  QVERIFY(Run(dlg, folder, [&](QWidget* d) {
    shown = FieldText(d);
    selected = SelectedPath(d);
    computer = Child<QToolButton>(d, "btComputer")->isChecked();
    okEnabled = Child<QPushButton>(d, "btOK")->isEnabled();
    Click(d, "OK");
  }));
  QCOMPARE(shown, P("home/Documents"));
  QCOMPARE(selected, P("home/Documents"));
  QVERIFY(computer);
  QVERIFY(okEnabled);
  QCOMPARE(folder, P("home/Documents") + "/");
}

void TestShellDirDlg::createAndDeleteDefinitely()
{
  QVERIFY(QDir().mkpath(P("work/base")));
  // A file outside the folder to be deleted, reached only through a link; it must survive the
  // deletion.
  WriteAll(P("outside/keep/precious.txt"), "keep");
  TShellDirDialog dlg;
  QString folder = P("work/base");
  QString created, deleted, afterDelete;
  QVERIFY(!Run(dlg, folder, [&](QWidget* d) {
    // Create "made/inner" below the current folder.
    OnNextModal([](QWidget* input) {
      // A nested name creates both levels, and the new inner folder becomes the selection.
      input->findChild<QLineEdit*>()->setText("made/inner");
      Click(input, "OK");
    });
    Child<QToolButton>(d, "btNewFolder")->click();
    created = SelectedPath(d);
    // Fill it with a read-only file and a link to a folder outside, then delete it for good.
    WriteAll(P("work/base/made/readonly.txt"), "r");
    QFile::setPermissions(P("work/base/made/readonly.txt"), QFileDevice::ReadOwner);
    QVERIFY(QFile::link(P("outside/keep"), P("work/base/made/inner/link")));
    // Editing the field to an existing path moves the tree selection there before the delete.
    Child<QComboBox>(d, "cbDirectory")->setEditText(P("work/base/made"));
    QCOMPARE(SelectedPath(d), P("work/base/made"));
    // The handler for the result message is queued inside the choice handler, before OK, because
    // the message opens only after the choice box closes.
    OnNextModal([&](QWidget* choice) {
      OnNextModal([&](QWidget* info) {
        deleted = MessageText(info);
        info->close();
      });
      Click(choice, "Definitely");
      Click(choice, "OK");
    });
    TriggerMenu(d, "Delete folder");
    afterDelete = FieldText(d);
    Click(d, "Cancel");
  }));
  QCOMPARE(created, P("work/base/made/inner"));
  // Trace: the two directories are made and inner; the two files are readonly.txt and the link,
  // which is removed as an entry without entering outside/keep.
  QCOMPARE(deleted, QStringLiteral("2 directories with 2 files deleted!"));
  QVERIFY(!QFileInfo::exists(P("work/base/made")));
  QCOMPARE(ReadAll(P("outside/keep/precious.txt")), QByteArray("keep"));
  // After the deletion the field falls back to the parent folder.
  QCOMPARE(afterDelete, P("work/base"));
}

// With no choice changed, the folder goes to the XDG trash under the temporary home, with its
// contents and a .trashinfo entry.
void TestShellDirDlg::deleteToTrash()
{
  WriteAll(P("work/old/data.txt"), "data");
  TShellDirDialog dlg;
  QString folder = P("work/old");
  QString message;
  QVERIFY(!Run(dlg, folder, [&](QWidget* d) {
    OnNextModal([&](QWidget* choice) {
      OnNextModal([&](QWidget* info) {
        message = MessageText(info);
        info->close();
      });
      Click(choice, "OK"); // the trash is the default choice
    });
    TriggerMenu(d, "Delete folder");
    Click(d, "Cancel");
  }));
  QCOMPARE(message, P("work/old") + " moved to the trash!");
  QVERIFY(!QFileInfo::exists(P("work/old")));
  QCOMPARE(ReadAll(P("home/.local/share/Trash/files/old/data.txt")), QByteArray("data"));
  QVERIFY(QFileInfo::exists(P("home/.local/share/Trash/info/old.trashinfo")));
}

void TestShellDirDlg::undecodableFolderName_data()
{
  QTest::addColumn<bool>("toTrash");
  QTest::newRow("definitely") << false;
  QTest::newRow("to the trash") << true;
}

void TestShellDirDlg::undecodableFolderName()
{
  QFETCH(bool, toTrash);
  // "a\xff" shows as "a\uFFFD", the text of its sibling "a\xef\xbf\xbd".
  const QByteArray pair = N(toTrash ? "work/pair trash" : "work/pair delete");
  // The two sibling names differ only in bytes that do not decode, so both show the same text and
  // only their byte paths tell them apart.
  const QByteArray chosen = pair + "/a\xff";
  const QByteArray sibling = pair + "/a\xef\xbf\xbd";
  QVERIFY(WriteNative(chosen + "/in.txt", "chosen"));
  QVERIFY(WriteNative(sibling + "/in.txt", "sibling"));
  TShellDirDialog dlg;
  QString folder = QFile::decodeName(pair);
  int listed = 0, listedAfter = 0;
  bool okEnabled = true;
  QString shown, message;
  QVERIFY(!Run(dlg, folder, [&](QWidget* d) {
    auto* tree = Child<QTreeView>(d, "tvFolders");
    auto* model = static_cast<TFolderModel*>(tree->model());
    // The start folder lists both siblings.
    listed = model->rowCount(tree->currentIndex());
    // The selection is made by the byte path, since the shown text would match either sibling.
    tree->setCurrentIndex(model->Find(chosen));
    shown = FieldText(d);
    okEnabled = Child<QPushButton>(d, "btOK")->isEnabled();
    // A new folder goes into the chosen one, not into the folder its shown name names.
    OnNextModal([](QWidget* input) {
      input->findChild<QLineEdit*>()->setText("new");
      Click(input, "OK");
    });
    Child<QToolButton>(d, "btNewFolder")->click();
    tree->setCurrentIndex(model->Find(chosen));
    OnNextModal([&](QWidget* choice) {
      OnNextModal([&](QWidget* info) {
        message = MessageText(info);
        info->close();
      });
      if (!toTrash)
        Click(choice, "Definitely");
      Click(choice, "OK");
    });
    TriggerMenu(d, "Delete folder");
    // After the deletion the parent lists only the sibling, whose file is checked unchanged below.
    listedAfter = model->rowCount(model->Find(pair));
    Click(d, "Cancel");
  }));
  QCOMPARE(listed, 2);
  QCOMPARE(shown, QFile::decodeName(chosen));
  QVERIFY(!okEnabled); // the caller could not find it by that text
  QCOMPARE(message, toTrash ? QFile::decodeName(chosen) + " moved to the trash!"
                            : QStringLiteral("2 directories with 1 files deleted!"));
  QVERIFY(!NativeExists(chosen));
  QCOMPARE(ReadNative(sibling + "/in.txt"), QByteArray("sibling"));
  QVERIFY(!NativeExists(sibling + "/new"));
  QCOMPARE(listedAfter, 1);
  // In the trash the folder keeps its raw byte name, with "new" inside it.
  if (toTrash)
    QVERIFY(NativeExists(N("home/.local/share/Trash/files") + "/a\xff/new"));
}

// A path half typed leaves OK disabled and the tree where it was; a full path moves the selection;
// then Alt+D and Alt+U move through the tree and Enter on the tree closes with OK.
void TestShellDirDlg::typingAndKeys()
{
  QVERIFY(QDir().mkpath(P("work/typed/deeper")));
  TShellDirDialog dlg;
  QString folder = P("home/Documents");
  bool okWhileHalfTyped = true;
  QString selectedWhileHalfTyped, selectedTyped, afterUp;
  bool computerAfterUp = false;
  QVERIFY(Run(dlg, folder, [&](QWidget* d) {
    d->activateWindow(); // its keys are window shortcuts
    QVERIFY(QTest::qWaitForWindowActive(d));
    auto* edit = Child<QComboBox>(d, "cbDirectory")->lineEdit();
    // No folder is named "typ", so this text matches nothing.
    edit->setText(P("work/typ"));
    okWhileHalfTyped = Child<QPushButton>(d, "btOK")->isEnabled();
    selectedWhileHalfTyped = SelectedPath(d);
    edit->setText(P("work/typed/deeper"));
    selectedTyped = SelectedPath(d);
    // Documents root: its top node has no parent in the tree, so "up" shows the computer.
    QTest::keyClick(d, Qt::Key_D, Qt::AltModifier);
    QTest::keyClick(d, Qt::Key_U, Qt::AltModifier);
    afterUp = FieldText(d);
    computerAfterUp = Child<QToolButton>(d, "btComputer")->isChecked();
    // Enter on the tree accepts the dialog with the folder shown, here the home folder.
    QTest::keyClick(Child<QTreeView>(d, "tvFolders"), Qt::Key_Return);
  }));
  QVERIFY(!okWhileHalfTyped);
  QCOMPARE(selectedWhileHalfTyped, P("home/Documents")); // a half-typed path leaves the tree alone
  QCOMPARE(selectedTyped, P("work/typed/deeper"));
  QCOMPARE(afterUp, P("home"));
  QVERIFY(computerAfterUp);
  QCOMPARE(folder, P("home") + "/"); // Enter closes with OK
}

// In the computer view the top rows are the home folder and "/", and listing "/" leaves out /proc
// and /sys.
void TestShellDirDlg::computerShowsPlacesNotPseudoFileSystems()
{
  TShellDirDialog dlg;
  QString folder = P("home/Documents");
  QStringList top, inRoot;
  QByteArray homeRow;
  QVERIFY(!Run(dlg, folder, [&](QWidget* d) {
    Child<QToolButton>(d, "btComputer")->click();
    auto* tree = Child<QTreeView>(d, "tvFolders");
    auto* model = static_cast<TFolderModel*>(tree->model());
    for (int row = 0; row < model->rowCount(); ++row)
      top << model->index(row, 0).data().toString();
    // The first top row is backed by the temporary home set in initTestCase.
    homeRow = model->NativePath(model->index(0, 0));
    const QModelIndex root = model->index(1, 0);
    // The model is asked to load the children of "/" before they are counted.
    model->fetchMore(root);
    for (int row = 0; row < model->rowCount(root); ++row)
      inRoot << model->index(row, 0, root).data().toString();
    Click(d, "Cancel");
  }));
  QVERIFY(top.size() >= 2);
  QCOMPARE(top.mid(0, 2), QStringList({"Home folder", "/"}));
  QCOMPARE(homeRow, N("home"));
  QVERIFY(inRoot.contains("usr"));
  for (const char* pseudo : {"proc", "sys"})
    QVERIFY2(!inRoot.contains(pseudo), pseudo);
}

void TestShellDirDlg::pathHistoryKeepsCase()
{
  // Two folders whose names differ in case only: both stay in the history, and Enter on the
  // typed one does not turn it into the listed one.
  QVERIFY(QDir().mkpath(P("case/Photos")));
  QVERIFY(QDir().mkpath(P("case/photos")));
  QFile::remove(Ini());
  TShellDirDialog dlg;
  dlg.LoadSettings(Ini(), "DirDialog");
  QString folder = P("case/Photos");
  // The first run puts Photos into the history; the second starts there and accepts the lower-case
  // spelling with Enter.
  QVERIFY(Run(dlg, folder, [&](QWidget* d) { Click(d, "OK"); }));
  folder = P("case/Photos");
  QVERIFY(Run(dlg, folder, [&](QWidget* d) {
    auto* edit = Child<QComboBox>(d, "cbDirectory")->lineEdit();
    edit->setFocus();
    edit->setText(P("case/photos"));
    QTest::keyClick(edit, Qt::Key_Return);
  }));
  QCOMPARE(folder, P("case/photos") + "/");
  const auto ini = TUnicodeIniFile::CreateForRead(Ini());
  // Both spellings are kept, newest first, so the history does not treat them as one entry.
  QCOMPARE(ini->ReadString("DirDialog", "History0"), P("case/photos"));
  QCOMPARE(ini->ReadString("DirDialog", "History1"), P("case/Photos"));
}

void TestShellDirDlg::selectionInViewOnceLoaded_data()
{
  QTest::addColumn<int>("siblings");
  QTest::addColumn<QString>("target");
  QTest::addColumn<bool>("typed");   // chosen in the folder field once the dialog is up
  QTest::addColumn<bool>("centred"); // the last folder can only be at the bottom
  // Rows with the same count share the folder many<count>, so its siblings are made only once.
  QTest::newRow("300 siblings, target last") << 300 << "zz-target" << false << false;
  QTest::newRow("10000 siblings, target last") << 10000 << "zz-target" << false << false;
  QTest::newRow("10000 siblings, target in the middle") << 10000 << "a05000x" << false << true;
  QTest::newRow("10000 siblings, typed") << 10000 << "a07000x" << true << true;
}

void TestShellDirDlg::selectionInViewOnceLoaded()
{
  QFETCH(int, siblings);
  QFETCH(QString, target);
  QFETCH(bool, typed);
  QFETCH(bool, centred);
  // The selected folder's siblings push it far down: it must be in view, in the middle where
  // there is room above and below it.
  const QString parent = QStringLiteral("many%1").arg(siblings);
  QDir folders(P(parent));
  // The siblings are created only when the folder does not exist yet, which spares the later 10000
  // rows from making them again.
  if (!folders.exists()) {
    QVERIFY(QDir().mkpath(folders.path()));
    for (int i = 0; i < siblings; ++i)
      QVERIFY(folders.mkdir(QStringLiteral("a%1").arg(i, 5, 10, QLatin1Char('0'))));
  }
  QVERIFY(QDir().mkpath(P(parent + "/" + target)));
  TShellDirDialog dlg;
  // In the typed rows the dialog opens on home, and the path is typed in once it is up.
  QString folder = typed ? P("home") : P(parent + "/" + target);
  bool shown = false;
  QString selected;
  QVERIFY(Run(dlg, folder, [&](QWidget* d) {
    auto* tree = Child<QTreeView>(d, "tvFolders");
    if (typed)
      Child<QComboBox>(d, "cbDirectory")->lineEdit()->setText(P(parent + "/" + target));
    // Waits until the parent lists more rows than there are siblings, that is, until the siblings
    // and the target have all been loaded.
    QTRY_VERIFY(tree->model()->rowCount(tree->currentIndex().parent()) > siblings);
    selected = SelectedPath(d);
    const auto inView = [tree, centred] {
      const QRect r = tree->visualRect(tree->currentIndex());
      const QRect view = tree->viewport()->rect();
      // Centred means the row's centre is at most one row height from the centre of the viewport.
      return view.contains(r) && (!centred || qAbs(r.center().y() - view.center().y()) <= r.height());
    };
    QTRY_VERIFY_WITH_TIMEOUT(inView(), 5000);
    shown = true;
    Click(d, "OK");
  }));
  QCOMPARE(selected, P(parent + "/" + target));
  QVERIFY(shown);
  QCOMPARE(folder, P(parent + "/" + target) + "/");
}

QTEST_MAIN(TestShellDirDlg)
#include "tst_shelldirdlg.moc"
