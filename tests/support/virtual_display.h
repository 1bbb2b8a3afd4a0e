#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

namespace kalvix::test {

// An X display of a test's own: Xvfb started with -displayfd picks a free number and writes it
// out once it is ready. It is ended as a terminal ends it, by SIGTERM, so that it closes its
// clients' connections and removes its socket and lock files itself; only a server that has not
// ended within a bound is killed, and the files it then leaves in the temporary folder are
// removed, where they are still its own.
class VirtualDisplay {
public:
    // Starts the server; ok() says whether it is ready, error() why not.
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // False where the system has no Xvfb (Debian package xvfb).
    static bool available();

    bool ok() const { return m_number >= 0; }
    QString error() const { return m_error; }
    int number() const { return m_number; }
    // The DISPLAY value: ":" and the number.
    QString name() const { return QStringLiteral(":%1").arg(m_number); }
    qint64 processId() const { return m_server.processId(); }

    // Ends the server (SIGTERM; SIGKILL once `boundMs` have passed without its end) and removes
    // what it left of its socket and lock files. Says whether it ended on SIGTERM.
    bool stop(int boundMs = 10000);

    static QString socketPath(int number);
    static QString lockPath(int number);

private:
    QProcess m_server;
    int m_number = -1;
    QString m_error;
};

} // namespace kalvix::test
