/*
 * Reads and writes a window's geometry as five integers of section "Config", and computes where a
 * window reopens. PlaceWindow grows the client size by the frame, positions and clamps the whole
 * frame on a screen, then shrinks it back, so the stored values stay client sizes while the
 * clamping works on what the desktop draws.
 */
#include "foundation/WindowPlacement.h"

#include "foundation/IniFileUtils.h"

namespace {
const QString kConfig = QStringLiteral("Config");
}

// Missing keys give -1 for the position, which PlaceWindow takes as no position, and 0 for the
// sizes, which makes Valid() false.
TWindowPlacement ReadWindowPlacement(const TMemIniFile& ini)
{
  TWindowPlacement p;
  p.Top = ini.ReadInteger(kConfig, QStringLiteral("Top"), -1);
  p.Left = ini.ReadInteger(kConfig, QStringLiteral("Left"), -1);
  p.Height = ini.ReadInteger(kConfig, QStringLiteral("Height"), 0);
  p.Width = ini.ReadInteger(kConfig, QStringLiteral("Width"), 0);
  p.PixelsPerInch = ini.ReadInteger(kConfig, QStringLiteral("PixelsPerInch"), 0);
  return p;
}

void WriteWindowPlacement(TMemIniFile& ini, const TWindowPlacement& p)
{
  ini.WriteInteger(kConfig, QStringLiteral("Top"), p.Top);
  ini.WriteInteger(kConfig, QStringLiteral("Left"), p.Left);
  ini.WriteInteger(kConfig, QStringLiteral("Height"), p.Height);
  ini.WriteInteger(kConfig, QStringLiteral("Width"), p.Width);
  ini.WriteInteger(kConfig, QStringLiteral("PixelsPerInch"), p.PixelsPerInch);
}

QRect PlaceWindow(const TWindowPlacement& saved, int currentPixelsPerInch, const QSize& defaultSize,
                  const QList<QRect>& availableScreens, const QMargins& frame)
{
  const QRect first = availableScreens.isEmpty() ? QRect(0, 0, 1024, 768) : availableScreens.first();
  QSize client = defaultSize;
  // A size saved at another pixel density, or a width or height that is not positive, is ignored
  // in favour of defaultSize.
  if (saved.Valid() && saved.PixelsPerInch == currentPixelsPerInch)
    client = QSize(saved.Width, saved.Height);
  QRect r(QPoint(0, 0), client.grownBy(frame));
  // Only both values at -1 mean no position; one -1 with the other set still places the frame at
  // that point.
  const bool hasPosition = saved.Top != -1 || saved.Left != -1;
  if (!hasPosition) {
    r.moveCenter(first.center());
  } else {
    r.moveTopLeft(QPoint(saved.Left, saved.Top));
  }
  // The screen that holds most of the frame, or the first one when it lies on none.
  QRect screen = first;
  int best = 0;
  for (const QRect& s : availableScreens) {
    const QRect in = s.intersected(r);
    const int area = in.isEmpty() ? 0 : in.width() * in.height();
    if (area > best) {
      best = area;
      screen = s;
    }
  }
  // Example: screen (0,0,1920,1080), frame at left 1800, top 100, 800 wide: the right edge 2599
  // exceeds 1919, so the frame moves to left 1120.
  r.setWidth(qMin(r.width(), screen.width()));
  r.setHeight(qMin(r.height(), screen.height()));
  if (r.right() > screen.right())
    r.moveRight(screen.right());
  if (r.bottom() > screen.bottom())
    r.moveBottom(screen.bottom());
  // Left and top last: when nothing else fits, the title bar is what must stay reachable.
  if (r.left() < screen.left())
    r.moveLeft(screen.left());
  if (r.top() < screen.top())
    r.moveTop(screen.top());
  // The frame's top left and the client size are returned, in the same form the suite stores them.
  return QRect(r.topLeft(), r.size().shrunkBy(frame));
}
