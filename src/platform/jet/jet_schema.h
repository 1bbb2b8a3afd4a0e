// Field types and values of the layer, and how they map onto the SQL engine's columns.
#pragma once

#include "platform/jet/jet_types.h"

#include <QByteArray>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

namespace kalvix::jet {

// Checks a value against a field type and turns it into what the field stores (Single rounded
// to float, Boolean -1/0, numbers from whole-number doubles). Error kind on refusal.
ErrorKind convertForField(const FieldDef& field, const Value& in, Value& out);

// For the layer's own use (database, recordsets): names, column types and values as the SQL
// engine takes and gives them.
namespace detail {

// A table or field name the layer accepts; its own tables' and the engine's prefixes are refused.
bool validName(const QString& name);
QByteArray quoted(const QString& identifier);
const char* sqlType(FieldType t);

// A prepared statement that finalises itself.
class Statement {
public:
    Statement(sqlite3* db, const QByteArray& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool ok() const;
    int prepareCode() const { return m_rc; }
    sqlite3_stmt* get() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt = nullptr;
    int m_rc = 0;
};

void bindValue(sqlite3_stmt* st, int index, const Value& v);
void bindText(sqlite3_stmt* st, int index, const QString& text);
Value columnValue(sqlite3_stmt* st, int col);
QString columnText(sqlite3_stmt* st, int col);

} // namespace detail

} // namespace kalvix::jet
