/*
 * Reads the planner's own argument words into TPlannerArgs and builds the word lists it hands the
 * main backup program. Options are accepted with "/", "-" or "--" and an optional ":value", but
 * the words built here always use "/". Known names are tested with KeywordMatches; any other
 * option is kept whole, in order, for passing on. CommandLineText joins the quoted words into one
 * line.
 */
#include "planner/PlannerCommandLine.h"

#include "foundation/CommandLine.h"
#include "foundation/LangUtils.h"

namespace {
const QString kIni = QStringLiteral("ini");
const QString kDelay = QStringLiteral("delay");
const QString kInteractive = QStringLiteral("interactive");
const QString kDark = QStringLiteral("dark");
const QString kStartApp = QStringLiteral("startapp");
const QString kPlannerApp = QStringLiteral("svplaner");

// The leading decimal digits of `text` as a number, or `def` when there are none.
int LeadingNumber(const QString& text, int def)
{
  qsizetype n = 0;
  // At most nine digits keeps toInt within int range, and the ASCII test drops digits of other
  // scripts that isDigit accepts: "30s" gives 30, "x" gives def.
  while (n < text.size() && n < 9 && text.at(n).isDigit() && text.at(n).unicode() < 128)
    ++n;
  return n == 0 ? def : text.left(n).toInt();
}
} // namespace

namespace {
// The name and value of an option word ("/name:value", "-name", GNU-style "--name").
QStringView OptionBody(const QString& word)
{
  // "--dark" skips two characters, "/dark" and "-dark" one.
  return QStringView(word).mid(word.startsWith(QLatin1String("--")) ? 2 : 1);
}
} // namespace

bool IsOptionWord(const QString& word)
{
  if (word.size() < 2 || (word.front() != QLatin1Char('/') && word.front() != QLatin1Char('-')))
    return false;
  const QStringView body = OptionBody(word);
  // Without a colon indexOf gives -1 and left takes the whole body, so "/home/ann/x.buj" yields a
  // name containing '/' and is no option; "/:x" has an empty name.
  const QStringView name = body.left(body.indexOf(QLatin1Char(':')));
  if (name.isEmpty())
    return false;
  for (QChar c : name)
    if (!c.isLetter())
      return false;
  return true;
}

TPlannerArgs ReadPlannerArgs(const QStringList& args)
{
  TPlannerArgs a;
  for (const QString& word : args) {
    if (!IsOptionWord(word)) {
      // Empty words are ignored, and a later plain word replaces an earlier one.
      if (!word.isEmpty())
        a.SchedName = word;
      continue;
    }
    const QStringView body = OptionBody(word);
    const qsizetype colon = body.indexOf(QLatin1Char(':'));
    const QString name = body.left(colon).toString();
    const QString value = colon < 0 ? QString() : body.mid(colon + 1).toString();
    // "ini" and "delay" need a colon and "interactive" and "dark" must have none, so "/dark:1" or
    // "/ini" lands in OtherOptions; "/ini:" still sets HasIni with an empty Ini.
    if (colon >= 0 && KeywordMatches(name, kIni)) {
      a.Ini = value;
      a.HasIni = true;
    } else if (colon >= 0 && KeywordMatches(name, kDelay)) {
      // A value with no leading digits gives 5: "/delay:x" waits 5.
      a.Wait = LeadingNumber(value, 5);
    } else if (colon < 0 && KeywordMatches(name, kInteractive)) {
      a.Interactive = true;
    } else if (colon < 0 && KeywordMatches(name, kDark)) {
      a.Dark = true;
    } else {
      a.OtherOptions.append(word);
    }
  }
  return a;
}

const TBackupModeNames& ModeNames(TBackupMode mode)
{
  static const TBackupModeNames names[] = {
    {"full", 'F', N_("Full")}, {"differential", 'D', N_("Differential")}, {"incremental", 'I', N_("Incremental")}};
  // Indexed by the enum's value, so the entries must stay in the order Full, Differential,
  // Incremental.
  return names[int(mode)];
}

QString OptionWord(const QString& name)
{
  return QLatin1Char('/') + name;
}

QString OptionWord(const QString& name, const QString& value)
{
  return QLatin1Char('/') + name + QLatin1Char(':') + value;
}

QStringList DefaultOptions(const QString& altIni)
{
  QStringList o{OptionWord(QStringLiteral("hide")), OptionWord(QStringLiteral("logmode"), QStringLiteral("1"))};
  if (!altIni.isEmpty())
    o.append(OptionWord(kIni, altIni));
  return o;
}

QStringList ScheduleRunWords(const QString& task, TBackupMode mode, const QString& backupDir,
                             const QStringList& options)
{
  // The task file comes first, then the fixed options, then the caller's options.
  return QStringList{task, OptionWord(kStartApp, kPlannerApp),
                     OptionWord(QStringLiteral("mode"), QLatin1String(ModeNames(mode).Word)),
                     OptionWord(QStringLiteral("backupdir"), backupDir), OptionWord(QStringLiteral("force"))} +
         options;
}

QStringList EditTaskWords(const QString& task)
{
  return {task, OptionWord(kStartApp, kPlannerApp), OptionWord(QStringLiteral("edit"))};
}

QString CommandLineText(const QString& program, const QStringList& words)
{
  QString line = QuotedArgument(program);
  for (const QString& w : words)
    line += QLatin1Char(' ') + QuotedArgument(w);
  return line;
}
