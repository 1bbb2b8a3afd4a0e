#include "datafiles/records/safe_move.h"

#include "datafiles/data_file_words.h"
#include "platform/file_identity.h"
#include "platform/file_modes.h"
#include "platform/jet/jet_file_lock.h"
#include "platform/jet/jet_journal.h"
#include "platform/jet/jet_side_files.h"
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

// The words of a copy made into a folder that was moved away (or removed) meanwhile, made as
// things stand when they are: where the copy lies now (or that this cannot be told, naming the
// folder as it was), and whether the original stayed.
QString copiedIntoMovedFolderText(const QString& folder, const QString& copy, bool originalRemoved)
{
    if (!copy.isEmpty())
        return moveWords("FOLDER_MOVED_COPY_AT",
                         "The folder the file was being moved into was moved away meanwhile, so the original stays where it "
                         "was, unchanged. The copy now lies at:")
             + QStringLiteral("\n\n") + QDir::toNativeSeparators(copy);
    return moveWords("FOLDER_MOVED_COPY_UNKNOWN",
                     "The folder the file was being moved into was moved away or removed meanwhile, and where the copy lies "
                     "now cannot be told:")
         + QStringLiteral("\n\n") + QDir::toNativeSeparators(folder)
         + (originalRemoved ? QString()
                            : QStringLiteral("\n\n") + moveWords("ORIGINAL_KEPT", "The original stays where it was, unchanged."));
}

} // namespace

QString moveNotRemovableText(const QString& file, const struct stat* found)
{
    struct stat st {};
    const bool looked = found ? (st = *found, true) : ::lstat(QFile::encodeName(file).constData(), &st) == 0;
    return moveWords("MOVE_NOT_REMOVABLE",
                     "Nothing was moved and no copy was made: you may not remove this file from its folder (it is another "
                     "user's, or you may not write the folder). It stays where it was, unchanged; its owner or an "
                     "administrator can move it:")
         + QStringLiteral("\n\n") + QDir::toNativeSeparators(file)
         + (looked ? QStringLiteral("\n") + Language_Text_Or("DATA_FILE", "OWNER", "Owner:") + QLatin1Char(' ') + jet::userNameOf(st.st_uid)
                   : QString());
}

QString moveInUseText(const QString& file) { return moveWords("MOVE_IN_USE", "Could not use '%1'; file already in use.").arg(file); }

std::unique_ptr<jet::FileLock> Lock_For_Move(const QString& dataFile, jet::Error& error)
{
    auto lock = jet::FileLock::acquire(dataFile, 0, error);
    // Where no lock file can be made or taken (a read-only folder, something another user put at
    // its name), no save can run either.
    if (!lock && (error.kind == jet::ErrorKind::AccessDenied || error.kind == jet::ErrorKind::NotAFile
                  || error.kind == jet::ErrorKind::SideFileTaken))
        error = {};
    return lock;
}

SafeMoveResult Safe_Move_File(const QString& source, const folderMoves::HeldFolder& folder, const QString& name, bool readOnlyTarget,
                              const struct stat* judged)
{
    using Renamed = folderMoves::CopyIntoFolder::Renamed;
    SafeMoveResult r;
    jet::Error lockError;
    const auto lock = Lock_For_Move(source, lockError);
    if (lockError.kind == jet::ErrorKind::FileInUse) {
        r.error = moveInUseText(source);
        return r;
    }
    if (!lockError.ok()) {
        r.error = dataFileErrorReason(lockError);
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
    // Another file than the one judged at the name by now (put there since the check) is no file
    // to move: it is left as it is.
    if (judged && !fileIdentity::sameFile(original, *judged)) {
        ::close(sourceFd);
        r.error = dataFileReadFailureText(jet::makeError(jet::ErrorKind::FileReplaced, source), source);
        return r;
    }
    // A file this user may not remove gets no copy: one left in the folder moved into, beside the
    // original, would be another user's file taken where the original's owner never asked.
    if (!fileModes::thisUserMayRemove(source, &original)) {
        ::close(sourceFd);
        r.error = moveNotRemovableText(source, &original);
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
    // Never over what stands there: the first free name of its kind.
    int tried = 1;
    QString chosen = name;
    const auto freeName = [&]() -> bool {
        for (;; chosen = folderMoves::numberedName(name, ++tried)) {
            const int err = folder.look(chosen);
            if (err == ENOENT)
                return true;
            // A name that cannot be looked at (a disk error) ends the search rather than being
            // taken for a name in use, again and again.
            if (err != 0) {
                r.error = moveWords("COPY_NOT_MADE", "The copy could not be made:") + QLatin1Char(' ') + systemErrorText(err);
                return false;
            }
        }
    };
    if (!freeName())
        return r;
    // Whatever stops the move from here on, the copy goes with it (CopyIntoFolder).
    folderMoves::CopyIntoFolder copy(folder, chosen);
    if (copy.folderChanged())
        return folderChanged();
    if (!copy.made()) {
        r.error = moveWords("COPY_NOT_MADE", "The copy could not be made:") + QLatin1Char(' ') + systemErrorText(copy.error());
        return r;
    }
    // The copy must be on the disk before the original can go.
    if (!copy.fill(in)) {
        // Why, where the system said it (a full disk, a disk error): what the user can mend.
        r.error = moveWords("COPY_NOT_WRITTEN", "The copy could not be written.");
        if (copy.error() != 0)
            r.error += QLatin1Char(' ') + systemErrorText(copy.error());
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
    // A name taken since the look (another move into the folder meanwhile) gives way to the next.
    Renamed renamed = copy.rename();
    while (renamed == Renamed::NameTaken) {
        chosen = folderMoves::numberedName(name, ++tried);
        if (!freeName())
            return r;
        renamed = copy.rename(chosen);
    }
    switch (renamed) {
    case Renamed::Done: break;
    case Renamed::FolderChanged: return folderChanged();
    case Renamed::CopyChanged:
    case Renamed::NameTaken:
    case Renamed::Failed:
        r.error = moveWords("COPY_NOT_RENAMED", "The copy could not be renamed.");
        return r;
    }
    r.copied = true;
    // The original goes only while the copy lies where the user is told it went: a folder moved
    // away meanwhile leaves it where it was, and the words say where the copy lies now.
    if (!folder.standsAtItsName()) {
        r.folderMoved = true;
    } else if (const fileModes::HeldFile named(source); named.isFile(original)) {
        named.change(S_IWUSR, 0);
        r.sourceRemoved = ::unlink(native.constData()) == 0;
    }
    const QString where = folder.whereNow();
    r.target = where.isEmpty() ? QString() : where + QLatin1Char('/') + copy.name();
    if (r.folderMoved || r.target.isEmpty())
        r.error = copiedIntoMovedFolderText(folder.path(), r.target, r.sourceRemoved);
    else if (!r.sourceRemoved)
        r.error = moveWords("ORIGINAL_NOT_REMOVED", "The original could not be removed.");
    return r;
}

} // namespace kalvix::records
