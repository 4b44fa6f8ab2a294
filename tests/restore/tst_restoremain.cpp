/*
 * Drives the restore main window through settings files, command-line arguments and clicks on its
 * named child controls, and checks what it shows and what it writes back to the settings file on
 * close. Most tests write an ini into the temporary home FHome, build a TRestoreMainForm, reach
 * controls through C<> by object name, and reopen the ini after close to compare. init deletes the
 * ini so every test starts from first-start settings unless it writes its own. Dialogs are handled
 * by arming OnNextModal before the action that opens them: the handler reads the dialog and closes
 * it, and step->Ran tells whether it ran. cleanup cancels handlers left armed, so one test's
 * handler cannot fire in the next.
 */
#include "ModalSteps.h"
#include "RestoreWindowTest.h"
#include "TestSupport.h"
#include "dialogs/FolderModel.h"
#include "foundation/IniFileUtils.h"
#include "foundation/LangUtils.h"
#include "foundation/ui/DarkStyle.h"
#include "foundation/ui/SuiteIcons.h"
#include "restore/ui/RestoreMain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

// The main window under the offscreen platform: what a start with settings and command line
// shows, how modes and pages switch, which controls are enabled, and what closing leaves.
class TestRestoreMain : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void init();
  void cleanup();
  void closingWritesWhatWasRead();
  void firstStartShowsTheDefaults();
  void firstStartWithoutDocumentsFolderUsesTheHomeFolder();
  void missingCommandLineFilesAreNamedAtStart();
  void startMessagesComeOneAfterAnother();
  void startupPutsTheTargetOnTopOfItsHistory();
  void missingSourceStaysSavedUntilTheUserGoesElsewhere();
  void fileArgumentsSelectTheFiles();
  void zipArchivesAreFoldersUnlessUnpacked();
  void folderTreeStartsFromPlaces();
  void switchingModes_data();
  void switchingModes();
  void scheduleIsRefusedInsideAZipArchive();
  void schedOptionWithAFolderInAZipArchive();
  void typedPathInsideAnArchiveHidesSubdirControls();
  void securityCopyControls_data();
  void securityCopyControls();
  void zipArgumentOpensTheZipPage();
  void switchingPages();
  void viewingFolderIsPrivateAndRemovedAtClose();
  void workNotBuiltYetIsDisabledWithAHint();
  void previewOfEachMode_data();
  void previewOfEachMode();
  void previewRefusals_data();
  void previewRefusals();
  void previewCancelledDuringTheScan();
  void settingsThisSystemCannotHonourAreKeptButDisabled();
  void f11ShowsTheHintOfTheFocusedControl();
  void timeComparisonSettings_data();
  void timeComparisonSettings();
  void filterSettingsShowInBothPages();
  void datesAndSizesFollowTheProgramsLanguage();
  void layoutFitsTheDesignSize_data();
  void iconsShowInBothStyles_data();
  void iconsShowInBothStyles();
  void layoutFitsTheDesignSize();

private:
  // The settings file path for the temporary home, as the window itself finds it.
  QString IniName() const { return RestoreIniName(FHome); }
  // Paths of the shared fixture tree that initTestCase builds under fx/.
  QString Fx(const QString& rel) const { return FHome.filePath("fx/" + rel); }
  void WriteIni(const QString& text);
  // Lives as long as the test object and serves as the user's home: first-start defaults point at
  // its "Documents" folder.
  QTemporaryDir FHome;
};

namespace {

// Reads column 0 of each selected row and sorts the names, so comparisons don't depend on the
// order in which rows were selected.
QStringList SelectedNames(TRestoreMainForm& form)
{
  auto* list = C<QTreeView>(form, "lvFiles");
  QStringList names;
  for (const QModelIndex& i : list->selectionModel()->selectedRows())
    names << i.data().toString();
  names.sort();
  return names;
}

// Labels and buttons of the window too small for their text, by name or text.
QStringList CutControls(QWidget& root)
{
  QStringList cut;
  for (QWidget* w : root.findChildren<QWidget*>()) {
    // Hidden widgets can't be cut, and an Ignored horizontal policy lets a widget shrink below its
    // content on purpose.
    if (!w->isVisibleTo(&root) || w->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored)
      continue;
    QSize need;
    if (auto* label = qobject_cast<QLabel*>(w)) {
      if (label->text().isEmpty())
        continue;
      // A word-wrapped label needs no set width, so its need is width 0 and the height its text
      // takes at its current width. Other labels need their minimum size hint.
      need = label->wordWrap() ? QSize(0, label->heightForWidth(label->width())) : label->minimumSizeHint();
    } else if (qobject_cast<QAbstractButton*>(w)) {
      need = w->sizeHint();
    } else {
      continue;
    }
    if (w->width() < need.width() || w->height() < need.height()) {
      const QString text = w->property("text").toString();
      // One entry per cut control, for example 'laX "Text" 80x20 < 95x20', so a failure names the
      // control and both sizes.
      cut << QString("%1 \"%2\" %3x%4 < %5x%6")
               .arg(w->objectName(), text)
               .arg(w->width())
               .arg(w->height())
               .arg(need.width())
               .arg(need.height());
    }
  }
  return cut;
}

// What a click on a "Preview" button led to: the preview's title, summary and lines, grouped
// as "header: name(size) …" with the names of a group sorted (the file system's order is no
// part of the result), or the message shown instead.
struct TShownPreview {
  // Whether the dialog handler ran at all. It stays false if no dialog came within the handler's
  // wait.
  bool Ran = false;
  QString Title;
  // Text of the preview's "laHint" label, such as "5 files totaling 9 B".
  QString Hint;
  QStringList Groups;
  QString Message;
};

TShownPreview ClickPreview(TRestoreMainForm& form, const char* button)
{
  TShownPreview shown;
  // Armed before the click, because the preview or message opens as a modal dialog during the
  // click's handling.
  auto step = OnNextModal(
    [&](QWidget* dlg) {
      shown.Title = dlg->windowTitle();
      // The preview dialog is recognised by its "lvPreview" tree. Any other dialog is read as a
      // message.
      if (auto* view = dlg->findChild<QTreeView*>("lvPreview")) {
        shown.Hint = C<QLabel>(*dlg, "laHint")->text();
        QStringList files;
        QString header;
        // Sorts the files of the group just read and stores it if a header came before. Files read
        // before any header are dropped, and a header without files gives "header:".
        const auto flush = [&] {
          files.sort();
          if (!header.isEmpty())
            shown.Groups << (header + ":" + (files.isEmpty() ? QString() : " " + files.join(' ')));
          files.clear();
        };
        QAbstractItemModel* m = view->model();
        for (int r = 0; r < m->rowCount(); ++r) {
          // Rows with an icon are folder headers. The other rows are files, shown as name plus
          // column 2, for example "c|d.txt(1 B)".
          if (m->index(r, 0).data(Qt::DecorationRole).isValid()) {
            flush();
            header = m->index(r, 0).data().toString();
          } else {
            files << m->index(r, 0).data().toString() + "(" + m->index(r, 2).data().toString() + ")";
          }
        }
        flush();
        shown.Groups.sort();
      } else {
        shown.Message = MessageText(dlg);
      }
      dlg->close();
    },
    15000);
  QTest::mouseClick(C<QPushButton>(form, button), Qt::LeftButton);
  // Also waits for the button to be enabled again, since the window disables it while a scan runs.
  // A failed wait only warns, and the callers then check Ran.
  if (!QTest::qWaitFor([&] { return step->Ran && C<QPushButton>(form, button)->isEnabled(); }, 20000))
    qWarning("the preview did not come back");
  shown.Ran = step->Ran;
  return shown;
}

// How a test closes the time-comparison dialog.
enum TCloseChoice { ccOk, ccCancel, ccEnter, ccEsc };

// Waits until the file list shows the folder's entries.
bool ListLoaded(TRestoreMainForm& form, int rows)
{
  auto* list = C<QTreeView>(form, "lvFiles");
  // Waits up to five seconds for the list to reach the given row count under its root, because the
  // file list fills after the window is shown, not during construction.
  return QTest::qWaitFor([&] { return list->model()->rowCount(list->rootIndex()) == rows; }, 5000);
}
} // namespace

