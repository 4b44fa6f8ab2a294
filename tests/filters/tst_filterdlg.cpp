/*
 * Drives the filter dialog through scripted steps that run while it is modal, then checks the
 * filter it hands back, its history and what it stores in an ini file. Each test builds a
 * TTextFilter with MakeFilter and passes it to Run. Run's steps click, type and finally end the
 * dialog through OK, Esc or reject; Execute does not return until they do, so a step that never
 * ends the dialog hangs the test. Nested OnNextModal calls inside a step catch the message boxes
 * and the list editor that the dialog opens in turn. cleanup drops any step left unrun.
 */
#include "ModalSteps.h"
#include "filters/ui/FilterDlg.h"
#include "foundation/IniFileUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

// Lets TFilterMode be used as a type in the QTest data columns read with QFETCH.
Q_DECLARE_METATYPE(TFilterMode)

namespace {
// Typing key by key gives the line edit real key events, as from a user, instead of a programmatic
// setText; clearing first keeps the old text from staying in front of the new one.
void TypeFilter(QWidget* dlg, const QString& text)
{
  QLineEdit* edit = Child<QComboBox>(dlg, "cbFilter")->lineEdit();
  edit->clear();
  QTest::keyClicks(edit, text);
}

// Finds the OK button by its shown caption; a missing button stops the whole test run through
// qFatal instead of returning null.
QPushButton* OkButton(QWidget* dlg)
{
  for (QPushButton* b : dlg->findChildren<QPushButton*>())
    if (b->text() == QLatin1String("OK"))
      return b;
  qFatal("no OK button");
}

// The regular flag is set before the text, the order the text filter tests use, because SetFilter
// converts and checks the text as a mask or as an expression depending on that flag.
TTextFilter MakeFilter(TFilterMode mode, bool regular, const QString& text)
{
  TTextFilter f(true, true);
  f.SetRegular(regular);
  f.SetFilter(text);
  f.SetMode(mode);
  return f;
}

// Runs the dialog with `steps` done while it is open; the steps end it.
bool Run(TFilterDialog& dlg, TTextFilter& filter, std::function<void(QWidget*)> steps, bool showRegular = true)
{
  // The steps are registered before Execute because Execute does not return until the dialog is
  // closed; ran->Ran tells afterwards whether the steps were reached.
  auto ran = OnNextModal(steps);
  // The result is true after OK or Enter and false after Esc or reject, as the tests below expect.
  const bool ok = dlg.Execute(QPoint(-1, -1), "Filter for filenames", "Restore files", showRegular, true, filter);
  // Only a warning here; a test that must know whether its steps ran checks ran->Ran itself, as
  // historyIsKeptInItsSection does.
  if (!ran->Ran)
    qWarning("the dialog steps did not run");
  return ok;
}
} // namespace

class TestFilterDialog : public QObject {
  Q_OBJECT
private slots:
  // A step left over from a failed test must not act on the next test's dialog.
  void cleanup() { CancelModalSteps(); }
  void okTakesTheChoices_data();
  void okTakesTheChoices();
  void invalidTextKeepsDialogOpenAndCancelKeepsFilter_data();
  void invalidTextKeepsDialogOpenAndCancelKeepsFilter();
  void controlRules();
  void keys_data();
  void keys();
  void f11ShowsTheHintOfTheFocusedControl();
  void editExpressionsInTheListEditor();
  void historyIsKeptInItsSection();
};

// Each row names the mode button to click, the flag and text to enter, then the mode, flag and
// text the filter must hold after OK. "*.jpg|x" comes back as "*.jpg|x.*" because a mask entry
// without a dot gets ".*"; empty text falls back to the match-all "*.*" and clears the regular
// flag; with "All" the text box is disabled, so the starting "*.doc" stays.
void TestFilterDialog::okTakesTheChoices_data()
{
  QTest::addColumn<QString>("modeButton");
  QTest::addColumn<bool>("regular");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<TFilterMode>("mode");
  QTest::addColumn<bool>("regularAfter");
  QTest::addColumn<QString>("text");
  QTest::newRow("include masks") << "IncMaskBtn" << false << "*.jpg|x" << fmInclude << false << "*.jpg|x.*";
  QTest::newRow("exclude expression") << "ExcMaskBtn" << true << "^~" << fmExclude << true << "^~";
  QTest::newRow("empty text: match-all, not regular") << "IncMaskBtn" << true << "" << fmInclude << false << "*.*";
  QTest::newRow("all: off, text kept") << "NoMaskBtn" << false << "" << fmOff << false << "*.doc";
}

