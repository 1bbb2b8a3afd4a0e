#include "datafiles/records/safe_move.h"

#include "platform/file_modes.h"
#include "platform/jet/jet_file_lock.h"
#include "platform/jet/jet_journal.h"
#include "datafiles/safe_update.h"
#include "platform/system_error_text.h"
#include "shell/language_text.h"

#include <QCryptographicHash>
#include <QDir>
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

// Gives the owner's write back to the regular file at name in the folder, where one stands
// (through the file itself, never a link).
void giveOwnerWriteIn(const folderMoves::HeldFolder& folder, const QString& name)
{
    const int fd = ::openat(folder.fd(), QFile::encodeName(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))
        ::fchmod(fd, (st.st_mode & 07777) | S_IWUSR);
    ::close(fd);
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

SafeMoveResult Safe_Move_File(const QString& source, const folderMoves::HeldFolder& folder, const QString& name, bool readOnlyTarget)
{
    using Renamed = folderMoves::CopyIntoFolder::Renamed;
    SafeMoveResult r;
    bool busy = false;
    const auto lock = Lock_For_Move(source, busy);
    if (busy) {
        r.error = moveWords("MOVE_IN_USE", "Could not use '%1'; file already in use.").arg(source);
        return r;
    }
    // The file is read, checked and removed as the one opened here: never through a link at its
    // name, nor, once copied, another file put at its name since.
    const QByteArray native = QFile::encodeName(source);
    const int sourceFd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat original {};
    if (sourceFd < 0 || ::fstat(sourceFd, &original) != 0 || !S_ISREG(original.st_mode)) {
        const int err = sourceFd < 0 ? errno : ENOTSUP;
        if (sourceFd >= 0)
            ::close(sourceFd);
        r.error = err == ELOOP ? linkNotOpenedText(source) : systemErrorText(err);
        return r;
    }
    QFile in;
    if (!in.open(sourceFd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(sourceFd);
        r.error = fileErrorText(in);
        return r;
    }
    // A folder moved away or replaced after its judgement gets nothing: the file stays.
    const auto folderChanged = [&] {
        r.error = moveWords("MOVE_FOLDER_CHANGED",
                            "Nothing was moved: the folder below was moved away or replaced while the file was being moved "
                            "into it. The file stays where it was, unchanged. Please try again:")
                + QStringLiteral("\n\n") + QDir::toNativeSeparators(folder.path());
        return r;
    };
    // Whatever stops the move from here on, the copy goes with it (CopyIntoFolder).
    folderMoves::CopyIntoFolder copy(folder, name);
    if (copy.folderChanged())
        return folderChanged();
    if (!copy.made()) {
        r.error = moveWords("COPY_NOT_MADE", "The copy could not be made:") + QLatin1Char(' ') + systemErrorText(copy.error());
        return r;
    }
    // The copy must be on the disk before the original can go.
    if (!copy.fill(in)) {
        r.error = moveWords("COPY_NOT_WRITTEN", "The copy could not be written.");
        return r;
    }
    const QByteArray sourceHash = contentHash(sourceFd);
    struct stat copied {};
    struct stat written {};
    if (::fstat(sourceFd, &copied) != 0 || ::fstat(copy.fd(), &written) != 0 || written.st_size != copied.st_size
        || sourceHash.isEmpty() || contentHash(copy.fd()) != sourceHash) {
        r.error = moveWords("COPY_MISMATCH", "The copy does not match the original.");
        return r;
    }
    if (readOnlyTarget)
        ::fchmod(copy.fd(), written.st_mode & 07777 & ~(S_IWUSR | S_IWGRP | S_IWOTH));
    // Files about to be replaced: their owner's write alone (some shares refuse to replace a
    // read-only file).
    giveOwnerWriteIn(folder, name);
    switch (copy.rename(true)) {
    case Renamed::Done: break;
    case Renamed::FolderChanged: return folderChanged();
    case Renamed::CopyChanged:
        r.error = moveWords("COPY_NOT_RENAMED", "The copy could not be renamed.");
        return r;
    case Renamed::NameTaken:
    case Renamed::Failed:
        r.error = moveWords("TARGET_NOT_REPLACED", "The existing file could not be replaced.");
        return r;
    }
    r.copied = true;
    r.target = folder.pathOf(name);
    struct stat named {};
    if (::lstat(native.constData(), &named) == 0 && named.st_dev == original.st_dev && named.st_ino == original.st_ino) {
        fileModes::giveOwnerWrite(source);
        r.sourceRemoved = ::unlink(native.constData()) == 0;
    }
    if (!r.sourceRemoved)
        r.error = moveWords("ORIGINAL_NOT_REMOVED", "The original could not be removed.");
    return r;
}

} // namespace kalvix::records
