// A journal is played back only where what vouches for it covers every page it holds, and one
// nothing decides is decided by the file: met by the program's own save, listing and open in
// separate processes. Pages of an earlier journal spliced under a crash journal's header and
// marker, a stale journal whose seal fails beside a sound file, a crash journal whose seal does
// not read and whose marker is lost, and a journal changed after its judgement beside a file that
// needs it.
#include "journal_recovery_fixture.h"

#include "platform/jet/jet_cipher_pages.h"
#include "support/playable_journal.h"

#include <fcntl.h>
#include <optional>
#include <unistd.h>

using namespace kalvix;
using namespace kalvix::multichannel;
using namespace kalvix::test::multi;

namespace {

class JournalVouching : public JournalRecovery {
protected:
    void TearDown() override
    {
        jet::faults::setJournalJudgedHook({});
        JournalRecovery::TearDown();
    }
    // The journal of an earlier transaction on the file (three downloads), then two saves more.
    QByteArray earlierJournalThenTwoSaves()
    {
        const QByteArray earlier = test::playableJournalOf(m_dataFile, *currentFilePassword(11));
        EXPECT_EQ(saveButtonIssued(45003.0), -1);
        EXPECT_EQ(saveButtonIssued(45004.0), -1);
        return earlier;
    }
    // The data file as it was, nothing beside it.
    void putBack(const QByteArray& file)
    {
        for (const QString& f : {m_dataFile, jet::journalPathOf(m_dataFile), jet::journalMarkPathOf(m_dataFile)})
            QFile::remove(f);
        QDir(folder() + "/Bad Files").removeRecursively();
        writeAll(m_dataFile, file);
    }
    std::set<double> fiveSaved() const
    {
        std::set<double> five = m_saved;
        five.insert({45003.0, 45004.0});
        return five;
    }

