/*
 * Parses a tool's words in one pass: operands are set apart, and each option is found by long or
 * short name and its value handed to its Take. Only then is the subcommand looked up from the
 * first operand, and every option given is checked against it. Run wraps Parse, and Help aligns
 * commands and options in two columns.
 */
#include "tools/common/ToolCommandLine.h"

#include "foundation/LangUtils.h"
#include "tools/common/ToolOutput.h"

#include <algorithm>

namespace {

// Where the help text of a command and of an option begins.
constexpr int kCommandColumn = 20;
constexpr int kOptionColumn = 28;

// The help starts at `column`, or two spaces after a longer label. Later lines of the help are
// indented to `column`. For example "  -d, --dir DIR" is 15 wide, so 13 spaces bring it to 28.
QString HelpEntry(const QString& label, const QString& help, int column)
{
  QString entry = QStringLiteral("  ") + label;
  entry += QString(std::max<qsizetype>(2, column - entry.size()), QLatin1Char(' '));
  const QString indent(column, QLatin1Char(' '));
  return entry + help.split(QLatin1Char('\n')).join(QLatin1Char('\n') + indent) + QLatin1Char('\n');
}

} // namespace

TToolCommandLine::TToolCommandLine(QString tool, QString usage, QString footer, QString passwordVariable)
  : FTool(std::move(tool)), FUsage(std::move(usage)), FFooter(std::move(footer)),
    FPasswordVariable(std::move(passwordVariable))
{
}

void TToolCommandLine::Add(TToolOption option)
{
  FOptions.push_back(std::move(option));
}

void TToolCommandLine::Add(TToolCommand command)
{
  FCommands.push_back(std::move(command));
}

const TToolOption* TToolCommandLine::Find(const QString& name) const
{
  // An empty Short never matches, so an option without a short form is found only by its long
  // name.
  for (const TToolOption& o : FOptions)
    if (o.Name == name || (!o.Short.isEmpty() && o.Short == name))
      return &o;
  return nullptr;
}

bool TToolCommandLine::LooksLikePassword(const QString& name) const
{
  // Only tools with a password variable refuse these words, and declared options win. A declared
  // "--password-file" is found and accepted, while an undeclared "--password" or "-p" is refused.
  return !FPasswordVariable.isEmpty() && !Find(name) &&
         (name.startsWith(QLatin1String("--pass")) || name.startsWith(QLatin1String("-p")));
}

bool TToolCommandLine::Parse(const QStringList& args, TToolArgs& parsed, QString& error) const
{
  parsed = TToolArgs();
  bool optionsEnded = false;
  QStringList positional;
  QStringList given;
  for (qsizetype i = 0; i < args.size(); ++i) {
    QString arg = args.at(i);
    // Words after "--", words not starting with "-" and a lone "-" are operands wherever they
    // stand.
    if (optionsEnded || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
      positional << arg;
      continue;
    }
    if (arg == QLatin1String("--")) {
      optionsEnded = true;
      continue;
    }
    // Help wins over everything after it, but an error in an earlier word is still reported first.
    if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
      parsed.Help = true;
      return true;
    }
    QString value;
    bool hasValue = false;
    const qsizetype eq = arg.indexOf(QLatin1Char('='));
    // Only long options split at "=": "-d=x" stays one word, is not found, and is reported
    // unknown.
    if (arg.startsWith(QLatin1String("--")) && eq > 0) {
      value = arg.mid(eq + 1);
      arg = arg.left(eq);
      hasValue = true;
    }
    if (LooksLikePassword(arg)) {
      error = SvFormat("passwords are not taken from the command line, where other users can see them; "
                       "use --password-file FILE or the variable %s",
                       {FPasswordVariable});
      return false;
    }
    const TToolOption* option = Find(arg);
    const bool isSwitch = option && option->Value.isEmpty();
    if (!option || (isSwitch && hasValue)) {
      error = SvFormat("unknown option \"%s\"", {args.at(i)});
      return false;
    }
    if (!isSwitch && !hasValue) {
      if (i + 1 >= args.size()) {
        error = SvFormat("the option \"%s\" needs a value", {option->Name});
        return false;
      }
      // The next word is taken as the value even when it starts with "-", so "--dir --x" sets the
      // dir to "--x".
      value = args.at(++i);
    }
    // Recorded by long name, whichever form was typed, because a command lists its options by
    // Name. Take has already run by the time an option is refused as not applying.
    given << option->Name;
    if (!option->Take(value, error))
      return false;
  }
  if (positional.isEmpty()) {
    error = svTr("no command given");
    return false;
  }
  const QString name = positional.takeFirst();
  // No break, so of two commands with one name the later one is used.
  for (const TToolCommand& c : FCommands)
    if (c.Name == name)
      parsed.Command = &c;
  if (!parsed.Command) {
    error = SvFormat("unknown command \"%s\"", {name});
    return false;
  }
  for (const QString& g : given)
    if (!parsed.Command->Options.contains(g)) {
      error = SvFormat("the option \"%s\" does not apply to \"%s\"", {g, name});
      return false;
    }
  // Check sees only the operands after the command name.
  if (parsed.Command->Check)
    error = parsed.Command->Check(positional);
  parsed.Operands = positional;
  return error.isEmpty();
}

QString TToolCommandLine::Help() const
{
  QString text = FUsage + QStringLiteral("\n\n") + svTr("Commands:") + QLatin1Char('\n');
  for (const TToolCommand& c : FCommands)
    text += HelpEntry(c.Name + QLatin1Char(' ') + c.Operands, c.Help, kCommandColumn);
  text += QLatin1Char('\n') + svTr("Options:") + QLatin1Char('\n');
  for (const TToolOption& o : FOptions) {
    QString label = o.Short.isEmpty() ? o.Name : o.Short + QStringLiteral(", ") + o.Name;
    if (!o.Value.isEmpty())
      label += QLatin1Char(' ') + o.Value;
    text += HelpEntry(label, o.Help, kOptionColumn);
  }
  text += HelpEntry(QStringLiteral("-h, --help"), svTr("this text"), kOptionColumn);
  return text + QLatin1Char('\n') + FFooter;
}

int TToolCommandLine::Run(const QStringList& args, FILE* out, FILE* err) const
{
  TToolArgs parsed;
  QString error;
  if (!Parse(args, parsed, error)) {
    PrintText(err, FTool + QStringLiteral(": ") + error + QLatin1Char('\n') +
                     SvFormat("Try \"%s --help\".", {FTool}) + QLatin1Char('\n'));
    return teUsage;
  }
  if (parsed.Help) {
    PrintText(out, Help());
    return teOk;
  }
  return parsed.Command->Run(parsed.Operands);
}

bool ChoiceOption(const QString& text, const QStringList& choices, int& index)
{
  // Only `text` is lowered, so a choice written with capitals never matches.
  index = int(choices.indexOf(text.toLower()));
  return index >= 0;
}

bool IntOption(const QString& text, int low, int high, int& value)
{
  bool ok = false;
  // `value` is set even when false is returned: 0 for text that is not a number, else the number
  // out of range.
  value = text.toInt(&ok);
  return ok && value >= low && value <= high;
}
