/*
 * Serves a tag model over a pseudo-terminal from a thread of its own. run() polls the line, feeds
 * what it reads to the model and writes the answer back, until stop() raises m_stop; m_mutex keeps
 * the thread and withModel() from using the model at the same time.
 */
#include "support/mk3_sim/pty_mk3_server.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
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
    if (!m_line.open())
        return false;
    m_stop = false;
    m_running = true;
    m_thread = std::thread([this] { run(); });
    return true;
}

void PtyMk3Server::stop()
{
    if (!m_running)
        return;
    // The thread is joined before the line is closed, since run() still uses its master end.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    m_running = false;
    m_line.close();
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
        struct pollfd pfd{m_line.master(), POLLIN, 0};
        const int r = ::poll(&pfd, 1, 5);
        if (r <= 0 || !(pfd.revents & POLLIN)) {
            // poll() can report a hang-up at once without input, so the pause keeps the loop from
            // spinning.
            if (r > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        const ssize_t n = ::read(m_line.master(), buf, sizeof buf);
        if (n <= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        QByteArray answer;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            answer = m_model.receive(QByteArray(buf, int(n)));
        }
        m_line.writeAll(answer, m_stop);
    }
}

} // namespace kalvix::test
