#include "platform/jet/jet_file_lock.h"

#include "platform/file_identity.h"
#include "platform/jet/jet_side_files.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kalvix::jet {

namespace {

struct Held {
    int fd = -1;
    bool made = false;   // the lock file was made by this holding
    int depth = 0;
    std::thread::id owner;
    pid_t process = 0;   // a child made by fork() inherits the table, not the lock's ownership
    quint64 serial = 0;  // which holding of the lock this is
    // Helper threads that take it as its owner would, by a pass (once for each adoption).
    std::vector<std::thread::id> guests;

    bool takenBy(std::thread::id thread) const
    {
        return owner == thread || std::find(guests.begin(), guests.end(), thread) != guests.end();
    }
};

quint64 nextSerial()
{
    static quint64 serial = 0;
    return ++serial;   // under the registry's mutex
}

std::mutex& registryMutex()
{
    static std::mutex m;
    return m;
}

QHash<QString, Held>& registry()
{
    static QHash<QString, Held> held;
    return held;
}

enum class Attempt { Taken, Busy, Failed };

// A lock file made where nothing stands, locked before it has its name: an unnamed file in the
// folder (O_TMPFILE), locked, then linked at path, never over what stands there. So no other
// process ever finds at the name a lock file this one made and does not hold yet: one that took it
// there would hold a lock file that is nobody's to take away (its maker, who lost it, takes away
// only what it held). The descriptor, held, with st filled; -1 with errno EEXIST where something
// stands at path, or another errno where the file system (or a system without /proc) makes no
// such files: a lock file is then made at its name and locked after (the narrow gap such shares
// leave).
int madeLocked(const QByteArray& path, struct stat& st)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = slash > 0 ? path.left(slash) : QByteArray(slash == 0 ? "/" : ".");
    const int fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    const QByteArray own = QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(fd);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::linkat(AT_FDCWD, own.constData(), AT_FDCWD, path.constData(), AT_SYMLINK_FOLLOW) != 0
        || ::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

// One try at the lock file of databaseFile, the registry's mutex held (again once, where
// mayLookAgain, should the data file's name have led to no file for a moment).
Attempt tryLock(const QString& path, const QString& databaseFile, Held& held, Error& error, bool mayLookAgain = true)
{
    const QByteArray native = QFile::encodeName(path);
    // Made exclusively, never through a link, and locked before it has its name where the system
    // lets; one found there is shared by every user who may write the data file, and taken only
    // where one of them made it (an exclusive flock needs no write access: it is opened read-only
    // where the folder or file is).
    SideFileOpen opened;
    opened.fd = madeLocked(native, opened.st);
    if (opened.fd >= 0)
        opened.found = SideFileOpen::Found::Made;
    else
        opened = openSideFile(native, O_RDWR, 0666, [&](const struct stat& st) { return makerOf(st, databaseFile) == SideFileMaker::Writer; },
                              true);
    const int fd = opened.fd;
    if (fd < 0) {
        const int err = opened.err;
        // The lock file found went between the looks (its holding ended and took it away): tried
        // anew at once, and then again in a moment.
        if (opened.found == SideFileOpen::Found::Failed && err == ENOENT && QFileInfo(QFileInfo(path).absolutePath()).isDir())
            return mayLookAgain ? tryLock(path, databaseFile, held, error, false) : Attempt::Busy;
        if (opened.found == SideFileOpen::Found::Refused) {
            // Beside anything but a regular file at the data file's name no lock file counts: what
            // stands there is named. Where a file stands there again (a link stood there for a
            // moment), a lock file of one link is tried anew.
            struct stat data {};
            const int found = ::lstat(QFile::encodeName(databaseFile).constData(), &data);
            if (found == 0 && !S_ISREG(data.st_mode))
                error = notAFileError(databaseFile);
            else if (opened.st.st_nlink == 0)
                // Taken away by its holding as it was opened: a lock file of that name is tried anew.
                return mayLookAgain ? tryLock(path, databaseFile, held, error, false) : Attempt::Busy;
            else if (mayLookAgain && opened.st.st_nlink == 1 && makerOf(opened.st, databaseFile) == SideFileMaker::Writer)
                return tryLock(path, databaseFile, held, error, false);
            else
                error = sideFileTakenError(path, opened.st);
        } else if (opened.found == SideFileOpen::Found::NotAFile)
            error = notAFileError(path);
        else if (err == EACCES || err == EROFS || err == EPERM || err == ENOENT)
            error = makeError(ErrorKind::AccessDenied, QStringLiteral("Could not open or write file '%1'.").arg(path));
        else if (err == EMFILE || err == ENFILE)
            error = fileError(err, path);
        else
            error = makeError(ErrorKind::Io, QStringLiteral("Disk or network error. (%1)").arg(QString::fromLocal8Bit(strerror(err))));
        return Attempt::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK || err == EINTR)
            return Attempt::Busy;
        error = makeError(ErrorKind::Io, QStringLiteral("The file '%1' could not be locked. (%2)").arg(path, QString::fromLocal8Bit(strerror(err))));
        return Attempt::Failed;
    }
    // The lock counts only while the path still names the file locked (nothing of ours removes
    // it, but a person or a sync tool might have replaced it meanwhile).
    if (!fileIdentity::namesFile(native.constData(), opened.st, fileIdentity::Entry::Any)) {
        ::close(fd);
        return Attempt::Busy;
    }
    held.fd = fd;
    held.made = opened.found == SideFileOpen::Found::Made;
    held.depth = 1;
    held.owner = std::this_thread::get_id();
    held.process = ::getpid();
    held.serial = nextSerial();
    return Attempt::Taken;
}

