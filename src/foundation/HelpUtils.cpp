/*
 * Finds help pages, turns a topic into a file URL and hands it to a desktop opener. ShowHelp
 * chains the steps: HelpFolder, HelpUrl, then for a URL with an anchor HelpOpenTarget writes a
 * forwarding page into this process's temporary folder, and OpenWithDesktop starts the opener.
 * Each failure reaches the caller's `failed` callback, at once or later from the process's
 * signals.
 */
#include "foundation/HelpUtils.h"

#include "foundation/LangUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <memory>

namespace {
// An opener that fails does so at once (no handler, no file); one still running after this
// time has started the program, whose exit code says nothing about the opening.
constexpr qint64 kOpenerVerdictMs = 10000;

// Forwarding pages live in a folder of this process, readable by this user only, and go with it.
QString ForwardFolder(QString* error)
{
  // Static, so one folder is made on first use, reused by later calls and removed at process exit;
  // a failed creation is not retried.
  static QTemporaryDir dir(QDir(QDir::tempPath()).filePath(QStringLiteral("SvHelp-XXXXXX")));
  if (!dir.isValid() && error)
    *error = dir.errorString();
  return dir.isValid() ? dir.path() : QString();
}
} // namespace

QString HelpFolder(const QString& dataDir)
{
  // Translators may give the folder of their language's pages, e.g. "help/de".
  const QString translated = dataDir + svTr("help");
  if (QFileInfo(translated).isDir())
    return translated;
  return dataDir + QStringLiteral("help");
}

QUrl HelpUrl(const QString& helpFolder, const QString& topic)
{
  // "sv-restore.html#zip" gives page "sv-restore.html" and anchor "zip"; "#zip" gives an empty
  // page, which is no file and so yields an empty URL.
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

QString HelpOpenTarget(const QUrl& url, const QString& forwardDir, QString* error)
{
  if (!url.hasFragment())
    return url.toLocalFile();
  QTemporaryFile page(QDir(forwardDir).filePath(QStringLiteral("topic-XXXXXX.html")));
  // The page must outlive this object, since the opener reads it after the return; the temporary
  // folder removes it at exit.
  page.setAutoRemove(false);
  // Fully encoded, the address holds no quote or angle bracket; escaped all the same.
  const QString address = url.toString(QUrl::FullyEncoded).toHtmlEscaped();
  const QByteArray html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n"
                                         "<meta http-equiv=\"refresh\" content=\"0; url=%1\">\n"
                                         "<title>%2</title></head>\n<body><p><a href=\"%1\">%2</a></p></body></html>\n")
                            .arg(address, svTr("Program help").toHtmlEscaped())
                            .toUtf8();
  if (!page.open() || page.write(html) != html.size() || !page.flush()) {
    if (error)
      *error = page.errorString();
    // A partly written page is removed rather than opened.
    page.remove();
    return QString();
  }
  return page.fileName();
}

void OpenWithDesktop(const QString& file, QObject* context, const std::function<void(const QString& reason)>& failed,
                     const QString& opener)
{
  const QString program = opener.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("xdg-open")) : opener;
  auto* process = new QProcess(context);
  // An unfound opener is still started by name so the failure arrives through errorOccurred as
  // FailedToStart.
  process->setProgram(program.isEmpty() ? QStringLiteral("xdg-open") : program);
  process->setArguments({file});
  process->setStandardInputFile(QProcess::nullDevice());
  // Standard error stays a pipe so the finished handler can quote the opener's first line of
  // complaint.
  process->setStandardOutputFile(QProcess::nullDevice());
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  // Using `context` as receiver disconnects both handlers when it is destroyed; the process is its
  // child as well.
  QObject::connect(process, &QProcess::errorOccurred, context, [process, failed](QProcess::ProcessError e) {
    // Other errors, such as a crash, also end in finished and are reported there.
    if (e != QProcess::FailedToStart)
      return;
    failed(SvFormat("\"%s\" could not be started: %s", {process->program(), process->errorString()}));
    process->deleteLater();
  });
  QObject::connect(process, &QProcess::finished, context,
                   [process, failed, clock](int code, QProcess::ExitStatus status) {
                     const QString output = QString::fromLocal8Bit(process->readAllStandardError()).trimmed();
                     process->deleteLater();
                     // Example: an opener exiting with code 3 after 200 ms and no output is
                     // reported as "exit code 3"; after 10 s nothing is reported.
                     if ((status == QProcess::NormalExit && code == 0) || clock->elapsed() > kOpenerVerdictMs)
                       return;
                     const QString cause =
                       output.isEmpty() ? SvFormat("exit code %d", {code}) : output.section(QLatin1Char('\n'), 0, 0);
                     failed(SvFormat("\"%s\" reported a failure: %s", {process->program(), cause}));
                   });
  process->start();
}

void ShowHelp(const QString& dataDir, const QString& topic, QObject* context,
              const std::function<void(const QString& reason)>& failed, const QString& opener)
{
  const QUrl url = HelpUrl(HelpFolder(dataDir), topic);
  if (url.isEmpty()) {
    failed(SvFormat("The help page \"%s\" was not found in \"%s\".",
                    {topic.isEmpty() ? QStringLiteral("index.html") : topic.section(QLatin1Char('#'), 0, 0),
                     QDir::toNativeSeparators(HelpFolder(dataDir))}));
    return;
  }
  // Checked before any forwarding page is written, so a missing opener leaves no file behind.
  const QString program = opener.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("xdg-open")) : opener;
  if (program.isEmpty()) {
    failed(svTr("No program to open web pages was found (xdg-open)."));
    return;
  }
  QString error;
  const QString target = url.hasFragment() ? HelpOpenTarget(url, ForwardFolder(&error), &error) : url.toLocalFile();
  if (target.isEmpty()) {
    failed(error);
    return;
  }
  OpenWithDesktop(target, context, failed, program);
}
