// A file opened with the passwords of a set tried in turn, beside what a crash or another user
// left: what stands beside it is looked at and judged once for the whole open, never once for each
// password, and never taken for what stands there after it changed.
#include "platform/jet/jet_database.h"
#include "platform/jet/jet_journal.h"
#include "jet_journal_fixture.h"

#include <gtest/gtest.h>

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kalvix::jet;
using namespace kalvix::jet::journalfixture;

namespace {

const QStringList kWrongPasswords{QStringLiteral("pw-a"), QStringLiteral("pw-b"), QStringLiteral("pw-c"), QStringLiteral("pw-d"),
                                  QStringLiteral("pw-e")};

// The file's modification time moved on by a second, as a later write moves it (a write within
// the same tick of the file system's clock would not).
void movedOn(const QString& path)
{
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    const struct timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec + 1, st.st_mtim.tv_nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

class JournalTrialTest : public JournalFixture {
protected:
    // The passwords tried in turn, the file's own last, between the first two what `between` does:
    // how many looks the open took, and what it opened (nullptr with error where nothing).
    std::unique_ptr<Database> openByTrial(const std::function<void()>& between, quint64& looks, Error& error)
    {
        PasswordTrial trial(m_file);
        const quint64 before = journalLooks();
        for (const QString& wrong : kWrongPasswords) {
            EXPECT_FALSE(trial.open(wrong, OpenMode::ReadOnly, error));
            EXPECT_EQ(error.kind, ErrorKind::BadPassword);
            if (between && wrong == kWrongPasswords.front())
                between();
        }
        auto db = trial.open(m_password, OpenMode::ReadOnly, error);
        looks = journalLooks() - before;
        return db;
    }
};

// A save cut short: five passwords that do not fit leave the journal, its marker and the file as
// they were, nothing is told, and the file's own password undoes the save; the journal was looked
// at once for the six.
TEST_F(JournalTrialTest, ACrashJournalIsLookedAtOnceForEveryPasswordTried)
{
    installHandler();
    killedInCommit(m_file, 1);
    const QByteArray journal = readAll(journalPathOf(m_file));
    const QByteArray marker = readAll(journalMarkPathOf(m_file));
    const QByteArray file = readAll(m_file);
    PasswordTrial trial(m_file);
    const quint64 before = journalLooks();
    for (const QString& wrong : kWrongPasswords) {
        Error e;
        EXPECT_FALSE(trial.open(wrong, OpenMode::ReadOnly, e));
        EXPECT_EQ(e.kind, ErrorKind::BadPassword);
        EXPECT_EQ(readAll(journalPathOf(m_file)), journal);
        EXPECT_EQ(readAll(journalMarkPathOf(m_file)), marker);
        EXPECT_EQ(readAll(m_file), file);
        EXPECT_TRUE(m_told.empty());
    }
    Error e;
    auto db = trial.open(m_password, OpenMode::ReadOnly, e);
    ASSERT_TRUE(db) << e.description.toStdString();
    EXPECT_EQ(journalLooks() - before, 1u);
    EXPECT_EQ(db->recordCount(QStringLiteral("Logger_Table")), 3);
    EXPECT_FALSE(QFile::exists(journalPathOf(m_file)));
    ASSERT_EQ(m_told.size(), 1u);
    EXPECT_EQ(m_told[0].notice, JournalNotice::RolledBack);
}

// Whatever changes beside the file or in it between two passwords has the next one look afresh,
// and judge what stands there then: a journal with a bit of a page changed in place (its size
// kept) is damaged, not the crash journal seen before; one cut by a record is damaged too; the
// same bytes under another name moved onto the journal's, the marker gone, the file's modes
// changed, are still the crash journal. The save was killed before its first write into the file,
// which reads whole without the journal.
TEST_F(JournalTrialTest, WhatChangedBetweenTwoPasswordsIsLookedAtAgain)
{
    killedInCommit(m_file, 0);
    const QByteArray journal = readAll(journalPathOf(m_file));
    const QByteArray marker = readAll(journalMarkPathOf(m_file));
    const QByteArray file = readAll(m_file);
    const QString journalPath = journalPathOf(m_file);
    struct Case {
        const char* what;
        std::function<void()> change;
        quint64 looks;
        JournalNotice notice;
    } cases[] = {
        {"nothing", {}, 1, JournalNotice::RolledBack},
        {"a bit of a page changed in place",
         [&] {
             QFile f(journalPath);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             ASSERT_TRUE(f.seek(512 + 4 + 2000));
             char c = 0;
             ASSERT_TRUE(f.getChar(&c));
             ASSERT_TRUE(f.seek(512 + 4 + 2000));
             ASSERT_TRUE(f.putChar(char(c ^ 0x10)));
             f.close();
             movedOn(journalPath);
         },
         2, JournalNotice::Unvouched},
        {"cut by a record", [&] { ASSERT_EQ(::truncate(QFile::encodeName(journalPath).constData(), journal.size() - 4104), 0); }, 2,
         JournalNotice::Unvouched},
        {"the same bytes moved onto its name",
         [&] {
             writeAll(m_dir.path() + "/copy", journal);
             ASSERT_EQ(::rename(QFile::encodeName(m_dir.path() + "/copy").constData(), QFile::encodeName(journalPath).constData()), 0);
         },
         2, JournalNotice::RolledBack},
        {"the marker removed", [&] { ASSERT_TRUE(QFile::remove(journalMarkPathOf(m_file))); }, 2, JournalNotice::RolledBack},
        {"the file's modes changed", [&] { ASSERT_EQ(::chmod(QFile::encodeName(m_file).constData(), 0600), 0); }, 2,
         JournalNotice::RolledBack},
    };
    installHandler();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(::chmod(QFile::encodeName(m_file).constData(), 0644), 0);
        writeAll(m_file, file);
        writeAll(journalPath, journal);
        writeAll(journalMarkPathOf(m_file), marker);
        m_told.clear();
        quint64 looks = 0;
        Error e;
        auto db = openByTrial(c.change, looks, e);
        ASSERT_TRUE(db) << e.description.toStdString();
        EXPECT_EQ(looks, c.looks);
        EXPECT_EQ(db->recordCount(QStringLiteral("Logger_Table")), 3);
        ASSERT_EQ(m_told.size(), 1u);
        EXPECT_EQ(m_told[0].notice, c.notice);
    }
}

// What decides nothing (a link at the journal's name, a journal with a second name) is looked at
// once for every password: the file opens read-only as it lies with its own, and that is told once.
TEST_F(JournalTrialTest, WhatDecidesNothingIsLookedAtOnceForEveryPasswordTried)
{
    killedInCommit(m_file, 0);
    const QString journalPath = journalPathOf(m_file);
    const QString elsewhere = m_dir.path() + "/elsewhere";
    ASSERT_TRUE(QFile::rename(journalPath, elsewhere));
    installHandler();
    for (const bool link : {true, false}) {
        SCOPED_TRACE(link ? "a link at the journal's name" : "a journal with a second name");
        QFile::remove(journalPath);
        ASSERT_EQ(link ? ::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(journalPath).constData())
                       : ::link(QFile::encodeName(elsewhere).constData(), QFile::encodeName(journalPath).constData()),
                  0);
        m_told.clear();
        quint64 looks = 0;
        Error e;
        auto db = openByTrial({}, looks, e);
        ASSERT_TRUE(db) << e.description.toStdString();
        EXPECT_EQ(looks, 1u);
        EXPECT_EQ(db->recordCount(QStringLiteral("Logger_Table")), 3);
        ASSERT_EQ(m_told.size(), 1u);
        EXPECT_EQ(m_told[0].notice, link ? JournalNotice::SideNameBlocked : JournalNotice::ForeignLinked);
    }
}

} // namespace
