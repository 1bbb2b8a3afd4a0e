#include "datafiles/records/safe_move.h"

#include "platform/file_modes.h"
#include "platform/jet/jet_compact.h"
#include "platform/jet/jet_file_lock.h"
#include "platform/jet/jet_journal.h"
#include "platform/system_error_text.h"
#include "shell/language_text.h"
#include "shell/platform_routines.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvix::records {

QByteArray File_Content_Hash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    if (!h.addData(&f))
        return {};
    return h.result();
}

namespace {

// Why a move failed, in the interface language (the boxes of Archive and Bad Files show it).
QString moveWords(const char* key, const char* english) { return Language_Text_Or("LOGGER_FILE", key, english); }

// Streams the open source into the temporary file's descriptor; false on any short read or
// write.
bool copyContent(QFile& in, int out)
{
    QByteArray buf;
    buf.resize(1 << 16);
    for (;;) {
        const qint64 n = in.read(buf.data(), buf.size());
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        for (qint64 done = 0; done < n;) {
            const ssize_t w = ::write(out, buf.constData() + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return false;
            done += w;
        }
    }
}

// SHA-256 of what the descriptor's file holds, read through the descriptor.
QByteArray contentHash(int fd)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    QByteArray buf(1 << 16, '\0');
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buf.data(), size_t(buf.size()), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {};
        if (n == 0)
            return h.result();
        h.addData(QByteArrayView(buf.constData(), n));
        at += n;
    }
}

} // namespace

std::unique_ptr<jet::FileLock> Lock_For_Move(const QString& dataFile, bool& busy)
{
    busy = false;
    // Without a lock file no save has ever run on the file, so none runs now.
    if (jet::sidePathAt(jet::lockPathOf(dataFile)) != jet::SidePath::File)
        return nullptr;
    jet::Error error;
    auto lock = jet::FileLock::acquire(dataFile, 0, error);
    busy = !lock && error.kind == jet::ErrorKind::FileInUse;
    return lock;
}

SafeMoveResult Safe_Move_File(const QString& source, const QString& target, bool readOnlyTarget)
{
    SafeMoveResult r;
    bool busy = false;
    const auto lock = Lock_For_Move(source, busy);
    if (busy) {
        r.error = moveWords("MOVE_IN_USE", "Could not use '%1'; file already in use.").arg(source);
        return r;
    }
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        r.error = fileErrorText(in);
        return r;
    }
    // The copy is made at a name of its own, only where nothing stands (an old copy of ours is
    // removed first), and written, checked and renamed through the file made: a link or file put
    // at that name meanwhile is never written into or moved to the target.
    const QString temp = target + QStringLiteral(".partial");
    if (jet::sidePathAt(temp) == jet::SidePath::File)
        QFile::remove(temp);
    const int out = ::open(QFile::encodeName(temp).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (out < 0) {
        const int err = errno;
        r.error = moveWords("COPY_NOT_MADE", "The copy could not be made:") + QLatin1Char(' ') + systemErrorText(err);
        return r;
    }
    struct stat made {};
    const auto drop = [&](const QString& why) {
        struct stat now {};
        if (::lstat(QFile::encodeName(temp).constData(), &now) == 0 && now.st_dev == made.st_dev && now.st_ino == made.st_ino)
            QFile::remove(temp);
        ::close(out);
        r.error = why;
        return r;
    };
    // The copy must be on the disk before the original can go.
    if (::fstat(out, &made) != 0 || !copyContent(in, out) || ::fsync(out) != 0)
        return drop(moveWords("COPY_NOT_WRITTEN", "The copy could not be written."));
    in.close();
    const QByteArray sourceHash = File_Content_Hash(source);
    struct stat written {};
    if (::fstat(out, &written) != 0 || written.st_size != QFileInfo(source).size() || sourceHash.isEmpty()
        || contentHash(out) != sourceHash)
        return drop(moveWords("COPY_MISMATCH", "The copy does not match the original."));
    // Files about to be replaced or removed: their owner's write alone.
    if (QFileInfo::exists(target))
        fileModes::giveOwnerWrite(target);
    jet::Error renameError;
    if (!jet::renameMadeFile(temp, made, target, renameError))
        return drop(renameError.kind == jet::ErrorKind::NotAFile
                        ? moveWords("COPY_NOT_RENAMED", "The copy could not be renamed.")
                        : moveWords("TARGET_NOT_REPLACED", "The existing file could not be replaced."));
    ::close(out);
    r.copied = true;
    if (readOnlyTarget)
        Set_File_Read_Only(target);
    fileModes::giveOwnerWrite(source);
    r.sourceRemoved = QFile::remove(source);
    if (!r.sourceRemoved)
        r.error = moveWords("ORIGINAL_NOT_REMOVED", "The original could not be removed.");
    return r;
}

} // namespace kalvix::records
