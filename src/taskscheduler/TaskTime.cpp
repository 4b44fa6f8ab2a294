/*
 * Converts between the text of task definitions and Qt time values. Boundaries are parsed into a
 * date, a clock time and an optional offset, and written back either as bare wall-clock text or
 * converted to a zone with that zone's offset at that instant. WallClockInstant resolves a
 * wall-clock time in a zone to one instant, choosing a side across summer-time gaps and overlaps,
 * and TaskTimeInstant uses it for times without an offset. Durations are parsed as ISO 8601 into
 * whole seconds with overflow checks and written back using days and time units only.
 */
#include "taskscheduler/TaskTime.h"

#include <QRegularExpression>

namespace {

// Both the length of a "D" in durations and the probing distance in WallClockInstant.
constexpr int64_t kDay = 86400;

QDateTime Utc(int64_t secs)
{
  return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC);
}

QString OffsetText(int offset)
{
  // A zero offset is written "Z"; otherwise sign, hours and minutes, with any seconds of the
  // offset dropped: -19800 gives "-05:30".
  if (offset == 0)
    return QStringLiteral("Z");
  const int a = offset < 0 ? -offset : offset;
  return QStringLiteral("%1%2:%3")
    .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
    .arg(a / 3600, 2, 10, QLatin1Char('0'))
    .arg(a / 60 % 60, 2, 10, QLatin1Char('0'));
}

QString WallText(const QDateTime& local)
{
  // No offset in this text: callers either append one or, for a wall-clock boundary, leave it off.
  return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

// Adds `n` × `unit` to `total`; false on overflow.
bool AddUnits(int64_t n, int64_t unit, int64_t& total)
{
  int64_t part = 0;
  // False when either the product or the sum overflows; callers then return false without using
  // total.
  return !__builtin_mul_overflow(n, unit, &part) && !__builtin_add_overflow(total, part, &total);
}

} // namespace

