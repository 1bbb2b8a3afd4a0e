#pragma once

#include <memory>

class QSocketNotifier;

// Ctrl+C in the terminal that started the program (SIGINT), or the system asking it to end
// (SIGTERM): the program leaves its event loops, and those of any window waiting for an answer,
// and ends as after its last window, so that what it holds (its one-copy lock, its ports) is
// let go. A second such signal ends it at once, as if nothing had been caught. Should the
// display end with the same signal (a virtual display started in the same terminal) and Qt end
// the program on the broken connection, the exit code is still the signal's.
namespace kalvix {

class StopSignals {
public:
    // Catches the signals while it lives (one at a time in a process).
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The signal that asked the program to end; 0 while none did.
    int received() const { return m_received; }
    // The exit code for it, as a shell reports a program a signal ended: 128 + its number.
    int exitCode() const { return 128 + m_received; }

    // True from the moment a stop signal reaches a program that catches them, before its event
    // loop has taken it. A signal ends every event loop, but not a window's wait of its own (a
    // loop that serves events and sleeps): such a wait asks this and ends as its Cancel would,
    // so that the program ends at once instead of when the wait runs out.
    static bool stopping();

private:
    void take();

    int m_pipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
    int m_received = 0;
};

} // namespace kalvix
