#include "filters/WildcardMatch.h"

#include <QChar>
#include <QList>

namespace {
std::u32string CodePoints(QStringView text)
{
  std::u32string out;
  out.reserve(size_t(text.size()));
  for (char32_t c : text.toUcs4())
    out.push_back(c);
  return out;
}

char32_t Fold(char32_t c)
{
  return QChar::toCaseFolded(c);
}
} // namespace

bool TWildcardMask::TSet::Contains(char32_t c) const
{
  // A range is written in one case; the name's character may be in either, and folding alone
  // would miss "[A-Z]" against "b".
  const char32_t forms[] = {c, Fold(c), QChar::toLower(c), QChar::toUpper(c)};
  bool in = false;
  for (const TRange& r : Ranges)
    for (char32_t f : forms)
      if (f >= r.Lo && f <= r.Hi)
        in = true;
  return in != Negated;
}

TWildcardMask::TWildcardMask(QStringView mask, TMaskKind kind)
{
  FValid = Parse(CodePoints(mask));
  if (!FValid) {
    FTokens.clear();
    FSets.clear();
    return;
  }
  const size_t n = FTokens.size();
  if (kind == TMaskKind::mkDirSearch && n >= 2 && FTokens[n - 1].Kind == tkStar && FTokens[n - 2].Kind == tkChar &&
      FTokens[n - 2].Char == U'.') {
    FOptionalExt = true;
    FOptionalExtStart = n - 2;
  }
}

bool TWildcardMask::Parse(const std::u32string& mask)
{
  for (size_t i = 0; i < mask.size(); ++i) {
    const char32_t c = mask[i];
    if (c == U'*') {
      // Consecutive stars mean the same as one.
      if (FTokens.empty() || FTokens.back().Kind != tkStar)
        FTokens.push_back({tkStar, 0});
    } else if (c == U'?') {
      FTokens.push_back({tkAny, 0});
    } else if (c == U'[') {
      TSet set;
      size_t j = i + 1;
      if (j < mask.size() && mask[j] == U'!') {
        set.Negated = true;
        ++j;
      }
      const size_t first = j;
      bool closed = false;
      while (j < mask.size()) {
        if (mask[j] == U']' && j > first) {
          closed = true;
          break;
        }
        char32_t lo = mask[j];
        char32_t hi = lo;
        if (j + 2 < mask.size() && mask[j + 1] == U'-' && mask[j + 2] != U']') {
          hi = mask[j + 2];
          if (hi < lo)
            return false;
          j += 2;
        }
        set.Ranges.push_back({lo, hi});
        ++j;
      }
      if (!closed)
        return false;
      FTokens.push_back({tkSet, char32_t(FSets.size())});
      FSets.push_back(std::move(set));
      i = j;
    } else {
      FTokens.push_back({tkChar, Fold(c)});
    }
  }
  return true;
}

bool TWildcardMask::TokenMatches(const TToken& t, char32_t c) const
{
  switch (t.Kind) {
  case tkChar:
    return Fold(c) == t.Char;
  case tkAny:
    return true;
  case tkSet:
    return FSets[t.Char].Contains(c);
  case tkStar:
    break;
  }
  return false;
}

bool TWildcardMask::MatchTokens(const std::u32string& name, size_t tokenCount) const
{
  // Greedy scan that remembers only the latest star: when a later part fails, that star takes
  // one more character and the part after it is tried again. Earlier stars never need to be
  // revisited, because the latest star can absorb whatever they would have taken.
  size_t p = 0, s = 0;
  size_t starP = SIZE_MAX, starS = 0;
  while (s < name.size()) {
    if (p < tokenCount && FTokens[p].Kind == tkStar) {
      starP = p++;
      starS = s;
    } else if (p < tokenCount && TokenMatches(FTokens[p], name[s])) {
      ++p;
      ++s;
    } else if (starP != SIZE_MAX) {
      p = starP + 1;
      s = ++starS;
    } else {
      return false;
    }
  }
  while (p < tokenCount && FTokens[p].Kind == tkStar)
    ++p;
  return p == tokenCount;
}

bool TWildcardMask::Matches(QStringView name) const
{
  if (!FValid)
    return false;
  const std::u32string n = CodePoints(name);
  return MatchTokens(n, FTokens.size()) || (FOptionalExt && MatchTokens(n, FOptionalExtStart));
}

bool MatchesMask(QStringView mask, QStringView name, TMaskKind kind)
{
  return TWildcardMask(mask, kind).Matches(name);
}

bool IsValidMask(QStringView mask)
{
  return TWildcardMask(mask).IsValid();
}
