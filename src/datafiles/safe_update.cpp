#include "datafiles/safe_update.h"

#include "platform/jet/jet_compact.h"
#include "platform/jet/jet_database.h"
#include "shell/log.h"
#include "shell/types/app_config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvix {

namespace {

SafeUpdateStepHook& stepHook()
{
    static SafeUpdateStepHook hook;
    return hook;
}

void reached(SafeUpdateStep step)
{
    if (stepHook())
        stepHook()(step);
}

bool fsyncPath(const QString& path, bool directory)
{
    const int flags = (directory ? (O_RDONLY | O_DIRECTORY) : O_RDONLY) | O_CLOEXEC;
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

void makeWritable(const QString& path)
{
    if (QFile::exists(path))
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner | QFileDevice::WriteUser);
}

bool removeFile(const QString& path)
{
    if (!QFile::exists(path))
        return true;
    makeWritable(path);
    return QFile::remove(path);
}

// The SQLite rollback journal that may sit beside a database.
QString journalOf(const QString& path) { return path + QStringLiteral("-journal"); }

// Copies a file to a new name (which must not exist). The kernel copies within the file system
// without passing the bytes through this process; a plain read/write loop serves where it
// cannot. On failure nothing is left at the target.
bool copyToNewFile(const QString& from, const QString& to)
{
    const QByteArray target = QFile::encodeName(to);
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat info {};
    const int out = ::fstat(in, &info) == 0 ? ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644) : -1;
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    off_t left = info.st_size;
    bool kernelCopy = true;
    while (ok && left > 0 && kernelCopy) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(left), 0);
        if (n > 0) {
            left -= n;
        } else if (n < 0 && left == info.st_size && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
            kernelCopy = false;   // not here: copy by hand from the start
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            ok = false;           // an error, or the file shrank under us
        }
    }
    if (ok && left > 0) {
        std::vector<char> buffer(1 << 20);
        while (ok && left > 0) {
            const ssize_t n = ::read(in, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ok = false;
                break;
            }
            for (ssize_t done = 0; ok && done < n;) {
                const ssize_t w = ::write(out, buffer.data() + done, size_t(n - done));
                if (w < 0 && errno == EINTR)
                    continue;
                ok = w > 0;
                done += w > 0 ? w : 0;
            }
            left -= n;
        }
    }
    ::close(in);
    if (::close(out) != 0)
        ok = false;
    if (!ok)
        ::unlink(target.constData());
    return ok;
}

} // namespace

void setSafeUpdateStepHook(SafeUpdateStepHook hook) { stepHook() = std::move(hook); }

QString badFilesFolderOf(const QString& dataFile)
{
    return QFileInfo(dataFile).absolutePath() + QStringLiteral("/Bad Files");
}

QString SafeUpdate::replacementPath(const QString& dataFile)
{
    const QFileInfo fi(dataFile);
    return fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".new");
}

SafeUpdate::SafeUpdate(QString dataFile, QString workingCopy, QString password)
    : m_dataFile(std::move(dataFile)), m_workingCopy(std::move(workingCopy)), m_password(std::move(password))
{
}

bool verifyDataFile(const QString& path, const QString& password)
{
    if (!QFile::exists(path))
        return false;
    jet::Error error;
    auto db = jet::Database::open(path, password, jet::OpenMode::ReadOnly, error);
    if (!db || !db->integrityCheck())
        return false;
    return db->openTable(QStringLiteral("Logger_Table")) != nullptr;
}

QString moveToFolder(const QString& file, const QString& folder)
{
    if (!QDir().mkpath(folder))
        return QString();
    const QString name = QFileInfo(file).fileName();
    QString target = QDir(folder).filePath(name);
    for (int i = 1; QFile::exists(target); ++i)
        target = QDir(folder).filePath(name + QStringLiteral(".%1").arg(i));
    makeWritable(file);
    if (!QFile::rename(file, target)) {
        if (!QFile::copy(file, target))
            return QString();
        fsyncPath(target, false);
        if (!QFile::remove(file)) {
            QFile::remove(target);
            return QString();
        }
    }
    fsyncPath(folder, true);
    fsyncPath(QFileInfo(file).absolutePath(), true);
    return target;
}

