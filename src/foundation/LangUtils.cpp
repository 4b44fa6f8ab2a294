/*
 * Keeps the gettext domain list, the chosen language and the catalogue folder in file-scope
 * globals shared by all functions here. InitTextDomains must run first: it sets the folder that
 * BindDomain passes to bindtextdomain and clears any domains added before it. svTr asks each
 * domain in list order, so the program's own domain wins. TryFormat walks a printf-like pattern,
 * checking each conversion against the kind of the next argument. SvFormatText and SvFormat use it
 * to fall back from a bad translated pattern to the untranslated one, and finally to a plain
 * listing.
 */
#include "foundation/LangUtils.h"

#include <QByteArray>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <libintl.h>

namespace {
// Search order of svTr; the program domain is always entry 0 after InitTextDomains.
QStringList gDomains;
QString gLanguage;
QByteArray gLocaleDir;

void BindDomain(const QString& domain)
{
  const QByteArray d = domain.toUtf8();
  bindtextdomain(d.constData(), gLocaleDir.constData());
  bind_textdomain_codeset(d.constData(), "UTF-8");
}

// The width counts QChars; a longer text is never cut, so "%3s" with "abcd" gives "abcd".
QString Pad(const QString& s, int width, bool left)
{
  if (s.size() >= width)
    return s;
  const QString fill(width - s.size(), QLatin1Char(' '));
  return left ? s + fill : fill + s;
}
} // namespace

void InitTextDomains(const QString& localeDir, const QString& programDomain)
{
  gLocaleDir = localeDir.toUtf8();
  gDomains.clear();
  // gettext ignores LANGUAGE in the "C" locale; C.UTF-8 keeps untranslated texts but lets
  // the language be chosen by code, which is what the suite's language rule needs.
  setlocale(LC_ALL, "");
  // A null locale argument only queries the current setting after the environment was applied
  // above.
  const char* msg = setlocale(LC_MESSAGES, nullptr);
  if (!msg || std::strcmp(msg, "C") == 0 || std::strcmp(msg, "POSIX") == 0)
    setlocale(LC_MESSAGES, "C.UTF-8");
  AddTextDomain(programDomain);
}

void AddTextDomain(const QString& domain)
{
  if (domain.isEmpty() || gDomains.contains(domain))
    return;
  gDomains.append(domain);
  BindDomain(domain);
}

QStringList TextDomains() { return gDomains; }

void UseLanguage(const QString& code)
{
  // Only the first two letters count, lowercased: "de_DE" becomes "de".
  gLanguage = code.left(2).toLower();
  // "C" as LANGUAGE would not disable translation; an unknown code does.
  qputenv("LANGUAGE", gLanguage.isEmpty() ? QByteArray("xx") : gLanguage.toLatin1());
  // Setting the default domain again is gettext's documented signal that the
  // environment changed: it drops the cached translations of the old language.
  textdomain(textdomain(nullptr));
  // Widgets and the formatting helpers take QLocale(); German texts with dates of the system's
  // English locale would read as a mistake.
  QLocale::setDefault(ProgramLocale(gLanguage, QLocale::system()));
}

QLocale ProgramLocale(const QString& code, const QLocale& system)
{
  // With code "en" and a system locale en_GB, both languages are English, so en_GB is returned and
  // its dates stay.
  const QLocale language(code.isEmpty() ? QStringLiteral("en") : code);
  // A code Qt does not know has no formats of its own to offer.
  if (language.language() == QLocale::C || language.language() == system.language())
    return system;
  return language;
}

QString CurrentLanguage() { return gLanguage; }