// The checkbox and the text are set only when enabled, since "All" disables both; the first
// history entry must then equal the accepted text.
void TestFilterDialog::okTakesTheChoices()
{
  QFETCH(QString, modeButton);
  QFETCH(bool, regular);
  QFETCH(QString, typed);
  QFETCH(TFilterMode, mode);
  QFETCH(bool, regularAfter);
  QFETCH(QString, text);
  TTextFilter filter = MakeFilter(fmInclude, false, "*.doc");
  TFilterDialog dlg;
  const bool ok = Run(dlg, filter, [&](QWidget* w) {
    Child<QRadioButton>(w, qPrintable(modeButton))->click();
    if (Child<QCheckBox>(w, "RegExpCB")->isEnabled())
      Child<QCheckBox>(w, "RegExpCB")->setChecked(regular);
    if (Child<QComboBox>(w, "cbFilter")->isEnabled())
      TypeFilter(w, typed);
    OkButton(w)->click();
  });
  QVERIFY(ok);
  QCOMPARE(filter.Mode(), mode);
  QCOMPARE(filter.Regular(), regularAfter);
  QCOMPARE(filter.Filter(), text);
  // In the "all" row the history head is the unchanged "*.doc", so even an off filter's text
  // reaches the history.
  QCOMPARE(dlg.History().First(), text);
}

// "[a" is an unclosed set and "(" an unbalanced group; the error text must contain the example
// given for its kind, which differs between masks and expressions.
void TestFilterDialog::invalidTextKeepsDialogOpenAndCancelKeepsFilter_data()
{
  QTest::addColumn<bool>("regular");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("example");
  QTest::newRow("mask") << false << "*.txt|[a" << "[ab]*";
  QTest::newRow("expression") << true << "(" << "A+[bc].";
}

// After the mode, flag and text are changed, OK must raise a message box and leave the dialog
// open; the step then cancels, and the filter passed in must keep every setting it had before.
void TestFilterDialog::invalidTextKeepsDialogOpenAndCancelKeepsFilter()
{
  QFETCH(bool, regular);
  QFETCH(QString, typed);
  QFETCH(QString, example);
  TTextFilter filter = MakeFilter(fmExclude, false, "*.tmp");
  TFilterDialog dlg;
  QString message;
  bool stayedOpen = false;
  const bool ok = Run(dlg, filter, [&](QWidget* w) {
    Child<QRadioButton>(w, "IncMaskBtn")->click();
    Child<QCheckBox>(w, "RegExpCB")->setChecked(regular);
    TypeFilter(w, typed);
    // Registered before OK is clicked because the message box is modal: the click does not return
    // until this nested step closes the box.
    OnNextModal([&](QWidget* box) {
      message = MessageText(box);
      box->close();
    });
    OkButton(w)->click();
    // Read after the box has closed: an invalid text must not end the dialog.
    stayedOpen = w->isVisible();
    // Ends the dialog so that Execute returns; without it the test would hang.
    static_cast<QDialog*>(w)->reject();
  });
  QVERIFY(!ok);
  QVERIFY(stayedOpen);
  QVERIFY2(message.startsWith("Invalid filter mask!") && message.contains(example), qPrintable(message));
  QCOMPARE(filter.Mode(), fmExclude);
  QCOMPARE(filter.Regular(), false);
  QCOMPARE(filter.Filter(), QStringLiteral("*.tmp"));
  // Exclude of "*.tmp" still drops a.tmp, so the filter still works as before and does not merely
  // report its old text.
  QCOMPARE(filter.MatchesFilter("a.tmp").Result, TFilterMatch::mrNoMatch);
}

