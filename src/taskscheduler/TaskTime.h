#pragma once
// Times and durations as task definitions store them.
//
// A boundary ("2027-03-28T02:30:00") is a wall-clock time of the task's zone unless it carries
// "Z" or an offset ("…+02:00"), which makes it one instant wherever it is read. Durations are
// ISO 8601 ("P1DT12H") kept whole in 64-bit seconds.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QTimeZone>

#include <cstdint>
#include <optional>

struct TTaskTime {
  QDate Date; // null: no time set
  QTime Time;
  std::optional<int> UtcOffset; // seconds east of UTC, when the text carried a zone

  bool IsNull() const { return !Date.isValid(); }
  bool IsZoned() const { return UtcOffset.has_value(); }
  bool operator==(const TTaskTime&) const = default;
};

// Reads "yyyy-MM-ddTHH:mm:ss" with an optional fraction of a second and an optional "Z" or
// "±hh:mm". An empty text is a null time. False for anything else.
bool XmlTimeToTaskTime(const QString& text, TTaskTime& time);
// The text of `time`. A zoned time is written as the wall-clock time of `zone` with the offset
// `zone` has at that instant (summer or winter time of that date, not of today).
QString TaskTimeToXml(const TTaskTime& time, const QTimeZone& zone);

// The instant of a wall-clock time in `zone`. Inside a summer-time gap the time lies the gap's
// length later (02:30 is 03:30 in Berlin on the spring day); inside the autumn overlap it is the
// first of the two instants.
QDateTime WallClockInstant(const QDate& date, const QTime& time, const QTimeZone& zone);
// The instant `time` stands for, as a time of `zone`: its own offset when zoned (so it shows at
// `zone`'s wall clock, converted), else its wall-clock time in `zone`. Invalid for a null time.
QDateTime TaskTimeInstant(const TTaskTime& time, const QTimeZone& zone);

// Reads an ISO 8601 duration: "P" then years, months, weeks, days, and after "T" hours, minutes
// and seconds, each an optional whole number with its letter (case-insensitive). A year counts
// 365 days and a month 30, as an elapsed time needs fixed lengths. An empty text is 0. False
// for anything else, or a value beyond 64 bits.
bool XmlDurationToSeconds(const QString& text, int64_t& seconds);
// "P1DT12H" for 129,600; empty for 0 and below.
QString SecondsToXmlDuration(int64_t seconds);

// "2027-03-28T03:30:00+02:00": the instant as the wall-clock time of `zone` with its offset.
QString IsoWithOffset(const QDateTime& instant, const QTimeZone& zone);
