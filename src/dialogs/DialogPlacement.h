#pragma once
// Where the suite's dialogs appear: at a screen point, usually beside the control that
// triggered them, kept inside the work area of the monitor that holds the point. A pure rule,
// so that it can be checked without a window system.

#include <QPoint>
#include <QRect>
#include <QSize>

// The position meaning "no point given": the dialog is centred instead.
inline constexpr QPoint kNoPosition{-1, -1};

// A length designed at 96 dots per inch, at `dpi` (rounded to the nearest pixel).
int ScaleFrom96(int value, int dpi);

// The top-left corner for a window of `size` asked for at `point`.
// - A point with a negative coordinate centres the window on `centreFrame` (the program's main
//   window, or the work area when there is none).
// - `above` lifts the window by its height so that it ends at the point.
// - The position, centred or not, is then kept inside `workArea`: 20 pixels from the left, right
//   and top edges and 30 from the bottom, at 96 dpi, scaled to `dpi`.
QPoint DialogPosition(const QPoint& point, const QSize& size, bool above, const QRect& workArea, int dpi,
                      const QRect& centreFrame);
