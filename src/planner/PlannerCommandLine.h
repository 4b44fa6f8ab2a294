#pragma once
// The planner's command lines: its own (a schedule name and options, of which those it does
// not know go on to the main backup program) and those it gives the main backup program.
// Command lines are lists of words (argv); CommandLineText is their text form for tasks,
// display and tests, which SplitArguments reads back into the same words.

#include <QString>
#include <QStringList>

struct TPlannerArgs {
  QString SchedName; // the last word that is no option, empty when none
  QString Ini;       // value of "ini", empty when not given
  bool HasIni = false;
  int Wait = 5;             // seconds information messages stay ("delay")
  bool Interactive = false; // a repeated run on one day asks
  bool Dark = false;
  QStringList OtherOptions; // unknown options, whole words in the order given
};

// True for "/name", "-name" or "--name", each with an optional ":value", where the name, up to
// the first ":", is letters only: "/home/ann/x.buj" is a file.
bool IsOptionWord(const QString& word);
TPlannerArgs ReadPlannerArgs(const QStringList& args);

enum class TBackupMode { Full, Differential, Incremental };
// The names of a backup mode: the value of the option "mode" ("full", …), the letter that ends
// its run folder's name, and its text for people (untranslated; svTr translates it).
struct TBackupModeNames {
  const char* Word;
  char Letter;
  const char* Text;
};
const TBackupModeNames& ModeNames(TBackupMode mode);

// "/name" or "/name:value" as one word.
QString OptionWord(const QString& name);
QString OptionWord(const QString& name, const QString& value);

// "/hide", "/logmode:1" and, when the planner was given a settings file of its own, "/ini:<file>".
QStringList DefaultOptions(const QString& altIni);
// A schedule run: the task file, "startapp", "mode", "backupdir", "force", then `options`.
QStringList ScheduleRunWords(const QString& task, TBackupMode mode, const QString& backupDir,
                             const QStringList& options);
// Editing a task file: the task file, "startapp", "edit".
QStringList EditTaskWords(const QString& task);
// The program and the words as one line, each quoted as QuotedArgument quotes.
QString CommandLineText(const QString& program, const QStringList& words);
