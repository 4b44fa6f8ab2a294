#include "CommandLine.h"

#include "LangUtils.h"

bool KeywordMatches(const QString& typed, const QString& keyword)
{
  return !typed.isEmpty() && typed.size() <= keyword.size()
      && keyword.startsWith(typed, Qt::CaseInsensitive);
}

namespace {
QString MatchKeyword(const QString& word, const QStringList& keywords)
{
  for (const QString& k : keywords)
    if (KeywordMatches(word, k))
      return k;
  return QString();
}
} // namespace

TCommandLine::TCommandLine(const QStringList& args, const QStringList& keywords)
{
  bool optionsEnded = false;
  for (const QString& arg : args) {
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
    QString body = arg.mid(1);
    if (first == QLatin1Char('-') && body.startsWith(QLatin1Char('-')))
      body.remove(0, 1); // GNU-style "--lang:de"
    const int colon = body.indexOf(QLatin1Char(':'));
    const QString word = colon < 0 ? body : body.left(colon);
    const QString keyword = MatchKeyword(word, keywords);
    if (first == QLatin1Char('/') && (keyword.isEmpty() || word.contains(QLatin1Char('/')))) {
      // "/home/user/x.gz" or "/srv" (no keyword): a path, not an option.
      FFiles.append(arg);
      continue;
    }
    if (keyword.isEmpty()) {
      FUnknown.append(arg);
      continue;
    }
    TCmdOption o;
    o.Keyword = keyword;
    o.HasValue = colon >= 0;
    o.Value = colon < 0 ? QString() : body.mid(colon + 1);
    o.Raw = arg;
    FOptions.append(o);
  }
}

bool TCommandLine::Has(const QString& keyword) const
{
  for (const TCmdOption& o : FOptions)
    if (o.Keyword == keyword)
      return true;
  return false;
}

QString TCommandLine::Value(const QString& keyword, const QString& def) const
{
  QString v = def;
  for (const TCmdOption& o : FOptions)
    if (o.Keyword == keyword && o.HasValue)
      v = o.Value;
  return v;
}

QString OptionText(const QString& name)
{
  return QLatin1String(" /") + name;
}

QString OptionText(const QString& name, const QString& value)
{
  QString token = QLatin1Char('/') + name + QLatin1Char(':') + value;
  if (token.contains(QLatin1Char(' '))) {
    token.replace(QLatin1String("\""), QLatin1String("\"\""));
    token = QLatin1Char('"') + token + QLatin1Char('"');
  }
  return QLatin1Char(' ') + token;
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
