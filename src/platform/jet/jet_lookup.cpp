#include "platform/jet/jet_lookup.h"

#include "platform/jet/jet_database.h"

#include <sqlcipher/sqlite3.h>

#include <algorithm>

namespace kalvix::jet {

namespace {

// A prepared statement, finalized on every way out.
class Query {
public:
    Query(Database& db, const QByteArray& sql) : m_db(db)
    {
        m_rc = sqlite3_prepare_v2(db.handle(), sql.constData(), -1, &m_stmt, nullptr);
    }
    ~Query() { sqlite3_finalize(m_stmt); }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    bool ok() const { return m_rc == SQLITE_OK && m_stmt; }
    sqlite3_stmt* get() const { return m_stmt; }
    // Records the engine's error on the database; always false.
    bool fail(int rc)
    {
        m_db.setError(m_db.errorFromSqlite(rc, QString()));
        return false;
    }
    int prepareCode() const { return m_rc; }

private:
    Database& m_db;
    sqlite3_stmt* m_stmt = nullptr;
    int m_rc = SQLITE_OK;
};

QByteArray quotedName(const QString& name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return '"' + q.toUtf8() + '"';
}

// True when table exists and has every one of names; sets the layer's error otherwise.
bool knownNames(Database& db, const QString& table, const QStringList& names)
{
    if (!db.hasTable(table)) {
        db.setError(makeError(ErrorKind::NoSuchTable, table));
        return false;
    }
    const auto fields = db.fields(table);
    for (const QString& n : names) {
        const bool found = std::any_of(fields.begin(), fields.end(),
                                       [&](const FieldDef& f) { return f.name.compare(n, Qt::CaseInsensitive) == 0; });
        if (!found) {
            db.setError(makeError(ErrorKind::NoSuchField, n));
            return false;
        }
    }
    return true;
}

void bindKey(sqlite3_stmt* st, const Value& v)
{
    if (v.isNull()) {
        sqlite3_bind_null(st, 1);
    } else if (v.isInteger()) {
        sqlite3_bind_int64(st, 1, v.toInt());
    } else if (v.isReal()) {
        sqlite3_bind_double(st, 1, v.toDouble());
    } else {
        const QByteArray utf8 = v.toText().toUtf8();
        sqlite3_bind_text(st, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
}

Value columnValue(sqlite3_stmt* st, int col)
{
    switch (sqlite3_column_type(st, col)) {
    case SQLITE_INTEGER: return Value(qint64(sqlite3_column_int64(st, col)));
    case SQLITE_FLOAT: return Value(sqlite3_column_double(st, col));
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
        return Value(p ? QString::fromUtf8(p, sqlite3_column_bytes(st, col)) : QString());
    }
    default: return Value();
    }
}

} // namespace

std::optional<QList<QList<Value>>> rowsWhere(Database& db, const QString& table, const QString& keyField,
                                             const Value& key, const QStringList& fields)
{
    if (!knownNames(db, table, QStringList(fields) << keyField))
        return std::nullopt;
    QByteArray sql = "SELECT ";
    for (qsizetype i = 0; i < fields.size(); ++i)
        sql += (i ? ", " : "") + quotedName(fields[i]);
    if (fields.isEmpty())
        sql += "rowid";
    sql += " FROM " + quotedName(table) + " WHERE " + quotedName(keyField) + " = ?1";
    Query q(db, sql);
    if (!q.ok()) {
        q.fail(q.prepareCode());
        return std::nullopt;
    }
    bindKey(q.get(), key);
    QList<QList<Value>> rows;
    int rc;
    while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
        QList<Value> row;
        for (int c = 0; c < int(fields.size()); ++c)
            row << columnValue(q.get(), c);
        rows << row;
    }
    if (rc != SQLITE_DONE) {
        q.fail(rc);
        return std::nullopt;
    }
    return rows;
}

std::optional<qint64> rowsBefore(Database& db, const QString& table, const QString& keyField, const Value& key)
{
    if (!knownNames(db, table, {keyField}))
        return std::nullopt;
    const QByteArray k = quotedName(keyField);
    Query q(db, "SELECT count(*) FROM " + quotedName(table) + " WHERE " + k + " IS NULL OR " + k + " < ?1");
    if (!q.ok()) {
        q.fail(q.prepareCode());
        return std::nullopt;
    }
    bindKey(q.get(), key);
    const int rc = sqlite3_step(q.get());
    if (rc != SQLITE_ROW) {
        q.fail(rc);
        return std::nullopt;
    }
    return qint64(sqlite3_column_int64(q.get(), 0));
}

} // namespace kalvix::jet
