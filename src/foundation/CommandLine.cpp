/*
 * Sorts argument lists into options, files and unknown words, and builds the usage text and the
 * quoted command lines the suite's programs pass on. TCommandLine classifies every argument once
 * in its constructor; Has and Value then only search the stored options. ReadTerminalRequest hands
 * it the program's keywords before the shared ones and "help"/"version", so an abbreviation
 * matches a program keyword first. QuotedArgument and SplitArguments are paired: a text one
 * quotes, the other splits back into the same argument.
 */
#include "foundation/CommandLine.h"

#include "foundation/LangUtils.h"

#include <QFileInfo>

#include <algorithm>

// An empty word matches nothing, so "-" or "-:x" never picks the first keyword.
bool KeywordMatches(const QString& typed, const QString& keyword)
{
  return !typed.isEmpty() && typed.size() <= keyword.size()
      && keyword.startsWith(typed, Qt::CaseInsensitive);
}

namespace {
// An empty function falls back to the real file system, so callers can test the parser without
// files.
bool Exists(const std::function<bool(const QString&)>& pathExists, const QString& path)
{
  return pathExists ? pathExists(path) : QFileInfo::exists(path);
}

// The first match wins: with keywords "dir" then "dark", "-d" becomes "dir".
QString MatchKeyword(const QString& word, const QStringList& keywords)
{
  for (const QString& k : keywords)
    if (KeywordMatches(word, k))
      return k;
  return QString();
}
} // namespace

TCommandLine::TCommandLine(const QStringList& args, const QStringList& keywords,
                           const std::function<bool(const QString&)>& pathExists)
{

  // After "--" every non-empty argument is a file, even "-x" or a second "--".
  bool optionsEnded = false;
  for (const QString& arg : args) {
    // Empty arguments are dropped in both phases; the check also keeps arg.at(0) below in range.
    if (optionsEnded || arg.isEmpty()) {
      if (!arg.isEmpty())
        FFiles.append(arg);
      continue;
    }
    if (arg == QLatin1String("--")) {
      optionsEnded = true;
      continue;
    }
    const QChar first = arg.at(0);
    if (first != QLatin1Char('-') && first != QLatin1Char('/')) {
      FFiles.append(arg);
      continue;
    }
    // Trace: "--lang:de" gives body "-lang:de", then "lang:de", colon 4, word "lang". A "/" prefix
    // is never followed by this stripping.
    QString body = arg.mid(1);
    if (first == QLatin1Char('-') && body.startsWith(QLatin1Char('-')))
      body.remove(0, 1); // GNU-style "--lang:de"
    // Only the first colon splits, so "-ini:/a:b" has the value "/a:b".
    const int colon = body.indexOf(QLatin1Char(':'));
    const QString word = colon < 0 ? body : body.left(colon);
    const QString keyword = MatchKeyword(word, keywords);
    // A "/" argument stays a file when its word matches no keyword, holds a further "/", or names
    // an existing path; "-srv" with no keyword would instead land in FUnknown.
    if (first == QLatin1Char('/') &&
        (keyword.isEmpty() || word.contains(QLatin1Char('/')) || Exists(pathExists, arg))) {
      // "/home/user/x.gz", "/srv" (no keyword) or an existing "/d": a path, not an option.
      FFiles.append(arg);
      continue;
    }
    // Only "-" arguments get here without a keyword, since such "/" arguments became files above.
    if (keyword.isEmpty()) {
      FUnknown.append(arg);
      continue;
    }
    TCmdOption o;
    o.Keyword = keyword;
    // "-lang:" has a value, though empty; "-lang" has none.
    o.HasValue = colon >= 0;
    o.Value = colon < 0 ? QString() : body.mid(colon + 1);
    o.Raw = arg;
    FOptions.append(o);
  }
}

// Compares the full stored keyword exactly, so callers pass the keyword from the list, not an
// abbreviation.
bool TCommandLine::Has(const QString& keyword) const
{
  for (const TCmdOption& o : FOptions)
    if (o.Keyword == keyword)
      return true;
  return false;
}

// Later occurrences win and ones without a colon are skipped: "-lang:de -lang:fr -lang" gives
// "fr".
QString TCommandLine::Value(const QString& keyword, const QString& def) const
{
  QString v = def;
  for (const TCmdOption& o : FOptions)
    if (o.Keyword == keyword && o.HasValue)
      v = o.Value;
  return v;
}

namespace {
const QString kHelp = QStringLiteral("help");
const QString kVersion = QStringLiteral("version");
} // namespace

QStringList OptionKeywords(const QList<TProgramOption>& options)
{
  QStringList keywords;
  for (const TProgramOption& o : options)
    keywords.append(o.Keyword);
  return keywords;
}