QString keyOf(const QString& databaseFile) { return lockPathOf(databaseFile); }

} // namespace

QString lockPathOf(const QString& databaseFile)
{
    const QFileInfo info(databaseFile);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".lock");
}

std::unique_ptr<FileLock> FileLock::acquire(const QString& databaseFile, qint64 waitMs, Error& error, const Waiting& waiting)
{
    error = {};
    const QString key = keyOf(databaseFile);
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(registryMutex());
            auto it = registry().find(key);
            if (it != registry().end() && it->process != ::getpid()) {
                registry().erase(it);   // the parent's: its descriptor still holds the parent's lock
                it = registry().end();
            }
            if (it != registry().end()) {
                if (it->takenBy(std::this_thread::get_id())) {
                    ++it->depth;
                    return std::unique_ptr<FileLock>(new FileLock(key, true));
                }
            } else {
                Held held;
                switch (tryLock(key, databaseFile, held, error)) {
                case Attempt::Taken:
                    registry().insert(key, held);
                    return std::unique_ptr<FileLock>(new FileLock(key, false));
                case Attempt::Failed:
                    return nullptr;
                case Attempt::Busy:
                    break;
                }
            }
        }
        const qint64 elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        if (elapsed >= waitMs) {
            error = makeError(ErrorKind::FileInUse, QStringLiteral("Could not use '%1'; file already in use.").arg(databaseFile));
            return nullptr;
        }
        if (waiting)
            waiting(elapsed);
        ::usleep(20000);
    }
}

bool FileLock::heldByThisThread(const QString& databaseFile)
{
    std::lock_guard<std::mutex> guard(registryMutex());
    const auto it = registry().constFind(keyOf(databaseFile));
    return it != registry().constEnd() && it->owner == std::this_thread::get_id() && it->process == ::getpid();
}

FileLock::Pass FileLock::passOfThisThread()
{
    Pass pass;
    std::lock_guard<std::mutex> guard(registryMutex());
    for (auto it = registry().cbegin(); it != registry().cend(); ++it)
        if (it->process == ::getpid() && it->takenBy(std::this_thread::get_id()))
            pass.m_holds.emplace_back(it.key(), it->serial);
    return pass;
}

FileLock::Adoption::Adoption(Pass pass) : m_pass(std::move(pass))
{
    std::lock_guard<std::mutex> guard(registryMutex());
    for (const auto& [key, serial] : m_pass.m_holds)
        if (const auto it = registry().find(key); it != registry().end() && it->serial == serial)
            it->guests.push_back(std::this_thread::get_id());
}

FileLock::Adoption::~Adoption()
{
    std::lock_guard<std::mutex> guard(registryMutex());
    for (const auto& [key, serial] : m_pass.m_holds) {
        const auto it = registry().find(key);
        if (it == registry().end() || it->serial != serial)
            continue;
        if (const auto guest = std::find(it->guests.begin(), it->guests.end(), std::this_thread::get_id()); guest != it->guests.end())
            it->guests.erase(guest);
    }
}

FileLock::~FileLock()
{
    std::lock_guard<std::mutex> guard(registryMutex());
    auto it = registry().find(m_key);
    if (it == registry().end() || --it->depth > 0)
        return;
    // A holding that made the lock file takes it away again, whether or not a data file stands at
    // the name now: a lock file left by another user's hold (an Archive or a look at the owner's
    // file) would keep the owner's saves away, who may not remove it. It goes while still locked,
    // only while its name still leads to the file held: whoever waits for it finds the file it
    // locked no longer named, and locks a file of that name anew (tryLock).
    if (it->made) {
        const QByteArray path = QFile::encodeName(m_key);
        const auto mine = fileIdentity::idOf(it->fd);
        if (mine && fileIdentity::namesFile(path.constData(), *mine, fileIdentity::Entry::Any))
            ::unlink(path.constData());
    }
    ::flock(it->fd, LOCK_UN);
    ::close(it->fd);
    registry().erase(it);
}

} // namespace kalvix::jet
