#pragma once
// A process of another user (made by a process that may become that user: the superuser of the
// test's own namespaces, own_namespaces.h) that acts on each line it is handed, when it is handed
// it, and answers whether it did: a user who watches a shared folder and does something there at
// the very moment a test chooses (through a seam of the program), with no timing involved.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kalvix::test {

class ProcessOf {
public:
    // user (uid_t)-1: the process stays the user that makes it.
    ProcessOf(uid_t user, gid_t group, const std::function<bool(const QByteArray& line)>& act)
    {
        if (::pipe(m_ask) != 0 || ::pipe(m_answer) != 0)
            return;
        m_pid = fork();
        if (m_pid != 0) {
            ::close(m_ask[0]);
            ::close(m_answer[1]);
            return;
        }
        ::close(m_ask[1]);
        ::close(m_answer[0]);
        ::umask(0);
        if (user != uid_t(-1) && (::setgroups(1, &group) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0))
            ::_exit(2);
        QByteArray line;
        char c = 0;
        while (::read(m_ask[0], &c, 1) == 1) {
            if (c != '\n') {
                line += c;
                continue;
            }
            const char done = act(line) ? 'y' : 'n';
            (void)!::write(m_answer[1], &done, 1);
            line.clear();
        }
        ::_exit(0);
    }
    ~ProcessOf()
    {
        ::close(m_ask[1]);
        ::close(m_answer[0]);
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
    }
    ProcessOf(const ProcessOf&) = delete;
    ProcessOf& operator=(const ProcessOf&) = delete;
    // True once the process has done what it does with line.
    bool ask(const QByteArray& line) const
    {
        const QByteArray sent = line + '\n';
        char done = 0;
        return m_pid > 0 && ::write(m_ask[1], sent.constData(), size_t(sent.size())) == sent.size()
            && ::read(m_answer[0], &done, 1) == 1 && done == 'y';
    }

private:
    int m_ask[2] = {-1, -1};
    int m_answer[2] = {-1, -1};
    pid_t m_pid = -1;
};

// One that makes an empty file, which anyone may read and write, at each path it is handed.
class FileMakerOf {
public:
    FileMakerOf(uid_t user, gid_t group)
        : m_process(user, group, [](const QByteArray& path) {
              const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
              if (fd >= 0)
                  ::close(fd);
              return fd >= 0;
          })
    {
    }
    // True once the file is made at path.
    bool make(const QString& path) const { return m_process.ask(QFile::encodeName(path)); }

private:
    ProcessOf m_process;
};

} // namespace kalvix::test
