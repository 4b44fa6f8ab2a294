#include "dialogs/TextSearch.h"

namespace {
bool IsWordChar(QChar c)
{
  return c.isLetterOrNumber() || c == u'_';
}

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

TMarkerJump JumpToMarker(const QString& text, const QString& marker, qsizetype selStart, qsizetype selEnd, bool down)
{
  TMarkerJump j;
  TFindOptions o;
  o.Down = down;
  o.MatchCase = true;
  const qsizetype pos = FindInText(text, marker, selStart, selEnd, o);
  if (pos >= 0) {
    j.Found = true;
    j.SelStart = pos;
    j.SelLength = marker.size();
  } else {
    j.SelStart = down ? LastLineStart(text) : 0;
  }
  return j;
}

qsizetype LastLineStart(const QString& text)
{
  return text.lastIndexOf(u'\n') + 1;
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
