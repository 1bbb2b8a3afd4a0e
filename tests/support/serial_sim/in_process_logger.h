#pragma once

#include "platform/serialport/pipe_port.h"
#include "serial/link_event_loop.h"
#include "support/serial_sim/logger_simulator.h"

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

    // Delivers one step of the conversation; false when nothing was waiting.
    bool pump();

private:
    PipePortPair m_pipe;
    LoggerSimulator m_sim;
    std::shared_ptr<serial::VirtualLinkEventLoop> m_loop;
};

} // namespace kalvix::test
