/*
 * Holds both ends of a raw pseudo-terminal pair. open() has to succeed before writeAll() has a
 * line to write to, and close() resets the descriptors so that open() can make a new pair.
 */
#include "support/pty_line.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace kalvix::test {

bool PtyLine::open()
{
    if (m_master >= 0)
        return true;
    struct termios raw;
    std::memset(&raw, 0, sizeof raw);
    cfmakeraw(&raw);
    cfsetispeed(&raw, B9600);
    cfsetospeed(&raw, B9600);
    char name[256] = {0};
    if (openpty(&m_master, &m_slave, name, &raw, nullptr) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        m_master = m_slave = -1;
        return false;
    }
    m_path = QString::fromLocal8Bit(name);
    // Non-blocking, so a full line makes write() return at once and writeAll() can notice stop.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    return true;
}

void PtyLine::close()
{
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
    m_master = m_slave = -1;
}

void PtyLine::writeAll(const QByteArray& data, const std::atomic<bool>& stop) const
{
    qsizetype at = 0;
    while (at < data.size() && !stop) {
        // A write may take only part: if 4 of 10 bytes go, the next try starts at byte 4.
        const ssize_t w = ::write(m_master, data.constData() + at, size_t(data.size() - at));
        if (w > 0)
            at += w;
        else
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

} // namespace kalvix::test
