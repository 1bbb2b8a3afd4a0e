// Database files held by their descriptors: the engine is given the file that was opened (and
// judged), never what another process may put at its name meanwhile. Every main database file
// the engine opens is opened here first, once, never through a link at its last step; the engine
// then opens its own descriptor of that very file through the descriptor's own path.
#include "platform/jet/jet_file_layer_parts.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace kalvix::jet::detail {

namespace layer {

namespace {

// The files this thread holds, by the engine's full name of each (the innermost hold of a name
// last): an open of the name while it is held gets the file held.
struct HeldFile {
    std::string name;
    int fd;
    FileId file;
};
thread_local std::vector<HeldFile> t_held;

const HeldFile* heldNamed(const char* name)
{
    if (!name)
        return nullptr;
    for (auto it = t_held.rbegin(); it != t_held.rend(); ++it)
        if (it->name == name)
            return &*it;
    return nullptr;
}

bool isDescriptorPath(const char* name) { return std::strncmp(name, "/proc/self/fd/", 14) == 0; }

std::string descriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Whether the regular file `file` still stands at name (a descriptor's own path leads to the
// file it holds: that magic link is followed, any other link is not).
bool standsAt(const char* name, const FileId& file)
{
    return isDescriptorPath(name) ? fileIdentity::ownPathLeadsTo(name, file, fileIdentity::Entry::File)
                                  : fileIdentity::namesFile(name, file);
}

} // namespace

std::string fullNameOf(const char* path)
{
    if (path[0] == '/')
        return path;
    std::vector<char> cwd(4096);
    while (!::getcwd(cwd.data(), cwd.size())) {
        if (errno != ERANGE || cwd.size() > (1u << 20))
            return path;
        cwd.resize(cwd.size() * 2);
    }
    return std::string(cwd.data()) + "/" + path;
}

namespace {

// Opens the file at name once: never through a link at its last step (a descriptor's own path
// is a file this process holds), nor by waiting on a FIFO; only a regular file is taken. -1 with
// errno otherwise (ENOTSUP for a FIFO, folder, device or socket).
int openOnce(const char* name, struct stat& st)
{
    const int follow = isDescriptorPath(name) ? 0 : O_NOFOLLOW;
    const int fd = ::open(name, O_RDONLY | follow | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    int err = 0;
    if (::fstat(fd, &st) != 0)
        err = errno;
    else if (!S_ISREG(st.st_mode))
        err = S_ISDIR(st.st_mode) ? EISDIR : ENOTSUP;
    if (err != 0) {
        ::close(fd);
        errno = err;
        return -1;
    }
    (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace

bool isHeld(const char* name) { return heldNamed(name) != nullptr; }

// The engine's file of a main database is opened through a descriptor of the connection's own
// (a duplicate of the one held, or one opened here), kept as long as the engine's file: its own
// path names that very file whatever happens at the database's name, and the engine keeps a
// pointer to that path (followed by the empty parameter list of a plain name).
int openMainDatabase(WrappedFile* w, const char* name, int flags, int* outFlags)
{
    struct stat st {};
    int fd = -1;
    if (const HeldFile* held = heldNamed(name)) {
        fd = ::fcntl(held->fd, F_DUPFD_CLOEXEC, 0);
        if (fd >= 0 && ::fstat(fd, &st) != 0) {
            const int err = errno;
            closeDatabaseDescriptor(fd, held->file);
            fd = -1;
            errno = err;
        }
    } else {
        fd = openOnce(name, st);
    }
    if (fd < 0) {
        setLastOpenError(errno == ELOOP || errno == EISDIR || errno == ENOTSUP ? ELOOP : errno);
        return SQLITE_CANTOPEN;
    }
    const std::string own = descriptorPath(fd);
    struct stat reached {};
    int err = 0;
    int rc = SQLITE_CANTOPEN;
    if (::stat(own.c_str(), &reached) != 0) {
        // The system offers no path to the descriptor (no /proc): nothing is opened by name.
        err = errno == ENOENT || errno == ENOTDIR ? kNoDescriptorPaths : errno;
    } else if (!fileIdentity::sameFile(reached, st)) {
        err = EIO;
    } else {
        w->ownPath = static_cast<char*>(std::calloc(own.size() + 3, 1));
        rc = SQLITE_NOMEM;
        if (w->ownPath) {
            std::memcpy(w->ownPath, own.c_str(), own.size());
            w->ownFd = fd;
            w->file = FileId::of(st);
            rc = realLayer()->xOpen(realLayer(), w->ownPath, w->real, flags & ~(SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE), outFlags);
            err = errno;
        }
    }
    if (rc != SQLITE_OK) {
        setLastOpenError(err);
        std::free(w->ownPath);
        w->ownPath = nullptr;
        w->ownFd = -1;
        // The engine took no lock through it; another connection of this process may hold one.
        closeDatabaseDescriptor(fd, FileId::of(st));
    }
    errno = err;
    return rc;
}

bool nameMoved(const WrappedFile* w) { return !standsAt(w->path, w->file); }

bool heldIdentity(const std::string& name, FileId& file)
{
    const HeldFile* held = heldNamed(name.c_str());
    if (held)
        file = held->file;
    return held != nullptr;
}

} // namespace layer

HeldDatabase::HeldDatabase(const QString& path)
{
    fileLayerName();
    const QByteArray native = QFile::encodeName(path);
    m_fd = layer::openOnce(native.constData(), m_st);
    m_err = m_fd < 0 ? errno : 0;
    if (m_fd >= 0)
        hold(native);
}

HeldDatabase::HeldDatabase(const QString& path, int fd)
    : m_fd(fd)
{
    fileLayerName();
    if (::fstat(m_fd, &m_st) != 0) {
        m_err = errno;
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    hold(QFile::encodeName(path));
}

void HeldDatabase::hold(const QByteArray& native)
{
    m_name = layer::fullNameOf(native.constData());
    layer::t_held.push_back({m_name, m_fd, layer::FileId::of(m_st)});
}

HeldDatabase::~HeldDatabase()
{
    if (m_fd < 0)
        return;
    auto& held = layer::t_held;
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        if (it->fd == m_fd) {
            held.erase(std::next(it).base());
            break;
        }
    layer::closeDatabaseDescriptor(m_fd, layer::FileId::of(m_st));
}

QByteArray HeldDatabase::ownPath() const { return QByteArray::fromStdString(layer::descriptorPath(m_fd)); }

bool HeldDatabase::stillNamed() const { return m_fd >= 0 && layer::standsAt(m_name.c_str(), layer::FileId::of(m_st)); }

bool HeldDatabase::freshStat(struct stat& st) const { return m_fd >= 0 && ::fstat(m_fd, &st) == 0; }

namespace {

const layer::HeldFile* heldAt(const QString& path)
{
    fileLayerName();
    if (layer::t_held.empty())
        return nullptr;
    return layer::heldNamed(layer::fullNameOf(QFile::encodeName(path).constData()).c_str());
}

} // namespace

bool heldDatabaseStat(const QString& path, struct stat& st)
{
    const layer::HeldFile* held = heldAt(path);
    return held && ::fstat(held->fd, &st) == 0;
}

QByteArray heldDescriptorPath(const QString& path)
{
    const layer::HeldFile* held = heldAt(path);
    return held ? QByteArray::fromStdString(layer::descriptorPath(held->fd)) : QByteArray();
}

} // namespace kalvix::jet::detail
