/*
 * Tests the placeholder picker. Each test registers steps for the next modal window, opens the
 * dialog with ExecutePlaceholderDialog for one kind of placeholder and checks the string it
 * returns: the placeholder after accepting, an empty string after Esc. The dialog shows its
 * current page as a visible group box; radio buttons on it pick an entry, and some entries reveal
 * a spin box for a cycle length. The helpers find the shown page and its controls by visibility
 * and caption, so they work only while the dialog is open.
 */
#include "ModalSteps.h"
#include "filters/ui/PhDlg.h"

#include "TestSupport.h"
#include "foundation/LangUtils.h"

#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Lets TPhType be used as a type in the choose and germanCaptions data columns.
Q_DECLARE_METATYPE(TPhType)

namespace {
// The first visible group box is taken as the current page; if none is visible the whole run stops
// through qFatal.
QGroupBox* ActivePage(QWidget* dlg)
{
  for (QGroupBox* g : dlg->findChildren<QGroupBox*>())
    if (g->isVisible())
      return g;
  qFatal("no page shown");
}

// Clicks the radio button whose caption matches exactly, trailing colon included, as in
// "Alternating weeks:"; an unknown caption stops the run.
void ClickEntry(QWidget* dlg, const QString& text)
{
  for (QRadioButton* b : ActivePage(dlg)->findChildren<QRadioButton*>())
    if (b->text() == text) {
      b->click();
      return;
    }
  qFatal("no entry %s", qPrintable(text));
}

// Returns null when the chosen entry has no number field; choose relies on that to tell whether a
// field was shown.
QSpinBox* VisibleCycle(QWidget* dlg)
{
  for (QSpinBox* s : ActivePage(dlg)->findChildren<QSpinBox*>())
    if (s->isVisible())
      return s;
  return nullptr;
}
} // namespace

class TestPlaceholderDialog : public QObject {
  Q_OBJECT
private slots:
  // A step left over from a failed test must not act on the next test's dialog.
  void cleanup() { CancelModalSteps(); }
  void choose_data();
  void choose();
  void cancelInsertsNothing();
  void enterInTheNumberFieldIsOk();
  void mailPageNamesTheAction();
  void germanCaptions_data();
  void germanCaptions();
  void onlyFoldersThisComputerHas();
};

// Each row gives the kind, the captions to click in order, the cycle to enter (0 when no number
// field may appear) and the expected result. Days keep 366, but 40 months come back as "%m#12%".
// Clicking "Other" twice returns to the date page, which selects its first entry again, so the
// result is "%date%". The before-backup kind starts on its second entry, "%taskname%".
void TestPlaceholderDialog::choose_data()
{
  QTest::addColumn<TPhType>("type");
  QTest::addColumn<QStringList>("clicks");
  QTest::addColumn<int>("cycle"); // 0: no number field expected
  QTest::addColumn<QString>("expected");
  QTest::newRow("time kind opens the date page") << ptTime << QStringList() << 0 << "%date%";
  QTest::newRow("alternating weeks with 4") << ptTime << QStringList{"Other", "Alternating weeks:"} << 4 << "%w#4%";
  QTest::newRow("alternating days up to 366")
      << ptTime << QStringList{"Other", "Alternating days:"} << 366 << "%d#366%";
  QTest::newRow("alternating months stop at 12")
      << ptTime << QStringList{"Other", "Alternating months:"} << 40 << "%m#12%";
  QTest::newRow("back to the date page selects its first entry")
      << ptTime << QStringList{"Other", "Hour (00 .. 23)", "Other"} << 0 << "%date%";
  QTest::newRow("path page") << ptPath << QStringList{"Desktop"} << 0 << "%desktop%";
  QTest::newRow("path to system page") << ptPath << QStringList{"Other environment variables"} << 0 << "%appdata%";
  QTest::newRow("before backup starts at the second entry") << ptPreEx << QStringList() << 0 << "%taskname%";
  QTest::newRow("before backup to date page") << ptPreEx << QStringList{"Date and time"} << 0 << "%date%";
  QTest::newRow("after backup has the status") << ptPostEx << QStringList{"Backup status"} << 0 << "%status%";
  QTest::newRow("other logs") << ptOtherLog << QStringList{"Computer name"} << 0 << "%computername%";
  QTest::newRow("log file") << ptBuLog << QStringList{"Drive of destination"} << 0 << "%drive%";
  QTest::newRow("portable devices") << ptPortable << QStringList() << 0 << "%device%";
  QTest::newRow("portable devices, date") << ptPortable << QStringList{"Year (e.g. 2010)"} << 0 << "%year%";
  QTest::newRow("mail") << ptMail << QStringList{"Duration of action"} << 0 << "%duration%";
}