// Checks how the controls depend on each other. "All" disables the text, the flag and the label;
// choosing a mode enables them and focuses the text. The regular flag switches the default text
// between "*" and "." and hides the AND/OR group and the list-editor button. AND and OR add or
// remove a leading "+", and picking a history entry that starts with "+" selects AND.
void TestFilterDialog::controlRules()
{
  TTextFilter filter = MakeFilter(fmOff, false, "*.doc");
  TFilterDialog dlg;
  // An entry with "+" in the history, to be picked from the list.
  TTextFilter earlier = MakeFilter(fmInclude, false, "+x|y");
  // Running the dialog once with "+x|y" and cancelling is enough to leave its stored form
  // "+x.*|y.*" in the history that the second run lists.
  Run(dlg, earlier, [](QWidget* w) { static_cast<QDialog*>(w)->reject(); });

  Run(dlg, filter, [&](QWidget* w) {
    auto* cb = Child<QComboBox>(w, "cbFilter");
    auto* re = Child<QCheckBox>(w, "RegExpCB");
    auto* edit = Child<QPushButton>(w, "btnEditMask");
    auto* eval = Child<QGroupBox>(w, "rgEval");
    // "All": nothing to type, nothing to switch.
    QVERIFY(!cb->isEnabled());
    // With "All" the box shows "*", not the filter's "*.doc".
    QCOMPARE(cb->currentText(), QStringLiteral("*"));
    QVERIFY(!re->isEnabled() && !re->isChecked());
    QVERIFY(!Child<QLabel>(w, "lbMask")->isEnabled());

    Child<QRadioButton>(w, "IncMaskBtn")->click();
    QVERIFY(cb->isEnabled() && re->isEnabled());
    // Either the combo or its line edit may hold focus, depending on how the combo passes focus
    // on.
    QVERIFY(w->focusWidget() == cb || w->focusWidget() == cb->lineEdit());

    // Switching to expressions replaces the mask default "*" with "."; switching back restores it,
    // and AND/OR and the list editor apply only to masks.
    re->click();
    QCOMPARE(cb->currentText(), QStringLiteral("."));
    QVERIFY(!edit->isEnabled());
    QVERIFY(!eval->isVisible());
    re->click();
    QCOMPARE(cb->currentText(), QStringLiteral("*"));
    QVERIFY(edit->isEnabled() && eval->isVisible());

    TypeFilter(w, "*.a|*.b");
    // AND shows as a leading "+" on the text and OR as its absence: "*.a|*.b" becomes "+*.a|*.b"
    // and back.
    Child<QRadioButton>(w, "rbAnd")->click();
    QCOMPARE(cb->currentText(), QStringLiteral("+*.a|*.b"));
    Child<QRadioButton>(w, "rbOr")->click();
    QCOMPARE(cb->currentText(), QStringLiteral("*.a|*.b"));

    // The history holds the stored form, with ".*" appended to each entry.
    const int i = cb->findText("+x.*|y.*");
    QVERIFY(i >= 0);
    cb->setCurrentIndex(i);
    // setCurrentIndex alone does not emit activated, which Qt sends only for a user's pick, so the
    // signal is emitted by hand.
    emit cb->activated(i);
    QVERIFY(Child<QRadioButton>(w, "rbAnd")->isChecked());
    static_cast<QDialog*>(w)->reject();
  });
  // The run was cancelled, so all the switching above must leave the filter untouched.
  QCOMPARE(filter.Mode(), fmOff);
  QCOMPARE(filter.Filter(), QStringLiteral("*.doc"));
}

// Enter accepts whether the user typed new text or left the shown text selected; Esc cancels even
// after typing.
void TestFilterDialog::keys_data()
{
  QTest::addColumn<int>("key");
  QTest::addColumn<bool>("typed"); // else the text as shown, selected
  QTest::addColumn<bool>("accepted");
  QTest::newRow("Enter after typing is OK") << int(Qt::Key_Return) << true << true;
  QTest::newRow("Enter on the shown text is OK") << int(Qt::Key_Return) << false << true;
  QTest::newRow("Esc is Cancel") << int(Qt::Key_Escape) << true << false;
}

// The mode is switched to include before the key, so an accepted run yields fmInclude while a
// cancelled one keeps fmExclude; in the untyped case the shown text is the filter's "*.tmp".
void TestFilterDialog::keys()
{
  QFETCH(int, key);
  QFETCH(bool, typed);
  QFETCH(bool, accepted);
  TTextFilter filter = MakeFilter(fmExclude, false, "*.tmp");
  TFilterDialog dlg;
  const bool ok = Run(dlg, filter, [&](QWidget* w) {
    QLineEdit* edit = Child<QComboBox>(w, "cbFilter")->lineEdit();
    Child<QRadioButton>(w, "IncMaskBtn")->click();
    if (typed)
      TypeFilter(w, "*.jpg");
    else
      edit->selectAll();
    QTest::keyClick(edit, Qt::Key(key));
    if (w->isVisible()) // so that a missed key fails the test instead of hanging it
      static_cast<QDialog*>(w)->reject();
  });
  const QString text = typed ? QStringLiteral("*.jpg") : QStringLiteral("*.tmp");
  QCOMPARE(ok, accepted);
  QCOMPARE(filter.Mode(), accepted ? fmInclude : fmExclude);
  QCOMPARE(filter.Filter(), accepted ? text : QStringLiteral("*.tmp"));
}

// F11 in the focused text box must open a message box showing exactly that control's tooltip; the
// tooltip must be non-empty so that an empty box cannot pass.
void TestFilterDialog::f11ShowsTheHintOfTheFocusedControl()
{
  TTextFilter filter = MakeFilter(fmInclude, false, "*.doc");
  TFilterDialog dlg;
  QString shown, hint;
  Run(dlg, filter, [&](QWidget* w) {
    auto* cb = Child<QComboBox>(w, "cbFilter");
    hint = cb->toolTip();
    cb->lineEdit()->setFocus();
    // Registered before the key because the box opens modally from inside keyClick.
    OnNextModal([&](QWidget* box) {
      shown = MessageText(box);
      box->close();
    });
    QTest::keyClick(cb->lineEdit(), Qt::Key_F11);
    static_cast<QDialog*>(w)->reject();
  });
  QVERIFY(!hint.isEmpty());
  QCOMPARE(shown, hint);
}

