#include "foundation/DesktopEntry.h"

QString DesktopStringValue(const QString& text)
{
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    switch (c.unicode()) {
    case '\\':
      out += QLatin1String("\\\\");
      break;
    case '\n':
      out += QLatin1String("\\n");
      break;
    case '\r':
      out += QLatin1String("\\r");
      break;
    case '\t':
      out += QLatin1String("\\t");
      break;
    default:
      out += c;
    }
  }
  // A leading blank would be dropped by readers.
  if (out.startsWith(QLatin1Char(' ')))
    out.replace(0, 1, QLatin1String("\\s"));
  return out;
}

QString DesktopExecArgument(const QString& argument)
{
  // The characters that an "Exec" argument may only hold inside double quotes.
  static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
  bool quote = argument.isEmpty();
  for (const QChar c : argument)
    if (reserved.contains(c))
      quote = true;
  QString arg;
  for (const QChar c : argument) {
    // Inside quotes these four are escaped with a backslash.
    if (quote && (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')))
      arg += QLatin1Char('\\');
    arg += c;
    if (c == QLatin1Char('%'))
      arg += QLatin1Char('%');
  }
  if (quote)
    arg = QLatin1Char('"') + arg + QLatin1Char('"');
  // The quoting rules apply to the value after its string escapes are read, so those come last.
  return DesktopStringValue(arg);
}

QString DesktopExecLine(const QStringList& arguments, const QString& fieldCodes)
{
  QStringList parts;
  for (const QString& a : arguments)
    parts.append(DesktopExecArgument(a));
  if (!fieldCodes.isEmpty())
    parts.append(fieldCodes);
  return parts.join(QLatin1Char(' '));
}
