// A journal is played back whole or not at all: a save cut short whose journal then lost a byte,
// was cut short itself or had a bit changed, with and without its marker, and the previous
// release's crash journal with one such fault, met by the program's own save, listing and open in
// separate processes. Nothing of such a journal is played, "undone" is never said, and the
// download the save was making is saved again afterwards.
#include "journal_recovery_fixture.h"

#include "support/playable_journal.h"

using namespace kalvix;
using namespace kalvix::multichannel;
using namespace kalvix::test::multi;

namespace {

class JournalWhole : public JournalRecovery {
protected:
    // What the listing did with the damaged journal now beside the file: never played any of it.
    // Beside a file that reads whole as it lies, it is set aside in words that say the file is
    // taken as it lies; beside one that does not, it stays, with the file untouched and not
    // opened, in the words of a damaged journal. True when it stayed.
    bool expectNeverPlayed(const QByteArray& damaged)
    {
        const QString journal = jet::journalPathOf(m_dataFile);
        const QByteArray file = readAll(m_dataFile);
        const QString told = listingSays();
        EXPECT_FALSE(told.contains(heading(jet::JournalNotice::RolledBack))) << told.toStdString();
        if (!QFile::exists(journal)) {
            EXPECT_TRUE(told.contains(heading(jet::JournalNotice::Unvouched))) << told.toStdString();
            EXPECT_EQ(readAll(m_dataFile), file) << "nothing played back";
            EXPECT_EQ(soundness(), jet::Soundness::Sound);
            return false;
        }
        EXPECT_TRUE(told.contains(wordsOf(jet::ErrorKind::JournalDamaged))) << told.toStdString();
        EXPECT_EQ(readAll(journal), damaged) << "the journal stays as it is";
        EXPECT_EQ(readAll(m_dataFile), file) << "nothing played back";
        EXPECT_FALSE(QDir(folder() + "/Bad Files").exists());
        // A save beside it changes nothing, and says why.
        const int before = int(m_prompts.messages().size());
        EXPECT_NE(saveButtonIssued(45700.0), -1);
        EXPECT_TRUE(toldSince(before).contains(wordsOf(jet::ErrorKind::JournalDamaged))) << toldSince(before).toStdString();
        EXPECT_EQ(readAll(m_dataFile), file) << "nothing saved";
        return true;
    }
    // The download the cut-short save was making, saved again: every download opens.
    void expectSavedAgain(double issued, std::set<double> stored)
    {
        const int before = int(m_prompts.messages().size());
        ASSERT_EQ(saveButtonIssued(issued), -1) << toldSince(before).toStdString();
        stored.insert(issued);
        EXPECT_EQ(listedAndOpened(folder() + "/"), stored);
        EXPECT_EQ(soundness(), jet::Soundness::Sound);
        EXPECT_FALSE(askedToDelete());
    }
};

// A save killed before its first write into the file, and after page 1 and further in (with a
// page it was writing torn, as a power cut leaves it, the file no longer reads without its
// journal); its journal then damaged, its marker kept or lost. Where the journal stays beside the
// file, the intact journal and marker put back undo the save; the download is saved again
// afterwards. Each crash state is made once, by one killed save, and put back for every damage.
TEST_F(JournalWhole, ACrashJournalThatDoesNotReadWholeIsNeverPlayedInPart)
{
    const QString journal = jet::journalPathOf(m_dataFile);
    const QString marker = jet::journalMarkPathOf(m_dataFile);
    for (const int write : {0, 1, 3}) {
        restore();
        saveKilledInCommit(write);
        const QByteArray killed = readAll(m_dataFile);
        const QFile::Permissions killedMode = QFile::permissions(m_dataFile);
        const QByteArray crash = readAll(journal);
        const QByteArray mark = readAll(marker);
        const QFile::Permissions journalMode = QFile::permissions(journal);
        const QFile::Permissions markMode = QFile::permissions(marker);
        for (const bool pageTorn : {false, true}) {
            if (pageTorn && write == 0)
                continue;
            for (const test::JournalDamage damage : test::kEveryJournalDamage) {
                for (const bool withMarker : {true, false}) {
                    SCOPED_TRACE(testing::Message() << "save killed before write " << write << (pageTorn ? ", a page torn" : "")
                                                    << ", " << test::journalDamageName(damage)
                                                    << (withMarker ? "" : ", its marker lost"));
                    restore();
                    ASSERT_TRUE(QFile::setPermissions(m_dataFile, QFile::permissions(m_dataFile) | QFile::WriteOwner));
                    ASSERT_NO_FATAL_FAILURE(writeAll(m_dataFile, killed));
                    ASSERT_TRUE(QFile::setPermissions(m_dataFile, killedMode));
                    ASSERT_NO_FATAL_FAILURE(writeAll(marker, mark));
                    ASSERT_TRUE(QFile::setPermissions(marker, markMode));
                    if (pageTorn) {
                        ASSERT_NO_FATAL_FAILURE(tearAPageOf(crash));
                    }
                    const QByteArray damaged = test::damagedJournal(crash, damage);
                    ASSERT_NE(damaged, crash);
                    placeJournal(damaged);
                    ASSERT_TRUE(QFile::setPermissions(journal, journalMode));
                    if (!withMarker) {
                        ASSERT_TRUE(QFile::remove(marker));
                    }
                    EXPECT_EQ(expectNeverPlayed(damaged), pageTorn) << "kept only where the file needs it";
                    if (pageTorn) {
                        placeJournal(crash);
                        writeAll(marker, mark);
                        EXPECT_EQ(listedAndOpened(folder() + "/"), m_saved) << "the intact journal undoes the save";
                    }
                    expectSavedAgain(45500.0, m_saved);
                }
            }
        }
    }
}

// The previous release's crash states (recorded from it: tests/fixtures/previous-release), with
// their own marker, the journal damaged: one fault is never played in part either. Where the
// journal stays, the recorded state put back is recovered; the save after it stores its download.
TEST_F(JournalWhole, ThePreviousReleasesCrashJournalWithOneFaultIsNeverPlayedInPart)
{
    const QDir fixtures(QStringLiteral(KALVIX_TEST_FIXTURES "/previous-release"));
    const std::set<double> recorded{45990.0, 45991.0, 45992.0};
    const QString journal = jet::journalPathOf(m_dataFile);
    for (const int write : {1, 2}) {
        const QString state = fixtures.filePath(QStringLiteral("multi-channel-write-%1").arg(write));
        for (const test::JournalDamage damage : test::kEveryJournalDamage) {
            SCOPED_TRACE(testing::Message() << "recorded state of write " << write << ", " << test::journalDamageName(damage));
            const auto putRecorded = [&] {
                ASSERT_EQ(readAll(state + "/password.txt"), currentFilePassword(11)->toUtf8());
                for (const QString& f : {m_dataFile, journal, jet::journalMarkPathOf(m_dataFile)}) {
                    QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner);
                    QFile::remove(f);
                    ASSERT_TRUE(QFile::copy(state + "/" + QFileInfo(f).fileName(), f)) << f.toStdString();
                    QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner);
                }
                QDir(folder() + "/Bad Files").removeRecursively();
            };
            ASSERT_NO_FATAL_FAILURE(putRecorded());
            const QByteArray damaged = test::damagedJournal(readAll(journal), damage);
            placeJournal(damaged);
            if (expectNeverPlayed(damaged)) {
                ASSERT_NO_FATAL_FAILURE(putRecorded());
                EXPECT_EQ(listedAndOpened(folder() + "/"), recorded) << "the recorded journal undoes the save";
            }
            expectSavedAgain(45999.0, recorded);
        }
    }
}

// A save killed after it wrote page 1, a page it was writing torn (the file does not read without
// its journal), and its journal replaced by an earlier save's: the next save meets a journal that
// is not the last save's beside a damaged file. Its own opens, on helper threads, take its hold as
// their own: it never waits for itself nor says the file is in use, and goes to the damaged file's
// question (the journal goes with the file).
TEST_F(JournalWhole, ASaveBesideAnEarlierSavesJournalNeverWaitsForItself)
{
    const QByteArray earlier = test::playableJournalOf(m_dataFile, *currentFilePassword(11));
    ASSERT_EQ(saveButtonIssued(45003.0), -1);
    restore();
    saveKilledInCommit(1);
    ASSERT_NO_FATAL_FAILURE(tearAPageOf(readAll(jet::journalPathOf(m_dataFile))));
    placeJournal(earlier);
    const int before = int(m_prompts.messages().size());
    saveButtonIssued(45700.0);
    const QString told = toldSince(before);
    EXPECT_FALSE(told.contains(QStringLiteral("already in use"))) << told.toStdString();
    EXPECT_FALSE(told.contains(heading(jet::JournalNotice::RolledBack))) << told.toStdString();
    EXPECT_TRUE(askedToDelete()) << told.toStdString();
}

} // namespace