QList<TProgramOption> SharedOptions()
{
  // The value names and help texts stay untranslated here; UsageText passes them through svTr.
  return {{QStringLiteral("lang"), N_("code"), N_("language of the user interface (two letters, e.g. de)")},
          {QStringLiteral("ini"), N_("file"), N_("suite configuration file, or its folder ending in \"/\"")},
          {QStringLiteral("portable"), nullptr, N_("keep the settings beside the program")}};
}

TProgramOption DarkOption()
{
  return {QStringLiteral("dark"), nullptr, N_("use the dark style")};
}

TTerminalRequest ReadTerminalRequest(const QStringList& args, const QList<TProgramOption>& programOptions,
                                     const std::function<bool(const QString&)>& pathExists)
{
  const QStringList keywords = OptionKeywords(programOptions + SharedOptions()) + QStringList{kHelp, kVersion};
  const TCommandLine cl(args, keywords, pathExists);
  TTerminalRequest r;
  r.Help = cl.Has(kHelp);
  r.Version = cl.Has(kVersion);
  // "-?" matches no keyword, so it arrives as unknown and is taken as a request for help.
  for (const QString& u : cl.Unknown())
    if (u == QLatin1String("-?"))
      r.Help = true;
    else
      r.Unknown.append(u);
  // "/?" reads as a path; it is one only when such a file exists.
  if (cl.Files().contains(QStringLiteral("/?")) && !Exists(pathExists, QStringLiteral("/?")))
    r.Help = true;
  return r;
}

QString UsageText(const QString& program, const QString& description, const QString& arguments,
                  const QList<TProgramOption>& programOptions)
{
  QList<TProgramOption> all = programOptions + SharedOptions();
  all.append({kHelp, nullptr, N_("show this text and end")});
  all.append({kVersion, nullptr, N_("show the version and end")});
  QStringList lines;
  // trimmed drops the trailing blank when `arguments` is empty.
  lines << SvFormat("Usage: %s [options] %s", {program, arguments}).trimmed();
  lines << description << QString();
  lines << svTr("Options begin with \"-\" or \"/\"; the leading part of a word is enough, and a value follows "
                "\":\".");
  QList<QPair<QString, QString>> rows;
  // The widest left column sets the padding: "-lang:CODE" is 10 characters, so every help text
  // starts at column 14.
  qsizetype width = 0;
  for (const TProgramOption& o : all) {
    QString left = QLatin1Char('-') + o.Keyword;
    // A null Value marks a switch, shown without ":VALUE".
    if (o.Value)
      left += QLatin1Char(':') + svTr(o.Value).toUpper();
    width = std::max(width, left.size());
    rows.append({left, svTr(o.Help)});
  }
  for (const auto& [left, help] : rows)
    lines << QStringLiteral("  ") + left.leftJustified(width + 2) + help;
  return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString OptionText(const QString& name)
{
  return QLatin1String(" /") + name;
}

QString OptionText(const QString& name, const QString& value)
{
  // The whole "/name:value" token is quoted together, giving e.g. "/ini:a b" in double quotes.
  return QLatin1Char(' ') + QuotedArgument(QLatin1Char('/') + name + QLatin1Char(':') + value);
}

QString QuotedArgument(const QString& arg)
{
  const bool plain = !arg.isEmpty() && !arg.contains(QLatin1Char(' ')) && !arg.contains(QLatin1Char('\t')) &&
                     !arg.contains(QLatin1Char('"'));
  if (plain)
    return arg;
  QString quoted = arg;
  // Quotes are doubled, which SplitArguments reads back as one quote.
  quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QStringList SplitArguments(const QString& line)
{
  QStringList args;
  QString current;
  bool inArg = false;
  bool quoted = false;
  for (qsizetype i = 0; i < line.size(); ++i) {
    const QChar c = line[i];
    // Inside quotes a doubled quote adds one quote and skips its partner; a single quote ends the
    // quoted part but not the argument.
    if (quoted) {
      if (c != QLatin1Char('"'))
        current += c;
      else if (i + 1 < line.size() && line[i + 1] == QLatin1Char('"'))
        current += line[++i];
      else
        quoted = false;
    } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
      if (inArg)
        args.append(current);
      current.clear();
      inArg = false;
    } else {
      // Setting inArg on an opening quote makes "" yield an empty argument instead of none.
      inArg = true;
      if (c == QLatin1Char('"'))
        quoted = true;
      else
        current += c;
    }
  }
  if (inArg)
    args.append(current);
  return args;
}

QString OrdinalText(int n)
{
  switch (n) {
  case 0: return svTr("no ");
  case 1: return svTr("1st ");
  case 2: return svTr("2nd ");
  case 3: return svTr("3rd ");
  default: return QString::number(n) + svTr("th ");
  }
}
