/*
 * Paints a read-only text from a TTextStore in a scroll area and keeps a caret and selection in
 * FSel. Vertical scrolling counts lines and horizontal scrolling counts pixels. Each line is laid
 * out with QTextLayout in pieces of kPiece characters, so XOf, ColumnAt and painting never lay out
 * more than a few pieces of a long line. Every caret move goes through MoveCaret, which clamps,
 * scrolls, restarts the blink, repaints and emits CaretMoved. The horizontal range starts from the
 * store's widest-line estimate and grows by FWidest as painting and caret moves meet wider lines.
 */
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
// Lines longer than this are laid out a piece at a time, each piece placed as if the characters
// before it took one column of the fixed-pitch font each: laying out a line of some megabytes (a
// file without line ends) at every paint would hold the window up for seconds.
constexpr qsizetype kPiece = 4096;

// Where piece `index` of a line starts: never between the halves of a surrogate pair.
qsizetype PieceStart(const QString& text, qsizetype index)
{
  // A low surrogate at the cut moves the start one further, so the pair stays in the earlier
  // piece: if column 4096 holds the second half of a pair, piece 1 starts at 4097 and piece 0 has
  // 4097 characters.
  qsizetype at = std::min(index * kPiece, text.size());
  if (at > 0 && at < text.size() && text.at(at).isLowSurrogate())
    ++at;
  return at;
}

// At least one piece, so an empty line is still laid out and can show the caret; 4097 characters
// make two pieces.
qsizetype PieceCount(const QString& text)
{
  return std::max<qsizetype>(1, (text.size() + kPiece - 1) / kPiece);
}

qsizetype PieceOf(const QString& text, qsizetype column)
{
  qsizetype index = std::min(column / kPiece, PieceCount(text) - 1);
  // Plain division can name a piece that starts after the column when a surrogate pair moved its
  // start: column 4096 with piece 1 starting at 4097 gives piece 0. Columns past the text fall
  // into the last piece.
  if (index > 0 && PieceStart(text, index) > column)
    --index;
  return index;
}
} // namespace

TTextView::TTextView(QWidget* parent) : QAbstractScrollArea(parent)
{
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  // Sets line height, character width and the scroll bar ranges before anything is shown.
  FontChanged();
}

void TTextView::SetStore(TTextStore store)
{
  FStore = std::move(store);
  // The selection, the remembered x and the widest line found so far belong to the old text and
  // start again.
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
  // The anchor is clamped here and the caret in MoveCaret; keeping the anchor makes the selection
  // run between them.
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
  // Integer division counts only whole lines; the minimum of one keeps page steps moving on a view
  // lower than a line.
  return std::max(1, viewport()->height() / FLineHeight);
}

void TTextView::CenterCaret()
{
  verticalScrollBar()->setValue(int(FSel.Caret.Line) - VisibleLines() / 2);
  EnsureCaretVisible();
}

qsizetype TTextView::LayOut(QTextLayout& layout, const QString& text, qsizetype index) const
{
  // Only this piece's characters go into the layout, so its cursor and x positions count from
  // `start`.
  const qsizetype start = PieceStart(text, index);
  layout.setText(text.mid(start, PieceStart(text, index + 1) - start));
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  // Tabs stop every eight widths of 'x', as measured in FontChanged.
  option.setTabStopDistance(FCharWidth * 8);
  layout.setTextOption(option);
  layout.setFont(font());
  layout.beginLayout();
  // One unwrapped line: callers read lineAt(0) for x and column.
  layout.createLine();
  layout.endLayout();
  return start;
}

qreal TTextView::XOf(TTextPos pos) const
{
  const QString text = FStore.Line(pos.Line);
  QTextLayout layout;
  const qsizetype start = LayOut(layout, text, PieceOf(text, pos.Column));
  // Pieces before this one count one character width per character: column 5000 of a long line
  // lies in piece 1, so x is 4096 character widths plus the x of column 904 inside that piece.
  return start * FCharWidth + layout.lineAt(0).cursorToX(int(pos.Column - start));
}

