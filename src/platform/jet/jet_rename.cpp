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

bool renameMadeEntry(const At& source, const struct stat& made, const At& target, const QString& fromPath, const QString& toPath,
                    Error& error)
{
    const auto isMade = [&](const At& path) { return namesFile(path, made); };
    const auto failed = [&](int err) {
        error = makeError(ErrorKind::Io, QStringLiteral("Could not replace '%1': %2").arg(toPath, QString::fromLocal8Bit(strerror(err))));
        return false;
    };
    const auto notMade = [&] {
        error = notAFileError(fromPath);
        return false;
    };
    if (!isMade(source))
        return notMade();
    // Exchanged in one step, and exchanged back unless the target then holds the file made: what
    // stood at the target is never lost, whatever was put at the source meanwhile.
    if (renameWithFlags(source, target, RENAME_EXCHANGE) == 0) {
        if (!isMade(target)) {
            renameWithFlags(source, target, RENAME_EXCHANGE);
            return notMade();
        }
        ::unlinkat(source.folder, source.c(), 0);
        return true;
    }
    int err = errno;
    if (err != ENOENT && !flagsRefused(err, source))
        return failed(err);
    // Nothing at the target yet (or a file system without the flags): it is only ever given the
    // file made.
    if (renameWithFlags(source, target, RENAME_NOREPLACE) == 0) {
        if (isMade(target))
            return true;
        renameWithFlags(target, source, RENAME_NOREPLACE);
        return notMade();
    }
    err = errno;
    if (err != EEXIST && !flagsRefused(err, source))
        return failed(err);
    if (!isMade(source))
        return notMade();
    if (err != EEXIST && !exists(target)) {
        // The link made is the file made, or it is taken away again: nothing else is ever left at
        // the target.
        if (hardLink(source, target) == 0) {
            if (!isMade(target)) {
                ::unlinkat(target.folder, target.c(), 0);
                return notMade();
            }
            ::unlinkat(source.folder, source.c(), 0);
            return true;
        }
        if (errno != EEXIST && errno != EPERM && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EMLINK)
            return failed(errno);
    }
    // A file system that cannot exchange: the check just before the rename must do.
    if (!isMade(source))
        return notMade();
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

bool renameMadeFile(const QString& fromPath, const struct stat& made, const QString& toPath, Error& error)
{
    return renameMadeEntry(pathAt(fromPath), made, pathAt(toPath), fromPath, toPath, error);
}

bool renameMadeFileAt(int folder, const QString& from, const struct stat& made, const QString& to, Error& error)
{
    return renameMadeEntry(At{folder, QFile::encodeName(from)}, made, At{folder, QFile::encodeName(to)}, from, to, error);
}

} // namespace kalvix::jet
