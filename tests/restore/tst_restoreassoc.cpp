/*
 * Tests the restore window's file association in two ways. The first test writes the desktop entry
 * that TFileAssociation produces for a script whose path is full of quoting and shell characters,
 * then launches that entry on a backup file with gio, as a file manager would. It records the
 * arguments the script receives and hands them to TRestoreMainForm, which must open in
 * selected-files mode on the file's folder with that file selected. The second test first sets or
 * removes the association, then clicks btAssoc and answers the question box through OnNextModal.
 * It then checks the report box, the association state and the files written.
 */
#include "ModalSteps.h"
#include "TestSupport.h"
#include "foundation/SvUtils.h"
#include "restore/FileAssociation.h"
#include "restore/ui/RestoreMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

// The file association from the user's side: the "Set file associations" button, and a file
// opened in a file manager reaching the restore window through the desktop entry we write.
class TestRestoreAssoc : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void cleanup();
  void openedFileStartsSelectedFilesMode_data();
  void openedFileStartsSelectedFilesMode();
  void buttonAsksThenSetsOrRemoves_data();
  void buttonAsksThenSetsOrRemoves();

private:
  // Resolves a path under the temporary home folder; the files the tests create themselves all go
  // through it.
  QString Home(const QString& rel) const { return FHome.filePath(rel); }
  QTemporaryDir FHome;
};

namespace {
// Reads the names of the rows selected in the form's lvFiles tree; the opened-file test expects
// exactly one, the launched file.
QStringList SelectedNames(TRestoreMainForm& form)
{
  auto* list = form.findChild<QTreeView*>("lvFiles");
  QStringList names;
  for (const QModelIndex& i : list->selectionModel()->selectedRows())
    names << i.data().toString();
  return names;
}
} // namespace

void TestRestoreAssoc::initTestCase()
{
  UseHomeFolder(FHome.path());
  QVERIFY(QDir().mkpath(Home("Documents")));
  TFileVersionInfo self;
  self.InternalName = "SvRestore";
  self.Version = "6.0.1.7";
  // Hands the temporary folder to UseHomeFolder, then starts the suite with this version info and
  // a program path under that home; the button test builds its association from
  // Suite().ProgramFile.
  StartSuite(self, Home("prog/SvRestore"), {}, "SvRestore", {});
}

void TestRestoreAssoc::cleanup()
{
  // QTest calls this after every row, so a handler queued by OnNextModal that never ran is dropped
  // before the next row.
  CancelModalSteps();
}

void TestRestoreAssoc::openedFileStartsSelectedFilesMode_data()
{
  QTest::addColumn<QString>("folder");
  QTest::addColumn<QString>("file");
  // Each row puts the backup in a folder and under a name with characters that the Exec line of a
  // desktop entry or the shell must quote or escape: blanks, semicolons, quotes, dollar,
  // backquote, percent and backslash.
  QTest::newRow("blanks") << "dir with blanks"
                          << "x.txt.gz";
  QTest::newRow("semicolon in the folder and the name") << "a;b"
                                                        << "c;d.gze";
  QTest::newRow("quotes, dollar and backquote") << "it's \"$HOME\" `x`"
                                                << "y.enc";
  QTest::newRow("percent and backslash") << "100% back\\slash"
                                         << "z.txt.gz";
}

