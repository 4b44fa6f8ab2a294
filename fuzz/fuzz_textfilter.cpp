// Setting and matching a filename filter from arbitrary bytes, and the wildcard matcher
// checked against a plain dynamic-programming matcher of the same rules.
//
// Input: one flag byte (bit 0 regular, bits 1–2 mode, bit 3 file filter, bit 4 directory
// search), then the filter text up to the first newline, then names, one per line.

#include "filters/TextFilter.h"
#include "filters/WildcardMatch.h"

#include <QChar>
#include <QList>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// The same mask rules, written the slow and obvious way: parse a set where it stands, and
// decide every (mask position, name position) pair once.
class TReference {
public:
  explicit TReference(const std::u32string& mask) : FMask(mask) {}

  // Empty when the mask is invalid.
  std::optional<bool> Matches(const std::u32string& name)
  {
    FName = name;
    FMemo.assign((FMask.size() + 1) * (name.size() + 1), -1);
    // Validity does not depend on the name: check every set first.
    for (size_t i = 0; i < FMask.size(); ++i)
      if (FMask[i] == U'[') {
        size_t end;
        std::vector<std::pair<char32_t, char32_t>> ranges;
        bool neg;
        if (!ParseSet(i, end, ranges, neg))
          return std::nullopt;
        i = end;
      }
    return At(0, 0);
  }

private:
  static bool InRange(char32_t c, const std::vector<std::pair<char32_t, char32_t>>& ranges)
  {
    for (char32_t f : {c, QChar::toCaseFolded(c), QChar::toLower(c), QChar::toUpper(c)})
      for (const auto& r : ranges)
        if (f >= r.first && f <= r.second)
          return true;
    return false;
  }

  bool ParseSet(size_t i, size_t& end, std::vector<std::pair<char32_t, char32_t>>& ranges, bool& neg) const
  {
    size_t j = i + 1;
    neg = j < FMask.size() && FMask[j] == U'!';
    if (neg)
      ++j;
    const size_t first = j;
    for (; j < FMask.size(); ++j) {
      if (FMask[j] == U']' && j != first) {
        end = j;
        return true;
      }
      if (j + 2 < FMask.size() && FMask[j + 1] == U'-' && FMask[j + 2] != U']') {
        if (FMask[j + 2] < FMask[j])
          return false;
        ranges.push_back({FMask[j], FMask[j + 2]});
        j += 2;
      } else {
        ranges.push_back({FMask[j], FMask[j]});
      }
    }
    return false;
  }

  bool At(size_t i, size_t j)
  {
    int& memo = FMemo[i * (FName.size() + 1) + j];
    if (memo >= 0)
      return memo;
    bool r;
    if (i == FMask.size()) {
      r = j == FName.size();
    } else if (FMask[i] == U'*') {
      r = At(i + 1, j) || (j < FName.size() && At(i, j + 1));
    } else if (j == FName.size()) {
      r = false;
    } else if (FMask[i] == U'?') {
      r = At(i + 1, j + 1);
    } else if (FMask[i] == U'[') {
      size_t end;
      std::vector<std::pair<char32_t, char32_t>> ranges;
      bool neg;
      ParseSet(i, end, ranges, neg);
      r = InRange(FName[j], ranges) != neg && At(end + 1, j + 1);
    } else {
      r = QChar::toCaseFolded(FMask[i]) == QChar::toCaseFolded(FName[j]) && At(i + 1, j + 1);
    }
    memo = r;
    return r;
  }

  std::u32string FMask, FName;
  std::vector<int> FMemo;
};

std::u32string CodePoints(const QString& s)
{
  std::u32string out;
  for (char32_t c : s.toUcs4())
    out.push_back(c);
  return out;
}

[[noreturn]] void Fail(const char* what, const QString& mask, const QString& name)
{
  std::fprintf(stderr, "%s: mask \"%s\" name \"%s\"\n", what, mask.toUtf8().constData(), name.toUtf8().constData());
  std::abort();
}

void CheckMatcher(const QString& mask, const QStringList& names, bool dirSearch)
{
  const TWildcardMask m(mask, dirSearch ? TMaskKind::mkDirSearch : TMaskKind::mkName);
  const std::u32string cps = CodePoints(mask);
  TReference ref(cps);
  // A trailing "." followed by one or more stars ("**" means "*") is the optional extension.
  size_t stars = 0;
  while (stars < cps.size() && cps[cps.size() - 1 - stars] == U'*')
    ++stars;
  const bool optionalExt = dirSearch && stars > 0 && cps.size() > stars && cps[cps.size() - 1 - stars] == U'.';
  TReference refShort(optionalExt ? cps.substr(0, cps.size() - 1 - stars) : cps);
  for (const QString& name : names) {
    const std::u32string n = CodePoints(name);
    const std::optional<bool> expected = ref.Matches(n);
    if (expected.has_value() != m.IsValid())
      Fail("validity differs", mask, name);
    bool want = expected.value_or(false);
    if (expected && optionalExt)
      want = want || refShort.Matches(n).value_or(false);
    if (m.Matches(name) != want)
      Fail("match differs", mask, name);
  }
}

void CheckFilter(uint8_t flags, const QString& text, const QStringList& names)
{
  const bool regular = flags & 1;
  const TFilterMode mode = TFilterMode(((flags >> 1) & 3) % 3);
  TTextFilter f((flags & 8) != 0, true);
  f.SetRegular(regular);
  try {
    f.SetFilter(text);
  } catch (const EFilterError&) {
    if (f.Filter() != f.MatchAll())
      Fail("an invalid text left more than match-all", text, QString());
  }
  for (const QString& name : names) {
    f.SetMode(fmInclude);
    const TFilterMatch included = f.MatchesFilter(name);
    if (included.Failed()) {
      if (!regular)
        Fail("a mask filter gave an error", text, name);
      if (!included.Error.contains(name))
        Fail("the error does not name the name", text, name);
      continue;
    }
    f.SetMode(fmExclude);
    if (f.MatchesFilter(name).Taken() == included.Taken())
      Fail("exclude is not the inverse of include", text, name);
    f.SetMode(mode);
    if (f.MatchesFilter(name).Taken() != (mode == fmOff || (mode == fmInclude) == included.Taken()))
      Fail("the filter's own mode gives another result", text, name);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 1 || size > 4096)
    return 0;
  const uint8_t flags = data[0];
  const QString all = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
  QStringList lines = all.split(QLatin1Char('\n'));
  const QString text = lines.takeFirst();
  if (lines.size() > 16)
    lines = lines.mid(0, 16);
  CheckFilter(flags, text, lines);
  // The reference decides every pair of positions; keep its table small.
  if (text.size() <= 300)
    CheckMatcher(text, lines, flags & 16);
  return 0;
}
