#include "dialogs/TextSearch.h"

#include <algorithm>

namespace {
// The size of the pieces the text is searched in.
constexpr qsizetype kSearchPiece = 1 << 20;

bool WholeWordAt(const QString& text, qsizetype pos, qsizetype len)
{
  if (pos > 0 && IsWordChar(text.at(pos - 1)))
    return false;
  const qsizetype end = pos + len;
  return end >= text.size() || !IsWordChar(text.at(end));
}
} // namespace

qsizetype FindInText(const QString& text, const QString& what, qsizetype selStart, qsizetype selEnd,
                     const TFindOptions& options)
{
  if (what.isEmpty() || what.size() > text.size())
    return -1;
  const Qt::CaseSensitivity cs = options.MatchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
  selStart = qBound<qsizetype>(0, selStart, text.size());
  selEnd = qBound<qsizetype>(selStart, selEnd, text.size());
  if (options.Down) {
    for (qsizetype pos = text.indexOf(what, selEnd, cs); pos >= 0; pos = text.indexOf(what, pos + 1, cs))
      if (!options.WholeWord || WholeWordAt(text, pos, what.size()))
        return pos;
    return -1;
  }
  // Upwards: the match must end at or before the selection start.
  qsizetype from = selStart - what.size();
  while (from >= 0) {
    const qsizetype pos = text.lastIndexOf(what, from, cs);
    if (pos < 0)
      return -1;
    if (!options.WholeWord || WholeWordAt(text, pos, what.size()))
      return pos;
    from = pos - 1;
  }
  return -1;
}

bool IsWordChar(QChar c)
{
  return c.isLetterOrNumber() || c == u'_';
}

namespace {
// Lines of the store decoded as one text, and places in it.
struct TSearchPiece {
  qsizetype First = 0; // the line the text starts with
  QString Text;
  qsizetype Offset(TTextPos pos) const { return LineStart(Text, int(pos.Line - First)) + pos.Column; }
  TTextPos Pos(qsizetype offset) const
  {
    const int line = LineOfPosition(Text, offset);
    return {First + line, offset - LineStart(Text, line)};
  }
  // Where the text of line `line` starts; the end of the text when it does not hold that line.
  qsizetype LineOffset(qsizetype line) const
  {
    const qsizetype at = LineStart(Text, int(line - First));
    return at < 0 ? Text.size() : at;
  }
};

TTextMatch Match(const TSearchPiece& piece, qsizetype pos, qsizetype length)
{
  return {true, piece.Pos(pos), piece.Pos(pos + length)};
}
} // namespace

TTextMatch FindInStore(const TTextStore& store, const QString& what, TTextPos selStart, TTextPos selEnd,
                       const TFindOptions& options)
{
  // A match spans as many line ends as `what` holds: a piece takes that many lines more than its
  // own, and only matches that start in its own lines count.
  const qsizetype extra = what.count(u'\n');
  const qsizetype count = store.LineCount();
  selStart = store.Clamp(selStart);
  selEnd = store.Clamp(selEnd);
  TSearchPiece piece;
  if (options.Down) {
    for (qsizetype first = selEnd.Line; first < count;) {
      const qsizetype startByte = store.LineByte(first);
      qsizetype end = startByte + kSearchPiece >= store.ByteSize() ? count : store.LineAtByte(startByte + kSearchPiece);
      end = std::max(end, first + 1);
      piece = {first, store.Lines(first, end + extra - first)};
      const qsizetype from = first == selEnd.Line ? piece.Offset(selEnd) : 0;
      const qsizetype pos = FindInText(piece.Text, what, from, from, options);
      if (pos >= 0 && pos < (end < count ? piece.LineOffset(end) : piece.Text.size() + 1))
        return Match(piece, pos, what.size());
      first = end;
    }
    return {};
  }
  for (qsizetype end = selStart.Line + 1; end > 0;) {
    const qsizetype endByte = store.LineByte(end);
    qsizetype first = endByte <= kSearchPiece ? 0 : store.LineAtByte(endByte - kSearchPiece) + 1;
    first = std::min(first, end - 1);
    piece = {first, store.Lines(first, end + extra - first)};
    // Upwards a match must end before the selection; in the pieces above it, start above the
    // lines searched already.
    const qsizetype before = end == selStart.Line + 1
                               ? piece.Offset(selStart)
                               : std::min(piece.LineOffset(end) - 1 + what.size(), piece.Text.size());
    const qsizetype pos = FindInText(piece.Text, what, before, before, options);
    if (pos >= 0)
      return Match(piece, pos, what.size());
    end = first;
  }
  return {};
}

TTextMatch JumpToMarker(const TTextStore& store, const QString& marker, TTextPos selStart, TTextPos selEnd, bool down)
{
  TFindOptions o;
  o.Down = down;
  o.MatchCase = true;
  TTextMatch m = FindInStore(store, marker, selStart, selEnd, o);
  if (!m.Found)
    m.Start = m.End = down ? TTextPos{store.LineCount() - 1, 0} : TTextPos{};
  return m;
}

int LineOfPosition(const QString& text, qsizetype pos)
{
  pos = qBound<qsizetype>(0, pos, text.size());
  return static_cast<int>(QStringView(text).left(pos).count(u'\n'));
}

qsizetype LineStart(const QString& text, int line)
{
  if (line < 0)
    return -1;
  qsizetype pos = 0;
  for (int i = 0; i < line; ++i) {
    pos = text.indexOf(u'\n', pos);
    if (pos < 0)
      return -1;
    ++pos;
  }
  return pos;
}