qsizetype TTextView::ColumnAt(qsizetype line, qreal x) const
{
  const QString text = FStore.Line(line);
  // The piece is found from x by the same one-width-per-character rule XOf uses, so the two agree;
  // an x past the line's end falls into its last piece and xToCursor gives that piece's end.
  const qsizetype index = std::clamp<qsizetype>(qsizetype(x / (FCharWidth * kPiece)), 0, PieceCount(text) - 1);
  QTextLayout layout;
  const qsizetype start = LayOut(layout, text, index);
  return start + layout.lineAt(0).xToCursor(x - start * FCharWidth);
}

TTextPos TTextView::PosAt(const QPoint& point) const
{
  // floor keeps a point above the view, as in a drag upwards, on a line before the first shown;
  // the clamp then keeps any point inside the text.
  const qsizetype line = std::clamp<qsizetype>(
    FirstVisibleLine() + qsizetype(std::floor(qreal(point.y()) / FLineHeight)), 0, FStore.LineCount() - 1);
  // Viewport x becomes text x by removing the margin and adding the horizontal scroll.
  return {line, ColumnAt(line, point.x() - kMargin + horizontalScrollBar()->value())};
}

void TTextView::MoveCaret(TTextPos pos, bool keepAnchor, bool keepX)
{
  FSel.MoveTo(FStore.Clamp(pos), keepAnchor);
  // Up and down pass keepX, so the x from before them survives the short lines in between.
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
  // The view scrolls only as far as needed: the caret's line goes to the top when above the view
  // and to the bottom line when below it.
  if (line < v->value())
    v->setValue(line);
  else if (line >= v->value() + VisibleLines())
    v->setValue(line - VisibleLines() + 1);
  QScrollBar* h = horizontalScrollBar();
  const int x = qRound(XOf(FSel.Caret));
  const int width = viewport()->width() - 2 * kMargin;
  if (x > h->maximum() + width) { // a line wider than any painted so far
    // Widening the range first lets the scroll bar take the value set below, which it would
    // otherwise clamp.
    FWidest = std::max<qreal>(FWidest, x + FCharWidth);
    UpdateScrollBars();
  }
  // Out of sight to the side, the caret is put a quarter of the width from the left when it went
  // left and three quarters when it went right: with 800 pixels and the caret at x 2000, the value
  // becomes 1400.
  if (x < h->value())
    h->setValue(x - width / 4);
  else if (x > h->value() + width)
    h->setValue(x - width * 3 / 4);
}

void TTextView::UpdateScrollBars()
{
  QScrollBar* v = verticalScrollBar();
  const int visible = VisibleLines();
  // The last line can come to the bottom but not higher; a text that fits has range 0.
  v->setRange(0, int(std::max<qsizetype>(0, FStore.LineCount() - visible)));
  v->setPageStep(visible);
  v->setSingleStep(1);
  // The widest line is estimated from the bytes (never too narrow for a fixed-pitch font) and
  // widened by what painting finds.
  // A file of one line of some hundred megabytes would be wider than a scroll bar counts.
  const qreal content = std::min<qreal>(std::max(FStore.WidestLine() * FCharWidth, FWidest) + 2 * kMargin,
                                        std::numeric_limits<int>::max() / 2);
  QScrollBar* h = horizontalScrollBar();
  // Pixels of content beyond one viewport width; 0 when the widest line fits.
  h->setRange(0, std::max(0, int(std::ceil(content)) - viewport()->width()));
  h->setPageStep(viewport()->width());
  h->setSingleStep(std::max(1, qRound(FCharWidth * 2)));
}

void TTextView::FontChanged()
{
  const QFontMetricsF fm(font());
  // Rounded up and at least one pixel, since VisibleLines, PosAt and painting divide or multiply
  // by it.
  FLineHeight = std::max(1, int(std::ceil(fm.height())));
  // The width of 'x' stands for every character when pieces are placed and when the widest line is
  // estimated.
  FCharWidth = std::max<qreal>(1, fm.horizontalAdvance(QLatin1Char('x')));
  // Widths found with the old font no longer hold.
  FWidest = 0;
  UpdateScrollBars();
  viewport()->update();
}

