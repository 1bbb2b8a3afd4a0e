#include "platform/jet/jet_file_lock.h"

#include "platform/file_identity.h"
#include "platform/file_modes.h"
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
    QString file;        // the lock file fd holds: the lock's own, or the second (secondLockPathOf)
    bool made = false;   // the lock file was made by this holding
    int otherFd = -1;    // beside the second lock: the other user's lock file, held too where it reads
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

// A lock file at native: made exclusively, never through a link, and locked before it has its name
// where the system lets; one found there is shared by every user who may write the data file, and
// taken only where one of them made it (an exclusive flock needs no write access: it is opened
// read-only where the folder or file is).
SideFileOpen openLockFile(const QByteArray& native, const QString& databaseFile)
{
    SideFileOpen opened;
    opened.fd = madeLocked(native, opened.st);
    if (opened.fd >= 0)
        opened.found = SideFileOpen::Found::Made;
    else
        opened = openSideFile(native, O_RDWR, 0666, [&](const struct stat& st) { return makerOf(st, databaseFile) == SideFileMaker::Writer; },
                              true);
    return opened;
}

// The error of a lock file at path that could not be opened (what stands there, or why).
Error lockOpenError(SideFileOpen::Found found, int err, const struct stat& st, const QString& path)
{
    if (found == SideFileOpen::Found::Refused)
        return sideFileTakenError(path, st);
    if (found == SideFileOpen::Found::NotAFile)
        return notAFileError(path);
    if (err == EACCES || err == EROFS || err == EPERM || err == ENOENT)
        return makeError(ErrorKind::AccessDenied, QStringLiteral("Could not open or write file '%1'.").arg(path));
    if (err == EMFILE || err == ENFILE)
        return fileError(err, path);
    return makeError(ErrorKind::Io, QStringLiteral("Disk or network error. (%1)").arg(QString::fromLocal8Bit(strerror(err))));
}

// Lets go of the lock file held by fd at path: taken away first where this holding made it, while
// still locked and only while its name leads to it (whoever waits on it then finds it no longer
// named, and locks a file of that name anew).
void letGo(int fd, const QString& path, bool made)
{
    if (struct stat mine {}; made && ::fstat(fd, &mine) == 0)
        removeIfStillThere(path, mine);
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

// This user could write or replace the data file (the rule by which side files' makers count,
// jet_side_files.h): such a user's lock file counts for every other such user.
bool thisUserWrites(const QString& databaseFile)
{
    struct stat me {};
    me.st_mode = S_IFREG;
    me.st_nlink = 1;
    me.st_uid = ::geteuid();
    return makerOf(me, databaseFile) == SideFileMaker::Writer;
}

// Once the lock's own file is held: a writer holding the second lock beside another user's lock
// file (tryBesideOthersLockFile) is waited for as a holder of the lock itself. A second lock file
// no writer made, or anything but a regular file with one link there, counts for nothing and is
// never followed.
Attempt secondLockFree(const QString& databaseFile, Error& error)
{
    const QString path = secondLockPathOf(databaseFile);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT || err == ELOOP || err == EISDIR || err == ENXIO)
            return Attempt::Taken;
        error = lockOpenError(SideFileOpen::Found::Failed, err, {}, path);
        return Attempt::Failed;
    }
    struct stat st {};
    Attempt free = Attempt::Taken;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && makerOf(st, databaseFile) == SideFileMaker::Writer
        && ::flock(fd, LOCK_EX | LOCK_NB) != 0)
        free = errno == EWOULDBLOCK || errno == EINTR ? Attempt::Busy : Attempt::Failed;
    if (free == Attempt::Failed)
        error = makeError(ErrorKind::Io, QStringLiteral("The file '%1' could not be locked. (%2)").arg(path, QString::fromLocal8Bit(strerror(errno))));
    ::close(fd);
    return free;
}

// A lock file of another user at the lock's name (others: what its descriptor showed), which does
// not count: its maker could not write or replace the data file, and this user may not take it away
// (his save or look killed while it held the file, an earlier release's file). A writer of the data
// file holds the second lock file instead, made or taken as the lock's own is, and that other user's
// file too where it reads (whoever holds it still keeps this holding away). The other user's file
// is looked at again once the second lock is held: should its maker have removed it, a holding that
// made a lock file of its own there meanwhile looks for the second lock after it (secondLockFree),
// and this try begins anew. So no two writers hold at once, and nothing of that user's is followed
// or written.
Attempt tryBesideOthersLockFile(const QString& path, const QString& databaseFile, const struct stat& others, Held& held, Error& error,
                                bool mayLookAgain);

