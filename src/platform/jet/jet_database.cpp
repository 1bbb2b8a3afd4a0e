// An encrypted database file of typed tables: opening, schema, transactions and write checks.
#include "platform/jet/jet_database.h"

#include "platform/jet/jet_cipher_pages.h"
#include "platform/jet/jet_faults.h"
#include "platform/jet/jet_file_layer.h"
#include "platform/jet/jet_file_lock.h"
#include "platform/jet/jet_journal.h"
#include "platform/jet/jet_keys.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <sqlcipher/sqlite3.h>

#include <openssl/crypto.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

namespace kalvix::jet {

using detail::bindText;
using detail::bindValue;
using detail::columnText;
using detail::quoted;
using detail::sqlType;
using detail::Statement;
using detail::validName;

namespace {

// Settings that decide how every page is encrypted, given right after the key.
bool applyCipherSettings(sqlite3* db, const char* schema)
{
    const QByteArray s = schema ? QByteArray(schema) + "." : QByteArray();
    const QByteArray sql = "PRAGMA " + s + "cipher_compatibility = 3;"
                         + "PRAGMA " + s + "cipher_page_size = " + QByteArray::number(kCipherPageSize) + ";"
                         + "PRAGMA " + s + "kdf_iter = " + QByteArray::number(kCipherKdfIterations) + ";"
                         + "PRAGMA " + s + "cipher_use_hmac = ON;";
    return sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// A data file that could not be held (see HeldDatabase), told by what stood at its name.
Error heldError(int err, const QString& path)
{
    switch (err) {
    case ELOOP: {
        // A link standing at a data file's name: never opened (NotAFile, naming the link).
        Error e = makeError(ErrorKind::NotAFile,
                            QStringLiteral("'%1' is a link to another file: a data file is not opened through a link.").arg(path));
        e.path = path;
        return e;
    }
    case ENOENT:
    case ENOTDIR: return makeError(ErrorKind::FileNotFound, QStringLiteral("Could not find file '%1'.").arg(path));
    case EISDIR:
    case ENOTSUP:
        // A folder, FIFO, device or socket at the name: no data file, and none that is damaged
        // (nothing may set it aside as a logger file).
        return notAFileError(path);
    case EMFILE:
    case ENFILE: return fileError(err, path);
    default: return makeError(ErrorKind::AccessDenied, QStringLiteral("Could not open file '%1'.").arg(path));
    }
}

// The system offers no path to a descriptor (no /proc): a file held is never opened by its name.
Error noDescriptorPathsError(const QString& path)
{
    return makeError(ErrorKind::NoDescriptorPaths,
                     QStringLiteral("'%1' could not be opened through its descriptor: the system has no /proc.").arg(path));
}

// The first read of a file held failed: why, where the file layer knows it.
Error firstReadError(const QString& path)
{
    const int err = detail::lastOpenError();
    if (err == EMFILE || err == ENFILE)
        return fileError(err, path);
    if (err == detail::kNoDescriptorPaths)
        return noDescriptorPathsError(path);
    return makeError(ErrorKind::AccessDenied, QStringLiteral("Could not open file '%1'.").arg(path));
}

// The file at the name is no longer the file held.
Error fileReplacedError(const QString& path)
{
    Error e = makeError(ErrorKind::FileReplaced,
                        QStringLiteral("'%1' was replaced by another file while it was open: nothing more was read from it or "
                                       "written into it.")
                            .arg(path));
    e.path = path;
    return e;
}

// A journal beside path that was not there when the open looked for one, or that another
// program put there again while one was played back: the engine was given none of it.
Error journalAppearedError(const QString& path)
{
    Error e = makeError(ErrorKind::JournalChanged, QStringLiteral("A rollback journal appeared beside '%1' while it was opened.").arg(path));
    e.path = journalPathOf(path);
    return e;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Database

Database::~Database() { close(); }

void Database::close()
{
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    OPENSSL_cleanse(m_rawKey.data(), size_t(m_rawKey.size()));
    m_rawKey.clear();
    m_depth = 0;
    m_savedWrites.clear();
    m_writes.clear();
}

Error Database::errorFromSqlite(int rc, const QString& context) const
{
    const QString detail = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString();
    const QString what = context.isEmpty() ? detail : context + QStringLiteral(": ") + detail;
    // The engine asked before writing whether its file still has its name, and it had not.
    if (rc == SQLITE_READONLY_DBMOVED || (rc == SQLITE_READONLY && m_db && sqlite3_extended_errcode(m_db) == SQLITE_READONLY_DBMOVED))
        return fileReplacedError(m_path);
    int code = rc & 0xff;
    // Errors raised inside SQL functions (the compaction's export) arrive as generic errors.
    if (code == SQLITE_ERROR && detail.contains(QLatin1String("disk is full")))
        code = SQLITE_FULL;
    switch (code) {
    case SQLITE_FULL: return makeError(ErrorKind::DiskFull, QStringLiteral("Not enough space on disk."));
    case SQLITE_CONSTRAINT:
        return makeError(ErrorKind::DuplicateKey,
                         QStringLiteral("The change was refused because it would create a duplicate value in the index."));
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return makeError(ErrorKind::Damaged, QStringLiteral("Unrecognized database format '%1'.").arg(m_path));
    case SQLITE_IOERR: return makeError(ErrorKind::Io, QStringLiteral("Disk or network error. (%1)").arg(what));
    case SQLITE_CANTOPEN:
        // A process out of descriptors is told so, not that the file may not be opened.
        if (const int err = detail::lastOpenError(); err == EMFILE || err == ENFILE)
            return fileError(err, m_path);
        // A file another user put at the journal's name (or one with a second name) is named.
        if (detail::lastOpenError() == detail::kSideFileTaken)
            return detail::lastSideFileTaken();
        if (detail::lastOpenError() == detail::kNoDescriptorPaths)
            return noDescriptorPathsError(m_path);
        [[fallthrough]];
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return makeError(ErrorKind::AccessDenied, QStringLiteral("Could not open or write file '%1'.").arg(m_path));
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return makeError(ErrorKind::FileInUse, QStringLiteral("Could not use '%1'; file already in use.").arg(m_path));
    default: return makeError(ErrorKind::Other, what);
    }
}

bool Database::exec(const char* sql)
{
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        m_error = errorFromSqlite(rc, QString());
        return false;
    }
    return true;
}

bool Database::begin()
{
    // A transaction the engine ended by itself (after a full disk or an I/O error) leaves no
    // savepoints behind.
    if (sqlite3_get_autocommit(m_db)) {
        m_depth = 0;
        m_savedWrites.clear();
    }
    if (m_depth == 0) {
        if (!exec("BEGIN IMMEDIATE"))
            return false;
        if (!markTransaction()) {
            const Error e = m_error;
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            m_error = e;
            return false;
        }
        m_writes.clear();
    } else {
        if (!exec("SAVEPOINT kalvix_jet_nested"))
            return false;
        m_savedWrites.push_back(m_writes);
    }
    ++m_depth;
    return true;
}

bool Database::beginRead() { return exec("BEGIN DEFERRED"); }

// Page 1 is the transaction's first write: its journal then holds page 1 as the transaction
// found it, the journal's first header carries the transaction's seal, and page 1, once written,
// carries the transaction's random mark (its user version). The file layer is handed the key of
// the journal's digest with the seal, for the marker that names the journal as synced. See
// jet_journal.h. A transaction that cannot do so does not begin: its journal could not be
// judged after a crash. Only a new, empty file has no page 1 to find.
bool Database::markTransaction()
{
    sqlite3_file* file = nullptr;
    if (m_rawKey.size() != 32)
        return true;
    if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods) {
        m_error = makeError(ErrorKind::Io, QStringLiteral("Disk or network error. (%1 cannot be marked)").arg(m_path));
        return false;
    }
    QByteArray page1(kCipherPageSize, '\0');
    const int rc = file->pMethods->xRead(file, page1.data(), kCipherPageSize, 0);
    if (rc == SQLITE_IOERR_SHORT_READ) {
        sqlite3_int64 size = -1;
        if (file->pMethods->xFileSize(file, &size) == SQLITE_OK && size == 0)
            return true;
    }
    if (rc != SQLITE_OK) {
        m_error = errorFromSqlite(rc, QStringLiteral("begin"));
        return false;
    }
    quint32 mark = 0;
    while (mark == 0)
        sqlite3_randomness(int(sizeof mark), &mark);
    QByteArray seal = detail::makeSeal(m_rawKey, page1, mark);
    if (seal.size() != detail::kSealSize) {
        m_error = makeError(ErrorKind::Damaged, QStringLiteral("Unrecognized database format '%1'.").arg(m_path));
        return false;
    }
    seal += detail::journalDigestKey(m_rawKey, page1.left(detail::kSaltSize));
    if (seal.size() == detail::kSealSize + detail::kDigestKeySize)
        sqlite3_file_control(m_db, "main", detail::kSealFileControl, seal.data());
    OPENSSL_cleanse(seal.data(), size_t(seal.size()));
    return exec("PRAGMA user_version = " + QByteArray::number(qint32(mark)));
}

bool Database::inTransaction() const { return m_db && !sqlite3_get_autocommit(m_db); }

bool Database::commit()
{
    if (m_depth > 1) {
        if (!exec("RELEASE kalvix_jet_nested")) {
            const Error e = m_error;
            rollback();
            m_error = e;
            return false;
        }
        --m_depth;
        if (!m_savedWrites.empty())
            m_savedWrites.pop_back();
        return true;
    }
    // A commit that finds no transaction (the engine rolled it back after an error) did not
    // store anything.
    if (m_depth == 1 && sqlite3_get_autocommit(m_db)) {
        m_depth = 0;
        m_savedWrites.clear();
        if (m_error.ok())
            m_error = makeError(ErrorKind::Io, QStringLiteral("The transaction was rolled back."));
        return false;
    }
    m_folderFlushFailed = false;
    if (exec("COMMIT")) {
        m_depth = 0;
        m_savedWrites.clear();
        return true;
    }
    // The journal's removal is the commit point; only the flush of its folder comes after it,
    // and a failure there leaves the transaction committed (the engine has ended it).
    if (sqlite3_extended_errcode(m_db) == SQLITE_IOERR_DIR_FSYNC && sqlite3_get_autocommit(m_db)) {
        m_depth = 0;
        m_savedWrites.clear();
        m_folderFlushFailed = true;
        return true;
    }
    const Error e = m_error;
    rollback();
    m_error = e;
    return false;
}

void Database::rollback()
{
    ++m_rollbacks;
    if (m_depth > 1 && !sqlite3_get_autocommit(m_db)) {
        sqlite3_exec(m_db, "ROLLBACK TO kalvix_jet_nested; RELEASE kalvix_jet_nested", nullptr, nullptr, nullptr);
        --m_depth;
        if (!m_savedWrites.empty()) {
            m_writes = std::move(m_savedWrites.back());
            m_savedWrites.pop_back();
        }
        return;
    }
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    m_depth = 0;
    m_savedWrites.clear();
    m_writes.clear();
}

bool Database::heldFile(struct stat& st) const
{
    return m_db && sqlite3_file_control(m_db, "main", detail::kHeldFileControl, &st) == SQLITE_OK;
}

bool Database::stillNamed() const
{
    int moved = 1;
    return m_db && sqlite3_file_control(m_db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved == 0;
}

bool Database::useAsScratch() { return exec("PRAGMA synchronous = OFF; PRAGMA secure_delete = OFF"); }

// EXTRA: on top of the journal and the file, the folder is flushed when the journal is removed,
// which is the commit itself (the journal's creation is flushed by the engine already).
// No spill of the page cache into the file in the middle of a transaction either: page 1 must
// reach the file before any other page of the transaction (see jet_file_layer.h), and a save's
// transaction is no larger than the download it adds.
bool Database::makeCommitsDurable()
{
    return exec("PRAGMA journal_mode = DELETE; PRAGMA synchronous = EXTRA; PRAGMA cache_spill = OFF");
}

qint64 Database::pragmaNumber(const QByteArray& sql)
{
    Statement st(m_db, sql);
    const int rc = st.ok() ? sqlite3_step(st.get()) : st.prepareCode();
    if (rc != SQLITE_ROW) {
        m_error = errorFromSqlite(rc, QString());
        return -1;
    }
    return sqlite3_column_int64(st.get(), 0);
}

qint64 Database::pageCount() { return pragmaNumber("PRAGMA page_count"); }
qint64 Database::freePageCount() { return pragmaNumber("PRAGMA freelist_count"); }

void Database::trackWrites(bool on)
{
    m_tracking = on;
    m_writes.clear();
}

void Database::noteWrite(const TableDef& table, qint64 rowId, const QHash<int, Value>& values)
{
    if (!m_tracking || m_depth == 0)
        return;
    WrittenRow& row = m_writes[{table.name.toLower(), rowId}];
    row.table = table;
    row.deleted = false;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        row.values.insert(it.key(), it.value());
}

void Database::noteDelete(const TableDef& table, qint64 rowId)
{
    if (!m_tracking || m_depth == 0)
        return;
    WrittenRow& row = m_writes[{table.name.toLower(), rowId}];
    row.table = table;
    row.values.clear();
    row.deleted = true;
}

bool Database::verifyWrites()
{
    const Error damaged = makeError(ErrorKind::Damaged, QStringLiteral("Unrecognized database format '%1'.").arg(m_path));
    QHash<QString, TableDef> touched;
    for (auto it = m_writes.cbegin(); it != m_writes.cend(); ++it) {
        const WrittenRow& row = it.value();
        touched.insert(it.key().first, row.table);
        // One statement per row: the row matches when every written value IS the stored one.
        QByteArray sql = "SELECT count(*) FROM " + quoted(row.table.name) + " WHERE rowid = ?";
        QList<int> cols = row.values.keys();
        std::sort(cols.begin(), cols.end());
        for (const int c : cols)
            sql += " AND " + quoted(row.table.fields[c].name) + " IS ?";
        Statement st(m_db, sql);
        if (!st.ok()) {
            m_error = errorFromSqlite(st.prepareCode(), QString());
            return false;
        }
        sqlite3_bind_int64(st.get(), 1, it.key().second);
        for (int i = 0; i < cols.size(); ++i)
            bindValue(st.get(), i + 2, row.values.value(cols[i]));
        const int rc = sqlite3_step(st.get());
        if (rc != SQLITE_ROW) {
            m_error = errorFromSqlite(rc, QString());
            return false;
        }
        if (sqlite3_column_int64(st.get(), 0) != (row.deleted ? 0 : 1)) {
            m_error = damaged;
            return false;
        }
    }
    for (const TableDef& table : std::as_const(touched)) {
        // count(*) walks every page of the table's b-tree, or of the index named; the long texts
        // of rows not written lie on pages of their own, which neither walk reads.
        const qint64 rows = pragmaNumber("SELECT count(*) FROM " + quoted(table.name) + " NOT INDEXED");
        if (rows < 0)
            return false;
        if (table.primaryIndexField.isEmpty())
            continue;
        const qint64 keys = pragmaNumber("SELECT count(*) FROM " + quoted(table.name) + " INDEXED BY "
                                         + quoted(table.name + QStringLiteral(" ") + table.primaryIndexName));
        if (keys < 0)
            return false;
        if (keys != rows) {
            m_error = damaged;
            return false;
        }
    }
    return true;
}

quint64 Database::changeStamp() const
{
    if (!m_db)
        return 0;
    return (m_rollbacks << 32) + quint64(quint32(sqlite3_total_changes(m_db)));
}

std::unique_ptr<Database> Database::create(const QString& path, const QString& localeText, const QString& password,
                                           Error& error, struct stat* made)
{
    error = {};
    const QByteArray native = QFile::encodeName(path);
    // Exclusive creation: an existing file (or link) is never touched, and the name is ours from here on.
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = fileError(errno, path);
        return nullptr;
    }
    // The engine is given this very file, whatever another process puts at its name meanwhile:
    // nothing of it is ever written through a link (see HeldDatabase).
    const detail::HeldDatabase held(path, fd);
    if (!held.ok()) {
        error = fileError(held.error(), path);
        ::unlink(native.constData());
        return nullptr;
    }
    if (made)
        *made = held.stat();
    faults::detail::fileMade(path);

    std::unique_ptr<Database> db(new Database);
    db->m_path = path;
    auto fail = [&](const Error& e) -> std::unique_ptr<Database> {
        error = e;
        db->close();
        // Only the file made goes: whatever stands at its name now is not ours.
        if (held.stillNamed())
            ::unlink(native.constData());
        return nullptr;
    };
    int rc = sqlite3_open_v2(native.constData(), &db->m_db, SQLITE_OPEN_READWRITE, detail::fileLayerName());
    if (rc != SQLITE_OK)
        return fail(db->errorFromSqlite(rc, QStringLiteral("create")));
    const QByteArray key = rawKeyText(password);
    if (sqlite3_key(db->m_db, key.constData(), int(key.size())) != SQLITE_OK || !applyCipherSettings(db->m_db, nullptr))
        return fail(makeError(ErrorKind::Other, QStringLiteral("The database could not be keyed.")));
    db->m_rawKey = rawKey(password);
    sqlite3_busy_timeout(db->m_db, 1000);

    const bool ok = db->transaction([&] {
        if (!db->exec("CREATE TABLE kalvix_jet_info (name TEXT PRIMARY KEY, value TEXT);"
                      "CREATE TABLE kalvix_jet_fields (table_name TEXT NOT NULL, ordinal INTEGER NOT NULL,"
                      " name TEXT NOT NULL, type INTEGER NOT NULL, size INTEGER NOT NULL);"
                      "CREATE TABLE kalvix_jet_indexes (table_name TEXT NOT NULL, index_name TEXT NOT NULL,"
                      " field_name TEXT NOT NULL);"))
            return false;
        Statement st(db->m_db, "INSERT INTO kalvix_jet_info (name, value) VALUES (?, ?)");
        if (!st.ok())
            return false;
        const QList<QPair<QString, QString>> info{{QStringLiteral("format"), QStringLiteral("1")},
                                                  {QStringLiteral("locale"), localeText}};
        for (const auto& [k, v] : info) {
            sqlite3_reset(st.get());
            bindText(st.get(), 1, k);
            bindText(st.get(), 2, v);
            const int r = sqlite3_step(st.get());
            if (r != SQLITE_DONE) {
                db->m_error = db->errorFromSqlite(r, QString());
                return false;
            }
        }
        return true;
    });
    if (!ok)
        return fail(db->m_error.ok() ? makeError(ErrorKind::Other, QStringLiteral("create")) : db->m_error);
    return db;
}

std::unique_ptr<Database> Database::open(const QString& path, const QString& password, OpenMode mode, Error& error,
                                         struct stat* judged)
{
    return PasswordTrial(path).open(password, mode, error, judged);
}

PasswordTrial::PasswordTrial(const QString& path)
    : m_path(path)
{
}

PasswordTrial::~PasswordTrial() = default;

void PasswordTrial::end()
{
    m_journal.forget();
    m_held.reset();
    m_checked = false;
}

std::unique_ptr<Database> PasswordTrial::open(const QString& password, OpenMode mode, Error& error,
                                              struct stat* judged)
{
    error = {};
    const QString& path = m_path;
    std::unique_ptr<Database> db;
    // Whatever ends the trial lets go of what it held: the file, its lock, what it saw beside it.
    const auto ended = [&]() -> std::unique_ptr<Database> {
        if (db || error.kind != ErrorKind::BadPassword)
            end();
        return std::move(db);
    };
    // The file is opened once, and that file is what is judged, locked and given to the engine:
    // a name another user owns may lead to another file between any two looks at it (a link
    // standing for a data file may be pointed by whoever owns it at any file), so nothing is
    // opened again by name after a check.
    if (!m_held)
        m_held = std::make_unique<detail::HeldDatabase>(path);
    const detail::HeldDatabase& held = *m_held;
    if (judged) {
        *judged = {};
        if (held.ok())
            *judged = held.stat();
    }
    if (!held.ok()) {
        error = heldError(held.error(), path);
        return ended();
    }
    const Error damaged = makeError(ErrorKind::Damaged, QStringLiteral("Unrecognized database format '%1'.").arg(path));
    if (!m_checked) {
        // Read through the engine's file layer (the file held), as every read of the file.
        QByteArray start;
        qint64 size = 0;
        if (!detail::readDatabaseStart(path, 16, start, size)) {
            error = firstReadError(path);
            return ended();
        }
        const bool journal = sidePathAt(journalPathOf(path)) != SidePath::Absent;
        if (!journal && (size < kCipherPageSize || size % kCipherPageSize != 0)) {
            error = damaged;
            return ended();
        }
        if (start == QByteArray("SQLite format 3\0", 16)) {
            error = damaged;   // an unencrypted database is not one of ours
            return ended();
        }
        m_checked = true;
    }

