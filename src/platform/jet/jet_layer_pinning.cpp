// New database files: the engine is given the file made, through the descriptor it was made
// with, never what another process may put at its name meanwhile.
#include "platform/jet/jet_file_layer_parts.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace kalvix::jet::detail {

namespace layer {

namespace {

// The files this process has just made, by the absolute name they were made under (which the
// engine keeps as their full name), each with the descriptor it was made with.
std::mutex g_pinnedMutex;
std::unordered_map<std::string, int>& pinnedFiles()
{
    static std::unordered_map<std::string, int> pinned;
    return pinned;
}

} // namespace

bool isPinned(const char* name)
{
    std::lock_guard<std::mutex> guard(g_pinnedMutex);
    return name && pinnedFiles().count(name) != 0;
}

int takePinned(const char* name)
{
    std::lock_guard<std::mutex> guard(g_pinnedMutex);
    const auto it = pinnedFiles().find(name);
    if (it == pinnedFiles().end())
        return -1;
    const int fd = it->second;
    pinnedFiles().erase(it);
    return fd;
}

// The descriptor is closed again before the engine takes any lock. The engine keeps a pointer to
// the path it was given (followed by the empty parameter list of a plain name): it lives as long
// as the engine's file.
int openPinned(WrappedFile* w, int fd, int flags, int* outFlags)
{
    struct stat made {};
    struct stat reached {};
    const std::string own = "/proc/self/fd/" + std::to_string(fd);
    int rc = SQLITE_CANTOPEN;
    int err = 0;
    if (::fstat(fd, &made) != 0) {
        err = errno;
    } else if (::stat(own.c_str(), &reached) != 0) {
        // The system offers no path to the descriptor (no /proc): nothing is opened by name.
        err = errno == ENOENT || errno == ENOTDIR ? kNoDescriptorPaths : errno;
    } else if (reached.st_dev == made.st_dev && reached.st_ino == made.st_ino) {
        w->pinnedPath = static_cast<char*>(std::calloc(own.size() + 3, 1));
        w->madeDev = made.st_dev;
        w->madeIno = made.st_ino;
        rc = SQLITE_NOMEM;
        if (w->pinnedPath) {
            std::memcpy(w->pinnedPath, own.c_str(), own.size());
            rc = realLayer()->xOpen(realLayer(), w->pinnedPath, w->real, flags & ~(SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE),
                                    outFlags);
        }
        err = errno;
    } else {
        err = EIO;
    }
    if (rc != SQLITE_OK)
        setLastOpenError(err);
    ::close(fd);
    errno = err;
    return rc;
}

bool pinnedFileMoved(const WrappedFile* w)
{
    struct stat now {};
    return !(::lstat(w->path, &now) == 0 && S_ISREG(now.st_mode) && now.st_dev == w->madeDev && now.st_ino == w->madeIno);
}

} // namespace layer

void pinMadeFile(const QString& path, int fd)
{
    fileLayerName();
    const std::string full = QFile::encodeName(path).toStdString();
    std::lock_guard<std::mutex> guard(layer::g_pinnedMutex);
    if (const auto it = layer::pinnedFiles().find(full); it != layer::pinnedFiles().end())
        ::close(it->second);
    layer::pinnedFiles()[full] = fd;
}

void unpinMadeFile(const QString& path)
{
    fileLayerName();
    const int fd = layer::takePinned(QFile::encodeName(path).constData());
    if (fd >= 0)
        ::close(fd);
}

} // namespace kalvix::jet::detail
