// A crash journal is read from its first byte to its last: its header and its record count are
// the journal's like its records. A save cut short at a write that leaves the file unreadable as
// it lies (a page it was writing torn, as a power cut leaves it), then one bit of its journal's
// first header changed, or its count lowered by one; and a journal the program set aside brought
// back with its marker after one more save. Met by the program's own save (killed in a separate
// process), listing and open: no journal is deleted or set aside while the file needs it, none
// is played in part, and none is played after a later save.
#include "journal_recovery_fixture.h"

using namespace kalvix;
using namespace kalvix::multichannel;
using namespace kalvix::test::multi;

namespace {

class JournalToItsEnd : public JournalRecovery {
protected:
    // The crash state: the file (a page torn), its journal and marker.
    struct Crash {
        QByteArray file;
        QByteArray journal;
        QByteArray marker;
    };
    Crash crashTheFileNeeds(int write)
    {
        restore();
        saveKilledInCommit(write);
        Crash c;
        c.journal = readAll(jet::journalPathOf(m_dataFile));
        c.marker = readAll(jet::journalMarkPathOf(m_dataFile));
        tearAPageOf(c.journal);
        c.file = readAll(m_dataFile);
        return c;
    }
    // The crash state with this journal and this marker (none where empty) beside the file.
    void put(const Crash& c, const QByteArray& journal, const QByteArray& marker)
    {
        const QString mark = jet::journalMarkPathOf(m_dataFile);
        QFile::setPermissions(m_dataFile, QFile::permissions(m_dataFile) | QFile::WriteOwner);
        writeAll(m_dataFile, c.file);
        placeJournal(journal);
        QFile::remove(mark);
        if (!marker.isEmpty())
            writeAll(mark, marker);
        QDir(folder() + "/Bad Files").removeRecursively();
    }
    // The listing beside a damaged journal: never played in part. Either the journal stays as it
    // is beside the untouched file, or it was played whole (the file then reads whole, and
    // "undone" is said). Never set aside, never removed.
    void expectNeverLostNorPlayedInPart(const Crash& c, const QByteArray& damaged)
    {
        const QString told = listingSays();
        const QString journal = jet::journalPathOf(m_dataFile);
        EXPECT_TRUE(setAsideJournals().isEmpty()) << told.toStdString();
        if (QFile::exists(journal)) {
            EXPECT_EQ(readAll(journal), damaged) << "the journal stays as it is";
            EXPECT_EQ(readAll(m_dataFile), c.file) << "nothing played back";
            EXPECT_FALSE(told.contains(heading(jet::JournalNotice::RolledBack))) << told.toStdString();
            return;
        }
        EXPECT_TRUE(told.contains(heading(jet::JournalNotice::RolledBack))) << told.toStdString();
        EXPECT_EQ(soundness(), jet::Soundness::Sound) << "played whole, or not at all";
    }
};

// Every single bit of the first header's 28 bytes (magic, record count, nonce, original size,
// sector and page size) changed once, with the marker the crash left and without it.
TEST_F(JournalToItsEnd, NoBitOfTheHeaderLetsTheJournalGoWhileTheFileNeedsIt)
{
    const Crash crash = crashTheFileNeeds(3);
    for (const bool withMarker : {true, false}) {
        for (int bit = 0; bit < jet::detail::kJournalHeaderSize * 8; ++bit) {
            SCOPED_TRACE(testing::Message() << "bit " << bit << " of the header" << (withMarker ? "" : ", the marker removed"));
            QByteArray damaged = crash.journal;
            damaged[bit / 8] = char(damaged[bit / 8] ^ (1 << (bit % 8)));
            put(crash, damaged, withMarker ? crash.marker : QByteArray());
            expectNeverLostNorPlayedInPart(crash, damaged);
            if (HasFailure())
                return;
        }
    }
    // The journal as the crash left it undoes the save.
    put(crash, crash.journal, crash.marker);
    EXPECT_EQ(listedAndOpened(folder() + "/"), m_saved);
}

// The header counting one record fewer than the journal holds: the record past the count is the
// transaction's (its nonce, its checksum), so the journal is damaged, whatever vouches for it: the
// marker removed, or cut to the previous release's 4,096 bytes (the seal alone vouching then).
TEST_F(JournalToItsEnd, ARecordPastTheCountIsNeverLeftOut)
{
    const Crash crash = crashTheFileNeeds(3);
    const quint32 records = bigEndian32At(crash.journal, 8);
    ASSERT_GE(records, 2u);
    QByteArray lowered = crash.journal;
    putBigEndian32(lowered, 8, records - 1);
    for (const bool cutMarker : {false, true}) {
        SCOPED_TRACE(cutMarker ? "the marker cut to 4,096 bytes" : "the marker removed");
        put(crash, lowered, cutMarker ? crash.marker.left(int(jet::detail::kMarkReach)) : QByteArray());
        const QString told = listingSays();
        EXPECT_EQ(readAll(jet::journalPathOf(m_dataFile)), lowered) << "kept beside the file that needs it";
        EXPECT_EQ(readAll(m_dataFile), crash.file) << "nothing played back";
        EXPECT_FALSE(told.contains(heading(jet::JournalNotice::RolledBack))) << told.toStdString();
        EXPECT_TRUE(told.contains(wordsOf(jet::ErrorKind::JournalDamaged))) << told.toStdString();
        // What the user can do, and both paths under words that say which is which.
        EXPECT_TRUE(told.contains(QStringLiteral("restore the logger file from a backup"))) << told.toStdString();
        EXPECT_FALSE(told.contains(QStringLiteral("Copy the file alone"))) << told.toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral("Journal: ") + QDir::toNativeSeparators(jet::journalPathOf(m_dataFile))))
            << told.toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral("Logger file: ") + QDir::toNativeSeparators(m_dataFile))) << told.toStdString();
    }
    put(crash, crash.journal, crash.marker);
    EXPECT_EQ(listedAndOpened(folder() + "/"), m_saved) << "the whole journal undoes the save";
}

