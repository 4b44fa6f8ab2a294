/*
 * Parses a task definition's XML into a TTaskDefinition with a recursive-descent reader over one
 * QXmlStreamReader. Each Read… method starts on its element's start tag and loops over the
 * children with readNextStartElement, so it returns past its own end tag; known children fill the
 * model, and most others are kept whole as TXmlElement trees with passwords dropped. Bad values
 * throw TXmlFault, caught only in ReadTaskDefinition, which words the message with file, line and
 * element; malformed XML just ends the loops and is reported afterwards from the reader's error
 * state. The schedule readers parse the whole definition and return its schedule.
 */
#include "taskscheduler/TaskXmlReader.h"

#include "foundation/LangUtils.h"
#include "taskscheduler/TaskXmlNames.h"

#include <QFile>
#include <QXmlStreamReader>

#include <cerrno>
#include <cstring>

namespace {

// A value as a message quotes it: on one line, control characters written as escapes, and a
// long value cut, so a damaged file cannot break the message apart or flood it.
QString Shown(const QString& value)
{
  constexpr qsizetype kMaxShown = 60;
  QString out;
  // Only the first 60 characters are looked at: "a\tb" is shown as "a\x09b", and a newline as
  // "\n".
  for (const QChar c : value.left(kMaxShown)) {
    if (c == QLatin1Char('\n'))
      out += QStringLiteral("\\n");
    else if (c.unicode() < 0x20 || c.unicode() == 0x7F)
      out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    else
      out += c;
  }
  // The trailing "..." marks a value that was cut.
  return value.size() > kMaxShown ? out + QStringLiteral("...") : out;
}

// A failure deep inside the document, carried out to the one place that words the message.
struct TXmlFault {
  // Line and element are captured where the fault is found, since the reader has moved on by the
  // time the message is worded.
  qint64 Line;
  QString Element;
  QString Cause;
};

class TDefinitionReader {
public:
  explicit TDefinitionReader(const QByteArray& xml) : FXml(xml) {}
  void Read(TTaskDefinition& definition);
  // Past the task's element: anything but comments there makes the file no well-formed XML.
  void ReadToEnd()
  {
    // Runs the stream to its end so that an error after the root element is left in the reader's
    // state for ReadTaskDefinition to check.
    while (!FXml.atEnd())
      FXml.readNext();
  }
  const QXmlStreamReader& Xml() const { return FXml; }

private:
  [[noreturn]] void Fail(const QString& cause) const
  {
    // Reports the element the reader stands on now; callers that have already read past it throw a
    // TXmlFault with values saved earlier.
    throw TXmlFault{FXml.lineNumber(), FXml.name().toString(), cause};
  }
  QString Name() const { return FXml.name().toString(); }
  // The text of the current leaf element, which is then passed.
  QString Text();
  bool Flag();
  int64_t Duration() { return DurationOf(Text()); }
  int64_t DurationOf(const QString& text) const;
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
  void ReadRegistration(TTaskRegistration& r);
  void ReadPrincipals(TTaskPrincipal& p);
  void ReadSettings(TTaskSettings& s);
  void ReadIdleSettings(TTaskIdleSettings& s);
  void ReadActions(TTaskDefinition& d);
  // One of a fixed set of names (`names[i]` is value i); fails on any other.
  template <size_t N>
  int Choice(const char* const (&names)[N]);
  int Number(int low, int high);
  // The current element with everything inside it, which is then passed. A password is not
  // kept: it is dropped wherever it stands.
  TXmlElement Keep();
  void KeepInto(TXmlElements& kept);
  bool IsPassword() const { return FXml.name() == QLatin1String("Password"); }
  void Skip() { FXml.skipCurrentElement(); }

