#pragma once
// The catalogues of a command-line tool: found beside the program in a build tree and below the
// installation's data folder once installed (ProgramDataDir), in the user's language.

#include <QString>
#include <QStringList>

// `domain` answers first, then each of `more`. Call once the application object exists.
void InitToolLanguage(const QString& domain, const QStringList& more = {});
