// A walk over one table of a database in table order, reading and editing its rows.
#include "platform/jet/jet_recordset.h"

#include "platform/jet/jet_database.h"

#include <sqlcipher/sqlite3.h>

#include <algorithm>

namespace kalvix::jet {

using detail::bindValue;
using detail::columnValue;
using detail::quoted;
using detail::Statement;

// ---------------------------------------------------------------------------------------------
// Recordset

Recordset::Recordset(Database& db, const TableDef& table) : m_db(db), m_table(table) {}

// The prepared readers are kept for the recordset's whole life and finalized here;
// sqlite3_finalize() ignores the null m_rowReader of a recordset that never read a whole row.
Recordset::~Recordset()
{
    for (sqlite3_stmt* st : std::as_const(m_readers))
        sqlite3_finalize(st);
    sqlite3_finalize(m_rowReader);
}

// Returns false so that a caller can record the error and leave in one statement.
bool Recordset::fail(ErrorKind kind, const QString& text)
{
    m_error = makeError(kind, text);
    return false;
}

// On true the statement stands on its row, and the caller must read the columns and then reset it;
// on false it is reset already. SQLITE_DONE here means that the row id held in m_rows no longer
// has a row in the table.
bool Recordset::stepToCurrentRow(sqlite3_stmt* st)
{
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        fail(ErrorKind::NoCurrentRecord, QStringLiteral("No current record."));
    else
        m_error = m_db.errorFromSqlite(rc, QString());
    sqlite3_reset(st);
    return false;
}

// Reloads the row ids only when writeRow() has marked them stale, then finds the current row again
// by its id, since its position may have changed. With ids 7, 3, 9 and position 1, a reload giving
// 3, 7, 9 moves the position to 0.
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
        // A current row that is gone from the table leaves the walk at the first row.
        m_pos = it == m_rows.end() ? 0 : qint64(it - m_rows.begin());
    }
    return true;
}

// Ending the order with rowid settles ties and nulls in the primary index field, so the same rows
// come in the same order each time; fieldsOfEveryRow() depends on that when it compares ids.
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

// Stops one past the last row: with 3 rows the position goes from 2 to 3 and stays there. Running
// off the end returns false without setting an error, unlike moveTo().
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
        // A failed move still changes the position: with 5 rows, index 9 leaves it at 5 and index
        // -2 at -1; an empty table gives 0 for both.
        m_pos = m_rows.empty() ? 0 : (index < 0 ? -1 : qint64(m_rows.size()));
        return fail(ErrorKind::NoCurrentRecord, QStringLiteral("No current record."));
    }
    m_pos = index;
    return true;
}

int Recordset::fieldIndex(const QString& name) const
{
    // A loader asks for hundreds of fields by name: looked up by the folded name, confirmed by
    // the comparison the walk through the fields makes (which also answers a name not found).
    if (m_fieldsByName.isEmpty())
        for (int i = int(m_table.fields.size()) - 1; i >= 0; --i)
            m_fieldsByName.insert(m_table.fields[i].name.toCaseFolded(), i);
    if (const auto it = m_fieldsByName.constFind(name.toCaseFolded());
        it != m_fieldsByName.constEnd() && m_table.fields[*it].name.compare(name, Qt::CaseInsensitive) == 0) {
        return *it;
    }
    for (int i = 0; i < m_table.fields.size(); ++i)
        if (m_table.fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool Recordset::hasField(const QString& name) const { return fieldIndex(name) >= 0; }

// Takes the value from the first source that has it: the pending edit, the row kept in m_row, a
// whole-row read once enough fields were asked for, or a one-column statement prepared once per
// field and reused.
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
    // With 40 fields the limit is 10, so the eleventh read of the same row fetches it whole; with
    // 8 fields it is 4, so the fifth does. Reading one field repeatedly counts too, and a read on
    // another row starts the count again.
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
    // SQLite refuses to bind to a statement that has been stepped and not reset.
    sqlite3_reset(st);
    sqlite3_bind_int64(st, 1, m_rows[size_t(m_pos)]);
    if (!stepToCurrentRow(st))
        return {};
    // The value is taken before the reset, after which the statement's column data is no longer
    // valid.
    Value v = columnValue(st, 0);
    sqlite3_reset(st);
    return v;
}

// Reads the named fields of the whole table in one statement, entry i belonging to the row at
// position i of the walk. A nullopt with no error set means the bulk read does not fit the walk,
// because an edit is pending or the table's rows no longer match m_rows; a caller has to tell this
// from a failure by the error.
std::optional<std::vector<std::vector<Value>>> Recordset::fieldsOfEveryRow(const QStringList& names)
{
    m_error = {};
    if (m_mode != EditMode::None || !refresh())
        return std::nullopt;
    QByteArray sql = "SELECT rowid";
    for (const QString& name : names) {
        const int idx = fieldIndex(name);
        if (idx < 0) {
            fail(ErrorKind::NoSuchField, QStringLiteral("Item '%1' not found in this collection.").arg(name));
            return std::nullopt;
        }
        sql += ", " + quoted(m_table.fields[idx].name);
    }
    // The walk's own order (see loadRowIds()), each row checked against it.
    sql += " FROM " + quoted(m_table.name) + " ORDER BY ";
    if (!m_table.primaryIndexField.isEmpty())
        sql += quoted(m_table.primaryIndexField) + ", ";
    sql += "rowid";
    Statement st(m_db.m_db, sql);
    if (!st.ok()) {
        m_error = m_db.errorFromSqlite(st.prepareCode(), QString());
        return std::nullopt;
    }
    std::vector<std::vector<Value>> rows;
    rows.reserve(m_rows.size());
    int rc;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
        // The size is tested first, so that a table with more rows than the walk never indexes
        // past m_rows. With ids 4, 6, 9 in the walk and 4, 9 in the table, the second row stops
        // the read.
        if (rows.size() >= m_rows.size() || sqlite3_column_int64(st.get(), 0) != m_rows[rows.size()])
            return std::nullopt;
        std::vector<Value> row;
        row.reserve(size_t(names.size()));
        for (int c = 1; c <= int(names.size()); ++c)
            row.push_back(columnValue(st.get(), c));
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
        m_error = m_db.errorFromSqlite(rc, QString());
        return std::nullopt;
    }
    // Catches rows missing at the end, which the check in the loop cannot see: 4, 6 in the table
    // against 4, 6, 9 in the walk.
    if (rows.size() != m_rows.size())
        return std::nullopt;
    return rows;
}