bool LoadQtTranslations(QTranslator& translator, const QString& code)
{
  // Debian ships Qt's catalogues apart from Qt itself (qt6-translations-l10n, which tools/deps.sh
  // installs); without them Qt's texts stay English.
  return !code.isEmpty() &&
         translator.load(QStringLiteral("qtbase_") + code, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

QString svTr(const char* msgid)
{
  if (!msgid || !*msgid)
    return QString();
  for (const QString& d : std::as_const(gDomains)) {
    // A domain whose entry equals msgid is skipped, like a missing entry, so a later domain can
    // still supply a real translation.
    const char* t = dgettext(d.toUtf8().constData(), msgid);
    if (t != msgid && std::strcmp(t, msgid) != 0)
      return QString::fromUtf8(t);
  }
  return QString::fromUtf8(msgid);
}

bool TryFormat(const QString& pattern, std::initializer_list<TFmtArg> args, QString& out)
{
  out.clear();
  QString result;
  auto arg = args.begin();
  const int n = pattern.size();
  for (int i = 0; i < n; ++i) {
    const QChar c = pattern.at(i);
    if (c != QLatin1Char('%')) {
      result += c;
      continue;
    }
    // A lone "%" at the end of the pattern rejects it.
    if (++i >= n)
      return false;
    if (pattern.at(i) == QLatin1Char('%')) {
      result += QLatin1Char('%');
      continue;
    }
    bool left = false;
    if (pattern.at(i) == QLatin1Char('-')) {
      left = true;
      ++i;
    }
    int width = 0, precision = -1;
    // Digits stop being read once the width reaches 1000, and the check below then rejects the
    // pattern, so a huge width cannot build a huge string.
    while (i < n && pattern.at(i).isDigit() && width < 1000)
      width = width * 10 + pattern.at(i++).digitValue();
    if (i < n && pattern.at(i) == QLatin1Char('.')) {
      precision = 0;
      ++i;
      while (i < n && pattern.at(i).isDigit() && precision < 100)
        precision = precision * 10 + pattern.at(i++).digitValue();
    }
    // A pattern with more conversions than arguments fails here.
    if (i >= n || width >= 1000 || precision >= 100 || arg == args.end())
      return false;
    const char conv = pattern.at(i).toLatin1();
    QString text;
    switch (conv) {
    case 's':
      if (arg->kind() != TFmtArg::fkString)
        return false;
      // For %s the precision truncates: "%.3s" with "abcdef" gives "abc".
      text = precision >= 0 ? arg->str().left(precision) : arg->str();
      break;
    case 'd':
      if (arg->kind() == TFmtArg::fkInt)
        text = QString::number(arg->i());
      else if (arg->kind() == TFmtArg::fkUInt)
        text = QString::number(arg->u());
      else
        return false;
      break;
    case 'u':
      if (arg->kind() == TFmtArg::fkUInt)
        text = QString::number(arg->u());
      else if (arg->kind() == TFmtArg::fkInt && arg->i() >= 0)
        text = QString::number(arg->i());
      else
        return false;
      break;
    case 'x':
    case 'X':
      if (arg->kind() == TFmtArg::fkUInt)
        text = QString::number(arg->u(), 16);
      else if (arg->kind() == TFmtArg::fkInt)
        text = QString::number(static_cast<unsigned long long>(arg->i()), 16);
      else
        return false;
      // For %x the precision pads with zeros: "%.4x" with 255 gives "00ff".
      if (precision > 0)
        text = text.rightJustified(precision, QLatin1Char('0'));
      if (conv == 'X')
        text = text.toUpper();
      break;
    case 'f':
    case 'g':
    case 'e': {
      double v;
      if (arg->kind() == TFmtArg::fkFloat)
        v = arg->f();
      else if (arg->kind() == TFmtArg::fkInt)
        v = double(arg->i());
      else if (arg->kind() == TFmtArg::fkUInt)
        v = double(arg->u());
      else
        return false;
      // Without a precision, six digits are used, as in printf.
      text = QString::number(v, conv, precision >= 0 ? precision : 6);
      break;
    }
    default:
      return false;
    }
    result += Pad(text, width, left);
    ++arg;
  }
  // Unused arguments also count as a mismatch, so a translation that drops a value is rejected.
  if (arg != args.end())
    return false;
  out = result;
  return true;
}

QString SvFormatText(const QString& pattern, const QString& fallback, std::initializer_list<TFmtArg> args)
{
  QString out;
  if (TryFormat(pattern, args, out) || TryFormat(fallback, args, out))
    return out;
  // Nothing fits: fallback "Saved %s" with arguments "a" and 3 gives "Saved %s | a | 3".
  out = fallback;
  for (const TFmtArg& a : args) {
    out += QLatin1String(" | ");
    switch (a.kind()) {
    case TFmtArg::fkString: out += a.str(); break;
    case TFmtArg::fkInt: out += QString::number(a.i()); break;
    case TFmtArg::fkUInt: out += QString::number(a.u()); break;
    case TFmtArg::fkFloat: out += QString::number(a.f()); break;
    }
  }
  return out;
}

QString SvFormat(const char* msgid, std::initializer_list<TFmtArg> args)
{
  // The raw msgid is the fallback, so a broken catalogue entry still shows the original English
  // pattern.
  return SvFormatText(svTr(msgid), QString::fromUtf8(msgid), args);
}
