#include "filters/TextFilter.h"

#include "foundation/IniFileUtils.h"
#include "foundation/LangUtils.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>

namespace {
// Generous for any sensible expression on a file name, yet small enough that an expression
// with nested repetition gives up within milliseconds instead of stalling a scan.
constexpr uint32_t kMatchLimit = 1000000;
constexpr uint32_t kDepthLimit = 10000;

// Subject used to try a new filter text once, as a file name would be tried.
const QString kProbe = QStringLiteral("xyz");

QString LimitReason(int rc)
{
  switch (rc) {
  case PCRE2_ERROR_MATCHLIMIT:
    return svTr("too many matching steps");
  case PCRE2_ERROR_DEPTHLIMIT:
    return svTr("too deeply nested backtracking");
  case PCRE2_ERROR_HEAPLIMIT:
    return svTr("too much memory needed");
  default: {
    PCRE2_UCHAR buf[256];
    if (pcre2_get_error_message(rc, buf, sizeof buf) < 0)
      return QString::number(rc);
    return QString::fromUtf8(reinterpret_cast<const char*>(buf));
  }
  }
}

// The part of a name or mask after its last dot, empty when it has none.
bool HasExtension(QStringView name)
{
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot < 0)
    return false;
  const qsizetype slash = qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
  return dot > slash;
}
} // namespace

EFilterError::EFilterError(const QString& ErrString) : FMessage(ErrString), FWhat(ErrString.toUtf8()) {}

// A compiled expression with the limits that keep a user's expression from stalling a scan.
class TTextFilter::TRegex {
public:
  // Null when the pattern does not compile.
  static std::shared_ptr<const TRegex> Compile(const QString& pattern, bool ignoreCase)
  {
    const QByteArray p = pattern.toUtf8();
    uint32_t options = PCRE2_UTF | PCRE2_UCP;
    if (ignoreCase)
      options |= PCRE2_CASELESS;
    int code = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* re = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(p.constData()), PCRE2_SIZE(p.size()), options, &code,
                                   &offset, nullptr);
    if (!re)
      return nullptr;
    return std::shared_ptr<const TRegex>(new TRegex(re));
  }
  ~TRegex()
  {
    pcre2_match_context_free(FContext);
    pcre2_code_free(FCode);
  }
  TRegex(const TRegex&) = delete;
  TRegex& operator=(const TRegex&) = delete;

  // > 0 found, PCRE2_ERROR_NOMATCH not found, other negative values are errors.
  int Search(const QString& subject) const
  {
    const QByteArray s = subject.toUtf8();
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(FCode, nullptr);
    if (!md)
      return PCRE2_ERROR_NOMEMORY;
    const int rc =
        pcre2_match(FCode, reinterpret_cast<PCRE2_SPTR>(s.constData()), PCRE2_SIZE(s.size()), 0, 0, md, FContext);
    pcre2_match_data_free(md);
    return rc;
  }

private:
  explicit TRegex(pcre2_code* code) : FCode(code), FContext(pcre2_match_context_create(nullptr))
  {
    pcre2_set_match_limit(FContext, kMatchLimit);
    pcre2_set_depth_limit(FContext, kDepthLimit);
  }
  pcre2_code* FCode;
  pcre2_match_context* FContext;
};

TTextFilter::TTextFilter(bool AIsFileFilter, bool AIgnoreCase) : FIsFileFilter(AIsFileFilter), FIgnoreCase(AIgnoreCase)
{
  Reset();
  SetPattern(QStringLiteral("."));
}

void TTextFilter::Reset()
{
  FRegExp = false;
  FMode = fmOff;
  SetMask(QStringLiteral("*"));
}

QString TTextFilter::MatchAll() const
{
  return FRegExp ? QStringLiteral(".") : QStringLiteral("*");
}

QString TTextFilter::Filter() const
{
  return FRegExp ? FPatternText : FMask;
}

void TTextFilter::SetPattern(const QString& text)
{
  FRegex = TRegex::Compile(text, FIgnoreCase);
  FPatternText = text;
}

void TTextFilter::SetMask(const QString& text)
{
  FMask = text;
  FAndEval = text.startsWith(QLatin1Char('+'));
  FEntries.clear();
  const QStringList parts = (FAndEval ? text.mid(1) : text).split(FSep);
  for (QString p : parts) {
    if (p.isEmpty())
      continue;
    TMaskEntry e;
    if (p.startsWith(QLatin1Char('!'))) {
      e.Negated = true;
      p.remove(0, 1);
    }
    e.EndsWithDot = p.endsWith(QLatin1Char('.'));
    e.MatchAll = !e.Negated && (p == QLatin1String("*") || (FIsFileFilter && p == QLatin1String("*.*")));
    e.Mask = TWildcardMask(p);
    FEntries.push_back(std::move(e));
  }
}