void TestRestoreMain::initTestCase()
{
  // Sets up the suite with FHome as its home before any fixture is written.
  QVERIFY(StartRestoreSuite(FHome));

  // A backup folder with a gzip file, a plain file, a one-file archive and a subfolder; an
  // archive that stands for a whole zip backup.
  QVERIFY(WriteAll(Fx("bk/docs/a.txt"), "a"));
  // Names matter here: ".gz" makes the window check gz unpacking, and ".zip" makes it treat the
  // file as an archive.
  QVERIFY(WriteAll(Fx("bk/docs/b.txt.gz"), "gz"));
  QVERIFY(WriteAll(Fx("bk/docs/c.txt.zip"), "PK"));
  QVERIFY(QDir().mkpath(Fx("bk/docs/sub")));
  QVERIFY(WriteAll(Fx("bk/plain/p.txt"), "p"));
  QVERIFY(WriteAll(Fx("zips/full.zip"), "PK"));
  QVERIFY(QDir().mkpath(Fx("target")));
}

void TestRestoreMain::init()
{
  // Without an ini, the next window starts as on a first run.
  QFile::remove(IniName());
}

void TestRestoreMain::cleanup()
{
  // Drops any OnNextModal handler a failed test left armed.
  CancelModalSteps();
}

void TestRestoreMain::WriteIni(const QString& text)
{
  WriteRestoreIni(FHome, text);
}

void TestRestoreMain::closingWritesWhatWasRead()
{
  // Every setting the window shows, away from its default; the folder holds a gzip file, so
  // "gz/gze" stays checked when the window looks at it.
  const QString config = QString(
    "Split=700\u2030\nSource=%1\nTarget=%2\nMode=2\nReadProtected=0\nArchiveBit=1\nUnpack=7\n"
    "SubDirs=0\nEmptyDirs=1\nTimespan=30\nIgnoreDst=1\nBakCopies=1\nBakSuffix=old-#\nBakDate=45292\n"
    "RestoreDate=45300\nSubDirMask=BD*\nDriveID=DrvE\nFilterMode=2\nFilter=*.tmp|*.bak\nZipDir=1\n"
    "LastZipArchive=%3\nFuture=kept\n")
                           .arg(Fx("bk/docs"), Fx("target"), Fx("zips/full.zip"));
  WriteIni("[Config]\n" + config + "[Source]\nHistory0=" + Fx("bk/docs") + "\nHistory1=/old\n[Destination]\nHistory0="
           + Fx("target") + "\nHistory1=/elsewhere\n[ZipArchives]\nHistory0=" + Fx("zips/full.zip")
           + "\n[Other]\nx=1\n");
  // Snapshot of the settings as written, to compare with what closing writes.
  const auto before = TUnicodeIniFile::CreateForRead(IniName());
  {
    TRestoreMainForm form(QStringList{});
    QCOMPARE(form.RMode(), int(rmSched));
    QCOMPARE(C<QLineEdit>(form, "edFilter2")->text(), QString("all except *.tmp|*.bak"));
    QCOMPARE(C<QDateEdit>(form, "dtpBakDate")->date(), QDate(2024, 1, 1));
    // What closing writes must come from the window, not from the file it read: the file now
    // holds only what the window does not know, which must survive.
    WriteIni("[Config]\nFuture=kept\n[Other]\nx=1\n");
    QVERIFY(form.close());
  }
  const auto after = TUnicodeIniFile::CreateForRead(IniName());
  // Every Config key read at start must read back the same after close, including "Future", which
  // the window keeps without using.
  for (const QString& key : before->ReadSection("Config"))
    QCOMPARE(after->ReadString("Config", key), before->ReadString("Config", key));
  for (const char* section : {"Source", "Destination", "ZipArchives", "Other"})
    QCOMPARE(after->ReadSectionValues(section), before->ReadSectionValues(section));
  // Closing also names the program in a "Unicode" section.
  QCOMPARE(after->ReadString("Unicode", "Program"), QString("SvRestore"));
}

void TestRestoreMain::firstStartShowsTheDefaults()
{
  TRestoreMainForm form(QStringList{});
  QCOMPARE(form.RMode(), int(rmDirs));
  QVERIFY(C<QRadioButton>(form, "rbDirs")->isChecked());
  QVERIFY(C<QRadioButton>(form, "rbNever")->isChecked());
  QVERIFY(C<QCheckBox>(form, "cbProtected")->isChecked());
  QVERIFY(C<QCheckBox>(form, "cbSubdirs")->isChecked());
  QVERIFY(C<QRadioButton>(form, "rbBakIgnore")->isChecked());
  QCOMPARE(C<QLineEdit>(form, "edtBakSuffix")->text(), QString("bak-#"));
  QCOMPARE(C<QDateEdit>(form, "dtpRest")->date(), QDate::currentDate());
  QCOMPARE(C<QLineEdit>(form, "edDirFilter")->text(), QString("*.*"));
  QCOMPARE(C<QLineEdit>(form, "edFilter")->text(), QString("All files"));
  QCOMPARE(C<QComboBox>(form, "cbTarget")->currentText(), FHome.filePath("Documents"));
  // Without a source the page shows the user's documents.
  QCOMPARE(form.Source(), FHome.filePath("Documents"));
  QVERIFY(!form.ZipPage());
}

void TestRestoreMain::firstStartWithoutDocumentsFolderUsesTheHomeFolder()
{
  const QString docs = FHome.filePath("Documents");
  // With Documents renamed away, both source and target must fall back to the home folder itself.
  QVERIFY(QDir().rename(docs, docs + ".away"));
  {
    TRestoreMainForm form(QStringList{});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* tree = C<QTreeView>(form, "tvFolders");
    // Focus on the folder tree, plus a short wait, gives the tree a chance to change the source if
    // it were going to.
    tree->setFocus();
    QTest::qWait(50);
    QCOMPARE(form.Source(), FHome.path());
    QCOMPARE(C<QComboBox>(form, "cbTarget")->currentText(), FHome.path());
    QVERIFY(form.close());
  }
  // Puts Documents back for the tests that follow.
  QVERIFY(QDir().rename(docs + ".away", docs));
  const auto ini = TUnicodeIniFile::CreateForRead(IniName());
  QCOMPARE(ini->ReadString("Config", "Target"), FHome.path());
  // The fallback must be saved as the home folder, not the file system root.
  QVERIFY(ini->ReadString("Config", "Source") != "/");
}

