#include "platform/jet/jet_database.h"

#include "platform/jet/jet_fault_vfs.h"
#include "platform/jet/jet_keys.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <sqlcipher/sqlite3.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kalvix::jet {

// ---------------------------------------------------------------------------------------------
// Errors and values

int errorNumber(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::None: return 0;
    case ErrorKind::FileNotFound: return 3024;
    case ErrorKind::BadPassword: return 3031;
    case ErrorKind::Damaged: return 3343;
    case ErrorKind::AlreadyExists: return 3204;
    case ErrorKind::DiskFull: return 3026;
    case ErrorKind::Io: return 3043;
    case ErrorKind::AccessDenied: return 3051;
    case ErrorKind::NoSuchTable: return 3078;
    case ErrorKind::NoSuchField: return 3265;
    case ErrorKind::DuplicateKey: return 3022;
    case ErrorKind::ValueOutOfRange: return 3349;
    case ErrorKind::ZeroLengthText: return 3315;
    case ErrorKind::TextTooLong: return 3163;
    case ErrorKind::TypeMismatch: return 3464;
    case ErrorKind::NoCurrentRecord: return 3021;
    case ErrorKind::BadName: return 3125;
    case ErrorKind::InvalidOperation: return 3219;
    case ErrorKind::FileInUse: return 3045;
    case ErrorKind::Other: return 3000;
    }
    return 3000;
}

Error makeError(ErrorKind kind, const QString& description)
{
    return Error{kind, errorNumber(kind), description};
}

namespace {

// Rounds halves to even, as the engine does; nullopt outside the 64-bit range. 2^63 is exact
// in a double, so the comparison is exact too.
std::optional<qint64> wholeNumber(double d)
{
    if (!std::isfinite(d))
        return std::nullopt;
    const double r = std::nearbyint(d);
    constexpr double kLimit = 9223372036854775808.0;   // 2^63
    if (r < -kLimit || r >= kLimit)
        return std::nullopt;
    return qint64(r);
}

} // namespace

std::optional<qint64> Value::toIntChecked() const
{
    if (const auto* i = std::get_if<qint64>(&m_v))
        return *i;
    if (const auto* d = std::get_if<double>(&m_v))
        return wholeNumber(*d);
    if (isText()) {
        bool ok = false;
        const double d = toText().trimmed().toDouble(&ok);
        return ok ? wholeNumber(d) : std::optional<qint64>(0);
    }
    return 0;
}

double Value::toDouble() const
{
    if (const auto* i = std::get_if<qint64>(&m_v))
        return double(*i);
    if (const auto* d = std::get_if<double>(&m_v))
        return *d;
    if (isText()) {
        bool ok = false;
        const double d = toText().trimmed().toDouble(&ok);
        return ok ? d : 0.0;
    }
    return 0.0;
}

QString Value::toText() const
{
    if (const auto* i = std::get_if<qint64>(&m_v))
        return QString::number(*i);
    if (const auto* d = std::get_if<double>(&m_v))
        return QString::number(*d, 'g', 17);
    if (const auto* s = std::get_if<QString>(&m_v))
        return *s;
    if (const auto* b = std::get_if<QByteArray>(&m_v))
        return QString::fromLatin1(*b);
    return {};
}

bool Value::operator==(const Value& other) const
{
    const auto* bytes = asciiBytes();
    const auto* otherBytes = other.asciiBytes();
    if (!bytes && !otherBytes)
        return m_v == other.m_v;
    if (!isText() || !other.isText())
        return false;
    if (bytes && otherBytes)
        return *bytes == *otherBytes;
    const QString& text = bytes ? std::get<QString>(other.m_v) : std::get<QString>(m_v);
    return text == QLatin1StringView(bytes ? *bytes : *otherBytes);
}