bool XmlTimeToTaskTime(const QString& text, TTaskTime& time)
{
  // Cleared first so that an empty text returns a null time.
  time = TTaskTime();
  const QString t = text.trimmed();
  if (t.isEmpty())
    return true;
  // Group 7 captures the zone and is empty for a wall-clock time; a fraction of a second is
  // matched but not kept.
  static const QRegularExpression re(
    QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(?:\\.\\d+)?(Z|[+-]\\d{2}:\\d{2})?$"));
  const QRegularExpressionMatch m = re.match(t);
  if (!m.hasMatch())
    return false;
  const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  const QTime clock(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
  // Fields the pattern accepts can still be out of range, such as month 13, day 30 in February or
  // hour 24; QDate and QTime reject them here.
  if (!date.isValid() || !clock.isValid())
    return false;
  time.Date = date;
  time.Time = clock;
  const QString zone = m.captured(7);
  if (zone == QLatin1String("Z")) {
    time.UtcOffset = 0;
  } else if (!zone.isEmpty()) {
    // The pattern fixes the layout as sign, two digits, colon, two digits, so these positions are
    // exact: "+05:30" gives 5 and 30, then 19800 seconds; "-00:30" gives -1800.
    const int hours = zone.mid(1, 2).toInt();
    const int minutes = zone.mid(4, 2).toInt();
    // Offsets beyond 14 hours are refused.
    if (hours > 14 || minutes > 59)
      return false;
    time.UtcOffset = (zone[0] == QLatin1Char('-') ? -1 : 1) * (hours * 3600 + minutes * 60);
  }
  return true;
}

QString TaskTimeToXml(const TTaskTime& time, const QTimeZone& zone)
{
  if (time.IsNull())
    return QString();
  if (!time.IsZoned())
    return WallText(QDateTime(time.Date, time.Time, Qt::UTC));
  const QDateTime instant = TaskTimeInstant(time, zone);
  // A zoned time is written in the terms of `zone`, not with the offset it was read with:
  // 12:00:00Z, written for a zone at +02:00 on that date, comes out as 14:00:00+02:00.
  return WallText(instant.toTimeZone(zone)) + OffsetText(zone.offsetFromUtc(instant));
}

QDateTime WallClockInstant(const QDate& date, const QTime& time, const QTimeZone& zone)
{
  // The wall-clock fields counted as if they were UTC; subtracting a real offset from this turns
  // them into an instant.
  const int64_t wall = QDateTime(date, time, Qt::UTC).toSecsSinceEpoch();
  // The offsets a day before and after: a zone changes its offset at most once within two days.
  const int before = zone.offsetFromUtc(Utc(wall - kDay));
  const int after = zone.offsetFromUtc(Utc(wall + kDay));
  const int64_t withBefore = wall - before;
  const int64_t withAfter = wall - after;
  // Each candidate holds when the zone really has that offset at the resulting instant. In Berlin
  // on the spring change day, 02:30 gives before +3600 and after +7200; wall-3600 is 01:30 UTC,
  // where the offset is already +7200, and wall-7200 is 00:30 UTC, still at +3600, so neither
  // holds and 01:30 UTC, 03:30 local, is taken.
  const bool beforeHolds = zone.offsetFromUtc(Utc(withBefore)) == before;
  const bool afterHolds = zone.offsetFromUtc(Utc(withAfter)) == after;
  int64_t instant = withBefore; // in a gap: the offset before it, which lands the gap's length later
  // In the autumn overlap both hold (02:30 at +7200 is 00:30 UTC, at +3600 is 01:30 UTC) and the
  // earlier is taken; away from any change both offsets are equal and so are the two candidates.
  if (beforeHolds && afterHolds)
    instant = std::min(withBefore, withAfter);
  else if (afterHolds)
    instant = withAfter;
  return QDateTime::fromSecsSinceEpoch(instant, zone);
}

QDateTime TaskTimeInstant(const TTaskTime& time, const QTimeZone& zone)
{
  if (time.IsNull())
    return QDateTime();
  if (time.IsZoned())
    return QDateTime(time.Date, time.Time, Qt::UTC).addSecs(-*time.UtcOffset).toTimeZone(zone);
  return WallClockInstant(time.Date, time.Time, zone);
}

bool XmlDurationToSeconds(const QString& text, int64_t& seconds)
{
  seconds = 0;
  // Upper-casing makes the letters case-insensitive; month and minute are both "M" either way.
  const QString t = text.trimmed().toUpper();
  if (t.isEmpty())
    return true;
  // Rejects a text without the leading "P" (so no negative durations), "P" or "PT" alone, and a
  // trailing "T" with no time unit after it, as in "P1DT".
  if (!t.startsWith(QLatin1Char('P')) || t.size() < 3 || t.endsWith(QLatin1Char('T')))
    return false;
  // Units in the order they may appear; months and minutes share their letter and are told
  // apart by the "T".
  static constexpr struct {
    char Letter;
    bool InTime;
    int64_t Seconds;
  } kUnits[] = {{'Y', false, 365 * kDay}, {'M', false, 30 * kDay}, {'W', false, 7 * kDay}, {'D', false, kDay},
                {'H', true, 3600},        {'M', true, 60},         {'S', true, 1}};
  // next only moves forward, so each unit may occur at most once and only in table order: "PT1H1H"
  // and "PT1S1H" both fail.
  size_t next = 0;
  bool inTime = false;
  int64_t total = 0;
  qsizetype i = 1;
  while (i < t.size()) {
    if (t[i] == QLatin1Char('T')) {
      // A second "T" fails.
      if (inTime)
        return false;
      inTime = true;
      ++i;
      continue;
    }
    int64_t n = 0;
    const qsizetype digits = i;
    while (i < t.size() && t[i].isDigit()) {
      // Each digit multiplies by 10 and adds with overflow checks, so a number beyond 64 bits
      // fails.
      if (__builtin_mul_overflow(n, 10, &n) || __builtin_add_overflow(n, t[i].digitValue(), &n))
        return false;
      ++i;
    }
    // A unit needs a number and a number needs a unit: "PTH" and "PT5" fail, and "PT1.5S" fails at
    // the "." since no unit has that letter.
    if (i == digits || i == t.size())
      return false;
    const char letter = t[i].toLatin1();
    ++i;
    // The letter has to match on the current side of the "T": "M" before it is 30 days, after it
    // 60 seconds, and "P1H" or "PT1D" find no unit. Tracing "P1DT12H": D adds 86400 and moves next
    // past it, T switches to time, H adds 43200, giving 129600.
    while (next < std::size(kUnits) && (kUnits[next].Letter != letter || kUnits[next].InTime != inTime))
      ++next;
    if (next == std::size(kUnits) || !AddUnits(n, kUnits[next].Seconds, total))
      return false;
    ++next;
  }
  seconds = total;
  return true;
}

QString SecondsToXmlDuration(int64_t seconds)
{
  if (seconds <= 0)
    return QString();
  QString s = QStringLiteral("P");
  // Days are the largest unit written, so years and months never appear: 129600 gives "P1D" then
  // "T12H", and 90061 gives "P1DT1H1M1S".
  if (seconds >= kDay)
    s += QString::number(seconds / kDay) + QLatin1Char('D');
  const int64_t rest = seconds % kDay;
  // Whole days alone get no "T".
  if (rest != 0) {
    s += QLatin1Char('T');
    if (rest >= 3600)
      s += QString::number(rest / 3600) + QLatin1Char('H');
    if (rest / 60 % 60 != 0)
      s += QString::number(rest / 60 % 60) + QLatin1Char('M');
    if (rest % 60 != 0)
      s += QString::number(rest % 60) + QLatin1Char('S');
  }
  return s;
}

QString IsoWithOffset(const QDateTime& instant, const QTimeZone& zone)
{
  const int offset = zone.offsetFromUtc(instant);
  // A zero offset is written "+00:00" here, where OffsetText would write "Z".
  return WallText(instant.toTimeZone(zone)) + (offset == 0 ? QStringLiteral("+00:00") : OffsetText(offset));
}
