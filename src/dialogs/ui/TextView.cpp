#include "dialogs/ui/TextView.h"

#include "foundation/LangUtils.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextLayout>

#include <cmath>
#include <limits>

namespace {
// Room left of the text and after the widest line.
constexpr int kMargin = 4;
} // namespace

TTextView::TTextView(QWidget* parent) : QAbstractScrollArea(parent)
{
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  FontChanged();
}

void TTextView::SetStore(TTextStore store)
{
  FStore = std::move(store);
  FSel = TTextSelection();
  FDesiredX = 0;
  FWidest = 0;
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  UpdateScrollBars();
  viewport()->update();
  emit CaretMoved();
}

void TTextView::SetText(const QString& text)
{
  SetStore(TTextStore::FromText(text));
}

QString TTextView::SelectedText() const
{
  return FSel.IsEmpty() ? QString() : FStore.Text(FSel.Start(), FSel.End());
}

void TTextView::Select(TTextPos anchor, TTextPos caret)
{
  FSel.Anchor = FStore.Clamp(anchor);
  MoveCaret(caret, true);
}

void TTextView::SelectAll()
{
  FSel.Anchor = TTextPos();
  MoveCaret(FStore.End(), true);
}

void TTextView::Copy() const
{
  if (!FSel.IsEmpty())
    QGuiApplication::clipboard()->setText(SelectedText());
}

int TTextView::FirstVisibleLine() const
{
  return verticalScrollBar()->value();
}

int TTextView::VisibleLines() const
{
  return std::max(1, viewport()->height() / FLineHeight);
}

void TTextView::CenterCaret()
{
  verticalScrollBar()->setValue(int(FSel.Caret.Line) - VisibleLines() / 2);
  EnsureCaretVisible();
}

void TTextView::LayOut(QTextLayout& layout) const
{
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  option.setTabStopDistance(FCharWidth * 8);
  layout.setTextOption(option);
  layout.setFont(font());
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
}

qreal TTextView::XOf(TTextPos pos) const
{
  QTextLayout layout(FStore.Line(pos.Line));
  LayOut(layout);
  return layout.lineAt(0).cursorToX(int(pos.Column));
}

qsizetype TTextView::ColumnAt(qsizetype line, qreal x) const
{
  QTextLayout layout(FStore.Line(line));
  LayOut(layout);
  return layout.lineAt(0).xToCursor(x);
}

TTextPos TTextView::PosAt(const QPoint& point) const
{
  const qsizetype line = std::clamp<qsizetype>(
    FirstVisibleLine() + qsizetype(std::floor(qreal(point.y()) / FLineHeight)), 0, FStore.LineCount() - 1);
  return {line, ColumnAt(line, point.x() - kMargin + horizontalScrollBar()->value())};
}

void TTextView::MoveCaret(TTextPos pos, bool keepAnchor, bool keepX)
{
  FSel.MoveTo(FStore.Clamp(pos), keepAnchor);
  if (!keepX)
    FDesiredX = XOf(FSel.Caret);
  EnsureCaretVisible();
  RestartBlink();
  viewport()->update();
  emit CaretMoved();
}

void TTextView::EnsureCaretVisible()
{
  QScrollBar* v = verticalScrollBar();
  const int line = int(FSel.Caret.Line);
  if (line < v->value())
    v->setValue(line);
  else if (line >= v->value() + VisibleLines())
    v->setValue(line - VisibleLines() + 1);
  QScrollBar* h = horizontalScrollBar();
  const int x = qRound(XOf(FSel.Caret));
  const int width = viewport()->width() - 2 * kMargin;
  if (x > h->maximum() + width) { // a line wider than any painted so far
    FWidest = std::max<qreal>(FWidest, x + FCharWidth);
    UpdateScrollBars();
  }
  if (x < h->value())
    h->setValue(x - width / 4);
  else if (x > h->value() + width)
    h->setValue(x - width * 3 / 4);
}