    // A journal of this header (its first sector, seal included) over these records, their
    // checksums made anew with its nonce as the engine makes them: what anyone who can read the
    // journals can make, without the key.
    static QByteArray journalOf(const QByteArray& header, const QList<QByteArray>& records)
    {
        QByteArray j = header.left(int(bigEndian32At(header, 20)));
        putBigEndian32(j, 8, quint32(records.size()));
        for (QByteArray r : records) {
            quint32 sum = bigEndian32At(header, 12);
            for (int k = 4096 - 200; k > 0; k -= 200)
                sum += static_cast<unsigned char>(r[4 + k]);
            putBigEndian32(r, 4 + 4096, sum);
            j += r;
        }
        return j;
    }
    // The journal with the byte at `at` of its seal changed.
    static QByteArray sealChangedAt(QByteArray j, int at)
    {
        j[jet::detail::kSealOffset + at] = char(j[jet::detail::kSealOffset + at] ^ 0x10);
        return j;
    }
};

// A save cut short into a file of five downloads, before it wrote page 1, and after it wrote page 1
// with a page it was writing torn; its journal's header (with its seal) and marker kept over the
// pages of an earlier journal of the file, with or without its own page 1: the marker's digest no
// longer names that journal, and nothing else vouches for its pages, so it is never played back
// and nothing is undone. Beside a file that reads whole without it, it is set aside as one nothing
// vouches for; beside one that does not, it is left with the file, which is not opened, in words; put
// back, the crash journal recovers it.
TEST_F(JournalVouching, ACrashJournalsHeaderAndMarkerOverAnEarlierJournalsPagesAreNeverPlayedBack)
{
    const QByteArray earlier = earlierJournalThenTwoSaves();
    const QList<QByteArray> earlierRecords = journalRecordsOf(earlier);
    ASSERT_GE(earlierRecords.size(), 2);
    const QByteArray fiveDownloads = readAll(m_dataFile);
    const QString marker = jet::journalMarkPathOf(m_dataFile);
    for (const int write : {0, 1, 3}) {
        for (const bool ownPageOne : {false, true}) {
            SCOPED_TRACE(testing::Message() << "save killed before write " << write << (ownPageOne ? ", its own page 1 kept" : ""));
            putBack(fiveDownloads);
            saveKilledInCommit(write, 45600.0);
            const QByteArray crash = readAll(jet::journalPathOf(m_dataFile));
            const QByteArray crashMark = readAll(marker);
            ASSERT_EQ(bigEndian32At(journalRecordsOf(crash).front(), 0), 1u) << "every save saves page 1 first";
            if (write > 0) {
                ASSERT_NO_FATAL_FAILURE(tearAPageOf(crash));
            }
            QList<QByteArray> pages = earlierRecords;
            if (ownPageOne)
                pages.front() = journalRecordsOf(crash).front();
            const QByteArray spliced = journalOf(crash, pages);
            placeJournal(spliced);
            const QByteArray file = readAll(m_dataFile);
            const int before = int(m_prompts.messages().size());
            if (write == 0) {
                EXPECT_EQ(listedAndOpened(folder() + "/"), fiveSaved()) << toldSince(before).toStdString();
                EXPECT_TRUE(toldSince(before).contains(heading(jet::JournalNotice::Unvouched))) << toldSince(before).toStdString();
                EXPECT_FALSE(toldSince(before).contains(heading(jet::JournalNotice::RolledBack)));
                EXPECT_EQ(setAsideJournals().size(), 1);
                continue;
            }
            const QString told = listingSays();
            EXPECT_TRUE(told.contains(wordsOf(jet::ErrorKind::JournalSealFails))) << told.toStdString();
            EXPECT_FALSE(told.contains(heading(jet::JournalNotice::RolledBack))) << told.toStdString();
            EXPECT_EQ(readAll(m_dataFile), file) << "nothing played back";
            EXPECT_EQ(readAll(jet::journalPathOf(m_dataFile)), spliced) << "the journal stays beside the file";
            EXPECT_FALSE(QDir(folder() + "/Bad Files").exists());
            // The crash journal itself recovers the file: every download of it.
            placeJournal(crash);
            writeAll(marker, crashMark);
            EXPECT_EQ(listedAndOpened(folder() + "/"), fiveSaved());
            EXPECT_EQ(soundness(), jet::Soundness::Sound);
        }
    }
    EXPECT_FALSE(askedToDelete());
}

// An earlier save's journal beside a sound file (no save was cut short), one bit of its seal
// changed, or with another journal's seal, and no marker: the file reads whole without it, so it
// opens with every download, and the journal is set aside as one nothing vouches for (the words
// say the file was taken as it lies).
TEST_F(JournalVouching, AStaleJournalWhoseSealFailsBesideASoundFileIsSetAside)
{
    const QByteArray earlier = earlierJournalThenTwoSaves();
    const QByteArray another = test::playableJournalOf(m_dataFile, *currentFilePassword(11));
    QByteArray othersSeal = earlier;
    othersSeal.replace(jet::detail::kSealOffset, jet::detail::kSealSize, another.mid(jet::detail::kSealOffset, jet::detail::kSealSize));
    ASSERT_NE(othersSeal, earlier);
    const struct {
        const char* what;
        QByteArray journal;
    } cases[] = {
        {"one bit of its seal's code", sealChangedAt(earlier, 40)},
        {"one bit of its seal's mark", sealChangedAt(earlier, 24)},
        {"another journal's seal", othersSeal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder() + "/Bad Files").removeRecursively();
        placeJournal(c.journal);
        QFile::remove(jet::journalMarkPathOf(m_dataFile));
        const int before = int(m_prompts.messages().size());
        EXPECT_EQ(listedAndOpened(folder() + "/"), fiveSaved());
        EXPECT_TRUE(toldSince(before).contains(heading(jet::JournalNotice::Unvouched))) << toldSince(before).toStdString();
        ASSERT_EQ(setAsideJournals().size(), 1);
        EXPECT_EQ(readAll(folder() + "/Bad Files/" + setAsideJournals().front()), c.journal) << "kept aside as it was";
        EXPECT_EQ(soundness(), jet::Soundness::Sound);
    }
    EXPECT_FALSE(askedToDelete());
}

// A save killed after it wrote page 1 (and further in) with a page it was writing torn, its
// journal's seal made unreadable (its format damaged, or all of it zeroed) and its marker lost:
// the file does not read without the journal, so the journal is never set aside. Both are left as they are, the file is not opened,
// the words say so (of a journal whose seal is gone, as of an earlier release's), a save changes
// nothing; with its marker back, the listing recovers every download.
TEST_F(JournalVouching, ACrashJournalWhoseSealDoesNotReadWithItsMarkerLostIsNeverSetAside)
{
    const struct {
        const char* what;
        std::function<void(QByteArray&)> damage;
        jet::ErrorKind words;
    } cases[] = {
        {"its seal's format damaged", [](QByteArray& j) { j[jet::detail::kSealOffset + 2] = char(j[jet::detail::kSealOffset + 2] ^ 0x01); },
         jet::ErrorKind::JournalSealFails},
        {"its seal zeroed", [](QByteArray& j) { j.replace(jet::detail::kSealOffset, jet::detail::kSealSize, QByteArray(jet::detail::kSealSize, '\0')); },
         jet::ErrorKind::JournalUndecided},
    };
    const QString journal = jet::journalPathOf(m_dataFile);
    const QString marker = jet::journalMarkPathOf(m_dataFile);
    for (const int write : {1, 3}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "save killed before write " << write << ", " << c.what);
            restore();
            saveKilledInCommit(write);
            QByteArray damaged = readAll(journal);
            ASSERT_NO_FATAL_FAILURE(tearAPageOf(damaged));
            c.damage(damaged);
            placeJournal(damaged);
            const QByteArray mark = readAll(marker);
            ASSERT_TRUE(QFile::remove(marker));
            expectLeftWithTheFile(wordsOf(c.words), damaged);
            writeAll(marker, mark);
            EXPECT_EQ(listedAndOpened(folder() + "/"), m_saved);
            EXPECT_FALSE(QFile::exists(journal));
        }
    }
    EXPECT_FALSE(askedToDelete());
}