ErrorKind convertForField(const FieldDef& field, const Value& in, Value& out)
{
    if (in.isNull()) {
        out = Value();
        return ErrorKind::None;
    }
    auto numberOf = [&](double& d) -> bool {
        if (in.isNumber()) {
            d = in.toDouble();
            return true;
        }
        bool ok = false;
        d = in.toText().trimmed().toDouble(&ok);
        return ok;
    };
    auto wholeNumber = [&](qint64 lo, qint64 hi) -> ErrorKind {
        qint64 v = 0;
        if (in.isInteger()) {
            v = in.toInt();
        } else {
            double d = 0;
            if (!numberOf(d))
                return ErrorKind::TypeMismatch;
            if (!std::isfinite(d) || d < double(lo) - 0.5 || d > double(hi) + 0.5)
                return ErrorKind::ValueOutOfRange;
            v = qint64(std::nearbyint(d));   // halves to the even neighbour
        }
        if (v < lo || v > hi)
            return ErrorKind::ValueOutOfRange;
        out = Value(v);
        return ErrorKind::None;
    };

    switch (field.type) {
    case FieldType::Memo:
    case FieldType::Text: {
        const QString text = in.toText();
        if (text.isEmpty())
            return ErrorKind::ZeroLengthText;
        if (field.type == FieldType::Text && text.size() > field.size)
            return ErrorKind::TextTooLong;
        out = Value(text);
        return ErrorKind::None;
    }
    case FieldType::Byte: return wholeNumber(0, 255);
    case FieldType::Integer: return wholeNumber(-32768, 32767);
    case FieldType::Long: return wholeNumber(-2147483648LL, 2147483647LL);
    case FieldType::Boolean: {
        if (in.isText()) {
            const QString t = in.toText().trimmed();
            if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
                out = Value(true);
                return ErrorKind::None;
            }
            if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
                out = Value(false);
                return ErrorKind::None;
            }
        }
        double d = 0;
        if (!numberOf(d))
            return ErrorKind::TypeMismatch;
        out = Value(d != 0.0);
        return ErrorKind::None;
    }
    case FieldType::Single: {
        double d = 0;
        if (!numberOf(d))
            return ErrorKind::TypeMismatch;
        if (!std::isfinite(d) || std::fabs(d) > double(FLT_MAX))
            return ErrorKind::ValueOutOfRange;
        out = Value(double(float(d)));
        return ErrorKind::None;
    }
    case FieldType::Double:
    case FieldType::Date: {
        double d = 0;
        if (!numberOf(d))
            return ErrorKind::TypeMismatch;
        if (!std::isfinite(d))
            return ErrorKind::ValueOutOfRange;
        out = Value(d);
        return ErrorKind::None;
    }
    }
    return ErrorKind::TypeMismatch;
}

// ---------------------------------------------------------------------------------------------
// Helpers

namespace {

bool validName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_ /\\-]{0,63}$"));
    return re.match(name).hasMatch() && !name.startsWith(QLatin1String("kalvix_jet"), Qt::CaseInsensitive)
        && !name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive);
}

QByteArray quoted(const QString& identifier)
{
    QString q = identifier;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return "\"" + q.toUtf8() + "\"";
}

const char* sqlType(FieldType t)
{
    switch (t) {
    case FieldType::Memo:
    case FieldType::Text: return "TEXT";
    case FieldType::Byte:
    case FieldType::Integer:
    case FieldType::Long:
    case FieldType::Boolean: return "INTEGER";
    case FieldType::Single:
    case FieldType::Double:
    case FieldType::Date: return "REAL";
    }
    return "";
}

// A prepared statement that finalises itself.
class Statement {
public:
    Statement(sqlite3* db, const QByteArray& sql) { m_rc = sqlite3_prepare_v2(db, sql.constData(), -1, &m_stmt, nullptr); }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool ok() const { return m_rc == SQLITE_OK && m_stmt; }
    int prepareCode() const { return m_rc; }
    sqlite3_stmt* get() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt = nullptr;
    int m_rc = SQLITE_OK;
};

void bindValue(sqlite3_stmt* st, int index, const Value& v)
{
    if (v.isNull()) {
        sqlite3_bind_null(st, index);
    } else if (v.isInteger()) {
        sqlite3_bind_int64(st, index, v.toInt());
    } else if (v.isReal()) {
        sqlite3_bind_double(st, index, v.toDouble());
    } else {
        const QByteArray utf8 = v.toText().toUtf8();
        sqlite3_bind_text(st, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
}

void bindText(sqlite3_stmt* st, int index, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(st, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

bool isAscii(const char* p, qsizetype n)
{
    quint64 high = 0;
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 word;
        std::memcpy(&word, p + i, 8);
        high |= word;
    }
    for (; i < n; ++i)
        high |= quint8(p[i]);
    return (high & 0x8080808080808080ULL) == 0;
}

// Texts from this length on are kept as their bytes when they are ASCII (Value::asciiText()):
// the reading texts of a download. Shorter ones (names, settings) stay QStrings, which their
// readers take as they are.
constexpr qsizetype kLongTextBytes = 1024;

Value columnValue(sqlite3_stmt* st, int col)
{
    switch (sqlite3_column_type(st, col)) {
    case SQLITE_INTEGER: return Value(qint64(sqlite3_column_int64(st, col)));
    case SQLITE_FLOAT: return Value(sqlite3_column_double(st, col));
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
        const qsizetype n = sqlite3_column_bytes(st, col);
        if (!p)
            return Value(QString());
        if (!isAscii(p, n))
            return Value(QString::fromUtf8(p, n));
        return n >= kLongTextBytes ? Value::asciiText(QByteArray(p, n)) : Value(QString::fromLatin1(p, n));
    }
    default: return Value();
    }
}

QString columnText(sqlite3_stmt* st, int col)
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(st, col)) : QString();
}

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
    m_depth = 0;
    m_savedWrites.clear();
    m_writes.clear();
}

