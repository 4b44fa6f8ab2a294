#pragma once
// The entry point shared by the three programs.

#include "foundation/CommandLine.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

struct TProgramDescription {
  QString InternalName;          // window titles, log header, "Program" of the settings file
  QString Description;           // what the program does (translated): usage text, desktop entry
  QList<TProgramOption> Options; // the program's own command-line options, in their test order
  QString Arguments;             // what follows the options in the usage text, e.g. "[file …]"
};

// The names the desktop knows the program by: the application (and window class) name is the
// executable's and the desktop entry is named after the program; task bars show the entry's name.
void SetProgramNames(const TProgramDescription& program);

// Runs the start-up (locations, suite configuration, language), creates the main window and
// runs the message loop until it closes. Returns the exit code. "--help", "--version" and
// unknown options are answered on the terminal without a window.
int RunSuiteProgram(int& argc, char** argv, const TProgramDescription& program,
                    const std::function<std::unique_ptr<QWidget>()>& createMainForm);

// Runs the start-up and then `work` without a main window, for programs that do one job and
// end. With `gui` a QApplication is made (for message dialogs), otherwise only a
// QCoreApplication: no GUI platform is needed at all. `startArgs` are the arguments the
// start-up reads ("lang", "ini", "portable"). Returns what `work` returns.
int RunSuiteJob(int& argc, char** argv, const TProgramDescription& program, const QStringList& startArgs, bool gui,
                const std::function<int()>& work);