// A save killed after it wrote page 1, a page it was writing torn, so that the file does not read
// without its journal; then another program at the journal between its judgement and its
// playback: rewritten in place (its header zeroed), removed, or cut off. The bytes judged are
// played back whatever became of the journal's file, the words say what became of it, and every
// download opens from a sound file.
TEST_F(JournalVouching, AJournalChangedAfterItsJudgementBesideAFileThatNeedsItIsPlayedAsJudged)
{
    const struct {
        const char* what;
        std::function<void(const QString&)> change;
        std::optional<jet::JournalNotice> said;
    } cases[] = {
        {"rewritten in place",
         [](const QString& j) {
             const int fd = ::open(QFile::encodeName(j).constData(), O_WRONLY);
             ASSERT_GE(fd, 0);
             const QByteArray zeros(512, '\0');
             ASSERT_EQ(::pwrite(fd, zeros.constData(), size_t(zeros.size()), 0), zeros.size());
             ::close(fd);
         },
         std::nullopt},
        {"removed", [](const QString& j) { QFile::remove(j); }, jet::JournalNotice::RemovedAfterJudgement},
        {"cut off", [](const QString& j) { ASSERT_EQ(::truncate(QFile::encodeName(j).constData(), 0), 0); },
         jet::JournalNotice::CutAfterJudgement},
    };
    const QString journal = jet::journalPathOf(m_dataFile);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        restore();
        saveKilledInCommit(1);
        ASSERT_NO_FATAL_FAILURE(tearAPageOf(readAll(journal)));
        jet::faults::setJournalJudgedHook(c.change);
        const QString told = listingSays();
        jet::faults::setJournalJudgedHook({});
        EXPECT_TRUE(told.contains(heading(jet::JournalNotice::RolledBack))) << told.toStdString();
        if (c.said) {
            EXPECT_TRUE(told.contains(heading(*c.said))) << told.toStdString();
        }
        EXPECT_FALSE(QFile::exists(journal));
        EXPECT_EQ(listedAndOpened(folder() + "/"), m_saved);
        EXPECT_EQ(soundness(), jet::Soundness::Sound);
    }
}

} // namespace
