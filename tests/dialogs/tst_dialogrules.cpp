// The placement rule of the suite's dialogs and the set-up of each kind of message.

#include "dialogs/DialogPlacement.h"
#include "dialogs/MsgDlgRules.h"

#include <QTest>

// Data-driven: each _data slot fills a table of rows, and Qt Test runs the matching slot once per
// row, fetching the columns by name.
class TestDialogRules : public QObject {
  Q_OBJECT
private slots:
  void placement_data();
  void placement();
  void messageSetup_data();
  void messageSetup();
};

// Each row gives a requested top-left point, the dialog's size, whether the dialog sits above the
// point, the work area, the dpi and the main window. The expected points show a margin of 20
// pixels at 96 dpi and 40 at 192, and from the bottom edge 30 and 60.
void TestDialogRules::placement_data()
{
  QTest::addColumn<QPoint>("point");
  QTest::addColumn<QSize>("size");
  QTest::addColumn<bool>("above");
  QTest::addColumn<QRect>("workArea");
  QTest::addColumn<int>("dpi");
  QTest::addColumn<QRect>("mainWindow");
  QTest::addColumn<QPoint>("expected");

  const QRect area(0, 0, 1920, 1040); // a panel at the bottom
  const QRect second(1920, 0, 1920, 1040);
  // This area starts 30 pixels down, so a clamped top is 30 plus the margin, e.g. 50 at 96 dpi.
  const QRect topPanel(0, 30, 1920, 1010);
  const QRect main(200, 100, 800, 600);
  const QSize dlg(300, 200);

  QTest::newRow("inside stays") << QPoint(100, 100) << dlg << false << area << 96 << main << QPoint(100, 100);
  QTest::newRow("ends exactly at the right edge") << QPoint(1620, 100) << dlg << false << area << 96 << main << QPoint(1620, 100);
  // 1800 + 300 passes 1920, so x becomes 1920 - 300 - 20 = 1600; at 192 dpi the margin doubles to
  // 40, giving 1580.
  QTest::newRow("right edge 96") << QPoint(1800, 100) << dlg << false << area << 96 << main << QPoint(1600, 100);
  QTest::newRow("right edge 192") << QPoint(1800, 100) << dlg << false << area << 192 << main << QPoint(1580, 100);
  // The point lies left of the second area, which starts at 1920, so x moves to 1920 + 20 = 1940,
  // or 1960 at 192 dpi.
  QTest::newRow("left edge 96") << QPoint(1910, 100) << dlg << false << second << 96 << main << QPoint(1940, 100);
  QTest::newRow("left edge 192") << QPoint(1910, 100) << dlg << false << second << 192 << main << QPoint(1960, 100);
  // 1000 + 200 passes 1040, so y becomes 1040 - 200 - 30 = 810; at 192 dpi the bottom margin is
  // 60, giving 780.
  QTest::newRow("bottom 96") << QPoint(100, 1000) << dlg << false << area << 96 << main << QPoint(100, 810);
  QTest::newRow("bottom 192") << QPoint(100, 1000) << dlg << false << area << 192 << main << QPoint(100, 780);
  QTest::newRow("top 96") << QPoint(100, 5) << dlg << false << topPanel << 96 << main << QPoint(100, 50);
  QTest::newRow("top 192") << QPoint(100, 5) << dlg << false << topPanel << 192 << main << QPoint(100, 70);
  // Placed above, the dialog ends at the point: 500 - 200 = 300. From 100 it would start at -100,
  // which is clamped to 30 + 20 = 50.
  QTest::newRow("above ends at the point") << QPoint(100, 500) << dlg << true << area << 96 << main << QPoint(100, 300);
  QTest::newRow("above near the top") << QPoint(100, 100) << dlg << true << topPanel << 96 << main << QPoint(100, 50);
  QTest::newRow("bottom right corner 192") << QPoint(1900, 1030) << dlg << false << area << 192 << main << QPoint(1580, 780);
  // A width of 2000 does not fit in 1920, so x falls back to the left edge plus the margin, 20.
  QTest::newRow("wider than the area") << QPoint(500, 100) << QSize(2000, 200) << false << area << 96 << main << QPoint(20, 100);
  // A negative coordinate means no point, and the dialog is centred on the main window: (200 + 400
  // - 150, 100 + 300 - 100) = (450, 300).
  QTest::newRow("(-1,-1) centres on the main window") << QPoint(-1, -1) << dlg << false << area << 96 << main << QPoint(450, 300);
  QTest::newRow("one negative coordinate centres") << QPoint(1800, -1) << dlg << false << area << 96 << main << QPoint(450, 300);
  // Centring gives (1750, 950), and the edges then clamp that to (1600, 810), as they would for a
  // requested point.
  QTest::newRow("centred near the edge stays on screen") << QPoint(-1, -1) << dlg << false << area << 96 << QRect(1700, 900, 400, 300) << QPoint(1600, 810);
  // Centring gives (0, -550). x = 0 is inside the area and stays, while y is clamped to 30 + 20 =
  // 50.
  QTest::newRow("centred on a window above the screen") << QPoint(-1, -1) << QSize(600, 400) << false << topPanel << 96 << QRect(100, -500, 400, 300) << QPoint(0, 50);
  // An empty main window rectangle centres the dialog on the work area: (960 - 150, 520 - 100) =
  // (810, 420).
  QTest::newRow("no main window: the work area") << QPoint(-1, -1) << dlg << false << area << 96 << QRect() << QPoint(810, 420);
}

