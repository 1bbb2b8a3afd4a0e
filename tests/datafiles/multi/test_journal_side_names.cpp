// Every name the program reads or writes beside a data file is its own. In a shared folder
// another user may make a file first at any of them: a link standing for the owner's file with a
// journal of an older copy beside it, an empty file at the journal's name while the owner saves
// (there, or at a new file's journal name), a second name of another file at the marker's or the
// journal's name; and a group member's crash journal may belong to a user the user database does
// not know. Met by the program's own listing, open and save, as real users in child processes
// (own_namespaces.h: the owner 41002, whom the user database does not know, and 65534, both in
// group 65534), and, for second names, as the user running the tests.
#include "datafiles/data_file_words.h"
#include "journal_recovery_fixture.h"

#include "datafiles/multichannel/multi_open.h"
#include "support/process_of.h"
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

uid_t ownerOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_uid : uid_t(-1);
}

class JournalSideNames : public JournalRecovery {
protected:
    void linkCases();
    void takenJournalNameCases();
    void newFileCases();
    void unknownUserCases();

    static QString nobodyName()
    {
        const struct passwd* named = ::getpwuid(test::kKnownUser);
        return named && named->pw_name ? QString::fromLocal8Bit(named->pw_name) : QString();
    }
    static QString takenWords(const QString& path)
    {
        return sideFileTakenText(path, QString()).section(QStringLiteral("\n\n"), 0, 0);
    }
};

TEST_F(JournalSideNames, ALinkStandingForTheOwnersFileIsNeitherListedNorOpened)
{
    KALVIX_AS_OTHER_USERS(m_dir.path(), linkCases)
}

// In a group folder with the sticky bit the other user keeps a copy of the owner's file, and
// after the owner's next save makes a link to it under another logger file's name, with a journal
// of the copy and a marker keyed from the shipped password beside the link. The owner's listing
// lists each download once, from the file itself, says the link is not listed, and an open of
// the link is refused: the file stays as the owner saved it.
void JournalSideNames::linkCases()
{
    ASSERT_NO_FATAL_FAILURE(share(03770, test::kUnknownUser, 0664));
    const QByteArray copy = readAll(m_dataFile);
    ASSERT_TRUE(as(test::kUnknownUser, [&] { return QByteArray::number(saveButtonIssued(45003.0)); }).endsWith(QStringLiteral("----\n-1")));
    const QByteArray saved = readAll(m_dataFile);
    const QString link = folder() + QStringLiteral("/V6_QM21T_21000001A2B3C0.SDB");
    const QString password = *currentFilePassword(11);
    ASSERT_EQ(asUser(test::kKnownUser, test::kSharedGroup,
                     [&] {
                         const bool planted = ::symlink(QFile::encodeName(m_dataFile).constData(), QFile::encodeName(link).constData()) == 0
                                           && test::plantJournalOfCopy(link, copy, saved, password, true);
                         return QByteArray(planted ? "planted" : "refused");
                     }),
              QStringLiteral("planted"));
    const QByteArray planted = readAll(jet::journalPathOf(link));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const QString said = as(test::kUnknownUser, [&] {
            const QString issued = listed(listedAndOpened(folder() + "/"));
            const bool opened = Open_Selected_dB(link, 1);
            Release_Logger_Collections();
            return (issued + (opened ? QStringLiteral(" opened") : QStringLiteral(" refused"))).toUtf8();
        });
        EXPECT_TRUE(said.endsWith(QStringLiteral("45000 45001 45002 45003 refused"))) << said.toStdString();
        EXPECT_TRUE(said.contains(linkNotOpenedText(QString()).section(QStringLiteral("\n\n"), 0, 0))) << said.toStdString();
        EXPECT_FALSE(said.contains(heading(jet::JournalNotice::RolledBack))) << said.toStdString();
        EXPECT_EQ(readAll(m_dataFile), saved) << "never played back through the link";
        EXPECT_EQ(readAll(jet::journalPathOf(link)), planted);
    }
}

TEST_F(JournalSideNames, AFileMadeAtTheJournalsNameWhileTheOwnerSavesIsNeverWrittenInto)
{
    KALVIX_AS_OTHER_USERS(m_dir.path(), takenJournalNameCases)
}

