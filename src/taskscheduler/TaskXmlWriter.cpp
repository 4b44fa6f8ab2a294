/*
 * Serialises a task definition into indented task XML through one TDefinitionWriter built per
 * call. Write emits the sections in a fixed order: registration, triggers, principal, settings,
 * actions, data, then the definition's kept unknown elements. Each section writer calls Kept for
 * its own unknown children before closing its element, so preserved elements stay inside their
 * original parent. The small helpers leave out empty strings, null times and empty durations, so
 * absent values produce no element. Flags are always written, as "true" or "false".
 */
#include "taskscheduler/TaskXmlWriter.h"

#include "taskscheduler/TaskXmlNames.h"

#include <QXmlStreamWriter>

namespace {

QString Flag(bool value)
{
  return value ? QStringLiteral("true") : QStringLiteral("false");
}

class TDefinitionWriter {
public:
  // FXml writes into `out` through a pointer, so `out` must outlive the writer.
  // WriteTaskDefinition keeps both alive only for the single Write call.
  TDefinitionWriter(QByteArray& out, const TTaskDefinition& d, const QTimeZone& zone)
    : FXml(&out), FNs(d.NamespaceUri), FZone(zone)
  {
    FXml.setAutoFormatting(true);
    FXml.setAutoFormattingIndent(2);
  }
  void Write(const TTaskDefinition& d);

private:
  void Start(const char* name) { FXml.writeStartElement(FNs, QLatin1String(name)); }
  void End() { FXml.writeEndElement(); }
  void Text(const char* name, const QString& value) { FXml.writeTextElement(FNs, QLatin1String(name), value); }
  void TextIfAny(const char* name, const QString& value)
  {
    if (!value.isEmpty())
      Text(name, value);
  }
  void Time(const char* name, const TTaskTime& t)
  {
    if (!t.IsNull())
      Text(name, TaskTimeToXml(t, FZone));
  }
  void DurationIfAny(const char* name, int64_t seconds) { TextIfAny(name, SecondsToXmlDuration(seconds)); }
  // Empty elements named after the set bits of `mask` (bit i: names[i]).
  template <size_t N>
  void NamedBits(const char* element, uint32_t mask, const char* const (&names)[N]);
  void Kept(const TXmlElement& e);
  void Kept(const TXmlElements& elements)
  {
    for (const TXmlElement& e : elements)
      Kept(e);
  }
  void Registration(const TTaskRegistration& r);
  void Trigger(const TTaskTrigger& t);
  void Schedule(const TTaskTrigger& t);
  void Principal(const TTaskPrincipal& p);
  void Settings(const TTaskSettings& s);
  void Actions(const TTaskDefinition& d);

