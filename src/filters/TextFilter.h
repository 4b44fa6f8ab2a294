#pragma once
// The filename filter: off, include or exclude, by a list of wildcard masks or by one regular
// expression, with its stored forms in the settings and task files.
//
// Mask list: masks separated by "|"; a "+" at the very start of the text asks for every mask
// to match (AND), otherwise one match is enough (OR); a "!" in front of a mask negates it.
// In a file filter a mask without an extension gets ".*" when it is set ("abc" is kept as
// "abc.*"), and a mask ending in "." takes the names without an extension ("*.").
// Regular expression: one PCRE2 pattern, searched anywhere in the name.

#include "filters/WildcardMatch.h"

#include <QString>
#include <exception>
#include <memory>
#include <vector>

class TMemIniFile;

enum TFilterMode { fmOff = 0, fmInclude = 1, fmExclude = 2 };

// A filter text that cannot be used.
class EFilterError : public std::exception {
public:
  explicit EFilterError(const QString& ErrString);
  const QString& Message() const { return FMessage; }
  const char* what() const noexcept override { return FWhat.constData(); }

private:
  QString FMessage;
  QByteArray FWhat;
};

// The verdict of a filter on one name. A regular expression that gives up on a name (match or
// depth limit) decides nothing: the caller reports that name with Error instead of taking or
// dropping it silently, and goes on with the next.
struct TFilterMatch {
  enum TResult { mrNoMatch, mrMatch, mrError };
  TResult Result = mrNoMatch; // mrMatch: the name takes part (in exclude mode: no mask matched)
  QString Error;              // translated, naming the name; only with mrError

  bool Taken() const { return Result == mrMatch; }
  bool Failed() const { return Result == mrError; }
};

class TTextFilter {
public:
  // Both programs create their filters as file filters that ignore case; the case flag
  // concerns the regular expression, masks always ignore case.
  explicit TTextFilter(bool AIsFileFilter = true, bool AIgnoreCase = true);

  // Masks, mode off, regular off, mask "*".
  void Reset();
  // Takes over everything, the compiled expression included.
  void Assign(const TTextFilter& AFilter) { *this = AFilter; }

  // The expression in regular mode, else the mask list.
  QString Filter() const;
  // Sets the text for the current regular flag. Raises EFilterError ("Illegal mask!",
  // "Illegal regular expression!") and then holds the match-all text; mode and regular flag
  // stay as they were.
  void SetFilter(const QString& text);

  TFilterMode Mode() const { return FMode; }
  void SetMode(TFilterMode mode) { FMode = mode; }
  bool Regular() const { return FRegExp; }
  void SetRegular(bool regular) { FRegExp = regular; }
  // "." in regular mode, "*" in mask mode.
  QString MatchAll() const;
  QChar Separator() const { return FSep; }
  bool IsFileFilter() const { return FIsFileFilter; }

  // Whether the bare file name takes part. Never raises: scans and runs call it for every
  // name, and one name the expression gives up on must not end them.
  [[nodiscard]] TFilterMatch MatchesFilter(const QString& AText) const;
  // Whether the text stands for every name: the match-all text as set ("*.*" in a file filter)
  // or a list of nothing but that, in mask mode; "." in regular mode.
  bool IsMatchAll() const;

private:
  struct TMaskEntry {
    TWildcardMask Mask;
    bool Negated = false;
    bool EndsWithDot = false;
    bool MatchAll = false; // the match-all mask as set
  };
  class TRegex;

  void SetMask(const QString& text);
  void SetPattern(const QString& text);
  bool MatchesMasks(const QString& name) const;

  bool FRegExp = false;
  bool FIsFileFilter;
  bool FIgnoreCase;
  TFilterMode FMode = fmOff;
  QString FMask;
  QString FPatternText;
  QChar FSep = QLatin1Char('|');
  // The parsed form of FMask; empty entries are left out.
  std::vector<TMaskEntry> FEntries;
  bool FAndEval = false;
  // Compiled code is immutable and shared between copies.
  std::shared_ptr<const TRegex> FRegex;
};

// "only *.txt", "all except *.tmp" or "All files", as the main windows show a filter.
QString FilterDescription(const TTextFilter& filter);

// Stored forms. Reading never leaves a filter that silently takes or drops everything: a
// text that cannot be set turns the filter off, and the returned text says why (empty when
// the stored filter was used as it is). A stored filter that matches everything is switched
// off too: the match-all text of a file filter reads back as "*.*", which would leave out
// every name without an extension (README, Makefile).
//
// Section with "Regular", "FilterMode" (0–2) and "Filter" (device backup settings and tasks).
QString ReadFilterSection(const TMemIniFile& ini, const QString& section, TTextFilter& filter);
void WriteFilterSection(TMemIniFile& ini, const QString& section, const TTextFilter& filter);
// "FilterMode" with bit 3 for a regular expression, and "Filter" (restore settings, "Config").
QString ReadFilterConfig(const TMemIniFile& ini, const QString& section, TTextFilter& filter);
void WriteFilterConfig(TMemIniFile& ini, const QString& section, const TTextFilter& filter);
