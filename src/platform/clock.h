#pragma once

#include <QDateTime>

namespace kalvix {

// Every wait, time-out and "now" of the program goes through this clock, so protocol and
// dialog tests can run in virtual time, deterministically and in milliseconds.
class Clock {
public:
    virtual ~Clock() = default;
    // Local wall-clock time (the program's dates are all local, with no time zone).
    virtual QDateTime now() const = 0;
    // Monotonic milliseconds since an arbitrary origin; for deadlines and elapsed times.
    virtual qint64 elapsedMs() const = 0;
    // Waits ms milliseconds while the event loop keeps running (a fake clock advances at once).
    virtual void sleepMs(int ms) = 0;
};

// The real clock: system time, QElapsedTimer, and a wait that pumps pending events.
class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    qint64 elapsedMs() const override;
    void sleepMs(int ms) override;
};

Clock& appClock();
// Installs a clock for the whole program; nullptr restores the system clock.
// The caller keeps ownership and must reset it before the clock dies.
void setAppClock(Clock* clock);

} // namespace kalvix
