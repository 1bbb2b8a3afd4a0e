/*
 * Feeds what the host writes to the pseudo-terminal into a simulated logger and sends its replies
 * back, on a thread that start() creates and stop() joins. The thread holds the mutex while the
 * simulator takes bytes and hands out its chunks, then sends them without it, so withSimulator()
 * can reach the logger between receptions but not in the middle of one. The settings and counters
 * are atomics and need no lock.
 */
#include "support/serial_sim/pty_logger_server.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <unistd.h>

namespace kalvix::test {

namespace {
using SteadyClock = std::chrono::steady_clock;
} // namespace

PtyLoggerServer::PtyLoggerServer(int loggerType) : m_sim(loggerType) {}

PtyLoggerServer::~PtyLoggerServer() { stop(); }

bool PtyLoggerServer::start()
{
    if (m_running)
        return true;
    if (!m_line.open())
        return false;
    m_stop = false;
    m_running = true;
    m_thread = std::thread([this] { run(); });
    return true;
}

void PtyLoggerServer::stop()
{
    if (!m_running)
        return;
    // The join must come before the line is closed, because the thread goes on polling and writing
    // the master descriptor until it ends.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    m_running = false;
    m_line.close();
}

void PtyLoggerServer::withSimulator(const std::function<void(LoggerSimulator&)>& f)
{
    // f runs with the mutex held and must not call withSimulator() itself: std::mutex is not
    // recursive.
    std::lock_guard<std::mutex> lock(m_mutex);
    f(m_sim);
}

void PtyLoggerServer::run()
{
    SteadyClock::time_point wireFree = SteadyClock::now();
    char buf[512];
    while (!m_stop) {
        struct pollfd pfd{m_line.master(), POLLIN, 0};
        const int r = ::poll(&pfd, 1, 5);
        if (r < 0 && errno != EINTR)
            break;
        if (r <= 0 || !(pfd.revents & POLLIN)) {
            // With no program on the other end poll() can return at once with POLLHUP; the pause
            // keeps the loop from spinning.
            if (pfd.revents & (POLLHUP | POLLERR))
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        const ssize_t n = ::read(m_line.master(), buf, sizeof buf);
        if (n <= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        m_fromHost += n;
        const bool pacing = m_pacing;
        // At 960 bytes a second a byte takes 1,041,666 ns. The max() keeps a rate of zero from
        // dividing.
        const auto byteTime = std::chrono::nanoseconds(1000000000LL / std::max(1, int(m_bytesPerSecond)));
        if (pacing) {
            // The host's bytes occupy the wire before the logger can answer.
            wireFree = std::max(wireFree, SteadyClock::now()) + byteTime * n;
        }
        QList<std::pair<QByteArray, int>> chunks;   // and how late each goes out
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_sim.receive(QByteArray(buf, int(n)));
            while (m_sim.hasOutput()) {
                // Asked before takeChunk() removes the chunk it belongs to.
                const int late = m_sim.nextChunkLateByMs();
                chunks.append({m_sim.takeChunk(), late});
            }
        }
        bool first = true;
        for (const auto& [chunk, late] : std::as_const(chunks)) {
            if (!first)
                std::this_thread::sleep_for(std::chrono::milliseconds(int(m_pieceGapMs)));
            first = false;
            // Held up: what the host sends meanwhile waits in the line and is answered after.
            const SteadyClock::time_point due = SteadyClock::now() + std::chrono::milliseconds(late);
            while (!m_stop && SteadyClock::now() < due)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (pacing) {
                // Byte times are counted from the start of the chunk, so a late wake-up for
                // one byte does not delay the ones after it.
                wireFree = std::max(wireFree, SteadyClock::now());
                for (char c : chunk) {
                    std::this_thread::sleep_until(wireFree);
                    wireFree += byteTime;
                    // EAGAIN means the line is full: the same byte is tried again until there is
                    // room or the server is stopped.
                    while (::write(m_line.master(), &c, 1) < 0 && errno == EAGAIN && !m_stop)
                        std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            } else {
                m_line.writeAll(chunk, m_stop);
            }
            m_toHost += chunk.size();
        }
    }
}

} // namespace kalvix::test
