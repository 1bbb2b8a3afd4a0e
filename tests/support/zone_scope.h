#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QStringList>

#include <ctime>

namespace kalvix::test {

// The process's local time zone (TZ) for the scope, the previous one restored after: for cases
// that must meet a given zone's clock changes whatever zone the machine is set to.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) : m_old(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneScope()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }
    ZoneScope(const ZoneScope&) = delete;
    ZoneScope& operator=(const ZoneScope&) = delete;

private:
    QByteArray m_old;
    bool m_had;
};

// Zones that put their clocks forward at midnight, so that a day of theirs has no local
// midnight, each with one such day. A date alone must read and write on those days as on any.
struct SkippedMidnight {
    const char* zone;
    QDate day;
};
inline const SkippedMidnight kSkippedMidnights[] = {
    {"America/Santiago", QDate(2022, 9, 11)}, {"America/Havana", QDate(2019, 3, 10)},
    {"Asia/Beirut", QDate(2019, 3, 31)},      {"America/Sao_Paulo", QDate(2018, 11, 4)},
    {"Asia/Tehran", QDate(2021, 3, 22)},
};

// Whether the process's zone skips the day's midnight; false where the machine lacks the zone's
// data (the process then runs in UTC, which skips none).
inline bool skipsMidnight(const QDate& day) { return !QDateTime(day, QTime(0, 0), Qt::LocalTime).isValid(); }

// Runs body(zone) with the process in each of those zones whose data the machine has, the zone
// before restored after each; returns the names of the zones it lacks (a caller skips with them).
template <typename Body>
QStringList inEachZoneThatSkipsMidnight(Body&& body)
{
    QStringList missing;
    for (const SkippedMidnight& z : kSkippedMidnights) {
        const ZoneScope zone(z.zone);
        if (skipsMidnight(z.day))
            body(z);
        else
            missing << QLatin1String(z.zone);
    }
    return missing;
}

} // namespace kalvix::test