void TTextView::UpdateScrollBars()
{
  QScrollBar* v = verticalScrollBar();
  const int visible = VisibleLines();
  v->setRange(0, int(std::max<qsizetype>(0, FStore.LineCount() - visible)));
  v->setPageStep(visible);
  v->setSingleStep(1);
  // The widest line is estimated from the bytes (never too narrow for a fixed-pitch font) and
  // widened by what painting finds.
  // A file of one line of some hundred megabytes would be wider than a scroll bar counts.
  const qreal content = std::min<qreal>(std::max(FStore.WidestLine() * FCharWidth, FWidest) + 2 * kMargin,
                                        std::numeric_limits<int>::max() / 2);
  QScrollBar* h = horizontalScrollBar();
  h->setRange(0, std::max(0, int(std::ceil(content)) - viewport()->width()));
  h->setPageStep(viewport()->width());
  h->setSingleStep(std::max(1, qRound(FCharWidth * 2)));
}

void TTextView::FontChanged()
{
  const QFontMetricsF fm(font());
  FLineHeight = std::max(1, int(std::ceil(fm.height())));
  FCharWidth = std::max<qreal>(1, fm.horizontalAdvance(QLatin1Char('x')));
  FWidest = 0;
  UpdateScrollBars();
  viewport()->update();
}

void TTextView::RestartBlink()
{
  FCaretShown = true;
  const int flash = QGuiApplication::styleHints()->cursorFlashTime();
  if (hasFocus() && flash > 0)
    FBlink.start(flash / 2, this);
  else
    FBlink.stop();
}

void TTextView::paintEvent(QPaintEvent* event)
{
  QPainter p(viewport());
  const QPalette& pal = palette();
  p.setPen(pal.color(QPalette::Text));
  QTextCharFormat selected;
  selected.setBackground(pal.brush(QPalette::Highlight));
  selected.setForeground(pal.brush(QPalette::HighlightedText));
  const qreal left = kMargin - horizontalScrollBar()->value();
  const qsizetype first = FirstVisibleLine();
  qreal widest = FWidest;
  for (qsizetype line = first; line < FStore.LineCount(); ++line) {
    const qreal top = qreal(line - first) * FLineHeight;
    if (top >= event->rect().bottom() + 1)
      break;
    if (top + FLineHeight <= event->rect().top())
      continue;
    QTextLayout layout(FStore.Line(line));
    LayOut(layout);
    const QTextLine textLine = layout.lineAt(0);
    const TLineSelection part = SelectedPart(FSel, line, layout.text().size());
    QList<QTextLayout::FormatRange> ranges;
    if (part.To > part.From)
      ranges.append({int(part.From), int(part.To - part.From), selected});
    layout.draw(&p, QPointF(left, top), ranges);
    // A selected line end shows as a selected blank after the line.
    if (part.LineEnd)
      p.fillRect(QRectF(left + textLine.naturalTextWidth(), top, FCharWidth, FLineHeight),
                 pal.brush(QPalette::Highlight));
    if (line == FSel.Caret.Line && FCaretShown && hasFocus())
      layout.drawCursor(&p, QPointF(left, top), int(FSel.Caret.Column), 1);
    widest = std::max(widest, textLine.naturalTextWidth() + FCharWidth);
  }
  if (widest > FWidest) {
    // Not while painting: the scroll bar's range changes, which repaints.
    FWidest = widest;
    QMetaObject::invokeMethod(this, &TTextView::UpdateScrollBars, Qt::QueuedConnection);
  }
}