  QXmlStreamWriter FXml;
  QString FNs;
  QTimeZone FZone;
};

// Declaring the definition's namespace as the default once lets every element that Start writes
// with FNs appear without a prefix. With an empty namespace URI, no declaration is written and the
// elements are in no namespace.
void TDefinitionWriter::Write(const TTaskDefinition& d)
{
  FXml.writeStartDocument();
  if (!FNs.isEmpty())
    FXml.writeDefaultNamespace(FNs);
  Start("Task");
  FXml.writeAttribute(QStringLiteral("version"), d.Version);
  Registration(d.Registration);
  Start("Triggers");
  for (const TTaskTrigger& t : d.Triggers)
    Trigger(t);
  End();
  Principal(d.Principal);
  Settings(d.Settings);
  Actions(d);
  TextIfAny("Data", d.Data);
  Kept(d.Unknown);
  End();
  FXml.writeEndDocument();
}

// Bit i selects names[i], and bits at or above N are ignored. For example, mask 0b101 writes empty
// elements for names[0] and names[2] inside `element`. The outer element is written even when the
// mask is zero.
template <size_t N>
void TDefinitionWriter::NamedBits(const char* element, uint32_t mask, const char* const (&names)[N])
{
  Start(element);
  for (size_t i = 0; i < N; ++i)
    if (mask & (1u << i))
      FXml.writeEmptyElement(FNs, QLatin1String(names[i]));
  End();
}

// Replays a preserved element with its own namespace and attributes, then its children
// recursively. Text is written only for leaf elements, so an element that has children gets only
// those children back.
void TDefinitionWriter::Kept(const TXmlElement& e)
{
  FXml.writeStartElement(e.NamespaceUri, e.Name);
  FXml.writeAttributes(e.Attributes);
  if (e.Children.empty())
    FXml.writeCharacters(e.Text);
  Kept(e.Children);
  End();
}

void TDefinitionWriter::Registration(const TTaskRegistration& r)
{
  Start("RegistrationInfo");
  Time("Date", r.Date);
  TextIfAny("Author", r.Author);
  TextIfAny("Version", r.Version);
  TextIfAny("Description", r.Description);
  TextIfAny("URI", r.Uri);
  TextIfAny("Source", r.Source);
  TextIfAny("Documentation", r.Documentation);
  Kept(r.Unknown);
  End();
}

// kElements is indexed by the trigger type's enum value, so its order must follow the enum. The
// four calendar entries share one element name and are told apart by the schedule child that
// Schedule writes later.
void TDefinitionWriter::Trigger(const TTaskTrigger& t)
{
  static const char* const kElements[] = {"EventTrigger",
                                          "TimeTrigger",
                                          "CalendarTrigger",
                                          "CalendarTrigger",
                                          "CalendarTrigger",
                                          "CalendarTrigger",
                                          "IdleTrigger",
                                          "RegistrationTrigger",
                                          "BootTrigger",
                                          "LogonTrigger",
                                          "SessionStateChangeTrigger"};
  // Custom triggers write their stored element name in the definition's namespace instead of
  // taking a name from the table.
  if (t.Type == TWinTaskTriggerType::ttCustom) {
    if (t.CustomElement.isEmpty())
      return; // made in code with no element to stand for it
    FXml.writeStartElement(FNs, t.CustomElement);
  } else {
    Start(kElements[static_cast<int>(t.Type)]);
  }
  if (!t.Id.isEmpty())
    FXml.writeAttribute(QStringLiteral("id"), t.Id);
  // The Repetition block appears only for a positive interval. A zero interval therefore also
  // drops any stored duration and StopAtDurationEnd value.
  if (t.RepetitionInterval > 0) {
    Start("Repetition");
    DurationIfAny("Interval", t.RepetitionInterval);
    DurationIfAny("Duration", t.RepetitionDuration);
    Text("StopAtDurationEnd", Flag(t.StopAtDurationEnd));
    End();
  }
  Time("StartBoundary", t.StartBoundary);
  Time("EndBoundary", t.EndBoundary);
  DurationIfAny("ExecutionTimeLimit", t.ExecutionTimeLimit);
  Text("Enabled", Flag(t.Enabled));
  // RandomDelay is written only for time-based triggers and UserId only for logon triggers,
  // matching the fields the trigger accessors let callers set.
  if (IsTimeBased(t.Type))
    DurationIfAny("RandomDelay", t.RandomDelay);
  if (t.Type == TWinTaskTriggerType::ttLogon)
    TextIfAny("UserId", t.UserId);
  DurationIfAny("Delay", t.Delay);
  Schedule(t);
  Kept(t.Unknown);
  End();
}

// Only the four calendar types get a schedule block; every other type writes nothing here.
void TDefinitionWriter::Schedule(const TTaskTrigger& t)
{
  switch (t.Type) {
  case TWinTaskTriggerType::ttDaily:
    Start("ScheduleByDay");
    Text("DaysInterval", QString::number(t.DaysInterval));
    End();
    break;
  case TWinTaskTriggerType::ttWeekly:
    Start("ScheduleByWeek");
    NamedBits("DaysOfWeek", t.DaysOfWeek, kDayNames);
    Text("WeeksInterval", QString::number(t.WeeksInterval));
    End();
    break;
  case TWinTaskTriggerType::ttMonthly:
    Start("ScheduleByMonth");
    Start("DaysOfMonth");
    // Bit day-1 stands for day `day`. For example, DaysOfMonth = 0b101 writes Day 1 and Day 3. The
    // last-day flag is tested separately and written as the word "Last".
    for (int day = 1; day <= 31; ++day)
      if (t.DaysOfMonth & (1u << (day - 1)))
        Text("Day", QString::number(day));
    if (t.DaysOfMonth & kLastDayOfMonth)
      Text("Day", QStringLiteral("Last"));
    End();
    NamedBits("Months", t.MonthsOfYear, kMonthNames);
    End();
    break;
  case TWinTaskTriggerType::ttMonthlyDow:
    Start("ScheduleByMonthDayOfWeek");
    Start("Weeks");
    // Bits 0 to 3 stand for weeks 1 to 4. For example, WeeksOfMonth = 0b0110 writes Week 2 and
    // Week 3. The last-week flag adds "Last".
    for (int week = 1; week <= 4; ++week)
      if (t.WeeksOfMonth & (1u << (week - 1)))
        Text("Week", QString::number(week));
    if (t.WeeksOfMonth & kLastWeekOfMonth)
      Text("Week", QStringLiteral("Last"));
    End();
    NamedBits("DaysOfWeek", t.DaysOfWeek, kDayNames);
    NamedBits("Months", t.MonthsOfYear, kMonthNames);
    End();
    break;
  default:
    break;
  }
}

void TDefinitionWriter::Principal(const TTaskPrincipal& p)
{
  Start("Principals");
  Start("Principal");
  if (!p.Id.isEmpty())
    FXml.writeAttribute(QStringLiteral("id"), p.Id);
  TextIfAny("UserId", p.UserId);
  TextIfAny("GroupId", p.GroupId);
  TextIfAny("DisplayName", p.DisplayName);
  TextIfAny("LogonType", LogonTypeToXml(p.LogonType));
  // kRunLevels has exactly two choices: index 1 when HighestRunLevel is set, otherwise index 0.
  Text("RunLevel", QLatin1String(kRunLevels[p.HighestRunLevel ? 1 : 0]));
  Kept(p.Unknown);
  End();
  End();
}

void TDefinitionWriter::Settings(const TTaskSettings& s)
{
  Start("Settings");
  // The policy and compatibility values are first mapped to platform numbers by the conversion
  // functions, and those numbers index the name tables.
  Text("MultipleInstancesPolicy", QLatin1String(kInstancePolicies[MultipleInstancesToPlatform(s.MultipleInstances)]));
  Text("DisallowStartIfOnBatteries", Flag(s.DisallowOnBatteries));
  Text("StopIfGoingOnBatteries", Flag(s.StopOnBatteries));
  Text("AllowHardTerminate", Flag(s.AllowHardTerminate));
  Text("StartWhenAvailable", Flag(s.RunIfMissed));
  Text("RunOnlyIfNetworkAvailable", Flag(s.RunOnlyIfNetwork));
  if (s.HasIdleSettings) {
    Start("IdleSettings");
    DurationIfAny("Duration", s.Idle.IdleDuration);
    DurationIfAny("WaitTimeout", s.Idle.WaitTimeout);
    Text("StopOnIdleEnd", Flag(s.Idle.StopOnIdleEnd));
    Text("RestartOnIdle", Flag(s.Idle.RestartOnIdle));
    Kept(s.Idle.Unknown);
    End();
  }
  Text("AllowStartOnDemand", Flag(s.AllowDemandStart));
  Text("Enabled", Flag(s.Enabled));
  Text("Hidden", Flag(s.Hidden));
  Text("RunOnlyIfIdle", Flag(s.RunOnlyIfIdle));
  Text("WakeToRun", Flag(s.WakeToRun));
  // No limit is written as PT0S: a missing element would mean the default of 72 hours.
  Text("ExecutionTimeLimit",
       s.ExecutionTimeLimit > 0 ? SecondsToXmlDuration(s.ExecutionTimeLimit) : QStringLiteral("PT0S"));
  // A negative value omits DeleteExpiredTaskAfter. Zero is written explicitly as PT0S rather than
  // through the duration converter.
  if (s.DeleteExpiredTaskAfter >= 0)
    Text("DeleteExpiredTaskAfter",
         s.DeleteExpiredTaskAfter > 0 ? SecondsToXmlDuration(s.DeleteExpiredTaskAfter) : QStringLiteral("PT0S"));
  Text("Priority", QString::number(s.Priority));
  Text("Compatibility", QLatin1String(kCompatibilities[CompatibilityToPlatform(s.Compatibility)]));
  // RestartOnFailure is written only with a positive count; a zero count also drops the stored
  // interval.
  if (s.RestartCount > 0) {
    Start("RestartOnFailure");
    DurationIfAny("Interval", s.RestartInterval);
    Text("Count", QString::number(s.RestartCount));
    End();
  }
  Kept(s.Unknown);
  End();
}

void TDefinitionWriter::Actions(const TTaskDefinition& d)
{
  Start("Actions");
  if (!d.ActionContext.isEmpty())
    FXml.writeAttribute(QStringLiteral("Context"), d.ActionContext);
  // Actions other than Exec are written from their stored element unchanged. Any such action whose
  // element has no name is left out of the output.
  for (const TTaskAction& a : d.Actions) {
    if (a.Type != TWinTaskActionType::taExec) {
      if (!a.Element.Name.isEmpty())
        Kept(a.Element);
      continue;
    }
    Start("Exec");
    if (!a.Id.isEmpty())
      FXml.writeAttribute(QStringLiteral("id"), a.Id);
    // Command is written even when the path is empty, unlike the optional Arguments and
    // WorkingDirectory.
    Text("Command", a.Path);
    TextIfAny("Arguments", a.Arguments);
    TextIfAny("WorkingDirectory", a.WorkingDirectory);
    Kept(a.Unknown);
    End();
  }
  End();
}

} // namespace

QByteArray WriteTaskDefinition(const TTaskDefinition& definition, const QTimeZone& zone)
{
  QByteArray out;
  TDefinitionWriter(out, definition, zone).Write(definition);
  return out;
}
