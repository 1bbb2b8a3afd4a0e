#include "platform/jet/jet_compact.h"

#include "platform/file_identity.h"
#include "platform/file_modes.h"

#include "platform/jet/jet_database.h"
#include "platform/jet/jet_faults.h"
#include "platform/jet/jet_journal.h"
#include "platform/jet/jet_keys.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <sqlcipher/sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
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

namespace {

// A file this program makes, held open from its making: it is written and read again through
// its descriptor's own path ("/proc/self/fd/N"), which leads to that very file whatever is put at
// its name meanwhile. Closed only once no connection of the engine has it open (closing another
// descriptor of a file drops the locks the process holds on it).
class MadeFile {
public:
    MadeFile(const QString& path, Error& error)
        : m_path(path)
    {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (m_fd < 0) {
            error = fileError(errno, path);
            return;
        }
        if (::fstat(m_fd, &m_made) != 0) {
            error = makeError(ErrorKind::Io, QStringLiteral("Disk or network error while making '%1'.").arg(path));
            discard();
        }
    }
    ~MadeFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    MadeFile(const MadeFile&) = delete;
    MadeFile& operator=(const MadeFile&) = delete;

    bool ok() const { return m_fd >= 0; }
    const struct stat& made() const { return m_made; }
    // The path that leads to this very file: its descriptor's, where the system offers one.
    QString pinnedPath() const
    {
        const QString own = QStringLiteral("/proc/self/fd/%1").arg(m_fd);
        if (fileIdentity::ownPathLeadsTo(QFile::encodeName(own).constData(), m_made))
            return own;
        return m_path;
    }
    // The name still leads to the file made.
    bool stillNamed() const { return fileIdentity::namesFile(m_path, m_made); }
    bool flush() const { return ::fsync(m_fd) == 0; }
    // Removed from its name, if the name still leads to it; never anything else.
    void discard()
    {
        if (stillNamed())
            ::unlink(QFile::encodeName(m_path).constData());
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    QString m_path;
    int m_fd = -1;
    struct stat m_made {};
};

bool countRows(Database& source, QHash<QString, qint64>& counts, Error& error)
{
    for (const QString& t : source.tableNames()) {
        const qint64 n = source.recordCount(t);
        if (n < 0) {
            error = source.lastError();
            return false;
        }
        counts.insert(t, n);
    }
    return true;
}

bool exportThrough(Database& source, MadeFile& copy, const QString& destination, const QString& destinationPassword, Error& error)
{
    QHash<QString, qint64> counts;
    if (!countRows(source, counts, error))
        return false;
    if (!exportInto(source, copy.pinnedPath(), destinationPassword, counts, error) || !copy.stillNamed()) {
        if (error.ok())
            error = notAFileError(destination);
        return false;
    }
    return true;
}

} // namespace

bool exportDatabase(Database& source, const QString& destination, const QString& destinationPassword, Error& error,
                    struct stat* made)
{
    error = {};
    MadeFile copy(destination, error);
    if (!copy.ok())
        return false;
    if (!exportThrough(source, copy, destination, destinationPassword, error)) {
        copy.discard();
        return false;
    }
    if (made)
        *made = copy.made();
    return true;
}

namespace {

// The open database src copied into the file made (copy, at destination): exported, every table
// counted against src's, read again through the very file written (with a structural check where
// verifyStructure is set), flushed, and still at its name. On failure error says why; the caller
// discards the copy.
bool copyInto(Database& src, MadeFile& copy, const QString& source, const QString& destination, const QString& destinationPassword,
              Error& error, bool verifyStructure)
{
    if (!exportThrough(src, copy, destination, destinationPassword, error))
        return false;
    faults::detail::compactionStep(faults::CompactionStep::Copied);
    {
        // Read again through the very file written, not through its name.
        std::unique_ptr<Database> check = Database::open(copy.pinnedPath(), destinationPassword, OpenMode::ReadOnly, error);
        if (!check)
            return false;
        if (verifyStructure && !check->integrityCheck()) {
            error = makeError(ErrorKind::Damaged, QStringLiteral("The compacted copy of '%1' failed its check.").arg(source));
            return false;
        }
    }
    if (!copy.flush()) {
        error = makeError(ErrorKind::Io, QStringLiteral("Disk or network error while flushing '%1'.").arg(destination));
        return false;
    }
    if (!copy.stillNamed()) {
        error = notAFileError(destination);
        return false;
    }
    return true;
}

} // namespace

bool compactDatabase(const QString& source, const QString& sourcePassword, const QString& destination,
                     const QString& destinationPassword, Error& error, bool verifyStructure, struct stat* made,
                     struct stat* copied)
{
    error = {};
    MadeFile copy(destination, error);
    if (!copy.ok())
        return false;
    std::unique_ptr<Database> src = Database::open(source, sourcePassword, OpenMode::ReadWrite, error);
    if (!src || (copied && !src->heldFile(*copied))) {
        if (src)
            error = makeError(ErrorKind::Io, QStringLiteral("Disk or network error while reading '%1'.").arg(source));
        copy.discard();
        return false;
    }
    if (!copyInto(*src, copy, source, destination, destinationPassword, error, verifyStructure)) {
        copy.discard();
        return false;
    }
    if (made)
        *made = copy.made();
    return true;
}

bool compactInPlace(const QString& path, const QString& password, Error& error, bool verifyStructure, struct stat* held)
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
        if (const SidePath found = sidePathAt(side); found == SidePath::Obstacle || found == SidePath::Unreadable) {
            error = found == SidePath::Obstacle ? notAFileError(side) : fileError(errno, side);
            return false;
        }
        ::unlink(QFile::encodeName(side).constData());
    }
    // The file is held as a save holds it, by the connection the copy is read through, from
    // before its copy is taken until the copy is in its place: its identity stays its own (an
    // inode no file holds may be given to a new file), and no descriptor of it is closed outside
    // the engine's layer (closing one would drop every lock the process holds on the file).
    std::unique_ptr<Database> src = Database::open(path, password, OpenMode::ReadWrite, error);
    if (!src)
        return false;
    struct stat original {};
    if (!src->heldFile(original)) {
        error = makeError(ErrorKind::Io, QStringLiteral("Disk or network error while reading '%1'.").arg(path));
        return false;
    }
    if (held)
        *held = original;
    MadeFile copy(temp, error);
    if (!copy.ok())
        return false;
    if (!copyInto(*src, copy, path, temp, password, error, verifyStructure)) {
        copy.discard();
        return false;
    }
    // The copy takes the held file's mode (not that of whatever the name leads to now) before it
    // takes its name, through the copy made: nothing that stands at either name afterwards gets it.
    if (struct stat now {}; src->heldFile(now))
        fileModes::set(temp, mode_t(now.st_mode & 07777), &copy.made());
    faults::detail::compactionStep(faults::CompactionStep::Verified);
    if (!renameMadeFileOver(temp, copy.made(), path, original, error)) {
        copy.discard();
        return false;
    }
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