void TTextView::resizeEvent(QResizeEvent* event)
{
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

void TTextView::scrollContentsBy(int, int)
{
  viewport()->update();
}

void TTextView::keyPressEvent(QKeyEvent* event)
{
  if (event == QKeySequence::Copy) {
    Copy();
    return;
  }
  if (event == QKeySequence::SelectAll) {
    SelectAll();
    return;
  }
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  const TTextPos caret = FSel.Caret;
  const qsizetype lastLine = FStore.LineCount() - 1;
  // Up and down go to the column nearest to where the caret was before a line's end moved it.
  const auto vertical = [&](qsizetype lines) {
    const qsizetype line = std::clamp<qsizetype>(caret.Line + lines, 0, lastLine);
    MoveCaret({line, ColumnAt(line, FDesiredX)}, shift, true);
  };
  switch (event->key()) {
  case Qt::Key_Left:
    if (!shift && !FSel.IsEmpty())
      MoveCaret(FSel.Start(), false);
    else
      MoveCaret(ctrl ? PrevWord(FStore, caret) : PrevChar(FStore, caret), shift);
    break;
  case Qt::Key_Right:
    if (!shift && !FSel.IsEmpty())
      MoveCaret(FSel.End(), false);
    else
      MoveCaret(ctrl ? NextWord(FStore, caret) : NextChar(FStore, caret), shift);
    break;
  case Qt::Key_Up:
    if (ctrl)
      verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else
      vertical(-1);
    break;
  case Qt::Key_Down:
    if (ctrl)
      verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    else
      vertical(1);
    break;
  case Qt::Key_PageUp:
  case Qt::Key_PageDown: {
    // The view moves by a page with the caret, which keeps its place on the screen.
    const int page = event->key() == Qt::Key_PageUp ? -VisibleLines() : VisibleLines();
    verticalScrollBar()->setValue(verticalScrollBar()->value() + page);
    vertical(page);
    break;
  }
  case Qt::Key_Home:
    MoveCaret(ctrl ? TTextPos() : TTextPos{caret.Line, 0}, shift);
    break;
  case Qt::Key_End:
    MoveCaret(ctrl ? FStore.End() : TTextPos{caret.Line, FStore.Line(caret.Line).size()}, shift);
    break;
  default:
    // F3, Ctrl+F, Delete, Esc and the rest are the window's.
    event->ignore();
  }
}

void TTextView::mousePressEvent(QMouseEvent* event)
{
  if (event->button() != Qt::LeftButton)
    return;
  FDragging = true;
  MoveCaret(PosAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
}

void TTextView::mouseMoveEvent(QMouseEvent* event)
{
  // Dragging beyond the view scrolls it, as the caret follows the mouse out of sight.
  if (FDragging && (event->buttons() & Qt::LeftButton))
    MoveCaret(PosAt(event->position().toPoint()), true);
}

void TTextView::mouseReleaseEvent(QMouseEvent* event)
{
  if (event->button() != Qt::LeftButton || !FDragging)
    return;
  FDragging = false;
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard->supportsSelection() && !FSel.IsEmpty())
    clipboard->setText(SelectedText(), QClipboard::Selection);
}

void TTextView::mouseDoubleClickEvent(QMouseEvent* event)
{
  if (event->button() != Qt::LeftButton)
    return;
  const TTextSelection word = WordAt(FStore, PosAt(event->position().toPoint()));
  Select(word.Anchor, word.Caret);
}

void TTextView::contextMenuEvent(QContextMenuEvent* event)
{
  QMenu menu(this);
  QAction* copy = menu.addAction(svTr("&Copy"), QKeySequence::Copy, this, &TTextView::Copy);
  copy->setEnabled(!FSel.IsEmpty());
  menu.addSeparator();
  menu.addAction(svTr("Select &all"), QKeySequence::SelectAll, this, &TTextView::SelectAll);
  menu.exec(event->globalPos());
}

void TTextView::focusInEvent(QFocusEvent* event)
{
  QAbstractScrollArea::focusInEvent(event);
  RestartBlink();
  viewport()->update();
}

void TTextView::focusOutEvent(QFocusEvent* event)
{
  QAbstractScrollArea::focusOutEvent(event);
  FBlink.stop();
  viewport()->update();
}

void TTextView::changeEvent(QEvent* event)
{
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange)
    FontChanged();
}

void TTextView::timerEvent(QTimerEvent* event)
{
  if (event->timerId() != FBlink.timerId()) {
    QAbstractScrollArea::timerEvent(event);
    return;
  }
  FCaretShown = !FCaretShown;
  const qreal top = qreal(FSel.Caret.Line - FirstVisibleLine()) * FLineHeight;
  viewport()->update(QRect(0, int(top), viewport()->width(), FLineHeight));
}