int recoverLeftovers(const QString& dataFile, const QString& workingCopy, const QString& password,
                     const QString& badFilesFolder)
{
    const QString replacement = SafeUpdate::replacementPath(dataFile);
    QStringList leftovers;
    // The compacted replacement first: when it exists it is newer than the working copy.
    for (const QString& f : {replacement, workingCopy})
        if (!f.isEmpty() && QFile::exists(f))
            leftovers << f;
    if (leftovers.isEmpty())
        return 0;

    int handled = 0;
    bool dataSound = verifyDataFile(dataFile, password);
    for (const QString& f : leftovers) {
        // A journal beside a leftover belongs to it; a database left mid-transaction is only
        // whole together with its journal, so both move together.
        const QString journal = journalOf(f);
        if (!dataSound && verifyDataFile(f, password)) {
            if (QFile::exists(dataFile)) {
                const QString moved = moveToFolder(dataFile, badFilesFolder);
                Write_Log(QStringLiteral("Damaged data file moved to %1").arg(moved.isEmpty() ? QStringLiteral("(failed)") : moved));
                if (moved.isEmpty())
                    continue;
            }
            makeWritable(f);
            if (QFile::rename(f, dataFile)) {
                fsyncPath(QFileInfo(dataFile).absolutePath(), true);
                Write_Log(QStringLiteral("Data file recovered from %1").arg(f));
                dataSound = true;
                ++handled;
                if (QFile::exists(journal))
                    moveToFolder(journal, badFilesFolder);
                continue;
            }
        }
        const QString moved = moveToFolder(f, badFilesFolder);
        Write_Log(QStringLiteral("Leftover file %1 moved to %2").arg(f, moved.isEmpty() ? QStringLiteral("(failed)") : moved));
        if (!moved.isEmpty())
            ++handled;
        if (QFile::exists(journal))
            moveToFolder(journal, badFilesFolder);
    }
    return handled;
}

