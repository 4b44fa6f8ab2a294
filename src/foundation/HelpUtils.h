#pragma once
// Help is a folder of HTML pages beside the executables; a topic is a page and an anchor
// ("sv-restore.html#zip"). A translation may name its own folder ("help/de").

#include <QString>
#include <QUrl>

// The folder of the help pages: the translated folder name when that folder exists, else
// "help" in ProgramDir.
QString HelpFolder(const QString& programDir);
// The page of a topic (index.html without one); an empty URL when the page is missing.
QUrl HelpUrl(const QString& helpFolder, const QString& topic);
// Opens the page in the user's browser; false when there is no page or no way to open it,
// and the caller shows "Help is not available on this system!".
bool ShowHelp(const QString& programDir, const QString& topic);
