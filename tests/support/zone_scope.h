#pragma once

#include <QByteArray>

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

} // namespace kalvix::test
