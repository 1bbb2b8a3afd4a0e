#include "platform/jet/jet_compact.h"

#include "platform/file_modes.h"

#include "platform/jet/jet_database.h"
#include "platform/jet/jet_fault_vfs.h"
#include "platform/jet/jet_journal.h"
#include "platform/jet/jet_keys.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <sqlcipher/sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvix::jet {

namespace {

bool execOn(Database& db, const QByteArray& sql, Error& error)
{
    const int rc = sqlite3_exec(db.handle(), sql.constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        error = db.errorFromSqlite(rc, QStringLiteral("compact"));
        return false;
    }
    return true;
}

bool exportInto(Database& src, const QString& destination, const QString& destinationPassword,
                const QHash<QString, qint64>& counts, Error& error)
{
    sqlite3* h = src.handle();
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(h, "ATTACH DATABASE ? AS compacted KEY ?", -1, &st, nullptr) != SQLITE_OK) {
            error = src.errorFromSqlite(sqlite3_errcode(h), QStringLiteral("compact"));
            sqlite3_finalize(st);
            return false;
        }
        const QByteArray file = QFile::encodeName(destination);
        const QByteArray key = rawKeyText(destinationPassword);
        sqlite3_bind_text(st, 1, file.constData(), int(file.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        const int rc = sqlite3_step(st);
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) {
            error = src.errorFromSqlite(rc, QStringLiteral("compact"));
            return false;
        }
    }
    // The copy is thrown away on any failure and flushed by us at the end, so it needs no
    // journal of its own.
    const QByteArray settings = "PRAGMA compacted.cipher_compatibility = 3;"
                                "PRAGMA compacted.cipher_page_size = " + QByteArray::number(kCipherPageSize) + ";"
                                "PRAGMA compacted.kdf_iter = " + QByteArray::number(kCipherKdfIterations) + ";"
                                "PRAGMA compacted.cipher_use_hmac = ON;"
                                "PRAGMA compacted.journal_mode = OFF;"
                                "PRAGMA compacted.synchronous = OFF;";
    bool ok = execOn(src, settings, error) && execOn(src, "SELECT sqlcipher_export('compacted')", error);
    // Every row made it across (counted on the copy before it is let go).
    for (auto it = counts.cbegin(); ok && it != counts.cend(); ++it) {
        QByteArray name = it.key().toUtf8();
        name.replace('"', "\"\"");
        sqlite3_stmt* st = nullptr;
        const QByteArray sql = "SELECT count(*) FROM compacted.\"" + name + "\"";
        const bool counted = sqlite3_prepare_v2(h, sql.constData(), -1, &st, nullptr) == SQLITE_OK
                          && sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int64(st, 0) == it.value();
        sqlite3_finalize(st);
        if (!counted) {
            error = makeError(ErrorKind::Damaged, QStringLiteral("The compacted copy of '%1' is incomplete.").arg(src.path()));
            ok = false;
        }
    }
    Error detachError;
    if (!execOn(src, "DETACH DATABASE compacted", detachError) && ok) {
        error = detachError;
        ok = false;
    }
    return ok;
}

} // namespace

bool exportDatabase(Database& source, const QString& destination, const QString& destinationPassword, Error& error)
{
    error = {};
    QHash<QString, qint64> counts;
    for (const QString& t : source.tableNames()) {
        const qint64 n = source.recordCount(t);
        if (n < 0) {
            error = source.lastError();
            return false;
        }
        counts.insert(t, n);
    }

    // Reserve the destination name; an existing file is never overwritten.
    const QByteArray native = QFile::encodeName(destination);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = errno == EEXIST ? makeError(ErrorKind::AlreadyExists, QStringLiteral("Database '%1' already exists.").arg(destination))
              : errno == ENOSPC ? makeError(ErrorKind::DiskFull, QStringLiteral("Not enough space on disk."))
                                : makeError(ErrorKind::AccessDenied, QStringLiteral("Could not create file '%1'.").arg(destination));
        return false;
    }
    ::close(fd);
    if (!exportInto(source, destination, destinationPassword, counts, error)) {
        ::unlink(native.constData());
        ::unlink((native + "-journal").constData());
        return false;
    }
    return true;
}

bool compactDatabase(const QString& source, const QString& sourcePassword, const QString& destination,
                     const QString& destinationPassword, Error& error, bool verifyStructure)
{
    error = {};
    {
        std::unique_ptr<Database> src = Database::open(source, sourcePassword, OpenMode::ReadWrite, error);
        if (!src || !exportDatabase(*src, destination, destinationPassword, error))
            return false;
    }
    const QByteArray native = QFile::encodeName(destination);
    auto discard = [&] {
        ::unlink(native.constData());
        ::unlink((native + "-journal").constData());
        return false;
    };

    std::unique_ptr<Database> copy = Database::open(destination, destinationPassword, OpenMode::ReadOnly, error);
    if (!copy)
        return discard();
    if (verifyStructure && !copy->integrityCheck()) {
        error = makeError(ErrorKind::Damaged, QStringLiteral("The compacted copy of '%1' failed its check.").arg(source));
        return discard();
    }
    copy.reset();
    if (!fsyncPath(destination, false)) {
        error = makeError(ErrorKind::Io, QStringLiteral("Disk or network error while flushing '%1'.").arg(destination));
        return discard();
    }
    return true;
}

bool compactInPlace(const QString& path, const QString& password, Error& error, bool verifyStructure)
{
    error = {};
    const QFileInfo info(path);
    if (!info.exists()) {
        error = makeError(ErrorKind::FileNotFound, QStringLiteral("Could not find file '%1'.").arg(path));
        return false;
    }
    const QString dir = info.absolutePath();
    // This process's own name: a compaction cut short leaves it for the next save of the file
    // to remove, and nothing but a regular file of ours is ever written there.
    const QString temp = dir + QStringLiteral("/.") + info.fileName() + QStringLiteral(".%1.compacting").arg(::getpid());
    for (const QString& side : {temp, temp + QStringLiteral("-journal")}) {
        if (sidePathAt(side) == SidePath::Obstacle) {
            error = makeError(ErrorKind::NotAFile, QStringLiteral("'%1' is not a file this program made.").arg(side));
            return false;
        }
        ::unlink(QFile::encodeName(side).constData());
    }
    if (!compactDatabase(path, password, temp, password, error, verifyStructure))
        return false;
    const int mode = fileModes::of(path);
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0) {
        error = makeError(ErrorKind::Io, QStringLiteral("Could not replace '%1' by its compacted copy.").arg(path));
        ::unlink(QFile::encodeName(temp).constData());
        return false;
    }
    if (mode >= 0)
        fileModes::set(path, mode_t(mode));
    fsyncPath(dir, true);
    return true;
}

bool fsyncPath(const QString& path, bool directory)
{
    if (directory && faults::folderFlushFails())
        return false;
    const int flags = (directory ? (O_RDONLY | O_DIRECTORY) : O_RDONLY) | O_CLOEXEC;
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace kalvix::jet
