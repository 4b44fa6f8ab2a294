// The viewer's text view: moving the caret with the keys, selecting with the mouse and the keys,
// copying, scrolling to what the caret reaches, and painting the selection.

#include "TestSupport.h"
#include "dialogs/ui/TextView.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QImage>
#include <QScrollBar>
#include <QTest>

namespace {
// Lines 0 and 2 share their first eleven characters, so a column there has the same x in both
// whatever the font.
QString FixtureText()
{
  QStringList lines{"first line of the text", "ab", "first line, and more"};
  for (int i = 3; i < 200; ++i)
    lines << (i == 150   ? QString(500, u'x')
              : i == 160 ? QString(4095, u'a') + QStringLiteral("\U0001F600") + QString(4904, u'a') +
                             QStringLiteral(" marker ") + QString(9000, u'b')
                         : QStringLiteral("line %1").arg(i));
  return lines.join(u'\n');
}

int Highlighted(const QImage& image, int y, const QColor& color)
{
  int n = 0;
  for (int x = 0; x < image.width(); ++x)
    n += image.pixelColor(x, y) == color;
  return n;
}
} // namespace

class TestTextView : public QObject {
  Q_OBJECT
private slots:
  void init();
  void cleanup();
  void keys_data();
  void keys();
  void pages();
  void scrollsToTheCaret();
  void mouseSelectionAndCopy();
  void paintsTheSelection();
  void longLine();

private:
  TTextView* FView = nullptr;
};

void TestTextView::init()
{
  FView = new TTextView;
  FView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  FView->resize(400, 220);
  FView->SetText(FixtureText());
  FView->show();
  QVERIFY(QTest::qWaitForWindowExposed(FView));
  FView->setFocus();
}

void TestTextView::cleanup()
{
  delete FView;
}

void TestTextView::keys_data()
{
  QTest::addColumn<TTextPos>("start");
  QTest::addColumn<QString>("keys");
  QTest::addColumn<TTextPos>("anchor");
  QTest::addColumn<TTextPos>("caret");
  QTest::newRow("Right crosses a line end") << TTextPos{1, 2} << "Right" << TTextPos{2, 0} << TTextPos{2, 0};
  QTest::newRow("Left crosses a line start") << TTextPos{2, 0} << "Left" << TTextPos{1, 2} << TTextPos{1, 2};
  QTest::newRow("Down keeps the column past a short line")
    << TTextPos{0, 10} << "Down, Down" << TTextPos{2, 10} << TTextPos{2, 10};
  QTest::newRow("Up from the first line stays in it") << TTextPos{0, 4} << "Up" << TTextPos{0, 4} << TTextPos{0, 4};
  QTest::newRow("End") << TTextPos{2, 3} << "End" << TTextPos{2, 20} << TTextPos{2, 20};
  QTest::newRow("Home") << TTextPos{2, 5} << "Home" << TTextPos{2, 0} << TTextPos{2, 0};
  QTest::newRow("Ctrl+End") << TTextPos{2, 5} << "Ctrl+End" << TTextPos{199, 8} << TTextPos{199, 8};
  QTest::newRow("Ctrl+Home") << TTextPos{120, 2} << "Ctrl+Home" << TTextPos{} << TTextPos{};
  QTest::newRow("Ctrl+Right by words") << TTextPos{0, 0} << "Ctrl+Right, Ctrl+Right" << TTextPos{0, 11}
                                       << TTextPos{0, 11};
  QTest::newRow("Shift+Down selects") << TTextPos{0, 3} << "Shift+Down" << TTextPos{0, 3} << TTextPos{1, 2};
  QTest::newRow("Shift+Ctrl+End selects to the end")
    << TTextPos{198, 1} << "Shift+Ctrl+End" << TTextPos{198, 1} << TTextPos{199, 8};
  QTest::newRow("Left ends a selection at its start")
    << TTextPos{0, 3} << "Shift+Right, Shift+Right, Left" << TTextPos{0, 3} << TTextPos{0, 3};
  QTest::newRow("Right ends a selection at its end")
    << TTextPos{0, 5} << "Shift+Left, Shift+Left, Right" << TTextPos{0, 5} << TTextPos{0, 5};
  QTest::newRow("Shift+Home selects back to the line start")
    << TTextPos{2, 6} << "Shift+Home" << TTextPos{2, 6} << TTextPos{2, 0};
}

