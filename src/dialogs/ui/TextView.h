#pragma once
// A read-only view of a large text: it paints only the lines in sight, decoding each from the
// text store when it is painted, with a caret, keyboard and mouse selection and copying. Used by
// the text viewer in place of a text document, which would take several times a log's size.

#include "dialogs/TextSelection.h"
#include "dialogs/TextStore.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>

class QTextLayout;

class TTextView : public QAbstractScrollArea {
  Q_OBJECT
public:
  explicit TTextView(QWidget* parent = nullptr);

  // Shows a text; the caret goes to its start.
  void SetStore(TTextStore store);
  void SetText(const QString& text);
  const TTextStore& Store() const { return FStore; }

  const TTextSelection& Selection() const { return FSel; }
  TTextPos Caret() const { return FSel.Caret; }
  bool HasSelection() const { return !FSel.IsEmpty(); }
  QString SelectedText() const;
  // Selects from `anchor` to `caret` and brings the caret into sight.
  void Select(TTextPos anchor, TTextPos caret);
  void SelectAll();
  void Copy() const;
  // Scrolls so that the caret's line is in the middle of the view.
  void CenterCaret();
  int FirstVisibleLine() const;
  // Lines that fit the view whole (at least one).
  int VisibleLines() const;

signals:
  // The caret or the selection moved, or the text changed.
  void CaretMoved();

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

private:
  // Lays out piece `index` of a line's text (all of a line of up to kPiece characters); returns
  // the column the piece starts with.
  qsizetype LayOut(QTextLayout& layout, const QString& text, qsizetype index) const;
  // The x of a column of a line, from the left of the text.
  qreal XOf(TTextPos pos) const;
  // The column of a line nearest to an x from the left of the text.
  qsizetype ColumnAt(qsizetype line, qreal x) const;
  // The place under a point of the viewport; beyond the lines shown, the line there (clamped).
  TTextPos PosAt(const QPoint& point) const;
  void MoveCaret(TTextPos pos, bool keepAnchor, bool keepX = false);
  void EnsureCaretVisible();
  void UpdateScrollBars();
  void FontChanged();
  void RestartBlink();

  TTextStore FStore;
  TTextSelection FSel;
  qreal FDesiredX = 0; // kept by moves up and down, so that they pass short lines
  int FLineHeight = 1;
  qreal FCharWidth = 1;
  qreal FWidest = 0; // the widest line painted so far
  bool FCaretShown = true;
  bool FDragging = false;
  QBasicTimer FBlink;
};