SafeUpdateResult SafeUpdate::run(const Edit& edit)
{
    auto& config = appConfig();
    config.Database_Busy = true;
    SafeUpdateResult result;
    const QString replacement = replacementPath(m_dataFile);
    std::future<void> workingCopyRemoved;
    const auto fail = [&](SafeUpdateFailure where, const jet::Error& error = {}) {
        if (workingCopyRemoved.valid())
            workingCopyRemoved.wait();
        result.failure = where;
        result.error = error;
        // The data file is untouched; what this update made from it is of no further use.
        removeFile(replacement);
        if (where != SafeUpdateFailure::NoDataFile) {
            removeFile(m_workingCopy);
            removeFile(journalOf(m_workingCopy));
        }
        config.Database_Busy = false;
        return result;
    };

    // What an interrupted update left is dealt with first (recovered or set aside, never
    // deleted); the data file may come back from it.
    recoverLeftovers(m_dataFile, m_workingCopy, m_password, badFilesFolderOf(m_dataFile));
    if (!QFile::exists(m_dataFile))
        return fail(SafeUpdateFailure::NoDataFile, jet::makeError(jet::ErrorKind::FileNotFound, m_dataFile));

    // 1. Working copy.
    const QString tempFolder = QFileInfo(m_workingCopy).absolutePath();
    if (!QDir().mkpath(tempFolder))
        return fail(SafeUpdateFailure::WorkingCopy,
                    jet::makeError(jet::ErrorKind::Io, QStringLiteral("Error creating temp folder, Location= %1").arg(tempFolder)));
    removeFile(m_workingCopy);
    removeFile(journalOf(m_workingCopy));
    Write_Log(QStringLiteral("Make temp copy: Original= %1 , Temp= %2").arg(m_dataFile, m_workingCopy));
    if (!copyToNewFile(m_dataFile, m_workingCopy)) {
        Write_Log(QStringLiteral("Error making temp copy"));
        return fail(SafeUpdateFailure::WorkingCopy,
                    jet::makeError(jet::ErrorKind::Io, QStringLiteral("The data file could not be copied.")));
    }
    makeWritable(m_workingCopy);
    reached(SafeUpdateStep::WorkingCopyMade);

    // 2. Edit, in one transaction of the edit's own.
    {
        jet::Error error;
        auto db = jet::Database::open(m_workingCopy, m_password, jet::OpenMode::ReadWrite, error);
        if (!db)
            return fail(SafeUpdateFailure::Open, error);
        // The working copy is scratch: the compacted copy is what gets flushed and trusted.
        db->useAsScratch();
        const jet::Error editError = edit(*db);
        db->close();
        if (!editError.ok())
            return fail(SafeUpdateFailure::Edit, editError);
    }
    reached(SafeUpdateStep::Edited);

    // 3. Compaction into the replacement beside the data file (same file system: the rename
    // below is one step).
    removeFile(replacement);
    {
        jet::Error error;
        if (!jet::compactDatabase(m_workingCopy, m_password, replacement, m_password, error, false))
            return fail(SafeUpdateFailure::Compact, error);
    }
    reached(SafeUpdateStep::Compacted);

    // The working copy has served its purpose: the replacement holds all of it. It goes while
    // the replacement is verified (the data file is untouched until the rename, so a crash
    // from here on leaves the data file or the replacement, never a need for the copy).
    workingCopyRemoved = std::async(std::launch::async, [copy = m_workingCopy] {
        removeFile(copy);
        removeFile(journalOf(copy));
    });

    // 4. Verification of exactly the file that will become the data file.
    Write_Log(QStringLiteral("Try and open temp db before overwritting original"));
    {
        jet::Error error;
        auto db = jet::Database::open(replacement, m_password, jet::OpenMode::ReadOnly, error);
        if (!db || !db->integrityCheck() || !db->openTable(QStringLiteral("Logger_Table"))
            || (m_check && !m_check(*db))) {
            Write_Log(QStringLiteral("Problem with db, %1").arg(replacement));
            return fail(SafeUpdateFailure::Verify,
                        error.ok() ? jet::makeError(jet::ErrorKind::Damaged, QStringLiteral("The updated file failed its checks.")) : error);
        }
    }
    reached(SafeUpdateStep::Verified);

    // 5. Flush.
    if (!fsyncPath(replacement, false))
        return fail(SafeUpdateFailure::Verify, jet::makeError(jet::ErrorKind::Io, QStringLiteral("The updated file could not be flushed.")));
    reached(SafeUpdateStep::Synced);

    // 6. One-step replacement, keeping the data file's permissions.
    Write_Log(QStringLiteral("Updated temp dB tested ok, now overwrite original"));
    const auto perms = QFile::permissions(m_dataFile);
    if (::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(m_dataFile).constData()) != 0) {
        const int err = errno;
        Write_Log(QStringLiteral("Unable to replace original file , err=%1").arg(err));
        return fail(SafeUpdateFailure::Replace,
                    jet::makeError(jet::ErrorKind::Io, QStringLiteral("Unable to replace the data file: %1").arg(QString::fromLocal8Bit(strerror(err)))));
    }
    QFile::setPermissions(m_dataFile, perms | QFileDevice::ReadOwner | QFileDevice::ReadUser);
    fsyncPath(QFileInfo(m_dataFile).absolutePath(), true);
    reached(SafeUpdateStep::Replaced);

    // 7. Cleanup.
    workingCopyRemoved.wait();
    removeFile(m_workingCopy);
    removeFile(journalOf(m_workingCopy));
    reached(SafeUpdateStep::CleanedUp);
    config.Database_Busy = false;
    return result;
}

} // namespace kalvix
