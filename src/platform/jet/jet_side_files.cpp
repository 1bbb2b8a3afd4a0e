#include "platform/jet/jet_side_files.h"

#include "platform/file_identity.h"
#include "platform/file_modes.h"
#include "platform/jet/jet_file_layer.h"
#include "platform/jet/jet_journal_format.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace kalvix::jet {

namespace {

bool isNotAFile(int err) { return err == ELOOP || err == EISDIR || err == ENXIO || err == ENOTSUP; }

// The name the system's user database gives uid; nullopt where it does not know uid (nor its
// groups).
std::optional<QString> userDatabaseName(uid_t uid)
{
    std::vector<char> buffer(16384);
    struct passwd pw {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::nullopt;
    return QString::fromLocal8Bit(found->pw_name ? found->pw_name : "");
}

} // namespace

QString userNameOf(uid_t uid)
{
    const std::optional<QString> name = userDatabaseName(uid);
    return name && !name->isEmpty() ? *name : QString::number(uid);
}

SideFileMaker makerOf(const struct stat& side, const QString& databaseFile)
{
    if (side.st_nlink != 1)
        return SideFileMaker::MoreLinks;
    // The data file is the one held by this thread's open, where it holds one (whatever stands at
    // its name by now); beside no data file, nobody's write is at stake; beside a link or anything
    // else standing for one, nobody's counts.
    struct stat file {};
    const bool held = detail::heldDatabaseStat(databaseFile, file);
    if (!held && ::lstat(QFile::encodeName(databaseFile).constData(), &file) != 0)
        return errno == ENOENT || errno == ENOTDIR ? SideFileMaker::Writer : SideFileMaker::OtherUser;
    if (!S_ISREG(file.st_mode))
        return SideFileMaker::OtherUser;
    // Without the sticky bit, whoever could put a file there could as well replace the data file.
    struct stat folder {};
    const bool sticky = ::stat(QFile::encodeName(QFileInfo(databaseFile).absolutePath()).constData(), &folder) != 0
                     || (folder.st_mode & S_ISVTX);
    if (!sticky)
        return SideFileMaker::Writer;
    if (side.st_uid == file.st_uid || side.st_uid == folder.st_uid || side.st_uid == 0)
        return SideFileMaker::Writer;
    // Who may write the file depends on the user's groups; the file's own modes tell little more
    // (the program takes write from everyone between uses).
    if (!userDatabaseName(side.st_uid))
        return SideFileMaker::OwnerUnknown;
    // Its access list is read by the file's name: only while the name leads to the file held.
    if (held && !fileIdentity::namesFile(databaseFile, file, fileIdentity::Entry::Any))
        return SideFileMaker::OtherUser;
    return fileModes::userMayWrite(databaseFile, side.st_uid) ? SideFileMaker::Writer : SideFileMaker::OtherUser;
}

SideFileMaker makerAt(const QString& sidePath, const QString& databaseFile)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(sidePath).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return SideFileMaker::OtherUser;
    return makerOf(st, databaseFile);
}

SideFileOpen openSideFile(const QByteArray& path, int access, mode_t mode, const std::function<bool(const struct stat&)>& mayTake,
                          bool readOnlyFallback)
{
    SideFileOpen opened;
    constexpr int kNoFollow = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    opened.fd = ::open(path.constData(), access | O_CREAT | O_EXCL | kNoFollow, mode);
    if (opened.fd >= 0) {
        opened.found = SideFileOpen::Found::Made;
    } else if (errno == EEXIST) {
        opened.fd = ::open(path.constData(), access | kNoFollow);
        if (opened.fd < 0 && readOnlyFallback && (errno == EACCES || errno == EPERM || errno == EROFS))
            opened.fd = ::open(path.constData(), O_RDONLY | kNoFollow);
        opened.found = SideFileOpen::Found::Taken;
    }
    if (opened.fd < 0) {
        opened.err = errno;
        opened.found = isNotAFile(opened.err) ? SideFileOpen::Found::NotAFile : SideFileOpen::Found::Failed;
        return opened;
    }
    const auto give = [&](SideFileOpen::Found found, int err) {
        ::close(opened.fd);
        opened.fd = -1;
        opened.found = found;
        opened.err = err;
        return opened;
    };
    if (::fstat(opened.fd, &opened.st) != 0)
        return give(SideFileOpen::Found::Failed, errno);
    if (!S_ISREG(opened.st.st_mode))
        return give(SideFileOpen::Found::NotAFile, ENOTSUP);
    if (opened.found == SideFileOpen::Found::Taken && (opened.st.st_nlink != 1 || (mayTake && !mayTake(opened.st))))
        return give(SideFileOpen::Found::Refused, EEXIST);
    (void)::fcntl(opened.fd, F_SETFL, ::fcntl(opened.fd, F_GETFL) & ~O_NONBLOCK);
    return opened;
}

int writeFreshSideFile(const QByteArray& path, const QByteArray& bytes, mode_t mode, bool durable,
                       const std::function<void(int fd)>& beforeWrite)
{
    // Only a leftover of this user's own goes from the name (removeOwnLeftover), in every kind of
    // folder: another user's file, a second name of another file, a link, FIFO or folder stays, and
    // leaves the new file unmade.
    struct stat found {};
    if (removeOwnLeftover(QFile::decodeName(path), &found) == Leftover::Kept)
        return found.st_ino != 0 && !S_ISREG(found.st_mode) ? ENOTSUP : EEXIST;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0)
        return isNotAFile(errno) ? ENOTSUP : errno;
    if (beforeWrite)
        beforeWrite(fd);
    int err = 0;
    qint64 written = 0;
    while (!err && written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            err = n < 0 ? errno : ENOSPC;
        else
            written += n;
    }
    if (!err && durable && ::fsync(fd) != 0)
        err = errno;
    ::close(fd);
    return err;
}

bool removeIfStillThere(const QString& path, const struct stat& judged)
{
    // In a folder with the sticky bit only the file's owner, the folder's owner and the superuser
    // may put another file at its name meanwhile; without it, whoever may write the folder could
    // as well replace the data file itself.
    const QByteArray native = QFile::encodeName(path);
    return fileIdentity::namesFile(native.constData(), judged) && ::unlink(native.constData()) == 0;
}

Leftover removeOwnLeftover(const QString& path, struct stat* found)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? Leftover::Absent : Leftover::Kept;
    struct stat st {};
    const bool looked = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!looked)
        return Leftover::Kept;
    if (found)
        *found = st;
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != ::geteuid())
        return Leftover::Kept;
    if (removeIfStillThere(path, st))
        return Leftover::Removed;
    return sidePathAt(path) == SidePath::Absent ? Leftover::Absent : Leftover::Kept;
}

Error sideFileTakenError(const QString& path, const struct stat& st)
{
    Error e = makeError(ErrorKind::SideFileTaken,
                        st.st_nlink != 1
                            ? QStringLiteral("'%1' stands at a name this file's saves use and has another name too: it was not used.")
                                  .arg(path)
                            : QStringLiteral("'%1' (owner: %2) stands at a name this file's saves use: it was not used.")
                                  .arg(path, userNameOf(st.st_uid)));
    e.path = path;
    return e;
}

} // namespace kalvix::jet
