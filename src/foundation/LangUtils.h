#pragma once
// Translation layer of the suite: GNU gettext catalogues, searched in the program's own
// text domain first and then in the added domains ("Units", "dialogs", …), and a formatter
// for translated patterns that can never be crashed by a bad translation.

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <initializer_list>

// Sets up gettext: the catalogues are looked up in `localeDir` (<lang>/LC_MESSAGES/<domain>.mo),
// the program's own domain is searched first. Call once at start-up.
void InitTextDomains(const QString& localeDir, const QString& programDomain);
// Adds a further domain to the search list; adding a domain twice has no effect.
void AddTextDomain(const QString& domain);
QStringList TextDomains();
// Selects the catalogue language by its two-letter code; empty selects the untranslated texts.
// Dates, times, numbers and sizes follow the same language from then on (QLocale's default).
void UseLanguage(const QString& code);
// The locale that goes with the language `code` (empty: the untranslated, English texts): the
// system's locale when it is of that language, so that its country's formats stay (en_GB dates
// for a British user), else the language's main locale.
QLocale ProgramLocale(const QString& code, const QLocale& system);
class QTranslator;
// Loads Qt's own texts (standard buttons, file dialogs, column headers of file views) in the
// language `code` from Qt's translations folder into `translator`; false when Qt has none there.
bool LoadQtTranslations(QTranslator& translator, const QString& code);
QString CurrentLanguage();

// The translated text of `msgid`, or msgid itself when no catalogue has it.
QString svTr(const char* msgid);
// Marks a text for the catalogues where it is kept untranslated; svTr() translates it where
// it is shown.
#ifndef N_
#define N_(text) text
#endif

// One argument of a formatted message.
class TFmtArg {
public:
  enum Kind { fkString, fkInt, fkUInt, fkFloat };
  TFmtArg(const QString& s) : FKind(fkString), FString(s) {}
  TFmtArg(const char* s) : FKind(fkString), FString(QString::fromUtf8(s)) {}
  TFmtArg(int v) : FKind(fkInt), FInt(v) {}
  TFmtArg(long v) : FKind(fkInt), FInt(v) {}
  TFmtArg(long long v) : FKind(fkInt), FInt(v) {}
  TFmtArg(unsigned v) : FKind(fkUInt), FUInt(v) {}
  TFmtArg(unsigned long v) : FKind(fkUInt), FUInt(v) {}
  TFmtArg(unsigned long long v) : FKind(fkUInt), FUInt(v) {}
  TFmtArg(double v) : FKind(fkFloat), FFloat(v) {}
  Kind kind() const { return FKind; }
  const QString& str() const { return FString; }
  long long i() const { return FInt; }
  unsigned long long u() const { return FUInt; }
  double f() const { return FFloat; }
private:
  Kind FKind;
  QString FString;
  long long FInt = 0;
  unsigned long long FUInt = 0;
  double FFloat = 0;
};

// Formats a printf-style pattern (%s %d %u %x %X %f %g %e with optional "-", width and
// precision, and %%). Returns false and leaves `out` empty when the pattern does not fit the
// arguments: wrong count, or a conversion that does not take the argument's kind.
bool TryFormat(const QString& pattern, std::initializer_list<TFmtArg> args, QString& out);
// Formats an already translated pattern; if it does not fit the arguments, `fallback` (the
// untranslated pattern) is used, and if that does not fit either, the pattern and the
// arguments are shown side by side so that nothing is hidden.
QString SvFormatText(const QString& pattern, const QString& fallback, std::initializer_list<TFmtArg> args);
// Translates `msgid` and formats it with the arguments.
QString SvFormat(const char* msgid, std::initializer_list<TFmtArg> args);
