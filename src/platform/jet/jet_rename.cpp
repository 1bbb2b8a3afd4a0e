#include "platform/jet/jet_rename.h"

#include "platform/file_identity.h"
#include "platform/jet/jet_faults.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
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
    if (const int refused = faults::detail::exchangeRefused(); refused && (flags & RENAME_EXCHANGE)) {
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

// The path names the very file made (never through a link).
bool namesFile(const At& path, const struct stat& made) { return fileIdentity::namesFileAt(path.folder, path.c(), made); }

// The name goes only while it leads to that very file: whatever was put there since stays.
bool removeIfNamed(const At& path, const struct stat& file)
{
    return namesFile(path, file) && ::unlinkat(path.folder, path.c(), 0) == 0;
}

// A share without hard links answers a link so (a refusal for a file this user may not link,
// in a folder with the sticky bit, is EPERM too, and is taken alike: nothing is moved).
bool linksRefused(int err) { return err == EPERM || err == ENOTSUP || err == EOPNOTSUPP || err == ENOSYS; }

// Moves from to to where nothing stands, on a file system without the rename's flags: as a hard
// link made at to (which the system refuses where a file stands) and the old name removed while
// it still leads to the file linked; where there are no hard links either, a plain rename just
// after seeing that nothing stands there, or nothing (ENOTSUP) where the caller would rather copy.
int moveWithoutFlags(const At& from, const At& to, WithoutSafeMove without)
{
    if (hardLink(from, to) == 0) {
        struct stat linked {};
        if (::fstatat(to.folder, to.c(), &linked, AT_SYMLINK_NOFOLLOW) == 0)
            removeIfNamed(from, linked);
        return 0;
    }
    const int linkErr = errno;
    if (linkErr == EEXIST)
        return EEXIST;
    if (without == WithoutSafeMove::Refuse)
        return linksRefused(linkErr) ? ENOTSUP : linkErr;
    if (exists(to))
        return EEXIST;
    faults::detail::takingName(QFile::decodeName(to.name));
    return ::renameat(from.folder, from.c(), to.folder, to.c()) == 0 ? 0 : errno;
}

int renameEntryNoReplace(const At& from, const At& to, WithoutSafeMove without = WithoutSafeMove::LookThenRename)
{
    if (renameWithFlags(from, to, RENAME_NOREPLACE) == 0)
        return 0;
    const int err = errno;
    return flagsRefused(err, from) ? moveWithoutFlags(from, to, without) : err;
}

int renameMadeEntryNoReplace(const At& from, const struct stat& made, const At& to,
                             WithoutSafeMove without = WithoutSafeMove::LookThenRename)
{
    if (!namesFile(from, made))
        return ESTALE;
    if (const int err = renameEntryNoReplace(from, to, without); err != 0)
        return err;
    if (namesFile(to, made))
        return 0;
    // Another file put at the source between the look and the move: it goes back where it was.
    (void)renameEntryNoReplace(to, from);
    return ESTALE;
}

// Where the file system cannot exchange: the file replaced leaves its name for a hidden one
// (aside), never replacing anything, so that the copy may take the name only where nothing stands
// there: in one step where the file system takes the flag that refuses to replace, else as a
// hard link made at aside and the name removed while it still leads to that file. 0 with the file
// replaced at aside alone; EEXIST where another file stood at the name (moved back, or only
// linked: it stays where it was), or where the name led elsewhere before it could be removed (the
// file replaced then keeps aside: the caller looks there); ENOTSUP where the file system offers
// neither; or the errno.
int moveAside(const At& target, const struct stat& replaced, const At& aside)
{
    if (renameWithFlags(target, aside, RENAME_NOREPLACE) == 0) {
        if (namesFile(aside, replaced))
            return 0;
        (void)renameEntryNoReplace(aside, target);
        return EEXIST;
    }
    if (const int err = errno; !flagsRefused(err, target))
        return err;
    if (hardLink(target, aside) != 0)
        return linksRefused(errno) ? ENOTSUP : errno;
    if (!namesFile(aside, replaced)) {
        // Only a second name of the file that stood there: it goes, the file keeps its own.
        struct stat linked {};
        if (::fstatat(aside.folder, aside.c(), &linked, AT_SYMLINK_NOFOLLOW) == 0)
            removeIfNamed(aside, linked);
        return EEXIST;
    }
    return removeIfNamed(target, replaced) ? 0 : EEXIST;
}

// The file systems (by device) on which no copy could be put safely, as learnt since the renames'
// faults were last set.
struct NoSafePutDevices {
    std::mutex mutex;
    int seamChanges = 0;
    QSet<dev_t> devices;
};
NoSafePutDevices& noSafePutDevices()
{
    static NoSafePutDevices known;
    return known;
}
void noSafePutFound(dev_t device)
{
    NoSafePutDevices& known = noSafePutDevices();
    const std::lock_guard lock(known.mutex);
    if (known.seamChanges != faults::detail::renameSeamChanges())
        known.devices.clear();
    known.seamChanges = faults::detail::renameSeamChanges();
    known.devices.insert(device);
}

bool renameMadeEntryOver(const At& source, const struct stat& made, const At& target, const struct stat& replaced, const At& aside,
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
    const auto undone = [&](bool madeIn) {
        faults::detail::compactionStep(faults::CompactionStep::Undone);
        return madeIn ? notReplaced() : notMade();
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
            return undone(madeIn);
        }
        faults::detail::compactionStep(faults::CompactionStep::Exchanged);
        // Only the file replaced goes from the copy's name: a file moved there since stays.
        removeIfNamed(source, replaced);
        return true;
    }
    const int err = errno;
    if (err == ENOENT && !exists(source))
        return notMade();
    if (err == ENOENT && !exists(target))
        return notReplaced();
    if (!flagsRefused(err, source))
        return failed(err);
    // A file system that cannot exchange: the file replaced is moved aside first, and the copy
    // takes the name only where nothing stands there. A file put at the name meanwhile is never
    // replaced; where none of this can be done, no copy is put there at all.
    if (!namesFile(source, made))
        return notMade();
    if (!namesFile(target, replaced))
        return notReplaced();
    if (const int asideErr = moveAside(target, replaced, aside); asideErr != 0) {
        if (asideErr == ENOTSUP) {
            noSafePutFound(replaced.st_dev);
            error = makeError(ErrorKind::NoSafePut, QStringLiteral("'%1' lies on a file system that can neither exchange two names nor "
                                                                   "move one without replacing: no copy was put in its place.")
                                                        .arg(toPath));
            error.path = toPath;
            return false;
        }
        return asideErr == EEXIST ? undone(true) : failed(asideErr);
    }
    faults::detail::compactionStep(faults::CompactionStep::MovedAside);
    faults::detail::exchanging(toPath);
    const int putErr = renameMadeEntryNoReplace(source, made, target);
    if (putErr == 0) {
        faults::detail::compactionStep(faults::CompactionStep::Exchanged);
        removeIfNamed(aside, replaced);
        return true;
    }
    // The copy did not take the name: the file replaced goes back to it where nothing stands there
    // now; where another file took it meanwhile, that file stays, and the file replaced stays aside.
    (void)renameMadeEntryNoReplace(aside, replaced, target);
    if (putErr == EEXIST || putErr == ESTALE)
        return undone(putErr == EEXIST);
    faults::detail::compactionStep(faults::CompactionStep::Undone);
    return failed(putErr);
}

} // namespace

