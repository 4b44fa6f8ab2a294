#pragma once
// The command line of a tool with subcommands ("svfile unpack -d DIR FILE..."). Every option and
// every subcommand is declared once; the parser, the check of which subcommand takes which option
// and the help text all read these declarations.
//
// A word that starts with "-" is an option ("-" alone is an operand), and "--" ends the options.
// A long option takes its value from the next word or after "=". Options and operands may come in
// any order; the first operand names the subcommand. A repeated option is taken again.

#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <vector>

enum TToolExit {
  teOk = 0,
  teFailed = 1,
  teUsage = 2,
  teSkipped = 3,  // nothing failed, but not every file was done (a destination that is kept)
  teSignal = 128, // plus the signal's number: a signal stopped the run (130 for Ctrl-C)
};

// The whole number `text` names, when it lies in [low, high].
bool IntOption(const QString& text, int low, int high, int& value);
// The index in `choices` of `text`, without regard to case; false when it is none of them.
bool ChoiceOption(const QString& text, const QStringList& choices, int& index);

struct TToolOption {
  QString Name;  // "--dir"
  QString Short; // "-d", or empty
  QString Value; // the value as the help names it ("DIR"); empty for a switch
  QString Help;  // translated; the help indents its second and later lines below the first
  // Takes the value (empty for a switch); false with `error` set for a value that is refused.
  std::function<bool(const QString& value, QString& error)> Take;
};

struct TToolCommand {
  QString Name;        // "unpack"
  QString Operands;    // "FILE..."
  QString Help;        // translated, as TToolOption::Help
  QStringList Options; // the options it takes, by Name
  // After every option was taken: why the command line does not fit, empty when it does.
  std::function<QString(const QStringList& operands)> Check;
  // Runs the command; returns the exit code (TToolExit).
  std::function<int(const QStringList& operands)> Run;
};

struct TToolArgs {
  bool Help = false;
  const TToolCommand* Command = nullptr;
  QStringList Operands;
};

class TToolCommandLine {
public:
  // `tool` starts every message. `usage` is the first line of the help and `footer` its end.
  // A tool that reads passwords names the environment variable it takes them from: options that
  // look like a password are then refused with a pointer to the safe ways.
  TToolCommandLine(QString tool, QString usage, QString footer, QString passwordVariable = QString());

  void Add(TToolOption option);
  void Add(TToolCommand command);

  // Parses the arguments after the program name. False with `error` set on a usage error;
  // "-h" or "--help" ends parsing with `parsed.Help` set.
  bool Parse(const QStringList& args, TToolArgs& parsed, QString& error) const;
  QString Help() const;
  // Parses, then prints the help to `out`, a usage error to `err`, or runs the command.
  int Run(const QStringList& args, FILE* out, FILE* err) const;

private:
  const TToolOption* Find(const QString& name) const;
  bool LooksLikePassword(const QString& name) const;

  QString FTool;
  QString FUsage;
  QString FFooter;
  QString FPasswordVariable;
  std::vector<TToolOption> FOptions;
  std::vector<TToolCommand> FCommands;
};
