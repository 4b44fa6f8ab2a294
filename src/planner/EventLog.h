#pragma once
// Where the reports of quiet schedule runs go: the system log (read with journalctl, where the
// journal takes the system log in), or a file named by SV_EVENT_LOG_FILE, which tests and
// people without access to the system log can read.

#include "planner/ScheduleRun.h"

#include <functional>
#include <memory>

inline const char* const kEventLogFileVariable = "SV_EVENT_LOG_FILE";

// One line: "<source> <category> <Error|Information> 0x<id> <texts joined by " | "> : <message>",
// line breaks of the message written as " / ".
QString EventLine(const TPlannerEvent& event);

class TSyslogEventLog : public IEventLog {
public:
  TSyslogEventLog();
  ~TSyslogEventLog() override;
  void Write(const TPlannerEvent& event) override;
};

// Appends lines, each with the local time in front. A file that cannot be written loses the
// event; the run goes on.
class TFileEventLog : public IEventLog {
public:
  explicit TFileEventLog(const QString& fileName) : FFileName(fileName) {}
  void Write(const TPlannerEvent& event) override;

private:
  QString FFileName;
};

// The file of SV_EVENT_LOG_FILE when it is set and not empty, else the system log.
std::unique_ptr<IEventLog> MakeEventLog(const std::function<QByteArray(const char*)>& getenv);