void TestTextView::keys()
{
  QFETCH(TTextPos, start);
  QFETCH(QString, keys);
  FView->Select(start, start);
  const QKeySequence seq = QKeySequence::fromString(keys);
  QVERIFY(seq.count() > 0);
  for (int i = 0; i < seq.count(); ++i)
    QTest::keyClick(FView, seq[i].key(), seq[i].keyboardModifiers());
  QTEST(FView->Selection().Anchor, "anchor");
  QTEST(FView->Caret(), "caret");
}

void TestTextView::pages()
{
  const int page = FView->VisibleLines();
  QVERIFY(page > 3 && page < 100);
  FView->Select({0, 2}, {0, 2});
  QTest::keyClick(FView, Qt::Key_PageDown);
  QCOMPARE(FView->Caret(), TTextPos({page, 2}));
  QCOMPARE(FView->FirstVisibleLine(), page);
  QTest::keyClick(FView, Qt::Key_PageDown, Qt::ShiftModifier);
  QCOMPARE(FView->Caret().Line, 2 * page);
  QCOMPARE(FView->Selection().Anchor, TTextPos({page, 2}));
  QTest::keyClick(FView, Qt::Key_PageUp);
  QTest::keyClick(FView, Qt::Key_PageUp);
  QCOMPARE(FView->Caret(), TTextPos({0, 2}));
  QCOMPARE(FView->FirstVisibleLine(), 0);
}

void TestTextView::scrollsToTheCaret()
{
  QScrollBar* v = FView->verticalScrollBar();
  QScrollBar* h = FView->horizontalScrollBar();
  QCOMPARE(v->maximum(), 200 - FView->VisibleLines());
  QTest::keyClick(FView, Qt::Key_End, Qt::ControlModifier);
  QCOMPARE(v->value(), v->maximum());
  // The 500 characters of line 150 are wider than the view: End scrolls to them, Home back.
  FView->Select({150, 0}, {150, 0});
  QVERIFY(FView->FirstVisibleLine() <= 150 && 150 < FView->FirstVisibleLine() + FView->VisibleLines());
  QCOMPARE(h->value(), 0);
  QVERIFY(h->maximum() > 400);
  QTest::keyClick(FView, Qt::Key_End);
  QVERIFY(h->value() > 400);
  QTest::keyClick(FView, Qt::Key_Home);
  QCOMPARE(h->value(), 0);
  // Scrolling by hand leaves the caret where it is.
  v->setValue(0);
  QCOMPARE(FView->Caret(), TTextPos({150, 0}));
}

void TestTextView::mouseSelectionAndCopy()
{
  QWidget* port = FView->viewport();
  const int lh = port->height() / FView->VisibleLines();
  // Pressed at the start of line 0, dragged beyond the end of line 2.
  QTest::mousePress(port, Qt::LeftButton, {}, QPoint(1, lh / 2));
  QTest::mouseMove(port, QPoint(port->width() - 2, 2 * lh + lh / 2));
  QTest::mouseRelease(port, Qt::LeftButton, {}, QPoint(port->width() - 2, 2 * lh + lh / 2));
  QCOMPARE(FView->SelectedText(), QStringLiteral("first line of the text\nab\nfirst line, and more"));
  // Shift and a click move the end of the selection.
  QTest::mouseClick(port, Qt::LeftButton, Qt::ShiftModifier, QPoint(1, lh + lh / 2));
  QCOMPARE(FView->SelectedText(), QStringLiteral("first line of the text\n"));
  QTest::keyClick(FView, Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("first line of the text\n"));
  // A double click takes a word.
  QTest::mouseDClick(port, Qt::LeftButton, {}, QPoint(3, 5 * lh + lh / 2));
  QCOMPARE(FView->SelectedText(), QStringLiteral("line"));
  QTest::keyClick(FView, Qt::Key_A, Qt::ControlModifier);
  QCOMPARE(FView->Selection().Start(), TTextPos{});
  QCOMPARE(FView->Selection().End(), TTextPos({199, 8}));
}

