// The preview dialog over its lines: the rows and columns of the list, the folder choice, the
// search with its keys and its message, and a preview of 100,000 lines.

#include "ModalSteps.h"
#include "restore/ui/PreviewDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <functional>

namespace {

// 0 "./" · 1 report.doc · 2 "x|doc.txt" · 3 notes.txt · (excluded old.tmp) · 4 "./docs" · 5 a.DOC
// · 6 "./empty"
TPreviewModel Sample(const TPreviewOptions& options = {})
{
  TPreviewModel m(options, QLocale(QLocale::English, QLocale::UnitedStates));
  m.AddHeader("./");
  m.AddFile("report.doc", {1773140400, 0}, 1536);
  m.AddFile("x|doc.txt", {1773144000, 0}, 2);
  m.AddFile("notes.txt", {1773147600, 0}, 3);
  m.AddExcluded("old.tmp");
  m.AddHeader("./docs");
  m.AddFile("a.DOC", {1773151200, 0}, 4);
  m.AddHeader("./empty");
  return m;
}

// The first column of every row of the dialog's list.
QStringList Names(QTreeView* view)
{
  QStringList out;
  for (int r = 0; r < view->model()->rowCount(); ++r)
    out << view->model()->index(r, 0).data().toString();
  return out;
}

// Runs `steps` on the shown dialog, then closes it with Esc; false when it never showed.
bool WithDialog(TPreviewModel& lines, const std::function<void(TPreviewDialog&)>& steps,
                const QString& hint = QString())
{
  TPreviewDialog dlg;
  auto step = OnNextModal([&](QWidget*) {
    steps(dlg);
    if (dlg.isVisible())
      QTest::keyClick(&dlg, Qt::Key_Escape);
  });
  dlg.Execute("Files selected for restore", "/media/backup/Documents", hint, lines);
  return step->Ran;
}

} // namespace

class TestPreviewDlg : public QObject {
  Q_OBJECT
private slots:
  void cleanup() { CancelModalSteps(); }
  void tableModel();
  void columnTitlesAndWidths();
  void dialogTexts();
  void dirDisplayChoice();
  void search_data();
  void search();
  void enterAndEscape();
  void hundredThousandLines();
};