// The list editor opens with the entries split at "|" and the AND "+" left off. After the first
// entry is removed and "*.c" and an empty entry are added, OK rebuilds the text as "+*.b|*.c",
// keeping the prefix and dropping the empty entry.
void TestFilterDialog::editExpressionsInTheListEditor()
{
  TTextFilter filter = MakeFilter(fmInclude, false, "+*.a|*.b");
  TFilterDialog dlg;
  QStringList listed;
  QString title;
  const bool ok = Run(dlg, filter, [&](QWidget* w) {
    OnNextModal([&](QWidget* editor) {
      title = editor->windowTitle();
      auto* list = Child<QListWidget>(editor, "lvItems");
      for (int i = 0; i < list->count(); ++i)
        listed << list->item(i)->text();
      // takeItem hands the item to the caller, so it is deleted here.
      delete list->takeItem(0);
      list->addItem("*.c");
      list->addItem(""); // empty entries are dropped
      static_cast<QDialog*>(editor)->accept();
    });
    Child<QPushButton>(w, "btnEditMask")->click();
    // Clicked after the editor has closed, so the filter takes the edited text.
    OkButton(w)->click();
  });
  QVERIFY(ok);
  QCOMPARE(title, QStringLiteral("Filter expressions:"));
  QCOMPARE(listed, QStringList({"*.a", "*.b"}));
  QCOMPARE(filter.Filter(), QStringLiteral("+*.b|*.c"));
}

// Seeds an ini file with 15 history entries and an unrelated section, runs the dialog through the
// ini-backed entry point and checks what it wrote back.
void TestFilterDialog::historyIsKeptInItsSection()
{
  QTemporaryDir dir;
  const QString iniName = dir.filePath("Tetherkeep.ini");
  {
    auto ini = TUnicodeIniFile::CreateForWrite(iniName);
    ini->WriteString("FileFilter", "Regular", "0");
    ini->WriteString("FileFilter", "FilterMode", "1");
    ini->WriteString("FileFilter", "Filter", "*.jpg");
    // Entries h0.* to h14.*; h3.* matches the stored form of the start text used below.
    for (int i = 0; i < 15; ++i)
      ini->WriteString("FileFilter", "History" + QString::number(i), "h" + QString::number(i) + ".*");
    // A key of the same name in another section, which must survive unchanged.
    ini->WriteString("Destination", "History0", "/media/backup");
    QVERIFY(ini->Close().isEmpty());
  }
  // Points the dialog functions at this file and section, from which ExecuteFilterDialog takes its
  // history and to which it writes it.
  SetFilterDialogIni(iniName, "FileFilter");
  // "h3" is stored as "h3.*", the same text as an existing history entry.
  TTextFilter filter = MakeFilter(fmInclude, false, "h3");
  const auto ran = OnNextModal([](QWidget* w) {
    TypeFilter(w, "*.png");
    OkButton(w)->click();
  });
  QVERIFY(ExecuteFilterDialog("Filter for filenames", "Backup files", true, true, filter));
  QVERIFY(ran->Ran);

  const auto ini = TUnicodeIniFile::CreateForRead(iniName);
  // Expected order: the accepted "*.png", then "h3.*" moved up without a duplicate, then the other
  // old entries in order, up to 15 in all. The loop adds h0.*, h1.*, h2.* and h4.* to h13.*, so
  // only h14.* drops out.
  QStringList expected{"*.png", "h3.*"};
  for (int i = 0; i < 15 && expected.size() < 15; ++i)
    if (i != 3)
      expected << "h" + QString::number(i) + ".*";
  QStringList history;
  // Reads up to History15 so that a 16th entry, if one were written, would show up and fail the
  // comparison.
  for (int i = 0; i < 16; ++i)
    if (ini->ValueExists("FileFilter", "History" + QString::number(i)))
      history << ini->ReadString("FileFilter", "History" + QString::number(i));
  QCOMPARE(history, expected);
  // The stored Filter and FilterMode keep their seeded values even though OK accepted "*.png".
  QCOMPARE(ini->ReadString("FileFilter", "Filter"), QStringLiteral("*.jpg"));
  QCOMPARE(ini->ReadString("FileFilter", "FilterMode"), QStringLiteral("1"));
  QCOMPARE(ini->ReadString("Destination", "History0"), QStringLiteral("/media/backup"));

  TFilterDialog again;
  // A fresh dialog loading the same section must see the same list, so the written history reads
  // back unchanged.
  again.LoadFromIni(iniName, "FileFilter");
  QCOMPARE(again.History().Items(), expected);
}

// QTEST_MAIN rather than the GUI-less form, because the dialogs need a widget application.
QTEST_MAIN(TestFilterDialog)
#include "tst_filterdlg.moc"
