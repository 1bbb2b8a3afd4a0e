#include "platform/folder_moves.h"

#include "platform/jet/jet_faults.h"
#include "platform/jet/jet_rename.h"
#include "platform/jet/jet_types.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <cerrno>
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

} // namespace

void setMoveHook(MoveHook hook) { moveHook() = std::move(hook); }

HeldFolder::HeldFolder(QString path, int parent, int folder)
    : m_path(std::move(path)), m_name(QFileInfo(m_path).fileName()), m_parent(parent), m_folder(folder)
{
}

HeldFolder::~HeldFolder()
{
    ::close(m_folder);
    ::close(m_parent);
}

QString HeldFolder::pathOf(const QString& name) const { return m_path + QLatin1Char('/') + name; }

bool HeldFolder::standsAtItsName() const
{
    struct stat held {};
    struct stat named {};
    return ::fstat(m_folder, &held) == 0 && ::fstatat(m_parent, native(m_name).constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISDIR(named.st_mode) && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

QString HeldFolder::whereNow() const
{
    if (standsAtItsName())
        return m_path;
    // The system's own path of the descriptor follows the folder wherever it was moved; a folder
    // removed, or out of this process's sight, has none worth telling.
    const QByteArray own = QByteArray("/proc/self/fd/") + QByteArray::number(m_folder);
    QByteArray now(4096, '\0');
    const ssize_t n = ::readlink(own.constData(), now.data(), size_t(now.size()));
    if (n <= 0 || n >= now.size() || now[0] != '/')
        return QString();
    now.truncate(n);
    struct stat held {};
    struct stat there {};
    if (::fstat(m_folder, &held) != 0 || ::lstat(now.constData(), &there) != 0 || held.st_dev != there.st_dev
        || held.st_ino != there.st_ino)
        return QString();
    return QFile::decodeName(now);
}

int HeldFolder::look(const QString& name, struct stat* st) const
{
    struct stat found {};
    if (::fstatat(m_folder, native(name).constData(), &found, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (st)
        *st = found;
    return 0;
}

bool HeldFolder::flush() const { return !jet::faults::folderFlushFails() && ::fsync(m_folder) == 0; }

int renameInto(const HeldFolder& folder, const QString& file, const QString& name)
{
    reached(folder, MoveStep::Starting);
    if (!folder.standsAtItsName())
        return ESTALE;
    const int err = jet::renameNoReplaceAt(AT_FDCWD, file, folder.fd(), name);
    if (err == 0) {
        folder.flush();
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

// Only the file made goes: whatever another user put at its name meanwhile stays.
void CopyIntoFolder::removeIfMade(const QString& name) const
{
    struct stat now {};
    if (m_folder.look(name, &now) == 0 && now.st_dev == m_made.st_dev && now.st_ino == m_made.st_ino)
        ::unlinkat(m_folder.fd(), native(name).constData(), 0);
}

void CopyIntoFolder::withdraw()
{
    if (!m_renamed)
        return;
    removeIfMade(m_name);
    m_folder.flush();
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
    if (const int err = jet::renameMadeFileNoReplaceAt(m_folder.fd(), m_partial, m_made, m_name); err != 0) {
        m_error = err;
        return err == EEXIST ? Renamed::NameTaken : err == ESTALE ? Renamed::CopyChanged : Renamed::Failed;
    }
    m_renamed = true;
    m_folder.flush();
    reached(m_folder, MoveStep::Renamed);
    return Renamed::Done;
}

} // namespace kalvix::folderMoves
