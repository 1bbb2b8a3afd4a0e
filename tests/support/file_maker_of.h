#pragma once
// A process of another user that makes an empty file, which anyone may read and write, at each
// path it is handed, when it is handed it: a user who watches a shared folder. It is made by a
// process that may become that user (the superuser of the test's own namespaces:
// own_namespaces.h).
#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kalvix::test {

class FileMakerOf {
public:
    FileMakerOf(uid_t user, gid_t group)
    {
        if (::pipe(m_ask) != 0 || ::pipe(m_answer) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            ::close(m_ask[1]);
            ::close(m_answer[0]);
            ::umask(0);
            if (::setgroups(1, &group) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0)
                ::_exit(2);
            QByteArray path;
            char c = 0;
            while (::read(m_ask[0], &c, 1) == 1) {
                if (c != '\n') {
                    path += c;
                    continue;
                }
                const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
                const char made = fd >= 0 ? 'y' : 'n';
                if (fd >= 0)
                    ::close(fd);
                (void)!::write(m_answer[1], &made, 1);
                path.clear();
            }
            ::_exit(0);
        }
        ::close(m_ask[0]);
        ::close(m_answer[1]);
    }
    ~FileMakerOf()
    {
        ::close(m_ask[1]);
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
    }
    FileMakerOf(const FileMakerOf&) = delete;
    FileMakerOf& operator=(const FileMakerOf&) = delete;
    // True once the file is made at path.
    bool make(const QString& path) const
    {
        const QByteArray line = QFile::encodeName(path) + '\n';
        char made = 0;
        return ::write(m_ask[1], line.constData(), size_t(line.size())) == line.size() && ::read(m_answer[0], &made, 1) == 1
            && made == 'y';
    }

private:
    int m_ask[2] = {-1, -1};
    int m_answer[2] = {-1, -1};
    pid_t m_pid = -1;
};

} // namespace kalvix::test