void TestRestoreMain::missingCommandLineFilesAreNamedAtStart()
{
  // "gone.txt" is relative, so it is looked for beside the first argument's file; the message
  // names Fx("bk/docs/gone.txt").
  TRestoreMainForm form({Fx("bk/docs/a.txt"), "gone.txt"});
  QString message;
  auto step = OnNextModal([&](QWidget* dlg) {
    message = MessageText(dlg);
    dlg->close();
  });
  form.show();
  QTRY_VERIFY(step->Ran);
  QCOMPARE(message, "File \"" + Fx("bk/docs/gone.txt") + "\" not found!");
  // The files that exist are still selected.
  QTRY_COMPARE(SelectedNames(form), QStringList{"a.txt"});
}

void TestRestoreMain::startMessagesComeOneAfterAnother()
{
  // A stored filter that cannot be used, and a zip page whose archive field names no archive:
  // the warning first, the archive dialog only once the warning is closed. The warning is
  // closed a while after it shows, so that a dialog opened meanwhile would be seen beside it.
  WriteIni("[Config]\nFilterMode=9\nFilter=(unclosed\nLastZipArchive=" + Fx("zips/none.zip") + "\n");
  TRestoreMainForm form({"/zip"});
  QString warningText, fileDialogTitle;
  bool together = false;
  QTimer watch;
  watch.setInterval(10);
  // Every 10 ms, looks at the visible top-level windows other than the form: a QFileDialog counts
  // as the archive dialog, and any other modal window as the warning.
  connect(&watch, &QTimer::timeout, [&] {
    QWidget* warning = nullptr;
    QFileDialog* files = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (!w->isVisible() || w == &form)
        continue;
      if (auto* f = qobject_cast<QFileDialog*>(w))
        files = f;
      else if (w->isModal())
        warning = w;
    }
    // Latches once both were seen in the same tick, so a brief overlap is not lost.
    together = together || (warning && files);
    if (files && fileDialogTitle.isEmpty()) {
      fileDialogTitle = files->windowTitle();
      // Each dialog is closed 300 ms after it is first seen, which leaves time for an overlapping
      // dialog to be caught.
      QTimer::singleShot(300, files, &QDialog::reject);
    }
    if (warning && warningText.isEmpty()) {
      warningText = MessageText(warning);
      QTimer::singleShot(300, warning, &QWidget::close);
    }
  });
  watch.start();
  form.show();
  QTRY_VERIFY_WITH_TIMEOUT(!fileDialogTitle.isEmpty(), 30000);
  // Lets the file dialog's pending reject fire and the watcher look once more before the checks.
  QTest::qWait(400);
  QVERIFY2(warningText.contains("(unclosed"), qPrintable(warningText));
  QCOMPARE(fileDialogTitle, QString("Select zip archive for restore"));
  QVERIFY(!together);
}

void TestRestoreMain::startupPutsTheTargetOnTopOfItsHistory()
{
  // The stored target ends in a slash, and the box must show it without that slash.
  WriteIni("[Config]\nTarget=" + Fx("target") + "/\n[Destination]\nHistory0=/a\nHistory1=/b\n");
  {
    TRestoreMainForm form(QStringList{});
    auto* box = C<QComboBox>(form, "cbTarget");
    QCOMPARE(box->currentText(), Fx("target"));
    QCOMPARE(box->itemText(0), Fx("target"));
    QVERIFY(form.close());
  }
  const auto ini = TUnicodeIniFile::CreateForRead(IniName());
  // Closing writes the target first and moves the older entries down by one.
  QCOMPARE(ini->ReadSectionValues("Destination"),
           QStringList({"History0=" + Fx("target"), "History1=/a", "History2=/b"}));
}

void TestRestoreMain::missingSourceStaysSavedUntilTheUserGoesElsewhere()
{
  const QString missing = Fx("bk/unplugged/drive");
  WriteIni("[Config]\nSource=" + missing + "\n");
  {
    TRestoreMainForm form(QStringList{});
    // Neither "unplugged" nor "drive" exists, so the window shows the nearest existing folder
    // above, Fx("bk").
    QCOMPARE(form.Source(), Fx("bk"));
    QCOMPARE(C<QComboBox>(form, "edFolder")->currentText(), Fx("bk"));
    QVERIFY(form.close());
  }
  // Showing a parent must not overwrite the saved source.
  QCOMPARE(TUnicodeIniFile::CreateForRead(IniName())->ReadString("Config", "Source"), missing);
  {
    TRestoreMainForm form(QStringList{});
    form.show();
    auto* folder = C<QComboBox>(form, "edFolder");
    folder->setEditText(Fx("bk/plain"));
    // Enter commits the typed folder, and only that replaces the saved source on close.
    QTest::keyClick(folder->lineEdit(), Qt::Key_Return);
    QVERIFY(form.close());
  }
  QCOMPARE(TUnicodeIniFile::CreateForRead(IniName())->ReadString("Config", "Source"), Fx("bk/plain"));
}

void TestRestoreMain::fileArgumentsSelectTheFiles()
{
  // The first argument's folder becomes the source, and "a.txt" is read relative to it. The ".gz"
  // file checks gz unpacking.
  TRestoreMainForm form({Fx("bk/docs/b.txt.gz"), "a.txt"});
  form.show();
  QApplication::setActiveWindow(&form);
  QVERIFY(QTest::qWaitForWindowActive(&form));
  QCOMPARE(form.RMode(), int(rmFiles));
  QCOMPARE(form.Source(), Fx("bk/docs"));
  QCOMPARE(C<QComboBox>(form, "edFolder")->currentText(), Fx("bk/docs"));
  QVERIFY(C<QCheckBox>(form, "GzUnPackCB")->isChecked());
  QTRY_COMPARE(SelectedNames(form), QStringList({"a.txt", "b.txt.gz"}));

  auto* list = C<QTreeView>(form, "lvFiles");
  list->setFocus();
  // Ctrl+N deselects all and Ctrl+A selects all selectable rows in the file list.
  QTest::keyClick(list, Qt::Key_N, Qt::ControlModifier);
  QCOMPARE(SelectedNames(form), QStringList());
  QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
  // The subfolder and the archive (browsed as a folder) cannot be chosen.
  QCOMPARE(SelectedNames(form), QStringList({"a.txt", "b.txt.gz"}));
}

void TestRestoreMain::zipArchivesAreFoldersUnlessUnpacked()
{
  TRestoreMainForm form({"/path:" + Fx("bk/docs")});
  form.show();
  QCOMPARE(form.RMode(), int(rmFiles));
  // Four rows: a.txt, b.txt.gz, c.txt.zip and the subfolder "sub".
  QVERIFY(ListLoaded(form, 4));
  C<QCheckBox>(form, "ZipUnpackCB")->click();
  // Checking zip unpacking keeps all four rows but makes the archive a selectable file.
  QVERIFY(ListLoaded(form, 4));
  C<QPushButton>(form, "btSelectAll")->click();
  QCOMPARE(SelectedNames(form), QStringList({"a.txt", "b.txt.gz", "c.txt.zip"}));

  // Unchecked again, the archive is no file to restore any more, and a double click goes into it.
  C<QCheckBox>(form, "ZipUnpackCB")->click();
  QCOMPARE(SelectedNames(form), QStringList({"a.txt", "b.txt.gz"}));
  auto* list = C<QTreeView>(form, "lvFiles");
  const auto* model = static_cast<QFileSystemModel*>(list->model());
  const QModelIndex archive = model->index(Fx("bk/docs/c.txt.zip"));
  QVERIFY(archive.isValid());
  // A double click on the archive opens it as the source, where the unpack panel is hidden and the
  // list page shows "laInZip".
  emit list->doubleClicked(archive);
  QCOMPARE(form.Source(), Fx("bk/docs/c.txt.zip"));
  QVERIFY(!C<QWidget>(form, "pnUncompress")->isVisibleTo(&form));
  QCOMPARE(C<QStackedWidget>(form, "pgFileList")->currentWidget(), C<QWidget>(form, "laInZip"));
}

