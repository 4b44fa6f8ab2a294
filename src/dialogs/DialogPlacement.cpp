#include "dialogs/DialogPlacement.h"

#include <cmath>

int ScaleFrom96(int value, int dpi)
{
  if (dpi <= 0)
    return value;
  return static_cast<int>(std::lround(static_cast<double>(value) * dpi / 96.0));
}

QPoint DialogPosition(const QPoint& point, const QSize& size, bool above, const QRect& workArea, int dpi,
                      const QRect& centreFrame)
{
  int x = point.x();
  int y = point.y();
  if (x < 0 || y < 0) {
    // Centred on a main window near an edge, a larger dialog would hang off the screen: it is
    // kept inside the work area like a dialog placed at a point.
    const QRect frame = centreFrame.isValid() ? centreFrame : workArea;
    x = frame.x() + (frame.width() - size.width()) / 2;
    y = frame.y() + (frame.height() - size.height()) / 2;
  } else if (above) {
    y -= size.height();
  }
  // Exclusive right and bottom edges: a window may end exactly at the edge of the work area.
  const int right = workArea.x() + workArea.width();
  const int bottom = workArea.y() + workArea.height();
  if (x + size.width() > right)
    x = right - size.width() - ScaleFrom96(20, dpi);
  if (x < workArea.x())
    x = workArea.x() + ScaleFrom96(20, dpi);
  if (y + size.height() > bottom)
    y = bottom - size.height() - ScaleFrom96(30, dpi);
  if (y < workArea.y())
    y = workArea.y() + ScaleFrom96(20, dpi);
  return QPoint(x, y);
}
