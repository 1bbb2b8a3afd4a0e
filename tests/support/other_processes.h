// Other processes at work on the same data files as the test: a save that holds a file's lock,
// and writers that save at the same time as each other.
#pragma once

#include "platform/jet/jet_file_lock.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>

#include <csignal>
#include <functional>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kalvix::test {

// The lock of a data file held by another process (as a save there would hold it) for as long
// as this object lives.
class LockHeldElsewhere {
public:
    explicit LockHeldElsewhere(const QString& dataFile)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            jet::Error e;
            auto lock = jet::FileLock::acquire(dataFile, 0, e);
            const char c = lock ? 'y' : 'n';
            (void)!::write(ready[1], &c, 1);
            ::pause();
            ::_exit(0);
        }
        char c = 0;
        m_held = ::read(ready[0], &c, 1) == 1 && c == 'y';
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~LockHeldElsewhere()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    LockHeldElsewhere(const LockHeldElsewhere&) = delete;
    LockHeldElsewhere& operator=(const LockHeldElsewhere&) = delete;
    bool held() const { return m_held; }

private:
    pid_t m_pid = -1;
    bool m_held = false;
};

// A step run in another process that then waits, in the state the step left (a transaction
// open, a lock taken), until finish() lets it run its last step and end. ready() tells
// whether the first step went well; finish() returns whether the last one did.
class PausedElsewhere {
public:
    PausedElsewhere(const std::function<bool()>& first, const std::function<bool()>& last)
    {
        int toChild[2];
        int fromChild[2];
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            char c = first() ? 'y' : 'n';
            (void)!::write(fromChild[1], &c, 1);
            (void)!::read(toChild[0], &c, 1);
            ::_exit(last() ? 0 : 1);
        }
        char c = 0;
        m_ready = ::read(fromChild[0], &c, 1) == 1 && c == 'y';
        m_go = toChild[1];
        ::close(toChild[0]);
        ::close(fromChild[0]);
        ::close(fromChild[1]);
    }
    ~PausedElsewhere() { finish(); }
    PausedElsewhere(const PausedElsewhere&) = delete;
    PausedElsewhere& operator=(const PausedElsewhere&) = delete;
    bool ready() const { return m_ready; }
    bool finish()
    {
        if (m_pid <= 0)
            return m_finished;
        (void)!::write(m_go, "x", 1);
        ::close(m_go);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        m_finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        return m_finished;
    }

private:
    pid_t m_pid = -1;
    int m_go = -1;
    bool m_ready = false;
    bool m_finished = false;
};

// Runs work in a child process and returns the bytes it returns, once the child has ended; a
// child that has not ended within deadlineMs (one waiting on something, say) is killed. status,
// when given, receives the child's wait status (exited with 0 once its bytes were all handed back).
inline QByteArray saidByChild(const std::function<QByteArray()>& work, int* status = nullptr, int deadlineMs = 30000)
{
    int out[2];
    if (::pipe(out) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        ::close(out[0]);
        const QByteArray said = work();
        qint64 done = 0;
        while (done < said.size()) {
            const ssize_t n = ::write(out[1], said.constData() + done, size_t(said.size() - done));
            if (n <= 0)
                ::_exit(4);
            done += n;
        }
        ::_exit(0);
    }
    ::close(out[1]);
    QByteArray said;
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        struct pollfd p {out[0], POLLIN, 0};
        const int left = int(std::max<qint64>(0, deadlineMs - timer.elapsed()));
        if (::poll(&p, 1, left) <= 0) {
            ::kill(pid, SIGKILL);
            break;
        }
        char buffer[4096];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        said.append(buffer, int(n));
    }
    ::close(out[0]);
    int ended = 0;
    ::waitpid(pid, &ended, 0);
    if (status)
        *status = ended;
    return said;
}

// Runs round(writer, i) for `rounds` rounds in each of `writers` child processes at once, each
// round's line kept in a file of folder; the lines of every writer once all have ended.
inline std::vector<QStringList> linesOfWritersAtOnce(int writers, int rounds, const QString& folder,
                                                    const std::function<QString(int writer, int round)>& round)
{
    const QString outcome = folder + QStringLiteral("/writer-%1.txt");
    std::vector<pid_t> children;
    for (int writer = 0; writer < writers; ++writer) {
        const pid_t pid = fork();
        if (pid == 0) {
            QFile out(outcome.arg(writer));
            const bool ok = out.open(QIODevice::WriteOnly);
            for (int i = 0; i < rounds && ok; ++i) {
                out.write((round(writer, i) + QLatin1Char('\n')).toUtf8());
                out.flush();
            }
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer ended early";
    }
    std::vector<QStringList> lines;
    for (int writer = 0; writer < writers; ++writer) {
        QFile in(outcome.arg(writer));
        lines.push_back(in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                                     : QStringList{});
        EXPECT_EQ(lines.back().size(), rounds);
    }
    return lines;
}

} // namespace kalvix::test
