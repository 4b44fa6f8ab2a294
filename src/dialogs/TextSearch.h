#pragma once
// Searching the text of the viewer, and jumping between the sections and the errors of a log,
// which are found by marker texts. Positions are character offsets into the text.

#include <QString>

struct TFindOptions {
  bool Down = true;
  bool MatchCase = false;
  bool WholeWord = false;
};

// The start of the next match of `what` after the selection (downwards: at or after selEnd;
// upwards: ending at or before selStart, nearest first), or -1. An empty `what` never matches.
qsizetype FindInText(const QString& text, const QString& what, qsizetype selStart, qsizetype selEnd,
                     const TFindOptions& options);

// The result of jumping to the previous or next marker.
struct TMarkerJump {
  bool Found = false;
  qsizetype SelStart = 0; // the match, or the caret at the first or last line
  qsizetype SelLength = 0;
};
// Markers are matched exactly (case and all): they are literal texts of the program that wrote
// the log, such as "  *** ". Not found: the caret goes to the start of the first line (upwards)
// or the start of the last line (downwards).
TMarkerJump JumpToMarker(const QString& text, const QString& marker, qsizetype selStart, qsizetype selEnd, bool down);

// The start of the last line of `text`.
qsizetype LastLineStart(const QString& text);
// The 0-based line that holds `pos` (lines end with "\n").
int LineOfPosition(const QString& text, qsizetype pos);
// The start of 0-based `line`; -1 when the text has fewer lines.
qsizetype LineStart(const QString& text, int line);
