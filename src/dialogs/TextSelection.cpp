/*
 * Works out the part of each line that a selection covers, and moves the caret through a
 * TTextStore by characters and by words. Every move first clamps the position into the text and
 * then reads only the one line it needs. Words are runs of IsWordChar characters. A move crosses
 * into another line only from the very start or end of a line, where it falls back to PrevChar or
 * NextChar.
 */
#include "dialogs/TextSelection.h"

#include "dialogs/TextSearch.h"

TLineSelection SelectedPart(const TTextSelection& selection, qsizetype line, qsizetype length)
{
  const TTextPos start = selection.Start();
  const TTextPos end = selection.End();
  TLineSelection part;
  if (selection.IsEmpty() || line < start.Line || line > end.Line)
    return part;
  part.From = line == start.Line ? std::min(start.Column, length) : 0;
  part.To = line == end.Line ? std::min(end.Column, length) : length;
  part.LineEnd = line < end.Line;
  return part;
}

TTextPos NextChar(const TTextStore& store, TTextPos pos)
{
  pos = store.Clamp(pos);
  const QString line = store.Line(pos.Line);
  // At the end of a line the caret goes to the next line's start; the end of the last line stays
  // put.
  if (pos.Column >= line.size())
    return pos.Line + 1 < store.LineCount() ? TTextPos{pos.Line + 1, 0} : pos;
  ++pos.Column;
  // Steps over the low half of a surrogate pair, so the caret never sits between its two units.
  if (pos.Column < line.size() && line.at(pos.Column).isLowSurrogate() && line.at(pos.Column - 1).isHighSurrogate())
    ++pos.Column;
  return pos;
}

TTextPos PrevChar(const TTextStore& store, TTextPos pos)
{
  pos = store.Clamp(pos);
  if (pos.Column == 0)
    return pos.Line > 0 ? TTextPos{pos.Line - 1, store.Line(pos.Line - 1).size()} : pos;
  const QString line = store.Line(pos.Line);
  --pos.Column;
  if (pos.Column > 0 && line.at(pos.Column).isLowSurrogate() && line.at(pos.Column - 1).isHighSurrogate())
    --pos.Column;
  return pos;
}

TTextPos NextWord(const TTextStore& store, TTextPos pos)
{
  pos = store.Clamp(pos);
  const QString line = store.Line(pos.Line);
  if (pos.Column >= line.size())
    return NextChar(store, pos);
  qsizetype c = pos.Column;
  // Skips the rest of the word the caret is in, then the gap after it; with no word after it, c
  // stops at the line end.
  while (c < line.size() && IsWordChar(line.at(c)))
    ++c;
  while (c < line.size() && !IsWordChar(line.at(c)))
    ++c;
  return {pos.Line, c};
}

TTextPos PrevWord(const TTextStore& store, TTextPos pos)
{
  pos = store.Clamp(pos);
  if (pos.Column == 0)
    return PrevChar(store, pos);
  const QString line = store.Line(pos.Line);
  qsizetype c = pos.Column;
  // Back over the gap before the caret, then over the word before it; inside a word only the
  // second loop moves, to the word's start.
  while (c > 0 && !IsWordChar(line.at(c - 1)))
    --c;
  while (c > 0 && IsWordChar(line.at(c - 1)))
    --c;
  return {pos.Line, c};
}

TTextSelection WordAt(const TTextStore& store, TTextPos pos)
{
  pos = store.Clamp(pos);
  const QString line = store.Line(pos.Line);
  TTextSelection s;
  // The character right of the caret, or left of it at the end of the line.
  qsizetype at = pos.Column < line.size() ? pos.Column : pos.Column - 1;
  // `at` is below 0 only on an empty line, which gives an empty selection at column 0; otherwise a
  // non-word character is selected alone, a surrogate pair whole through NextChar.
  if (at < 0 || !IsWordChar(line.at(at))) {
    s.Anchor = {pos.Line, std::max<qsizetype>(at, 0)};
    s.Caret = at < 0 ? s.Anchor : NextChar(store, s.Anchor);
    return s;
  }
  qsizetype from = at;
  qsizetype to = at;
  while (from > 0 && IsWordChar(line.at(from - 1)))
    --from;
  while (to < line.size() && IsWordChar(line.at(to)))
    ++to;
  s.Anchor = {pos.Line, from};
  s.Caret = {pos.Line, to};
  return s;
}
