// The suite's message dialog on screen: buttons and results of each kind, closing by itself,
// hints on F11, where it appears, and the information box with its details.

#include "ModalSteps.h"
#include "dialogs/ui/ShowMessageDlg.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>

namespace {
// Lists the shown push buttons in findChildren order, marking the default one with "*"; hidden
// buttons are left out.
QStringList VisibleButtons(QWidget* dlg)
{
  QStringList out;
  for (QPushButton* b : dlg->findChildren<QPushButton*>())
    if (b->isVisible())
      out << b->text() + (b->isDefault() ? QStringLiteral("*") : QString());
  return out;
}

} // namespace

class TestShowMsgDlg : public QObject {
  Q_OBJECT
private slots:
  void cleanup() { CancelModalSteps(); }
  void answers_data();
  void answers();
  void closesByItself();
  void keyClosesEarly();
  void emptyTextShowsNothing();
  void hintOnF11();
  void nearTheRightEdge();
  void centredOnTheMainWindow();
  void longTextStaysOnScreen();
  void detailsBox_data();
  void detailsBox();
};

// kind and defaultButton go straight into Execute. key may carry modifier bits, which answers
// splits apart. Enter on a lone Close button gives mrCancel, the same result as Esc.
void TestShowMsgDlg::answers_data()
{
  QTest::addColumn<int>("kind");
  QTest::addColumn<int>("defaultButton");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QStringList>("buttons"); // "*" marks the default button
  QTest::addColumn<int>("key");             // pressed on the dialog
  QTest::addColumn<int>("result");
  QTest::newRow("information, Enter") << int(mkInformation) << 0 << "Information" << QStringList{"&Close*"}
                                      << int(Qt::Key_Return) << int(mrCancel);
  QTest::newRow("error, Esc") << int(mkError) << 0 << "Error" << QStringList{"&Close*"} << int(Qt::Key_Escape)
                              << int(mrCancel);
  QTest::newRow("confirmation, Enter on Yes") << int(mkConfirmation) << 0 << "Confirm" << QStringList{"&Yes*", "&No"}
                                              << int(Qt::Key_Return) << int(mrYes);
  QTest::newRow("confirmation, Enter on No") << int(mkConfirmation) << 1 << "Confirm" << QStringList{"&Yes", "&No*"}
                                             << int(Qt::Key_Return) << int(mrNo);
  QTest::newRow("confirmation, Esc") << int(mkConfirmation) << 0 << "Confirm" << QStringList{"&Yes*", "&No"}
                                     << int(Qt::Key_Escape) << int(mrCancel);
  // toCombined packs Alt and N into one int so that it fits the int column.
  QTest::newRow("yes/no/cancel, Alt+N") << int(mkYesNoCancel) << 0 << "Confirm"
                                        << QStringList{"&Yes*", "&No", "Cancel"} << (Qt::ALT | Qt::Key_N).toCombined() << int(mrNo);
}

void TestShowMsgDlg::answers()
{
  QFETCH(int, kind);
  QFETCH(int, defaultButton);
  QFETCH(int, key);
  QString caption;
  QStringList buttons;
  OnNextModal([&](QWidget* dlg) {
    caption = dlg->windowTitle();
    buttons = VisibleButtons(dlg);
    // The masks split the combined value back apart: Alt+N becomes Key_N with AltModifier, and
    // plain keys get no modifier.
    QTest::keyClick(dlg, Qt::Key(key & ~Qt::KeyboardModifierMask), Qt::KeyboardModifiers(key & Qt::KeyboardModifierMask));
  });
  TShowMsgDialog dlg;
  // The third argument is 0 here, whereas the timing tests pass 1 and 30.
  const int result = dlg.Execute(QPoint(100, 100), QStringLiteral("Continue?"), 0, kind, defaultButton);
  QTEST(caption, "caption");
  QTEST(buttons, "buttons");
  QTEST(result, "result");
}

void TestShowMsgDlg::closesByItself()
{
  QElapsedTimer t;
  t.start();
  // The step does nothing, so only the dialog itself can end Execute. guard->Ran proves the dialog
  // did appear.
  auto guard = OnNextModal([](QWidget*) {}, 0); // sees the dialog, does nothing
  TShowMsgDialog dlg;
  // A dialog still open after 10 s is ended with 99, which fails the mrCancel comparison.
  QTimer::singleShot(10000, &dlg, [&] { dlg.done(99); }); // a dialog that never closes fails below
  QCOMPARE(dlg.Execute(QPoint(100, 100), QStringLiteral("Backup finished"), 1, mkInformation), int(mrCancel));
  // With 1 as the third argument, the dialog stayed at least 900 ms before closing itself.
  QVERIFY(t.elapsed() >= 900);
  QVERIFY(guard->Ran);
}

void TestShowMsgDlg::keyClosesEarly()
{
  QElapsedTimer t;
  t.start();
  // Any key, here A, closes the dialog long before the 30 given to Execute, well under 20000 ms.
  OnNextModal([](QWidget* dlg) { QTest::keyClick(dlg, Qt::Key_A); });
  TShowMsgDialog dlg;
  QCOMPARE(dlg.Execute(QPoint(100, 100), QStringLiteral("Backup finished"), 30, mkInformation), int(mrCancel));
  QVERIFY(t.elapsed() < 20000);
}