void TestRestoreMain::folderTreeStartsFromPlaces()
{
  // Home, the root and the mounted volumes at the top, not "/" with /proc and /sys in it; the
  // source is selected below the home row and its archive is a row of the tree.
  TRestoreMainForm form({"/path:" + Fx("bk/docs")});
  form.show();
  auto* tree = C<QTreeView>(form, "tvFolders");
  auto* model = static_cast<TFolderModel*>(tree->model());
  // At least home and root at the top.
  QVERIFY(model->rowCount() >= 2);
  QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("Home folder"));
  QCOMPARE(model->NativePath(model->index(0, 0)), QFile::encodeName(FHome.path()));
  QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("/"));
  const QModelIndex root = model->index(1, 0);
  // Loads the root's children before counting them.
  model->fetchMore(root);
  QStringList inRoot;
  for (int row = 0; row < model->rowCount(root); ++row)
    inRoot << model->index(row, 0, root).data().toString();
  QVERIFY(inRoot.contains("usr"));
  QVERIFY(!inRoot.contains("proc"));
  QVERIFY(!inRoot.contains("sys"));
  QCOMPARE(model->NativePath(tree->currentIndex()), QFile::encodeName(Fx("bk/docs")));
  // Walks up from the current row to its top-level row, which must be the home row 0.
  QModelIndex top = tree->currentIndex();
  while (top.parent().isValid())
    top = top.parent();
  QCOMPARE(top.row(), 0);
  QStringList inSource;
  // The archive must appear as a child of the source folder in the tree.
  model->fetchMore(tree->currentIndex());
  for (int row = 0; row < model->rowCount(tree->currentIndex()); ++row)
    inSource << model->index(row, 0, tree->currentIndex()).data().toString();
  QVERIFY(inSource.contains("c.txt.zip"));
}

void TestRestoreMain::switchingModes_data()
{
  QTest::addColumn<QString>("button");
  QTest::addColumn<int>("mode");
  // Whether the buttons that work on selected files are shown in this mode.
  QTest::addColumn<bool>("fileButtons");
  QTest::newRow("selected files") << "rbFiles" << int(rmFiles) << true;
  QTest::newRow("whole directory") << "rbDirs" << int(rmDirs) << false;
  QTest::newRow("files from schedule") << "rbSched" << int(rmSched) << false;
}

void TestRestoreMain::switchingModes()
{
  QFETCH(QString, button);
  QFETCH(int, mode);
  QFETCH(bool, fileButtons);
  // Stores a mode other than the row's (rmDirs for the files row, rmFiles otherwise), so the click
  // really changes the mode.
  WriteIni("[Config]\nSource=" + Fx("bk/plain") + "\nMode=" + QString::number(mode == rmFiles ? rmDirs : rmFiles)
           + "\n");
  TRestoreMainForm form(QStringList{});
  form.show();
  C<QRadioButton>(form, qPrintable(button))->click();
  QCOMPARE(form.RMode(), mode);
  // The mode value is also the index of the mode's page.
  QCOMPARE(C<QStackedWidget>(form, "pgModes")->currentIndex(), mode);
  for (const char* name : {"btSelectAll", "btDeselectAll", "btOpenFile"})
    QCOMPARE(C<QWidget>(form, name)->isVisibleTo(&form), fileButtons);
  QVERIFY(C<QWidget>(form, "pnUncompress")->isVisibleTo(&form));
  QVERIFY(C<QWidget>(form, "cbCreationTime")->isVisibleTo(&form));
  QCOMPARE(form.Source(), Fx("bk/plain"));
  // The tree offers archives as folders except to the schedule mode.
  auto* tree = C<QTreeView>(form, "tvFolders");
  const auto* model = static_cast<TFolderModel*>(tree->model());
  // TreeFileSuffixes lists the file kinds the tree opens like folders. It must be empty only in
  // schedule mode.
  QCOMPARE(!model->TreeFileSuffixes().isEmpty(), mode != rmSched);
}

void TestRestoreMain::scheduleIsRefusedInsideAZipArchive()
{
  // The source is a folder inside the zip file, and Mode=1 is the whole-directory mode.
  WriteIni("[Config]\nMode=1\nSource=" + Fx("zips/full.zip") + "/docs\n");
  TRestoreMainForm form(QStringList{});
  form.show();
  QCOMPARE(form.Source(), Fx("zips/full.zip/docs"));
  QString message;
  bool modeShownBack = false;
  auto step = OnNextModal([&](QWidget* dlg) {
    message = MessageText(dlg);
    // Checked inside the message handler: the window must have switched the radio back before it
    // shows the message.
    modeShownBack = C<QRadioButton>(form, "rbDirs")->isChecked();
    dlg->close();
  });
  C<QRadioButton>(form, "rbSched")->click();
  QVERIFY(step->Ran);
  QCOMPARE(message, QString("Zip archives are not supported to restore files from schedule!"));
  QVERIFY(modeShownBack);
  QCOMPARE(form.RMode(), int(rmDirs));
  QVERIFY(C<QRadioButton>(form, "rbDirs")->isChecked());
  // Inside an archive, the unpack panel and the subfolder box are hidden.
  QVERIFY(!C<QWidget>(form, "pnUncompress")->isVisibleTo(&form));
  QVERIFY(!C<QWidget>(form, "cbSubdirs")->isVisibleTo(&form));
}

void TestRestoreMain::schedOptionWithAFolderInAZipArchive()
{
  // /sched with a folder inside an archive must fall back to whole-directory mode instead of
  // refusing.
  TRestoreMainForm form({"/sched", Fx("zips/full.zip/docs/")});
  QCOMPARE(form.Source(), Fx("zips/full.zip/docs"));
  QCOMPARE(form.RMode(), int(rmDirs));
  QVERIFY(C<QRadioButton>(form, "rbDirs")->isChecked());
}

void TestRestoreMain::typedPathInsideAnArchiveHidesSubdirControls()
{
  WriteIni("[Config]\nMode=1\nSource=" + Fx("bk/plain") + "\n");
  TRestoreMainForm form(QStringList{});
  form.show();
  auto* folder = C<QComboBox>(form, "edFolder");
  // Only typing: the controls that don't apply inside an archive hide at once, before any Enter.
  folder->setEditText(Fx("zips/full.zip/docs"));
  QVERIFY(!C<QWidget>(form, "cbSubdirs")->isVisibleTo(&form));
  QVERIFY(!C<QWidget>(form, "gbBakCopies")->isVisibleTo(&form));
  folder->setEditText(Fx("bk/docs"));
  QVERIFY(C<QWidget>(form, "cbSubdirs")->isVisibleTo(&form));
  QVERIFY(C<QWidget>(form, "gbBakCopies")->isVisibleTo(&form));
  // Typing alone goes nowhere; Enter does.
  QCOMPARE(form.Source(), Fx("bk/plain"));
  QTest::keyClick(folder->lineEdit(), Qt::Key_Return);
  QCOMPARE(form.Source(), Fx("bk/docs"));
  QVERIFY(C<QCheckBox>(form, "GzUnPackCB")->isChecked());
}