// The number field must start at 2 whenever it appears; comparing numberShown with cycle > 0 fails
// a row that expects no field but gets one, and the other way round.
void TestPlaceholderDialog::choose()
{
  QFETCH(TPhType, type);
  QFETCH(QStringList, clicks);
  QFETCH(int, cycle);
  QFETCH(QString, expected);
  bool numberShown = false;
  // Registered before ExecutePlaceholderDialog, which does not return until the step accepts.
  const auto ran = OnNextModal([&](QWidget* w) {
    for (const QString& c : clicks)
      ClickEntry(w, c);
    if (QSpinBox* s = VisibleCycle(w)) {
      numberShown = true;
      QCOMPARE(s->value(), 2);
      s->setValue(cycle);
    }
    static_cast<QDialog*>(w)->accept();
  });
  QCOMPARE(ExecutePlaceholderDialog(QPoint(-1, -1), type), expected);
  QVERIFY(ran->Ran);
  QCOMPARE(numberShown, cycle > 0);
}

// Esc after an entry has been picked must return an empty string, so the pick is discarded.
void TestPlaceholderDialog::cancelInsertsNothing()
{
  const auto ran = OnNextModal([](QWidget* w) {
    ClickEntry(w, "Desktop");
    QTest::keyClick(w, Qt::Key_Escape);
  });
  QCOMPARE(ExecutePlaceholderDialog(QPoint(10, 10), ptPath), QString());
  QVERIFY(ran->Ran);
}

// The step never accepts, so only Return in the spin box can end the dialog; it must accept with
// the typed 17 instead of only committing the number.
void TestPlaceholderDialog::enterInTheNumberFieldIsOk()
{
  const auto ran = OnNextModal([](QWidget* w) {
    ClickEntry(w, "Other");
    ClickEntry(w, "Alternating versions:");
    QSpinBox* s = VisibleCycle(w);
    s->setFocus();
    s->selectAll();
    QTest::keyClicks(s, "17");
    QTest::keyClick(s, Qt::Key_Return);
  });
  QCOMPARE(ExecutePlaceholderDialog(QPoint(-1, -1), ptTime), QStringLiteral("%v#17%"));
  QVERIFY(ran->Ran);
}

// The page caption stays fixed, and the action appears in its own laMailAction label after "For:
// ".
void TestPlaceholderDialog::mailPageNamesTheAction()
{
  QString caption;
  QString action;
  const auto ran = OnNextModal([&](QWidget* w) {
    caption = ActivePage(w)->title();
    action = Child<QLabel>(w, "laMailAction")->text();
    static_cast<QDialog*>(w)->reject();
  });
  // A long action is shown whole on a line of its own, not cut off in the caption.
  const QString longAction = QStringLiteral("Send the report of the nightly backup of the office computers");
  ExecutePlaceholderDialog(QPoint(-1, -1), ptMail, longAction);
  QVERIFY(ran->Ran);
  QCOMPARE(caption, QStringLiteral("Placeholders for the mail subject"));
  QCOMPARE(action, "For: " + longAction);
}

