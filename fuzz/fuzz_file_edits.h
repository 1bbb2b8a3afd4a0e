#pragma once

#include "fuzz_support.h"

#include "platform/jet/jet_database.h"

#include <QFile>
#include <QStringList>

#include <sqlcipher/sqlite3.h>

// The data-file targets start from files the program's own writers made and let the fuzz
// bytes change the stored values of the first row, as a damaged or tampered file holds them:
// whole numbers, reals, texts (also long runs of one character) and nulls in any column,
// whatever the column's type. The loaders must report such a file or load it; never crash,
// never ask for memory the file cannot back, and never change the file.
namespace kalvix::fuzz {

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Applies up to 8 edits from the input to the first row of table: each a column (by index
// into columns), a kind and its value.
inline void applyEdits(Input& in, const QString& path, const QString& password, const QString& table,
                       const QStringList& columns)
{
    jet::Error e;
    auto db = jet::Database::open(path, password, jet::OpenMode::ReadWrite, e);
    if (!db || columns.isEmpty())
        return;
    sqlite3* h = db->handle();
    for (int edit = 0; edit < 8 && in.left() > 0; ++edit) {
        const QString column = columns[in.value<quint16>() % columns.size()];
        const QByteArray sql = QStringLiteral("UPDATE \"%1\" SET \"%2\" = ?1").arg(table, column).toUtf8();
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(h, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
            return;
        switch (in.byte() % 6) {
        case 0: sqlite3_bind_int64(st, 1, in.value<qint64>()); break;
        case 1: sqlite3_bind_int64(st, 1, in.value<qint16>()); break;   // small numbers, counts
        case 2: sqlite3_bind_double(st, 1, in.value<double>()); break;
        case 3: {
            const QByteArray t = in.bytes(in.byte());
            sqlite3_bind_text(st, 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        case 4: {
            // A long text of one character: hexadecimal digits or anything.
            const quint16 length = in.value<quint16>();
            const QByteArray t(length, char(in.byte()));
            sqlite3_bind_text(st, 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        default: sqlite3_bind_null(st, 1); break;
        }
        sqlite3_step(st);
        sqlite3_finalize(st);
    }
}

} // namespace kalvix::fuzz
