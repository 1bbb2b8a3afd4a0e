// A small file system of its own (tmpfs with a size limit) mounted over a folder, that a test can
// fill to the last byte: a full disk as the program meets it, where a file can still be made and
// only a write is refused. It is mounted only in a mount namespace of the test's own (a body run
// by asSuperuserOfOwnNamespaces() with kOwnMounts, see own_namespaces.h), never among the
// machine's mounts; elsewhere, or where the system does not let it mount, why() says so and the
// test skips.
#pragma once

#include "support/own_namespaces.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace kalvix::test {

class SmallFileSystem {
public:
    // Mounts a file system of `bytes` over folder, its files (and folders) brought along.
    SmallFileSystem(const QString& folder, qint64 bytes)
        : m_folder(folder)
    {
        if (!inOwnMountNamespace()) {
            m_why = QStringLiteral("a small file system is mounted only in a mount namespace of the test's own");
            return;
        }
        const QString aside = folder + QStringLiteral(".aside");
        if (!QDir().rename(folder, aside) || !QDir().mkpath(folder)) {
            m_why = QStringLiteral("the folder could not be moved aside");
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
        if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) != 0) {
            m_why = QStringLiteral("this system does not let the test mount a file system (%1)").arg(QString::fromLocal8Bit(strerror(errno)));
            QDir(folder).removeRecursively();
            QDir().rename(aside, folder);
            return;
        }
        m_mounted = true;
        QDirIterator it(aside, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString from = it.next();
            const QString to = folder + from.mid(aside.size());
            if (it.fileInfo().isDir())
                QDir().mkpath(to);
            else
                QFile::copy(from, to);
        }
        QDir(aside).removeRecursively();
    }
    ~SmallFileSystem()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return m_mounted; }
    QString why() const { return m_why; }

    // Takes up every byte left, in a file of its own; true once a write was refused for lack of room.
    bool fill()
    {
        const int fd = ::open(QFile::encodeName(filler()).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return errno == ENOSPC;
        const QByteArray block(4096, 'x');
        bool full = false;
        for (;;) {
            const ssize_t n = ::write(fd, block.constData(), size_t(block.size()));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                full = errno == ENOSPC;
                break;
            }
        }
        // The last bytes of a block, too.
        while (::write(fd, "x", 1) == 1) {
        }
        ::close(fd);
        return full;
    }
    // Gives the room taken by fill() back.
    void free() { QFile::remove(filler()); }

private:
    QString filler() const { return m_folder + QStringLiteral("/.filler"); }

    QString m_folder;
    QString m_why;
    bool m_mounted = false;
};

} // namespace kalvix::test
