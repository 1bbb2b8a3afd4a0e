// The files beside a database that the layer writes or meets: its lock, its rollback journal
// and the journal's marker.
#include "platform/jet/jet_database.h"
#include "platform/jet/jet_file_lock.h"
#include "platform/jet/jet_journal.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <csignal>
#include <future>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace kalvix::jet;

namespace {

class SideFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_file = m_dir.path() + "/V6_QM21T_ABC.SDB";
        Error e;
        auto db = Database::create(m_file, QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0"), m_password, e);
        ASSERT_TRUE(db) << e.description.toStdString();
        TableDef t;
        t.name = QStringLiteral("Logger_Table");
        t.fields = {{QStringLiteral("Issued"), FieldType::Double}};
        ASSERT_TRUE(db->createTable(t));
        auto rs = db->openTable(t.name);
        for (int i = 0; i < 3; ++i) {
            rs->addNew();
            ASSERT_TRUE(rs->setField(QStringLiteral("Issued"), 45000.0 + i) && rs->update());
        }
    }
    void TearDown() override { setForeignJournalHandler({}); }

    qint64 rows()
    {
        Error e;
        auto db = Database::open(m_file, m_password, OpenMode::ReadOnly, e);
        return db ? db->recordCount(QStringLiteral("Logger_Table")) : -1;
    }

    // A transaction that deleted every row, left open with its journal (unflushed journals are
    // valid, so playable, from their first write).
    std::unique_ptr<Database> openTransaction()
    {
        Error e;
        auto db = Database::open(m_file, m_password, OpenMode::ReadWrite, e);
        EXPECT_TRUE(db);
        db->useAsScratch();
        EXPECT_TRUE(db->begin());
        auto rs = db->openTable(QStringLiteral("Logger_Table"));
        while (rs->moveFirst() && !rs->eof())
            EXPECT_TRUE(rs->deleteCurrent());
        return db;
    }

    QTemporaryDir m_dir;
    QString m_file;
    QString m_password = QStringLiteral("pw-side");
};

TEST_F(SideFiles, TheLockIsHeldOncePerFileAcrossThreadsAndProcesses)
{
    Error e;
    auto held = FileLock::acquire(m_file, 0, e);
    ASSERT_TRUE(held) << e.description.toStdString();
    EXPECT_TRUE(FileLock::heldByThisThread(m_file));
    // The same thread takes it again at no cost (a save calls routines that take it too).
    auto again = FileLock::acquire(m_file, 0, e);
    EXPECT_TRUE(again);
    again.reset();
    EXPECT_TRUE(FileLock::heldByThisThread(m_file));

    // Another thread waits, and is told the file is in use when the wait ends.
    std::atomic<int> waited{0};
    auto other = std::async(std::launch::async, [&] {
        Error err;
        auto l = FileLock::acquire(m_file, 100, err, [&](qint64) { ++waited; });
        return std::make_pair(l != nullptr, err.kind);
    }).get();
    EXPECT_FALSE(other.first);
    EXPECT_EQ(other.second, ErrorKind::FileInUse);
    EXPECT_GT(waited.load(), 0);

    // Another process likewise; and it gets the lock once this one lets go.
    const auto inChild = [&](qint64 waitMs) {
        const pid_t pid = fork();
        if (pid == 0) {
            Error err;
            ::_exit(FileLock::acquire(m_file, waitMs, err) ? 0 : 1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    EXPECT_FALSE(inChild(50));
    held.reset();
    EXPECT_FALSE(FileLock::heldByThisThread(m_file));
    EXPECT_TRUE(inChild(0));
    EXPECT_TRUE(QFile::exists(lockPathOf(m_file))) << "the lock file stays";
}

TEST_F(SideFiles, NothingButARegularFileIsTakenForTheLock)
{
    const QString lock = lockPathOf(m_file);
    const QString target = m_dir.path() + "/elsewhere";
    struct Case {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"link", [&] { ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(lock).constData()), 0); }},
        {"folder", [&] { ASSERT_TRUE(QDir().mkdir(lock)); }},
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(lock).constData(), 0600), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        Error e;
        EXPECT_FALSE(FileLock::acquire(m_file, 0, e));
        EXPECT_EQ(e.kind, ErrorKind::NotAFile);
        EXPECT_TRUE(e.description.contains(lock));
        EXPECT_FALSE(QFile::exists(target));
        QDir().rmdir(lock);
        QFile::remove(lock);
    }
}