void TestTextView::paintsTheSelection()
{
  // Colours of a dark style: the view paints with the palette it is given.
  QPalette pal = FView->palette();
  const QColor base(0x20, 0x20, 0x20), highlight(0x30, 0x70, 0xC0);
  pal.setColor(QPalette::Base, base);
  pal.setColor(QPalette::Text, QColor(0xE0, 0xE0, 0xE0));
  pal.setColor(QPalette::Highlight, highlight);
  pal.setColor(QPalette::HighlightedText, Qt::white);
  FView->setPalette(pal);
  const int lh = FView->viewport()->height() / FView->VisibleLines();
  // The blank after "first": a selected blank is the highlight colour all through.
  FView->Select({0, 5}, {0, 6});
  QImage image = FView->viewport()->grab().toImage();
  QVERIFY(Highlighted(image, lh / 2, highlight) > 2);
  QCOMPARE(Highlighted(image, 3 * lh + lh / 2, highlight), 0);
  QCOMPARE(image.pixelColor(image.width() - 3, 3 * lh + lh / 2), base);
  // Only the line end of line 1 is selected: it shows as a selected blank after "ab".
  FView->Select({1, 2}, {2, 0});
  image = FView->viewport()->grab().toImage();
  QVERIFY(Highlighted(image, lh + lh / 2, highlight) > 2);
  QCOMPARE(Highlighted(image, lh / 2, highlight), 0);
}

void TestTextView::longLine()
{
  // A line of 18,000 characters is laid out a piece at a time: a click where a word is painted
  // must hit that word, far to the right too.
  QPalette pal = FView->palette();
  const QColor highlight(0x30, 0x70, 0xC0);
  pal.setColor(QPalette::Highlight, highlight);
  FView->setPalette(pal);
  const int lh = FView->viewport()->height() / FView->VisibleLines();
  FView->Select({160, 9002}, {160, 9008});
  QCOMPARE(FView->SelectedText(), QStringLiteral("marker"));
  QVERIFY(FView->horizontalScrollBar()->value() > 9000);
  const int row = int(160 - FView->FirstVisibleLine()) * lh + lh / 2;
  const QImage image = FView->viewport()->grab().toImage();
  int x = 0;
  while (x < image.width() && image.pixelColor(x, row) != highlight)
    ++x;
  QVERIFY2(x < image.width(), "the selection is painted");
  // Nothing selected, the view where it is.
  const int scrolled = FView->horizontalScrollBar()->value();
  FView->Select({160, 9012}, {160, 9012});
  QCOMPARE(FView->horizontalScrollBar()->value(), scrolled);
  QTest::mouseDClick(FView->viewport(), Qt::LeftButton, {}, QPoint(x + 3, row));
  QCOMPARE(FView->Selection().Start(), TTextPos({160, 9002}));
  QCOMPARE(FView->SelectedText(), QStringLiteral("marker"));
  // The caret passes the surrogate pair where the first piece ends as one character.
  FView->Select({160, 4094}, {160, 4094});
  QTest::keyClick(FView, Qt::Key_Right);
  QTest::keyClick(FView, Qt::Key_Right);
  QCOMPARE(FView->Caret(), TTextPos({160, 4097}));
  QTest::keyClick(FView, Qt::Key_End);
  QCOMPARE(FView->Caret(), TTextPos({160, 18009}));
  // Down to a short line keeps no column beyond it.
  QTest::keyClick(FView, Qt::Key_Down);
  QCOMPARE(FView->Caret(), TTextPos({161, 8}));
  QCOMPARE(FView->horizontalScrollBar()->value(), 0);
}

QTEST_MAIN(TestTextView)
#include "tst_textview.moc"