void TestRestoreMain::securityCopyControls_data()
{
  QTest::addColumn<QString>("button");
  QTest::addColumn<bool>("suffix");
  QTest::addColumn<bool>("date");
  QTest::newRow("ignore") << "rbBakIgnore" << false << false;
  QTest::newRow("exclude") << "rbBakExclude" << true << false;
  QTest::newRow("include") << "rbBakInclude" << true << true;
}

void TestRestoreMain::securityCopyControls()
{
  QFETCH(QString, button);
  QFETCH(bool, suffix);
  QFETCH(bool, date);
  // Stores a choice other than the one clicked (0 for the include row, 2 otherwise) and suffix
  // "x", so the click changes state and the default button has work to do.
  WriteIni(QString("[Config]\nBakCopies=%1\nBakSuffix=x\nSource=%2\n").arg(button == "rbBakInclude" ? 0 : 2).arg(Fx("bk/plain")));
  TRestoreMainForm form(QStringList{});
  form.show();
  C<QRadioButton>(form, qPrintable(button))->click();
  QCOMPARE(C<QWidget>(form, "edtBakSuffix")->isEnabled(), suffix);
  QCOMPARE(C<QWidget>(form, "btBakDefault")->isEnabled(), suffix);
  QCOMPARE(C<QWidget>(form, "dtpBakDate")->isEnabled(), date);
  QCOMPARE(C<QWidget>(form, "btBakToday")->isEnabled(), date);
  if (suffix) {
    // The default button restores "bak-#" in place of the stored "x".
    C<QPushButton>(form, "btBakDefault")->click();
    QCOMPARE(C<QLineEdit>(form, "edtBakSuffix")->text(), QString("bak-#"));
  }
}

void TestRestoreMain::zipArgumentOpensTheZipPage()
{
  WriteIni("[Config]\nSplit=450\u2030\n");
  {
    TRestoreMainForm form({Fx("zips/full.zip")});
    form.resize(900, 600);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(form.ZipPage());
    QCOMPARE(C<QComboBox>(form, "cbZipArchive")->currentText(), Fx("zips/full.zip"));
    QVERIFY(form.windowTitle().startsWith("Restore files from zip archive"));
    QVERIFY(!C<QWidget>(form, "cbCreationTime")->isVisibleTo(&form));
    // 450 per mille is less than half of the panel: the list takes 80 %.
    const QList<int> sizes = C<QSplitter>(form, "spZip")->sizes();
    // One pixel of slack for rounding between the two panes.
    QVERIFY2(qAbs(sizes[1] - qRound((sizes[0] + sizes[1]) * 0.8)) <= 1, qPrintable(QString::number(sizes[1])));
    QVERIFY(form.close());
  }
  // The stored text is only replaced when the user moves the splitter.
  QCOMPARE(TUnicodeIniFile::CreateForRead(IniName())->ReadString("Config", "Split"), QString("450\u2030"));
}

void TestRestoreMain::switchingPages()
{
  WriteIni("[Config]\nLastZipArchive=" + Fx("zips/full.zip") + "\n");
  TRestoreMainForm form(QStringList{});
  form.show();
  QVERIFY(form.windowTitle().startsWith("Restore files from backup - "));
  // Both page titles carry the same version tail.
  QVERIFY(form.windowTitle().endsWith(" (Version 6.0.1)"));
  C<QPushButton>(form, "btZipMode")->click();
  QVERIFY(form.ZipPage());
  QVERIFY(form.windowTitle().startsWith("Restore files from zip archive - "));
  // pgMain shows page 0 for the backup folder and page 1 for the zip archive.
  QCOMPARE(C<QStackedWidget>(form, "pgMain")->currentIndex(), 1);
  C<QPushButton>(form, "btDirMode")->click();
  QVERIFY(!form.ZipPage());
  QCOMPARE(C<QStackedWidget>(form, "pgMain")->currentIndex(), 0);
  QVERIFY(C<QWidget>(form, "cbCreationTime")->isVisibleTo(&form));
}

void TestRestoreMain::viewingFolderIsPrivateAndRemovedAtClose()
{
  TRestoreMainForm form(QStringList{});
  const QString dir = form.ViewingFolder();
  QVERIFY(!dir.isEmpty());
  QVERIFY(QFileInfo(dir).isDir());
  // The viewing folder sits directly in the system temp folder.
  QCOMPARE(QFileInfo(dir).path(), QDir::cleanPath(QDir::tempPath()));
  // 0x0077 covers every group and other permission bit, so only the owner may have access.
  QCOMPARE(QFile::permissions(dir) & 0x0077, QFileDevice::Permissions());
  TRestoreMainForm second(QStringList{});
  // Each window gets its own viewing folder.
  QVERIFY(second.ViewingFolder() != dir);
  QVERIFY(WriteAll(dir + "/opened.txt", "x"));
  QVERIFY(QDir().mkpath(dir + "/sub"));
  QVERIFY(form.close());
  // Closing removes the folder together with the files and subfolders put in it.
  QVERIFY(!QFileInfo::exists(dir));
  QVERIFY(second.close());
}

void TestRestoreMain::workNotBuiltYetIsDisabledWithAHint()
{
  TRestoreMainForm form(QStringList{});
  // "Open selected file" waits for a selected file, "Pause" for a run.
  for (const char* name : {"btPause", "btOpenFile", "btReload", "btZipOpen"}) {
    auto* w = C<QWidget>(form, name);
    QVERIFY2(!w->isEnabled(), name);
    QVERIFY2(!w->toolTip().isEmpty(), name);
  }
  // The directory page restores; the zip page does not yet.
  auto* restore = C<QPushButton>(form, "btRestore");
  // On the directory page Restore is enabled; on the zip page it is disabled, and its tooltip
  // explains why.
  QVERIFY(restore->isEnabled());
  C<QPushButton>(form, "btZipMode")->click();
  QVERIFY(!restore->isEnabled());
  QVERIFY(restore->toolTip().contains("Not available in this version yet."));
  C<QPushButton>(form, "btDirMode")->click();
  QVERIFY(restore->isEnabled());
}

