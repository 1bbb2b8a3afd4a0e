// A database with three rows and the side files the layer writes beside it (its lock, its
// rollback journal and the journal's marker), with what the tests of the journal's judgement do
// to it: commits killed at a chosen write into the file, journals taken from transactions that
// never committed, the program's handling of journals recorded.
#pragma once

#include "platform/jet/jet_database.h"
#include "platform/jet/jet_faults.h"
#include "platform/jet/jet_file_lock.h"
#include "platform/jet/jet_journal.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kalvix::jet::journalfixture {

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

struct Told {
    QString file;
    JournalNotice notice;
    QString movedTo;
};

class JournalFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_file = m_dir.path() + "/V6_QM21T_ABC.SDB";
        makeFile(m_file, 3);
        m_aside = m_dir.path() + "/aside";
        ASSERT_TRUE(QDir().mkpath(m_aside));
    }
    void TearDown() override
    {
        setJournalHandler({});
        faults::setDatabaseWriteHook({});
    }

    void makeFile(const QString& path, int rows)
    {
        Error e;
        auto db = Database::create(path, QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0"), m_password, e);
        ASSERT_TRUE(db) << e.description.toStdString();
        TableDef t;
        t.name = QStringLiteral("Logger_Table");
        t.fields = {{QStringLiteral("Issued"), FieldType::Double}, {QStringLiteral("Text"), FieldType::Memo}};
        ASSERT_TRUE(db->createTable(t));
        for (int i = 0; i < rows; ++i)
            addRow(*db, 45000.0 + i);
    }

    static void addRow(Database& db, double issued)
    {
        auto rs = db.openTable(QStringLiteral("Logger_Table"));
        ASSERT_TRUE(rs);
        rs->addNew();
        ASSERT_TRUE(rs->setField(QStringLiteral("Issued"), issued));
        ASSERT_TRUE(rs->setField(QStringLiteral("Text"), QString(3000, QLatin1Char('r'))));
        ASSERT_TRUE(rs->update()) << rs->lastError().description.toStdString();
    }

    // One row more, committed durably, as a save commits.
    void commitRow(const QString& path, double issued)
    {
        Error e;
        auto db = Database::open(path, m_password, OpenMode::ReadWrite, e);
        ASSERT_TRUE(db) << e.description.toStdString();
        ASSERT_TRUE(db->makeCommitsDurable());
        addRow(*db, issued);
    }

    // A child adds a row in a durable transaction and dies by SIGKILL before its write number
    // `write` into the data file (0: before the first), leaving its journal and marker.
    // beforeBegin runs once the file is open, before its transaction begins.
    void killedInCommit(const QString& path, int write, const std::function<void()>& beforeBegin = {})
    {
        const pid_t pid = fork();
        if (pid == 0) {
            Error e;
            auto db = Database::open(path, m_password, OpenMode::ReadWrite, e);
            if (!db || !db->makeCommitsDurable())
                ::_exit(2);
            if (beforeBegin)
                beforeBegin();
            int writes = 0;
            faults::setDatabaseWriteHook([&](const QString& p, qint64) {
                if (p == path && writes++ == write)
                    ::raise(SIGKILL);
            });
            db->begin();
            auto rs = db->openTable(QStringLiteral("Logger_Table"));
            rs->addNew();
            rs->setField(QStringLiteral("Issued"), 46000.0);
            rs->setField(QStringLiteral("Text"), QString(3000, QLatin1Char('k')));
            rs->update();
            db->commit();
            ::_exit(3);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was not killed in its commit";
        ASSERT_TRUE(QFile::exists(journalPathOf(path)));
        ASSERT_TRUE(QFile::exists(journalMarkPathOf(path)));
    }

    // A child opens the file for writing (so its open rolls back a journal judged the last
    // transaction's) and dies by SIGKILL before its write number `write` into the file. True
    // when it was killed there, false when the open ended first.
    bool openKilledAt(const QString& path, int write)
    {
        const pid_t pid = fork();
        if (pid == 0) {
            int writes = 0;
            faults::setDatabaseWriteHook([&](const QString& p, qint64) {
                if (p == path && writes++ == write)
                    ::raise(SIGKILL);
            });
            Error e;
            ::_exit(Database::open(path, m_password, OpenMode::ReadWrite, e) ? 0 : 1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

    // The journal of a transaction that deleted the first row, taken while it was open (a
    // scratch connection's journal is playable from its first write), with the marker that was
    // beside it then; the transaction is rolled back.
    std::pair<QByteArray, QByteArray> openTransactionJournal(const QString& path)
    {
        Error e;
        auto db = Database::open(path, m_password, OpenMode::ReadWrite, e);
        EXPECT_TRUE(db);
        db->useAsScratch();
        EXPECT_TRUE(db->begin());
        auto rs = db->openTable(QStringLiteral("Logger_Table"));
        EXPECT_TRUE(rs->moveFirst() && rs->deleteCurrent());
        const auto taken = std::make_pair(readAll(journalPathOf(path)), readAll(journalMarkPathOf(path)));
        db->rollback();
        EXPECT_TRUE(detail::hasJournalMagic(taken.first));
        return taken;
    }

    // The journal of a transaction that never committed, taken before a commit that followed
    // it: an earlier transaction's, as a backup or sync tool might bring it back.
    QByteArray staleJournal(double committed = 47500.0)
    {
        const QByteArray journal = openTransactionJournal(m_file).first;
        commitRow(m_file, committed);
        return journal;
    }

    // A marker as the program's first versions wrote them: it names the journal, nothing more.
    static QByteArray previousFormatMarker(const QString& path, const QByteArray& journal)
    {
        const QByteArray body = "kalvix-journal-mark 1\nname=" + QFileInfo(path).fileName().toUtf8() + "\nheader="
                              + journal.mid(12, 16).toHex() + '\n';
        return body + "check=" + QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex() + '\n';
    }

    qint64 rows(const QString& path)
    {
        Error e;
        auto db = Database::open(path, m_password, OpenMode::ReadOnly, e);
        if (!db)
            return -1;
        EXPECT_TRUE(db->integrityCheck());
        return db->recordCount(QStringLiteral("Logger_Table"));
    }
    qint64 rows() { return rows(m_file); }

    // The program's handling, with the journals set aside into m_aside.
    void installHandler(qint64 lockWaitMs = 2000)
    {
        JournalHandler h;
        h.setAside = [this](const QString& journal, const QString&) {
            const QString to = m_aside + "/" + QString::number(++m_setAside) + "-journal";
            return QFile::rename(journal, to) ? to : QString();
        };
        h.tell = [this](const QString& file, JournalNotice notice, const QString& movedTo) {
            m_told.push_back({file, notice, movedTo});
        };
        h.hold = [lockWaitMs](const QString& file, Error& e) { return FileLock::acquire(file, lockWaitMs, e); };
        setJournalHandler(h);
    }

    QTemporaryDir m_dir;
    QString m_file;
    QString m_aside;
    QString m_password = QStringLiteral("pw-side");
    std::vector<Told> m_told;
    int m_setAside = 0;
};

} // namespace kalvix::jet::journalfixture