TEST_F(SideFiles, OnlyAJournalItsMarkerNamesIsPlayedBack)
{
    // While a transaction is open, its journal is the layer's own.
    QByteArray journal;
    {
        auto db = openTransaction();
        EXPECT_EQ(inspectJournal(m_file).state, JournalState::Ours);
        QFile j(journalPathOf(m_file));
        ASSERT_TRUE(j.open(QIODevice::ReadOnly));
        journal = j.readAll();
        ASSERT_TRUE(detail::hasJournalMagic(journal));
        db->rollback();
    }
    EXPECT_EQ(inspectJournal(m_file).state, JournalState::None);
    EXPECT_FALSE(QFile::exists(journalMarkPathOf(m_file))) << "the marker goes with its journal";

    // The same bytes brought back later are no journal of ours: with no handler the file is
    // not opened at all; with the program's handler the journal is set aside unapplied.
    QFile j(journalPathOf(m_file));
    ASSERT_TRUE(j.open(QIODevice::WriteOnly));
    j.write(journal);
    j.close();
    EXPECT_EQ(inspectJournal(m_file).state, JournalState::Foreign);
    Error e;
    EXPECT_FALSE(Database::open(m_file, m_password, OpenMode::ReadOnly, e));
    EXPECT_EQ(e.kind, ErrorKind::NotAFile);
    EXPECT_TRUE(QFile::exists(journalPathOf(m_file)));

    QStringList told;
    const QString aside = m_dir.path() + "/aside-journal";
    setForeignJournalHandler({[&](const QString& from, const QString&) { return QFile::rename(from, aside) ? aside : QString(); },
                              [&](const QString& file, const QString& to) { told << file << to; }});
    EXPECT_EQ(rows(), 3) << "nothing rolled back";
    EXPECT_EQ(told, (QStringList{m_file, aside}));
    EXPECT_FALSE(QFile::exists(journalPathOf(m_file)));

    // A journal whose header never became valid is inert: left at an open, removed by a writer
    // holding the file's lock.
    ASSERT_TRUE(j.open(QIODevice::WriteOnly));
    j.write(QByteArray(512, '\0'));
    j.close();
    EXPECT_EQ(inspectJournal(m_file).state, JournalState::Inert);
    EXPECT_EQ(rows(), 3);
    EXPECT_TRUE(settleJournal(m_file, true, e));
    EXPECT_FALSE(QFile::exists(journalPathOf(m_file)));
}

TEST_F(SideFiles, AJournalOfOursLeftByACrashIsRolledBack)
{
    // A process dies in the middle of its transaction, leaving its journal and marker.
    const pid_t pid = fork();
    if (pid == 0) {
        auto db = openTransaction();
        ::raise(SIGKILL);
    }
    ::waitpid(pid, nullptr, 0);
    ASSERT_TRUE(QFile::exists(journalPathOf(m_file)));
    EXPECT_EQ(inspectJournal(m_file).state, JournalState::Ours);
    EXPECT_EQ(rows(), 3);
    EXPECT_FALSE(QFile::exists(journalPathOf(m_file)));
    EXPECT_FALSE(QFile::exists(journalMarkPathOf(m_file)));
}

TEST_F(SideFiles, SomethingOtherThanAFileAtTheJournalPathIsRefusedWithoutWaiting)
{
    const QString journal = journalPathOf(m_file);
    ASSERT_EQ(::mkfifo(QFile::encodeName(journal).constData(), 0600), 0);
    EXPECT_EQ(inspectJournal(m_file).state, JournalState::Obstacle);
    Error e;
    EXPECT_FALSE(Database::open(m_file, m_password, OpenMode::ReadOnly, e));
    EXPECT_EQ(e.kind, ErrorKind::NotAFile);
    EXPECT_TRUE(e.description.contains(journal));
    QFile::remove(journal);
    EXPECT_EQ(rows(), 3);
}

} // namespace
