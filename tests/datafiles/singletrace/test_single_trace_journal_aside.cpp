// A single-trace file whose save was cut short, a page torn, beside a crash journal that decides
// nothing: the owner's own with a second name elsewhere (a backup made with hard links), and
// another user's in a shared folder with the sticky bit, which the owner cannot finish. Nothing
// of the torn file is listed or opened, the words say why the journal cannot be used, and the
// file and journal stay as they are until the journal may be played.
#include "datafiles/data_file_words.h"
#include "single_trace_crash_fixture.h"

#include "datafiles/records/record_scan.h"
#include "platform/jet/jet_faults.h"
#include "platform/jet/jet_journal.h"
#include "support/journal_damage.h"
#include "support/other_processes.h"
#include "support/own_namespaces.h"

#include <csignal>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kalvix;
using namespace kalvix::singletrace;
using namespace kalvix::test::singletrace;

namespace {

class SingleTraceJournalAside : public SingleTraceCrashJournals {
protected:
    // A save of the fourth download killed in its commit (after page 1), a page it was writing
    // torn: the file does not read without its journal.
    void saveCutShortAndTorn()
    {
        ASSERT_NO_FATAL_FAILURE(saveKilledAtWrite(1));
        const QByteArray torn = test::withAPageTorn(readAll(m_path), readAll(jet::journalPathOf(m_path)));
        ASSERT_FALSE(torn.isEmpty());
        QFile::setPermissions(m_path, QFile::permissions(m_path) | QFileDevice::WriteOwner);
        QFile f(m_path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(torn), torn.size());
    }

    // What the listing finds of the file and what an open of its first download gives, after what
    // the program told meanwhile.
    QString listedAndOpened()
    {
        const int before = int(prompts.messages().size());
        const records::ScanResult scan = records::Scan_Logger_Files(folder + "/", 0.0, 200000.0);
        const TagSetup download = TAG_SETUP;
        const bool opened = Open_Logger_File(m_path, 1);
        TAG_SETUP = download;
        return prompts.messageTexts().mid(before).join('\n') + QStringLiteral("\n----\n") + QString::number(scan.rows.size())
             + (opened ? QStringLiteral(" listed, opened") : QStringLiteral(" listed, not opened"));
    }

    static QString firstParagraph(const QString& words) { return words.section(QStringLiteral("\n\n"), 0, 0); }

    void anotherUsersCases();
};

} // namespace

TEST_F(SingleTraceJournalAside, TheOwnersJournalWithASecondNameBesideATornFileShowsNothingOfIt)
{
    const QString journal = jet::journalPathOf(m_path);
    const QString elsewhere = dir.path() + QStringLiteral("/backup-of-journal");
    ASSERT_NO_FATAL_FAILURE(saveCutShortAndTorn());
    ASSERT_EQ(::link(QFile::encodeName(journal).constData(), QFile::encodeName(elsewhere).constData()), 0);
    const QByteArray file = readAll(m_path);
    const QByteArray crash = readAll(journal);
    const QString said = listedAndOpened();
    EXPECT_TRUE(said.endsWith(QStringLiteral("0 listed, not opened"))) << said.toStdString();
    jet::Error linked = jet::makeError(jet::ErrorKind::JournalForeignFileDamaged, QString());
    linked.maker = jet::SideFileMaker::MoreLinks;
    EXPECT_TRUE(said.contains(firstParagraph(journalFailureText(linked, journal)))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("untouched"))) << said.toStdString();
    EXPECT_EQ(readAll(m_path), file);
    EXPECT_EQ(readAll(journal), crash);
    ASSERT_TRUE(QFile::remove(elsewhere));
    const QString undone = listedAndOpened();
    EXPECT_TRUE(undone.contains(firstParagraph(journalNoticeText(jet::JournalNotice::RolledBack, QString(), QString()))))
        << undone.toStdString();
    EXPECT_EQ(intactDownloads(), (std::set<double>{46300.0, 46301.0, 46302.0}));
}

TEST_F(SingleTraceJournalAside, AnotherUsersSaveBesideATornFileInAStickyFolderShowsNothingOfIt)
{
    const QString why = test::asSuperuserOfOwnNamespaces(test::kOtherUsers, {dir.path()}, [&] { anotherUsersCases(); });
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
}

// The other user's file, which anyone may write, in a group folder with the sticky bit; his save
// cut short there. The owner's listing and open show nothing of the torn file and say whose save
// it was and who can undo it; the other user's own next open undoes it.
void SingleTraceJournalAside::anotherUsersCases()
{
    const QString journal = jet::journalPathOf(m_path);
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        ASSERT_EQ(::lchown(QFile::encodeName(it.next()).constData(), test::kKnownUser, test::kSharedGroup), 0);
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 0, test::kSharedGroup), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 03770), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(m_path).constData(), 0666), 0);
    const auto as = [&](uid_t user, const std::function<QByteArray()>& work) {
        int status = 0;
        const QByteArray said = test::saidByChild(
            [&] {
                ::umask(0);
                const gid_t group = test::kSharedGroup;
                if (::setgroups(1, &group) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0)
                    ::_exit(2);
                return work();
            },
            &status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        return QString::fromUtf8(said);
    };
    ASSERT_EQ(as(test::kKnownUser, [&] {
                  saveCutShortAndTorn();
                  return QByteArray(HasFatalFailure() ? "not cut" : "cut");
              }),
              QStringLiteral("cut"));
    ASSERT_EQ(::chmod(QFile::encodeName(m_path).constData(), 0666), 0);
    const QByteArray file = readAll(m_path);
    const QByteArray crash = readAll(journal);
    const QString said = as(test::kUnknownUser, [&] {
        return (firstParagraph(journalFailureText(jet::makeError(jet::ErrorKind::JournalOthersSave, QString()), journal))
                + QStringLiteral("\n@@\n") + listedAndOpened())
            .toUtf8();
    });
    const QString words = said.section(QStringLiteral("\n@@\n"), 0, 0);
    const QString told = said.section(QStringLiteral("\n@@\n"), 1);
    EXPECT_TRUE(told.endsWith(QStringLiteral("0 listed, not opened"))) << told.toStdString();
    EXPECT_TRUE(told.contains(words)) << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("untouched"))) << told.toStdString();
    EXPECT_EQ(readAll(m_path), file) << "never written";
    EXPECT_EQ(readAll(journal), crash);
    const QString undone = as(test::kKnownUser, [&] { return listedAndOpened().toUtf8(); });
    EXPECT_TRUE(undone.contains(firstParagraph(journalNoticeText(jet::JournalNotice::RolledBack, QString(), QString()))))
        << undone.toStdString();
    EXPECT_TRUE(undone.endsWith(QStringLiteral("3 listed, opened"))) << undone.toStdString();
    EXPECT_FALSE(QFile::exists(journal));
}
