/*
 * Turns the task model's values into text for people: enum values through fixed tables of marked
 * strings, bit masks into lists of locale day and month names, second counts into their largest
 * whole unit, and a whole trigger into one sentence. Masks are read bit by bit through the single
 * Joined helper. TriggerDescription builds its sentence from those list texts and from the start
 * boundary shown at the wall clock of the given zone.
 */
#include "taskscheduler/TaskTexts.h"

#include "foundation/LangUtils.h"

#include <QLocale>
#include <QStringList>

namespace {

// Shared by every joined list and by DaysOfMonthText before "Last", so all lists read alike.
const QString kListSeparator = QStringLiteral(", ");

// The items of `mask` whose bit i names `name(i)`, joined.
template <typename F>
QString Joined(uint32_t mask, int count, F name)
{
  QStringList items;
  // Bits are tested from 0 up to count-1, so the list keeps bit order: mask 5 with count 3 gives
  // name(0), then name(2). Bits at or above count are ignored, and a mask with no bit set gives an
  // empty string.
  for (int i = 0; i < count; ++i)
    if (mask & (1u << i))
      items.append(name(i));
  return items.join(kListSeparator);
}

QString DaysOfWeekText(uint32_t mask)
{
  // Sunday is bit 0; QLocale counts Monday as 1 and Sunday as 7.
  return Joined(mask, 7, [](int i) { return QLocale().dayName(i == 0 ? 7 : i, QLocale::LongFormat); });
}

QString MonthsText(uint32_t mask)
{
  // Bit 0 is January; QLocale numbers months from 1, so bit 11 is monthName(12).
  return Joined(mask, 12, [](int i) { return QLocale().monthName(i + 1, QLocale::LongFormat); });
}

QString DaysOfMonthText(uint32_t mask)
{
  // Bit 31 is cleared first so it is not read as a day, and bits 0 to 30 stand for days 1 to 31.
  // Mask 0x80000001 gives "1" here and "1, Last" after the next step.
  QString days = Joined(mask & ~kLastDayOfMonth, 31, [](int i) { return QString::number(i + 1); });
  if (mask & kLastDayOfMonth)
    days += (days.isEmpty() ? QString() : kListSeparator) + svTr("Last");
  return days;
}

// The singular text for exactly one, else the plural pattern with the number.
QString Counted(int64_t n, const char* one, const char* many)
{
  // Only exactly 1 takes the singular text; 0, 2 and every other count take the plural pattern
  // with the number.
  return n == 1 ? svTr(one) : SvFormat(many, {static_cast<long long>(n)});
}

} // namespace

QString ActionTypeText(TWinTaskActionType t)
{
  static const char* const kTexts[] = {N_("Start a program"), N_("File handler"), N_("Send an email"),
                                       N_("Display a message")};
  // The entry is picked by the enumerator's numeric value, so this table's order has to follow
  // TWinTaskActionType.
  return svTr(kTexts[static_cast<int>(t)]);
}

QString TriggerTypeText(TWinTaskTriggerType t)
{
  static const char* const kTexts[] = {N_("On an event"),
                                       N_("One time"),
                                       N_("Daily"),
                                       N_("Weekly"),
                                       N_("Monthly"),
                                       N_("Monthly"),
                                       N_("On idle"),
                                       N_("On task creation/modification"),
                                       N_("At startup"),
                                       N_("At log on"),
                                       N_("On session state change"),
                                       N_("Custom trigger")};
  // Indexed by the enumerator's value in the same way, so entries follow the enum's order; two of
  // them read "Monthly".
  return svTr(kTexts[static_cast<int>(t)]);
}

QString CompatibilityText(TWinTaskCompatibility c)
{
  // The levels by their number: what each level allows is in the task format, not in a name.
  static const char* const kTexts[] = {N_("deprecated"), N_("Level 1"), N_("Level 2"), N_("Level 3"), N_("Level 4")};
  return svTr(kTexts[static_cast<int>(c)]);
}

QString WeeksOfMonthText(uint32_t mask)
{
  static const char* const kTexts[] = {N_("First"), N_("Second"), N_("Third"), N_("Fourth"), N_("Last")};
  // Bit i names entry i: mask 16 (kLastWeekOfMonth, bit 4) gives "Last", and mask 5 gives "First,
  // Third".
  return Joined(mask, 5, [](int i) { return svTr(kTexts[i]); });
}

