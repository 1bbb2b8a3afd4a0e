/*
 * Hands out one process-wide clock, either the installed replacement or a built-in system clock
 * that counts elapsed time from the first use of a shared timer.
 */
#include "platform/clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

namespace kalvix {

namespace {
Clock* g_clock = nullptr;

QElapsedTimer& monotonic()
{
    static QElapsedTimer timer = [] { QElapsedTimer t; t.start(); return t; }();
    return timer;
}
} // namespace

QDateTime SystemClock::now() const { return QDateTime::currentDateTime(); }

qint64 SystemClock::elapsedMs() const { return monotonic().elapsed(); }

void SystemClock::sleepMs(int ms)
{
    const qint64 end = elapsedMs() + ms;
    for (;;) {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const qint64 left = end - elapsedMs();
        if (left <= 0)
            break;
        // Naps of at most 5 ms keep events served between them: 12 ms left means about 5, 5 and 2.
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(left, 5)));
    }
}

Clock& appClock()
{
    static SystemClock system;
    return g_clock ? *g_clock : system;
}

void setAppClock(Clock* c) { g_clock = c; }

} // namespace kalvix
