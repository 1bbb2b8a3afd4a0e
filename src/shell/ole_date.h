#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QtGlobal>

#include <optional>

// The one date type of the program's files and wire: the day value, a double counting days
// since 30 Dec 1899 00:00 local time, the fraction being the time of day. It is a calendar
// date plus a time of day, not an instant: a day value never passes through UTC, so a
// daylight-saving change cannot shift it. Loggers keep the same moment as an unsigned 32-bit
// count of seconds since that origin (largest: 5 Feb 2036 06:28:15).
namespace kalvix::oledate {

// Day values of the origin and of the two epochs that data files count seconds from.
inline constexpr double kOrigin = 0.0;          // 30 Dec 1899 00:00
inline constexpr double kE2000 = 36526.0;      // 1 Jan 2000 00:00
inline constexpr double kE2005 = 38353.0;      // 1 Jan 2005 00:00
inline constexpr qint64 kSecondsPerDay = 86400;

// 30 Dec 1899.
QDate originDate();

// A local calendar moment, exact to the second (milliseconds are dropped by every
// conversion below).
struct LocalMoment {
    QDate date;
    QTime time;
    bool operator==(const LocalMoment&) const = default;
};

// Day value -> calendar date and time of day, rounded to the nearest second (a value that
// rounds up to midnight gives the next day). Negative values follow the platform rule: the
// integer part counts the days, the fraction is always the time after midnight
// (-1.25 is 29 Dec 1899 06:00). nullopt for NaN, infinities and dates QDate cannot hold.
std::optional<LocalMoment> toMoment(double dayValue);
// The calendar date of a day value (toMoment's date): a date alone, read without a time zone, so
// that a day whose local midnight the clock skips is the date it is. An invalid QDate for a value
// toMoment refuses.
QDate toDate(double dayValue);

// The same split without a calendar: the whole days from the origin and the second of that
// day (toMoment's date is originDate() plus `day` days), for code that meets the same day
// many times over.
struct DaySecond {
    qint64 day = 0;
    int second = 0;
};
std::optional<DaySecond> toDaySecond(double dayValue);

// Calendar date and time -> day value (the time counted in whole seconds).
double fromMoment(const QDate& date, const QTime& time);
inline double fromMoment(const LocalMoment& m) { return fromMoment(m.date, m.time); }

// Day value <-> local QDateTime (Qt::LocalTime). A local time that the clock skips at a
// daylight-saving change cannot be held by a QDateTime; use toMoment where that matters.
// An invalid QDateTime for a value toMoment refuses.
QDateTime toDateTime(double dayValue);
// An invalid QDateTime gives 0 (the origin). A local QDateTime's own date and time fields
// are used; any other (UTC, an offset, a zone) is first turned into local time.
double fromDateTime(const QDateTime& dateTime);

// Whole seconds between two day values (b - a), rounded to the nearest second with halves
// to the even neighbour: ((b - a) x 86400) in double precision.
qint64 secondsBetween(double fromDay, double toDay);
// fromDay + seconds / 86400.
double addSeconds(double dayValue, qint64 seconds);

// Seconds since an epoch (kE2000, kE2005, kOrigin) as data files and loggers write them.
inline qint64 secondsSince(double epoch, double dayValue) { return secondsBetween(epoch, dayValue); }
inline double fromSecondsSince(double epoch, qint64 seconds) { return addSeconds(epoch, seconds); }

// Logger clock: unsigned 32-bit seconds since 30 Dec 1899 00:00 local. nullopt when the day
// value lies before the origin or after 5 Feb 2036 06:28:15.
std::optional<quint32> toLoggerSeconds(double dayValue);
double fromLoggerSeconds(quint32 seconds);
std::optional<quint32> toLoggerSeconds(const QDateTime& dateTime);
QDateTime loggerSecondsToDateTime(quint32 seconds);

} // namespace kalvix::oledate
