// Where the judgement of a journal cannot decide, and what it decides for a journal file used
// before: the file's own check out of time on a slow disk, a marker that cannot be read beside a
// journal whose seal fails, a journal file reused with older bytes beyond its records, and a new
// file made where the system offers no path to its descriptor.
#include "platform/jet/jet_cipher_pages.h"
#include "platform/jet/jet_database.h"
#include "platform/jet/jet_faults.h"
#include "platform/jet/jet_file_layer.h"
#include "platform/jet/jet_journal.h"
#include "platform/jet/jet_keys.h"
#include "jet_journal_fixture.h"
#include "support/journal_damage.h"
#include "support/own_namespaces.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

using namespace kalvix::jet;
using namespace kalvix::jet::journalfixture;

namespace {

class JournalLimits : public JournalFixture {
protected:
    void TearDown() override
    {
        faults::setCheckTimeBound(-1);
        faults::setSideFileOpenFails(QString(), 0);
        JournalFixture::TearDown();
    }
    // The crash journal of a commit killed after it wrote page 1, with a page it was writing torn:
    // the file does not read without it.
    QByteArray crashJournalTheFileNeeds(const std::function<void()>& beforeBegin = {})
    {
        killedInCommit(m_file, 1, beforeBegin);
        const QByteArray crash = readAll(journalPathOf(m_file));
        const QByteArray torn = kalvix::test::withAPageTorn(readAll(m_file), crash);
        EXPECT_FALSE(torn.isEmpty());
        writeAll(m_file, torn);
        EXPECT_EQ(Database::soundWithoutJournal(m_file, rawKey(m_password)), Soundness::Damaged);
        return crash;
    }
};

// The time the file's own check may take grows with the file: a minute, and a second for every
// MiB. A check that runs out of it decides nothing: the open stops in words of its own (not those
// of a disk error), and the journal and the file stay as they were.
TEST_F(JournalLimits, TheFilesOwnCheckThatRunsOutOfTimeDecidesNothing)
{
    EXPECT_EQ(Database::checkTimeBoundMs(0), 60000);
    EXPECT_GE(Database::checkTimeBoundMs(qint64(535) << 20), 60000 + 535 * 1000);
    EXPECT_GT(Database::checkTimeBoundMs(qint64(4) << 30), Database::checkTimeBoundMs(qint64(535) << 20));

    installHandler();
    const QByteArray stale = staleJournal();
    writeAll(journalPathOf(m_file), stale);
    const QByteArray file = readAll(m_file);
    faults::setCheckTimeBound(0);
    EXPECT_EQ(judgeJournal(m_file, rawKey(m_password), Database::checkAsItLies(m_file)), JournalVerdict::CheckUnfinished);
    Error e;
    EXPECT_FALSE(Database::open(m_file, m_password, OpenMode::ReadOnly, e));
    EXPECT_EQ(e.kind, ErrorKind::JournalCheckUnfinished) << e.description.toStdString();
    EXPECT_EQ(readAll(journalPathOf(m_file)), stale);
    EXPECT_EQ(readAll(m_file), file);
    EXPECT_TRUE(m_told.empty());
    // In its time, the file reads whole: the journal is an earlier transaction's.
    faults::setCheckTimeBound(-1);
    EXPECT_TRUE(Database::open(m_file, m_password, OpenMode::ReadOnly, e)) << e.description.toStdString();
    ASSERT_EQ(m_told.size(), 1u);
    EXPECT_EQ(m_told[0].notice, JournalNotice::EarlierSave);
}

// A crash journal whose seal fails, beside a file that needs it: with its marker lost, nothing
// vouches for it (kept, in the words of a damaged journal); with its marker there but not to be
// read for a disk or share error, nothing is decided (the words of a read error), for the marker
// might have vouched for it.
TEST_F(JournalLimits, AMarkerThatCannotBeReadDecidesNothing)
{
    installHandler();
    const QByteArray crash = crashJournalTheFileNeeds();
    QByteArray sealFails = crash;
    sealFails[detail::kSealOffset + 40] = char(sealFails[detail::kSealOffset + 40] ^ 0x10);
    writeAll(journalPathOf(m_file), sealFails);
    const QByteArray file = readAll(m_file);
    const QString marker = journalMarkPathOf(m_file);
    for (const int err : {EIO, ESTALE}) {
        SCOPED_TRACE(err);
        faults::setSideFileOpenFails(marker, err);
        Error e;
        EXPECT_FALSE(Database::open(m_file, m_password, OpenMode::ReadOnly, e));
        EXPECT_EQ(e.kind, ErrorKind::JournalUnreadable) << e.description.toStdString();
        EXPECT_EQ(readAll(m_file), file);
        EXPECT_EQ(readAll(journalPathOf(m_file)), sealFails);
    }
    faults::setSideFileOpenFails(QString(), 0);
    ASSERT_TRUE(QFile::remove(marker));
    Error e;
    EXPECT_FALSE(Database::open(m_file, m_password, OpenMode::ReadOnly, e));
    EXPECT_EQ(e.kind, ErrorKind::JournalSealFails) << e.description.toStdString();
    EXPECT_TRUE(m_told.empty());
}

// A journal file of this user's left beside the file with a header the engine never made valid
// (here after the open that would have removed it) is reused by the next transaction, older bytes
// beyond what it writes: the marker names the journal up to the end of its records, so its digest
// holds for the crash journal that transaction leaves, which is rolled back; the file reads whole
// with its rows.
TEST_F(JournalLimits, AJournalFileReusedWithOlderBytesBeyondIsJudgedUpToItsRecords)
{
    installHandler();
    const QByteArray crash = crashJournalTheFileNeeds(
        [&] { writeAll(journalPathOf(m_file), QByteArray(256 * 1024, '\x5a').prepend(QByteArray(512, '\0'))); });
    ASSERT_EQ(crash.size(), 512 + 256 * 1024) << "the older bytes lie beyond the records";
    // The seal alone would vouch for the journal too: it is wiped, so that the digest decides.
    QByteArray unsealed = crash;
    unsealed.replace(detail::kSealOffset, detail::kSealSize, QByteArray(detail::kSealSize, '\0'));
    writeAll(journalPathOf(m_file), unsealed);
    EXPECT_EQ(judgeJournal(m_file, rawKey(m_password), Database::checkAsItLies(m_file)), JournalVerdict::LastTransaction);
    EXPECT_EQ(rows(), 3);
    EXPECT_FALSE(QFile::exists(journalPathOf(m_file)));
    ASSERT_FALSE(m_told.empty());
    EXPECT_EQ(m_told.back().notice, JournalNotice::RolledBack);
}

// Where the system offers no path to a descriptor (no /proc), a new file cannot be made safely:
// the making says so in an error of its own, and leaves nothing. The test hides /proc in a mount
// namespace of its own.
TEST_F(JournalLimits, ANewFileWithoutProcSaysWhy)
{
    const QString why = kalvix::test::asSuperuserOfOwnNamespaces(kalvix::test::kOwnMounts, {m_dir.path()}, [&] {
        ASSERT_EQ(::mount("none", "/proc", "tmpfs", 0, nullptr), 0) << strerror(errno);
        const QString path = m_dir.path() + "/V6_QM21T_NEW.SDB";
        Error e;
        EXPECT_FALSE(Database::create(path, QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0"), m_password, e));
        EXPECT_EQ(e.kind, ErrorKind::NoDescriptorPaths) << e.description.toStdString();
        EXPECT_FALSE(QFile::exists(path));
    });
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
}

} // namespace
