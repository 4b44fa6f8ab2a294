#pragma once
// The entry point shared by the three programs.

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

struct TProgramDescription {
  QString InternalName; // display name: window titles, log header, "Program" of the settings file
  QString Description;  // what the program does, for the version information
};

// Runs the start-up (locations, suite configuration, language), creates the main window and
// runs the message loop until it closes. Returns the exit code.
int RunSuiteProgram(int& argc, char** argv, const TProgramDescription& program,
                    const std::function<std::unique_ptr<QWidget>()>& createMainForm);
