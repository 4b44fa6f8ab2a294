#include "HelpUtils.h"

#include "LangUtils.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

QString HelpFolder(const QString& programDir)
{
  // Translators may give the folder of their language's pages, e.g. "help/de".
  const QString translated = programDir + svTr("help");
  if (QFileInfo(translated).isDir())
    return translated;
  return programDir + QStringLiteral("help");
}

QUrl HelpUrl(const QString& helpFolder, const QString& topic)
{
  const QString page = topic.isEmpty() ? QStringLiteral("index.html") : topic.section(QLatin1Char('#'), 0, 0);
  const QString anchor = topic.section(QLatin1Char('#'), 1);
  // A topic names a page of the folder, never a path elsewhere.
  if (page.contains(QLatin1Char('/')) || page.contains(QLatin1Char('\\')) || page.startsWith(QLatin1Char('.')))
    return QUrl();
  const QFileInfo fi(helpFolder + QLatin1Char('/') + page);
  if (!fi.isFile())
    return QUrl();
  QUrl url = QUrl::fromLocalFile(fi.absoluteFilePath());
  if (!anchor.isEmpty())
    url.setFragment(anchor);
  return url;
}

bool ShowHelp(const QString& programDir, const QString& topic)
{
  const QUrl url = HelpUrl(HelpFolder(programDir), topic);
  if (url.isEmpty())
    return false;
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  return !opener.isEmpty() && QProcess::startDetached(opener, {url.toString()});
}
