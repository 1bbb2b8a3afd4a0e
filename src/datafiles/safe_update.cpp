#include "datafiles/safe_update.h"

#include "platform/jet/jet_compact.h"
#include "platform/jet/jet_database.h"
#include "shell/log.h"
#include "shell/types/app_config.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvix {

namespace {

using jet::fsyncPath;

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

} // namespace

void setSafeUpdateStepHook(SafeUpdateStepHook hook) { stepHook() = std::move(hook); }

QStringList dataFilesIn(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QLatin1String(".sdb"), Qt::CaseInsensitive))
            files << path;
    }
    return files;
}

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

SafeUpdate::~SafeUpdate() = default;

void SafeUpdate::useConnection(std::unique_ptr<jet::Database> db) { m_opened = std::move(db); }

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

namespace {
double& compactionShareSetting()
{
    static double share = kCompactionShare;
    return share;
}

} // namespace

void setSafeUpdateCompactionShare(double share) { compactionShareSetting() = share; }

bool compactionDue(qint64 pages, qint64 freePages)
{
    return pages <= 0 || freePages < 0 || double(freePages) > compactionShareSetting() * double(pages);
}

SafeUpdate::InPlace SafeUpdate::runInPlace(jet::Database& db, const Edit& edit, SafeUpdateResult& result)
{
    const auto fail = [&](SafeUpdateFailure where, const jet::Error& error) {
        if (db.inTransaction())
            db.rollback();
        result.failure = where;
        result.error = error;
        return InPlace::Done;
    };
    // The working copy is the open transaction: until its commit the data file holds exactly
    // what it held, and the rollback journal beside it brings that back after a crash.
    if (!db.makeCommitsDurable())
        return fail(SafeUpdateFailure::Open, db.lastError());
    db.trackWrites(true);
    if (!db.begin()) {
        // Another connection holds the file: the copy only needs to read it.
        if (db.lastError().kind == jet::ErrorKind::FileInUse && !m_inPlaceOnly)
            return InPlace::FileInUse;
        return fail(SafeUpdateFailure::Edit, db.lastError());
    }
    reached(SafeUpdateStep::Compacted);

    const jet::Error editError = edit(db);
    if (!editError.ok())
        return fail(SafeUpdateFailure::Edit, editError);
    if (!db.inTransaction())   // the engine gave the transaction up (full disk, I/O error)
        return fail(SafeUpdateFailure::Edit, db.lastError().ok() ? jet::makeError(jet::ErrorKind::Io, m_dataFile) : db.lastError());
    reached(SafeUpdateStep::Edited);

    // What the save wrote reads back as written, the tables it wrote to are whole, and the
    // caller's check accepts the result, all before the commit.
    Write_Log(QStringLiteral("Try and open temp db before overwritting original"));
    if (!db.verifyWrites() || !db.openTable(m_table) || (m_check && !m_check(db))) {
        Write_Log(QStringLiteral("Problem with db, %1").arg(m_dataFile));
        const jet::Error e = db.lastError();
        return fail(SafeUpdateFailure::Verify,
                    e.ok() || e.kind == jet::ErrorKind::NoSuchTable
                        ? jet::makeError(jet::ErrorKind::Damaged, QStringLiteral("The updated file failed its checks."))
                        : e);
    }
    reached(SafeUpdateStep::Verified);
    reached(SafeUpdateStep::Synced);

    // The commit is the copy-back: the journal, the file and the folder (the journal's removal)
    // reach the disk in turn.
    Write_Log(QStringLiteral("Updated temp dB tested ok, now overwrite original"));
    if (!db.commit()) {
        Write_Log(QStringLiteral("Unable to replace original file , err=%1").arg(db.lastError().number));
        return fail(SafeUpdateFailure::Replace, db.lastError());
    }
    reached(SafeUpdateStep::Replaced);
    return InPlace::Done;
}

