#pragma once

#include "support/pty_line.h"
#include "support/serial_sim/logger_simulator.h"

#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace kalvix::test {

// A simulated logger behind a pseudo-terminal: the program opens devicePath() like a USB
// serial adapter. The logger runs on its own thread. With pacing on, it keeps the timing of
// a 9600-baud line: every byte, in either direction, takes 1/960 s of the wire, and the
// answer begins only when the host's packet would have finished arriving.
class PtyLoggerServer {
public:
    explicit PtyLoggerServer(int loggerType);
    ~PtyLoggerServer();

    // Opens the pseudo-terminal and starts the logger thread; false with error() on failure.
    bool start();
    void stop();
    bool running() const { return m_running; }
    QString devicePath() const { return m_line.devicePath(); }
    QString error() const { return m_line.error(); }

    void setPacing(bool on, int bytesPerSecond = 960)
    {
        m_pacing = on;
        m_bytesPerSecond = bytesPerSecond;
    }
    // Gap between the pieces of a split frame, so that they arrive in separate reads.
    void setPieceGapMs(int ms) { m_pieceGapMs = ms; }

    // Runs f on the logger while its thread is held.
    void withSimulator(const std::function<void(LoggerSimulator&)>& f);
    // Bytes that crossed the line in each direction.
    qint64 bytesFromHost() const { return m_fromHost; }
    qint64 bytesToHost() const { return m_toHost; }
    void resetCounters() { m_fromHost = 0; m_toHost = 0; }

private:
    void run();

    LoggerSimulator m_sim;
    std::mutex m_mutex;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_pacing{false};
    std::atomic<int> m_bytesPerSecond{960};
    std::atomic<int> m_pieceGapMs{20};
    std::atomic<qint64> m_fromHost{0};
    std::atomic<qint64> m_toHost{0};
    PtyLine m_line;
};

} // namespace kalvix::test
