#pragma once

#include "platform/jet/jet_types.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Looking rows up by the value of one field, through the table's index on that field where it
// has one: the engine reads the index and the matching rows only, so the cost does not grow
// with the table (a recordset walk reads every row, and a row of readings spans many pages).
namespace kalvix::jet {

class Database;

// The values of fields (in that order) of every row of table whose keyField equals key.
// nullopt with db.lastError() set when the table or a field does not exist or the read fails.
std::optional<QList<QList<Value>>> rowsWhere(Database& db, const QString& table, const QString& keyField,
                                             const Value& key, const QStringList& fields);

// How many rows of table come before a row whose keyField equals key in the table's recordset
// order (the primary index's order, nulls first): the position (from 0) such a row takes in
// a recordset. nullopt with db.lastError() set on failure.
std::optional<qint64> rowsBefore(Database& db, const QString& table, const QString& keyField, const Value& key);

} // namespace kalvix::jet
