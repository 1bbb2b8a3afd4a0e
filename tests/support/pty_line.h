#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>

namespace kalvix::test {

// The device end of a raw 9600-baud pseudo-terminal: a simulated device's thread reads what the
// program sends on master() and answers there; the program opens devicePath() like a USB serial
// adapter. The other end stays open here too, so the line survives the program closing and
// reopening its port.
class PtyLine {
public:
    PtyLine() = default;
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;
    ~PtyLine() { close(); }

    // False with error() when the system has no pseudo-terminal to give.
    bool open();
    void close();
    int master() const { return m_master; }
    QString devicePath() const { return m_path; }
    QString error() const { return m_error; }

    // Writes all of data, waiting while the program has not read the line empty; gives up when
    // stop is set.
    void writeAll(const QByteArray& data, const std::atomic<bool>& stop) const;

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_path;
    QString m_error;
};

} // namespace kalvix::test
