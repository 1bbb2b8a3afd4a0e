// The files beside a database that the layer writes or meets: its lock, its rollback journal
// and the journal's marker. A journal is judged by what it holds, wherever the folder lies.
#include "platform/file_modes.h"
#include "platform/jet/jet_cipher_pages.h"
#include "platform/jet/jet_compact.h"
#include "platform/jet/jet_database.h"
#include "platform/jet/jet_faults.h"
#include "platform/jet/jet_file_layer.h"
#include "platform/jet/jet_file_lock.h"
#include "platform/jet/jet_journal.h"
#include "platform/jet/jet_keys.h"
#include "jet_journal_fixture.h"
#include "support/other_processes.h"
#include "support/own_namespaces.h"
#include "support/process_of.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlcipher/sqlite3.h>

#include <atomic>
#include <cstdarg>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <future>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace kalvix::jet;

using namespace kalvix::jet::journalfixture;

namespace {

class SideFiles : public JournalFixture {
protected:
    // A reader of the file's three rows, in a read transaction: it holds the file's read lock until
    // it commits.
    std::unique_ptr<Database> readerHoldingItsLock()
    {
        Error e;
        auto reader = Database::open(m_file, m_password, OpenMode::ReadOnly, e);
        EXPECT_TRUE(reader) << e.description.toStdString();
        if (!reader || !reader->beginRead())
            return nullptr;
        EXPECT_EQ(reader->recordCount(QStringLiteral("Logger_Table")), 3);
        return reader;
    }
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
    EXPECT_TRUE(QFile::exists(lockPathOf(m_file))) << "a holder that ends without letting go (killed) leaves its lock file";
}

// A holding takes away the lock file it made when it ends, while it still holds it, whether or not
// the data file stands: a process that waited on that file finds it no longer named once it has
// its lock, and tries anew. So no two processes ever hold the lock at once, however often the file
// is made and removed between them; and a lock file found there (an earlier release's) stays.
TEST_F(SideFiles, ALockFileGoesWithTheHoldingThatMadeItAndNoTwoHoldAtOnce)
{
    const QString lock = lockPathOf(m_file);
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    constexpr int kChildren = 3;
    constexpr int kHoldings = 25;
    std::vector<pid_t> children;
    for (int c = 0; c < kChildren; ++c) {
        const pid_t pid = fork();
        if (pid == 0) {
            ::close(out[0]);
            for (int i = 0; i < kHoldings; ++i) {
                Error err;
                const auto held = FileLock::acquire(m_file, 60000, err);
                if (!held)
                    ::_exit(2);
                (void)!::write(out[1], "(", 1);
                ::usleep(300);
                (void)!::write(out[1], ")", 1);
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    ::close(out[1]);
    QByteArray seen;
    char buffer[256];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        seen.append(buffer, int(n));
    ::close(out[0]);
    for (const pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_EQ(seen, QByteArray("()").repeated(kChildren * kHoldings)) << "never two holders at once";
    EXPECT_FALSE(QFile::exists(lock));
    QFile kept(lock);
    ASSERT_TRUE(kept.open(QIODevice::NewOnly));
    kept.close();
    {
        Error e;
        const auto held = FileLock::acquire(m_file, 0, e);
        ASSERT_TRUE(held) << e.description.toStdString();
    }
    EXPECT_TRUE(QFile::exists(lock)) << "a lock file found there stays";
}

// What a try at the lock of file in a child process of the test gives: 0 taken, 1 busy, 2 refused.
int lockTriedElsewhere(const QString& file)
{
    const pid_t pid = fork();
    if (pid == 0) {
        Error e;
        auto held = FileLock::acquire(file, 0, e);
        const int taken = held ? 0 : e.kind == ErrorKind::FileInUse ? 1 : 2;
        held.reset();
        ::_exit(taken);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// In a folder with the sticky bit, a lock file that another user who may not write the data file
// left at the lock's name (his look killed while it held the file, or an earlier release's file)
// keeps no writer of the file away, though no writer may take it away: the writer holds the second
// lock file and that user's file too. No two writers hold at once, whether that user removes his
// file meanwhile (a writer who then makes a lock file of his own waits for the second lock and
// leaves nothing) or holds it in a process of his own (the writers wait for it); and what the
// writers make goes when they let go, that user's file staying his.
TEST_F(SideFiles, AnotherUsersLockFileKeepsNoWriterAwayAndNoTwoHoldAtOnce)
{
    const QString lock = lockPathOf(m_file);
    const QString second = secondLockPathOf(m_file);
    const auto leftByTheMember = [&] {
        QFile f(lock);
        ASSERT_TRUE(f.open(QIODevice::NewOnly));
        f.close();
        ASSERT_EQ(::chown(QFile::encodeName(lock).constData(), kalvix::test::kKnownUser, kalvix::test::kSharedGroup), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(lock).constData(), 0644), 0);
    };
    const auto body = [&] {
        ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 01777), 0);
        ASSERT_EQ(::chown(QFile::encodeName(m_file).constData(), kalvix::test::kUnknownUser, kalvix::test::kSharedGroup), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(m_file).constData(), 0644), 0);
        ASSERT_NO_FATAL_FAILURE(leftByTheMember());
        {
            Error e;
            const auto held = FileLock::acquire(m_file, 0, e);
            ASSERT_TRUE(held) << e.description.toStdString();
            EXPECT_TRUE(QFileInfo::exists(second));
            EXPECT_EQ(lockTriedElsewhere(m_file), 1) << "another writer waits";
            // The member removes his file: a writer who then makes one of his own waits all the same.
            ASSERT_TRUE(QFile::remove(lock));
            EXPECT_EQ(lockTriedElsewhere(m_file), 1);
            EXPECT_FALSE(QFileInfo::exists(lock)) << "the lock file made by the one who waited went with it";
            ASSERT_NO_FATAL_FAILURE(leftByTheMember());
        }
        EXPECT_FALSE(QFileInfo::exists(second));
        EXPECT_TRUE(QFileInfo::exists(lock)) << "the member's file stays his";
        EXPECT_EQ(lockTriedElsewhere(m_file), 0);

        // A look of the member's that holds his file keeps the writers away while it holds it.
        ASSERT_TRUE(QFile::remove(lock));
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t member = fork();
        if (member == 0) {
            const gid_t group = kalvix::test::kSharedGroup;
            Error e;
            std::unique_ptr<FileLock> held;
            if (::setgroups(1, &group) == 0 && ::setgid(group) == 0 && ::setuid(kalvix::test::kKnownUser) == 0)
                held = FileLock::acquire(m_file, 0, e);
            (void)!::write(ready[1], held ? "y" : "n", 1);
            ::pause();
            ::_exit(0);
        }
        char c = 0;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        ::close(ready[1]);
        ASSERT_EQ(c, 'y');
        EXPECT_EQ(lockTriedElsewhere(m_file), 1);
        ::kill(member, SIGKILL);
        ::waitpid(member, nullptr, 0);
        EXPECT_TRUE(QFileInfo::exists(lock)) << "killed while it held the file";
        EXPECT_EQ(lockTriedElsewhere(m_file), 0);
        EXPECT_FALSE(QFileInfo::exists(second));
    };
    KALVIX_AS_OTHER_USERS(m_dir.path(), body)
}

// A holder's helper threads, started with a pass, take its lock as their own while the pass is
// adopted; every other thread waits and is told the file is in use, and so does a helper once its
// adoption ends, or with a pass of an earlier holding.
TEST_F(SideFiles, OnlyTheHoldersHelpersTakeItsLock)
{
    const auto tryIn = [&](std::optional<FileLock::Pass> pass) {
        return std::async(std::launch::async, [&, pass = std::move(pass)]() mutable {
            std::optional<FileLock::Adoption> adopted;
            if (pass)
                adopted.emplace(std::move(*pass));
            Error err;
            const auto l = FileLock::acquire(m_file, 100, err);
            return l ? QStringLiteral("taken%1").arg(l->nested() ? " nested" : "") : QString::number(int(err.kind));
        }).get();
    };
    const QString inUse = QString::number(int(ErrorKind::FileInUse));
    EXPECT_TRUE(FileLock::passOfThisThread().empty());
    Error e;
    auto held = FileLock::acquire(m_file, 0, e);
    ASSERT_TRUE(held) << e.description.toStdString();
    const FileLock::Pass pass = FileLock::passOfThisThread();
    EXPECT_FALSE(pass.empty());
    EXPECT_EQ(tryIn(pass), "taken nested");
    EXPECT_EQ(tryIn(std::nullopt), inUse) << "a thread the holder did not start";
    // A helper's own helper, with the pass the helper has.
    const QString byHelpersHelper = std::async(std::launch::async, [&] {
        const FileLock::Adoption adopted(pass);
        return tryIn(FileLock::passOfThisThread());
    }).get();
    EXPECT_EQ(byHelpersHelper, "taken nested");
    // Taken again later: the pass of the earlier holding opens nothing.
    held.reset();
    held = FileLock::acquire(m_file, 0, e);
    ASSERT_TRUE(held);
    EXPECT_EQ(tryIn(pass), inUse);
    held.reset();
    EXPECT_EQ(tryIn(std::nullopt), "taken");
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

// The crash journal of the last commit, killed before its first write into the file, after
// the first (page 1, with the next change counter) and after the second, is rolled back where
// it lies, in a copy of the whole folder (every file a new inode, as on another disk or
// computer), and when only the journal was copied (a disk mounted under another device).
TEST_F(SideFiles, TheCrashJournalOfTheLastCommitIsRolledBackWhereverTheFolderComesBack)
{
    installHandler();
    const QByteArray original = readAll(m_file);
    enum class Place { WhereItLies, FolderCopied, JournalCopied };
    for (const int write : {0, 1, 2}) {
        for (const Place place : {Place::WhereItLies, Place::FolderCopied, Place::JournalCopied}) {
            SCOPED_TRACE(testing::Message() << "killed before write " << write << ", place " << int(place));
            writeAll(m_file, original);
            killedInCommit(m_file, write);
            QString file = m_file;
            QTemporaryDir elsewhere;
            if (place == Place::FolderCopied) {
                file = elsewhere.path() + "/" + QFileInfo(m_file).fileName();
                for (const QString& p : {m_file, journalPathOf(m_file), journalMarkPathOf(m_file)})
                    ASSERT_TRUE(QFile::copy(p, elsewhere.path() + "/" + QFileInfo(p).fileName()));
                QFile::remove(journalPathOf(m_file));
                QFile::remove(journalMarkPathOf(m_file));
            } else if (place == Place::JournalCopied) {
                const QByteArray j = readAll(journalPathOf(m_file));
                ASSERT_TRUE(QFile::remove(journalPathOf(m_file)));
                writeAll(journalPathOf(m_file), j);
            }
            m_told.clear();
            EXPECT_EQ(rows(file), 3) << "the unfinished row is undone, the others intact";
            ASSERT_EQ(m_told.size(), 1u);
            EXPECT_EQ(m_told[0].notice, JournalNotice::RolledBack);
            EXPECT_EQ(m_told[0].file, file);
            EXPECT_FALSE(QFile::exists(journalPathOf(file)));
            EXPECT_FALSE(QFile::exists(journalMarkPathOf(file)));
        }
    }
}

// Another file's journal (the same password) is never applied, with or without a marker that
// names this file; an earlier transaction's journal of this file is not applied, with or without
// a marker of either format: one whose transaction never wrote, after a single commit that began
// from the same page 1, and the crash journal after later commits. The user is told, the journal
// kept aside.
TEST_F(SideFiles, AJournalThatIsNotTheLastCommitsIsSetAsideUnapplied)
{
    const QString other = m_dir.path() + "/V6_QM21T_OTHER.SDB";
    makeFile(other, 5);
    killedInCommit(other, 1);
    const QByteArray otherJournal = readAll(journalPathOf(other));
    const QByteArray otherHeader = otherJournal.left(28);
    ASSERT_TRUE(QFile::remove(journalPathOf(other)));
    ASSERT_TRUE(QFile::remove(journalMarkPathOf(other)));

    // A crash journal of this file and its marker, copied aside before the crash was mended.
    killedInCommit(m_file, 1);
    const QByteArray crashJournal = readAll(journalPathOf(m_file));
    const QByteArray crashMarker = readAll(journalMarkPathOf(m_file));
    installHandler();
    ASSERT_EQ(rows(), 3);
    m_told.clear();
    // The journal of a transaction that never wrote the file (rolled back, or cut short before
    // its commit), taken with its marker before the commit that followed it from the same state.
    const auto [scratchJournal, scratchMarker] = openTransactionJournal(m_file);

    struct Case {
        const char* what;
        std::function<void()> place;
        JournalVerdict verdict;
        qint64 rowsAfter;
    } cases[] = {
        {"another file's journal", [&] { writeAll(journalPathOf(m_file), otherJournal); }, JournalVerdict::OtherFile, 3},
        {"another file's journal with a marker naming this file",
         [&] {
             writeAll(journalPathOf(m_file), otherJournal);
             const QByteArray stamp = detail::firstPageStamp(readAll(m_file));
             ASSERT_EQ(detail::writeJournalMark(journalPathOf(m_file), otherHeader, stamp, true), 0);
         },
         JournalVerdict::OtherFile, 3},
        {"a journal whose transaction never wrote, after one commit that began where it began",
         [&] {
             commitRow(m_file, 47000.0);
             writeAll(journalPathOf(m_file), scratchJournal);
         },
         JournalVerdict::EarlierSave, 4},
        {"the same with its marker", [&] {
             writeAll(journalPathOf(m_file), scratchJournal);
             writeAll(journalMarkPathOf(m_file), scratchMarker);
         },
         JournalVerdict::EarlierSave, 4},
        {"the crash journal brought back with its marker after two more commits",
         [&] {
             commitRow(m_file, 47001.0);
             commitRow(m_file, 47002.0);
             writeAll(journalPathOf(m_file), crashJournal);
             writeAll(journalMarkPathOf(m_file), crashMarker);
         },
         JournalVerdict::EarlierSave, 6},
        {"the crash journal with a marker of the previous format",
         [&] {
             writeAll(journalPathOf(m_file), crashJournal);
             writeAll(journalMarkPathOf(m_file), previousFormatMarker(m_file, crashJournal));
         },
         JournalVerdict::EarlierSave, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.place();
        const QByteArray journal = readAll(journalPathOf(m_file));
        m_told.clear();
        EXPECT_EQ(judgeJournal(m_file, rawKey(m_password), Database::checkAsItLies(m_file)), c.verdict);
        EXPECT_EQ(rows(), c.rowsAfter) << "nothing rolled back";
        ASSERT_EQ(m_told.size(), 1u);
        EXPECT_EQ(m_told[0].notice, noticeOf(c.verdict));
        EXPECT_EQ(readAll(m_told[0].movedTo), journal) << "the journal is kept aside as it was";
        EXPECT_FALSE(QFile::exists(journalPathOf(m_file)));
        EXPECT_FALSE(QFile::exists(journalMarkPathOf(m_file)));
    }

    // Without the program's handling nothing is applied either: the file is not opened.
    setJournalHandler({});
    writeAll(journalPathOf(m_file), otherJournal);
    Error e;
    EXPECT_FALSE(Database::open(m_file, m_password, OpenMode::ReadOnly, e));
    EXPECT_EQ(e.kind, ErrorKind::JournalInTheWay);
    EXPECT_EQ(readAll(journalPathOf(m_file)), otherJournal);
    // A key that is not the file's decides nothing and moves nothing.
    EXPECT_FALSE(Database::open(m_file, QStringLiteral("another password"), OpenMode::ReadOnly, e));
    EXPECT_EQ(e.kind, ErrorKind::BadPassword);
    EXPECT_EQ(judgeJournal(m_file, rawKey(QStringLiteral("another password")), Database::checkAsItLies(m_file)), JournalVerdict::KeyDoesNotFit);
    EXPECT_TRUE(QFile::exists(journalPathOf(m_file)));
}

// An open that finds the lock held by another process waits for it; while it is held, the
// engine is never let near a journal that nobody judged.
TEST_F(SideFiles, AnOpenWaitsForTheLockBeforeItDecidesAndNeverHandsTheEngineAnUnjudgedJournal)
{
    const QByteArray stale = staleJournal();
    installHandler(300);
    writeAll(journalPathOf(m_file), stale);
    std::optional<kalvix::test::LockHeldElsewhere> otherSave(std::in_place, m_file);
    ASSERT_TRUE(otherSave->held());
    Error e;
    EXPECT_FALSE(Database::open(m_file, m_password, OpenMode::ReadOnly, e));
    EXPECT_EQ(e.kind, ErrorKind::FileInUse);
    EXPECT_TRUE(m_told.empty());
    EXPECT_EQ(readAll(journalPathOf(m_file)), stale) << "left as it was";

    // The engine itself refuses a playable journal that was not judged.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(m_file).constData(), &raw, SQLITE_OPEN_READWRITE, detail::fileLayerName()), SQLITE_OK);
    const QByteArray key = rawKeyText(m_password);
    sqlite3_key(raw, key.constData(), int(key.size()));
    EXPECT_EQ(sqlite3_exec(raw, "PRAGMA cipher_compatibility = 3; SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) & 0xff,
              SQLITE_CANTOPEN);
    sqlite3_close_v2(raw);
    EXPECT_EQ(readAll(journalPathOf(m_file)), stale);

    otherSave.reset();
    EXPECT_EQ(rows(), 4);
    ASSERT_EQ(m_told.size(), 1u);
    EXPECT_EQ(m_told[0].notice, JournalNotice::EarlierSave);
}

// A journal put beside a file while a reader has it open: the reader's next read is refused
// (the engine is not handed the journal) and that is no damage; the next open judges it.
TEST_F(SideFiles, AReadThatMeetsAnUnjudgedJournalIsNotDamage)
{
    installHandler();
    const QByteArray stale = staleJournal();
    Error e;
    auto reader = Database::open(m_file, m_password, OpenMode::ReadOnly, e);
    ASSERT_TRUE(reader) << e.description.toStdString();
    writeAll(journalPathOf(m_file), stale);
    EXPECT_EQ(reader->checkStructure(), Soundness::Unknown);
    EXPECT_NE(reader->lastError().kind, ErrorKind::Damaged);
    reader.reset();
    EXPECT_EQ(readAll(journalPathOf(m_file)), stale) << "nothing played back";
    EXPECT_EQ(rows(), 4);
    ASSERT_EQ(m_told.size(), 1u);
    EXPECT_EQ(m_told[0].notice, JournalNotice::EarlierSave);
}

// A journal whose header never became valid is inert: without the file's key nothing removes
// it; an open with the key, which finds the file whole without it, does (and says nothing),
// unless another connection holds the engine's lock on the file and is writing it.
TEST_F(SideFiles, AnInertJournalIsRemovedOnlyWhenNoConnectionIsWritingIt)
{
    installHandler();
    writeAll(journalPathOf(m_file), QByteArray(512, '\0'));
    EXPECT_EQ(inspectJournal(m_file).state, JournalState::Inert);
    Error e;
    EXPECT_TRUE(settleJournal(m_file, e));
    EXPECT_TRUE(QFile::exists(journalPathOf(m_file))) << "only the file, checked with its key, lets it go";
    EXPECT_EQ(rows(), 3);
    EXPECT_FALSE(QFile::exists(journalPathOf(m_file)));
    EXPECT_TRUE(m_told.empty());

    // A writer that took no lock file: its journal, not yet valid, is live while it writes.
    std::unique_ptr<Database> writer;
    kalvix::test::PausedElsewhere otherWriter(
        [&] {
            Error err;
            writer = Database::open(m_file, m_password, OpenMode::ReadWrite, err);
            if (!writer || !writer->makeCommitsDurable() || !writer->begin())
                return false;
            addRow(*writer, 48000.0);
            return true;
        },
        [&] { return writer->commit(); });
    ASSERT_TRUE(otherWriter.ready());
    ASSERT_TRUE(QFile::exists(journalPathOf(m_file)));
    EXPECT_EQ(inspectJournal(m_file).state, JournalState::Live);
    EXPECT_TRUE(settleJournal(m_file, e));
    EXPECT_TRUE(QFile::exists(journalPathOf(m_file))) << "another connection's journal is kept";
    EXPECT_TRUE(otherWriter.finish()) << "the other writer's commit succeeds";
    EXPECT_EQ(rows(), 4);
}

// A link, FIFO or folder at the journal's name decides nothing: the file is looked at as it lies
// (said once an open), a write is refused naming it, and nothing is followed or waited on.
TEST_F(SideFiles, SomethingOtherThanAFileAtTheJournalPathDecidesNothingAndIsNeverFollowed)
{
    installHandler();
    const QString journal = journalPathOf(m_file);
    const QString target = m_dir.path() + "/target";
    const QByteArray stale = staleJournal();
    writeAll(target, stale);
    struct Case {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(journal).constData(), 0600), 0); }},
        {"link", [&] { ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(journal).constData()), 0); }},
        {"folder", [&] { ASSERT_TRUE(QDir().mkdir(journal)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_told.clear();
        c.make();
        EXPECT_EQ(inspectJournal(m_file).state, JournalState::Obstacle);
        Error e;
        {
            const auto db = Database::open(m_file, m_password, OpenMode::ReadOnly, e);
            ASSERT_TRUE(db) << e.description.toStdString();
            EXPECT_EQ(db->recordCount(QStringLiteral("Logger_Table")), 4);
        }
        ASSERT_EQ(m_told.size(), 1u);
        EXPECT_EQ(m_told.front().notice, JournalNotice::SideNameBlocked);
        EXPECT_EQ(m_told.front().movedTo, journal);
        EXPECT_FALSE(Database::open(m_file, m_password, OpenMode::ReadWrite, e));
        EXPECT_EQ(e.kind, ErrorKind::NotAFile);
        EXPECT_TRUE(e.description.contains(journal));
        EXPECT_EQ(readAll(target), stale) << "nothing followed";
        QDir().rmdir(journal);
        QFile::remove(journal);
    }
    EXPECT_EQ(rows(), 4);
}

// Another process that tries to commit a row into the file whenever asked, made before any
// connection of this process holds the file: a process forked while one does would inherit the
// engine's record of that connection's lock, and take itself for a sharer of it whatever the
// locks on the file. refused(): its commit waited and gave up, the file being in use; commits():
// it committed.
class CommitterElsewhere {
public:
    explicit CommitterElsewhere(const std::function<bool(Database& db)>& commit, const QString& file, const QString& password)
        : m_process(uid_t(-1), 0, [=](const QByteArray& expected) {
              Error e;
              auto db = Database::open(file, password, OpenMode::ReadWrite, e);
              if (!db)
                  return false;
              const bool written = db->transaction([&] { return commit(*db); });
              return expected == "commits" ? written : !written && db->lastError().kind == ErrorKind::FileInUse;
          })
    {
    }
    bool refused() const { return m_process.ask("refused"); }
    bool commits() const { return m_process.ask("commits"); }

private:
    kalvix::test::ProcessOf m_process;
};

// Every open of a data file goes through a descriptor of the layer's own; another open of the
// same file, once ended, closes its descriptors. Closing a descriptor of a file drops every lock
// the process holds on it: a reader's read lock stays while it reads, so another process's write
// waits, and goes through once the reader is done.
TEST_F(SideFiles, AnotherOpenOfTheFileEndedKeepsTheReadersLock)
{
    const CommitterElsewhere elsewhere([&](Database& db) { addRow(db, 47000.0); return !HasFatalFailure(); }, m_file, m_password);
    Error e;
    const auto reader = readerHoldingItsLock();
    ASSERT_TRUE(reader);
    for (const OpenMode mode : {OpenMode::ReadOnly, OpenMode::ReadWrite}) {
        auto other = Database::open(m_file, m_password, mode, e);
        ASSERT_TRUE(other) << e.description.toStdString();
        EXPECT_EQ(other->recordCount(QStringLiteral("Logger_Table")), 3);
    }
    EXPECT_TRUE(elsewhere.refused()) << "the reader's lock was kept: the write waited and gave up";
    reader->commit();
    EXPECT_TRUE(elsewhere.commits());
    EXPECT_EQ(rows(), 4);
}

// A compaction holds the file it copies as every other route does, by a connection whose
// descriptors the engine's layer closes only once no connection of the process holds a lock on
// the file: a compaction that fails (here, on a full disk) leaves the file to a reader of the
// process with its read lock, so another process's write still waits.
TEST_F(SideFiles, ACompactionThatFailsKeepsTheReadersLock)
{
    const CommitterElsewhere elsewhere([&](Database& db) { addRow(db, 47000.0); return !HasFatalFailure(); }, m_file, m_password);
    const auto reader = readerHoldingItsLock();
    ASSERT_TRUE(reader);
    {
        Error e;
        const faults::ScopedWriteBudget full(0);
        EXPECT_FALSE(compactInPlace(m_file, m_password, e));
        EXPECT_EQ(e.kind, ErrorKind::DiskFull) << e.description.toStdString();
    }
    EXPECT_TRUE(elsewhere.refused()) << "the reader's lock was kept: the write waited and gave up";
    reader->commit();
    EXPECT_TRUE(elsewhere.commits());
    EXPECT_EQ(rows(), 4);
}

// While it lives, the engine's own file layer (its system-call table) takes each read lock of this
// process on the file at path with `meanwhile` run once the lock is on the file and before the
// engine's call returns: the moment another thread of the process may act on the same file.
class AtEachReadLock {
public:
    AtEachReadLock(const QString& path, std::function<void()> meanwhile)
    {
        struct stat st {};
        ::stat(QFile::encodeName(path).constData(), &st);
        s_file = st.st_ino;
        s_process = ::getpid();
        s_meanwhile = std::move(meanwhile);
        s_times = 0;
        m_unix = sqlite3_vfs_find("unix");
        s_fcntl = reinterpret_cast<FcntlCall>(m_unix->xGetSystemCall(m_unix, "fcntl"));
        m_unix->xSetSystemCall(m_unix, "fcntl", reinterpret_cast<sqlite3_syscall_ptr>(&lockThenAct));
    }
    ~AtEachReadLock()
    {
        m_unix->xSetSystemCall(m_unix, "fcntl", nullptr);
        s_meanwhile = {};
    }
    AtEachReadLock(const AtEachReadLock&) = delete;
    AtEachReadLock& operator=(const AtEachReadLock&) = delete;
    static int times() { return s_times; }

private:
    using FcntlCall = int (*)(int, int, ...);
    static int lockThenAct(int fd, int op, ...)
    {
        va_list args;
        va_start(args, op);
        void* arg = va_arg(args, void*);
        va_end(args);
        const int rc = s_fcntl(fd, op, arg);
        const auto* lock = static_cast<const struct flock*>(arg);
        struct stat st {};
        // The read lock's own range (the pending byte taken around it is one byte long), in this
        // process only: a child forked by the test inherits the table.
        if (rc == 0 && op == F_SETLK && lock->l_type == F_RDLCK && lock->l_len > 1 && ::getpid() == s_process && s_meanwhile
            && ::fstat(fd, &st) == 0 && st.st_ino == s_file) {
            ++s_times;
            s_meanwhile();
        }
        return rc;
    }
    sqlite3_vfs* m_unix = nullptr;
    static inline FcntlCall s_fcntl = nullptr;
    static inline ino_t s_file = 0;
    static inline pid_t s_process = 0;
    static inline std::function<void()> s_meanwhile;
    static inline int s_times = 0;
};

int openDescriptors() { return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size()); }

// Another thread of the process opens and closes the file (every open of it holds the file by a
// descriptor of the layer's own first) and gives it the program's read-only mark and write back,
// as the window thread does beside Open Record's open on a helper thread, just as the engine
// takes a reader's read lock: the lock stays, so another process's commit waits and gives up,
// every time; what was held back meanwhile is closed once the reader is done.
TEST_F(SideFiles, AnotherThreadsOpenAndCloseWhileTheReadLockIsTakenKeepIt)
{
    const CommitterElsewhere elsewhere([&](Database& db) { addRow(db, 47000.0); return !HasFatalFailure(); }, m_file, m_password);
    Error e;
    auto reader = Database::open(m_file, m_password, OpenMode::ReadOnly, e);
    ASSERT_TRUE(reader) << e.description.toStdString();
    const int descriptors = openDescriptors();
    constexpr int kRounds = 4;
    {
        const AtEachReadLock taking(m_file, [&] {
            std::thread([&] {
                for (int i = 0; i < 3; ++i)
                    kalvix::jet::detail::HeldDatabase opened(m_file);
                kalvix::fileModes::change(m_file, 0, S_IWUSR | S_IWGRP | S_IWOTH);
                kalvix::fileModes::giveWriteBack(m_file);
            }).join();
        });
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(round);
            ASSERT_TRUE(reader->beginRead());
            ASSERT_EQ(reader->recordCount(QStringLiteral("Logger_Table")), 3);
            EXPECT_TRUE(elsewhere.refused()) << "the reader's lock was kept: the commit waited and gave up";
            reader->commit();
        }
        EXPECT_EQ(AtEachReadLock::times(), kRounds);
    }
    EXPECT_EQ(openDescriptors(), descriptors) << "what was held back is closed";
    EXPECT_TRUE(elsewhere.commits());
    EXPECT_EQ(rows(), 4);
}

// The file at a data file's name replaced by another while a connection has it open: nothing of a
// later transaction is written into either file, and the error says the file was replaced.
TEST_F(SideFiles, AFileReplacedAtItsNameWhileOpenIsWrittenNoMore)
{
    Error e;
    auto db = Database::open(m_file, m_password, OpenMode::ReadWrite, e);
    ASSERT_TRUE(db) << e.description.toStdString();
    ASSERT_TRUE(db->makeCommitsDurable());
    const QString other = m_dir.path() + QStringLiteral("/other.SDB");
    makeFile(other, 5);
    const QString moved = m_dir.path() + QStringLiteral("/moved.SDB");
    ASSERT_TRUE(QFile::rename(m_file, moved));
    ASSERT_TRUE(QFile::rename(other, m_file));
    const QByteArray before = readAll(m_file);
    const QByteArray movedBefore = readAll(moved);
    const bool written = db->transaction([&] {
        auto rs = db->openTable(QStringLiteral("Logger_Table"));
        if (!rs)
            return false;
        rs->addNew();
        return rs->setField(QStringLiteral("Issued"), 47000.0) && rs->update();
    });
    EXPECT_FALSE(written);
    EXPECT_EQ(db->lastError().kind, ErrorKind::FileReplaced) << db->lastError().description.toStdString();
    db.reset();
    EXPECT_EQ(readAll(m_file), before);
    EXPECT_EQ(readAll(moved), movedBefore);
    EXPECT_FALSE(QFile::exists(journalPathOf(m_file)));
}

} // namespace
