#pragma once
// Help is a folder of HTML pages in the program's data folder (beside the executables in the
// build tree); a topic is a page and an anchor
// ("sv-restore.html#zip"). A translation may name its own folder ("help/de").

#include <QString>
#include <QUrl>
#include <functional>

class QObject;

// The folder of the help pages: the translated folder name when that folder exists, else
// "help" in the data folder (TSuiteLocations::DataDir).
QString HelpFolder(const QString& dataDir);
// The page of a topic (index.html without one); an empty URL when the page is missing.
QUrl HelpUrl(const QString& helpFolder, const QString& topic);
// The file to hand to the opener for `url`: the page itself, or for a URL with an anchor a
// small page in `forwardDir` that forwards to it, since openers pass the browser a file path
// and lose the anchor. Empty, with the cause in `error`, when that page cannot be written.
QString HelpOpenTarget(const QUrl& url, const QString& forwardDir, QString* error = nullptr);

// Opens `file` with the program the desktop associates with it, through `opener` (xdg-open when
// empty). `failed` receives the reason when the opener is missing or cannot start, or reports a
// failure within the first seconds (later the file counts as shown). Nothing is called after
// `context` is gone.
void OpenWithDesktop(const QString& file, QObject* context, const std::function<void(const QString& reason)>& failed,
                     const QString& opener = QString());

// Opens the page of `topic` in the user's browser through `opener` (xdg-open when empty).
// `failed` receives the reason when there is no page, the opener is missing or cannot start,
// or it reports a failure within the first seconds (later the page counts as shown); the
// caller then shows "Help is not available on this system!". Nothing is called after
// `context` is gone.
void ShowHelp(const QString& dataDir, const QString& topic, QObject* context,
              const std::function<void(const QString& reason)>& failed, const QString& opener = QString());
