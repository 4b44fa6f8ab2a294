#include "taskscheduler/TaskXmlReader.h"

#include "foundation/LangUtils.h"

#include <QFile>
#include <QXmlStreamReader>

#include <cerrno>
#include <cstring>

namespace {

const char* const kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

// A value as a message quotes it: on one line, control characters written as escapes, and a
// long value cut, so a damaged file cannot break the message apart or flood it.
QString Shown(const QString& value)
{
  constexpr qsizetype kMaxShown = 60;
  QString out;
  for (const QChar c : value.left(kMaxShown)) {
    if (c == QLatin1Char('\n'))
      out += QStringLiteral("\\n");
    else if (c.unicode() < 0x20 || c.unicode() == 0x7F)
      out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    else
      out += c;
  }
  return value.size() > kMaxShown ? out + QStringLiteral("...") : out;
}

// A failure deep inside the document, carried out to the one place that words the message.
struct TXmlFault {
  qint64 Line;
  QString Element;
  QString Cause;
};

class TScheduleReader {
public:
  explicit TScheduleReader(const QByteArray& xml) : FXml(xml) {}
  void Read(TTaskSchedule& schedule);
  const QXmlStreamReader& Xml() const { return FXml; }

private:
  [[noreturn]] void Fail(const QString& cause) const
  {
    throw TXmlFault{FXml.lineNumber(), FXml.name().toString(), cause};
  }
  QString Name() const { return FXml.name().toString(); }
  // The text of the current leaf element, which is then passed.
  QString Text();
  bool Flag();
  int64_t Duration();
  TTaskTime Time();
  int Positive(int high) { return Positive(Text(), high); }
  int Positive(const QString& text, int high) const;
  // A day of the month or a week of a month: a number up to `high`, or "Last".
  uint32_t NumberOrLast(int high, uint32_t last);
  // The names of the empty elements inside the current one, as a mask of `names` (bit i for
  // names[i]).
  template <size_t N>
  uint32_t NamedBits(const char* const (&names)[N]);
  void ReadTriggers(std::vector<TTaskTrigger>& triggers);
  void ReadTrigger(TTaskTrigger& t, bool calendar);
  void ReadRepetition(TTaskTrigger& t);
  void ReadSchedule(TTaskTrigger& t);
  void ReadSettings(TTaskSchedule& schedule);
  void Skip() { FXml.skipCurrentElement(); }

