// Task definitions from arbitrary bytes: the reader either refuses them with a message or gives
// a schedule, and the next start times of that schedule are ascending, after the instant asked
// for, each once, and no more than asked for.

#include "taskscheduler/NextRun.h"
#include "taskscheduler/TaskXmlReader.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  TTaskSchedule schedule;
  QString error;
  const QByteArray xml(reinterpret_cast<const char*>(data), qsizetype(size));
  if (!ReadTaskSchedule(xml, QStringLiteral("fuzz.xml"), schedule, error)) {
    if (error.isEmpty() || error.contains(QLatin1Char('\n')))
      abort();
    return 0;
  }
  static const QTimeZone zone("Europe/Berlin");
  const QDateTime after = QDateTime::fromSecsSinceEpoch(1806278400, Qt::UTC); // 2027-03-28 00:00 UTC
  constexpr int kCount = 5;
  const QList<QDateTime> runs = NextRuns(schedule, after, zone, kCount);
  if (runs.size() > kCount)
    abort();
  QDateTime previous = after;
  for (const QDateTime& t : runs) {
    if (!(t > previous))
      abort();
    previous = t;
  }
  return 0;
}
