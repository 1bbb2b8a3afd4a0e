#include "platform/folder_moves.h"

#include "platform/file_identity.h"
#include "platform/jet/jet_faults.h"
#include "platform/jet/jet_rename.h"
#include "platform/jet/jet_types.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kalvix::folderMoves {

namespace {

MoveHook& moveHook()
{
    static MoveHook hook;
    return hook;
}

void reached(const HeldFolder& folder, MoveStep step)
{
    if (moveHook())
        moveHook()(folder.path(), step);
}

QByteArray native(const QString& name) { return QFile::encodeName(name); }

// Flushes the folder's entries (after a rename into it); false where that failed.
bool flushFolder(const HeldFolder& folder) { return !jet::faults::folderFlushFails() && ::fsync(folder.fd()) == 0; }

bool writeAll(int fd, const char* data, qint64 n)
{
    for (qint64 done = 0; done < n;) {
        const ssize_t w = ::write(fd, data + done, size_t(n - done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        done += w;
    }
    return true;
}

// Up to n bytes of fd from offset at; -1 on a read error.
qint64 readAt(int fd, char* data, qint64 n, off_t at)
{
    for (;;) {
        const ssize_t r = ::pread(fd, data, size_t(n), at);
        if (r < 0 && errno == EINTR)
            continue;
        return r;
    }
}

// Copies all that from holds into to (from its start), flushes to and reads both back: true only
// where to then holds the very bytes of from. errno is set where a write or flush failed.
bool copyAndCompare(int from, int to)
{
    QByteArray buffer(1 << 16, '\0');
    off_t at = 0;
    for (;;) {
        const qint64 n = readAt(from, buffer.data(), buffer.size(), at);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (!writeAll(to, buffer.constData(), n))
            return false;
        at += off_t(n);
    }
    if (::fsync(to) != 0)
        return false;
    QByteArray back(buffer.size(), '\0');
    for (off_t checked = 0;;) {
        const qint64 n = readAt(from, buffer.data(), buffer.size(), checked);
        const qint64 m = readAt(to, back.data(), back.size(), checked);
        if (n < 0 || n != m || std::memcmp(buffer.constData(), back.constData(), size_t(n)) != 0)
            return false;
        if (n == 0)
            return true;
        checked += off_t(n);
    }
}

} // namespace

void setMoveHook(MoveHook hook) { moveHook() = std::move(hook); }

QString numberedName(const QString& name, int n)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString number = QStringLiteral("_%1").arg(n);
    return dot > 0 ? name.left(dot) + number + name.mid(dot) : name + number;
}

int renameInto(const HeldFolder& folder, const QString& file, const QString& name)
{
    reached(folder, MoveStep::Starting);
    if (!folder.standsAtItsName())
        return ESTALE;
    // Where only a rename after a look is left (a share without the rename's flags and without hard
    // links), nothing is renamed: the caller copies into a file made exclusively instead.
    const int err = jet::renameNoReplaceAt(AT_FDCWD, file, folder.fd(), name, jet::WithoutSafeMove::Refuse);
    if (err == 0) {
        flushFolder(folder);
        reached(folder, MoveStep::Renamed);
    }
    return err;
}

CopyIntoFolder::CopyIntoFolder(const HeldFolder& folder, const QString& name)
    : m_folder(folder), m_name(name), m_partial(name + QStringLiteral(".partial"))
{
    reached(folder, MoveStep::Starting);
    if (!folder.standsAtItsName()) {
        m_folderChanged = true;
        return;
    }
    const QByteArray partial = native(m_partial);
    struct stat old {};
    if (folder.look(m_partial, &old) == 0 && S_ISREG(old.st_mode))
        ::unlinkat(folder.fd(), partial.constData(), 0);
    m_fd = ::openat(folder.fd(), partial.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (m_fd < 0) {
        m_error = errno;
        return;
    }
    if (::fstat(m_fd, &m_made) != 0) {
        m_error = errno;
        ::unlinkat(folder.fd(), partial.constData(), 0);
        ::close(m_fd);
        m_fd = -1;
    }
}

CopyIntoFolder::~CopyIntoFolder()
{
    if (m_fd < 0)
        return;
    if (!m_renamed)
        removeIfMade(m_partial);
    ::close(m_fd);
}

// Only the file made (file, else the copy) goes: whatever another user put at its name meanwhile
// stays.
void CopyIntoFolder::removeIfMade(const QString& name, const struct stat* file) const
{
    const struct stat& made = file ? *file : m_made;
    if (fileIdentity::namesFileAt(m_folder.fd(), native(name).constData(), made, fileIdentity::Entry::Any))
        ::unlinkat(m_folder.fd(), native(name).constData(), 0);
}

CopyIntoFolder::Renamed CopyIntoFolder::copiedToItsName()
{
    struct stat partial {};
    if (::fstat(m_fd, &partial) != 0) {
        m_error = errno;
        return Renamed::Failed;
    }
    jet::faults::detail::takingName(m_name);
    const int fd = ::openat(m_folder.fd(), native(m_name).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            partial.st_mode & 07777);
    if (fd < 0) {
        m_error = errno;
        return m_error == EEXIST ? Renamed::NameTaken : Renamed::Failed;
    }
    struct stat made {};
    errno = 0;
    const bool copied = ::fstat(fd, &made) == 0 && ::fchmod(fd, partial.st_mode & 07777) == 0 && copyAndCompare(m_fd, fd);
    if (!copied) {
        m_error = errno != 0 ? errno : EIO;
        if (made.st_ino != 0)
            removeIfMade(m_name, &made);
        ::close(fd);
        return Renamed::Failed;
    }
    // The copy under its own name goes; the one at its final name is the copy from now on.
    removeIfMade(m_partial);
    ::close(m_fd);
    m_fd = fd;
    m_made = made;
    m_renamed = true;
    flushFolder(m_folder);
    reached(m_folder, MoveStep::Renamed);
    return Renamed::Done;
}

void CopyIntoFolder::withdraw()
{
    if (!m_renamed)
        return;
    removeIfMade(m_name);
    flushFolder(m_folder);
}

bool CopyIntoFolder::fill(QIODevice& from)
{
    if (m_fd < 0)
        return false;
    QByteArray buffer(1 << 16, '\0');
    for (;;) {
        const qint64 n = from.read(buffer.data(), buffer.size());
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (!writeAll(m_fd, buffer.constData(), n)) {
            m_error = errno;
            return false;
        }
    }
    if (::fsync(m_fd) != 0) {
        m_error = errno;
        return false;
    }
    return true;
}

CopyIntoFolder::Renamed CopyIntoFolder::rename(const QString& name)
{
    if (m_fd < 0)
        return Renamed::Failed;
    if (!name.isEmpty())
        m_name = name;
    reached(m_folder, MoveStep::Renaming);
    // Looked at once more just before the rename: a folder moved away or replaced while the copy
    // was written gets no file under the name the user is told of, and the copy goes.
    if (!m_folder.standsAtItsName()) {
        m_folderChanged = true;
        return Renamed::FolderChanged;
    }
    const int err = jet::renameMadeFileNoReplaceAt(m_folder.fd(), m_partial, m_made, m_name, jet::WithoutSafeMove::Refuse);
    if (err == ENOTSUP)
        return copiedToItsName();
    if (err != 0) {
        m_error = err;
        return err == EEXIST ? Renamed::NameTaken : err == ESTALE ? Renamed::CopyChanged : Renamed::Failed;
    }
    m_renamed = true;
    flushFolder(m_folder);
    reached(m_folder, MoveStep::Renamed);
    return Renamed::Done;
}

} // namespace kalvix::folderMoves