// One try at the lock file of databaseFile, the registry's mutex held (again once, where
// mayLookAgain, should the data file's name have led to no file for a moment).
Attempt tryLock(const QString& path, const QString& databaseFile, Held& held, Error& error, bool mayLookAgain = true)
{
    const QByteArray native = QFile::encodeName(path);
    const SideFileOpen opened = openLockFile(native, databaseFile);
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
            else if (opened.st.st_nlink == 1 && thisUserWrites(databaseFile))
                return tryBesideOthersLockFile(path, databaseFile, opened.st, held, error, mayLookAgain);
            else
                error = sideFileTakenError(path, opened.st);
        } else {
            error = lockOpenError(opened.found, err, opened.st, path);
        }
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
    // A writer holding the second lock (beside another user's lock file that stood here before
    // this one) still holds the lock.
    if (const Attempt second = secondLockFree(databaseFile, error); second != Attempt::Taken) {
        letGo(fd, path, opened.found == SideFileOpen::Found::Made);
        return second;
    }
    held.fd = fd;
    held.file = path;
    held.made = opened.found == SideFileOpen::Found::Made;
    held.depth = 1;
    held.owner = std::this_thread::get_id();
    held.process = ::getpid();
    held.serial = nextSerial();
    return Attempt::Taken;
}

Attempt tryBesideOthersLockFile(const QString& path, const QString& databaseFile, const struct stat& others, Held& held, Error& error,
                                bool mayLookAgain)
{
    const auto again = [&] { return mayLookAgain ? tryLock(path, databaseFile, held, error, false) : Attempt::Busy; };
    const QString secondPath = secondLockPathOf(databaseFile);
    const QByteArray second = QFile::encodeName(secondPath);
    const SideFileOpen opened = openLockFile(second, databaseFile);
    if (opened.fd < 0) {
        // Taken away by its holding as it was opened: the lock is tried anew.
        if ((opened.found == SideFileOpen::Found::Failed && opened.err == ENOENT)
            || (opened.found == SideFileOpen::Found::Refused && opened.st.st_nlink == 0))
            return again();
        error = lockOpenError(opened.found, opened.err, opened.st, secondPath);
        return Attempt::Failed;
    }
    const bool made = opened.found == SideFileOpen::Found::Made;
    if (::flock(opened.fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(opened.fd);
        if (err == EWOULDBLOCK || err == EINTR)
            return Attempt::Busy;
        error = makeError(ErrorKind::Io,
                          QStringLiteral("The file '%1' could not be locked. (%2)").arg(secondPath, QString::fromLocal8Bit(strerror(err))));
        return Attempt::Failed;
    }
    if (!fileModes::HeldFile(secondPath).isFile(opened.st)) {
        ::close(opened.fd);
        return Attempt::Busy;
    }
    // Looked at again with the second lock held: the other user's file must still stand there.
    const fileModes::HeldFile atLock(path);
    if (!atLock.isFile(others)) {
        letGo(opened.fd, secondPath, made);
        return again();
    }
    // Whoever holds that file (its maker's look at work) keeps this holding away as well.
    const int otherFd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (otherFd >= 0) {
        struct stat st {};
        const bool same = ::fstat(otherFd, &st) == 0 && atLock.isFile(st);
        if (!same || ::flock(otherFd, LOCK_EX | LOCK_NB) != 0) {
            ::close(otherFd);
            letGo(opened.fd, secondPath, made);
            return Attempt::Busy;
        }
    }
    held.fd = opened.fd;
    held.file = secondPath;
    held.made = made;
    held.otherFd = otherFd;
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

QString secondLockPathOf(const QString& databaseFile) { return lockPathOf(databaseFile) + QLatin1Char('2'); }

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
    letGo(it->fd, it->file, it->made);
    if (it->otherFd >= 0)
        ::close(it->otherFd);
    registry().erase(it);
}

} // namespace kalvix::jet
