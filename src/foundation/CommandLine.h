#pragma once
// Command-line keywords of the suite's programs: "/" or "-" options matched as prefixes of
// their keyword, values after the first ":". On Linux an argument beginning with "/" is an
// option only when it reads as one (see TCommandLine); an absolute path is a file.

#include <QString>
#include <QStringList>

// True when `typed` (non-empty) is a leading part of `keyword`, ignoring case.
bool KeywordMatches(const QString& typed, const QString& keyword);

struct TCmdOption {
  QString Keyword; // the keyword it matched, as given to TCommandLine
  QString Value;   // text after the first ":"
  bool HasValue = false;
  QString Raw;     // the argument as typed
};

class TCommandLine {
public:
  // `keywords` in the program's test order: the first keyword a typed word matches wins.
  TCommandLine(const QStringList& args, const QStringList& keywords);

  const QList<TCmdOption>& Options() const { return FOptions; }
  // Arguments that are not options, in order.
  const QStringList& Files() const { return FFiles; }
  // Options that look like options but match no keyword.
  const QStringList& Unknown() const { return FUnknown; }
  bool Has(const QString& keyword) const;
  // The value of the last occurrence of the keyword with a value.
  QString Value(const QString& keyword, const QString& def = QString()) const;

private:
  QList<TCmdOption> FOptions;
  QStringList FFiles;
  QStringList FUnknown;
};

// " /name", or " /name:value" with the token quoted (inner quotes doubled) when it has a blank.
QString OptionText(const QString& name);
QString OptionText(const QString& name, const QString& value);

// "no ", "1st ", "2nd ", "3rd ", "<n>th " (translated).
QString OrdinalText(int n);
