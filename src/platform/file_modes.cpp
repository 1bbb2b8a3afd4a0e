#include "platform/file_modes.h"

#include <QFile>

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

} // namespace kalvix::fileModes
