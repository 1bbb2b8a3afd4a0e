#include "platform/held_folder.h"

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
    struct stat held {};
    struct stat named {};
    return ::fstat(m_folder, &held) == 0
        && ::fstatat(m_parent, QFile::encodeName(m_name).constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(named.st_mode)
        && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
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