void TestDialogRules::placement()
{
  QFETCH(QPoint, point);
  QFETCH(QSize, size);
  QFETCH(bool, above);
  QFETCH(QRect, workArea);
  QFETCH(int, dpi);
  QFETCH(QRect, mainWindow);
  QFETCH(QPoint, expected);
  QCOMPARE(DialogPosition(point, size, above, workArea, dpi, mainWindow), expected);
}

// Each row feeds in a kind, a text, a delay in seconds and a default button. It expects a caption,
// an icon, buttons with their results, a default index and a timer. A Close button returns
// mrCancel.
void TestDialogRules::messageSetup_data()
{
  QTest::addColumn<int>("kind");
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("delay");
  QTest::addColumn<int>("defaultButton");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<int>("icon");
  QTest::addColumn<QStringList>("buttons");
  QTest::addColumn<QList<int>>("results");
  QTest::addColumn<int>("defaultIndex");
  QTest::addColumn<bool>("runTimer");
  QTest::addColumn<int>("interval");

  const QString t = QStringLiteral("Message");
  const QStringList close{"&Close"};
  const QStringList yesNo{"&Yes", "&No"};
  const QStringList yesNoCancel{"&Yes", "&No", "Cancel"};
  QTest::newRow("information") << int(mkInformation) << t << 0 << 0 << "Information" << int(miInformation) << close
                               << QList<int>{mrCancel} << 0 << false << 0;
  QTest::newRow("warning") << int(mkWarning) << t << 0 << 0 << "Warning" << int(miWarning) << close
                           << QList<int>{mrCancel} << 0 << false << 0;
  QTest::newRow("error") << int(mkError) << t << 0 << 0 << "Error" << int(miError) << close
                         << QList<int>{mrCancel} << 0 << false << 0;
  QTest::newRow("confirmation, yes default") << int(mkConfirmation) << t << 0 << 0 << "Confirm" << int(miQuestion)
                                             << yesNo << QList<int>{mrYes, mrNo} << 0 << false << 0;
  QTest::newRow("confirmation, no default") << int(mkConfirmation) << t << 0 << 1 << "Confirm" << int(miQuestion)
                                            << yesNo << QList<int>{mrYes, mrNo} << 1 << false << 0;
  QTest::newRow("yes/no/cancel, no default") << int(mkYesNoCancel) << t << 0 << 1 << "Confirm" << int(miQuestion)
                                             << yesNoCancel << QList<int>{mrYes, mrNo, mrCancel} << 1 << false << 0;
  // With no delay, a hint's display time follows from its text: 40 characters give 6800 ms. A hint
  // has no buttons, so its default index is -1.
  QTest::newRow("hint of 40 characters") << int(mkHint) << QString(40, u'h') << 0 << 0 << "Information" << int(miNone)
                                         << QStringList() << QList<int>() << -1 << true << 6800;
  // A delay in seconds overrides the text-based time: 3 gives 3000 ms.
  QTest::newRow("hint with a delay") << int(mkHint) << QString(40, u'h') << 3 << 0 << "Information" << int(miNone)
                                     << QStringList() << QList<int>() << -1 << true << 3000;
  QTest::newRow("information closing after 5 s") << int(mkInformation) << t << 5 << 0 << "Information"
                                                 << int(miInformation) << close << QList<int>{mrCancel} << 0 << true << 5000;
  QTest::newRow("an error closing by itself stays an error") << int(mkError) << t << 5 << 0 << "Error" << int(miError)
                                                             << close << QList<int>{mrCancel} << 0 << true << 5000;
  // Two billion seconds times 1000 would not fit in an int, so the interval is capped at 86400000
  // ms, one day.
  QTest::newRow("absurd delay does not overflow") << int(mkInformation) << t << 2000000000 << 0 << "Information"
                                                  << int(miInformation) << close << QList<int>{mrCancel} << 0 << true
                                                  << 86400000;
  // Kind 5 is treated as unknown and gets the set-up of an information message.
  QTest::newRow("unknown kind shows information") << 5 << t << 0 << 0 << "Information" << int(miInformation) << close
                                                  << QList<int>{mrCancel} << 0 << false << 0;
}

void TestDialogRules::messageSetup()
{
  QFETCH(int, kind);
  QFETCH(QString, text);
  QFETCH(int, delay);
  QFETCH(int, defaultButton);
  // QTEST compares each field with the current row's column of that name.
  const TMsgDlgSetup s = MessageSetup(kind, text, delay, defaultButton);
  QTEST(s.Caption, "caption");
  QTEST(int(s.Icon), "icon");
  QStringList captions;
  QList<int> results;
  // Captions and results go into two lists so that each one compares in order with its own column.
  for (const TMsgButton& b : s.Buttons) {
    captions << b.Caption;
    results << b.Result;
  }
  QTEST(captions, "buttons");
  QTEST(results, "results");
  QTEST(s.DefaultIndex, "defaultIndex");
  QTEST(s.RunTimer, "runTimer");
  // The interval is checked only when a timer runs; rows without a timer carry 0 in that column.
  if (s.RunTimer)
    QTEST(s.IntervalMs, "interval");
}

QTEST_GUILESS_MAIN(TestDialogRules)
#include "tst_dialogrules.moc"
