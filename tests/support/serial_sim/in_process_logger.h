#pragma once

#include "platform/serialport/pipe_port.h"
#include "serial/link_event_loop.h"
#include "support/serial_sim/logger_simulator.h"

#include <functional>
#include <memory>

namespace kalvix::test {

// A simulated logger on an in-process pipe, driven by a virtual-time event loop: the program
// talks to host(); every wait of the link delivers the next piece of the conversation (one
// chunk per read, so split frames really arrive in pieces), and when the logger is silent
// the loop moves the installed clock (a FakeClock) to the next time-out. Deterministic and
// instant.
class InProcessLogger {
public:
    explicit InProcessLogger(int loggerType);
    ~InProcessLogger();

    LoggerSimulator& sim() { return m_sim; }
    PipePort& host() { return m_pipe.host(); }
    PipePort& device() { return m_pipe.device(); }
    std::shared_ptr<serial::VirtualLinkEventLoop> loop() { return m_loop; }

    // Delivers one step of the conversation; false when nothing was waiting. A chunk the logger
    // sends late (SimFaults::lateFrame) is delivered once the clock has reached its time.
    bool pump();
    // Sees (and may change) every chunk on its way to the program.
    void setReplyFilter(std::function<void(QByteArray& chunk)> filter) { m_filter = std::move(filter); }

private:
    PipePortPair m_pipe;
    LoggerSimulator m_sim;
    std::shared_ptr<serial::VirtualLinkEventLoop> m_loop;
    std::function<void(QByteArray&)> m_filter;
    // The next chunk is due at this time of the clock (-1: no chunk held back); the timer makes
    // the loop's virtual time stop there.
    qint64 m_lateDueMs = -1;
    std::unique_ptr<serial::LinkTimer> m_lateTimer;
};

} // namespace kalvix::test