void TestRestoreMain::previewOfEachMode_data()
{
  QTest::addColumn<QString>("config"); // settings: %1 the fixture folder
  QTest::addColumn<QString>("button");
  QTest::addColumn<bool>("gz"); // "gz/gze"
  QTest::addColumn<QStringList>("groups");
  QTest::addColumn<QString>("hint");
  // The expected hint for the row that includes security copies ends with today's date in the
  // short locale format.
  const QString today = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
  QTest::newRow("whole directory: restored names, no empty folder")
    << "Source=%1/dirs\nMode=1\nSubDirs=1\nEmptyDirs=0\nBakCopies=0"
    << "btPreview" << true
    << QStringList{"./: a.txt(2 B) a.txt.bak-1(1 B) b.txt(2 B)", "./sub: c|d.txt(1 B) x.txt(3 B)"}
    << "5 files totaling 9 B";
  QTest::newRow("whole directory with empty folders, without gzip")
    << "Source=%1/dirs\nMode=1\nSubDirs=1\nEmptyDirs=1\nBakCopies=0"
    << "btPreview" << false
    << QStringList{"./: a.txt(2 B) a.txt.bak-1(1 B) b.txt.gz(2 B)", "./empty:", "./sub: c|d.txt(1 B) x.txt(3 B)"}
    << "5 files totaling 9 B";
  QTest::newRow("whole directory without sub-folders")
    << "Source=%1/dirs\nMode=1\nSubDirs=0\nEmptyDirs=0\nBakCopies=0"
    << "btPreview" << true << QStringList{"./: a.txt(2 B) a.txt.bak-1(1 B) b.txt(2 B)"} << "3 files totaling 5 B";
  QTest::newRow("whole directory, security copies included up to today")
    << "Source=%1/dirs\nMode=1\nSubDirs=1\nEmptyDirs=0\nBakCopies=2"
    << "btPreview" << true << QStringList{"./: a.txt(2 B) b.txt(2 B)", "./sub: c|d.txt(1 B) x.txt(3 B)"}
    << QString("4 files totaling 8 B (\u2264 %1)").arg(today);
  QTest::newRow("folder inside a zip archive")
    << "Source=%1/arch.zip/docs\nMode=1"
    << "btPreview" << true << QStringList{"./docs/sub: b.txt(1 B)", "./docs: a.txt(3 B)"} << "2 files totaling 4 B";
  QTest::newRow("files from schedule: the newest up to the day, grouped by folder")
    << "Source=%1/sched\nMode=2\nSubDirMask=run*"
    << "btPreview2" << true << QStringList{"./: a.txt(1 B)", "./docs: x.doc(2 B)"} << "2 files totaling 3 B";
}

void TestRestoreMain::previewOfEachMode()
{
  QFETCH(QString, config);
  QFETCH(QString, button);
  QFETCH(bool, gz);
  QFETCH(QStringList, groups);
  QFETCH(QString, hint);
  const QString pv = FHome.filePath("pv");
  // The tree is built by the first row and reused by the later ones.
  if (!QFileInfo::exists(pv)) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QVERIFY(WriteAll(pv + "/dirs/a.txt", "aa"));
    QVERIFY(WriteAll(pv + "/dirs/a.txt.bak-1", "a") && SetFileTimes(pv + "/dirs/a.txt.bak-1", now - 86400));
    QVERIFY(WriteAll(pv + "/dirs/b.txt.gz", "gz"));
    QVERIFY(WriteAll(pv + "/dirs/sub/c|d.txt", "c"));
    QVERIFY(WriteAll(pv + "/dirs/sub/x.txt.enc", "xyz"));
    QVERIFY(QDir().mkpath(pv + "/dirs/empty"));
    QVERIFY(
      RunPython("import sys,zipfile\n"
                "with zipfile.ZipFile(sys.argv[1],'w') as z:\n"
                "  for n,d in (('docs/a.txt',b'aaa'),('docs/sub/b.txt',b'b'),('docs2/c.txt',b'cc'),('o.txt',b'o')):\n"
                "    z.writestr(zipfile.ZipInfo(n,(2026,3,1,12,0,0)),d)\n",
                {pv + "/arch.zip"}));
    // Three runs: run1 and run2 hold versions of docs/x.doc, run3's is after the chosen day.
    const qint64 march1 = QDateTime(QDate(2026, 3, 1), QTime(12, 0)).toSecsSinceEpoch();
    QVERIFY(WriteAll(pv + "/sched/run1/docs/x.doc", "1") && SetFileTimes(pv + "/sched/run1/docs/x.doc", march1));
    QVERIFY(WriteAll(pv + "/sched/run2/docs/x.doc", "22") &&
            SetFileTimes(pv + "/sched/run2/docs/x.doc", march1 + 86400));
    QVERIFY(WriteAll(pv + "/sched/run2/a.txt", "a") && SetFileTimes(pv + "/sched/run2/a.txt", march1));
    QVERIFY(WriteAll(pv + "/sched/run3/docs/x.doc", "333") &&
            SetFileTimes(pv + "/sched/run3/docs/x.doc", march1 + 10 * 86400));
    QVERIFY(WriteAll(pv + "/sched/other/docs/x.doc", "4444"));
  }
  WriteIni("[Config]\n" + config.arg(pv) + "\nTarget=" + Fx("target") + "\n");
  TRestoreMainForm form(QStringList{});
  // The restore date that decides which schedule run wins. The copy date of today lets yesterday's
  // security copy count as a version.
  C<QDateEdit>(form, "dtpRest")->setDate(QDate(2026, 3, 5));
  C<QDateEdit>(form, "dtpBakDate")->setDate(QDate::currentDate());
  C<QCheckBox>(form, "GzUnPackCB")->setChecked(gz);
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  const TShownPreview shown = ClickPreview(form, qPrintable(button));
  QVERIFY(shown.Ran);
  QCOMPARE(shown.Message, QString());
  QCOMPARE(shown.Title, QString("Files selected for restore"));
  QCOMPARE(shown.Groups, groups);
  QCOMPARE(shown.Hint, hint);
  // The status window has gone with the scan.
  QVERIFY(!C<QWidget>(form, "StatusWindow")->isVisible());
}

void TestRestoreMain::previewRefusals_data()
{
  QTest::addColumn<QString>("source"); // below the fixture folder
  QTest::addColumn<QString>("target");
  QTest::addColumn<QString>("message"); // %1 the fixture folder
  QTest::newRow("the folder went away") << "vanish"
                                        << ""
                                        << "Directory \"%1/vanish\" not found!";
  QTest::newRow("the destination inside the source")
    << "full"
    << "full/restored"
    << "The destination directory must not lie inside the backup directory";
  QTest::newRow("the destination is the source")
    << "full"
    << "full"
    << "The destination directory must not lie inside the backup directory";
  QTest::newRow("nothing to restore") << "nothing"
                                      << ""
                                      << "No matching files for Restore found!";
}

void TestRestoreMain::previewRefusals()
{
  QFETCH(QString, source);
  QFETCH(QString, target);
  QFETCH(QString, message);
  const QString fx = FHome.filePath("refuse");
  // Every folder is created, so the window starts with an existing source. "nothing" holds only an
  // empty subfolder.
  QVERIFY(QDir().mkpath(fx + "/vanish"));
  QVERIFY(QDir().mkpath(fx + "/nothing/sub"));
  QVERIFY(WriteAll(fx + "/full/f.txt", "f"));
  WriteIni(QString("[Config]\nSource=%1/%2\nMode=1\nSubDirs=1\nTarget=%3\n")
             .arg(fx, source, target.isEmpty() ? Fx("target") : fx + "/" + target));
  TRestoreMainForm form(QStringList{});
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  if (source == "vanish")
    QVERIFY(QDir(fx + "/vanish").removeRecursively());
  const TShownPreview shown = ClickPreview(form, "btPreview");
  QVERIFY(shown.Ran);
  QVERIFY(shown.Groups.isEmpty());
  QCOMPARE(shown.Message, message.arg(fx));
}

