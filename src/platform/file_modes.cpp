#include "platform/file_modes.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>

namespace kalvix::fileModes {

int of(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return int(st.st_mode & 07777);
}

bool set(const QString& path, mode_t mode)
{
    if (of(path) < 0)
        return false;
    // A link put there after the look is refused, not followed.
    return ::fchmodat(AT_FDCWD, QFile::encodeName(path).constData(), mode & 07777, AT_SYMLINK_NOFOLLOW) == 0;
}

bool change(const QString& path, mode_t add, mode_t remove)
{
    const int mode = of(path);
    if (mode < 0)
        return false;
    const mode_t wanted = (mode_t(mode) | add) & ~remove;
    return wanted == mode_t(mode) || set(path, wanted);
}

bool giveWriteBack(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat file {};
    if (::lstat(native.constData(), &file) != 0 || !S_ISREG(file.st_mode))
        return false;
    mode_t add = S_IWUSR;
    struct stat folder {};
    const QByteArray folderPath = QFile::encodeName(QFileInfo(path).absolutePath());
    if (::stat(folderPath.constData(), &folder) == 0 && S_ISDIR(folder.st_mode) && !(folder.st_mode & S_ISVTX)) {
        if ((folder.st_mode & S_IWGRP) && folder.st_gid == file.st_gid && (file.st_mode & S_IRGRP))
            add |= S_IWGRP;
        if ((folder.st_mode & S_IWOTH) && (file.st_mode & S_IROTH))
            add |= S_IWOTH;
    }
    return change(path, add, 0);
}

} // namespace kalvix::fileModes