// The other user watches the folder and makes an empty file anyone may write at the journal's
// name between the owner's open and the save's transaction (in a folder anyone may write with the
// sticky bit, and in a group folder with it). The save is refused before anything is written: the
// other user's file stays empty, the owner's file as it was, and "saved" is not said; the words
// name that user and what the owner can do. The owner's listing opens every download as it lies;
// once the file is gone, the owner saves.
void JournalSideNames::takenJournalNameCases()
{
    const QString journal = jet::journalPathOf(m_dataFile);
    inStickyFolders(test::kUnknownUser, 0664, [&] {
        const QByteArray before = readAll(m_dataFile);
        const test::FileMakerOf other(test::kKnownUser, test::kSharedGroup);
        const QString said = as(test::kUnknownUser, [&] {
            bool made = false;
            jet::faults::setJournalMakingHook([&](const QString& j) {
                if (j == journal && !made)
                    made = other.make(j);
            });
            const int result = saveButtonIssued(45003.0);
            jet::faults::setJournalMakingHook({});
            return QByteArray(made ? "made " : "not made ") + QByteArray::number(result);
        });
        EXPECT_TRUE(said.contains(QStringLiteral("----\nmade "))) << said.toStdString();
        EXPECT_FALSE(said.endsWith(QStringLiteral(" -1"))) << "nothing saved: " << said.toStdString();
        EXPECT_FALSE(said.contains(resText(862))) << said.toStdString();
        EXPECT_TRUE(said.contains(takenWords(journal))) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("Owner: ") + nobodyName())) << said.toStdString();
        EXPECT_EQ(ownerOf(journal), test::kKnownUser);
        EXPECT_TRUE(readAll(journal).isEmpty()) << "never written into";
        EXPECT_EQ(readAll(m_dataFile), before);
        const QString opened = as(test::kUnknownUser, [&] { return listed(listedAndOpened(folder() + "/")).toUtf8(); });
        EXPECT_TRUE(opened.endsWith(QStringLiteral("45000 45001 45002"))) << opened.toStdString();
        ASSERT_TRUE(QFile::remove(journal));
        const QString saved = as(test::kUnknownUser, [&] {
            const int result = saveButtonIssued(45003.0);
            return (QString::number(result) + ' ' + listed(listedAndOpened(folder() + "/"))).toUtf8();
        });
        EXPECT_TRUE(saved.endsWith(QStringLiteral("-1 45000 45001 45002 45003"))) << saved.toStdString();
    });
}

TEST_F(JournalSideNames, AFileAtANewFilesJournalNameIsNeverWrittenInto)
{
    KALVIX_AS_OTHER_USERS(m_dir.path(), newFileCases)
}

// A first save of a new logger: the other user's empty file at its journal's name, made while the
// new file is made under its hidden name, and made before the save at the name of the journal the
// logger file will have. Nothing is written into it, no logger file appears, and the words name
// that user, never asking to make a folder writable.
void JournalSideNames::newFileCases()
{
    const QString serial = QStringLiteral("21000001FFFF00");
    const QString newFile = dataFileOf(buttonDownload(11, 10, serial));
    ASSERT_NO_FATAL_FAILURE(share(03770, test::kUnknownUser, 0664));
    {
        const test::FileMakerOf other(test::kKnownUser, test::kSharedGroup);
        const QString said = as(test::kUnknownUser, [&] {
            QString taken;
            jet::faults::setJournalMakingHook([&](const QString& j) {
                if (taken.isEmpty() && j.contains(QLatin1String(".creating-journal")) && other.make(j))
                    taken = j;
            });
            const int result = saveButtonIssued(46000.0, serial);
            jet::faults::setJournalMakingHook({});
            return (taken + '\n' + QString::number(result)).toUtf8();
        });
        const QString taken = said.section('\n', -2, -2);
        ASSERT_TRUE(taken.endsWith(QLatin1String(".creating-journal"))) << said.toStdString();
        EXPECT_FALSE(said.endsWith(QStringLiteral("\n-1"))) << said.toStdString();
        EXPECT_TRUE(said.contains(takenWords(taken))) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("Owner: ") + nobodyName())) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("writable"))) << said.toStdString();
        EXPECT_TRUE(readAll(taken).isEmpty()) << "never written into";
        EXPECT_FALSE(QFile::exists(newFile));
        ASSERT_TRUE(QFile::remove(taken));
    }
    // Made before the save, where the logger file's journal will be.
    const QString journal = jet::journalPathOf(newFile);
    ASSERT_EQ(asUser(test::kKnownUser, test::kSharedGroup,
                     [&] {
                         QFile f(journal);
                         return QByteArray(f.open(QIODevice::NewOnly) && f.setPermissions(QFileDevice::Permissions(0x6666))
                                               ? "made"
                                               : "not made");
                     }),
              QStringLiteral("made"));
    const QString said = as(test::kUnknownUser, [&] { return QByteArray::number(saveButtonIssued(46000.0, serial)); });
    EXPECT_FALSE(said.endsWith(QStringLiteral("----\n-1"))) << said.toStdString();
    EXPECT_TRUE(said.contains(takenWords(journal))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("Owner: ") + nobodyName())) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("writable"))) << said.toStdString();
    EXPECT_TRUE(readAll(journal).isEmpty()) << "never written into";
    EXPECT_EQ(ownerOf(journal), test::kKnownUser);
}

