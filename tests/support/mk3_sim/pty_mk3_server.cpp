#include "support/mk3_sim/pty_mk3_server.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace kalvix::test {

PtyMk3Server::PtyMk3Server(int loggerType) : m_model(loggerType)
{
    m_model.setClock([] { return QDateTime::currentDateTime(); });
}

PtyMk3Server::~PtyMk3Server() { stop(); }

bool PtyMk3Server::start()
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
    m_path = QString::fromLocal8Bit(name);
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_stop = false;
    m_running = true;
    m_thread = std::thread([this] { run(); });
    return true;
}

void PtyMk3Server::stop()
{
    if (!m_running)
        return;
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    m_running = false;
    ::close(m_master);
    ::close(m_slave);
    m_master = m_slave = -1;
}

void PtyMk3Server::withModel(const std::function<void(Mk3TagModel&)>& f)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    f(m_model);
}

void PtyMk3Server::run()
{
    char buf[512];
    while (!m_stop) {
        struct pollfd pfd{m_master, POLLIN, 0};
        const int r = ::poll(&pfd, 1, 5);
        if (r <= 0 || !(pfd.revents & POLLIN)) {
            if (r > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n <= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        QByteArray answer;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            answer = m_model.receive(QByteArray(buf, int(n)));
        }
        qsizetype at = 0;
        while (at < answer.size() && !m_stop) {
            const ssize_t w = ::write(m_master, answer.constData() + at, size_t(answer.size() - at));
            if (w > 0)
                at += w;
            else
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
}

} // namespace kalvix::test
