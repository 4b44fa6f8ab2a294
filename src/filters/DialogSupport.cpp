/*
 * Stateless helpers that set a dialog's frame, show errors, answer F11 with the focused control's
 * tool tip and position a dialog on screen; each acts only on the widgets it is passed.
 */
#include "DialogSupport.h"

#include "LangUtils.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>
#include <QWidget>

void UseDialogFrame(QWidget* dialog)
{
  dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
}

void ShowDialogError(QWidget* anchor, const QString& text)
{
  QMessageBox::critical(anchor, svTr("Error"), text);
}

bool HandleHintKey(QWidget* dialog, const QKeyEvent* event)
{
  if (event->key() != Qt::Key_F11)
    return false;
  // Walks up from the focused control and stops at the dialog, so a tool tip of the window beneath
  // it is never shown; F11 counts as handled even when no control has a tool tip.
  for (QWidget* w = dialog->focusWidget(); w; w = w->parentWidget()) {
    if (!w->toolTip().isEmpty()) {
      QMessageBox::information(dialog, svTr("Information"), w->toolTip());
      break;
    }
    if (w == dialog)
      break;
  }
  return true;
}

void PlaceDialogAt(QWidget* dialog, const QPoint& pos)
{
  dialog->adjustSize();
  const QSize size = dialog->size();
  if (pos.x() < 0 || pos.y() < 0) {
    const QWidget* over = dialog->parentWidget() ? dialog->parentWidget()->window() : QApplication::activeWindow();
    const QRect area = over ? over->geometry() : dialog->screen()->availableGeometry();
    dialog->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
    return;
  }
  const QScreen* screen = QGuiApplication::screenAt(pos);
  const QRect area = (screen ? screen : dialog->screen())->availableGeometry();
  // Clamps each coordinate into the work area: with an area from 0 to 1919 and a 400-pixel-wide
  // dialog, x 1800 becomes 1520; qMax keeps a dialog wider than the area at its left edge.
  const QPoint p(qBound(area.left(), pos.x(), qMax(area.left(), area.right() + 1 - size.width())),
                 qBound(area.top(), pos.y(), qMax(area.top(), area.bottom() + 1 - size.height())));
  dialog->move(p);
}