SafeUpdateResult SafeUpdate::run(const Edit& edit)
{
    auto& config = appConfig();
    config.Database_Busy = true;
    SafeUpdateResult result;
    const QString replacement = replacementPath(m_dataFile);
    std::future<bool> flushed;
    const auto fail = [&](SafeUpdateFailure where, const jet::Error& error = {}) {
        if (flushed.valid())
            flushed.wait();
        result.failure = where;
        result.error = error;
        // The data file is untouched; what this update made from it is of no further use.
        removeFile(replacement);
        removeFile(journalOf(replacement));
        config.Database_Busy = false;
        return result;
    };
    const auto cleanUp = [&] {
        // Nothing of an older update may stay in the working-copy place.
        removeFile(m_workingCopy);
        removeFile(journalOf(m_workingCopy));
        reached(SafeUpdateStep::CleanedUp);
        config.Database_Busy = false;
        return result;
    };

    // What an interrupted update left is dealt with first (recovered or set aside, never
    // deleted); the data file may come back from it.
    const bool leftovers = QFile::exists(replacement) || (!m_workingCopy.isEmpty() && QFile::exists(m_workingCopy));
    if (leftovers) {
        m_opened.reset();
        recoverLeftovers(m_dataFile, m_workingCopy, m_password, badFilesFolderOf(m_dataFile));
    }
    if (!QFile::exists(m_dataFile))
        return fail(SafeUpdateFailure::NoDataFile, jet::makeError(jet::ErrorKind::FileNotFound, m_dataFile));

    // In place, in one transaction, unless the file has gathered enough free space to be
    // compacted, or cannot be written where it lies (a write-protected file is replaced, as
    // it always was).
    if (m_inPlaceOnly || QFileInfo(m_dataFile).isWritable()) {
        jet::Error error;
        auto db = m_opened && m_opened->isOpen() ? std::move(m_opened)
                                                 : jet::Database::open(m_dataFile, m_password, jet::OpenMode::ReadWrite, error);
        if (!db)
            return fail(SafeUpdateFailure::Open, error);
        const qint64 pages = db->pageCount();
        const qint64 freePages = db->freePageCount();
        if (m_inPlaceOnly || !compactionDue(pages, freePages)) {
            if (runInPlace(*db, edit, result) == InPlace::Done) {
                db.reset();
                if (!result.ok())
                    return fail(result.failure, result.error);
                return cleanUp();
            }
        }
    }

    m_opened.reset();

    // 1. The compacted copy, beside the data file (same file system: the rename below is one
    // step). The data file is only read: the copy is what gets edited.
    removeFile(replacement);
    removeFile(journalOf(replacement));
    Write_Log(QStringLiteral("Make compacted copy: Original= %1 , Copy= %2").arg(m_dataFile, replacement));
    {
        jet::Error error;
        auto source = jet::Database::open(m_dataFile, m_password, jet::OpenMode::ReadWrite, error);
        if (!source)
            return fail(SafeUpdateFailure::Open, error);
        if (!jet::exportDatabase(*source, replacement, m_password, error))
            return fail(SafeUpdateFailure::Compact, error);
    }
    reached(SafeUpdateStep::Compacted);

    // 2. Edit, in one transaction of the edit's own. Until it is verified and flushed the copy
    // is scratch: commits need not wait for the disk, freed pages need no zeroing. Its rollback
    // journal stays on the disk, so a copy left by a crash mid-edit is still whole with it.
    {
        jet::Error error;
        auto db = jet::Database::open(replacement, m_password, jet::OpenMode::ReadWrite, error);
        if (!db)
            return fail(SafeUpdateFailure::Open, error);
        db->useAsScratch();
        const jet::Error editError = edit(*db);
        db->close();
        if (!editError.ok())
            return fail(SafeUpdateFailure::Edit, editError);
    }
    reached(SafeUpdateStep::Edited);

    // The flush of step 4 waits for the disk, the verification for the processor: both run at
    // once, and the rename waits for both.
    flushed = std::async(std::launch::async, [replacement] { return fsyncPath(replacement, false); });

    // 3. Verification of exactly the file that will become the data file.
    Write_Log(QStringLiteral("Try and open temp db before overwritting original"));
    {
        jet::Error error;
        auto db = jet::Database::open(replacement, m_password, jet::OpenMode::ReadOnly, error);
        if (!db || !db->integrityCheck() || !db->openTable(m_table)
            || (m_check && !m_check(*db))) {
            Write_Log(QStringLiteral("Problem with db, %1").arg(replacement));
            return fail(SafeUpdateFailure::Verify,
                        error.ok() ? jet::makeError(jet::ErrorKind::Damaged, QStringLiteral("The updated file failed its checks.")) : error);
        }
    }
    reached(SafeUpdateStep::Verified);

    // 4. Flush.
    if (!flushed.get() || QFile::exists(journalOf(replacement)))
        return fail(SafeUpdateFailure::Verify, jet::makeError(jet::ErrorKind::Io, QStringLiteral("The updated file could not be flushed.")));
    reached(SafeUpdateStep::Synced);

    // 5. One-step replacement, keeping the data file's permissions.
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

    // 6. Cleanup.
    return cleanUp();
}

} // namespace kalvix