int renameNoReplace(const QString& fromPath, const QString& toPath) { return renameEntryNoReplace(pathAt(fromPath), pathAt(toPath)); }

int renameNoReplaceAt(int fromFolder, const QString& from, int toFolder, const QString& to, WithoutSafeMove without)
{
    return renameEntryNoReplace(At{fromFolder, QFile::encodeName(from)}, At{toFolder, QFile::encodeName(to)}, without);
}

int renameMadeFileNoReplace(const QString& fromPath, const struct stat& made, const QString& toPath)
{
    return renameMadeEntryNoReplace(pathAt(fromPath), made, pathAt(toPath));
}

int renameMadeFileNoReplaceAt(int folder, const QString& from, const struct stat& made, const QString& to, WithoutSafeMove without)
{
    return renameMadeEntryNoReplace(At{folder, QFile::encodeName(from)}, made, At{folder, QFile::encodeName(to)}, without);
}

int flushMadeFile(const QString& path, const struct stat& made)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ELOOP || errno == ENXIO || errno == ENOENT ? ESTALE : errno;
    struct stat st {};
    int err = ::fstat(fd, &st) != 0 ? errno : 0;
    if (!err && !fileIdentity::shows(st, made))
        err = ESTALE;
    if (!err && ::fsync(fd) != 0)
        err = errno;
    ::close(fd);
    return err;
}

bool renameMadeFileOver(const QString& fromPath, const struct stat& made, const QString& toPath, const struct stat& replaced, Error& error)
{
    return renameMadeEntryOver(pathAt(fromPath), made, pathAt(toPath), replaced, pathAt(asidePathOf(toPath)), fromPath, toPath, error);
}

bool noSafePutOn(dev_t device)
{
    NoSafePutDevices& known = noSafePutDevices();
    const std::lock_guard lock(known.mutex);
    return known.seamChanges == faults::detail::renameSeamChanges() && known.devices.contains(device);
}

QString asidePathOf(const QString& path)
{
    const QFileInfo info(path);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".%1.aside").arg(::getpid());
}

} // namespace kalvix::jet