// m_row counts only while the walk stands on the row it was read from and the database's change
// stamp is the one noted at the read; an m_rowId of -1 means that nothing is kept.
bool Recordset::rowKept() const
{
    return m_rowId >= 0 && m_pos >= 0 && m_pos < qint64(m_rows.size()) && m_rows[size_t(m_pos)] == m_rowId
        && m_rowStamp == m_db.changeStamp();
}

// Reads nothing itself: the result is empty unless readWholeRow() has succeeded for the current
// row and still holds. The reference is to m_row, so a later whole-row read, which field() may
// also start, changes what it shows.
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
    // Forgotten before the read, so that a failure below cannot leave a half-filled m_row passing
    // for the kept row; the id and stamp are set only once every column is in.
    m_rowId = -1;
    m_row.clear();
    if (!m_rowReader) {
        // The columns are listed in the order of m_table.fields, so an index from fieldIndex()
        // also indexes m_row.
        QByteArray sql = "SELECT ";
        for (int i = 0; i < m_table.fields.size(); ++i)
            sql += (i ? ", " : "") + quoted(m_table.fields[i].name);
        sql += " FROM " + quoted(m_table.name) + " WHERE rowid = ?";
        const int rc = sqlite3_prepare_v2(m_db.m_db, sql.constData(), -1, &m_rowReader, nullptr);
        if (rc != SQLITE_OK) {
            m_error = m_db.errorFromSqlite(rc, QString());
            sqlite3_finalize(m_rowReader);
            // Null makes the next call prepare the statement again and keeps the destructor from
            // finalizing it twice.
            m_rowReader = nullptr;
            return false;
        }
    }
    const qint64 rowId = m_rows[size_t(m_pos)];
    sqlite3_bind_int64(m_rowReader, 1, rowId);
    if (!stepToCurrentRow(m_rowReader))
        return false;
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

// Only opens the edit and drops values left from an earlier one; the table is untouched until
// update().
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
    // Converted at once, so a value that does not fit is reported with its field's name, not at
    // update(). On failure, a value set earlier for the field stays pending.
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

// Joins a transaction already open, leaving its commit to whoever began it; otherwise the write
// gets one of its own.
bool Recordset::asTransaction(bool (Recordset::*write)())
{
    if (m_db.inTransaction() || !m_db.m_db)
        return (this->*write)();
    const bool done = m_db.transaction([&] { return (this->*write)(); });
    // The write's own error goes first; the database's is taken only where the write recorded
    // none, as when the transaction itself fails.
    if (!done && m_error.ok())
        m_error = m_db.lastError();
    return done;
}

bool Recordset::update() { return asTransaction(&Recordset::writeRow); }

bool Recordset::deleteCurrent() { return asTransaction(&Recordset::deleteRow); }

bool Recordset::writeRow()
{
    m_error = {};
    if (m_mode == EditMode::None)
        return fail(ErrorKind::InvalidOperation, QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
    QList<int> cols = m_pending.keys();
    // One sorted list gives both the column names and the order of binding below, so each value
    // meets its own placeholder.
    std::sort(cols.begin(), cols.end());
    QByteArray sql;
    if (m_mode == EditMode::Add) {
        // SQL has no INSERT with an empty column list, so a new row with no field set needs this
        // form.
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
        // An edit that set nothing succeeds without touching the table, and is closed like any
        // other.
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
    // The row id takes the placeholder after the last column: with two fields set, they are
    // parameters 1 and 2 and the id is 3.
    if (m_mode == EditMode::Edit)
        sqlite3_bind_int64(st.get(), int(cols.size()) + 1, m_rows[size_t(m_pos)]);
    const int rc = sqlite3_step(st.get());
    // A failed statement leaves the mode and the pending values as they were, so the caller can
    // correct a field and call update() again, or cancel.
    if (rc != SQLITE_DONE) {
        m_error = m_db.errorFromSqlite(rc, QString());
        return false;
    }
    // This has to come before cancelUpdate(), which clears the mode and the values passed here.
    m_db.noteWrite(m_table, m_mode == EditMode::Add ? sqlite3_last_insert_rowid(m_db.m_db) : m_rows[size_t(m_pos)], m_pending);
    // The row set follows the table order again at the next move; the current row stays current.
    if (m_mode == EditMode::Add || !m_table.primaryIndexField.isEmpty())
        m_stale = true;
    cancelUpdate();
    return true;
}

bool Recordset::deleteRow()
{
    m_error = {};
    // After an added or reordered row the ids may be stale; they are reloaded first, so that the
    // position and the list agree when the row is erased below.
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
    // The position stays, so it now names the row that followed: deleting 6 from 4, 6, 9 at
    // position 1 leaves it on 9. After the last row is deleted it equals the new size, past the
    // end. The id is passed to noteDelete() first, while it is still in the list.
    m_rows.erase(m_rows.begin() + m_pos);
    return true;
}

} // namespace kalvix::jet
