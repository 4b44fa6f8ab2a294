#pragma once
// Window position and size as the suite stores them ("Top", "Left", "Height", "Width" and
// "PixelsPerInch" in section "Config"), and where a window goes when it opens again.

#include <QList>
#include <QRect>

class TMemIniFile;

struct TWindowPlacement {
  int Top = -1, Left = -1, Height = 0, Width = 0;
  int PixelsPerInch = 0;
  bool Valid() const { return Width > 0 && Height > 0; }
};

TWindowPlacement ReadWindowPlacement(const TMemIniFile& ini);
void WriteWindowPlacement(TMemIniFile& ini, const TWindowPlacement& p);

// The frame for a window of `defaultSize`: the saved size only when it was saved at the same
// pixel density, the saved position moved back onto a screen when that screen is gone or
// smaller now. Without a saved position the window is centred on the first screen.
QRect PlaceWindow(const TWindowPlacement& saved, int currentPixelsPerInch, const QSize& defaultSize,
                  const QList<QRect>& availableScreens);
