#pragma once
// Window position and size as the suite stores them ("Top", "Left", "Height", "Width" and
// "PixelsPerInch" in section "Config"), and where a window goes when it opens again.

#include <QList>
#include <QMargins>
#include <QRect>

class TMemIniFile;

struct TWindowPlacement {
  int Top = -1, Left = -1, Height = 0, Width = 0;
  int PixelsPerInch = 0;
  bool Valid() const { return Width > 0 && Height > 0; }
};

TWindowPlacement ReadWindowPlacement(const TMemIniFile& ini);
void WriteWindowPlacement(TMemIniFile& ini, const TWindowPlacement& p);

// Where a window of `defaultSize` opens, in the form the suite stores it: the top left corner of
// the window's frame and the size of its client area (apply with move() and resize()). The saved
// size is used only when it was saved at the same pixel density. `frame` is the decoration the
// desktop draws around the client area (title bar, borders): the whole frame, not only the client
// area, is moved back onto the screen that holds most of it, or onto the first screen when it
// lies on none, and a client area too big for that screen is reduced, so that the title bar can
// always be reached. Without a saved position the frame is centred on the first screen.
QRect PlaceWindow(const TWindowPlacement& saved, int currentPixelsPerInch, const QSize& defaultSize,
                  const QList<QRect>& availableScreens, const QMargins& frame = QMargins());
