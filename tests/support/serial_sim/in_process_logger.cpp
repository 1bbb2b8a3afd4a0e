#include "support/serial_sim/in_process_logger.h"

namespace kalvix::test {

InProcessLogger::InProcessLogger(int loggerType)
    : m_sim(loggerType), m_loop(std::make_shared<serial::VirtualLinkEventLoop>())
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
        m_pipe.device().write(m_sim.takeChunk());
        m_pipe.host().deliver();
        return true;
    }
    return m_pipe.host().deliver();
}

} // namespace kalvix::test