void TestShowMsgDlg::emptyTextShowsNothing()
{
  // An empty text opens no dialog: MessageOfKind gives mrNone, ConfirmDialog gives false, and the
  // step never runs within the 400 ms wait.
  auto step = OnNextModal([](QWidget* dlg) { dlg->close(); }, 300);
  QCOMPARE(MessageOfKind(QString(), mkError), int(mrNone));
  QVERIFY(!ConfirmDialog(QString()));
  QTest::qWait(400);
  QVERIFY(!step->Ran);
}

void TestShowMsgDlg::hintOnF11()
{
  QWidget window;
  auto* withHint = new QLineEdit(&window);
  withHint->setToolTip(QStringLiteral("Where the files are restored to"));
  auto* inner = new QLineEdit(&window);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(withHint);
  layout->addWidget(inner);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  window.activateWindow();
  withHint->setFocus();

  QString text, caption;
  QStringList buttons;
  OnNextModal([&](QWidget* dlg) {
    text = MessageText(dlg);
    caption = dlg->windowTitle();
    buttons = VisibleButtons(dlg);
    QTest::keyClick(dlg, Qt::Key_Space); // any key closes a hint
  });
  QKeyEvent f11(QEvent::KeyPress, Qt::Key_F11, Qt::NoModifier);
  // F11 is taken (true), and the focused control's tooltip is shown as a hint titled "Information"
  // with no buttons.
  QVERIFY(HandleHintKey(&window, &f11));
  QCOMPARE(text, QStringLiteral("Where the files are restored to"));
  QCOMPARE(caption, QStringLiteral("Information"));
  QVERIFY(buttons.isEmpty());

  // A control without a hint, in a window without one, shows nothing.
  inner->setFocus();
  auto none = OnNextModal([](QWidget* dlg) { dlg->close(); }, 300);
  // F11 is still reported as handled even though nothing appears.
  QVERIFY(HandleHintKey(&window, &f11));
  QTest::qWait(400);
  QVERIFY(!none->Ran);
  QKeyEvent other(QEvent::KeyPress, Qt::Key_F10, Qt::NoModifier);
  // Other keys return false, leaving them to the caller.
  QVERIFY(!HandleHintKey(&window, &other));
}

void TestShowMsgDlg::nearTheRightEdge()
{
  // Messages come from a window of the program, whose frame tells the size of the dialog's.
  QMainWindow main;
  main.setGeometry(100, 100, 300, 200);
  main.show();
  QVERIFY(QTest::qWaitForWindowExposed(&main));
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const int dpi = qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch());
  QRect frame;
  OnNextModal([&](QWidget* dlg) {
    frame = dlg->frameGeometry();
    dlg->close();
  });
  // Asked for a point 5 px inside the right edge, the dialog is moved left so its frame ends 20
  // (scaled by ScaleFrom96) inside the work area; its top stays at the given y.
  InfoDialog(QPoint(area.right() - 5, area.top() + 50), QStringLiteral("Near the edge"));
  QCOMPARE(frame.x() + frame.width(), area.x() + area.width() - ScaleFrom96(20, dpi));
  QCOMPARE(frame.y(), area.top() + 50);
}

void TestShowMsgDlg::centredOnTheMainWindow()
{
  QMainWindow main;
  main.setGeometry(120, 80, 500, 360);
  main.show();
  QVERIFY(QTest::qWaitForWindowExposed(&main));
  QRect frame;
  OnNextModal([&](QWidget* dlg) {
    frame = dlg->frameGeometry();
    dlg->close();
  });
  // With kNoPosition the dialog is centred on the main window's frame, within 1 px for rounding.
  ErrorDialog(kNoPosition, QStringLiteral("Centred"));
  QVERIFY(qAbs(frame.center().x() - main.frameGeometry().center().x()) <= 1);
  QVERIFY(qAbs(frame.center().y() - main.frameGeometry().center().y()) <= 1);
}

void TestShowMsgDlg::longTextStaysOnScreen()
{
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QString text;
  for (int i = 0; i < 300; ++i)
    text += QStringLiteral("word%1 ").arg(i);
  text += QStringLiteral("\nlast line");
  QRect frame;
  int textHeight = 0, lineHeight = 0;
  QString shown;
  OnNextModal([&](QWidget* dlg) {
    frame = dlg->frameGeometry();
    shown = MessageText(dlg);
    const auto* edit = dlg->findChild<QWidget*>(QStringLiteral("edMessage"));
    textHeight = edit->height();
    lineHeight = edit->fontMetrics().height();
    dlg->close();
  });
  // The text is 300 words on one line plus a second line; the frame must stay in the work area,
  // the text must be unchanged, and edMessage must be at least three lines tall.
  InfoDialog(QPoint(10, 10), text);
  QVERIFY(area.contains(frame));
  QCOMPARE(shown, text);
  QVERIFY2(textHeight >= 3 * lineHeight, "the text is wrapped");
}

