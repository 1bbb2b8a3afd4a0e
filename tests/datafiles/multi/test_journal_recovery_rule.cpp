// Crash recovery that survives a second crash and a lost marker, met by the program's own save,
// listing and open in separate processes: the journal's own page 1 decides whether it is the
// last save's; a journal that does not fit the file is never applied; the words never advise
// moving a journal away.
#include "datafiles/data_file_words.h"
#include "journal_recovery_fixture.h"

#include "datafiles/records/archive.h"
#include "datafiles/records/safe_move.h"
#include "platform/jet/jet_cipher_pages.h"
#include "platform/jet/jet_database.h"
#include "platform/jet/jet_file_layer.h"
#include "support/file_modes.h"
#include "support/other_processes.h"
#include "support/own_namespaces.h"
#include "support/playable_journal.h"

#include <QCryptographicHash>
#include <QElapsedTimer>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kalvix;
using namespace kalvix::multichannel;
using namespace kalvix::test::multi;

namespace {

class CrashRecovery : public JournalRecovery {
protected:
    // Run in a child process of its own (own_namespaces.h).
    void readOnlyCrashedFileCases();
    // In a child process, `work` (the program's listing, or a save) dies by SIGKILL before its
    // write number `write` into the data file: a recovery cut short. True when it was killed.
    bool killedAtWrite(int write, const std::function<void()>& work)
    {
        const QString name = QFileInfo(m_dataFile).fileName();
        return test::saveInKilledChild(
            [&] {
                int writes = 0;
                jet::faults::setDatabaseWriteHook([&](const QString& path, qint64) {
                    if (QFileInfo(path).fileName() == name && writes++ == write)
                        ::raise(SIGKILL);
                });
                work();
                return true;
            },
            0, -1, false);
    }
    // A marker naming this journal and page 1 as the file holds it now: what anyone who can read
    // the file can write.
    void forgeMarker(const QByteArray& journal)
    {
        ASSERT_EQ(jet::detail::writeJournalMark(jet::journalPathOf(m_dataFile), journal.left(28),
                                                jet::detail::firstPageStamp(readAll(m_dataFile)), true),
                  0);
    }
};

// A save killed in its commit (after it wrote page 1, and further in), then the recovery at the
// next listing, or the next save, killed in turn after it wrote page 1 back and at later writes:
// the listing after that finishes the rollback. Every download opens, the file is sound,
// nothing went to Bad Files and nobody was asked to delete the file.
TEST_F(CrashRecovery, ARecoveryCutShortIsFinishedByTheNextOpenOrSave)
{
    enum class By { Listing, Save };
    for (const By by : {By::Listing, By::Save}) {
        for (const int write : {1, 3}) {
            for (const int recoveryWrite : {1, 2, 4}) {
                SCOPED_TRACE(testing::Message() << (by == By::Listing ? "listing" : "save") << ", save killed before write "
                                                << write << ", recovery before write " << recoveryWrite);
                restore();
                saveKilledInCommit(write);
                const bool killed = killedAtWrite(recoveryWrite, [&] {
                    if (by == By::Listing)
                        records::Scan_Logger_Files(folder() + "/", 0.0, 200000.0);
                    else
                        saveButtonIssued(45600.0);
                });
                EXPECT_TRUE(killed || recoveryWrite > 2) << "the recovery ended first";
                const int before = int(m_prompts.messages().size());
                EXPECT_EQ(listedAndOpened(folder() + "/"), m_saved);
                EXPECT_EQ(soundness(), jet::Soundness::Sound);
                if (killed) {
                    EXPECT_TRUE(toldSince(before).contains(heading(jet::JournalNotice::RolledBack))) << toldSince(before).toStdString();
                }
                EXPECT_TRUE(setAsideJournals().isEmpty()) << setAsideJournals().join(", ").toStdString();
            }
        }
    }
    EXPECT_FALSE(askedToDelete());
}

// An I/O error at the commit's flush, and at the flush of the engine's own rollback after it:
// the save fails and says so, the journal is never set aside, and the next open (the save's own
// check of the file) rolls it back. Every download opens.
TEST_F(CrashRecovery, AnIoErrorAtTheCommitsFlushLeavesTheJournalForTheNextOpen)
{
    for (const int failingFlushes : {1, 2}) {
        SCOPED_TRACE(failingFlushes);
        restore();
        jet::faults::setDatabaseFlushFails(m_dataFile, failingFlushes);
        EXPECT_EQ(saveButtonIssued(45500.0), 0);
        jet::faults::setDatabaseFlushFails(QString(), 0);
        EXPECT_TRUE(setAsideJournals().isEmpty()) << setAsideJournals().join(", ").toStdString();
        EXPECT_EQ(listedAndOpened(folder() + "/"), m_saved);
        EXPECT_EQ(soundness(), jet::Soundness::Sound);
    }
    EXPECT_FALSE(askedToDelete());
}

// The crash journal moved away while one record is opened, then put back: the next listing
// rolls it back (the open in between decided nothing about a journal that was not there).
TEST_F(CrashRecovery, AJournalMovedAwayForOneOpenAndPutBackIsRolledBack)
{
    for (const int write : {0, 1}) {
        SCOPED_TRACE(write);
        restore();
        saveKilledInCommit(write);
        const QByteArray journal = readAll(jet::journalPathOf(m_dataFile));
        ASSERT_TRUE(QFile::remove(jet::journalPathOf(m_dataFile)));
        Open_Selected_dB(m_dataFile, 1);
        Release_Logger_Collections();
        placeJournal(journal);
        EXPECT_EQ(listedAndOpened(folder() + "/"), m_saved);
        EXPECT_TRUE(setAsideJournals().isEmpty());
    }
}

// The crash journal of a save, kept aside by hand, brought back after the file was recovered
// and saved into twice, with a marker of the previous format naming it: set aside, both later
// saves kept.
TEST_F(CrashRecovery, AStaleJournalWithAPreviousFormatMarkerIsSetAsideAfterTwoSaves)
{
    saveKilledInCommit(1);
    const QByteArray journal = readAll(jet::journalPathOf(m_dataFile));
    EXPECT_EQ(listedAndOpened(folder() + "/"), m_saved);
    ASSERT_EQ(saveButtonIssued(45501.0), -1);
    ASSERT_EQ(saveButtonIssued(45502.0), -1);
    placeJournal(journal);
    const QByteArray body = "kalvix-journal-mark 1\nname=" + QFileInfo(m_dataFile).fileName().toUtf8() + "\nheader="
                          + journal.mid(12, 16).toHex() + '\n';
    writeAll(jet::journalMarkPathOf(m_dataFile), body + "check=" + QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex() + '\n');
    const int before = int(m_prompts.messages().size());
    std::set<double> expected = m_saved;
    expected.insert({45501.0, 45502.0});
    EXPECT_EQ(listedAndOpened(folder() + "/"), expected);
    EXPECT_TRUE(toldSince(before).contains(heading(jet::JournalNotice::EarlierSave))) << toldSince(before).toStdString();
    EXPECT_EQ(setAsideJournals().size(), 1);
}

// Journals that do not fit the file, each with a marker naming page 1 as the file holds it now:
// another logger's journal cut to its header, this file's stale journal with its page size
// changed to 512 and to 65,536 bytes. None is applied (the file keeps its size and every
// download), each is called another file's, and nothing reads past a page.
TEST_F(CrashRecovery, AJournalThatDoesNotFitTheFileIsNeverAppliedWhateverItsMarker)
{
    ASSERT_EQ(saveButtonIssued(45100.0, QStringLiteral("21000001FFFF00")), -1);
    const QString password = *currentFilePassword(11);
    const QByteArray foreign = test::playableJournalOf(dataFileOf(buttonDownload(11, 10, QStringLiteral("21000001FFFF00"))), password);
    const QByteArray stale = test::playableJournalOf(m_dataFile, password);
    ASSERT_EQ(saveButtonIssued(45003.0), -1);
    std::set<double> listed = m_saved;
    listed.insert({45003.0, 45100.0});
    const auto withPageSize = [](QByteArray j, quint32 size) {
        putBigEndian32(j, 24, size);
        return j;
    };
    const struct {
        const char* what;
        QByteArray journal;
    } cases[] = {
        {"another logger's journal cut to its header", foreign.left(512)},
        {"this file's stale journal with 512-byte pages", withPageSize(stale, 512)},
        {"this file's stale journal with 65,536-byte pages", withPageSize(stale, 65536)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        placeJournal(c.journal);
        forgeMarker(c.journal);
        const qint64 size = QFileInfo(m_dataFile).size();
        const int before = int(m_prompts.messages().size());
        EXPECT_EQ(listedAndOpened(folder() + "/"), listed);
        EXPECT_EQ(QFileInfo(m_dataFile).size(), size);
        EXPECT_TRUE(toldSince(before).contains(heading(jet::JournalNotice::OtherFile))) << toldSince(before).toStdString();
        EXPECT_FALSE(QFile::exists(jet::journalPathOf(m_dataFile)));
    }
}

// A planted journal of 64 MiB, sector after sector of headers: the listing judges it in a
// moment (walked in full it held the listing for minutes), lists every download, sets it aside.
TEST_F(CrashRecovery, APlantedJournalIsJudgedInAMoment)
{
    QByteArray sector(512, '\0');
    sector.replace(0, 8, QByteArray("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8));
    putBigEndian32(sector, 16, quint32(QFileInfo(m_dataFile).size() / 4096));
    putBigEndian32(sector, 20, 512);
    putBigEndian32(sector, 24, 4096);
    placeJournal(sector.repeated(128 * 1024));
    QElapsedTimer timer;
    timer.start();
    const records::ScanResult scan = records::Scan_Logger_Files(folder() + "/", 0.0, 200000.0);
    EXPECT_LT(timer.elapsed(), 10000) << "a generous bound";
    EXPECT_EQ(scan.rows.size(), 3);
    EXPECT_FALSE(QFile::exists(jet::journalPathOf(m_dataFile)));
}

// Page 1's first 16 bytes (its salt) zeroed after a crash, as a torn first sector on flash
// media leaves it: the journal's copy of page 1 carries the salt, and the right password
// recovers every download; nothing is called damaged or a wrong password.
TEST_F(CrashRecovery, PageOneTornDownToItsSaltAfterACrashIsRecoveredWithTheRightPassword)
{
    for (const int write : {0, 1, 3}) {
        SCOPED_TRACE(write);
        restore();
        saveKilledInCommit(write);
        {
            QFile f(m_dataFile);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            f.write(QByteArray(16, '\0'));
        }
        EXPECT_EQ(listedAndOpened(folder() + "/"), m_saved);
        EXPECT_EQ(soundness(), jet::Soundness::Sound);
    }
    EXPECT_FALSE(askedToDelete());
}

// A crashed file this user may not write (read-only): Archive Files says so, names the file and
// changes nothing; made writable, the next listing recovers every download. Run by a user whom
// file modes bind (the superuser gives itself up for it: own_namespaces.h).
TEST_F(CrashRecovery, ACrashedFileThatCannotBeWrittenIsSaidSoAndALaterOpenRecovers)
{
    const QString why = test::withoutSuperuser({m_dir.path()}, [&] { readOnlyCrashedFileCases(); });
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
}

void CrashRecovery::readOnlyCrashedFileCases()
{
    saveKilledInCommit(1);
    const QByteArray journal = readAll(jet::journalPathOf(m_dataFile));
    ASSERT_EQ(::chmod(QFile::encodeName(m_dataFile).constData(), 0444), 0);
    const records::ArchiveReport report =
        records::Archive_Files(folder(), {{QFileInfo(m_dataFile).fileName(), QDate(), true}}, QDateTime::currentDateTime());
    EXPECT_TRUE(report.archived.isEmpty());
    jet::Error readOnly = jet::makeError(jet::ErrorKind::JournalReadOnly, QString());
    const QString words = journalFailureText(readOnly, m_dataFile);
    EXPECT_TRUE(report.failed.join('\n').contains(words)) << report.failed.join('\n').toStdString();
    EXPECT_FALSE(words.contains(QStringLiteral("Move the journal"))) << "never told to move it away";
    EXPECT_EQ(readAll(jet::journalPathOf(m_dataFile)), journal);
    ASSERT_EQ(::chmod(QFile::encodeName(m_dataFile).constData(), 0644), 0);
    EXPECT_EQ(listedAndOpened(folder() + "/"), m_saved);
}

// The delete question's new file: a damaged file whose journal cannot be judged (page 1 ruined,
// the journal of an earlier version holding no page 1) is moved to Bad Files with its journal
// beside it, said in the words, before the new file is made; the engine never removes it.
TEST_F(CrashRecovery, TheDeleteQuestionsNewFileNeverCostsTheOldFilesJournal)
{
    saveKilledInCommit(1);
    QByteArray journal = readAll(jet::journalPathOf(m_dataFile));
    // The journal without its page 1 record (the first).
    const quint32 records = jet::detail::bigEndian32(journal.constData() + 8);
    ASSERT_EQ(jet::detail::bigEndian32(journal.constData() + 512), 1u);
    journal.remove(512, 4104);
    putBigEndian32(journal, 8, records - 1);
    placeJournal(journal);
    QFile::remove(jet::journalMarkPathOf(m_dataFile));
    {
        QFile f(m_dataFile);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.write(QByteArray(4096, 'x'));
    }
    const int before = int(m_prompts.messages().size());
    EXPECT_EQ(saveButtonIssued(45700.0), -1);
    EXPECT_TRUE(askedToDelete());
    const QStringList aside = setAsideJournals();
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(toldSince(before).contains(QDir::toNativeSeparators(folder() + "/Bad Files/" + aside.front())))
        << toldSince(before).toStdString();
    EXPECT_EQ(readAll(folder() + "/Bad Files/" + aside.front()), journal) << "kept as it was";
    EXPECT_EQ(listedAndOpened(folder() + "/"), std::set<double>{45700.0});
}

// Open Record names a file that is damaged and a read that failed, with the file's path.
TEST_F(CrashRecovery, OpenRecordNamesAMalformedFileAndAReadError)
{
    const QString damagedWords = dataFileReadFailureText(jet::makeError(jet::ErrorKind::Damaged, QString()), m_dataFile);
    const QString readWords = dataFileReadFailureText(jet::makeError(jet::ErrorKind::Io, QString()), m_dataFile);
    bool readErrorTold = false;
    for (int reads = 0; reads < 12; ++reads) {
        jet::faults::setReadFailsFor(m_dataFile, reads);
        const int before = int(m_prompts.messages().size());
        const bool opened = Open_Selected_dB(m_dataFile, 1);
        jet::faults::setReadFailsFor(QString());
        Release_Logger_Collections();
        readErrorTold = readErrorTold || (!opened && toldSince(before).contains(readWords));
        EXPECT_FALSE(toldSince(before).contains(damagedWords)) << "a read error is no damage";

    }
    EXPECT_TRUE(readErrorTold);

    const QByteArray page1 = readAll(m_dataFile).left(4096);
    ASSERT_EQ(::chmod(QFile::encodeName(m_dataFile).constData(), 0644), 0);
    writeAll(m_dataFile, page1 + QByteArray(int(QFileInfo(m_backup).size()) - 4096, 'x'));
    const int before = int(m_prompts.messages().size());
    EXPECT_FALSE(Open_Selected_dB(m_dataFile, 1));
    EXPECT_TRUE(toldSince(before).contains(damagedWords)) << toldSince(before).toStdString();
}

// While another process saves into a file with a journal to judge, the listing says so as a
// notice (not an error), and leaves everything as it is.
TEST_F(CrashRecovery, TheListingTellsAFileInUseAsANotice)
{
    saveKilledInCommit(1);
    setDataFileLockWait(200);
    const test::LockHeldElsewhere otherSave(m_dataFile);
    ASSERT_TRUE(otherSave.held());
    const int before = int(m_prompts.messages().size());
    records::Scan_Logger_Files(folder() + "/", 0.0, 200000.0);
    bool told = false;
    for (const MessageRequest& m : m_prompts.messages().mid(before)) {
        told = told || (m.icon == PromptIcon::Information && m.text.contains(QDir::toNativeSeparators(m_dataFile)));
        EXPECT_FALSE(m.text.contains(QStringLiteral("Error reading logger file"))) << m.text.toStdString();
    }
    EXPECT_TRUE(told) << toldSince(before).toStdString();
    EXPECT_TRUE(QFile::exists(jet::journalPathOf(m_dataFile)));
}

// The words name a path whole, apostrophes and all: an obstacle at the journal's path of a file
// in "Bob's loggers".
TEST_F(CrashRecovery, TheWordsNameAPathWhole)
{
    const QString bobs = m_dir.path() + "/Bob's loggers";
    ASSERT_TRUE(QDir().mkpath(bobs));
    appConfig().Logger_File_Path = bobs;
    ASSERT_EQ(saveButtonIssued(45000.0), -1);
    const QString journal = jet::journalPathOf(dataFileOf(buttonDownload(11, 10)).replace(folder(), bobs));
    ASSERT_EQ(::mkfifo(QFile::encodeName(journal).constData(), 0600), 0);
    const int before = int(m_prompts.messages().size());
    EXPECT_EQ(saveButtonIssued(45001.0), 0);
    EXPECT_TRUE(toldSince(before).contains(QDir::toNativeSeparators(journal))) << toldSince(before).toStdString();
    QFile::remove(journal);
    appConfig().Logger_File_Path = m_dir.path() + "/Logger Files";
}

// The move to another folder (Archive, Bad Files) copies through a name of its own: a link
// standing there is never written through, and the file stays where it was.
TEST_F(CrashRecovery, AMoveToAnotherFolderNeverWritesThroughALinkAtItsCopysName)
{
    QTemporaryDir outside;
    const QString victim = outside.path() + "/victim";
    writeAll(victim, QByteArray("not to be touched"));
    const QString target = folder() + "/Archive/moved.SDB";
    ASSERT_TRUE(QDir().mkpath(folder() + "/Archive"));
    ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(target + ".partial").constData()), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder() + "/Archive").constData(), 0755), 0);
    const fileModes::FolderForMoves archive = fileModes::judgeFolderForMoves(folder() + "/Archive");
    ASSERT_TRUE(archive.fit());
    const records::SafeMoveResult r = records::Safe_Move_File(m_dataFile, *archive.held, "moved.SDB", true);
    EXPECT_FALSE(r.copied);
    EXPECT_EQ(readAll(victim), QByteArray("not to be touched"));
    EXPECT_TRUE(QFile::exists(m_dataFile));
    EXPECT_FALSE(QFile::exists(target));
}

} // namespace