void TestPreviewDlg::tableModel()
{
  TPreviewModel lines = Sample();
  TPreviewTableModel model(lines);
  // "Only selected": no excluded entry.
  QCOMPARE(model.rowCount(), 7);
  QCOMPARE(model.columnCount(), 3);
  QCOMPARE(model.rowCount(model.index(0, 0)), 0);
  // A "|" in a name stays in the name: the date and the size keep their columns.
  QCOMPARE(model.index(2, 0).data().toString(), QString("x|doc.txt"));
  QCOMPARE(model.index(2, 2).data().toString(), QString("2 B"));
  QCOMPARE(model.index(1, 2).data().toString(), QString("1.50 KiB"));
  QCOMPARE(model.index(1, 1).data().toString(),
           QLocale(QLocale::English, QLocale::UnitedStates)
             .toString(QDateTime::fromSecsSinceEpoch(1773140400), QLocale::ShortFormat));
  QCOMPARE(model.index(2, 2).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
  // Folder headers: the icon, the count instead of a date, the link colour.
  QCOMPARE(model.index(4, 0).data().toString(), QString("./docs"));
  QCOMPARE(model.index(4, 1).data().toString(), QString("1 file"));
  QCOMPARE(model.index(0, 1).data().toString(), QString("3 files"));
  QCOMPARE(model.index(6, 1).data().toString(), QString("No files"));
  QVERIFY(!model.index(4, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
  QVERIFY(!model.index(1, 0).data(Qt::DecorationRole).isValid());
  QCOMPARE(model.index(4, 0).data(Qt::ForegroundRole).value<QBrush>().color(),
           QApplication::palette().color(QPalette::Link));
  QVERIFY(!model.index(1, 0).data(Qt::ForegroundRole).isValid());

  // "All": the excluded entry with its icon and label, in red.
  model.SetDirDisplay(ddAll);
  QCOMPARE(model.rowCount(), 8);
  QCOMPARE(model.index(4, 0).data().toString(), QString("old.tmp"));
  QCOMPARE(model.index(4, 1).data().toString(), QString("excluded"));
  QVERIFY(!model.index(4, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
  const QColor red = model.index(4, 0).data(Qt::ForegroundRole).value<QColor>();
  QVERIFY(red.red() > 150 && red.green() < 128 && red.blue() < 128);
  // "Only not empty": the empty folder goes.
  model.SetDirDisplay(ddNotEmpty);
  QCOMPARE(model.rowCount(), 6);
  QVERIFY(!model.index(99, 0).data().isValid());
}

void TestPreviewDlg::columnTitlesAndWidths()
{
  for (const bool created : {false, true}) {
    TPreviewOptions o;
    o.ShowCrTm = created;
    TPreviewModel lines = Sample(o);
    TPreviewTableModel model(lines);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QString("Name"));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), created ? QString("Created") : QString("Modified"));
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QString("Size"));
  }
  TPreviewModel lines = Sample();
  QVERIFY(WithDialog(lines, [](TPreviewDialog& dlg) {
    // Date and size keep their widths, the name column takes the rest, also after a resize.
    QHeaderView* h = dlg.lvPreview->header();
    const int dpi = dlg.logicalDpiY();
    QCOMPARE(h->sectionSize(1), qRound(120 * dpi / 96.0));
    QCOMPARE(h->sectionSize(2), qRound(70 * dpi / 96.0));
    dlg.resize(dlg.width() + 200, dlg.height());
    QTRY_COMPARE(h->sectionSize(0) + h->sectionSize(1) + h->sectionSize(2), dlg.lvPreview->viewport()->width());
    QCOMPARE(h->sectionSize(1), qRound(120 * dpi / 96.0));
  }));
}

void TestPreviewDlg::dialogTexts()
{
  TPreviewModel lines = Sample();
  QVERIFY(WithDialog(
    lines,
    [](TPreviewDialog& dlg) {
      QCOMPARE(dlg.windowTitle(), QString("Files selected for restore"));
      QCOMPARE(Child<QLabel>(&dlg, "laHint")->text(), QString("4 files totaling 1.51 KiB"));
      // The base shortened to 45 characters, whole in its hint.
      auto* base = Child<QLabel>(&dlg, "laBase");
      QCOMPARE(base->text(), QString("/media/backup/Documents"));
      QCOMPARE(base->toolTip(), QString("/media/backup/Documents"));
      QCOMPARE(dlg.cbDirDisplay->currentText(), QString("Only selected"));
      // The list has the focus, on its first line.
      QCOMPARE(QApplication::focusWidget(), dlg.lvPreview);
      QCOMPARE(dlg.lvPreview->currentIndex().row(), 0);
    },
    "4 files totaling 1.51 KiB"));
  // A long base keeps its end.
  TPreviewDialog dlg;
  auto step = OnNextModal([&](QWidget*) {
    const QString text = Child<QLabel>(&dlg, "laBase")->text();
    QVERIFY(text.size() <= 45);
    QVERIFY(text.endsWith("Customer reports"));
    dlg.reject();
  });
  dlg.Execute("t", "/media/anna/Backup drive/Savorix schedules/2026-01-05 full/Customer reports", QString(), lines);
  QVERIFY(step->Ran);
}

void TestPreviewDlg::dirDisplayChoice()
{
  // The options choose the start, and poNoDirSel takes the choice away.
  for (const int variant : {0, 1, 2}) {
    TPreviewOptions o;
    o.NotEmpty = variant == 1;
    o.NoDirSel = variant == 2;
    TPreviewModel lines = Sample(o);
    QVERIFY(WithDialog(lines, [&](TPreviewDialog& dlg) {
      QCOMPARE(dlg.cbDirDisplay->isVisible(), variant != 2);
      QCOMPARE(Names(dlg.lvPreview).contains("./empty"), variant == 0);
      if (variant != 0)
        return;
      // Choosing rebuilds the list at once.
      dlg.cbDirDisplay->setFocus();
      QTest::keyClick(dlg.cbDirDisplay, Qt::Key_Home);
      QCOMPARE(dlg.cbDirDisplay->currentText(), QString("All"));
      QVERIFY(Names(dlg.lvPreview).contains("old.tmp"));
      QTest::keyClick(dlg.cbDirDisplay, Qt::Key_End);
      QCOMPARE(dlg.cbDirDisplay->currentText(), QString("Only not empty"));
      QCOMPARE(Names(dlg.lvPreview), (QStringList{"./", "report.doc", "x|doc.txt", "notes.txt", "./docs", "a.DOC"}));
    }));
  }
}

void TestPreviewDlg::search_data()
{
  // Steps: "t:text" types into the cleared field, "find" and "next" click the buttons, "enter"
  // and "f3" press the keys in the field. After each: the current row and whether the message
  // shows. Rows as in Sample() under "Only selected".
  QTest::addColumn<QStringList>("steps");
  QTest::addColumn<QList<int>>("rows");
  QTest::addColumn<QList<bool>>("noMore");
  QTest::newRow("find and find next, then the message, which stays until find")
    << QStringList{"t:doc", "find", "next", "next", "next", "next", "next", "find"}
    << QList<int>{0, 1, 2, 4, 5, 5, 5, 1} << QList<bool>{false, false, false, false, false, true, true, false};
  QTest::newRow("enter finds, enter again finds the next")
    << QStringList{"t:*.doc", "enter", "enter", "enter"} << QList<int>{0, 1, 5, 5}
    << QList<bool>{false, false, false, true};
  QTest::newRow("F3 finds the next") << QStringList{"t:txt", "f3", "f3", "f3"} << QList<int>{0, 2, 3, 3}
                                     << QList<bool>{false, false, false, true};
  QTest::newRow("a new text: enter starts at the top")
    << QStringList{"t:doc", "enter", "enter", "t:notes", "enter"} << QList<int>{0, 1, 2, 2, 3}
    << QList<bool>{false, false, false, false, false};
  QTest::newRow("nothing found") << QStringList{"t:zzz", "find"} << QList<int>{0, 0} << QList<bool>{false, true};
}

void TestPreviewDlg::search()
{
  QFETCH(QStringList, steps);
  QFETCH(QList<int>, rows);
  QFETCH(QList<bool>, noMore);
  TPreviewModel lines = Sample();
  QVERIFY(WithDialog(lines, [&](TPreviewDialog& dlg) {
    QList<int> gotRows;
    QList<bool> gotNoMore;
    for (const QString& step : steps) {
      if (step.startsWith("t:")) {
        dlg.edSearch->setFocus();
        dlg.edSearch->clear();
        QTest::keyClicks(dlg.edSearch, step.mid(2));
      } else if (step == "find") {
        QTest::mouseClick(dlg.btFind, Qt::LeftButton);
      } else if (step == "next") {
        QTest::mouseClick(dlg.btFindNext, Qt::LeftButton);
      } else if (step == "enter") {
        dlg.edSearch->setFocus();
        QTest::keyClick(dlg.edSearch, Qt::Key_Return);
        QVERIFY2(dlg.isVisible(), "Enter in the search field closed the dialog");
      } else if (step == "f3") {
        QTest::keyClick(dlg.edSearch, Qt::Key_F3);
      }
      gotRows << dlg.lvPreview->currentIndex().row();
      gotNoMore << (dlg.laNoMatch->text() == "No more matches found!");
    }
    QCOMPARE(gotRows, rows);
    QCOMPARE(gotNoMore, noMore);
  }));
}

void TestPreviewDlg::enterAndEscape()
{
  TPreviewModel lines = Sample();
  for (const int key : {Qt::Key_Return, Qt::Key_Escape}) {
    TPreviewDialog dlg;
    bool searchEmpty = false;
    auto step = OnNextModal([&](QWidget*) {
      // The search buttons wait for a text.
      searchEmpty = !dlg.btFind->isEnabled() && !dlg.btFindNext->isEnabled();
      QTest::keyClick(dlg.lvPreview, Qt::Key(key));
    });
    const int result = dlg.Execute("t", "/b", QString(), lines);
    QVERIFY(step->Ran);
    QVERIFY(searchEmpty);
    QVERIFY(!dlg.isVisible());
    QCOMPARE(result, key == Qt::Key_Return ? int(QDialog::Accepted) : int(QDialog::Rejected));
  }
}

void TestPreviewDlg::hundredThousandLines()
{
  TPreviewModel lines;
  for (int folder = 0; folder < 100; ++folder) {
    lines.AddHeader(QString("./folder%1").arg(folder));
    for (int i = 0; i < 1000; ++i)
      lines.AddFile(QString("file%1-%2.dat").arg(folder).arg(i), {1773140400 + i, 0}, i);
  }
  QVERIFY(WithDialog(lines, [](TPreviewDialog& dlg) {
    QCOMPARE(dlg.lvPreview->model()->rowCount(), 100100);
    // The last line is found and shown.
    dlg.edSearch->setText("file99-999.dat");
    QTest::mouseClick(dlg.btFind, Qt::LeftButton);
    QCOMPARE(dlg.lvPreview->currentIndex().row(), 100099);
    const QRect shown = dlg.lvPreview->visualRect(dlg.lvPreview->currentIndex());
    QVERIFY(dlg.lvPreview->viewport()->rect().contains(shown));
    QTest::keyClick(dlg.lvPreview, Qt::Key_Home);
    QCOMPARE(dlg.lvPreview->currentIndex().row(), 0);
  }));
}

QTEST_MAIN(TestPreviewDlg)
#include "tst_previewdlg.moc"
