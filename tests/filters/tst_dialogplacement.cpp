// Where the suite's dialogs land on screens of a known size: the filter, placeholder and message
// dialogs, placed by the size their layout gives them, beside a point near the edge of either of
// two screens or centred on the main window, and a message too long for the screen.

#include "ModalSteps.h"
#include "dialogs/ui/ShowMessageDlg.h"
#include "filters/TextFilter.h"
#include "filters/ui/FilterDlg.h"
#include "filters/ui/PhDlg.h"

#include <QApplication>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

namespace {
// Two screens side by side, the second one smaller and lower; offsets that a rule working on the
// primary screen alone, or on its origin, gets wrong.
const QRect kScreen1(0, 0, 1280, 800);
const QRect kScreen2(1280, 100, 1024, 700);

QString LongMessage(int lines)
{
  QStringList l;
  for (int i = 1; i <= lines; ++i)
    l << QStringLiteral("line %1 of the message").arg(i);
  return l.join(QLatin1Char('\n'));
}

// Opens the dialog of `which` at `pos` and returns its frame once it is on screen; `check` runs
// on the dialog before it closes.
QRect ShowDialog(const QString& which, const QPoint& pos, const std::function<void(QWidget*)>& check = {})
{
  QRect frame;
  OnNextModal([&](QWidget* dlg) {
    frame = dlg->frameGeometry();
    if (check)
      check(dlg);
    dlg->close();
  });
  if (which == QStringLiteral("filter")) {
    TFilterDialog dlg;
    TTextFilter filter;
    dlg.Execute(pos, QStringLiteral("Filter"), QStringLiteral("Files to restore"), true, true, filter);
  } else if (which == QStringLiteral("placeholder")) {
    ExecutePlaceholderDialog(pos, ptPath);
  } else if (which == QStringLiteral("message")) {
    InfoDialog(pos, QStringLiteral("The destination folder is not empty."));
  } else {
    InfoDialog(pos, LongMessage(200));
  }
  return frame;
}
} // namespace

class TestDialogPlacement : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void cleanup() { CancelModalSteps(); }
  void besideAPointNearTheEdge_data();
  void besideAPointNearTheEdge();
  void centredOnTheMainWindow_data();
  void centredOnTheMainWindow();
  void longMessageScrollsWithinTheScreen();

private:
  QMainWindow FMain;
};

void TestDialogPlacement::initTestCase()
{
  QCOMPARE(QGuiApplication::screens().size(), 2);
  QCOMPARE(QGuiApplication::screens().at(1)->availableGeometry(), kScreen2);
  // Dialogs take the frame of the program's window as the guess for their own before they are
  // shown, as in the programs.
  FMain.setGeometry(200, 150, 700, 450);
  FMain.show();
  QVERIFY(QTest::qWaitForWindowExposed(&FMain));
}

void TestDialogPlacement::besideAPointNearTheEdge_data()
{
  QTest::addColumn<QString>("dialog");
  QTest::addColumn<QPoint>("point");
  QTest::addColumn<QRect>("area");
  for (const char* d : {"filter", "placeholder", "message", "long message"}) {
    QTest::addRow("%s, bottom right of screen 1", d) << d << QPoint(1270, 790) << kScreen1;
    QTest::addRow("%s, bottom right of screen 2", d) << d << QPoint(2290, 790) << kScreen2;
  }
}

void TestDialogPlacement::besideAPointNearTheEdge()
{
  QFETCH(QString, dialog);
  QFETCH(QPoint, point);
  QFETCH(QRect, area);
  const QRect frame = ShowDialog(dialog, point);
  // 20 pixels from the right edge and 30 from the bottom (96 dpi): the size used is the one the
  // dialog has on screen, not the one it had before its layout ran.
  QCOMPARE(frame.x() + frame.width(), area.x() + area.width() - 20);
  QCOMPARE(frame.y() + frame.height(), area.y() + area.height() - 30);
}

void TestDialogPlacement::centredOnTheMainWindow_data()
{
  QTest::addColumn<QString>("dialog");
  for (const char* d : {"filter", "placeholder", "message"})
    QTest::newRow(d) << d;
}

void TestDialogPlacement::centredOnTheMainWindow()
{
  QFETCH(QString, dialog);
  const QRect frame = ShowDialog(dialog, kNoPosition);
  const QPoint centre = FMain.frameGeometry().center();
  QVERIFY2(
    qAbs(frame.center().x() - centre.x()) <= 1 && qAbs(frame.center().y() - centre.y()) <= 1,
    qPrintable(
      QStringLiteral("dialog at %1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));
}

void TestDialogPlacement::longMessageScrollsWithinTheScreen()
{
  // A long path without a blank and 200 lines: neither may push the dialog or its button off
  // the screen, and all of the text is there to scroll to.
  const QString token = QStringLiteral("/srv/backup/") + QString(600, QLatin1Char('x')) + QStringLiteral(".gze");
  const QString text = token + QLatin1Char('\n') + LongMessage(200);
  QRect frame, button;
  QString shown;
  int scrollRange = 0, hiddenWidth = -1;
  OnNextModal([&](QWidget* dlg) {
    frame = dlg->frameGeometry();
    for (QPushButton* b : dlg->findChildren<QPushButton*>())
      if (b->isVisible())
        button = QRect(b->mapToGlobal(QPoint(0, 0)), b->size());
    const auto* edit = dlg->findChild<QTextEdit*>(QStringLiteral("edMessage"));
    shown = edit->toPlainText();
    scrollRange = edit->verticalScrollBar()->maximum();
    hiddenWidth = edit->horizontalScrollBar()->maximum();
    dlg->close();
  });
  InfoDialog(QPoint(100, 100), text);
  QVERIFY(kScreen1.contains(frame));
  QVERIFY(kScreen1.contains(button));
  QCOMPARE(shown, text);
  QVERIFY(scrollRange > 0);
  QCOMPARE(hiddenWidth, 0); // the long path is broken, not cut
}

int main(int argc, char** argv)
{
  // The offscreen platform with screens of our own instead of its one 800 x 600 screen.
  QTemporaryDir dir;
  const QString config = dir.filePath(QStringLiteral("screens.json"));
  QFile f(config);
  if (!f.open(QIODevice::WriteOnly))
    return 1;
  const auto screen = [](const char* name, const QRect& r) {
    return QStringLiteral(R"({"name": "%1", "x": %2, "y": %3, "width": %4, "height": %5, "logicalDpi": 96,
                              "logicalBaseDpi": 96, "dpr": 1})")
      .arg(QLatin1String(name))
      .arg(r.x())
      .arg(r.y())
      .arg(r.width())
      .arg(r.height());
  };
  f.write(QStringLiteral(R"({"windowFrameMargins": true, "screens": [%1, %2]})")
            .arg(screen("one", kScreen1), screen("two", kScreen2))
            .toUtf8());
  f.close();
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
  QApplication app(argc, argv);
  TestDialogPlacement test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_dialogplacement.moc"
