#pragma once
// Button icons that stay visible in the light and the dark style: the desktop theme's icon where
// it stands out on the current palette's buttons, else a plain symbol drawn in the palette's
// button text colour. The choice is made each time the icon is drawn, so an icon follows a change
// of style without being set again.

#include <QIcon>

class QColor;
class QImage;

enum TSuiteIcon {
  siRestore, // start a run
  siPause,
  siLog,      // view a log file
  siHelp,     // program help
  siInfo,     // about the program
  siQuit,     // quit the program
  siFolder,   // choose a folder
  siOpen,     // choose a file
  siTimeRule, // settings for comparing file times
  siStop,     // stop a run
};

QIcon SuiteIcon(TSuiteIcon kind);

// The contrast ratio of two colours by the WCAG formula: 1 (same) to 21 (black on white).
double ContrastRatio(const QColor& a, const QColor& b);
// Whether an icon shows on `background`: at least half of its ink (opaque pixels, weighted by
// their opacity) contrasts with it by 3:1 or more, WCAG's minimum for graphics.
bool IconReadable(const QImage& icon, const QColor& background);
