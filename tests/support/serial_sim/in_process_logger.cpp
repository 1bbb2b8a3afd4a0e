/*
 * Carries bytes between a simulated logger and the program's end of a pipe, one step per call of
 * pump(), which the event loop runs as a source. The program's bytes reach the simulator through
 * readyRead; its output goes back a chunk at a time.
 */
#include "support/serial_sim/in_process_logger.h"

#include "platform/clock.h"

namespace kalvix::test {

InProcessLogger::InProcessLogger(int loggerType)
    : m_sim(loggerType), m_loop(std::make_shared<serial::VirtualLinkEventLoop>()), m_lateTimer(m_loop->createTimer())
{
    QObject::connect(&m_pipe.device(), &BytePort::readyRead, [this] { m_sim.receive(m_pipe.device().readAll()); });
    m_loop->addSource([this] { return pump(); });
}

InProcessLogger::~InProcessLogger() { QObject::disconnect(&m_pipe.device(), nullptr, nullptr, nullptr); }

bool InProcessLogger::pump()
{
    // What the host wrote reaches the logger first.
    if (m_pipe.device().deliver())
        return true;
    if (m_sim.hasOutput()) {
        if (const int late = m_sim.nextChunkLateByMs(); late > 0) {
            // Fixed once per chunk, or each call would push the time further off: 200 ms late,
            // first met at 1000, is due at 1200.
            if (m_lateDueMs < 0) {
                m_lateDueMs = appClock().elapsedMs() + late;
                m_lateTimer->start(late);
            }
            if (appClock().elapsedMs() < m_lateDueMs)
                return m_pipe.host().deliver();
        }
        m_lateDueMs = -1;
        QByteArray chunk = m_sim.takeChunk();
        if (m_filter)
            m_filter(chunk);
        m_pipe.device().write(chunk);
        m_pipe.host().deliver();
        return true;
    }
    return m_pipe.host().deliver();
}

} // namespace kalvix::test
