// A rollback journal that the engine would play back, as an earlier transaction left it: what a
// backup or folder-sync tool may bring back beside a data file, or carry over from another one.
#pragma once

#include "platform/jet/jet_cipher_pages.h"
#include "platform/jet/jet_database.h"
#include "platform/jet/jet_file_layer.h"
#include "platform/jet/jet_journal.h"
#include "platform/jet/jet_keys.h"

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

// A journal the engine would play back, saving every page of file (its bytes), as anyone who can
// read the file can make it without the key.
inline QByteArray journalOfEveryPage(const QByteArray& file)
{
    constexpr int kPage = 4096;
    const auto put32 = [](QByteArray& b, int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = char((v >> (24 - 8 * i)) & 0xff);
    };
    QByteArray journal(512, '\0');
    journal.replace(0, 8, QByteArray("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8));
    const quint32 pages = quint32(file.size() / kPage);
    const quint32 nonce = 0x5eed1234;
    put32(journal, 8, pages);
    put32(journal, 12, nonce);
    put32(journal, 16, pages);
    put32(journal, 20, 512);
    put32(journal, 24, kPage);
    for (quint32 pgno = 1; pgno <= pages; ++pgno) {
        QByteArray record(4, '\0');
        put32(record, 0, pgno);
        record += file.mid(int(pgno - 1) * kPage, kPage);
        quint32 sum = nonce;
        for (int k = kPage - 200; k > 0; k -= 200)
            sum += static_cast<unsigned char>(record[4 + k]);
        record += QByteArray(4, '\0');
        put32(record, 4 + kPage, sum);
        journal += record;
    }
    return journal;
}

// Puts the journal of copy's pages at the journal's name of databaseFile, and a marker naming it
// and page 1 of the file `now` (the bytes of the file it stands for), with a digest keyed from
// password where asked: what a user who may not write the file can make, every user of the
// program having that password. False when either could not be made.
inline bool plantJournalOfCopy(const QString& databaseFile, const QByteArray& copy, const QByteArray& now, const QString& password,
                               bool withDigest)
{
    const QString journal = jet::journalPathOf(databaseFile);
    const QByteArray bytes = journalOfEveryPage(copy);
    QFile j(journal);
    if (!j.open(QIODevice::NewOnly) || j.write(bytes) != bytes.size())
        return false;
    j.close();
    const QByteArray stamp = jet::detail::firstPageStamp(now.left(jet::detail::kFirstPageStampReach));
    QByteArray digest;
    if (withDigest) {
        QFile read(journal);
        if (!read.open(QIODevice::ReadOnly))
            return false;
        const QByteArray key = jet::detail::journalDigestKey(jet::rawKey(password), now.left(jet::detail::kSaltSize));
        digest = jet::detail::journalDigest(read.handle(), key, stamp, bytes.size());
        if (digest.isEmpty())
            return false;
    }
    return jet::detail::writeJournalMark(journal, bytes.left(28), stamp, true, digest, withDigest ? bytes.size() : 0) == 0;
}

} // namespace kalvix::test
