/*
 * Both clocks install themselves on construction and clear the application clock on destruction,
 * so their lifetimes must not overlap.
 */
#include "support/fake_clock.h"

#include <QCoreApplication>

namespace kalvix::test {

FakeClock::FakeClock(QDateTime start) : m_start(std::move(start)) { setAppClock(this); }

FakeClock::~FakeClock() { setAppClock(nullptr); }

void FakeClock::sleepMs(int ms)
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    if (ms > 0)
        m_elapsed += ms;
}

// m_origin reads m_system, which is declared earlier and therefore already constructed.
RunningClock::RunningClock(QDateTime start) : m_start(std::move(start)), m_origin(m_system.elapsedMs())
{
    setAppClock(this);
}

RunningClock::~RunningClock() { setAppClock(nullptr); }

} // namespace kalvix::test
