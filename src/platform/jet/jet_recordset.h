// A walk over one table of a database in table order, reading and editing its rows.
#pragma once

#include "platform/jet/jet_types.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

struct sqlite3_stmt;

namespace kalvix::jet {

class Database;

class Recordset {
public:
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    qint64 recordCount() const { return refresh() ? qint64(m_rows.size()) : -1; }
    bool bof() const { return refresh() && m_pos < 0; }
    bool eof() const { return !refresh() || m_pos >= qint64(m_rows.size()); }
    // Current position from 0, or -1 / recordCount() before the first / after the last row.
    qint64 position() const { return refresh() ? m_pos : -1; }
    bool moveFirst();
    bool moveNext();
    // Moves to the row at index (from 0); false when there is none.
    bool moveTo(qint64 index);

    const QList<FieldDef>& fields() const { return m_table.fields; }
    bool hasField(const QString& name) const;
    // The value of a field of the current row; a null Value with lastError() set when there
    // is no current row or no such field. Fields are read one at a time, which suits walks that
    // look at a few small fields of many rows; once a quarter of a row's fields have been read
    // that way, the rest of that row comes from one whole-row read (readWholeRow()).
    Value field(const QString& name);

    // The named fields of every row in table order (the order of the walk), read in one pass:
    // for finding a row by a few small fields without a read per field and row. nullopt with
    // lastError() when a name is no field of the table or the read fails, and while an edit is
    // pending; the position does not move.
    std::optional<std::vector<std::vector<Value>>> fieldsOfEveryRow(const QStringList& names);

    // Reads every field of the current row in one go and keeps the values, so that field()
    // answers from them until the position moves or this connection writes. Readers that want most
    // of a row call this first: a row's long texts then cross the cipher once, not once for
    // every field that lies behind them. False with lastError() when there is no current row.
    bool readWholeRow();
    // The kept values of the current row in field order (see readWholeRow()); empty when
    // none are kept.
    const std::vector<Value>& wholeRow() const;

    // Editing: addNew() or edit(), setField() for each value (checked against the field's type
    // at once), then update(). deleteCurrent() removes the current row; the position then
    // stands on the next row.
    void addNew();
    bool edit();
    bool setField(const QString& name, const Value& value);
    bool update();
    void cancelUpdate();
    bool deleteCurrent();

    const Error& lastError() const { return m_error; }

private:
    friend class Database;
    Recordset(Database& db, const TableDef& table);
    bool loadRowIds() const;
    // Rows added since the last walk join the table order on the next move or count.
    bool refresh() const;
    int fieldIndex(const QString& name) const;
    bool fail(ErrorKind kind, const QString& text);
    // A write made outside a transaction is a transaction of its own, begun as every
    // transaction of the layer is (see Database::begin).
    bool asTransaction(bool (Recordset::*write)());
    bool writeRow();
    bool deleteRow();
    // Steps a statement reading the current row; false with lastError() when the row is gone
    // or the read fails (the statement is then reset).
    bool stepToCurrentRow(sqlite3_stmt* st);

    Database& m_db;
    TableDef m_table;
    mutable QHash<QString, int> m_fieldsByName;   // folded name: first field of that name
    mutable std::vector<qint64> m_rows;
    mutable qint64 m_pos = -1;
    mutable bool m_stale = false;
    enum class EditMode { None, Add, Edit } m_mode = EditMode::None;
    QHash<int, Value> m_pending;
    QHash<int, sqlite3_stmt*> m_readers;
    // The whole-row read and the row it last read.
    sqlite3_stmt* m_rowReader = nullptr;
    std::vector<Value> m_row;
    qint64 m_rowId = -1;
    quint64 m_rowStamp = 0;
    // Fields read one at a time from the current row.
    qint64 m_singleReadsRow = -1;
    qsizetype m_singleReads = 0;
    bool rowKept() const;
    mutable Error m_error;
};

} // namespace kalvix::jet