Error Database::errorFromSqlite(int rc, const QString& context) const
{
    const QString detail = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString();
    const QString what = context.isEmpty() ? detail : context + QStringLiteral(": ") + detail;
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
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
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
    if (exec("COMMIT")) {
        m_depth = 0;
        m_savedWrites.clear();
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

bool Database::useAsScratch() { return exec("PRAGMA synchronous = OFF; PRAGMA secure_delete = OFF"); }

// EXTRA: on top of the journal and the file, the folder is flushed when the journal is removed,
// which is the commit itself (the journal's creation is flushed by the engine already).
bool Database::makeCommitsDurable() { return exec("PRAGMA journal_mode = DELETE; PRAGMA synchronous = EXTRA"); }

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
                                           Error& error)
{
    error = {};
    const QByteArray native = QFile::encodeName(path);
    // Exclusive creation: an existing file is never touched, and the name is ours from here on.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == EEXIST)
            error = makeError(ErrorKind::AlreadyExists, QStringLiteral("Database '%1' already exists.").arg(path));
        else if (errno == ENOSPC)
            error = makeError(ErrorKind::DiskFull, QStringLiteral("Not enough space on disk."));
        else if (errno == ENOENT)
            error = makeError(ErrorKind::FileNotFound, QStringLiteral("Path not found: '%1'.").arg(path));
        else
            error = makeError(ErrorKind::AccessDenied, QStringLiteral("Could not create file '%1'.").arg(path));
        return nullptr;
    }
    ::close(fd);

    std::unique_ptr<Database> db(new Database);
    db->m_path = path;
    auto fail = [&](const Error& e) -> std::unique_ptr<Database> {
        error = e;
        db->close();
        ::unlink(native.constData());
        return nullptr;
    };
    int rc = sqlite3_open_v2(native.constData(), &db->m_db, SQLITE_OPEN_READWRITE, detail::faultVfsName());
    if (rc != SQLITE_OK)
        return fail(db->errorFromSqlite(rc, QStringLiteral("create")));
    const QByteArray key = rawKeyText(password);
    if (sqlite3_key(db->m_db, key.constData(), int(key.size())) != SQLITE_OK || !applyCipherSettings(db->m_db, nullptr))
        return fail(makeError(ErrorKind::Other, QStringLiteral("The database could not be keyed.")));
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

std::unique_ptr<Database> Database::open(const QString& path, const QString& password, OpenMode mode, Error& error)
{
    error = {};
    const QFileInfo info(path);
    if (!info.exists()) {
        error = makeError(ErrorKind::FileNotFound, QStringLiteral("Could not find file '%1'.").arg(path));
        return nullptr;
    }
    const Error damaged = makeError(ErrorKind::Damaged, QStringLiteral("Unrecognized database format '%1'.").arg(path));
    if (!info.isFile()) {
        error = damaged;
        return nullptr;
    }
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            error = makeError(ErrorKind::AccessDenied, QStringLiteral("Could not open file '%1'.").arg(path));
            return nullptr;
        }
        const qint64 size = f.size();
        const bool journal = QFileInfo::exists(path + QStringLiteral("-journal"));
        if (!journal && (size < kCipherPageSize || size % kCipherPageSize != 0)) {
            error = damaged;
            return nullptr;
        }
        if (f.read(16) == QByteArray("SQLite format 3\0", 16)) {
            error = damaged;   // an unencrypted database is not one of ours
            return nullptr;
        }
    }

    std::unique_ptr<Database> db(new Database);
    db->m_path = path;
    db->m_readOnly = mode == OpenMode::ReadOnly;
    // A rollback journal left by an interrupted write must be played back before anyone reads
    // the file, which takes a writable connection.
    if (QFileInfo::exists(path + QStringLiteral("-journal")) && info.isWritable())
        db->m_readOnly = false;
    const int flags = db->m_readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db->m_db, flags, detail::faultVfsName());
    if (rc != SQLITE_OK) {
        error = db->errorFromSqlite(rc, QStringLiteral("open"));
        return nullptr;
    }
    const QByteArray key = rawKeyText(password);
    if (sqlite3_key(db->m_db, key.constData(), int(key.size())) != SQLITE_OK || !applyCipherSettings(db->m_db, nullptr)) {
        error = makeError(ErrorKind::Other, QStringLiteral("The database could not be keyed."));
        return nullptr;
    }
    sqlite3_busy_timeout(db->m_db, 1000);
    // The first read authenticates page 1: a key that does not fit fails here.
    {
        Statement probe(db->m_db, "SELECT count(*) FROM sqlite_master");
        rc = probe.prepareCode();
        if (probe.ok())
            rc = sqlite3_step(probe.get());
        if (rc != SQLITE_ROW) {
            if ((rc & 0xff) == SQLITE_NOTADB)
                error = makeError(ErrorKind::BadPassword, QStringLiteral("Not a valid password."));
            else
                error = db->errorFromSqlite(rc, QStringLiteral("open"));
            return nullptr;
        }
    }
    if (!db->loadSchema()) {
        error = db->m_error.ok() ? damaged : db->m_error;
        if (error.kind == ErrorKind::NoSuchTable || error.kind == ErrorKind::Other)
            error = damaged;
        return nullptr;
    }
    return db;
}

