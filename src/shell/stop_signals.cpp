#include "shell/stop_signals.h"

#include <QCoreApplication>
#include <QLatin1String>
#include <QSocketNotifier>
#include <QtGlobal>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace kalvix {

namespace {

// Written by the handler, read by the event loop: the handler itself may do nothing else.
int g_wakeWrite = -1;
// The first stop signal, as soon as it arrives, for what cannot wait for the event loop.
volatile std::sig_atomic_t g_stopSignal = 0;
QtMessageHandler g_qtHandler = nullptr;

void onStopSignal(int signal)
{
    const int saved = errno;
    if (g_stopSignal == 0)
        g_stopSignal = signal;
    const unsigned char number = static_cast<unsigned char>(signal);
    if (g_wakeWrite >= 0)
        (void)::write(g_wakeWrite, &number, 1);
    errno = saved;
}

// Ctrl+C reaches every process of the terminal's job: started as `xvfb-run kalvix4`, the virtual
// display ends too, and Qt (or the X library beneath it) ends the program at once with exit code
// 1 on the broken connection, often before the event loop has taken the signal. The program was
// stopped as asked, and says so by its exit code; the display's end is no news to the user.
void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (g_stopSignal != 0 && message.startsWith(QLatin1String("The X11 connection broke")))
        std::exit(128 + g_stopSignal); // where Qt or the X library would call exit(1)
    if (g_qtHandler)
        g_qtHandler(type, context, message);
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
    g_stopSignal = 0;
    for (const int s : kCaught)
        ::sigaction(s, &action, nullptr);
    const QtMessageHandler previous = qInstallMessageHandler(onQtMessage);
    if (previous != onQtMessage)
        g_qtHandler = previous;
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
    // After a stop signal the program is ending by it: the display's end that the application
    // object's own end may still meet is that signal's too.
    if (g_stopSignal == 0)
        qInstallMessageHandler(g_qtHandler);
    g_wakeWrite = -1;
    m_notifier.reset();
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}

bool StopSignals::stopping() { return g_wakeWrite >= 0 && g_stopSignal != 0; }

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