void TestRestoreAssoc::openedFileStartsSelectedFilesMode()
{
  QFETCH(QString, folder);
  QFETCH(QString, file);
  if (QStandardPaths::findExecutable("gio").isEmpty())
    QSKIP("gio (libglib2.0-bin) launches desktop entries as file managers do; it is not installed");
  // The program is a stand-in that keeps its arguments, in a folder whose name needs quoting too.
  // (Not "%": GLib looks for the program before it reads "%%" as "%", so no launcher of GLib
  // starts a program from such a folder, however the line is written.)
  const QString program = Home("bin \"x\" $y `z`;back\\slash/SvRestore");
  // Each row gets its own arguments file, named after its data tag with blanks turned into dashes;
  // for example, row "blanks" waits for args-blanks, so a file left by another row cannot satisfy
  // the wait.
  const QString args = Home("args-" + QString(QTest::currentDataTag()).replace(' ', '-'));
  // The script writes each argument followed by a NUL byte into a temporary file and only then
  // renames it, so the file named in ARGS_FILE appears complete or not at all.
  QVERIFY(WriteAll(program, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$ARGS_FILE.tmp\" && "
                            "mv \"$ARGS_FILE.tmp\" \"$ARGS_FILE\"\n"));
  // Sets read, write and execute for the owner only; without the execute bit the launcher could
  // not start the script.
  QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  const QString entry = Home("SvRestore.desktop");
  // The entry under test is exactly the text TFileAssociation builds for this program, with its
  // second argument left empty.
  QVERIFY(WriteAll(entry, TFileAssociation(program, QString()).EntryText().toUtf8()));
  const QString backup = Home("fx/" + folder + "/" + file);
  QVERIFY(WriteAll(backup, "gz"));
  // A second backup in the same folder checks that only the launched file ends up selected, not
  // the whole folder.
  QVERIFY(WriteAll(Home("fx/" + folder + "/other.gz"), "gz"));

  // The script started through gio inherits this variable from the test's environment, which is
  // how it learns where to write.
  qputenv("ARGS_FILE", args.toLocal8Bit());
  const TToolResult launch = RunTool("gio", {"launch", entry, backup});
  QVERIFY2(launch.ExitCode == 0, launch.Err.constData());
  // gio can return before the script has written anything, so the test polls for up to 10 seconds
  // for the renamed file.
  QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(args), 10000);
  // Splitting on NUL keeps each argument whole, blanks and quotes included; exactly one argument
  // must arrive, byte for byte the backup path.
  QStringList argv = QString::fromLocal8Bit(ReadAll(args)).split(QChar(0), Qt::SkipEmptyParts);
  QCOMPARE(argv, QStringList{backup});

  // The received argv becomes the form's command line; the selection is checked with QTRY_COMPARE
  // because the file list may fill after construction.
  TRestoreMainForm form(argv);
  QCOMPARE(form.RMode(), int(rmFiles));
  QCOMPARE(form.Source(), Home("fx/" + folder));
  QTRY_COMPARE(SelectedNames(form), QStringList{file});
}

void TestRestoreAssoc::buttonAsksThenSetsOrRemoves_data()
{
  // Each row gives the state arranged before the click, the button clicked in the question box,
  // the report text expected afterwards and the state expected at the end.
  QTest::addColumn<bool>("setBefore");
  QTest::addColumn<QString>("answer");
  QTest::addColumn<QString>("message"); // empty: none
  QTest::addColumn<bool>("setAfter");
  QTest::newRow("Yes sets") << false << "&Yes"
                            << "File associations were set." << true;
  QTest::newRow("Cancel changes nothing") << true << "Cancel"
                                          << "" << true;
  QTest::newRow("No removes") << true << "&No"
                              << "File associations were removed." << false;
}

void TestRestoreAssoc::buttonAsksThenSetsOrRemoves()
{
  QFETCH(bool, setBefore);
  QFETCH(QString, answer);
  QFETCH(QString, message);
  QFETCH(bool, setAfter);
  const TFileAssociation assoc(Suite().ProgramFile, QString());
  // Arranges the starting state directly and requires it to succeed; the choices file is read
  // afterwards so that the Cancel row can prove the click wrote nothing.
  QVERIFY((setBefore ? assoc.Set() : assoc.Remove()).Ok());
  const QByteArray before = ReadAll(assoc.ChoicesFile());
  TRestoreMainForm form(QStringList{});
  form.show();
  // Clicks only once the window is exposed, so the modal boxes open over a shown form.
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QString question, shown;
  // This handler runs when the question box opens. It queues the handler for the report box before
  // clicking the answer, so that handler is ready when the report appears. When no message is
  // expected, nothing is queued and shown stays empty.
  auto ask = OnNextModal([&](QWidget* dlg) {
    question = MessageText(dlg);
    if (!message.isEmpty())
      OnNextModal([&](QWidget* report) {
        shown = MessageText(report);
        report->close();
      });
    Click(dlg, answer);
  });
  form.findChild<QPushButton*>("btAssoc")->click();
  // The click opens a modal box, and the handler answers it; the test waits until the handler has
  // run.
  QTRY_VERIFY(ask->Ran);
  // The question must name the .tar.gz kind of backup.
  QVERIFY2(question.contains(".tar.gz"), qPrintable(question));
  QCOMPARE(shown, message);
  QCOMPARE(assoc.IsSet(), setAfter);
  // Cancel must leave the choices file byte for byte as it was before the click.
  if (answer == "Cancel")
    QCOMPARE(ReadAll(assoc.ChoicesFile()), before);
  if (setAfter)
    QVERIFY(ReadAll(assoc.EntryFile()).contains("\nExec=" + Suite().ProgramFile.toUtf8() + " %F\n"));
  QVERIFY(form.close());
}

QTEST_MAIN(TestRestoreAssoc)
#include "tst_restoreassoc.moc"
