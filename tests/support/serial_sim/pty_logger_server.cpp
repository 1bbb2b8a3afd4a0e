#include "support/serial_sim/pty_logger_server.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace kalvix::test {

namespace {
using Clock = std::chrono::steady_clock;
} // namespace

PtyLoggerServer::PtyLoggerServer(int loggerType) : m_sim(loggerType) {}

PtyLoggerServer::~PtyLoggerServer() { stop(); }

bool PtyLoggerServer::start()
{
    if (m_running)
        return true;
    struct termios raw;
    std::memset(&raw, 0, sizeof raw);
    cfmakeraw(&raw);
    cfsetispeed(&raw, B9600);
    cfsetospeed(&raw, B9600);
    char name[256] = {0};
    if (openpty(&m_master, &m_slave, name, &raw, nullptr) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // The slave end stays open here too, so the line survives the program closing and
    // reopening its port.
    m_path = QString::fromLocal8Bit(name);
    const int flags = fcntl(m_master, F_GETFL);
    fcntl(m_master, F_SETFL, flags | O_NONBLOCK);
    m_stop = false;
    m_running = true;
    m_thread = std::thread([this] { run(); });
    return true;
}

void PtyLoggerServer::stop()
{
    if (!m_running)
        return;
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    m_running = false;
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
    m_master = m_slave = -1;
}

void PtyLoggerServer::withSimulator(const std::function<void(LoggerSimulator&)>& f)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    f(m_sim);
}

void PtyLoggerServer::run()
{
    Clock::time_point wireFree = Clock::now();
    char buf[512];
    while (!m_stop) {
        struct pollfd pfd{m_master, POLLIN, 0};
        const int r = ::poll(&pfd, 1, 5);
        if (r < 0 && errno != EINTR)
            break;
        if (r <= 0 || !(pfd.revents & POLLIN)) {
            if (pfd.revents & (POLLHUP | POLLERR))
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n <= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        m_fromHost += n;
        const bool pacing = m_pacing;
        const auto byteTime = std::chrono::nanoseconds(1000000000LL / std::max(1, int(m_bytesPerSecond)));
        if (pacing) {
            // The host's bytes occupy the wire before the logger can answer.
            wireFree = std::max(wireFree, Clock::now()) + byteTime * n;
        }
        QList<QByteArray> chunks;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_sim.receive(QByteArray(buf, int(n)));
            while (m_sim.hasOutput())
                chunks.append(m_sim.takeChunk());
        }
        bool first = true;
        for (const QByteArray& chunk : chunks) {
            if (!first)
                std::this_thread::sleep_for(std::chrono::milliseconds(int(m_pieceGapMs)));
            first = false;
            if (pacing) {
                // Byte times are counted from the start of the chunk, so a late wake-up for
                // one byte does not delay the ones after it.
                wireFree = std::max(wireFree, Clock::now());
                for (char c : chunk) {
                    std::this_thread::sleep_until(wireFree);
                    wireFree += byteTime;
                    while (::write(m_master, &c, 1) < 0 && errno == EAGAIN && !m_stop)
                        std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            } else {
                qsizetype at = 0;
                while (at < chunk.size() && !m_stop) {
                    const ssize_t w = ::write(m_master, chunk.constData() + at, size_t(chunk.size() - at));
                    if (w > 0)
                        at += w;
                    else
                        std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            }
            m_toHost += chunk.size();
        }
    }
}

} // namespace kalvix::test