void TTextView::RestartBlink()
{
  // The caret shows at once after any move and goes off only after half a flash period.
  FCaretShown = true;
  const int flash = QGuiApplication::styleHints()->cursorFlashTime();
  // A flash time of 0 means a steady caret, and without focus the caret is not drawn at all.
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
  // The x of the text's column 0 in viewport coordinates.
  const qreal left = kMargin - horizontalScrollBar()->value();
  const qsizetype first = FirstVisibleLine();
  qreal widest = FWidest;
  for (qsizetype line = first; line < FStore.LineCount(); ++line) {
    const qreal top = qreal(line - first) * FLineHeight;
    // Only lines touching the damaged rectangle are painted: below it the loop ends, above it a
    // line is skipped.
    if (top >= event->rect().bottom() + 1)
      break;
    if (top + FLineHeight <= event->rect().top())
      continue;
    const QString text = FStore.Line(line);
    const TLineSelection part = SelectedPart(FSel, line, text.size());
    // The pieces in sight, and the one before in case wide characters push it into sight.
    const qsizetype pieces = PieceCount(text);
    const qreal shown = horizontalScrollBar()->value() - kMargin;
    const qsizetype firstPiece = std::clamp<qsizetype>(qsizetype(shown / (FCharWidth * kPiece)) - 1, 0, pieces - 1);
    const qsizetype lastPiece =
      std::clamp<qsizetype>(qsizetype((shown + viewport()->width()) / (FCharWidth * kPiece)), 0, pieces - 1);
    for (qsizetype index = firstPiece; index <= lastPiece; ++index) {
      QTextLayout layout;
      const qsizetype start = LayOut(layout, text, index);
      const qsizetype end = start + layout.text().size();
      const QPointF at(left + start * FCharWidth, top);
      QList<QTextLayout::FormatRange> ranges;
      // The selection's columns are cut to this piece and made relative to its start; a piece
      // outside the selection gets no range.
      const qsizetype from = std::max(part.From, start);
      const qsizetype to = std::min(part.To, end);
      if (to > from)
        ranges.append({int(from - start), int(to - from), selected});
      layout.draw(&p, at, ranges);
      // The caret is drawn only in the piece PieceOf names, so a column on a piece boundary is
      // drawn once.
      if (line == FSel.Caret.Line && FCaretShown && hasFocus() && PieceOf(text, FSel.Caret.Column) == index)
        layout.drawCursor(&p, at, int(FSel.Caret.Column - start), 1);
      if (index == pieces - 1) {
        // Only the end of the last piece gives the line's painted width.
        const qreal width = start * FCharWidth + layout.lineAt(0).naturalTextWidth();
        // A selected line end shows as a selected blank after the line.
        if (part.LineEnd)
          p.fillRect(QRectF(left + width, top, FCharWidth, FLineHeight), pal.brush(QPalette::Highlight));
        // One character width more leaves room for the blank that shows a selected line end.
        widest = std::max(widest, width + FCharWidth);
      }
    }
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
  // Painting reads the scroll bar values itself, so a scroll needs only a repaint.
  viewport()->update();
}

void TTextView::keyPressEvent(QKeyEvent* event)
{
  // Copy and Select all are checked first so their Ctrl shortcuts are not taken for movement keys.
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
    // Without Shift a selection collapses to its start (Left) or its end (Right) instead of moving
    // a character.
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
    // Ctrl+Up and Ctrl+Down scroll a line and leave the caret where it is.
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
    // The line's length is the column after its last character.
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
  // mouseMoveEvent extends the selection while this is set; Shift on the press extends from the
  // present anchor.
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
  // Where the window system has a primary selection, a mouse selection becomes it when the button
  // goes up.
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
  // The Copy entry stays in the menu but is disabled without a selection.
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
  // Timers other than the blink go to the base class.
  if (event->timerId() != FBlink.timerId()) {
    QAbstractScrollArea::timerEvent(event);
    return;
  }
  FCaretShown = !FCaretShown;
  // Only the band of the caret's line is repainted at each toggle.
  const qreal top = qreal(FSel.Caret.Line - FirstVisibleLine()) * FLineHeight;
  viewport()->update(QRect(0, int(top), viewport()->width(), FLineHeight));
}
