#include "ModalSteps.h"
#include "PhDlg.h"

#include <QGroupBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

Q_DECLARE_METATYPE(TPhType)

namespace {
QGroupBox* ActivePage(QWidget* dlg)
{
  for (QGroupBox* g : dlg->findChildren<QGroupBox*>())
    if (g->isVisible())
      return g;
  qFatal("no page shown");
}

void ClickEntry(QWidget* dlg, const QString& text)
{
  for (QRadioButton* b : ActivePage(dlg)->findChildren<QRadioButton*>())
    if (b->text() == text) {
      b->click();
      return;
    }
  qFatal("no entry %s", qPrintable(text));
}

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
};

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

void TestPlaceholderDialog::choose()
{
  QFETCH(TPhType, type);
  QFETCH(QStringList, clicks);
  QFETCH(int, cycle);
  QFETCH(QString, expected);
  bool numberShown = false;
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

void TestPlaceholderDialog::cancelInsertsNothing()
{
  const auto ran = OnNextModal([](QWidget* w) {
    ClickEntry(w, "Desktop");
    QTest::keyClick(w, Qt::Key_Escape);
  });
  QCOMPARE(ExecutePlaceholderDialog(QPoint(10, 10), ptPath), QString());
  QVERIFY(ran->Ran);
}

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

void TestPlaceholderDialog::mailPageNamesTheAction()
{
  QString caption;
  const auto ran = OnNextModal([&](QWidget* w) {
    caption = ActivePage(w)->title();
    static_cast<QDialog*>(w)->reject();
  });
  ExecutePlaceholderDialog(QPoint(-1, -1), ptMail, "Send mail");
  QVERIFY(ran->Ran);
  QCOMPARE(caption, QStringLiteral("Placeholder for Send mail"));
}

QTEST_MAIN(TestPlaceholderDialog)
#include "tst_phdlg.moc"