bool Database::loadSchema()
{
    m_tables.clear();
    Statement info(m_db, "SELECT value FROM kalvix_jet_info WHERE name = 'format'");
    if (!info.ok() || sqlite3_step(info.get()) != SQLITE_ROW) {
        m_error = makeError(ErrorKind::Damaged, QStringLiteral("Unrecognized database format '%1'.").arg(m_path));
        return false;
    }
    Statement fields(m_db, "SELECT table_name, name, type, size FROM kalvix_jet_fields ORDER BY table_name, ordinal");
    if (!fields.ok())
        return false;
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
    if (rc != SQLITE_DONE) {
        m_error = errorFromSqlite(rc, QString());
        return false;
    }
    Statement idx(m_db, "SELECT table_name, index_name, field_name FROM kalvix_jet_indexes");
    if (!idx.ok())
        return false;
    while ((rc = sqlite3_step(idx.get())) == SQLITE_ROW) {
        auto it = m_tables.find(columnText(idx.get(), 0).toLower());
        if (it != m_tables.end()) {
            it->primaryIndexName = columnText(idx.get(), 1);
            it->primaryIndexField = columnText(idx.get(), 2);
        }
    }
    return rc == SQLITE_DONE;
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

bool Database::integrityCheck()
{
    Statement st(m_db, "PRAGMA integrity_check");
    if (!st.ok() || sqlite3_step(st.get()) != SQLITE_ROW)
        return false;
    return columnText(st.get(), 0) == QLatin1String("ok");
}

// ---------------------------------------------------------------------------------------------
// Recordset

Recordset::Recordset(Database& db, const TableDef& table) : m_db(db), m_table(table) {}

Recordset::~Recordset()
{
    for (sqlite3_stmt* st : std::as_const(m_readers))
        sqlite3_finalize(st);
    sqlite3_finalize(m_rowReader);
}

bool Recordset::fail(ErrorKind kind, const QString& text)
{
    m_error = makeError(kind, text);
    return false;
}

bool Recordset::refresh() const
{
    if (!m_stale)
        return true;
    const qint64 current = (m_pos >= 0 && m_pos < qint64(m_rows.size())) ? m_rows[size_t(m_pos)] : -1;
    if (!loadRowIds())
        return false;
    m_stale = false;
    if (current >= 0) {
        const auto it = std::find(m_rows.begin(), m_rows.end(), current);
        m_pos = it == m_rows.end() ? 0 : qint64(it - m_rows.begin());
    }
    return true;
}

bool Recordset::loadRowIds() const
{
    QByteArray sql = "SELECT rowid FROM " + quoted(m_table.name) + " ORDER BY ";
    if (!m_table.primaryIndexField.isEmpty())
        sql += quoted(m_table.primaryIndexField) + ", ";
    sql += "rowid";
    Statement st(m_db.m_db, sql);
    if (!st.ok()) {
        m_error = m_db.errorFromSqlite(st.prepareCode(), QString());
        return false;
    }
    m_rows.clear();
    int rc;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW)
        m_rows.push_back(sqlite3_column_int64(st.get(), 0));
    if (rc != SQLITE_DONE) {
        m_error = m_db.errorFromSqlite(rc, QString());
        return false;
    }
    return true;
}

