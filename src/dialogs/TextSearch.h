#pragma once
// Searching the text of the viewer, and jumping between the sections and the errors of a log,
// which are found by marker texts. Positions are character offsets into the text.

#include "dialogs/TextStore.h"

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

// A match in the viewer's text; not found: Start and End are where the caret goes.
struct TTextMatch {
  bool Found = false;
  TTextPos Start, End;
};
// FindInText over the viewer's text, which is decoded a piece of whole lines at a time for it:
// searching a large log never holds all of it as one text.
TTextMatch FindInStore(const TTextStore& store, const QString& what, TTextPos selStart, TTextPos selEnd,
                       const TFindOptions& options);
// Markers are matched exactly (case and all): they are literal texts of the program that wrote
// the log, such as "  *** ". Not found: the caret goes to the start of the first line (upwards)
// or the start of the last line (downwards).
TTextMatch JumpToMarker(const TTextStore& store, const QString& marker, TTextPos selStart, TTextPos selEnd, bool down);

// Letters, digits and "_": what whole-word searching and moving by words count as a word.
bool IsWordChar(QChar c);
// The 0-based line that holds `pos` (lines end with "\n").
int LineOfPosition(const QString& text, qsizetype pos);
// The start of 0-based `line`; -1 when the text has fewer lines.
qsizetype LineStart(const QString& text, int line);
