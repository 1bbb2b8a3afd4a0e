// The words of a journal that decides nothing say what is true where the user meets them: the
// save beside it is refused, whatever the file does without it, so its words promise no open; the
// user's own crash journal kept from the file by a second name (a backup made with hard links) is
// said to be the user's, with the name whose removal lets the save cut short be undone, which then
// happens; and an owner the user database does not know is never the one the user is told to ask.
// Met by the program's own save, listing and open; other users in child processes
// (own_namespaces.h), where the machine gives them.
#include "datafiles/data_file_words.h"
#include "journal_recovery_fixture.h"

#include "support/own_namespaces.h"
#include "support/playable_journal.h"

#include <unistd.h>

using namespace kalvix;
using namespace kalvix::multichannel;
using namespace kalvix::test::multi;

namespace {

class JournalWords : public JournalRecovery {
protected:
    void unknownOwnerCases();
    void unknownFolderOwnerCases();

    // The data folder shared as folderMode (the superuser's, group 65534), everything in it
    // owned by owner.
    void share(mode_t folderMode, uid_t owner)
    {
        ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
        restore();
        QDirIterator it(folder(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            ASSERT_EQ(::lchown(QFile::encodeName(it.next()).constData(), owner, test::kSharedGroup), 0);
        ASSERT_EQ(::chown(QFile::encodeName(folder()).constData(), 0, test::kSharedGroup), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), folderMode), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(m_dataFile).constData(), 0664), 0);
    }
    // What work returns as user, after everything the program told that user meanwhile.
    QString as(uid_t user, const std::function<QByteArray()>& work)
    {
        return asUser(user, test::kSharedGroup, [&] {
            const int before = int(m_prompts.messages().size());
            const QByteArray said = work();
            return (toldSince(before) + QStringLiteral("\n----\n")).toUtf8() + said;
        });
    }
    static QString firstParagraph(const QString& words) { return words.section(QStringLiteral("\n\n"), 0, 0); }
};

// The user's own crash journal with a second name elsewhere: the save is refused in words that
// call it the user's and name what to remove; the listing says the same. Once that second name is
// gone, the save cut short is undone and the next save stores its download.
TEST_F(JournalWords, TheOwnersCrashJournalWithASecondNameIsUndoneOnceThatNameIsGone)
{
    const QString journal = jet::journalPathOf(m_dataFile);
    const QString backup = m_dir.path() + QStringLiteral("/backup-of-the-journal");
    for (const bool pageTorn : {false, true}) {
        SCOPED_TRACE(pageTorn ? "the file does not read without the journal" : "the file reads as it lies");
        restore();
        saveKilledInCommit(1);
        const QByteArray crash = readAll(journal);
        if (pageTorn) {
            ASSERT_NO_FATAL_FAILURE(tearAPageOf(crash));
        }
        ASSERT_EQ(::link(QFile::encodeName(journal).constData(), QFile::encodeName(backup).constData()), 0);
        const QByteArray file = readAll(m_dataFile);
        const QString ownWords = QStringLiteral("The rollback journal beside this logger file is yours, but a second name of "
                                                "it stands elsewhere on the disk");
        const QString advice = QStringLiteral("Remove that second name (not the journal beside the file), then open the file "
                                              "again: a save cut short is then undone.");

        int before = int(m_prompts.messages().size());
        EXPECT_NE(saveButtonIssued(45600.0), -1) << "nothing is saved beside it";
        QString told = toldSince(before);
        EXPECT_TRUE(told.startsWith(ownWords)) << told.toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral("so it was not used. Nothing was saved, and nothing was changed.")))
            << told.toStdString();
        EXPECT_TRUE(told.contains(QDir::toNativeSeparators(journal))) << told.toStdString();
        EXPECT_TRUE(told.endsWith(advice + QStringLiteral("\n\nThe download is still open: it can be saved again once this is "
                                                          "dealt with.")))
            << told.toStdString();
        EXPECT_FALSE(told.contains(QStringLiteral("read-only"))) << told.toStdString();
        EXPECT_EQ(readAll(m_dataFile), file) << "nothing changed";

        told = listingSays();
        EXPECT_TRUE(told.startsWith(ownWords)) << told.toStdString();
        EXPECT_TRUE(told.contains(advice)) << told.toStdString();
        EXPECT_EQ(readAll(journal), crash) << "nothing decided";

        // As the words say: the second name removed, the file opened again.
        ASSERT_TRUE(QFile::remove(backup));
        before = int(m_prompts.messages().size());
        EXPECT_EQ(listedAndOpened(folder() + "/"), m_saved);
        EXPECT_TRUE(toldSince(before).contains(heading(jet::JournalNotice::RolledBack))) << toldSince(before).toStdString();
        EXPECT_FALSE(QFile::exists(journal));
        EXPECT_EQ(saveButtonIssued(45600.0), -1);
    }
}

