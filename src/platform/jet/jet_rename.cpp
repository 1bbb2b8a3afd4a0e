#include "platform/jet/jet_rename.h"

#include "platform/jet/jet_faults.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvix::jet {

namespace {

// A name in a folder held by its descriptor, or a path (AT_FDCWD).
struct At {
    int folder;
    QByteArray name;
    const char* c() const { return name.constData(); }
};

At pathAt(const QString& path) { return {AT_FDCWD, QFile::encodeName(path)}; }

int renameWithFlags(const At& from, const At& to, unsigned flags)
{
    if (const int refused = faults::detail::renameFlagsRefused()) {
        errno = refused;
        return -1;
    }
    return ::renameat2(from.folder, from.c(), to.folder, to.c(), flags);
}

int hardLink(const At& from, const At& to)
{
    if (faults::detail::hardLinksRefused()) {
        errno = EPERM;
        return -1;
    }
    return ::linkat(from.folder, from.c(), to.folder, to.c(), 0);
}

bool exists(const At& path)
{
    struct stat st {};
    return ::fstatat(path.folder, path.c(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// The answer of a file system that does not take the rename's flags. Some answer ENOENT, which
// otherwise means a name is missing: it counts as a refusal only while the source is there.
bool flagsRefused(int err, const At& from)
{
    return err == EINVAL || err == ENOSYS || err == ENOTSUP || err == EOPNOTSUPP || (err == ENOENT && exists(from));
}

// Moves from to to where nothing stands, on a file system without the rename's flags: as a hard
// link made at to (which the system refuses where a file stands) and the old name removed; where
// there are no hard links either, a plain rename just after seeing that nothing stands there.
int moveWithoutFlags(const At& from, const At& to)
{
    if (hardLink(from, to) == 0) {
        ::unlinkat(from.folder, from.c(), 0);
        return 0;
    }
    if (errno == EEXIST)
        return EEXIST;
    if (exists(to))
        return EEXIST;
    return ::renameat(from.folder, from.c(), to.folder, to.c()) == 0 ? 0 : errno;
}

// The path names the very file made (never through a link).
bool namesFile(const At& path, const struct stat& made)
{
    struct stat now {};
    return ::fstatat(path.folder, path.c(), &now, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(now.st_mode) && now.st_dev == made.st_dev
        && now.st_ino == made.st_ino;
}

int renameEntryNoReplace(const At& from, const At& to)
{
    if (renameWithFlags(from, to, RENAME_NOREPLACE) == 0)
        return 0;
    const int err = errno;
    return flagsRefused(err, from) ? moveWithoutFlags(from, to) : err;
}

int renameMadeEntryNoReplace(const At& from, const struct stat& made, const At& to)
{
    if (!namesFile(from, made))
        return ESTALE;
    if (const int err = renameEntryNoReplace(from, to); err != 0)
        return err;
    if (namesFile(to, made))
        return 0;
    // Another file put at the source between the look and the move: it goes back where it was.
    (void)renameEntryNoReplace(to, from);
    return ESTALE;
}

bool renameMadeEntryOver(const At& source, const struct stat& made, const At& target, const struct stat& replaced,
                         const QString& fromPath, const QString& toPath, Error& error)
{
    const auto failed = [&](int err) {
        error = makeError(ErrorKind::Io, QStringLiteral("Could not replace '%1': %2").arg(toPath, QString::fromLocal8Bit(strerror(err))));
        return false;
    };
    const auto notMade = [&] {
        error = notAFileError(fromPath);
        return false;
    };
    const auto notReplaced = [&] {
        error = makeError(ErrorKind::FileReplaced,
                          QStringLiteral("'%1' was replaced by another file (or removed) while it was being saved: nothing was put in its "
                                         "place.")
                              .arg(toPath));
        error.path = toPath;
        return false;
    };
    if (!namesFile(source, made))
        return notMade();
    if (!namesFile(target, replaced))
        return notReplaced();
    // Exchanged in one step, and exchanged back unless each name then holds what it should: what
    // stood at the target is never lost, whatever was put at either name meanwhile.
    faults::detail::exchanging(toPath);
    if (renameWithFlags(source, target, RENAME_EXCHANGE) == 0) {
        const bool madeIn = namesFile(target, made);
        if (!madeIn || !namesFile(source, replaced)) {
            renameWithFlags(source, target, RENAME_EXCHANGE);
            return madeIn ? notReplaced() : notMade();
        }
        ::unlinkat(source.folder, source.c(), 0);
        return true;
    }
    const int err = errno;
    if (err == ENOENT && !exists(source))
        return notMade();
    if (err == ENOENT && !exists(target))
        return notReplaced();
    if (!flagsRefused(err, source))
        return failed(err);
    // A file system that cannot exchange: the looks just before the rename must do.
    if (!namesFile(source, made))
        return notMade();
    if (!namesFile(target, replaced))
        return notReplaced();
    return ::renameat(source.folder, source.c(), target.folder, target.c()) == 0 || failed(errno);
}

} // namespace

int renameNoReplace(const QString& fromPath, const QString& toPath) { return renameEntryNoReplace(pathAt(fromPath), pathAt(toPath)); }

int renameNoReplaceAt(int fromFolder, const QString& from, int toFolder, const QString& to)
{
    return renameEntryNoReplace(At{fromFolder, QFile::encodeName(from)}, At{toFolder, QFile::encodeName(to)});
}

int renameMadeFileNoReplace(const QString& fromPath, const struct stat& made, const QString& toPath)
{
    return renameMadeEntryNoReplace(pathAt(fromPath), made, pathAt(toPath));
}

int renameMadeFileNoReplaceAt(int folder, const QString& from, const struct stat& made, const QString& to)
{
    return renameMadeEntryNoReplace(At{folder, QFile::encodeName(from)}, made, At{folder, QFile::encodeName(to)});
}

int flushMadeFile(const QString& path, const struct stat& made)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ELOOP || errno == ENXIO || errno == ENOENT ? ESTALE : errno;
    struct stat st {};
    int err = ::fstat(fd, &st) != 0 ? errno : 0;
    if (!err && (!S_ISREG(st.st_mode) || st.st_dev != made.st_dev || st.st_ino != made.st_ino))
        err = ESTALE;
    if (!err && ::fsync(fd) != 0)
        err = errno;
    ::close(fd);
    return err;
}

bool renameMadeFileOver(const QString& fromPath, const struct stat& made, const QString& toPath, const struct stat& replaced, Error& error)
{
    return renameMadeEntryOver(pathAt(fromPath), made, pathAt(toPath), replaced, fromPath, toPath, error);
}

} // namespace kalvix::jet