// A save killed before it touched the file; its journal, a bit of one of its pages changed, is set
// aside by the next listing (the file reads whole) and its marker removed. One save more; then a
// backup puts the journal and marker back as the crash left them: they name page 1 one commit
// before it, but that commit is not theirs (page 1 carries the later save's mark). Never played:
// the later save stays, and the words say the journal is an earlier save's, moved aside.
TEST_F(JournalToItsEnd, AJournalSetAsideAndBroughtBackAfterALaterSaveIsNeverPlayed)
{
    restore();
    saveKilledInCommit(0);
    const QString journal = jet::journalPathOf(m_dataFile);
    const QString marker = jet::journalMarkPathOf(m_dataFile);
    const QByteArray intact = readAll(journal);
    const QByteArray mark = readAll(marker);
    placeJournal(test::damagedJournal(intact, test::JournalDamage::SampledBitChanged));
    EXPECT_TRUE(listingSays().contains(heading(jet::JournalNotice::Unvouched)));
    EXPECT_FALSE(QFile::exists(journal));
    EXPECT_FALSE(QFile::exists(marker)) << "its marker goes with it";
    ASSERT_EQ(saveButtonIssued(45003.0), -1);
    QDir(folder() + "/Bad Files").removeRecursively();
    placeJournal(intact);
    writeAll(marker, mark);
    const QByteArray saved = readAll(m_dataFile);
    const QString told = listingSays();
    EXPECT_FALSE(told.contains(heading(jet::JournalNotice::RolledBack))) << told.toStdString();
    EXPECT_TRUE(told.contains(heading(jet::JournalNotice::EarlierSave))) << told.toStdString();
    EXPECT_EQ(readAll(m_dataFile), saved) << "nothing played back";
    std::set<double> four = m_saved;
    four.insert(45003.0);
    EXPECT_EQ(listedAndOpened(folder() + "/"), four);
}

} // namespace
