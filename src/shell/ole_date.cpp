#include "shell/ole_date.h"

#include <cmath>
#include <limits>

namespace kalvix::oledate {

namespace {

// QDate's Julian day of 30 Dec 1899.
qint64 originJulianDay() { return QDate(1899, 12, 30).toJulianDay(); }

// Day value -> whole seconds on the platform's scale, where the sign of the integer part
// gives the day and the fraction always counts forward from that day's midnight.
std::optional<std::pair<qint64, qint64>> dayAndSecond(double dayValue)
{
    if (!std::isfinite(dayValue))
        return std::nullopt;
    // QDate holds far more than this; the bound keeps the arithmetic exact.
    if (std::fabs(dayValue) > 1.0e9)
        return std::nullopt;
    double whole = std::trunc(dayValue);
    double fraction = std::fabs(dayValue - whole);
    qint64 second = static_cast<qint64>(std::llround(fraction * kSecondsPerDay));
    qint64 day = static_cast<qint64>(whole);
    if (second >= kSecondsPerDay) {
        // Rounded up to midnight: the next calendar day (towards zero for negative values).
        second -= kSecondsPerDay;
        day += 1;
    }
    return std::make_pair(day, second);
}

} // namespace

QDate originDate() { return QDate(1899, 12, 30); }

std::optional<LocalMoment> toMoment(double dayValue)
{
    const auto parts = dayAndSecond(dayValue);
    if (!parts)
        return std::nullopt;
    const QDate date = QDate::fromJulianDay(originJulianDay() + parts->first);
    if (!date.isValid())
        return std::nullopt;
    const int s = static_cast<int>(parts->second);
    return LocalMoment{date, QTime(s / 3600, (s / 60) % 60, s % 60)};
}

QDate toDate(double dayValue)
{
    const std::optional<LocalMoment> m = toMoment(dayValue);
    return m ? m->date : QDate();
}

std::optional<DaySecond> toDaySecond(double dayValue)
{
    const auto parts = dayAndSecond(dayValue);
    if (!parts)
        return std::nullopt;
    return DaySecond{parts->first, static_cast<int>(parts->second)};
}

double fromMoment(const QDate& date, const QTime& time)
{
    if (!date.isValid())
        return 0.0;
    const qint64 day = date.toJulianDay() - originJulianDay();
    const int seconds = time.isValid() ? time.msecsSinceStartOfDay() / 1000 : 0;
    const double fraction = static_cast<double>(seconds) / kSecondsPerDay;
    // Before the origin the fraction still counts forward from midnight, carried by the sign.
    if (day < 0)
        return static_cast<double>(day) - fraction;
    return static_cast<double>(day) + fraction;
}

QDateTime toDateTime(double dayValue)
{
    const auto m = toMoment(dayValue);
    if (!m)
        return {};
    return QDateTime(m->date, m->time, Qt::LocalTime);
}

double fromDateTime(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return 0.0;
    if (dateTime.timeSpec() != Qt::LocalTime) {
        const QDateTime local = dateTime.toLocalTime();
        return fromMoment(local.date(), local.time());
    }
    return fromMoment(dateTime.date(), dateTime.time());
}

qint64 secondsBetween(double fromDay, double toDay)
{
    const double s = (toDay - fromDay) * static_cast<double>(kSecondsPerDay);
    if (!std::isfinite(s))
        return 0;
    // nearbyint rounds halves to the even neighbour in the default rounding mode.
    return static_cast<qint64>(std::nearbyint(s));
}

double addSeconds(double dayValue, qint64 seconds)
{
    return dayValue + static_cast<double>(seconds) / static_cast<double>(kSecondsPerDay);
}

std::optional<quint32> toLoggerSeconds(double dayValue)
{
    if (!std::isfinite(dayValue) || dayValue < 0.0)
        return std::nullopt;
    const double s = std::nearbyint(dayValue * static_cast<double>(kSecondsPerDay));
    if (s > static_cast<double>(std::numeric_limits<quint32>::max()))
        return std::nullopt;
    return static_cast<quint32>(s);
}

double fromLoggerSeconds(quint32 seconds)
{
    return static_cast<double>(seconds) / static_cast<double>(kSecondsPerDay);
}

std::optional<quint32> toLoggerSeconds(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return std::nullopt;
    return toLoggerSeconds(fromDateTime(dateTime));
}

QDateTime loggerSecondsToDateTime(quint32 seconds) { return toDateTime(fromLoggerSeconds(seconds)); }

} // namespace kalvix::oledate