  QXmlStreamReader FXml;
};

QString TDefinitionReader::Text()
{
  // Line and name are taken before readElementText, which leaves the reader on the end tag.
  const qint64 line = FXml.lineNumber();
  const QString element = Name();
  // A child element inside sets the reader's error, which is turned into a fault; the text is
  // trimmed of surrounding whitespace.
  const QString t = FXml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
  if (FXml.hasError())
    throw TXmlFault{line, element, svTr("holds elements where a value belongs")};
  return t.trimmed();
}

bool TDefinitionReader::Flag()
{
  const QString t = Text();
  // Only the exact words true, 1, false and 0 are accepted; "True" or "yes" fail.
  if (t == QLatin1String("true") || t == QLatin1String("1"))
    return true;
  if (t == QLatin1String("false") || t == QLatin1String("0"))
    return false;
  Fail(SvFormat("\"%s\" is neither true nor false", {Shown(t)}));
}

int64_t TDefinitionReader::DurationOf(const QString& t) const
{
  int64_t s = 0;
  // An empty text reads as 0.
  if (!XmlDurationToSeconds(t, s))
    Fail(SvFormat("\"%s\" is no duration (such as PT1H30M or P1DT12H)", {Shown(t)}));
  return s;
}

TTaskTime TDefinitionReader::Time()
{
  const QString t = Text();
  TTaskTime time;
  // An empty text gives a null time rather than a fault; ReadTriggers checks afterwards for
  // time-based triggers that lack a start boundary.
  if (!XmlTimeToTaskTime(t, time))
    Fail(SvFormat("\"%s\" is no date and time (such as 2027-03-28T02:30:00)", {Shown(t)}));
  return time;
}

int TDefinitionReader::Positive(const QString& t, int high) const
{
  bool ok = false;
  const int v = t.toInt(&ok);
  // The range is 1 to high inclusive: "0", "32" for a day and text that is no integer all fail.
  if (!ok || v < 1 || v > high)
    Fail(SvFormat("\"%s\" is no number from 1 to %d", {Shown(t), high}));
  return v;
}

uint32_t TDefinitionReader::NumberOrLast(int high, uint32_t last)
{
  const QString t = Text();
  // Day 3 gives 1 << 2 = 4, day 31 gives bit 30, and "Last" gives the caller's bit,
  // kLastDayOfMonth or kLastWeekOfMonth.
  return t == QLatin1String("Last") ? last : 1u << (Positive(t, high) - 1);
}

template <size_t N>
uint32_t TDefinitionReader::NamedBits(const char* const (&names)[N])
{
  uint32_t mask = 0;
  // Every child must be one of the names, and its content is skipped. Monday and Friday among
  // kDayNames give bits 1 and 5, mask 34, which is dwMonday | dwFriday; a repeated name changes
  // nothing.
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

void TDefinitionReader::Read(TTaskDefinition& d)
{
  // A document without any element leaves the definition at its defaults; any stream error is then
  // reported by the caller.
  if (!FXml.readNextStartElement())
    return;
  // Any root but Task fails; the root's namespace is recorded, not checked.
  if (FXml.name() != QLatin1String("Task"))
    Fail(svTr("not a task definition"));
  d.NamespaceUri = FXml.namespaceUri().toString();
  const QString version = FXml.attributes().value(QLatin1String("version")).toString();
  // Without the attribute, or with it empty, Version keeps the default definition's value.
  if (!version.isEmpty())
    d.Version = version;
  // Sections may come in any order; a repeated one reads into the same part of the model again,
  // and anything unknown is kept whole in d.Unknown.
  while (FXml.readNextStartElement()) {
    const QStringView n = FXml.name();
    if (n == QLatin1String("RegistrationInfo"))
      ReadRegistration(d.Registration);
    else if (n == QLatin1String("Triggers"))
      ReadTriggers(d.Triggers);
    else if (n == QLatin1String("Settings"))
      ReadSettings(d.Settings);
    else if (n == QLatin1String("Principals"))
      ReadPrincipals(d.Principal);
    else if (n == QLatin1String("Actions"))
      ReadActions(d);
    else if (n == QLatin1String("Data"))
      d.Data = Text();
    else
      KeepInto(d.Unknown);
  }
}

TXmlElement TDefinitionReader::Keep()
{
  TXmlElement e;
  e.NamespaceUri = FXml.namespaceUri().toString();
  e.Name = Name();
  e.Attributes = FXml.attributes();
  // Entered on a start tag; children go through KeepInto and consume their own end tags, so the
  // first EndElement seen here is this element's own.
  while (!FXml.atEnd()) {
    switch (FXml.readNext()) {
    case QXmlStreamReader::StartElement:
      KeepInto(e.Children);
      break;
    case QXmlStreamReader::Characters:
      // Text arrives in pieces, including the whitespace between children.
      e.Text += FXml.text();
      break;
    case QXmlStreamReader::EndElement:
      if (!e.Children.empty())
        e.Text.clear(); // the layout between elements, not a value
      return e;
    default:
      break;
    }
  }
  // Reached only when the stream ends or fails first; the caller then finds the reader's error.
  return e;
}

void TDefinitionReader::KeepInto(TXmlElements& kept)
{
  // Because Keep recurses through here, a Password element is dropped at any depth of a kept tree.
  if (IsPassword())
    Skip();
  else
    kept.push_back(Keep());
}

template <size_t N>
int TDefinitionReader::Choice(const char* const (&names)[N])
{
  // The text must equal a name exactly and its index is the value, so RunLevel "HighestAvailable"
  // gives 1.
  const QString t = Text();
  for (size_t i = 0; i < N; ++i)
    if (t == QLatin1String(names[i]))
      return int(i);
  Fail(SvFormat("\"%s\" is no value this element takes", {Shown(t)}));
}

int TDefinitionReader::Number(int low, int high)
{
  const QString t = Text();
  bool ok = false;
  const int v = t.toInt(&ok);
  // Both bounds are inclusive: Priority takes 0 to 10, a restart Count 1 to 999.
  if (!ok || v < low || v > high)
    Fail(SvFormat("\"%s\" is no number from %d to %d", {Shown(t), low, high}));
  return v;
}

void TDefinitionReader::ReadRegistration(TTaskRegistration& r)
{
  while (FXml.readNextStartElement()) {
    const QStringView n = FXml.name();
    if (n == QLatin1String("Author"))
      r.Author = Text();
    else if (n == QLatin1String("Description"))
      r.Description = Text();
    else if (n == QLatin1String("Documentation"))
      r.Documentation = Text();
    else if (n == QLatin1String("URI"))
      r.Uri = Text();
    else if (n == QLatin1String("Source"))
      r.Source = Text();
    else if (n == QLatin1String("Version"))
      r.Version = Text();
    else if (n == QLatin1String("Date"))
      r.Date = Time();
    else
      KeepInto(r.Unknown);
  }
}

void TDefinitionReader::ReadPrincipals(TTaskPrincipal& p)
{
  // A task runs as one principal; further ones are not the model's.
  bool first = true;
  while (FXml.readNextStartElement()) {
    // Children other than the first Principal are skipped, not kept in any Unknown list.
    if (FXml.name() != QLatin1String("Principal") || !first) {
      Skip();
      continue;
    }
    first = false;
    p.Id = FXml.attributes().value(QLatin1String("id")).toString();
    while (FXml.readNextStartElement()) {
      const QStringView n = FXml.name();
      if (n == QLatin1String("UserId"))
        p.UserId = Text();
      else if (n == QLatin1String("GroupId")) {
        p.GroupId = Text();
        // A GroupId sets the group logon type only while none has been read; a LogonType element
        // after it replaces it, and an unknown word there gives ltNone.
        if (p.LogonType == TLogonType::ltNone)
          p.LogonType = TLogonType::ltGroup;
      } else if (n == QLatin1String("DisplayName"))
        p.DisplayName = Text();
      else if (n == QLatin1String("LogonType"))
        p.LogonType = LogonTypeFromXml(Text());
      else if (n == QLatin1String("RunLevel"))
        p.HighestRunLevel = Choice(kRunLevels) == 1;
      else
        KeepInto(p.Unknown);
    }
  }
}

void TDefinitionReader::ReadSettings(TTaskSettings& s)
{
  while (FXml.readNextStartElement()) {
    const QStringView n = FXml.name();
    if (n == QLatin1String("Enabled"))
      s.Enabled = Flag();
    else if (n == QLatin1String("AllowStartOnDemand"))
      s.AllowDemandStart = Flag();
    else if (n == QLatin1String("AllowHardTerminate"))
      s.AllowHardTerminate = Flag();
    else if (n == QLatin1String("StartWhenAvailable"))
      s.RunIfMissed = Flag();
    else if (n == QLatin1String("RunOnlyIfIdle"))
      s.RunOnlyIfIdle = Flag();
    else if (n == QLatin1String("RunOnlyIfNetworkAvailable"))
      s.RunOnlyIfNetwork = Flag();
    else if (n == QLatin1String("Hidden"))
      s.Hidden = Flag();
    else if (n == QLatin1String("WakeToRun"))
      s.WakeToRun = Flag();
    else if (n == QLatin1String("DisallowStartIfOnBatteries"))
      s.DisallowOnBatteries = Flag();
    else if (n == QLatin1String("StopIfGoingOnBatteries"))
      s.StopOnBatteries = Flag();
    else if (n == QLatin1String("MultipleInstancesPolicy"))
      s.MultipleInstances = MultipleInstancesFromPlatform(Choice(kInstancePolicies));
    else if (n == QLatin1String("Priority"))
      s.Priority = Number(0, 10);
    else if (n == QLatin1String("Compatibility"))
      s.Compatibility = CompatibilityFromPlatform(Choice(kCompatibilities));
    else if (n == QLatin1String("ExecutionTimeLimit"))
      s.ExecutionTimeLimit = Duration();
    else if (n == QLatin1String("DeleteExpiredTaskAfter")) {
      // An empty duration is "never"; PT0S deletes at once.
      const QString t = Text();
      // The text is needed first to tell empty apart, so DurationOf is called on it instead of
      // Duration, which would read the element a second time.
      s.DeleteExpiredTaskAfter = t.isEmpty() ? -1 : DurationOf(t);
    } else if (n == QLatin1String("RestartOnFailure")) {
      // Interval and Count are read here; other children of RestartOnFailure go into the settings'
      // own Unknown list.
      while (FXml.readNextStartElement()) {
        if (FXml.name() == QLatin1String("Interval"))
          s.RestartInterval = Duration();
        else if (FXml.name() == QLatin1String("Count"))
          s.RestartCount = Number(1, 999);
        else
          KeepInto(s.Unknown);
      }
    } else if (n == QLatin1String("IdleSettings")) {
      // Recorded even when the element holds nothing, so its presence is known apart from the idle
      // values.
      s.HasIdleSettings = true;
      ReadIdleSettings(s.Idle);
    } else
      KeepInto(s.Unknown);
  }
}

void TDefinitionReader::ReadIdleSettings(TTaskIdleSettings& s)
{
  while (FXml.readNextStartElement()) {
    const QStringView n = FXml.name();
    if (n == QLatin1String("Duration"))
      s.IdleDuration = Duration();
    else if (n == QLatin1String("WaitTimeout"))
      s.WaitTimeout = Duration();
    else if (n == QLatin1String("StopOnIdleEnd"))
      s.StopOnIdleEnd = Flag();
    else if (n == QLatin1String("RestartOnIdle"))
      s.RestartOnIdle = Flag();
    else
      KeepInto(s.Unknown);
  }
}

void TDefinitionReader::ReadActions(TTaskDefinition& d)
{
  // The Context attribute is read from the Actions element before any of its children.
  d.ActionContext = FXml.attributes().value(QLatin1String("Context")).toString();
  while (FXml.readNextStartElement()) {
    TTaskAction a;
    a.Id = FXml.attributes().value(QLatin1String("id")).toString();
    if (FXml.name() != QLatin1String("Exec")) {
      // Any action but Exec is kept whole in a.Element, its type chosen by name: ComHandler,
      // SendEmail, and everything else as a message.
      a.Type = FXml.name() == QLatin1String("ComHandler")  ? TWinTaskActionType::taCom
               : FXml.name() == QLatin1String("SendEmail") ? TWinTaskActionType::taMail
                                                           : TWinTaskActionType::taMessage;
      a.Element = Keep();
      d.Actions.push_back(a);
      continue;
    }
    // Command, Arguments and WorkingDirectory fill the action; any other child is kept in
    // a.Unknown.
    while (FXml.readNextStartElement()) {
      const QStringView n = FXml.name();
      if (n == QLatin1String("Command"))
        a.Path = Text();
      else if (n == QLatin1String("Arguments"))
        a.Arguments = Text();
      else if (n == QLatin1String("WorkingDirectory"))
        a.WorkingDirectory = Text();
      else
        KeepInto(a.Unknown);
    }
    d.Actions.push_back(a);
  }
}

void TDefinitionReader::ReadTriggers(std::vector<TTaskTrigger>& triggers)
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
    // An element not in kKinds stays ttCustom and keeps its name in CustomElement.
    t.Type = TWinTaskTriggerType::ttCustom;
    bool calendar = false;
    for (const auto& k : kKinds) {
      if (FXml.name() == QLatin1String(k.Element)) {
        t.Type = k.Type;
        calendar = k.Type == TWinTaskTriggerType::ttDaily;
      }
    }
    // Saved before ReadTrigger moves past the element, for the checks below.
    const qint64 line = FXml.lineNumber();
    const QString element = Name();
    t.Id = FXml.attributes().value(QLatin1String("id")).toString();
    if (t.Type == TWinTaskTriggerType::ttCustom)
      t.CustomElement = element;
    ReadTrigger(t, calendar);
    // The checks run after the whole trigger is read, since its children may come in any order;
    // 0xFFF below sets all twelve month bits, January to December.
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

void TDefinitionReader::ReadTrigger(TTaskTrigger& t, bool calendar)
{
  // Records whether a ScheduleBy… element was seen, since a calendar trigger without one fails.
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
      // Only calendar triggers read ScheduleBy… elements; in other triggers they are kept like any
      // unknown element.
      ReadSchedule(t);
      scheduled = true;
    } else
      KeepInto(t.Unknown);
  }
  if (calendar && !scheduled)
    throw TXmlFault{line, element, svTr("has no schedule (by day, week or month)")};
}

