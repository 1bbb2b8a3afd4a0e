#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

namespace kalvix::test {

// Serves events until `condition` holds, and says whether it does. The limit only keeps a
// broken case from hanging the suite: it is far beyond what a loaded machine needs, and a
// condition that holds ends the wait at once.
template <typename F> bool waitFor(F condition, qint64 limitMs = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

} // namespace kalvix::test