namespace {

// A save killed in its commit after it wrote page 1 (and further in), a page it was writing torn
// so that the file does not read without the journal, then one field of the journal's seal
// changed, as a few damaged bytes on a disk or in a copy leave it. The journal is never set aside
// while the file does not read without it: with the marker beside it naming it as synced, the
// listing rolls it back, every download opens; with no marker, nothing vouches for it: the
// journal and the file stay as they are, the words say that the journal is damaged and what to
// do, a save changes nothing and asks no question; once the marker is back, the listing rolls it
// back.
TEST_F(CrashRecovery, AJournalWithADamagedSealIsNeverSetAsideWhileTheFileNeedsIt)
{
    constexpr int kSeal = jet::detail::kSealOffset + 8;   // past the seal's format
    const struct Field {
        const char* name;
        int at;
    } fields[] = {{"salt", kSeal}, {"mark", kSeal + 16}, {"counter", kSeal + 20}, {"code", kSeal + 24 + 7}};
    const QString journal = jet::journalPathOf(m_dataFile);
    const QString marker = jet::journalMarkPathOf(m_dataFile);
    const QString sealWords =
        journalFailureText(jet::makeError(jet::ErrorKind::JournalSealFails, QString()), QString()).section(QStringLiteral("\n\n"), 0, 0);
    for (const int write : {1, 3}) {
        for (const Field& field : fields) {
            for (const bool withMarker : {true, false}) {
                SCOPED_TRACE(testing::Message() << "save killed before write " << write << ", seal's " << field.name
                                                << (withMarker ? ", with" : ", without") << " the marker");
                restore();
                saveKilledInCommit(write);
                QByteArray damaged = readAll(journal);
                ASSERT_NO_FATAL_FAILURE(tearAPageOf(damaged));
                damaged[field.at] = char(damaged[field.at] ^ 0x21);
                placeJournal(damaged);
                const QByteArray mark = readAll(marker);
                ASSERT_FALSE(mark.isEmpty());
                if (!withMarker) {
                    ASSERT_TRUE(QFile::remove(marker));
                }
                const int before = int(m_prompts.messages().size());
                if (withMarker) {
                    EXPECT_EQ(listedAndOpened(folder() + "/"), m_saved);
                    EXPECT_TRUE(toldSince(before).contains(heading(jet::JournalNotice::RolledBack))) << toldSince(before).toStdString();
                    EXPECT_EQ(soundness(), jet::Soundness::Sound);
                    EXPECT_FALSE(QFile::exists(journal));
                    EXPECT_TRUE(setAsideJournals().isEmpty()) << setAsideJournals().join(", ").toStdString();
                    continue;
                }
                expectLeftWithTheFile(sealWords, damaged);
                // Its marker put back decides.
                writeAll(marker, mark);
                EXPECT_EQ(listedAndOpened(folder() + "/"), m_saved);
                EXPECT_FALSE(QFile::exists(journal));
            }
        }
    }
    EXPECT_FALSE(askedToDelete());
}

} // namespace
