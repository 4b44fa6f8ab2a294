/*
 * Formats planner events as one-line texts and writes them either to the system log through syslog
 * or appended to a named file. MakeEventLog picks between the two from an environment lookup it is
 * handed. Both outputs use EventLine, so an event reads the same in either place.
 */
#include "planner/EventLog.h"

#include <QDateTime>
#include <QFile>

#include <syslog.h>

QString EventLine(const TPlannerEvent& event)
{
  QString message = event.Message;
  message.replace(QLatin1Char('\n'), QLatin1String(" / "));
  // The id is eight zero-padded hex digits, so Id 255 gives "0x000000ff"; the final two-argument
  // arg fills %5 and %6 together.
  return QStringLiteral("%1 %2 %3 0x%4 %5 : %6")
    .arg(kEventSource)
    .arg(kEventCategory)
    .arg(event.Type == TEventType::Error ? QLatin1String("Error") : QLatin1String("Information"))
    .arg(event.Id, 8, 16, QLatin1Char('0'))
    .arg(event.Texts.join(QLatin1String(" | ")), message);
}

TSyslogEventLog::TSyslogEventLog()
{
  // syslog keeps the pointer: the identifier must outlive the log.
  static const QByteArray ident = kEventSource.toUtf8();
  ::openlog(ident.constData(), LOG_PID, LOG_USER);
}

TSyslogEventLog::~TSyslogEventLog()
{
  ::closelog();
}

void TSyslogEventLog::Write(const TPlannerEvent& event)
{
  ::syslog(event.Type == TEventType::Error ? LOG_ERR : LOG_INFO, "%s", EventLine(event).toUtf8().constData());
}

void TFileEventLog::Write(const TPlannerEvent& event)
{
  QFile f(FFileName);
  if (!f.open(QIODevice::Append | QIODevice::Text))
    return;
  // The file is opened for each event and closed when f leaves scope.
  f.write((QDateTime::currentDateTime().toString(Qt::ISODate) + QLatin1Char(' ') + EventLine(event) + QLatin1Char('\n'))
            .toUtf8());
}

std::unique_ptr<IEventLog> MakeEventLog(const std::function<QByteArray(const char*)>& getenv)
{
  // An empty value counts as unset and falls back to syslog.
  const QByteArray file = getenv(kEventLogFileVariable);
  if (!file.isEmpty())
    return std::make_unique<TFileEventLog>(QFile::decodeName(file));
  return std::make_unique<TSyslogEventLog>();
}
