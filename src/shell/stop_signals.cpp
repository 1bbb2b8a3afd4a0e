#include "shell/stop_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace kalvix {

namespace {

// Written by the handler, read by the event loop: the handler itself may do nothing else.
int g_wakeWrite = -1;

void onStopSignal(int signal)
{
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    if (g_wakeWrite >= 0)
        (void)::write(g_wakeWrite, &number, 1);
    errno = saved;
}

constexpr int kCaught[] = {SIGINT, SIGTERM};

} // namespace

StopSignals::StopSignals()
{
    if (g_wakeWrite >= 0 || ::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_wakeWrite = m_pipe[1];
    m_notifier = std::make_unique<QSocketNotifier>(m_pipe[0], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { take(); });
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // The handler is taken back as it runs: a second signal ends the program at once.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int s : kCaught)
        ::sigaction(s, &action, nullptr);
}

StopSignals::~StopSignals()
{
    if (m_pipe[0] < 0)
        return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int s : kCaught) {
        struct sigaction current {};
        // Only a handler still ours is taken back (a signal already took it back itself).
        if (::sigaction(s, nullptr, &current) == 0 && current.sa_handler == onStopSignal)
            ::sigaction(s, &action, nullptr);
    }
    g_wakeWrite = -1;
    m_notifier.reset();
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}

void StopSignals::take()
{
    unsigned char number = 0;
    while (::read(m_pipe[0], &number, 1) == 1) {
        if (m_received == 0)
            m_received = number;
    }
    if (m_received == 0)
        return;
    // Every running loop ends, a window's waiting for an answer too, and a loop started later
    // ends at once: the start-up sequence then returns without starting the main one.
    QCoreApplication::exit(exitCode());
}

} // namespace kalvix
