/*
 * Keeps a folder identified by two open descriptors, its own and that of the folder it was opened
 * in, and closes both when it goes. The stored path is only text: each check compares the identity
 * of the open folder with what a name or path leads to at that moment, so an answer holds only for
 * the instant it was asked.
 */
#include "platform/held_folder.h"

#include "platform/file_identity.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kalvix::folderMoves {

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
    const auto held = fileIdentity::idOf(m_folder);
    return held
        && fileIdentity::namesFileAt(m_parent, QFile::encodeName(m_name).constData(), *held, fileIdentity::Entry::Folder);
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
    // A result that fills the buffer may have been cut short by readlink, so it counts as no
    // answer.
    if (n <= 0 || n >= now.size() || now[0] != '/')
        return QString();
    now.truncate(n);
    const auto held = fileIdentity::idOf(m_folder);
    // For a removed folder the system still returns text, its old path with a suffix, so the path
    // is believed only if it leads to the held folder.
    if (!held || !fileIdentity::namesFile(now.constData(), *held, fileIdentity::Entry::Any))
        return QString();
    return QFile::decodeName(now);
}

int HeldFolder::look(const QString& name, struct stat* st) const
{
    struct stat found {};
    if (::fstatat(m_folder, QFile::encodeName(name).constData(), &found, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (st)
        *st = found;
    return 0;
}

} // namespace kalvix::folderMoves