void TDefinitionReader::ReadRepetition(TTaskTrigger& t)
{
  // Unknown children of Repetition are skipped, not kept.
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

void TDefinitionReader::ReadSchedule(TTaskTrigger& t)
{
  const QStringView kind = FXml.name();
  // The schedule's element name sets the trigger's real type, replacing the ttDaily set in
  // ReadTriggers.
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
  // Other children of the schedule are skipped. The masks are ORed, so Day or Week elements add
  // up: days 1, 15 and Last give bits 0, 14 and 31.
  while (FXml.readNextStartElement()) {
    const QStringView n = FXml.name();
    // Intervals run from 1 to 365 days and from 1 to 52 weeks.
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
        // Only Day children are allowed, and only Week children in Weeks below; anything else
        // fails.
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

bool ReadTaskDefinition(const QByteArray& xml, const QString& file, TTaskDefinition& definition, QString& error)
{
  // Reset so that nothing from an earlier definition remains in what this read fills.
  definition = TTaskDefinition();
  TDefinitionReader reader(xml);
  try {
    // Read throws on a bad value; ReadToEnd then drains the rest of the stream.
    reader.Read(definition);
    reader.ReadToEnd();
  } catch (const TXmlFault& f) {
    error = SvFormat("%s, line %d, <%s>: %s", {file, f.Line, f.Element, f.Cause});
    return false;
  }
  // Malformed XML only stops the readNextStartElement loops without a throw, so it is found here,
  // after the read has finished.
  if (reader.Xml().hasError()) {
    error =
      SvFormat("%s, line %d: not well-formed XML: %s", {file, reader.Xml().lineNumber(), reader.Xml().errorString()});
    return false;
  }
  return true;
}

bool ReadTaskDefinitionFile(const QString& file, TTaskDefinition& definition, QString& error)
{
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) {
    // The message names the file and gives QFile's reason.
    error = SvFormat("%s: cannot be read: %s", {file, f.errorString()});
    return false;
  }
  return ReadTaskDefinition(f.readAll(), file, definition, error);
}

bool ReadTaskSchedule(const QByteArray& xml, const QString& file, TTaskSchedule& schedule, QString& error)
{
  TTaskDefinition definition;
  const bool ok = ReadTaskDefinition(xml, file, definition, error);
  // On failure the schedule is left empty rather than partly filled.
  schedule = ok ? definition.Schedule() : TTaskSchedule();
  return ok;
}

bool ReadTaskScheduleFile(const QString& file, TTaskSchedule& schedule, QString& error)
{
  TTaskDefinition definition;
  const bool ok = ReadTaskDefinitionFile(file, definition, error);
  schedule = ok ? definition.Schedule() : TTaskSchedule();
  return ok;
}
