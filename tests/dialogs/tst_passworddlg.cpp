// The password dialog as the restore run opens it: window-modal over the main window, answered
// by keys or buttons, with "Skip" only where it is offered and the clipboard pasted without
// the line break a copied line brings along.

#include "dialogs/ui/PasswordDlg.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

class TestPasswordDlg : public QObject {
  Q_OBJECT
private slots:
  void answers_data();
  void answers();
  void setupShowsTitlePromptAndHidesThePassword();
};

// Each row is one session with the dialog: whether Skip is offered, what the clipboard holds, what
// is typed, how the dialog is closed, the result code expected from finished, and the password
// expected. The password column is checked only for accepted rows, so the empty value on cancel
// and skip rows is never compared.
void TestPasswordDlg::answers_data()
{
  QTest::addColumn<bool>("offerSkip");
  QTest::addColumn<QString>("clipboard"); // pasted with the button first, when not empty
  QTest::addColumn<QString>("typed");     // typed into the field, which has the focus
  QTest::addColumn<QString>("finish");    // "Enter", "Esc", "Alt+S", "Skip", "Cancel", "Ok" (buttons)
  QTest::addColumn<int>("result");
  QTest::addColumn<QString>("password");
  const int ok = QDialog::Accepted;
  const int cancel = QDialog::Rejected;
  // Skip is reported as its own result code from TPasswordDialog, not as Accepted or Rejected, so
  // rows that skip expect this value in the finished signal.
  const int skip = TPasswordDialog::prSkip;
  QTest::newRow("typed, Enter") << false << ""
                                << "s3cret!"
                                << "Enter" << ok << "s3cret!";
  QTest::newRow("empty, OK: the stored file is copied") << false << ""
                                                        << ""
                                                        << "Ok" << ok << "";
  QTest::newRow("Esc cancels") << true << ""
                               << "abc"
                               << "Esc" << cancel << "";
  QTest::newRow("Cancel button") << false << ""
                                 << "abc"
                                 << "Cancel" << cancel << "";
  QTest::newRow("Skip button") << true << ""
                               << "abc"
                               << "Skip" << skip << "";
  QTest::newRow("Alt+S skips where offered") << true << ""
                                             << ""
                                             << "Alt+S" << skip << "";
  // The clipboard ends with CR LF and the expected password is "pass word": the trailing line
  // break goes, and the blank inside is kept.
  QTest::newRow("paste drops the line break") << false << "pass word\r\n"
                                              << ""
                                              << "Enter" << ok << "pass word";
  // Trace: the field first holds "typed before"; the paste replaces that with "first", since the
  // text from the line break on is dropped; focus stays in the field, so typing "2" appends to
  // give "first2".
  QTest::newRow("paste replaces what was typed, typing goes on") << false << "first\nsecond"
                                                                 << "2"
                                                                 << "Ok" << ok << "first2";
}

void TestPasswordDlg::answers()
{
  QFETCH(bool, offerSkip);
  QFETCH(QString, clipboard);
  QFETCH(QString, typed);
  QFETCH(QString, finish);
  QFETCH(int, result);
  QFETCH(QString, password);

  // The main window is shown and exposed first, so the window-modal dialog has a visible parent to
  // block.
  QMainWindow main;
  main.show();
  QVERIFY(QTest::qWaitForWindowExposed(&main));
  TPasswordDialog dlg(&main);
  dlg.setWindowModality(Qt::WindowModal);
  dlg.Setup("SvRestore", "To restore encrypted file:\r\n/b/x.enc\r\nrequires a password!", offerSkip);
  // The spy is attached before open(), because open() returns at once and the result only arrives
  // through finished.
  QSignalSpy finished(&dlg, &QDialog::finished);
  dlg.open();
  QVERIFY(QTest::qWaitForWindowActive(&dlg));
  auto* field = dlg.findChild<QLineEdit*>("edPassword");
  // Focus moves to the field only after the dialog is activated, so the comparison is retried
  // until it holds.
  QTRY_COMPARE(QApplication::focusWidget(), field);
  QCOMPARE(dlg.findChild<QPushButton*>("btSkip")->isVisible(), offerSkip);
  if (!clipboard.isEmpty()) {
    // Text is typed first so that the paste has something to replace.
    QTest::keyClicks(field, "typed before");
    QApplication::clipboard()->setText(clipboard);
    dlg.findChild<QPushButton*>("btPaste")->click();
    // The paste must hand focus back to the field, because the typing below goes to whatever
    // widget has focus.
    QCOMPARE(QApplication::focusWidget(), field);
  }
  QTest::keyClicks(QApplication::focusWidget(), typed);
  // The last branch builds the button's object name from the row, so "Ok" clicks "btOk", "Skip"
  // clicks "btSkip" and "Cancel" clicks "btCancel".
  if (finish == "Enter")
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  else if (finish == "Esc")
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  else if (finish == "Alt+S")
    QTest::keyClick(&dlg, Qt::Key_S, Qt::AltModifier);
  else
    dlg.findChild<QPushButton*>("bt" + finish)->click();
  // A mnemonic clicks its button after a short animation.
  QTRY_COMPARE(finished.size(), 1);
  // The first argument of finished is the result code passed to done().
  QCOMPARE(finished.at(0).at(0).toInt(), result);
  if (result == QDialog::Accepted)
    QCOMPARE(dlg.Password(), password);
}

// Setup is called twice on one dialog: it must replace the title and prompt and clear what was
// typed after the first call.
void TestPasswordDlg::setupShowsTitlePromptAndHidesThePassword()
{
  TPasswordDialog dlg;
  dlg.Setup("Title", "The password entered for\n/b/x.gze\nis invalid! Please try again!", true);
  auto* field = dlg.findChild<QLineEdit*>("edPassword");
  QTest::keyClicks(field, "old");
  // Asked again: the same dialog starts empty, with the new prompt.
  dlg.Setup("Title 2", "Prompt 2", false);
  QCOMPARE(dlg.windowTitle(), QString("Title 2"));
  QCOMPARE(dlg.findChild<QLabel*>("laPrompt")->text(), QString("Prompt 2"));
  QCOMPARE(field->text(), QString());
  // The field keeps echoing in password mode after the second Setup.
  QCOMPARE(field->echoMode(), QLineEdit::Password);
}

// QTEST_MAIN creates the QApplication the widgets need, with a GUI.
QTEST_MAIN(TestPasswordDlg)
#include "tst_passworddlg.moc"
