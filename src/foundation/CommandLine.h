#pragma once
// Command-line keywords of the suite's programs: "/" or "-" options matched as prefixes of
// their keyword, values after the first ":". On Linux an argument beginning with "/" is an
// option only when it reads as one (see TCommandLine); an absolute path is a file.

#include <QString>
#include <QStringList>
#include <functional>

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
  // `pathExists` tells whether an argument names an existing file or folder (the file system
  // when not given): "/d" that exists is that file, not an abbreviation of "dir".
  TCommandLine(const QStringList& args, const QStringList& keywords,
               const std::function<bool(const QString&)>& pathExists = {});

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

// An option of a program, declared once for the parser and the usage text.
struct TProgramOption {
  QString Keyword;
  const char* Value = nullptr; // what the value stands for ("folder"), or none for a switch
  const char* Help = nullptr;  // one line for the usage text
};
QStringList OptionKeywords(const QList<TProgramOption>& options);
// The options every program takes: "lang", "ini" and "portable".
QList<TProgramOption> SharedOptions();
// The switch "dark" that each program's window takes: the dark style, whatever the desktop says.
TProgramOption DarkOption();

// What a start asks of the terminal before any window: the usage, the version, or nothing.
// "help" and "version" come after the program's own keywords; "-?" and "/?" ask for the usage.
struct TTerminalRequest {
  bool Help = false;
  bool Version = false;
  QStringList Unknown; // arguments that read as options but match no keyword
};
TTerminalRequest ReadTerminalRequest(const QStringList& args, const QList<TProgramOption>& programOptions,
                                     const std::function<bool(const QString&)>& pathExists = {});
// "Usage: <program> [options] <arguments>", the description and one line per option, the
// program's own first, then the shared ones, "help" and "version".
QString UsageText(const QString& program, const QString& description, const QString& arguments,
                  const QList<TProgramOption>& programOptions);

// " /name", or " /name:value" with the token quoted as QuotedArgument quotes it.
QString OptionText(const QString& name);
QString OptionText(const QString& name, const QString& value);

// One argument of a command line kept as one text: in double quotes, inner quotes doubled,
// when it is empty or holds a blank, a tab or a quote; otherwise as it is.
QString QuotedArgument(const QString& arg);
// The arguments of such a command line: blanks and tabs outside quotes separate them, a quoted
// part ends at a single quote, and a doubled quote inside is one quote. Quoted and plain parts
// next to each other make one argument, so what QuotedArgument joined splits back unchanged.
QStringList SplitArguments(const QString& line);

// "no ", "1st ", "2nd ", "3rd ", "<n>th " (translated).
QString OrdinalText(int n);
