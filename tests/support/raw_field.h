#pragma once

#include "platform/jet/jet_database.h"

#include <QFile>
#include <QString>

#include <sqlcipher/sqlite3.h>

namespace kalvix::test {

// Stores sqlLiteral (for example "1e20") as the value of column in every row of table,
// straight through SQL: the way a tampered file holds what the program's own writer would
// refuse (a real in a whole-number column, a count far beyond its text). True when written.
inline bool setStoredRaw(const QString& path, const QString& password, const QString& table, const QString& column,
                         const QString& sqlLiteral)
{
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
    jet::Error e;
    auto db = jet::Database::open(path, password, jet::OpenMode::ReadWrite, e);
    if (!db)
        return false;
    const QByteArray sql = QStringLiteral("UPDATE \"%1\" SET \"%2\" = %3").arg(table, column, sqlLiteral).toUtf8();
    return sqlite3_exec(db->handle(), sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK
        && sqlite3_changes(db->handle()) > 0;
}

} // namespace kalvix::test