void TestShowMsgDlg::detailsBox_data()
{
  QTest::addColumn<QString>("title");
  QTest::addColumn<int>("icon");
  QTest::addColumn<QStringList>("details");
  QTest::addColumn<int>("key"); // closes the box
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QStringList>("buttons"); // in the order they are made; "Details" is the left one
  QTest::addColumn<int>("shownIcon");
  const QStringList errors{"Error restoring directory: Projects/2026", "   Timestamp could not be set",
                           "/home/anna/Restore/report.docx", "   Decryption failed"};
  QTest::newRow("error report, Enter") << "SvRestore" << int(iiError) << errors << int(Qt::Key_Return) << "SvRestore"
                                       << QStringList{"OK*", "Details"} << int(QStyle::SP_MessageBoxCritical);
  // An empty title gives the caption "Information".
  QTest::newRow("no title, Esc") << "" << int(iiInfo) << errors << int(Qt::Key_Escape) << "Information"
                                 << QStringList{"OK*", "Details"} << int(QStyle::SP_MessageBoxInformation);
  // With no details there is no Details button; the check for a hidden list still applies.
  QTest::newRow("nothing to detail") << "SvRestore" << int(iiInfo) << QStringList() << int(Qt::Key_Return)
                                     << "SvRestore" << QStringList{"OK*"} << int(QStyle::SP_MessageBoxInformation);
}

void TestShowMsgDlg::detailsBox()
{
  QFETCH(QString, title);
  QFETCH(int, icon);
  QFETCH(QStringList, details);
  QFETCH(int, key);
  QFETCH(int, shownIcon);
  QString caption;
  QStringList buttons;
  bool iconShown = false, startsHidden = false, closedByKey = false;
  QList<int> heights, widths;
  int listWidth = 0;
  QString listed;
  int dpi = 0;
  OnNextModal([&](QWidget* dlg) {
    dpi = dlg->logicalDpiY();
    caption = dlg->windowTitle();
    buttons = VisibleButtons(dlg);
    // Each label with a pixmap is compared with the style's icon at 32x32; the last such label
    // decides iconShown.
    const QImage expected =
      dlg->style()->standardIcon(QStyle::StandardPixmap(shownIcon), nullptr, dlg).pixmap(QSize(32, 32)).toImage();
    for (QLabel* l : dlg->findChildren<QLabel*>())
      if (!l->pixmap().isNull())
        iconShown = l->isVisible() && l->pixmap().toImage() == expected;
    auto* list = Child<QPlainTextEdit>(dlg, "meDetails");
    startsHidden = !list->isVisible();
    auto* more = Child<QPushButton>(dlg, "btDetails");
    // Compares the Details button's icon with a style arrow at 16 px: down while the list is
    // hidden, up while it is shown.
    const auto arrow = [&](QStyle::StandardPixmap sp) {
      return more->icon().pixmap(16).toImage() == dlg->style()->standardIcon(sp, nullptr, more).pixmap(16).toImage();
    };
    if (more->isVisible()) {
      heights << dlg->height();
      widths << dlg->width();
      QVERIFY(arrow(QStyle::SP_ArrowDown));
      QTest::mouseClick(more, Qt::LeftButton);
      // QTRY_VERIFY waits because the new height may only be applied after further events.
      QTRY_VERIFY(dlg->height() != heights.last());
      heights << dlg->height();
      widths << dlg->width();
      listWidth = list->width();
      QVERIFY(list->isVisible());
      QVERIFY(arrow(QStyle::SP_ArrowUp));
      listed = list->toPlainText();
      // Space on Details hides the list again, and the height goes back.
      QTest::keyClick(more, Qt::Key_Space);
      QTRY_VERIFY(dlg->height() != heights.last());
      heights << dlg->height();
      QVERIFY(!list->isVisible());
      QVERIFY(arrow(QStyle::SP_ArrowDown));
      // Enter with the focus on "Details" is still "OK".
      more->setFocus();
    }
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dlg, Qt::Key(key));
    closedByKey = !dlg->isVisible();
  });
  DetailInfoDialog(QPoint(100, 100), title, QStringLiteral("12 files copied - 2 errors"), TInfoIcon(icon), details);
  QTEST(caption, "caption");
  QTEST(buttons, "buttons");
  QVERIFY(iconShown);
  QVERIFY(startsHidden);
  QVERIFY(closedByKey);
  if (!details.isEmpty()) {
    QCOMPARE(listed, details.join(u'\n'));
    // Opening must add exactly grow and closing must remove it: the expected list is first, first
    // + grow, first.
    const int grow = ScaleFrom96(94, dpi);
    QCOMPARE(heights, QList<int>({heights.first(), heights.first() + grow, heights.first()}));
    // The box keeps its width, and it is wide enough for lines that name paths.
    QCOMPARE(widths.first(), widths.last());
    // The list must be at least ScaleFrom96(300, dpi) wide.
    QVERIFY2(listWidth >= ScaleFrom96(300, dpi), qPrintable(QString::number(listWidth)));
  }
}

QTEST_MAIN(TestShowMsgDlg)
#include "tst_showmsgdlg.moc"