void TTextFilter::SetFilter(const QString& text)
{
  if (FRegExp) {
    if (text.isEmpty()) {
      SetPattern(QStringLiteral("."));
      return;
    }
    SetPattern(text);
    const int rc = FRegex ? FRegex->Search(kProbe) : -1;
    if (!FRegex || (rc < 0 && rc != PCRE2_ERROR_NOMATCH)) {
      SetPattern(QStringLiteral("."));
      throw EFilterError(svTr("Illegal regular expression!"));
    }
    return;
  }

  if (text.isEmpty()) {
    SetMask(QStringLiteral("*"));
    return;
  }
  QStringList entries = text.split(FSep);
  if (FIsFileFilter)
    for (QString& e : entries)
      // An empty entry stays empty: it is skipped when matching, and ".*" there would take
      // every hidden file.
      if (!e.isEmpty() && !HasExtension(e))
        e += QStringLiteral(".*");
  // The "+" and "!" prefixes are part of the entries here; as literal characters they can
  // never make a mask invalid, so every entry is checked as it stands.
  for (const QString& e : std::as_const(entries))
    if (!TWildcardMask(e).IsValid()) {
      SetMask(QStringLiteral("*"));
      throw EFilterError(svTr("Illegal mask!"));
    }
  SetMask(entries.join(FSep));
}

bool TTextFilter::MatchesMasks(const QString& name) const
{
  const bool noExt = FIsFileFilter && !HasExtension(name);
  const QString dotted = noExt ? name + QLatin1Char('.') : QString();
  for (const TMaskEntry& e : FEntries) {
    const bool hit = e.Mask.Matches(noExt && e.EndsWithDot ? dotted : name) != e.Negated;
    if (FAndEval && !hit)
      return false;
    if (!FAndEval && hit)
      return true;
  }
  // AND: every mask matched. OR: none matched, unless there was no mask at all.
  return FAndEval || FEntries.empty();
}

TFilterMatch TTextFilter::MatchesFilter(const QString& AText) const
{
  if (FMode == fmOff)
    return {TFilterMatch::mrMatch, QString()};
  bool result;
  if (FRegExp) {
    const int rc = FRegex ? FRegex->Search(AText) : PCRE2_ERROR_NOMATCH;
    if (rc < 0 && rc != PCRE2_ERROR_NOMATCH)
      return {TFilterMatch::mrError, SvFormat("The filter expression gave up on \"%s\": %s", {AText, LimitReason(rc)})};
    result = rc >= 0;
  } else {
    result = MatchesMasks(AText);
  }
  return {result != (FMode == fmExclude) ? TFilterMatch::mrMatch : TFilterMatch::mrNoMatch, QString()};
}

bool TTextFilter::IsMatchAll() const
{
  if (FRegExp)
    return FPatternText == MatchAll();
  return std::all_of(FEntries.begin(), FEntries.end(), [](const TMaskEntry& e) { return e.MatchAll; });
}

QString FilterDescription(const TTextFilter& filter)
{
  switch (filter.Mode()) {
  case fmInclude:
    return SvFormat("only %s", {filter.Filter()});
  case fmExclude:
    return SvFormat("all except %s", {filter.Filter()});
  case fmOff:
    break;
  }
  return svTr("All files");
}

namespace {
// Shared second half of reading a stored filter: mode and regular flag are already set.
QString ApplyStoredText(TTextFilter& filter, QString text)
{
  // Settings values keep their blanks; blanks around a whole filter text were never part of it
  // (the programs of the suite do not store them), so "  *.*  " still stands for every name.
  text = text.trimmed();
  if (text.isEmpty() || text == QLatin1String("*.*"))
    text = filter.MatchAll();
  QString error;
  try {
    filter.SetFilter(text);
  } catch (const EFilterError& e) {
    // What the stored filter meant is unknown now; a match-all text in include or exclude
    // mode would quietly take or drop every file, so the filter is switched off instead.
    error = SvFormat("The stored filename filter \"%s\" cannot be used (%s); the filter is switched off.",
                     {text, e.Message()});
    filter.SetMode(fmOff);
  }
  if (filter.IsMatchAll())
    filter.SetMode(fmOff);
  return error;
}

TFilterMode ModeFromInt(int v)
{
  return v == fmInclude || v == fmExclude ? TFilterMode(v) : fmOff;
}
} // namespace

QString ReadFilterSection(const TMemIniFile& ini, const QString& section, TTextFilter& filter)
{
  filter.SetRegular(ini.ReadBool(section, QStringLiteral("Regular"), false));
  filter.SetMode(ModeFromInt(ini.ReadInteger(section, QStringLiteral("FilterMode"), fmOff)));
  return ApplyStoredText(filter, ini.ReadString(section, QStringLiteral("Filter"), filter.MatchAll()));
}

void WriteFilterSection(TMemIniFile& ini, const QString& section, const TTextFilter& filter)
{
  ini.WriteBool(section, QStringLiteral("Regular"), filter.Regular());
  ini.WriteInteger(section, QStringLiteral("FilterMode"), filter.Mode());
  ini.WriteString(section, QStringLiteral("Filter"), filter.Filter());
}

QString ReadFilterConfig(const TMemIniFile& ini, const QString& section, TTextFilter& filter)
{
  const int v = ini.ReadInteger(section, QStringLiteral("FilterMode"), 0);
  filter.SetRegular((v & 8) != 0);
  filter.SetMode(ModeFromInt(v & 7));
  return ApplyStoredText(filter, ini.ReadString(section, QStringLiteral("Filter"), filter.MatchAll()));
}

void WriteFilterConfig(TMemIniFile& ini, const QString& section, const TTextFilter& filter)
{
  ini.WriteInteger(section, QStringLiteral("FilterMode"), filter.Mode() | (filter.Regular() ? 8 : 0));
  ini.WriteString(section, QStringLiteral("Filter"), filter.Filter());
}