  QXmlStreamReader FXml;
};

QString TScheduleReader::Text()
{
  const qint64 line = FXml.lineNumber();
  const QString element = Name();
  const QString t = FXml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
  if (FXml.hasError())
    throw TXmlFault{line, element, svTr("holds elements where a value belongs")};
  return t.trimmed();
}

bool TScheduleReader::Flag()
{
  const QString t = Text();
  if (t == QLatin1String("true") || t == QLatin1String("1"))
    return true;
  if (t == QLatin1String("false") || t == QLatin1String("0"))
    return false;
  Fail(SvFormat("\"%s\" is neither true nor false", {Shown(t)}));
}

int64_t TScheduleReader::Duration()
{
  const QString t = Text();
  int64_t s = 0;
  if (!XmlDurationToSeconds(t, s))
    Fail(SvFormat("\"%s\" is no duration (such as PT1H30M or P1DT12H)", {Shown(t)}));
  return s;
}

TTaskTime TScheduleReader::Time()
{
  const QString t = Text();
  TTaskTime time;
  if (!XmlTimeToTaskTime(t, time))
    Fail(SvFormat("\"%s\" is no date and time (such as 2027-03-28T02:30:00)", {Shown(t)}));
  return time;
}

int TScheduleReader::Positive(const QString& t, int high) const
{
  bool ok = false;
  const int v = t.toInt(&ok);
  if (!ok || v < 1 || v > high)
    Fail(SvFormat("\"%s\" is no number from 1 to %d", {Shown(t), high}));
  return v;
}

uint32_t TScheduleReader::NumberOrLast(int high, uint32_t last)
{
  const QString t = Text();
  return t == QLatin1String("Last") ? last : 1u << (Positive(t, high) - 1);
}

template <size_t N>
uint32_t TScheduleReader::NamedBits(const char* const (&names)[N])
{
  uint32_t mask = 0;
  while (FXml.readNextStartElement()) {
    size_t i = 0;
    while (i < N && FXml.name() != QLatin1String(names[i]))
      ++i;
    if (i == N)
      Fail(svTr("unknown name"));
    mask |= 1u << i;
    Skip();
  }
  return mask;
}

void TScheduleReader::Read(TTaskSchedule& schedule)
{
  if (!FXml.readNextStartElement())
    return;
  if (FXml.name() != QLatin1String("Task"))
    Fail(svTr("not a task definition"));
  while (FXml.readNextStartElement()) {
    if (FXml.name() == QLatin1String("Triggers"))
      ReadTriggers(schedule.Triggers);
    else if (FXml.name() == QLatin1String("Settings"))
      ReadSettings(schedule);
    else
      Skip();
  }
}

void TScheduleReader::ReadSettings(TTaskSchedule& schedule)
{
  while (FXml.readNextStartElement()) {
    if (FXml.name() == QLatin1String("Enabled"))
      schedule.Enabled = Flag();
    else
      Skip();
  }
}

void TScheduleReader::ReadTriggers(std::vector<TTaskTrigger>& triggers)
{
  static const struct {
    const char* Element;
    TWinTaskTriggerType Type;
  } kKinds[] = {{"TimeTrigger", TWinTaskTriggerType::ttTime},
                {"CalendarTrigger", TWinTaskTriggerType::ttDaily}, // the schedule inside decides
                {"BootTrigger", TWinTaskTriggerType::ttBoot},
                {"LogonTrigger", TWinTaskTriggerType::ttLogon},
                {"IdleTrigger", TWinTaskTriggerType::ttIdle},
                {"RegistrationTrigger", TWinTaskTriggerType::ttRegistration},
                {"EventTrigger", TWinTaskTriggerType::ttEvent},
                {"SessionStateChangeTrigger", TWinTaskTriggerType::ttSessionStateChange}};
  while (FXml.readNextStartElement()) {
    TTaskTrigger t;
    t.Type = TWinTaskTriggerType::ttCustom;
    bool calendar = false;
    for (const auto& k : kKinds) {
      if (FXml.name() == QLatin1String(k.Element)) {
        t.Type = k.Type;
        calendar = k.Type == TWinTaskTriggerType::ttDaily;
      }
    }
    const qint64 line = FXml.lineNumber();
    const QString element = Name();
    t.Id = FXml.attributes().value(QLatin1String("id")).toString();
    ReadTrigger(t, calendar);
    if (IsTimeBased(t.Type) && t.StartBoundary.IsNull())
      throw TXmlFault{line, element, svTr("has no start boundary")};
    const bool byWeekday = t.Type == TWinTaskTriggerType::ttWeekly || t.Type == TWinTaskTriggerType::ttMonthlyDow;
    if (byWeekday && t.DaysOfWeek == 0)
      throw TXmlFault{line, element, svTr("names no day of the week")};
    if (t.Type == TWinTaskTriggerType::ttMonthly && t.DaysOfMonth == 0)
      throw TXmlFault{line, element, svTr("names no day of the month")};
    if (t.Type == TWinTaskTriggerType::ttMonthlyDow && t.WeeksOfMonth == 0)
      throw TXmlFault{line, element, svTr("names no week of the month")};
    // A monthly schedule without months runs in every month.
    if ((t.Type == TWinTaskTriggerType::ttMonthly || t.Type == TWinTaskTriggerType::ttMonthlyDow) &&
        t.MonthsOfYear == 0)
      t.MonthsOfYear = 0xFFF;
    triggers.push_back(t);
  }
}

void TScheduleReader::ReadTrigger(TTaskTrigger& t, bool calendar)
{
  bool scheduled = false;
  const qint64 line = FXml.lineNumber();
  const QString element = Name();
  while (FXml.readNextStartElement()) {
    const QStringView n = FXml.name();
    if (n == QLatin1String("Enabled"))
      t.Enabled = Flag();
    else if (n == QLatin1String("StartBoundary"))
      t.StartBoundary = Time();
    else if (n == QLatin1String("EndBoundary"))
      t.EndBoundary = Time();
    else if (n == QLatin1String("ExecutionTimeLimit"))
      t.ExecutionTimeLimit = Duration();
    else if (n == QLatin1String("RandomDelay"))
      t.RandomDelay = Duration();
    else if (n == QLatin1String("Delay"))
      t.Delay = Duration();
    else if (n == QLatin1String("UserId"))
      t.UserId = Text();
    else if (n == QLatin1String("Repetition"))
      ReadRepetition(t);
    else if (calendar && n.startsWith(QLatin1String("ScheduleBy"))) {
      ReadSchedule(t);
      scheduled = true;
    } else
      Skip();
  }
  if (calendar && !scheduled)
    throw TXmlFault{line, element, svTr("has no schedule (by day, week or month)")};
}

void TScheduleReader::ReadRepetition(TTaskTrigger& t)
{
  while (FXml.readNextStartElement()) {
    if (FXml.name() == QLatin1String("Interval"))
      t.RepetitionInterval = Duration();
    else if (FXml.name() == QLatin1String("Duration"))
      t.RepetitionDuration = Duration();
    else if (FXml.name() == QLatin1String("StopAtDurationEnd"))
      t.StopAtDurationEnd = Flag();
    else
      Skip();
  }
}

void TScheduleReader::ReadSchedule(TTaskTrigger& t)
{
  const QStringView kind = FXml.name();
  if (kind == QLatin1String("ScheduleByDay"))
    t.Type = TWinTaskTriggerType::ttDaily;
  else if (kind == QLatin1String("ScheduleByWeek"))
    t.Type = TWinTaskTriggerType::ttWeekly;
  else if (kind == QLatin1String("ScheduleByMonth"))
    t.Type = TWinTaskTriggerType::ttMonthly;
  else if (kind == QLatin1String("ScheduleByMonthDayOfWeek"))
    t.Type = TWinTaskTriggerType::ttMonthlyDow;
  else
    Fail(svTr("unknown schedule"));
  while (FXml.readNextStartElement()) {
    const QStringView n = FXml.name();
    if (n == QLatin1String("DaysInterval"))
      t.DaysInterval = Positive(365);
    else if (n == QLatin1String("WeeksInterval"))
      t.WeeksInterval = Positive(52);
    else if (n == QLatin1String("DaysOfWeek"))
      t.DaysOfWeek = NamedBits(kDayNames);
    else if (n == QLatin1String("Months"))
      t.MonthsOfYear = NamedBits(kMonthNames);
    else if (n == QLatin1String("DaysOfMonth")) {
      while (FXml.readNextStartElement()) {
        if (FXml.name() != QLatin1String("Day"))
          Fail(svTr("unknown name"));
        t.DaysOfMonth |= NumberOrLast(31, kLastDayOfMonth);
      }
    } else if (n == QLatin1String("Weeks")) {
      while (FXml.readNextStartElement()) {
        if (FXml.name() != QLatin1String("Week"))
          Fail(svTr("unknown name"));
        t.WeeksOfMonth |= NumberOrLast(4, kLastWeekOfMonth);
      }
    } else
      Skip();
  }
}

} // namespace

bool ReadTaskSchedule(const QByteArray& xml, const QString& file, TTaskSchedule& schedule, QString& error)
{
  schedule = TTaskSchedule();
  TScheduleReader reader(xml);
  try {
    reader.Read(schedule);
  } catch (const TXmlFault& f) {
    error = SvFormat("%s, line %d, <%s>: %s", {file, f.Line, f.Element, f.Cause});
    return false;
  }
  if (reader.Xml().hasError()) {
    error =
      SvFormat("%s, line %d: not well-formed XML: %s", {file, reader.Xml().lineNumber(), reader.Xml().errorString()});
    return false;
  }
  return true;
}

bool ReadTaskScheduleFile(const QString& file, TTaskSchedule& schedule, QString& error)
{
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) {
    error = SvFormat("%s: cannot be read: %s", {file, f.errorString()});
    return false;
  }
  return ReadTaskSchedule(f.readAll(), file, schedule, error);
}