TEST_F(JournalSideNames, ACrashJournalOfAUserTheSystemDoesNotKnowIsJudgedByWhatTheFolderAllows)
{
    KALVIX_AS_OTHER_USERS(m_dir.path(), unknownUserCases)
}

// A group member whom the user database does not know saves into the file of user 65534 and is
// killed in the commit. In a group folder without the sticky bit, whoever could put the journal
// there could replace the file: it is judged as any journal, and rolled back. In one with the
// sticky bit it cannot be told whether that member may write the file: nothing is decided, the
// words say so and never advise removing it or call the file untouched, and nothing changes.
void JournalSideNames::unknownUserCases()
{
    const QString journal = jet::journalPathOf(m_dataFile);
    for (const bool sticky : {false, true}) {
        for (const bool pageTorn : {false, true}) {
            SCOPED_TRACE(testing::Message() << (sticky ? "a group folder with the sticky bit" : "a group folder without it")
                                            << (pageTorn ? ", a page torn" : ""));
            ASSERT_NO_FATAL_FAILURE(share(sticky ? 03770 : 02770, test::kKnownUser, 0664));
            QByteArray crash;
            QByteArray file;
            ASSERT_NO_FATAL_FAILURE(membersSaveKilledInCommit(test::kUnknownUser, pageTorn, crash, file));
            const QString said = as(test::kKnownUser, [&] {
                const records::ScanResult scan = records::Scan_Logger_Files(folder() + "/", 0.0, 200000.0);
                Release_Logger_Collections();
                QStringList rows;
                for (const records::RecordRow& row : scan.rows)
                    rows << row.cells[records::ColRecordNo];
                return rows.join(' ').toUtf8();
            });
            if (!sticky) {
                EXPECT_TRUE(said.contains(heading(jet::JournalNotice::RolledBack))) << said.toStdString();
                EXPECT_FALSE(QFile::exists(journal));
                EXPECT_EQ(as(test::kKnownUser, [&] { return listed(listedAndOpened(folder() + "/")).toUtf8(); }).section('\n', -1),
                          QStringLiteral("45000 45001 45002"));
                continue;
            }
            EXPECT_TRUE(said.contains(foreignJournalText(journal, jet::SideFileMaker::OwnerUnknown).section(QStringLiteral("\n\n"), 0, 0))
                        || said.contains(wordsOf(jet::ErrorKind::JournalForeignFileDamaged, jet::SideFileMaker::OwnerUnknown)))
                << said.toStdString();
            EXPECT_FALSE(said.contains(heading(jet::JournalNotice::RolledBack))) << said.toStdString();
            EXPECT_FALSE(said.contains(QStringLiteral("untouched"))) << said.toStdString();
            neverAdvisesRemoval(said.section(QStringLiteral("\n----\n"), 0, 0));
            EXPECT_EQ(readAll(journal), crash) << "nothing decided";
            EXPECT_EQ(readAll(m_dataFile), file);
            EXPECT_FALSE(QDir(folder() + "/Bad Files").exists());
            QFile::remove(journal);
        }
    }
}

// ---- second names: the user running the tests ----

