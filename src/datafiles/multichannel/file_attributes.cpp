#include "datafiles/multichannel/file_attributes.h"

#include <QFile>

namespace kalvix::multichannel {

bool setFileWritable(const QString& path, bool writable)
{
    if (path.isEmpty() || !QFile::exists(path))
        return false;
    constexpr auto write = QFileDevice::WriteOwner | QFileDevice::WriteUser;
    const auto perms = QFile::permissions(path);
    return QFile::setPermissions(path, writable ? (perms | write)
                                               : (perms & ~(write | QFileDevice::WriteGroup | QFileDevice::WriteOther)));
}

} // namespace kalvix::multichannel