    // A journal put at the journal's name while another was played back is judged by an open
    // of its own, once the first one has let the file go.
    bool judgeAgain = false;
    db = Database::openJudged(held, path, password, mode, m_journal, error, judgeAgain);
    if (judgeAgain) {
        m_journal.forget();
        db = Database::openJudged(held, path, password, mode, m_journal, error, judgeAgain);
    }
    if (judgeAgain) {
        db.reset();
        error = journalAppearedError(path);
    }
    return ended();
}

std::unique_ptr<Database> Database::openJudged(const detail::HeldDatabase& held, const QString& path, const QString& password,
                                               OpenMode mode, JournalTrial& trial, Error& error, bool& judgeAgain)
{
    judgeAgain = false;
    const Error damaged = makeError(ErrorKind::Damaged, QStringLiteral("Unrecognized database format '%1'.").arg(path));
    // The engine is handed no journal that was not judged by what it holds (see jet_journal.h).
    JournalSettlement journal(path, password, checkAsItLies(path), trial, error);
    if (!journal.ok())
        return nullptr;
    // Whatever was judged, it was judged beside the file held: where the name now leads
    // elsewhere, nothing of the judgement is acted on.
    if (!held.stillNamed()) {
        error = fileReplacedError(path);
        return nullptr;
    }
    if (journal.aside() != JournalSettlement::Aside::None || (mode == OpenMode::ReadWrite && !journal.blockedMarker().isEmpty())) {
        // What decides nothing (another user's journal or save, something that is no file at the
        // journal's name) keeps the file from being written, and may not mend it: the file is only
        // looked at as it lies, and only where it reads whole so (a save cut short shows no part
        // of itself). Beside it the file is never called damaged (nothing is moved away from it).
        if (mode == OpenMode::ReadWrite) {
            error = journal.asideError();
            return nullptr;
        }
        auto db = openAsItLiesHeld(held, path, password, error);
        if (db) {
            switch (db->checkStructure()) {
            case Soundness::Sound: break;
            case Soundness::Damaged:
                error = journal.asideFileDamagedError();
                return nullptr;
            case Soundness::Unknown:
                error = db->m_error;
                return nullptr;
            }
            db->m_error = {};
            journal.tellOpenedAsItLies();
        } else if (error.kind == ErrorKind::Damaged) {
            error = journal.asideFileDamagedError();
        }
        return db;
    }

    std::unique_ptr<Database> db(new Database);
    db->m_path = path;
    db->m_readOnly = mode == OpenMode::ReadOnly;
    // A rollback journal left by an interrupted write must be played back before anyone reads
    // the file, which takes a writable connection.
    if ((journal.rollingBack() || sidePathAt(journalPathOf(path)) != SidePath::Absent)
        && ::faccessat(AT_FDCWD, held.ownPath().constData(), W_OK, AT_EACCESS) == 0)
        db->m_readOnly = false;
    int rc = SQLITE_OK;
    if (!db->connect(password, detail::fileLayerName(), rc, error))
        return nullptr;
    // The cipher takes the file's salt from page 1 when it is keyed: a rollback that mended a
    // page 1 torn down to its salt leaves that connection with the torn one. The file, whole
    // again, is connected to afresh.
    if ((rc & 0xff) == SQLITE_NOTADB && journal.rollingBack() && sidePathAt(journalPathOf(path)) == SidePath::Absent) {
        sqlite3_close_v2(db->m_db);
        db->m_db = nullptr;
        if (!db->connect(password, detail::fileLayerName(), rc, error))
            return nullptr;
    }
    const bool rollingBack = journal.rollingBack();
    const bool rolledBack = journal.rolledBack();
    if (rolledBack && journal.replacedSince()) {
        // Played back from the bytes judged; what another program put at the journal's name
        // meanwhile (which the engine, looking again, was not given) is judged as any journal
        // found beside the file.
        judgeAgain = true;
        return nullptr;
    }
    if (rc != SQLITE_ROW) {
        const int primary = rc & 0xff;
        if (rollingBack && !rolledBack && (primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY || primary == SQLITE_PERM)) {
            // The journal or the file turned out not writable for this user: nothing was played back.
            error = makeError(ErrorKind::JournalReadOnly,
                              QStringLiteral("The save cut short in '%1' cannot be undone: the file or its journal cannot be written.")
                                  .arg(path));
            error.path = path;
        } else if (rollingBack && primary != SQLITE_NOTADB) {
            // The rollback itself failed (a disk error): the engine keeps the journal for the next open.
            error = db->errorFromSqlite(rc, QStringLiteral("rollback"));
        } else if (primary == SQLITE_NOTADB) {
            error = rolledBack ? damaged : makeError(ErrorKind::BadPassword, QStringLiteral("Not a valid password."));
        } else if (primary == SQLITE_CANTOPEN && sidePathAt(journalPathOf(path)) != SidePath::Absent) {
            // A journal put there after the look for one: the wrapper kept it from the engine.
            error = journalAppearedError(path);
        } else {
            error = db->errorFromSqlite(rc, QStringLiteral("open"));
        }
        return nullptr;
    }
    // "Undone" is said only of a file that reads back whole after the rollback.
    if (rolledBack) {
        journal.checkAndTell([&] { return db->checkStructure(); });
        db->m_error = {};
    }
    if (!db->loadSchema()) {
        error = db->m_error.ok() ? damaged : db->m_error;
        if (error.kind == ErrorKind::NoSuchTable)
            error = damaged;
        return nullptr;
    }
    // The file read is the file held; a name that leads elsewhere now is told, not read on.
    if (!held.stillNamed()) {
        error = fileReplacedError(path);
        return nullptr;
    }
    if (!journal.blockedMarker().isEmpty())
        journal.tellOpenedAsItLies();
    return db;
}

std::unique_ptr<Database> Database::openAsItLies(const QString& path, const QString& password, Error& error)
{
    error = {};
    const detail::HeldDatabase held(path);
    if (!held.ok()) {
        error = heldError(held.error(), path);
        return nullptr;
    }
    return openAsItLiesHeld(held, path, password, error);
}

std::unique_ptr<Database> Database::openAsItLiesHeld(const detail::HeldDatabase& held, const QString& path, const QString& password,
                                                     Error& error)
{
    std::unique_ptr<Database> db(new Database);
    db->m_path = path;
    db->m_readOnly = true;
    int rc = SQLITE_OK;
    const detail::AsItLiesDeadline unbounded(detail::AsItLiesDeadline::kUnbounded);
    if (!db->connect(password, detail::fileLayerAsItLiesName(), rc, error))
        return nullptr;
    if (rc != SQLITE_ROW) {
        error = (rc & 0xff) == SQLITE_NOTADB ? makeError(ErrorKind::BadPassword, QStringLiteral("Not a valid password."))
                                             : db->errorFromSqlite(rc, QStringLiteral("open"));
        return nullptr;
    }
    if (!db->loadSchema()) {
        error = db->m_error.ok() || db->m_error.kind == ErrorKind::NoSuchTable
                    ? makeError(ErrorKind::Damaged, QStringLiteral("Unrecognized database format '%1'.").arg(path))
                    : db->m_error;
        return nullptr;
    }
    if (!held.stillNamed()) {
        error = fileReplacedError(path);
        return nullptr;
    }
    return db;
}

// Connects through the file layer named and keys; then reads page 1 (a key that does not fit
// fails here), which plays back the journal approved for the file: rc is SQLITE_ROW when all went
// well.
bool Database::connect(const QString& password, const char* fileLayer, int& rc, Error& error)
{
    const int flags = m_readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    rc = sqlite3_open_v2(QFile::encodeName(m_path).constData(), &m_db, flags, fileLayer);
    if (rc != SQLITE_OK) {
        error = errorFromSqlite(rc, QStringLiteral("open"));
        return false;
    }
    const QByteArray key = rawKeyText(password);
    if (sqlite3_key(m_db, key.constData(), int(key.size())) != SQLITE_OK || !applyCipherSettings(m_db, nullptr)) {
        error = makeError(ErrorKind::Other, QStringLiteral("The database could not be keyed."));
        return false;
    }
    m_rawKey = rawKey(password);
    sqlite3_busy_timeout(m_db, 1000);
    Statement probe(m_db, "SELECT count(*) FROM sqlite_master");
    rc = probe.ok() ? sqlite3_step(probe.get()) : probe.prepareCode();
    return true;
}

bool Database::loadSchema()
{
    m_tables.clear();
    // The layer's own tables missing, or no format row, is a file of another kind; a read that
    // fails on the way (a disk error, a lack of memory) is that failure, not damage.
    const auto failed = [&](int rc) {
        m_error = rc == SQLITE_ERROR || rc == SQLITE_DONE || rc == SQLITE_ROW
                      ? makeError(ErrorKind::Damaged, QStringLiteral("Unrecognized database format '%1'.").arg(m_path))
                      : errorFromSqlite(rc, QString());
        return false;
    };
    Statement info(m_db, "SELECT value FROM kalvix_jet_info WHERE name = 'format'");
    if (!info.ok())
        return failed(info.prepareCode());
    if (const int rc = sqlite3_step(info.get()); rc != SQLITE_ROW)
        return failed(rc);
    Statement fields(m_db, "SELECT table_name, name, type, size FROM kalvix_jet_fields ORDER BY table_name, ordinal");
    if (!fields.ok())
        return failed(fields.prepareCode());
    int rc;
    while ((rc = sqlite3_step(fields.get())) == SQLITE_ROW) {
        const QString table = columnText(fields.get(), 0);
        TableDef& def = m_tables[table.toLower()];
        def.name = table;
        FieldDef f;
        f.name = columnText(fields.get(), 1);
        f.type = FieldType(sqlite3_column_int(fields.get(), 2));
        f.size = sqlite3_column_int(fields.get(), 3);
        def.fields.append(f);
    }
    if (rc != SQLITE_DONE)
        return failed(rc);
    Statement idx(m_db, "SELECT table_name, index_name, field_name FROM kalvix_jet_indexes");
    if (!idx.ok())
        return failed(idx.prepareCode());
    while ((rc = sqlite3_step(idx.get())) == SQLITE_ROW) {
        auto it = m_tables.find(columnText(idx.get(), 0).toLower());
        if (it != m_tables.end()) {
            it->primaryIndexName = columnText(idx.get(), 1);
            it->primaryIndexField = columnText(idx.get(), 2);
        }
    }
    return rc == SQLITE_DONE || failed(rc);
}

QString Database::localeText() const
{
    Statement st(m_db, "SELECT value FROM kalvix_jet_info WHERE name = 'locale'");
    if (st.ok() && sqlite3_step(st.get()) == SQLITE_ROW)
        return columnText(st.get(), 0);
    return {};
}

bool Database::createTable(const TableDef& table)
{
    m_error = {};
    if (!m_db) {
        m_error = makeError(ErrorKind::InvalidOperation, QStringLiteral("The database is closed."));
        return false;
    }
    if (!validName(table.name) || table.fields.isEmpty()) {
        m_error = makeError(ErrorKind::BadName, QStringLiteral("Invalid table name or definition '%1'.").arg(table.name));
        return false;
    }
    if (hasTable(table.name)) {
        m_error = makeError(ErrorKind::AlreadyExists, QStringLiteral("Table '%1' already exists.").arg(table.name));
        return false;
    }
    QSet<QString> seen;
    QByteArray sql = "CREATE TABLE " + quoted(table.name) + " (";
    for (int i = 0; i < table.fields.size(); ++i) {
        const FieldDef& f = table.fields[i];
        if (!validName(f.name) || seen.contains(f.name.toLower())
            || (f.type == FieldType::Text && (f.size < 1 || f.size > 255))) {
            m_error = makeError(ErrorKind::BadName, QStringLiteral("Invalid field '%1'.").arg(f.name));
            return false;
        }
        seen.insert(f.name.toLower());
        if (i)
            sql += ", ";
        sql += quoted(f.name) + " " + sqlType(f.type);
    }
    sql += ")";
    const bool hasIndex = !table.primaryIndexField.isEmpty();
    if (hasIndex && (!seen.contains(table.primaryIndexField.toLower()) || !validName(table.primaryIndexName))) {
        m_error = makeError(ErrorKind::BadName, QStringLiteral("Invalid index '%1'.").arg(table.primaryIndexName));
        return false;
    }

    const bool ok = transaction([&] {
        if (!exec(sql.constData()))
            return false;
        if (hasIndex) {
            const QByteArray idx = "CREATE UNIQUE INDEX " + quoted(table.name + QStringLiteral(" ") + table.primaryIndexName)
                                 + " ON " + quoted(table.name) + " (" + quoted(table.primaryIndexField) + ")";
            if (!exec(idx.constData()))
                return false;
            Statement st(m_db, "INSERT INTO kalvix_jet_indexes (table_name, index_name, field_name) VALUES (?, ?, ?)");
            bindText(st.get(), 1, table.name);
            bindText(st.get(), 2, table.primaryIndexName);
            bindText(st.get(), 3, table.primaryIndexField);
            const int rc = sqlite3_step(st.get());
            if (rc != SQLITE_DONE) {
                m_error = errorFromSqlite(rc, QString());
                return false;
            }
        }
        Statement st(m_db, "INSERT INTO kalvix_jet_fields (table_name, ordinal, name, type, size) VALUES (?, ?, ?, ?, ?)");
        for (int i = 0; i < table.fields.size(); ++i) {
            sqlite3_reset(st.get());
            bindText(st.get(), 1, table.name);
            sqlite3_bind_int(st.get(), 2, i);
            bindText(st.get(), 3, table.fields[i].name);
            sqlite3_bind_int(st.get(), 4, int(table.fields[i].type));
            sqlite3_bind_int(st.get(), 5, table.fields[i].size);
            const int rc = sqlite3_step(st.get());
            if (rc != SQLITE_DONE) {
                m_error = errorFromSqlite(rc, QString());
                return false;
            }
        }
        return true;
    });
    if (ok)
        m_tables.insert(table.name.toLower(), table);
    return ok;
}

bool Database::hasTable(const QString& name) const { return m_tables.contains(name.toLower()); }

QStringList Database::tableNames() const
{
    QStringList names;
    for (const TableDef& t : m_tables)
        names.append(t.name);
    names.sort(Qt::CaseInsensitive);
    return names;
}

QList<FieldDef> Database::fields(const QString& table) const { return m_tables.value(table.toLower()).fields; }

qint64 Database::recordCount(const QString& table)
{
    const auto it = m_tables.constFind(table.toLower());
    if (it == m_tables.constEnd()) {
        m_error = makeError(ErrorKind::NoSuchTable, QStringLiteral("Could not find table '%1'.").arg(table));
        return -1;
    }
    Statement st(m_db, "SELECT count(*) FROM " + quoted(it->name));
    const int rc = st.ok() ? sqlite3_step(st.get()) : st.prepareCode();
    if (rc != SQLITE_ROW) {
        m_error = errorFromSqlite(rc, QString());
        return -1;
    }
    return sqlite3_column_int64(st.get(), 0);
}

std::unique_ptr<Recordset> Database::openTable(const QString& table)
{
    m_error = {};
    const auto it = m_tables.constFind(table.toLower());
    if (!m_db || it == m_tables.constEnd()) {
        m_error = makeError(ErrorKind::NoSuchTable, QStringLiteral("Could not find table '%1'.").arg(table));
        return nullptr;
    }
    std::unique_ptr<Recordset> rs(new Recordset(*this, *it));
    if (!rs->loadRowIds()) {
        m_error = rs->lastError();
        return nullptr;
    }
    rs->m_pos = 0;
    return rs;
}

Soundness Database::checkStructure()
{
    // The check reports a page it could not read as a fault of the file: a read that failed
    // meanwhile (a disk error, a lack of memory) makes the outcome unknown, not damage.
    const quint64 failedReads = detail::readFailures();
    Statement st(m_db, "PRAGMA integrity_check");
    int rc = st.ok() ? sqlite3_step(st.get()) : st.prepareCode();
    if (rc == SQLITE_ROW && columnText(st.get(), 0) == QLatin1String("ok"))
        return Soundness::Sound;
    static const QRegularExpression errorCode(QStringLiteral("error code=(\\d+)"));
    QStringList found;
    bool readFailed = false;
    for (; rc == SQLITE_ROW; rc = sqlite3_step(st.get())) {
        const QString line = columnText(st.get(), 0);
        const auto code = errorCode.match(line);
        const int primary = code.hasMatch() ? code.captured(1).toInt() & 0xff : SQLITE_CORRUPT;
        readFailed = readFailed || (primary != SQLITE_CORRUPT && primary != SQLITE_NOTADB);
        found << line;
    }
    if (rc != SQLITE_DONE) {
        m_error = errorFromSqlite(rc, QStringLiteral("integrity check"));
        // A page that fails the cipher's authentication ends the check with the engine's
        // generic error; a failed read ends it with its own.
        if ((rc & 0xff) == SQLITE_ERROR && detail::readFailures() == failedReads)
            m_error = makeError(ErrorKind::Damaged, QStringLiteral("Unrecognized database format '%1'.").arg(m_path));
        return m_error.kind == ErrorKind::Damaged ? Soundness::Damaged : Soundness::Unknown;
    }
    if (readFailed || detail::readFailures() != failedReads) {
        m_error = makeError(ErrorKind::Io, QStringLiteral("Disk or network error. (%1)").arg(found.join(QLatin1Char(' '))));
        return Soundness::Unknown;
    }
    m_error = makeError(ErrorKind::Damaged, QStringLiteral("Unrecognized database format '%1'.").arg(m_path));
    return Soundness::Damaged;
}

qint64 Database::checkTimeBoundMs(qint64 fileSize) { return 60000 + std::max<qint64>(fileSize, 0) / 1024; }

Soundness Database::soundWithoutJournal(const QString& path, const QByteArray& rawKey) { return checkedAsItLies(path, rawKey).soundness; }

FileCheck Database::checkedAsItLies(const QString& path, const QByteArray& rawKey)
{
    std::unique_ptr<Database> db(new Database);
    db->m_path = path;
    db->m_readOnly = true;
    struct stat held {};
    const qint64 size = detail::heldDatabaseStat(path, held) ? qint64(held.st_size) : QFileInfo(path).size();
    const detail::AsItLiesDeadline deadline(faults::detail::checkTimeBound(checkTimeBoundMs(size)));
    const quint64 outOfTimeBefore = detail::readsOutOfTime();
    const auto checked = [&](Soundness found) {
        return FileCheck{found, found == Soundness::Unknown && detail::readsOutOfTime() != outOfTimeBefore};
    };
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db->m_db, SQLITE_OPEN_READONLY, detail::fileLayerAsItLiesName())
        != SQLITE_OK)
        return checked(Soundness::Unknown);
    QByteArray key = "x'" + rawKey.toHex().toUpper() + "'";
    const bool keyed = rawKey.size() == 32 && sqlite3_key(db->m_db, key.constData(), int(key.size())) == SQLITE_OK
                    && applyCipherSettings(db->m_db, nullptr);
    OPENSSL_cleanse(key.data(), size_t(key.size()));
    return checked(keyed ? db->checkStructure() : Soundness::Unknown);
}

CheckAsItLies Database::checkAsItLies(const QString& path)
{
    return [path](const QByteArray& rawKey) { return checkedAsItLies(path, rawKey); };
}

// ---------------------------------------------------------------------------------------------
// FirstPage

FirstPage::FirstPage(const QString& path)
{
    if (QFileInfo::exists(path + QStringLiteral("-journal")))
        return;   // page 1 may be restored from the journal first
    qint64 size = 0;
    if (!detail::readDatabaseStart(path, kCipherPageSize, m_page, size) || m_page.size() != kCipherPageSize)
        m_page.clear();
}

FirstPage FirstPage::ofBytes(const QByteArray& page)
{
    FirstPage first;
    if (page.size() >= kCipherPageSize)
        first.m_page = page.left(kCipherPageSize);
    return first;
}

bool FirstPage::mayFit(const QString& password) const
{
    if (m_page.isEmpty())
        return true;
    QByteArray key = rawKey(password);
    const bool fits = key.size() != 32 || detail::firstPageAuthenticates(m_page, key).value_or(true);
    OPENSSL_cleanse(key.data(), size_t(key.size()));
    return fits;
}
} // namespace kalvix::jet