void TestPlaceholderDialog::germanCaptions_data()
{
  QTest::addColumn<TPhType>("type");
  QTest::addColumn<QString>("caption");
  // Each caption is a sentence of its own: no page title glued behind "für" with its capital
  // and colon.
  QTest::newRow("date") << ptTime << QStringLiteral("Platzhalter für Datum und Uhrzeit");
  QTest::newRow("path") << ptPath << QStringLiteral("Platzhalter für Ordner");
  QTest::newRow("mail") << ptMail << QStringLiteral("Platzhalter für den Betreff der Mail");
  QTest::newRow("before backup") << ptPreEx << QStringLiteral("Platzhalter für Programme vor der Sicherung");
  QTest::newRow("after backup") << ptPostEx << QStringLiteral("Platzhalter für Programme nach der Sicherung");
  QTest::newRow("log") << ptBuLog << QStringLiteral("Platzhalter für die Protokolldatei");
  QTest::newRow("other logs") << ptOtherLog << QStringLiteral("Platzhalter für andere Protokolle");
  QTest::newRow("devices") << ptPortable << QStringLiteral("Platzhalter für mobile Geräte");
}

// Compiles the German catalogue from the source tree with msgfmt into a temporary folder, switches
// to German, reads the title of the shown page and switches back; the test is skipped when msgfmt
// is not installed.
void TestPlaceholderDialog::germanCaptions()
{
  QFETCH(TPhType, type);
  QFETCH(QString, caption);
  const QString msgfmt = QStandardPaths::findExecutable("msgfmt");
  if (msgfmt.isEmpty())
    QSKIP("msgfmt (gettext) is needed to build the German catalogue");
  QTemporaryDir dir;
  // gettext looks up catalogues as <dir>/<lang>/LC_MESSAGES/<domain>.mo, hence this layout and the
  // "Units" domain name.
  QVERIFY(QDir().mkpath(dir.filePath("de/LC_MESSAGES")));
  const TToolResult r = RunTool(msgfmt, {"-o", dir.filePath("de/LC_MESSAGES/Units.mo"), SourcePath("po/Units/de.po")});
  // On failure, msgfmt's error output becomes the failure message.
  QVERIFY2(r.ExitCode == 0, r.Err.constData());
  InitTextDomains(dir.path(), "Units");
  UseLanguage("de");
  QString shown;
  const auto ran = OnNextModal([&](QWidget* w) {
    shown = ActivePage(w)->title();
    static_cast<QDialog*>(w)->reject();
  });
  ExecutePlaceholderDialog(QPoint(-1, -1), type);
  // Reset before the checks, because a failed check returns at once and would leave German in
  // place for the tests that follow.
  UseLanguage("");
  QVERIFY(ran->Ran);
  QCOMPARE(shown, caption);
}

void TestPlaceholderDialog::onlyFoldersThisComputerHas()
{
  // Folders this system has no counterpart of are not offered: choosing one would only be
  // refused when the path is used.
  QStringList path, system;
  const auto ran = OnNextModal([&](QWidget* w) {
    for (QRadioButton* b : ActivePage(w)->findChildren<QRadioButton*>())
      path << b->text();
    ClickEntry(w, "Other environment variables");
    for (QRadioButton* b : ActivePage(w)->findChildren<QRadioButton*>())
      system << b->text();
    static_cast<QDialog*>(w)->reject();
  });
  ExecutePlaceholderDialog(QPoint(-1, -1), ptPath);
  QVERIFY(ran->Ran);
  // Only entries this system can resolve are checked as present; "Favorites" and both common
  // program files entries must be absent.
  QVERIFY(path.contains("User profile"));
  QVERIFY(!path.contains("Favorites"));
  QVERIFY(system.contains("User application data"));
  QVERIFY(!system.contains("Common program files"));
  QVERIFY(!system.contains("Common program files (x86)"));
}

QTEST_MAIN(TestPlaceholderDialog)
#include "tst_phdlg.moc"
