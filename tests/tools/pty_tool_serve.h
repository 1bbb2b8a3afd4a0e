#pragma once
// What every pseudo-terminal simulator tool does once its simulated device is set up: open the
// terminal, offer it under a stable link name if asked, print its path for the user and serve
// until Ctrl-C or a kill.

#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

namespace kalvix::test {

inline std::atomic<bool> g_ptyToolStop{false};

template <typename Server> int servePtyUntilStopped(Server& server, QString linkPath)
{
    if (!server.start()) {
        std::fprintf(stderr, "Cannot open a pseudo-terminal: %s\n", qPrintable(server.error()));
        return 1;
    }
    if (!linkPath.isEmpty()) {
        QFile::remove(linkPath);
        if (!QFile::link(server.devicePath(), linkPath)) {
            std::fprintf(stderr, "Cannot make the link %s\n", qPrintable(linkPath));
            linkPath.clear();
        }
    }
    std::printf("%s\n", qPrintable(server.devicePath()));
    std::fflush(stdout);
    const auto onSignal = [](int) { g_ptyToolStop = true; };
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    while (!g_ptyToolStop)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server.stop();
    if (!linkPath.isEmpty())
        QFile::remove(linkPath);
    return 0;
}

} // namespace kalvix::test