TEST_F(JournalWords, TheSaveBesideAJournalOfAnUnknownOwnerIsRefusedWithoutPromisingAnOpen)
{
    KALVIX_AS_OTHER_USERS(m_dir.path(), unknownOwnerCases)
}

// A group member whom the user database does not know saves into the file of user 65534 in a group
// folder with the sticky bit and is killed in its commit. The owner's save beside that journal is
// refused: the words say so, never that the file opens read-only (where a page is torn it does
// not read without the journal), never to remove the journal, and nothing changes.
void JournalWords::unknownOwnerCases()
{
    const QString journal = jet::journalPathOf(m_dataFile);
    for (const bool pageTorn : {false, true}) {
        SCOPED_TRACE(pageTorn ? "the file does not read without the journal" : "the file reads as it lies");
        ASSERT_NO_FATAL_FAILURE(share(03770, test::kKnownUser));
        QByteArray crash;
        QByteArray file;
        ASSERT_NO_FATAL_FAILURE(membersSaveKilledInCommit(test::kUnknownUser, pageTorn, crash, file));
        const QString said = as(test::kKnownUser, [&] { return QByteArray::number(saveButtonIssued(45600.0)); });
        EXPECT_FALSE(said.endsWith(QStringLiteral("----\n-1"))) << said.toStdString();
        EXPECT_TRUE(said.contains(firstParagraph(foreignJournalRefusalText(journal, jet::SideFileMaker::OwnerUnknown))))
            << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("read-only"))) << said.toStdString();
        neverAdvisesRemoval(said.section(QStringLiteral("\n----\n"), 0, 0));
        EXPECT_EQ(readAll(journal), crash) << "nothing decided";
        EXPECT_EQ(readAll(m_dataFile), file);
        QFile::remove(journal);
    }
}

TEST_F(JournalWords, AFolderOfAnOwnerTheSystemDoesNotKnowIsNeverLeftToThatOwner)
{
    KALVIX_AS_OTHER_USERS(m_dir.path(), unknownFolderOwnerCases)
}

// A journal of an earlier save beside the file is to be set aside in Bad Files, which a user the
// user database does not know made for anyone to write (0777): nothing is moved, and the words
// name that folder and its owner's number and send the user to an administrator, not to its owner.
void JournalWords::unknownFolderOwnerCases()
{
    ASSERT_NO_FATAL_FAILURE(share(02770, test::kKnownUser));
    const QByteArray stale = test::playableJournalOf(m_dataFile, *currentFilePassword(11));
    ASSERT_FALSE(stale.isEmpty());
    {
        jet::Error e;
        auto db = jet::Database::open(m_dataFile, *currentFilePassword(11), jet::OpenMode::ReadWrite, e);
        ASSERT_TRUE(db && db->makeCommitsDurable() && db->begin() && db->commit());
    }
    placeJournal(stale);
    const QString journal = jet::journalPathOf(m_dataFile);
    ASSERT_EQ(::lchown(QFile::encodeName(journal).constData(), test::kKnownUser, test::kSharedGroup), 0);
    const QString badFiles = folder() + QStringLiteral("/Bad Files");
    ASSERT_TRUE(QDir().mkpath(badFiles));
    ASSERT_EQ(::chown(QFile::encodeName(badFiles).constData(), test::kUnknownUser, test::kSharedGroup), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(badFiles).constData(), 0777), 0);
    const QString said = as(test::kKnownUser, [&] { return QByteArray::number(saveButtonIssued(45600.0)); });
    EXPECT_TRUE(said.contains(QDir::toNativeSeparators(badFiles))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("Owner: ") + QString::number(test::kUnknownUser))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("Its owner is unknown to this computer: have an administrator remove or rename it")))
        << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("Have its owner"))) << said.toStdString();
    EXPECT_EQ(readAll(journal), stale) << "nothing moved";
    EXPECT_TRUE(QDir(badFiles).isEmpty());
}

} // namespace