void TestRestoreMain::previewCancelledDuringTheScan()
{
  // Enough folders that the scan is under way when Cancel is pressed.
  const QString fx = FHome.filePath("many");
  // Two hundred folders of one 1-byte file each, which later gives "200 files totaling 200 B".
  for (int i = 0; i < 200; ++i)
    QVERIFY(WriteAll(QString("%1/d%2/f.txt").arg(fx).arg(i), "f"));
  WriteIni(QString("[Config]\nSource=%1\nMode=1\nSubDirs=1\nTarget=%2\n").arg(fx, Fx("target")));
  TRestoreMainForm form(QStringList{});
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  auto* preview = C<QPushButton>(form, "btPreview");
  QTest::mouseClick(preview, Qt::LeftButton);
  // The status window is up, not modal, with "Cancel"; a second preview cannot start meanwhile.
  auto* status = C<QWidget>(form, "StatusWindow");
  QVERIFY(status->isVisible());
  QVERIFY(!status->isModal());
  QCOMPARE(status->windowTitle(), QString("Scanning directories"));
  QVERIFY(!preview->isEnabled());
  auto* cancel = C<QPushButton>(*status, "btCancel");
  QVERIFY(cancel->isVisible());
  QTest::mouseClick(cancel, Qt::LeftButton);
  // The scan ends with nothing more: no preview, no message.
  QVERIFY(QTest::qWaitFor([&] { return preview->isEnabled(); }, 10000));
  QVERIFY(!status->isVisible());
  // Leaves time for a late dialog to appear before checking that none did.
  QTest::qWait(200);
  QCOMPARE(QApplication::activeModalWidget(), nullptr);
  // The next preview runs again.
  const TShownPreview shown = ClickPreview(form, "btPreview");
  QCOMPARE(shown.Hint, QString("200 files totaling 200 B"));
}

void TestRestoreMain::settingsThisSystemCannotHonourAreKeptButDisabled()
{
  WriteIni("[Config]\nArchiveBit=1\nUnpack=4\n");
  {
    TRestoreMainForm form(QStringList{});
    for (const char* name : {"cbResArchive", "cbCreationTime"}) {
      auto* box = C<QCheckBox>(form, name);
      QVERIFY2(!box->isEnabled(), name);
      QVERIFY2(box->isChecked(), name);
      // The hint says why, not only what the box would do.
      QVERIFY2(box->toolTip().contains("This system"), name);
    }
    QVERIFY(form.close());
  }
  const auto ini = TUnicodeIniFile::CreateForRead(IniName());
  QCOMPARE(ini->ReadString("Config", "ArchiveBit"), QString("1"));
  // Only bit 4 of Unpack is checked; it must survive being shown as a disabled box.
  QCOMPARE(ini->ReadInteger("Config", "Unpack", 0) & 4, 4);
}

void TestRestoreMain::f11ShowsTheHintOfTheFocusedControl()
{
  WriteIni("[Config]\nMode=2\nSource=" + Fx("bk/plain") + "\n");
  TRestoreMainForm form(QStringList{});
  form.show();
  QApplication::setActiveWindow(&form);
  QVERIFY(QTest::qWaitForWindowActive(&form));
  auto* edit = C<QLineEdit>(form, "edDirFilter");
  edit->setFocus();
  QString hint;
  auto step = OnNextModal([&](QWidget* dlg) {
    hint = MessageText(dlg);
    dlg->close();
  });
  QTest::keyClick(edit, Qt::Key_F11);
  QTRY_VERIFY(step->Ran);
  // The hint of "edDirFilter", shown in a message because it has focus.
  QCOMPARE(hint, QString("(e.g. BD* or ?\?)"));
}

void TestRestoreMain::timeComparisonSettings_data()
{
  QTest::addColumn<int>("storedSpan");
  QTest::addColumn<int>("storedDst");
  QTest::addColumn<QString>("typed"); // into the number field; empty: nothing typed
  QTest::addColumn<bool>("toggleDst");
  QTest::addColumn<int>("closeWith");
  QTest::addColumn<int>("shownSpan");
  QTest::addColumn<int>("savedSpan");
  QTest::addColumn<int>("savedDst");
  QTest::newRow("OK takes both") << 3 << 0 << "45" << true << int(ccOk) << 3 << 45 << 1;
  QTest::newRow("Cancel changes nothing") << 3 << 0 << "45" << true << int(ccCancel) << 3 << 3 << 0;
  QTest::newRow("Enter in the number field takes both") << 3 << 0 << "45" << true << int(ccEnter) << 3 << 45 << 1;
  QTest::newRow("Esc changes nothing") << 3 << 0 << "45" << true << int(ccEsc) << 3 << 3 << 0;
  QTest::newRow("the upper end") << 3 << 0 << "7200" << false << int(ccOk) << 3 << 7200 << 0;
  // The spin box's maximum is 7200, so typing "9000" over the selected 3 rejects the last digit
  // and 900 stays.
  QTest::newRow("beyond the upper end only what fits is typed")
    << 3 << 0 << "9000" << false << int(ccEnter) << 3 << 900 << 0;
  // Typing 0 over the selected 3 leaves 3 in the field, so 3 is saved.
  QTest::newRow("no tolerance of 0") << 3 << 0 << "0" << false << int(ccOk) << 3 << 3 << 0;
  QTest::newRow("switching the hour off") << 60 << 1 << "" << true << int(ccOk) << 60 << 60 << 0;
  // A stored span of 9000 is shown and saved as 2, while the stored IgnoreDst of 1 is kept.
  QTest::newRow("a stored value out of range shows the default")
    << 9000 << 1 << "" << false << int(ccOk) << 2 << 2 << 1;
}

void TestRestoreMain::timeComparisonSettings()
{
  QFETCH(int, storedSpan);
  QFETCH(int, storedDst);
  QFETCH(QString, typed);
  QFETCH(bool, toggleDst);
  QFETCH(int, closeWith);
  QFETCH(int, savedSpan);
  QFETCH(int, savedDst);
  WriteIni(QStringLiteral("[Config]\nTimespan=%1\nIgnoreDst=%2\n").arg(storedSpan).arg(storedDst));
  {
    TRestoreMainForm form(QStringList{});
    form.show();
    int shown = -1;
    auto step = OnNextModal([&](QWidget* dlg) {
      auto* span = C<QSpinBox>(*dlg, "edTimeSpan");
      shown = span->value();
      // The number is selected, ready to be typed over.
      QCOMPARE(QApplication::focusWidget(), span);
      if (!typed.isEmpty())
        QTest::keyClicks(span, typed);
      if (toggleDst)
        QTest::mouseClick(C<QCheckBox>(*dlg, "cbDstIgnore"), Qt::LeftButton);
      auto* buttons = dlg->findChild<QDialogButtonBox*>();
      switch (closeWith) {
      case ccOk:
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
        break;
      case ccCancel:
        QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        break;
      case ccEnter:
        span->setFocus();
        QTest::keyClick(span, Qt::Key_Return);
        break;
      case ccEsc:
        QTest::keyClick(span, Qt::Key_Escape);
        break;
      }
      // Every way of closing has to close the dialog, whether it accepts or not.
      QVERIFY2(!dlg->isVisible(), "the dialog stayed open");
    });
    C<QToolButton>(form, "btTimeCompare")->click();
    QVERIFY(step->Ran);
    // shownSpan is read by QTEST straight from the row.
    QTEST(shown, "shownSpan");
    QVERIFY(form.close());
  }
  const auto ini = TUnicodeIniFile::CreateForRead(IniName());
  QCOMPARE(ini->ReadString("Config", "Timespan"), QString::number(savedSpan));
  QCOMPARE(ini->ReadString("Config", "IgnoreDst"), QString::number(savedDst));

  // The next start shows what was saved.
  TRestoreMainForm form(QStringList{});
  form.show();
  int span = -1;
  bool dst = false;
  auto step = OnNextModal([&](QWidget* dlg) {
    span = C<QSpinBox>(*dlg, "edTimeSpan")->value();
    dst = C<QCheckBox>(*dlg, "cbDstIgnore")->isChecked();
    QTest::keyClick(dlg, Qt::Key_Escape);
  });
  C<QToolButton>(form, "btTimeCompare")->click();
  QVERIFY(step->Ran);
  QCOMPARE(span, savedSpan);
  QCOMPARE(dst, savedDst == 1);
  QVERIFY(form.close());
}

