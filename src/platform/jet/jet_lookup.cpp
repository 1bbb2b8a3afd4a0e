/*
 * Two lookups by the value of one field, each a single SELECT on the open database. Both first
 * check the table and field names against the schema, so a wrong name is reported as NoSuchTable
 * or NoSuchField, not as a syntax error of the engine. The names then go into the SQL quoted,
 * while the key is bound as ?1. A failure at any stage leaves its error on the database and gives
 * nullopt, so an empty list or a count of 0 is a real answer.
 */
#include "platform/jet/jet_lookup.h"

#include "platform/jet/jet_database.h"
#include "platform/jet/jet_schema.h"

#include <sqlcipher/sqlite3.h>

#include <algorithm>

namespace kalvix::jet {

namespace {

using detail::bindValue;
using detail::columnValue;
using detail::quoted;

// Records the engine's error on the database; always false.
bool fail(Database& db, int rc)
{
    db.setError(db.errorFromSqlite(rc, QString()));
    return false;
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
        // The first name not found ends the check, so the error names that one even where several
        // are missing.
        if (!found) {
            db.setError(makeError(ErrorKind::NoSuchField, n));
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<QList<QList<Value>>> rowsWhere(Database& db, const QString& table, const QString& keyField,
                                             const Value& key, const QStringList& fields)
{
    if (!knownNames(db, table, QStringList(fields) << keyField))
        return std::nullopt;
    QByteArray sql = "SELECT ";
    for (qsizetype i = 0; i < fields.size(); ++i)
        sql += (i ? ", " : "") + quoted(fields[i]);
    // With no fields asked for, rowid keeps the SELECT valid; each match then adds an empty list,
    // so the size of the result still counts the matches.
    if (fields.isEmpty())
        sql += "rowid";
    sql += " FROM " + quoted(table) + " WHERE " + quoted(keyField) + " = ?1";
    detail::Statement q(db.handle(), sql);
    if (!q.ok()) {
        fail(db, q.prepareCode());
        return std::nullopt;
    }
    bindValue(q.get(), 1, key);
    QList<QList<Value>> rows;
    int rc;
    while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
        QList<Value> row;
        for (int c = 0; c < int(fields.size()); ++c)
            row << columnValue(q.get(), c);
        rows << row;
    }
    // The loop ends on any code but SQLITE_ROW; only SQLITE_DONE means every match was read, so
    // rows gathered before an error are dropped.
    if (rc != SQLITE_DONE) {
        fail(db, rc);
        return std::nullopt;
    }
    return rows;
}

std::optional<qint64> rowsBefore(Database& db, const QString& table, const QString& keyField, const Value& key)
{
    if (!knownNames(db, table, {keyField}))
        return std::nullopt;
    const QByteArray k = quoted(keyField);
    // NULL < ?1 is never true in SQL, so the nulls, which sort first, need their own test. With
    // keys NULL, 3, 5, 5, 8 and key 5, the count is 2.
    detail::Statement q(db.handle(), "SELECT count(*) FROM " + quoted(table) + " WHERE " + k + " IS NULL OR " + k + " < ?1");
    if (!q.ok()) {
        fail(db, q.prepareCode());
        return std::nullopt;
    }
    bindValue(q.get(), 1, key);
    const int rc = sqlite3_step(q.get());
    if (rc != SQLITE_ROW) {
        fail(db, rc);
        return std::nullopt;
    }
    return qint64(sqlite3_column_int64(q.get(), 0));
}

} // namespace kalvix::jet
