#pragma once
// The caret and the selection of the text viewer, and the caret moves that need only the text:
// by characters, by words, to the ends of a line or of the text. Moves up and down depend on the
// font and are the view's.

#include "dialogs/TextStore.h"

#include <algorithm>

struct TTextSelection {
  TTextPos Anchor; // where the selection began
  TTextPos Caret;  // where it ends, and the caret is

  bool IsEmpty() const { return Anchor == Caret; }
  TTextPos Start() const { return std::min(Anchor, Caret); }
  TTextPos End() const { return std::max(Anchor, Caret); }
  // Moves the caret; without `keepAnchor` the selection goes.
  void MoveTo(TTextPos pos, bool keepAnchor)
  {
    Caret = pos;
    if (!keepAnchor)
      Anchor = pos;
  }
};

// The part of a line of `length` columns inside a selection: columns [From, To), and whether the
// line end is selected too (the selection goes on into the next line).
struct TLineSelection {
  qsizetype From = 0;
  qsizetype To = 0;
  bool LineEnd = false;
  bool IsEmpty() const { return From >= To && !LineEnd; }
};
TLineSelection SelectedPart(const TTextSelection& selection, qsizetype line, qsizetype length);

// One character on; a surrogate pair counts as one character, and from the end of a line the
// caret goes to the start of the next. The end of the text stays where it is.
TTextPos NextChar(const TTextStore& store, TTextPos pos);
TTextPos PrevChar(const TTextStore& store, TTextPos pos);
// To the start of the next word (or the end of the line when no word follows in it; from there,
// to the start of the next line).
TTextPos NextWord(const TTextStore& store, TTextPos pos);
// To the start of this word, or of the word before (from the start of a line, to the end of the
// line above).
TTextPos PrevWord(const TTextStore& store, TTextPos pos);
// The word at `pos` (a double click); the character there when it is no word character.
TTextSelection WordAt(const TTextStore& store, TTextPos pos);
