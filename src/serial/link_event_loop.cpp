/*
 * Supplies the timers and the waiting step of a serial transaction, once on Qt's event loop and
 * once in virtual time. A virtual timer registers itself with its loop and records a deadline;
 * waitForActivity polls the sources, then fires at most one timer per call, sleeping on appClock()
 * up to its deadline when no source delivered.
 */
#include "serial/link_event_loop.h"

#include "platform/clock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

namespace kalvix::serial {

namespace {

class QtTimer final : public LinkTimer {
public:
    QtTimer()
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { fire(); });
    }
    void start(int ms) override { m_timer.start(ms); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

} // namespace

std::unique_ptr<LinkTimer> QtLinkEventLoop::createTimer() { return std::make_unique<QtTimer>(); }

bool QtLinkEventLoop::waitForActivity()
{
    // Without an application object there are no events to wait for, so the caller is told to give
    // up.
    if (!QCoreApplication::instance())
        return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return true;
}

class VirtualLinkEventLoop::Timer final : public LinkTimer {
public:
    explicit Timer(VirtualLinkEventLoop* loop) : m_loop(loop) { m_loop->m_timers.push_back(this); }
    ~Timer() override
    {
        if (m_loop) {
            auto& v = m_loop->m_timers;
            v.erase(std::remove(v.begin(), v.end(), this), v.end());
        }
    }
    void start(int ms) override
    {
        m_deadline = appClock().elapsedMs() + ms;
        m_active = true;
        // Timers with the same deadline fire in the order they were started; restarting one moves
        // it behind the others.
        m_sequence = ++s_sequence;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }
    void trigger()
    {
        // Cleared before the callback runs, so the callback may start this timer again without
        // losing the restart.
        m_active = false;
        fire();
    }

    VirtualLinkEventLoop* m_loop;
    qint64 m_deadline = 0;
    quint64 m_sequence = 0;
    bool m_active = false;
    static inline quint64 s_sequence = 0;
};

VirtualLinkEventLoop::VirtualLinkEventLoop() = default;

VirtualLinkEventLoop::~VirtualLinkEventLoop()
{
    // Timers belong to their callers and may outlive the loop; the cleared pointer keeps their
    // destructors away from the list that is gone.
    for (Timer* t : m_timers)
        t->m_loop = nullptr;
}

std::unique_ptr<LinkTimer> VirtualLinkEventLoop::createTimer() { return std::make_unique<Timer>(this); }

bool VirtualLinkEventLoop::waitForActivity()
{
    bool delivered = false;
    // source() stands first so that each source gets its turn even after an earlier one delivered.
    for (auto& source : m_sources)
        delivered = source() || delivered;
    Timer* earliest = nullptr;
    for (Timer* t : m_timers) {
        if (!t->m_active)
            continue;
        if (!earliest || t->m_deadline < earliest->m_deadline
            || (t->m_deadline == earliest->m_deadline && t->m_sequence < earliest->m_sequence))
            earliest = t;
    }
    // A timer that came due while the sources kept talking (the clock moved meanwhile) fires
    // as a real event loop would fire it between two reads.
    if (delivered) {
        if (earliest && appClock().elapsedMs() >= earliest->m_deadline)
            earliest->trigger();
        return true;
    }
    if (!earliest)
        return false;
    const qint64 wait = earliest->m_deadline - appClock().elapsedMs();
    if (wait > 0)
        appClock().sleepMs(int(wait));
    // The sleep may have let queued events run (even destroy the timer); fire only a timer
    // that still exists and is still due.
    if (std::find(m_timers.begin(), m_timers.end(), earliest) != m_timers.end() && earliest->m_active
        && appClock().elapsedMs() >= earliest->m_deadline)
        earliest->trigger();
    return true;
}

} // namespace kalvix::serial
