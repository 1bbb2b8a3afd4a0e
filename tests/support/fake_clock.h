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

} // namespace kalvix::test
