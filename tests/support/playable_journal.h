// A rollback journal that the engine would play back, as an earlier transaction left it: what a
// backup or folder-sync tool may bring back beside a data file, or carry over from another one.
#pragma once

#include "platform/jet/jet_database.h"
#include "platform/jet/jet_journal.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>

namespace kalvix::test {

// The journal of a transaction on path that deleted the first row of table, taken while it was
// open (an unflushed journal's header is valid from its first write); the transaction is then
// rolled back, so path is unchanged. Until a commit follows it, such a journal is as good as the
// last transaction's (its page 1 is the file's): the tests commit before they bring it back.
// Empty when the file could not be opened.
inline QByteArray playableJournalOf(const QString& path, const QString& password,
                                    const QString& table = QStringLiteral("Logger_Table"))
{
    jet::Error e;
    auto db = jet::Database::open(path, password, jet::OpenMode::ReadWrite, e);
    EXPECT_TRUE(db) << e.description.toStdString();
    if (!db)
        return {};
    db->useAsScratch();
    EXPECT_TRUE(db->begin());
    auto rs = db->openTable(table);
    EXPECT_TRUE(rs && rs->moveFirst() && rs->deleteCurrent());
    QFile j(jet::journalPathOf(path));
    EXPECT_TRUE(j.open(QIODevice::ReadOnly));
    const QByteArray bytes = j.readAll();
    db->rollback();
    EXPECT_TRUE(jet::detail::hasJournalMagic(bytes));
    return bytes;
}

} // namespace kalvix::test
