#include "tools/svtask/SvTaskTool.h"

#include "foundation/LangUtils.h"
#include "taskscheduler/NextRun.h"
#include "taskscheduler/TaskXmlReader.h"
#include "tools/common/ToolCommandLine.h"
#include "tools/common/ToolOutput.h"

#include <QDateTime>
#include <QTimeZone>

#include <climits>

namespace {

const QString kFromOption = QStringLiteral("--from");
const QString kCountOption = QStringLiteral("--count");
constexpr int kDefaultCount = 10;

class TSvTask {
public:
  TSvTask(FILE* out, FILE* err);
  TSvTask(const TSvTask&) = delete;
  TSvTask& operator=(const TSvTask&) = delete;
  int Run(const QStringList& args) const { return FCommandLine.Run(args, FOut, FErr); }

private:
  int Next(const QString& file) const;

  FILE* FOut;
  FILE* FErr;
  TToolCommandLine FCommandLine;
  // The zone of TZ, or of the system when TZ is not set.
  QTimeZone FZone = QTimeZone::systemTimeZone();
  TTaskTime FFrom; // null: now
  int FCount = kDefaultCount;
};

TSvTask::TSvTask(FILE* out, FILE* err)
  : FOut(out), FErr(err), FCommandLine(QStringLiteral("svtask"), svTr("Usage: svtask COMMAND [OPTIONS] FILE"),
                                       svTr("Times are shown in the time zone of the variable TZ.\n"
                                            "Exit status:\n"
                                            "  0      done\n"
                                            "  1      the task or the service failed\n"
                                            "  2      usage error, or a file that cannot be read or is no valid\n"
                                            "         task definition\n"))
{
  FCommandLine.Add({kFromOption, QString(), QStringLiteral("ISO-8601"),
                    svTr("next: the times after this one (default: now), such as\n"
                         "2027-03-28T02:30:00 in the zone of TZ or 2027-03-28T02:30:00+01:00"),
                    [this](const QString& v, QString& error) {
                      if (!XmlTimeToTaskTime(v, FFrom) || FFrom.IsNull())
                        error = SvFormat("--from takes a date and time such as 2027-03-28T02:30:00, not \"%s\"", {v});
                      return error.isEmpty();
                    }});
  FCommandLine.Add({kCountOption, QString(), QStringLiteral("N"), svTr("next: how many times (default 10)"),
                    [this](const QString& v, QString& error) {
                      if (!IntOption(v, 1, INT_MAX, FCount))
                        error = SvFormat("--count takes a number from 1 up, not \"%s\"", {v});
                      return error.isEmpty();
                    }});
  FCommandLine.Add(
    {QStringLiteral("next"),
     QStringLiteral("FILE.xml"),
     svTr("the next start times of the task's time-based triggers,\n"
          "one a line with the UTC offset; a random delay is not added"),
     {kFromOption, kCountOption},
     [](const QStringList& operands) { return operands.size() == 1 ? QString() : svTr("next takes one task file"); },
     [this](const QStringList& operands) { return Next(operands.first()); }});
}

int TSvTask::Next(const QString& file) const
{
  TTaskSchedule schedule;
  QString error;
  if (!ReadTaskScheduleFile(file, schedule, error)) {
    PrintText(FErr, QStringLiteral("svtask: ") + error + QLatin1Char('\n'));
    return teUsage;
  }
  const QDateTime from = FFrom.IsNull() ? QDateTime::currentDateTimeUtc() : TaskTimeInstant(FFrom, FZone);
  QString lines;
  for (const QDateTime& t : NextRuns(schedule, from, FZone, FCount))
    lines += IsoWithOffset(t, FZone) + QLatin1Char('\n');
  PrintText(FOut, lines);
  return teOk;
}

} // namespace

int RunSvTask(const QStringList& args, FILE* out, FILE* err)
{
  TSvTask svtask(out, err);
  return svtask.Run(args);
}
