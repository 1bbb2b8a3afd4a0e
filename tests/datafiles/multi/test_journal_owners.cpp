// A journal counts only where whoever made it could write the file. In a shared folder with the
// sticky bit, another user may create files beside the owner's data file but not replace it:
// such a user keeps a copy of the file, and after the owner's next save puts a journal of the
// copy's pages at the journal's name, with a marker naming the owner's page 1 as it is now (in the
// previous release's form, and in this release's with a digest keyed from the password every user
// of the program has). Met by the program's own save, listing and open, as real users in child
// processes (own_namespaces.h).
#include "datafiles/data_file_words.h"
#include "journal_recovery_fixture.h"

#include "platform/jet/jet_cipher_pages.h"
#include "platform/jet/jet_file_layer.h"
#include "platform/jet/jet_keys.h"
#include "support/own_namespaces.h"
#include "support/playable_journal.h"

#include <QDirIterator>

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

using namespace kalvix;
using namespace kalvix::multichannel;
using namespace kalvix::test::multi;

namespace {

class JournalOwners : public JournalRecovery {
protected:
    void plantedCases();
    void membersSaveCases();

    // Puts the journal of the copy's pages at the journal's name, and a marker naming it and the
    // file's page 1 as it is now (with a digest keyed from the file's password, where asked).
    bool plant(const QByteArray& copy, bool withDigest)
    {
        return test::plantJournalOfCopy(m_dataFile, copy, readAll(m_dataFile), *currentFilePassword(11), withDigest);
    }
    static uid_t ownerOf(const QString& path)
    {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_uid : uid_t(-1);
    }
};

TEST_F(JournalOwners, AJournalAnotherUserPutInAStickyFolderDecidesNothing)
{
    const QString why = test::asSuperuserOfOwnNamespaces(test::kOtherUsers, {m_dir.path()}, [&] { plantedCases(); });
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
}

// The owner's file is never played back to the copy: every download opens, read-only, from the
// file as it lies, at every open; the words name the other user, say the file is untouched and
// what its owner can do (move it into a folder of the owner's own and save there, or have what
// stands there removed); the owner's save is refused in the same words and changes nothing; the
// planted files stay as they are.
void JournalOwners::plantedCases()
{
    const uid_t owner = 41002;
    const uid_t other = 65534;
    const gid_t group = 65534;
    const struct passwd* named = ::getpwuid(other);
    if (!named || !named->pw_name)
        GTEST_SKIP() << "this system knows no user 65534 by name, and the words name the other user by name";
    const QString otherName = QString::fromLocal8Bit(named->pw_name);
    const QString foreignWords = foreignJournalText(QString(), jet::SideFileMaker::OtherUser).section(QStringLiteral("\n\n"), 0, 0);
    const QString journal = jet::journalPathOf(m_dataFile);
    const QString marker = jet::journalMarkPathOf(m_dataFile);
    ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
    const struct {
        const char* what;
        mode_t folderMode;
        bool withDigest;
    } cases[] = {
        {"anyone may write the folder, which has the sticky bit; the previous release's form", 01777, false},
        {"anyone may write the folder, which has the sticky bit; a digest keyed from the password", 01777, true},
        {"the group may write the folder, which has the sticky bit; the previous release's form", 03770, false},
        {"the group may write the folder, which has the sticky bit; a digest keyed from the password", 03770, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        restore();
        QDirIterator it(folder(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            ASSERT_EQ(::lchown(QFile::encodeName(it.next()).constData(), owner, group), 0);
        // A shared folder of the superuser's: its owner could remove anything in it.
        ASSERT_EQ(::chown(QFile::encodeName(folder()).constData(), 0, group), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), c.folderMode), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(m_dataFile).constData(), 0644), 0);
        // The other user keeps a copy (the file may be read by all); the owner saves once more.
        const QByteArray copy = readAll(m_dataFile);
        ASSERT_EQ(asUser(owner, group, [&] { return QByteArray::number(saveButtonIssued(45003.0)); }), QStringLiteral("-1"));
        const QByteArray saved = readAll(m_dataFile);
        ASSERT_NE(saved, copy);
        ASSERT_EQ(asUser(other, group, [&] { return QByteArray(plant(copy, c.withDigest) ? "planted" : "refused"); }),
                  QStringLiteral("planted"));
        ASSERT_EQ(ownerOf(journal), other);
        ASSERT_EQ(ownerOf(marker), other);
        const QByteArray planted = readAll(journal);
        const QByteArray plantedMark = readAll(marker);
        // The owner's listing and opens, twice.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            const QString said = asUser(owner, group, [&] {
                const std::set<double> issued = listedAndOpened(folder() + "/");
                QStringList list;
                for (const double d : issued)
                    list << QString::number(d);
                return (m_prompts.messageTexts().join('\n') + QStringLiteral("\n----\n") + list.join(' ')).toUtf8();
            });
            EXPECT_TRUE(said.endsWith(QStringLiteral("45000 45001 45002 45003"))) << said.toStdString();
            EXPECT_TRUE(said.contains(foreignWords)) << said.toStdString();
            EXPECT_TRUE(said.contains(QStringLiteral("Owner: ") + otherName)) << said.toStdString();
            EXPECT_TRUE(said.contains(QStringLiteral("move the logger file into a folder of your own and save there")))
                << said.toStdString();
            EXPECT_FALSE(said.contains(heading(jet::JournalNotice::RolledBack))) << said.toStdString();
            EXPECT_EQ(readAll(m_dataFile), saved) << "the file is never played back to the copy";
        }
        const QString refused = asUser(owner, group, [&] {
            const int result = saveButtonIssued(45004.0);
            return (m_prompts.messageTexts().join('\n') + QStringLiteral("\n----\n") + QString::number(result)).toUtf8();
        });
        EXPECT_FALSE(refused.endsWith(QStringLiteral("----\n-1"))) << "nothing is saved beside it: " << refused.toStdString();
        EXPECT_TRUE(refused.contains(foreignWords)) << refused.toStdString();
        EXPECT_EQ(readAll(m_dataFile), saved) << "nothing saved";
        EXPECT_EQ(readAll(journal), planted);
        EXPECT_EQ(readAll(marker), plantedMark);
        EXPECT_FALSE(QDir(folder() + "/Bad Files").exists());
        // For the next case: the superuser clears the folder.
        QFile::remove(journal);
        QFile::remove(marker);
    }
}

