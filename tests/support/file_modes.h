#pragma once

#include <QFile>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

// A superuser reads and writes whatever the file modes say: a check of what file modes refuse
// holds only for another user (a test of it runs as one: withoutSuperuser(), own_namespaces.h).
namespace kalvix::test {

inline bool fileModesBind() { return ::geteuid() != 0; }

// The permission bits of what stands at path (a link's own), or -1 where nothing does.
inline int modeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace kalvix::test