QString PeriodText(int64_t seconds)
{
  // The first unit that fits wins and the remainder is dropped: 7200 gives 2 hours, "every 2
  // hours", while 90000 gives 1 day, "every day", without its extra hour. Zero and negative counts
  // fall through to the seconds branch.
  if (seconds >= 86400)
    return Counted(seconds / 86400, N_("every day"), N_("every %d days"));
  if (seconds >= 3600)
    return Counted(seconds / 3600, N_("every hour"), N_("every %d hours"));
  if (seconds >= 60)
    return Counted(seconds / 60, N_("every minute"), N_("every %d minutes"));
  return Counted(seconds, N_("every second"), N_("every %d seconds"));
}

QString DurationText(int64_t seconds)
{
  // Same cut as PeriodText, for a length rather than a period: 5400 gives 1 hour and reads "1
  // hour".
  if (seconds >= 86400)
    return Counted(seconds / 86400, N_("1 day"), N_("%d days"));
  if (seconds >= 3600)
    return Counted(seconds / 3600, N_("1 hour"), N_("%d hours"));
  if (seconds >= 60)
    return Counted(seconds / 60, N_("1 minute"), N_("%d minutes"));
  return Counted(seconds, N_("1 second"), N_("%d seconds"));
}

QString TriggerDescription(const TTaskTrigger& t, const QTimeZone& zone)
{
  // Zoned and wall-clock boundaries both end up as an instant shown at the wall clock of `zone`; a
  // null boundary gives an invalid instant, and with it empty date and time texts below.
  const QDateTime start = TaskTimeInstant(t.StartBoundary, zone).toTimeZone(zone);
  const QString date = start.isValid() ? QLocale().toString(start.date(), QLocale::ShortFormat) : QString();
  const QString time = start.isValid() ? start.time().toString(QStringLiteral("HH:mm")) : QString();
  // Both mask texts are built up front for every kind of trigger, though only the weekly and
  // monthly sentences use them.
  const QString days = DaysOfWeekText(t.DaysOfWeek);
  const QString months = MonthsText(t.MonthsOfYear);
  QString text;
  switch (t.Type) {
  case TWinTaskTriggerType::ttTime:
    return SvFormat("At %s on %s", {time, date});
  case TWinTaskTriggerType::ttDaily:
    // A DaysInterval of 0 or 1 reads as every day.
    if (t.DaysInterval < 2)
      return SvFormat("At %s every day", {time});
    // An interval with a duration names both; an interval alone names only the period; no interval
    // adds nothing.
    text = SvFormat("At %s every %d days", {time, t.DaysInterval});
    // The period says "every …" itself, and a duration is a length, not a period.
    if (t.RepetitionInterval > 0 && t.RepetitionDuration > 0)
      text += SvFormat(" - After triggered, repeat %s for a duration of %s",
                       {PeriodText(t.RepetitionInterval), DurationText(t.RepetitionDuration)});
    else if (t.RepetitionInterval > 0)
      text += SvFormat(" - After triggered, repeat %s", {PeriodText(t.RepetitionInterval)});
    return text;
  case TWinTaskTriggerType::ttWeekly:
    // A WeeksInterval below 2 reads as every week.
    if (t.WeeksInterval < 2)
      return SvFormat("At %s every %s of every week, starting %s", {time, days, date});
    return SvFormat("At %s every %s of every %d weeks, starting %s", {time, days, t.WeeksInterval, date});
  case TWinTaskTriggerType::ttMonthly:
    // The days of the month come from DaysOfMonthText, so the last day shows as "Last".
    return SvFormat("At %s on %s of %s, starting %s", {time, DaysOfMonthText(t.DaysOfMonth), months, date});
  case TWinTaskTriggerType::ttMonthlyDow:
    // Weeks and weekdays fill the first two slots: weeks mask 17 with Monday reads "Runs on the
    // First, Last Monday, …".
    return SvFormat("Runs on the %s %s, each %s starting %s", {WeeksOfMonthText(t.WeeksOfMonth), days, months, date});
  case TWinTaskTriggerType::ttIdle:
    return svTr("When computer is idle");
  case TWinTaskTriggerType::ttRegistration:
    return svTr("When task is created or modified");
  // Boot, logon and event triggers break out of the switch, so a valid start is appended after it;
  // all the other kinds return their sentence directly.
  case TWinTaskTriggerType::ttBoot:
    text = svTr("At system startup");
    break;
  case TWinTaskTriggerType::ttLogon:
    // An empty UserId means the trigger fires at the logon of any user.
    text = t.UserId.isEmpty() ? svTr("At logon of any user") : SvFormat("At logon of %s", {t.UserId});
    break;
  case TWinTaskTriggerType::ttEvent:
    text = svTr("On an event");
    break;
  // Any kind not handled above reads "Unknown".
  default:
    return svTr("Unknown");
  }
  // Only an invalid start leaves the sentence without its start date and time.
  if (start.isValid())
    text += SvFormat(", starting at %s on %s", {time, date});
  return text;
}