TEST_F(JournalOwners, AMembersSaveCutShortInTheOwnersFileStaysHisToUndo)
{
    KALVIX_AS_OTHER_USERS(m_dir.path(), membersSaveCases)
}

// A group member's save into the owner's file, which the group may write, in a group folder with
// the sticky bit, killed in its commit. The owner's listing and opens look at the file as it lies
// and say whose save was cut short and that he or an administrator can undo it, and leave the
// file the write that member had: the program's read-only mark waits, as it does while a save
// holds the file before its journal is made. The member's own open then undoes his save.
void JournalOwners::membersSaveCases()
{
    const uid_t owner = test::kUnknownUser;
    const uid_t member = test::kKnownUser;
    const QString journal = jet::journalPathOf(m_dataFile);
    ASSERT_NO_FATAL_FAILURE(share(03770, owner, 0664));
    {
        const test::LockHeldElsewhere saving(m_dataFile);
        ASSERT_TRUE(saving.held());
        const QString said = as(owner, [&] { return listed(listedAndOpened(folder() + "/")).toUtf8(); });
        EXPECT_TRUE(said.endsWith(QStringLiteral("45000 45001 45002"))) << said.toStdString();
        EXPECT_EQ(modeOf(m_dataFile), 0664) << std::oct << modeOf(m_dataFile) << ": the save keeps its write";
    }
    ASSERT_EQ(asUser(member, kSharedGroup, [&] {
                  saveKilledInCommit(1);
                  return QByteArray(HasFatalFailure() ? "not killed" : "killed");
              }),
              QStringLiteral("killed"));
    ASSERT_EQ(ownerOf(journal), member);
    const QByteArray crash = readAll(journal);
    const QByteArray file = readAll(m_dataFile);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const QString said = as(owner, [&] { return listed(listedAndOpened(folder() + "/")).toUtf8(); });
        EXPECT_TRUE(said.endsWith(QStringLiteral("45000 45001 45002"))) << said.toStdString();
        EXPECT_TRUE(said.contains(heading(jet::JournalNotice::OthersSaveCutShort))) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("an administrator can, by opening the file once"))) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("Owner: ") + knownUsersName())) << said.toStdString();
        EXPECT_EQ(readAll(m_dataFile), file) << "never written";
        EXPECT_EQ(readAll(journal), crash);
        EXPECT_EQ(modeOf(m_dataFile), 0664) << std::oct << modeOf(m_dataFile) << ": the member keeps his write";
    }
    const QString undone = as(member, [&] { return listed(listedAndOpened(folder() + "/")).toUtf8(); });
    EXPECT_TRUE(undone.contains(heading(jet::JournalNotice::RolledBack))) << undone.toStdString();
    EXPECT_TRUE(undone.endsWith(QStringLiteral("45000 45001 45002"))) << undone.toStdString();
    EXPECT_FALSE(QFile::exists(journal));
    // Once undone, the owner's next look gives the file the program's read-only mark again.
    const QString looked = as(owner, [&] { return listed(listedAndOpened(folder() + "/")).toUtf8(); });
    EXPECT_TRUE(looked.endsWith(QStringLiteral("45000 45001 45002"))) << looked.toStdString();
    EXPECT_EQ(modeOf(m_dataFile) & 0222, 0) << std::oct << modeOf(m_dataFile);
}

} // namespace
