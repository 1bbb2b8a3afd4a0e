#include "platform/folder_moves.h"

#include "platform/file_identity.h"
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
    const int err = jet::renameNoReplaceAt(AT_FDCWD, file, folder.fd(), name);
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

// Only the file made goes: whatever another user put at its name meanwhile stays.
void CopyIntoFolder::removeIfMade(const QString& name) const
{
    if (fileIdentity::namesFileAt(m_folder.fd(), native(name).constData(), m_made, fileIdentity::Entry::Any))
        ::unlinkat(m_folder.fd(), native(name).constData(), 0);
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
    if (const int err = jet::renameMadeFileNoReplaceAt(m_folder.fd(), m_partial, m_made, m_name); err != 0) {
        m_error = err;
        return err == EEXIST ? Renamed::NameTaken : err == ESTALE ? Renamed::CopyChanged : Renamed::Failed;
    }
    m_renamed = true;
    flushFolder(m_folder);
    reached(m_folder, MoveStep::Renamed);
    return Renamed::Done;
}

} // namespace kalvix::folderMoves
