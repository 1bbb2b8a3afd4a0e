#pragma once

#include "platform/clock.h"

namespace kalvix::test {

// Virtual time: sleepMs advances at once (after letting queued events run), so waits and
// time-outs cost nothing in tests and happen in a fixed order. Installed for its lifetime.
class FakeClock final : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 12, 14), QTime(10, 0, 0)));
    ~FakeClock() override;

    QDateTime now() const override { return m_start.addMSecs(m_elapsed); }
    qint64 elapsedMs() const override { return m_elapsed; }
    void sleepMs(int ms) override;

    void advance(qint64 ms) { m_elapsed += ms; }
    void setNow(const QDateTime& t) { m_start = t.addMSecs(-m_elapsed); }

private:
    QDateTime m_start;
    qint64 m_elapsed = 0;
};

// The system's own time from a chosen wall-clock moment on: waits and time-outs take as long as
// they do (a socket or another process keeps up), and the wall clock runs on from `start`, so that
// a case meets a given moment (a change of summer time) while the program waits as it always
// does. Installed for its lifetime.
class RunningClock final : public Clock {
public:
    explicit RunningClock(QDateTime start);
    ~RunningClock() override;

    QDateTime now() const override { return m_start.addMSecs(m_system.elapsedMs() - m_origin); }
    qint64 elapsedMs() const override { return m_system.elapsedMs(); }
    void sleepMs(int ms) override { m_system.sleepMs(ms); }

private:
    SystemClock m_system;
    QDateTime m_start;
    qint64 m_origin;
};

} // namespace kalvix::test