void TestRestoreMain::filterSettingsShowInBothPages()
{
  TRestoreMainForm form(QStringList{});
  form.show();
  auto step = OnNextModal([&](QWidget* dlg) {
    // Chooses "include only" with mask *.doc, which both pages must show as "only *.doc" and which
    // is saved as FilterMode 1.
    C<QRadioButton>(*dlg, "IncMaskBtn")->click();
    QLineEdit* edit = C<QComboBox>(*dlg, "cbFilter")->lineEdit();
    edit->clear();
    QTest::keyClicks(edit, "*.doc");
    for (QPushButton* b : dlg->findChildren<QPushButton*>())
      if (b->text() == QLatin1String("OK"))
        b->click();
  });
  C<QPushButton>(form, "btFilter")->click();
  QVERIFY(step->Ran);
  QCOMPARE(C<QLineEdit>(form, "edFilter")->text(), QString("only *.doc"));
  QCOMPARE(C<QLineEdit>(form, "edFilter2")->text(), QString("only *.doc"));
  QVERIFY(form.close());
  const auto ini = TUnicodeIniFile::CreateForRead(IniName());
  QCOMPARE(ini->ReadString("Config", "FilterMode"), QString("1"));
  QCOMPARE(ini->ReadString("Config", "Filter"), QString("*.doc"));
}

void TestRestoreMain::datesAndSizesFollowTheProgramsLanguage()
{
  const QDateTime written(QDate(2024, 3, 1), QTime(14, 5));
  QVERIFY(WriteAll(Fx("sizes/k.zip"), QByteArray(1536, 'k')));
  {
    QFile f(Fx("sizes/k.zip"));
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(written, QFileDevice::FileModificationTime));
  }
  // German chosen for the program, whatever the system's locale says.
  UseLanguage("de");
  const auto english = qScopeGuard([] { UseLanguage("en"); });
  // 1536 bytes is 1536/1024 = 1.5 KiB, written with a German decimal comma. The date uses German
  // day.month.year order.
  const QStringList german{"1,50 KiB", "01.03.24 14:05"};
  const auto sizeAndDate = [](const QTreeView* view) {
    const QAbstractItemModel* model = view->model();
    // Column 1 is the size and column 3 the modification time.
    return QStringList{model->index(0, 1, view->rootIndex()).data().toString(),
                       model->index(0, 3, view->rootIndex()).data().toString()};
  };
  TRestoreMainForm form({"/path:" + Fx("sizes")});
  form.show();
  QVERIFY(ListLoaded(form, 1));
  QCOMPARE(sizeAndDate(C<QTreeView>(form, "lvFiles")), german);
  QCOMPARE(C<QDateEdit>(form, "dtpBakDate")->displayFormat(), QString("dd.MM.yy"));

  // Qt's own file dialog, for choosing a zip archive, too.
  QStringList inDialog;
  const auto step = OnNextModal([&](QWidget* dialog) {
    // "treeView" is the detail view inside Qt's own file dialog.
    const auto* view = dialog->findChild<QTreeView*>("treeView");
    if (view && QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) == 1; }, 5000))
      inDialog = sizeAndDate(view);
    dialog->close();
  });
  C<QToolButton>(form, "btSelectZip")->click();
  QVERIFY(step->Ran);
  QCOMPARE(inDialog, german);
}

void TestRestoreMain::layoutFitsTheDesignSize_data()
{
  QTest::addColumn<QString>("language");
  QTest::newRow("English") << "en";
  QTest::newRow("German") << "de";
}

void TestRestoreMain::layoutFitsTheDesignSize()
{
  QFETCH(QString, language);
  // The translations are loaded from the locale folder under the path in SV_BIN_DIR.
  InitTextDomains(QString::fromLocal8Bit(qgetenv("SV_BIN_DIR")) + "/locale", "SvRestore");
  AddTextDomain("Units");
  AddTextDomain("dialogs");
  UseLanguage(language);
  const auto english = qScopeGuard([] { UseLanguage("en"); });
  if (language == "de")
    QCOMPARE(svTr("Restore from"), QString("Wiederherstellen aus"));

  TRestoreMainForm form(QStringList{});
  const QSize design(980, 660);
  const QSize least = form.minimumSizeHint();
  // The window's minimum size must fit within the design size of 980x660.
  QVERIFY2(least.width() <= design.width() && least.height() <= design.height(),
           qPrintable(QString("minimum %1x%2").arg(least.width()).arg(least.height())));
  form.resize(design);
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  auto* tree = C<QTreeView>(form, "tvFolders");
  QTest::qWait(20);
  const int treeWidth = tree->width();
  // Room for folder names of about 20 characters.
  QVERIFY2(treeWidth >= tree->fontMetrics().averageCharWidth() * 20, qPrintable(QString::number(treeWidth)));
  for (const QSize size : {design, least}) {
    form.resize(size);
    for (const char* mode : {"rbFiles", "rbSched", "rbDirs"}) {
      C<QRadioButton>(form, mode)->click();
      QTest::qWait(20);
      // Switching modes must change neither the window's size nor, at the design size, the tree's
      // width.
      QCOMPARE(form.size(), size);
      if (size == design)
        QCOMPARE(tree->width(), treeWidth);
      // No label or button may be cut in any mode, at the design size or at the minimum size.
      QCOMPARE(CutControls(form), QStringList());
    }
    C<QPushButton>(form, "btZipMode")->click();
    QTest::qWait(20);
    QCOMPARE(CutControls(form), QStringList());
    C<QPushButton>(form, "btDirMode")->click();
  }
}

void TestRestoreMain::iconsShowInBothStyles_data()
{
  QTest::addColumn<QStringList>("args");
  QTest::newRow("light") << QStringList();
  QTest::newRow("dark") << QStringList{"/dark"};
}

void TestRestoreMain::iconsShowInBothStyles()
{
  QFETCH(QStringList, args);
  // "/dark" switches the whole application to the dark style, so the guard switches back for later
  // tests.
  const auto light = qScopeGuard([] { ApplyStyle(false); });
  TRestoreMainForm form(args);
  const QColor button = QApplication::palette().color(QPalette::Button);
  int icons = 0;
  for (QAbstractButton* b : form.findChildren<QAbstractButton*>()) {
    if (b->icon().isNull())
      continue;
    ++icons;
    // Each icon must stand out against the palette's button colour of the active style.
    QVERIFY2(IconReadable(b->icon().pixmap(b->iconSize()).toImage(), button), qPrintable(b->objectName()));
  }
  QVERIFY(icons > 0);
}

// Widgets need a full QApplication, unlike the list tests.
QTEST_MAIN(TestRestoreMain)
#include "tst_restoremain.moc"
