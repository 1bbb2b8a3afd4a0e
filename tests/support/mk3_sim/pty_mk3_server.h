#pragma once

#include "support/mk3_sim/mk3_tag_model.h"
#include "support/pty_line.h"

#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace kalvix::test {

// A simulated Mk3 tag on its reader behind a pseudo-terminal: the program opens devicePath()
// as its serial reader's port. The tag runs on its own thread and keeps real time.
class PtyMk3Server {
public:
    explicit PtyMk3Server(int loggerType);
    ~PtyMk3Server();

    bool start();
    void stop();
    QString devicePath() const { return m_line.devicePath(); }
    QString error() const { return m_line.error(); }
    // Runs f on the tag while its thread is held.
    void withModel(const std::function<void(Mk3TagModel&)>& f);

private:
    void run();

    Mk3TagModel m_model;
    std::mutex m_mutex;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stop{false};
    PtyLine m_line;
};

} // namespace kalvix::test