// A second name of another file of the owner's at the marker's name: the save writes its marker
// as a new file, and the other file keeps every byte. At the journal's name: the save is refused
// before anything is written, the words say the journal has a second name, and the other file is
// as it was.
TEST_F(JournalSideNames, ASecondNameOfAnotherFileAtTheMarkersOrTheJournalsNameIsNeverWrittenThrough)
{
    const QString other = m_dir.path() + QStringLiteral("/other.bin");
    const QByteArray bytes(5000, '\x42');
    writeAll(other, bytes);
    const QString marker = jet::journalMarkPathOf(m_dataFile);
    const QString journal = jet::journalPathOf(m_dataFile);
    ASSERT_EQ(::link(QFile::encodeName(other).constData(), QFile::encodeName(marker).constData()), 0);
    ASSERT_EQ(saveButtonIssued(45003.0), -1);
    EXPECT_EQ(readAll(other), bytes) << "the marker is a new file, never written over another";
    ASSERT_EQ(::link(QFile::encodeName(other).constData(), QFile::encodeName(journal).constData()), 0);
    const QByteArray file = readAll(m_dataFile);
    const int before = int(m_prompts.messages().size());
    EXPECT_NE(saveButtonIssued(45004.0), -1);
    const QString told = toldSince(before);
    // Not called the journal: a second name of another file of the user's, whose removal loses nothing.
    EXPECT_TRUE(told.contains(foreignJournalRefusalText(journal, jet::SideFileMaker::MoreLinks).section(QStringLiteral("\n\n"), 0, 0)))
        << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("A second name of another file of yours"))) << told.toStdString();
    EXPECT_EQ(readAll(other), bytes);
    EXPECT_EQ(readAll(m_dataFile), file);
    ASSERT_TRUE(QFile::remove(journal));
    EXPECT_EQ(readAll(other), bytes);
}

// The owner's own crash journal, a page torn (the file needs it), with a second name elsewhere: it
// decides nothing, and stays as it is, in words that never advise removing it; without the second
// name it undoes the save. Its marker with a second name decides nothing either: with the seal
// wiped, only the marker's digest could vouch for the journal, and it is kept unplayed beside the
// file until the marker has one name again.
TEST_F(JournalSideNames, AJournalOrMarkerWithASecondNameDecidesNothing)
{
    const QString journal = jet::journalPathOf(m_dataFile);
    const QString marker = jet::journalMarkPathOf(m_dataFile);
    const QString elsewhere = m_dir.path() + QStringLiteral("/kept");
    saveKilledInCommit(3);
    const QByteArray crash = readAll(journal);
    ASSERT_NO_FATAL_FAILURE(tearAPageOf(crash));
    const QByteArray file = readAll(m_dataFile);
    ASSERT_EQ(::link(QFile::encodeName(journal).constData(), QFile::encodeName(elsewhere).constData()), 0);
    const QString told = listingSays();
    EXPECT_TRUE(told.contains(foreignJournalText(journal, jet::SideFileMaker::MoreLinks).section(QStringLiteral("\n\n"), 0, 0))
                || told.contains(wordsOf(jet::ErrorKind::JournalForeignFileDamaged, jet::SideFileMaker::MoreLinks, journal)))
        << told.toStdString();
    neverAdvisesRemoval(told);
    EXPECT_EQ(readAll(journal), crash);
    EXPECT_EQ(readAll(m_dataFile), file) << "nothing played back";
    ASSERT_TRUE(QFile::remove(elsewhere));

    // The seal wiped: the marker's digest alone names the journal.
    QByteArray unsealed = crash;
    unsealed.replace(jet::detail::kSealOffset, jet::detail::kSealSize, QByteArray(jet::detail::kSealSize, '\0'));
    placeJournal(unsealed);
    ASSERT_EQ(::link(QFile::encodeName(marker).constData(), QFile::encodeName(elsewhere).constData()), 0);
    const QString kept = listingSays();
    EXPECT_FALSE(kept.contains(heading(jet::JournalNotice::RolledBack))) << kept.toStdString();
    EXPECT_EQ(readAll(journal), unsealed) << "kept beside the file that needs it";
    EXPECT_EQ(readAll(m_dataFile), file);
    ASSERT_TRUE(QFile::remove(elsewhere));
    EXPECT_EQ(listedAndOpened(folder() + "/"), m_saved) << "its marker with one name again, the save is undone";
}

} // namespace