bool Recordset::moveFirst() { return moveTo(0); }

bool Recordset::moveNext()
{
    if (!refresh())
        return false;
    if (m_pos < qint64(m_rows.size()))
        ++m_pos;
    return !eof();
}

bool Recordset::moveTo(qint64 index)
{
    if (!refresh())
        return false;
    if (index < 0 || index >= qint64(m_rows.size())) {
        m_pos = m_rows.empty() ? 0 : (index < 0 ? -1 : qint64(m_rows.size()));
        return fail(ErrorKind::NoCurrentRecord, QStringLiteral("No current record."));
    }
    m_pos = index;
    return true;
}

int Recordset::fieldIndex(const QString& name) const
{
    for (int i = 0; i < m_table.fields.size(); ++i)
        if (m_table.fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool Recordset::hasField(const QString& name) const { return fieldIndex(name) >= 0; }

Value Recordset::field(const QString& name)
{
    m_error = {};
    const int idx = fieldIndex(name);
    if (idx < 0) {
        fail(ErrorKind::NoSuchField, QStringLiteral("Item '%1' not found in this collection.").arg(name));
        return {};
    }
    if (m_mode != EditMode::None && m_pending.contains(idx))
        return m_pending.value(idx);
    if (bof() || eof()) {
        fail(ErrorKind::NoCurrentRecord, QStringLiteral("No current record."));
        return {};
    }
    if (rowKept())
        return m_row[size_t(idx)];
    // A reader that goes on to ask for a good part of the row (a loader, not a scan that
    // looks at a few fields of every row) is served from one whole-row read from then on.
    const qint64 rowId = m_rows[size_t(m_pos)];
    if (rowId != m_singleReadsRow) {
        m_singleReadsRow = rowId;
        m_singleReads = 0;
    }
    if (++m_singleReads > std::max<qsizetype>(4, m_table.fields.size() / 4) && readWholeRow())
        return m_row[size_t(idx)];
    sqlite3_stmt* st = m_readers.value(idx, nullptr);
    if (!st) {
        const QByteArray sql = "SELECT " + quoted(m_table.fields[idx].name) + " FROM " + quoted(m_table.name)
                             + " WHERE rowid = ?";
        const int rc = sqlite3_prepare_v2(m_db.m_db, sql.constData(), -1, &st, nullptr);
        if (rc != SQLITE_OK) {
            m_error = m_db.errorFromSqlite(rc, QString());
            sqlite3_finalize(st);
            return {};
        }
        m_readers.insert(idx, st);
    }
    sqlite3_reset(st);
    sqlite3_bind_int64(st, 1, m_rows[size_t(m_pos)]);
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_ROW) {
        if (rc == SQLITE_DONE)
            fail(ErrorKind::NoCurrentRecord, QStringLiteral("No current record."));
        else
            m_error = m_db.errorFromSqlite(rc, QString());
        sqlite3_reset(st);
        return {};
    }
    Value v = columnValue(st, 0);
    sqlite3_reset(st);
    return v;
}

bool Recordset::rowKept() const
{
    return m_rowId >= 0 && m_pos >= 0 && m_pos < qint64(m_rows.size()) && m_rows[size_t(m_pos)] == m_rowId
        && m_rowStamp == m_db.changeStamp();
}

const std::vector<Value>& Recordset::wholeRow() const
{
    static const std::vector<Value> none;
    return rowKept() ? m_row : none;
}

bool Recordset::readWholeRow()
{
    m_error = {};
    if (bof() || eof())
        return fail(ErrorKind::NoCurrentRecord, QStringLiteral("No current record."));
    if (rowKept())
        return true;
    m_rowId = -1;
    m_row.clear();
    if (!m_rowReader) {
        QByteArray sql = "SELECT ";
        for (int i = 0; i < m_table.fields.size(); ++i)
            sql += (i ? ", " : "") + quoted(m_table.fields[i].name);
        sql += " FROM " + quoted(m_table.name) + " WHERE rowid = ?";
        const int rc = sqlite3_prepare_v2(m_db.m_db, sql.constData(), -1, &m_rowReader, nullptr);
        if (rc != SQLITE_OK) {
            m_error = m_db.errorFromSqlite(rc, QString());
            sqlite3_finalize(m_rowReader);
            m_rowReader = nullptr;
            return false;
        }
    }
    const qint64 rowId = m_rows[size_t(m_pos)];
    sqlite3_bind_int64(m_rowReader, 1, rowId);
    const int rc = sqlite3_step(m_rowReader);
    if (rc != SQLITE_ROW) {
        if (rc == SQLITE_DONE)
            fail(ErrorKind::NoCurrentRecord, QStringLiteral("No current record."));
        else
            m_error = m_db.errorFromSqlite(rc, QString());
        sqlite3_reset(m_rowReader);
        return false;
    }
    const int n = sqlite3_column_count(m_rowReader);
    m_row.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        m_row.push_back(columnValue(m_rowReader, i));
    // Reset at once: a statement left on a row would hold the file's read lock.
    sqlite3_reset(m_rowReader);
    m_rowId = rowId;
    m_rowStamp = m_db.changeStamp();
    return true;
}

void Recordset::addNew()
{
    m_pending.clear();
    m_mode = EditMode::Add;
}

bool Recordset::edit()
{
    if (bof() || eof())
        return fail(ErrorKind::NoCurrentRecord, QStringLiteral("No current record."));
    m_pending.clear();
    m_mode = EditMode::Edit;
    return true;
}

bool Recordset::setField(const QString& name, const Value& value)
{
    m_error = {};
    if (m_mode == EditMode::None)
        return fail(ErrorKind::InvalidOperation, QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
    const int idx = fieldIndex(name);
    if (idx < 0)
        return fail(ErrorKind::NoSuchField, QStringLiteral("Item '%1' not found in this collection.").arg(name));
    Value stored;
    const ErrorKind k = convertForField(m_table.fields[idx], value, stored);
    if (k != ErrorKind::None) {
        const QString field = m_table.fields[idx].name;
        switch (k) {
        case ErrorKind::ZeroLengthText:
            return fail(k, QStringLiteral("Field '%1' can't be a zero-length string.").arg(field));
        case ErrorKind::TextTooLong: return fail(k, QStringLiteral("Field '%1' is too small for the text.").arg(field));
        case ErrorKind::ValueOutOfRange: return fail(k, QStringLiteral("Overflow in field '%1'.").arg(field));
        default: return fail(k, QStringLiteral("Data type conversion error in field '%1'.").arg(field));
        }
    }
    m_pending.insert(idx, stored);
    return true;
}

void Recordset::cancelUpdate()
{
    m_pending.clear();
    m_mode = EditMode::None;
}

bool Recordset::update()
{
    m_error = {};
    if (m_mode == EditMode::None)
        return fail(ErrorKind::InvalidOperation, QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
    QList<int> cols = m_pending.keys();
    std::sort(cols.begin(), cols.end());
    QByteArray sql;
    if (m_mode == EditMode::Add) {
        if (cols.isEmpty()) {
            sql = "INSERT INTO " + quoted(m_table.name) + " DEFAULT VALUES";
        } else {
            QByteArray names, marks;
            for (int i = 0; i < cols.size(); ++i) {
                names += (i ? ", " : "") + quoted(m_table.fields[cols[i]].name);
                marks += i ? ", ?" : "?";
            }
            sql = "INSERT INTO " + quoted(m_table.name) + " (" + names + ") VALUES (" + marks + ")";
        }
    } else {
        if (bof() || eof())
            return fail(ErrorKind::NoCurrentRecord, QStringLiteral("No current record."));
        if (cols.isEmpty()) {
            cancelUpdate();
            return true;
        }
        QByteArray sets;
        for (int i = 0; i < cols.size(); ++i)
            sets += (i ? ", " : "") + quoted(m_table.fields[cols[i]].name) + " = ?";
        sql = "UPDATE " + quoted(m_table.name) + " SET " + sets + " WHERE rowid = ?";
    }
    Statement st(m_db.m_db, sql);
    if (!st.ok()) {
        m_error = m_db.errorFromSqlite(st.prepareCode(), QString());
        return false;
    }
    for (int i = 0; i < cols.size(); ++i)
        bindValue(st.get(), i + 1, m_pending.value(cols[i]));
    if (m_mode == EditMode::Edit)
        sqlite3_bind_int64(st.get(), int(cols.size()) + 1, m_rows[size_t(m_pos)]);
    const int rc = sqlite3_step(st.get());
    if (rc != SQLITE_DONE) {
        m_error = m_db.errorFromSqlite(rc, QString());
        return false;
    }
    m_db.noteWrite(m_table, m_mode == EditMode::Add ? sqlite3_last_insert_rowid(m_db.m_db) : m_rows[size_t(m_pos)], m_pending);
    // The row set follows the table order again at the next move; the current row stays current.
    if (m_mode == EditMode::Add || !m_table.primaryIndexField.isEmpty())
        m_stale = true;
    cancelUpdate();
    return true;
}

bool Recordset::deleteCurrent()
{
    m_error = {};
    if (!refresh())
        return false;
    if (bof() || eof())
        return fail(ErrorKind::NoCurrentRecord, QStringLiteral("No current record."));
    Statement st(m_db.m_db, "DELETE FROM " + quoted(m_table.name) + " WHERE rowid = ?");
    if (!st.ok()) {
        m_error = m_db.errorFromSqlite(st.prepareCode(), QString());
        return false;
    }
    sqlite3_bind_int64(st.get(), 1, m_rows[size_t(m_pos)]);
    const int rc = sqlite3_step(st.get());
    if (rc != SQLITE_DONE) {
        m_error = m_db.errorFromSqlite(rc, QString());
        return false;
    }
    m_db.noteDelete(m_table, m_rows[size_t(m_pos)]);
    m_rows.erase(m_rows.begin() + m_pos);
    return true;
}

// ---------------------------------------------------------------------------------------------
// FirstPage

namespace {

// Page 1 as the cipher lays it out with the settings above: 16 bytes of salt, the encrypted
// page, then the reserve (IV and the HMAC-SHA1 of encrypted page + IV + page number, rounded
// up to whole cipher blocks). The HMAC key is derived from the raw key with PBKDF2-HMAC-SHA1,
// 2 rounds, over the salt with every byte XOR 0x3a.
constexpr int kSaltSize = 16;
constexpr int kIvSize = 16;
constexpr int kMacSize = 20;
constexpr int kReserve = 48;
constexpr int kMacInput = kCipherPageSize - kSaltSize - kReserve + kIvSize;

} // namespace

FirstPage::FirstPage(const QString& path)
{
    if (QFileInfo::exists(path + QStringLiteral("-journal")))
        return;   // page 1 may be restored from the journal first
    QFile f(path);
    if (f.open(QIODevice::ReadOnly))
        m_page = f.read(kCipherPageSize);
    if (m_page.size() != kCipherPageSize)
        m_page.clear();
}

bool FirstPage::mayFit(const QString& password) const
{
    if (m_page.isEmpty())
        return true;
    const auto* page = reinterpret_cast<const unsigned char*>(m_page.constData());
    QByteArray key = rawKey(password);
    if (key.size() != 32)
        return true;
    unsigned char salt[kSaltSize];
    for (int i = 0; i < kSaltSize; ++i)
        salt[i] = page[i] ^ 0x3a;
    unsigned char macKey[32];
    const bool derived = PKCS5_PBKDF2_HMAC_SHA1(key.constData(), int(key.size()), salt, kSaltSize, 2, sizeof macKey, macKey) == 1;
    OPENSSL_cleanse(key.data(), size_t(key.size()));
    if (!derived)
        return true;
    QByteArray input(reinterpret_cast<const char*>(page + kSaltSize), kMacInput);
    input.append("\x01\x00\x00\x00", 4);   // page number 1, little-endian
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macLength = 0;
    const bool ok = HMAC(EVP_sha1(), macKey, sizeof macKey, reinterpret_cast<const unsigned char*>(input.constData()),
                         size_t(input.size()), mac, &macLength) != nullptr;
    OPENSSL_cleanse(macKey, sizeof macKey);
    if (!ok || macLength != kMacSize)
        return true;
    return CRYPTO_memcmp(mac, page + kSaltSize + kMacInput, kMacSize) == 0;
}

} // namespace kalvix::jet
