// The rule that tells the file's last transaction's journal from any other: the journal's own
// copy of page 1 decides, the marker beside it decides nothing. A rollback cut short is finished
// by the next open; a journal must fit the file before any of it is applied; nothing the engine
// did not write is overwritten or removed by it; the last renames go only to the file made.
#include "platform/jet/jet_cipher_pages.h"
#include "platform/jet/jet_compact.h"
#include "platform/jet/jet_database.h"
#include "platform/jet/jet_faults.h"
#include "platform/jet/jet_file_layer.h"
#include "platform/jet/jet_journal.h"
#include "platform/jet/jet_keys.h"
#include "jet_journal_fixture.h"
#include "support/own_namespaces.h"
#include "support/file_modes.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlcipher/sqlite3.h>

#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace kalvix::jet;
using namespace kalvix::jet::journalfixture;

namespace {

struct stat identityOf(const QString& path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

void writeBigEndian32(QByteArray& bytes, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((v >> (24 - 8 * i)) & 0xff);
}

using kalvix::test::modeOf;

class JournalRule : public JournalFixture {
protected:
    // The page numbers a journal saves, in its first segment.
    static std::set<quint32> savedPages(const QByteArray& journal)
    {
        std::set<quint32> pages;
        const quint32 records = detail::bigEndian32(journal.constData() + 8);
        for (quint32 i = 0; i < records && 512 + qint64(i + 1) * 4104 <= journal.size(); ++i)
            pages.insert(detail::bigEndian32(journal.constData() + 512 + i * 4104));
        return pages;
    }
    // A marker naming this journal and page 1 as the file holds it now: what anyone who can read
    // the file can write.
    void forgeMarker(const QByteArray& journal)
    {
        ASSERT_EQ(detail::writeJournalMark(journalPathOf(m_file), journal.left(28), detail::firstPageStamp(readAll(m_file)), true), 0);
    }
};

// A save killed before its first, second and fourth write into the file, whose rollback at the
// next open is killed in turn before its first, second, third or fifth write (page 1, the first
// page the journal saves, is written back first): the open after that finishes the rollback
// and the file holds its three rows, whole. The same without the marker beside the journal.
TEST_F(JournalRule, ARollbackCutShortIsFinishedByTheNextOpen)
{
    installHandler();
    const QByteArray original = readAll(m_file);
    for (const bool withMarker : {true, false}) {
        for (const int write : {0, 1, 2}) {
            for (const int rollbackWrite : {0, 1, 2, 4}) {
                SCOPED_TRACE(testing::Message() << "save killed before write " << write << ", rollback before write "
                                                << rollbackWrite << (withMarker ? "" : ", no marker"));
                QFile::remove(journalPathOf(m_file));
                QFile::remove(journalMarkPathOf(m_file));
                writeAll(m_file, original);
                killedInCommit(m_file, write);
                if (!withMarker) {
                    ASSERT_TRUE(QFile::remove(journalMarkPathOf(m_file)));
                }
                // Every rollback here writes back page 1 and at least one more page.
                EXPECT_TRUE(openKilledAt(m_file, rollbackWrite) || rollbackWrite > 1) << "the rollback ended first";
                m_told.clear();
                EXPECT_EQ(rows(), 3) << "the unfinished row is undone, the others intact";
                EXPECT_FALSE(QFile::exists(journalPathOf(m_file)));
                for (const Told& t : m_told)
                    EXPECT_EQ(t.notice, JournalNotice::RolledBack);
            }
        }
    }
}

// The journal moved away while the file is opened once, then put back: still the crash journal
// (the open removed the marker it found alone; the journal is judged without it).
TEST_F(JournalRule, AJournalPutBackAfterAnOpenIsStillTheCrashJournal)
{
    installHandler();
    for (const int write : {0, 1}) {
        SCOPED_TRACE(write);
        killedInCommit(m_file, write);
        const QByteArray journal = readAll(journalPathOf(m_file));
        ASSERT_TRUE(QFile::remove(journalPathOf(m_file)));
        Error e;
        Database::open(m_file, m_password, OpenMode::ReadOnly, e);
        EXPECT_FALSE(QFile::exists(journalMarkPathOf(m_file)));
        writeAll(journalPathOf(m_file), journal);
        m_told.clear();
        EXPECT_EQ(rows(), 3);
        ASSERT_EQ(m_told.size(), 1u);
        EXPECT_EQ(m_told[0].notice, JournalNotice::RolledBack);
    }
}

// An I/O error at the commit's flush of the file, and again at the flush of the engine's own
// rollback: the journal stays where it is, and the next open rolls it back.
TEST_F(JournalRule, AnIoErrorDuringTheEnginesOwnRollbackLeavesTheJournalForTheNextOpen)
{
    installHandler();
    for (const int failingFlushes : {1, 2, 3}) {
        SCOPED_TRACE(failingFlushes);
        {
            Error e;
            auto db = Database::open(m_file, m_password, OpenMode::ReadWrite, e);
            ASSERT_TRUE(db);
            ASSERT_TRUE(db->makeCommitsDurable());
            ASSERT_TRUE(db->begin());
            addRow(*db, 48000.0);
            faults::setDatabaseFlushFails(m_file, failingFlushes);
            EXPECT_FALSE(db->commit());
        }
        faults::setDatabaseFlushFails(QString(), 0);
        // The engine's own rollback got past its flush only where one flush failed.
        EXPECT_EQ(QFile::exists(journalPathOf(m_file)), failingFlushes > 1);
        m_told.clear();
        EXPECT_EQ(rows(), 3);
        EXPECT_FALSE(QFile::exists(journalPathOf(m_file)));
        for (const Told& t : m_told)
            EXPECT_EQ(t.notice, JournalNotice::RolledBack);
    }
}

// A journal that does not fit the file is never applied, whatever marker lies beside it (one
// naming page 1 as it stands now): another file's journal cut to its header, one whose header
// claims 0x7fffffff original pages (this file's, damaged), this file's stale journal and its crash
// journal with another page size; nor is the crash journal saving a page twice, which the engine
// would play in part (this file's, damaged). The file keeps its size and its rows.
TEST_F(JournalRule, AJournalMustFitTheFileBeforeAnyOfItIsApplied)
{
    const QString other = m_dir.path() + "/V6_QM21T_OTHER.SDB";
    makeFile(other, 1);
    killedInCommit(other, 1);
    const QByteArray otherJournal = readAll(journalPathOf(other));
    const QByteArray stale = staleJournal();
    killedInCommit(m_file, 0);
    const QByteArray crash = readAll(journalPathOf(m_file));
    QFile::remove(journalPathOf(m_file));
    QFile::remove(journalMarkPathOf(m_file));
    const QByteArray file = readAll(m_file);
    const auto withField = [](QByteArray j, int at, quint32 v) {
        writeBigEndian32(j, at, v);
        return j;
    };
    QByteArray twice = crash + crash.mid(512, 4104);
    writeBigEndian32(twice, 8, detail::bigEndian32(crash.constData() + 8) + 1);
    struct Case {
        const char* what;
        QByteArray journal;
        JournalVerdict verdict;
    } cases[] = {
        {"another file's journal cut to its header", otherJournal.left(512), JournalVerdict::OtherFile},
        // This file's own (its page 1 authenticates with the file's salt): damaged, not another file's.
        {"the crash journal claiming 0x7fffffff original pages", withField(crash, 16, 0x7fffffff), JournalVerdict::Unvouched},
        {"the stale journal with 512-byte pages", withField(stale, 24, 512), JournalVerdict::OtherFile},
        {"the stale journal with 65,536-byte pages", withField(stale, 24, 65536), JournalVerdict::OtherFile},
        {"the crash journal with 512-byte pages", withField(crash, 24, 512), JournalVerdict::OtherFile},
        {"the crash journal saving a page twice", twice, JournalVerdict::Unvouched},
    };
    installHandler();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeAll(m_file, file);
        writeAll(journalPathOf(m_file), c.journal);
        forgeMarker(c.journal);
        EXPECT_EQ(judgeJournal(m_file, rawKey(m_password), Database::checkAsItLies(m_file)), c.verdict);
        m_told.clear();
        Error e;
        EXPECT_TRUE(Database::open(m_file, m_password, OpenMode::ReadOnly, e)) << e.description.toStdString();
        EXPECT_EQ(QFileInfo(m_file).size(), file.size()) << "the file's size unchanged";
        EXPECT_EQ(readAll(m_file), file) << "nothing applied";
        ASSERT_EQ(m_told.size(), 1u);
        EXPECT_EQ(m_told[0].notice, noticeOf(c.verdict));
        EXPECT_EQ(readAll(m_told[0].movedTo), c.journal) << "kept aside as it was";
    }
}

// A planted journal of 64 MiB (sector after sector of headers) is judged from a few of its
// sectors: it does not fit, and the open goes on at once.
TEST_F(JournalRule, APlantedJournalCostsAMoment)
{
    installHandler();
    QByteArray sector(512, '\0');
    sector.replace(0, 8, QByteArray("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8));
    writeBigEndian32(sector, 16, quint32(QFileInfo(m_file).size() / 4096));
    writeBigEndian32(sector, 20, 512);
    writeBigEndian32(sector, 24, 4096);
    writeAll(journalPathOf(m_file), sector.repeated(128 * 1024));
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(judgeJournal(m_file, rawKey(m_password), Database::checkAsItLies(m_file)), JournalVerdict::OtherFile);
    EXPECT_EQ(rows(), 3);
    // A generous bound: walked in full, such a journal held an open for minutes.
    EXPECT_LT(timer.elapsed(), 10000);
}

// Page 1 torn down to its salt by the crash: the journal's copy of page 1 carries the salt, the
// file's other pages confirm it, and the right password rolls the file back; a wrong one still
// decides nothing.
TEST_F(JournalRule, PageOneTornDownToItsSaltIsMendedFromTheJournal)
{
    installHandler();
    const QByteArray original = readAll(m_file);
    for (const int write : {0, 1, 2}) {
        SCOPED_TRACE(write);
        writeAll(m_file, original);
        killedInCommit(m_file, write);
        {
            QFile f(m_file);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            f.write(QByteArray(16, '\0'));
        }
        const QByteArray journal = readAll(journalPathOf(m_file));
        Error e;
        EXPECT_FALSE(Database::open(m_file, QStringLiteral("another password"), OpenMode::ReadOnly, e));
        EXPECT_EQ(e.kind, ErrorKind::BadPassword);
        EXPECT_EQ(readAll(journalPathOf(m_file)), journal) << "left as it was";
        EXPECT_EQ(judgeJournal(m_file, rawKey(m_password), Database::checkAsItLies(m_file)), JournalVerdict::LastTransaction);
        EXPECT_TRUE(Database::open(m_file, m_password, OpenMode::ReadOnly, e)) << e.description.toStdString();
        EXPECT_EQ(rows(), 3);
        EXPECT_FALSE(QFile::exists(journalPathOf(m_file)));
    }
}

// A rollback whose file does not read back whole afterwards (a page the journal does not hold
// was damaged meanwhile) is not told as "undone".
TEST_F(JournalRule, UndoneIsSaidOnlyOfAFileThatReadsBackWhole)
{
    installHandler();
    killedInCommit(m_file, 0);
    const std::set<quint32> saved = savedPages(readAll(journalPathOf(m_file)));
    quint32 untouched = 2;
    while (saved.count(untouched))
        ++untouched;
    ASSERT_LT(qint64(untouched) * 4096, QFileInfo(m_file).size());
    {
        QFile f(m_file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(qint64(untouched - 1) * 4096));
        f.write(QByteArray(4096, 'x'));
    }
    Error e;
    Database::open(m_file, m_password, OpenMode::ReadOnly, e);
    ASSERT_EQ(m_told.size(), 1u);
    EXPECT_EQ(m_told[0].notice, JournalNotice::RolledBackDamaged);
}

// Journals and markers take the data file's modes (and their owner may write them), whatever the
// umask and group of whoever writes them: another user of a shared folder who may write the file
// may read the journal and roll it back.
TEST_F(JournalRule, JournalsAndMarkersAreMadeWithTheDataFilesModes)
{
    const QByteArray original = readAll(m_file);
    for (const int mode : {0664, 0660}) {
        SCOPED_TRACE(mode);
        QFile::remove(journalPathOf(m_file));
        QFile::remove(journalMarkPathOf(m_file));
        writeAll(m_file, original);
        ASSERT_EQ(::chmod(QFile::encodeName(m_file).constData(), mode_t(mode)), 0);
        const mode_t before = ::umask(077);
        killedInCommit(m_file, 1);
        ::umask(before);
        EXPECT_EQ(modeOf(journalPathOf(m_file)), mode);
        EXPECT_EQ(modeOf(journalMarkPathOf(m_file)), mode);
    }
}

// And with its group, where the user may give it one: the shared folder's group, not the primary
// group of whoever saved last. (The superuser may give any; another user one of its own, when it
// has one besides its primary group; without one, the superuser of a user namespace of the
// test's own gives it, see own_namespaces.h.)
TEST_F(JournalRule, JournalsAndMarkersAreMadeWithTheDataFilesGroup)
{
    // The group to give the file: 65534 for the superuser, else a group of the user's besides its primary one.
    const auto groupToGive = [] {
        gid_t group = ::geteuid() == 0 ? 65534 : ::getegid();
        gid_t groups[64];
        const int n = ::geteuid() == 0 ? 0 : ::getgroups(64, groups);
        for (int i = 0; i < n; ++i)
            if (groups[i] != ::getegid())
                group = groups[i];
        return group;
    };
    const auto madeWithGroup = [&] {
        const QByteArray original = readAll(m_file);
        const gid_t group = groupToGive();
        ASSERT_NE(group, ::getegid());
        QFile::remove(journalPathOf(m_file));
        QFile::remove(journalMarkPathOf(m_file));
        writeAll(m_file, original);
        ASSERT_EQ(::chown(QFile::encodeName(m_file).constData(), uid_t(-1), group), 0);
        killedInCommit(m_file, 1);
        for (const QString& side : {journalPathOf(m_file), journalMarkPathOf(m_file)}) {
            struct stat st {};
            ASSERT_EQ(::lstat(QFile::encodeName(side).constData(), &st), 0);
            EXPECT_EQ(st.st_gid, group) << side.toStdString();
        }
    };
    if (groupToGive() != ::getegid()) {
        madeWithGroup();
        return;
    }
    const QString why = kalvix::test::asSuperuserOfOwnNamespaces(kalvix::test::kOtherUsers, {m_dir.path()}, madeWithGroup);
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
}

// The crash journal of a file moved away: a new file made at its name never has the engine
// remove or overwrite it; the next save's settling sets it aside and says so.
TEST_F(JournalRule, TheEngineNeverRemovesOrOverwritesAJournalItDidNotWrite)
{
    installHandler();
    killedInCommit(m_file, 1);
    const QByteArray journal = readAll(journalPathOf(m_file));
    ASSERT_TRUE(QFile::rename(m_file, m_dir.path() + "/moved.sdb"));
    Error e;
    EXPECT_FALSE(Database::create(m_file, QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0"), m_password, e));
    EXPECT_EQ(readAll(journalPathOf(m_file)), journal);
    EXPECT_FALSE(QFile::exists(m_file)) << "nothing left behind";
    // An empty file at the name, which the engine takes for a new database.
    writeAll(m_file, QByteArray());
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(m_file).constData(), &raw, SQLITE_OPEN_READWRITE, detail::fileLayerName()), SQLITE_OK);
    sqlite3_exec(raw, "SELECT count(*) FROM sqlite_master; CREATE TABLE t (a)", nullptr, nullptr, nullptr);
    sqlite3_close_v2(raw);
    EXPECT_EQ(readAll(journalPathOf(m_file)), journal);
    ASSERT_TRUE(QFile::remove(m_file));

    EXPECT_TRUE(settleJournal(m_file, e));
    ASSERT_EQ(m_told.size(), 1u);
    EXPECT_EQ(m_told[0].notice, JournalNotice::WithoutFile);
    EXPECT_EQ(readAll(m_told[0].movedTo), journal);
    EXPECT_FALSE(QFile::exists(journalPathOf(m_file)));
}

// The compaction's copy is written through the file it made, not through its name, and renamed
// over the data file only while its name still leads to it: a link put at that name meanwhile
// (here at the copy's first write) is never written through, nor moved over the data file.
TEST_F(JournalRule, TheCompactionsCopyIsWrittenAndRenamedOnlyAsTheFileItMade)
{
    const QString victim = m_dir.path() + "/victim";
    writeAll(victim, QByteArray("not to be touched"));
    const QString copy = m_dir.path() + "/.copy.compacting";
    bool swapped = false;
    faults::setDatabaseWriteHook([&](const QString& path, qint64) {
        if (swapped || path == m_file)
            return;
        swapped = true;
        ASSERT_TRUE(QFile::rename(copy, copy + ".moved"));
        ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(copy).constData()), 0);
    });
    Error e;
    EXPECT_FALSE(compactDatabase(m_file, m_password, copy, m_password, e));
    faults::setDatabaseWriteHook({});
    EXPECT_TRUE(swapped);
    EXPECT_EQ(e.kind, ErrorKind::NotAFile);
    EXPECT_EQ(readAll(victim), QByteArray("not to be touched"));
    EXPECT_EQ(rows(), 3);

    // The rename: a file made, then something else put at its name.
    const QByteArray data = readAll(m_file);
    const QString made = m_dir.path() + "/made";
    const int fd = ::open(QFile::encodeName(made).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::rename(made, made + ".gone"));
    for (const bool link : {true, false}) {
        SCOPED_TRACE(link ? "a link" : "another file");
        QFile::remove(made);
        if (link)
            ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(made).constData()), 0);
        else
            writeAll(made, QByteArray("another file"));
        EXPECT_FALSE(renameMadeFileOver(made, st, m_file, identityOf(m_file), e));
        EXPECT_EQ(e.kind, ErrorKind::NotAFile);
        EXPECT_EQ(readAll(m_file), data) << "the data file is untouched";
    }
    // The very file made goes over the data file; the file it replaced is gone.
    QFile::remove(made);
    ASSERT_TRUE(QFile::rename(made + ".gone", made));
    EXPECT_TRUE(renameMadeFileOver(made, st, m_file, identityOf(m_file), e)) << e.description.toStdString();
    EXPECT_EQ(QFileInfo(m_file).size(), 0);
    EXPECT_FALSE(QFile::exists(made));
}

} // namespace
