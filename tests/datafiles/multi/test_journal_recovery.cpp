// A save cut short, and journals that are not the file's last save's, as the program's own
// save, listing, open and archive meet them: in the folder where it happened, in a copy of it
// elsewhere, with another process holding the file, and with a writer that takes no lock file.
#include "datafiles/data_file_words.h"
#include "journal_recovery_fixture.h"

#include "datafiles/multichannel/multi_open.h"
#include "datafiles/multichannel/multi_save.h"
#include "datafiles/records/archive.h"
#include "datafiles/records/record_scan.h"
#include "datafiles/safe_update.h"
#include "platform/jet/jet_database.h"
#include "platform/jet/jet_faults.h"
#include "platform/jet/jet_cipher_pages.h"
#include "platform/jet/jet_file_layer.h"
#include "platform/jet/jet_file_lock.h"
#include "platform/jet/jet_journal.h"
#include "shell/strings.h"
#include "support/other_processes.h"
#include "support/playable_journal.h"
#include "support/save_kill.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>

#include <csignal>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kalvix;
using namespace kalvix::multichannel;
using namespace kalvix::test::multi;

namespace {

// Killed before its first write into the file, after page 1 and further in: wherever the folder
// comes back (where it lies, copied whole elsewhere with new inodes, copied without its hidden
// files so the journal comes without its marker, the journal alone rewritten as on a disk
// mounted under another device), every download lists and opens, the user is told the
// unfinished save was undone, and nothing goes to Bad Files.
TEST_F(JournalRecovery, ASaveCutShortOpensWhereverTheFolderComesBack)
{
    enum class Place { WhereItLies, FolderCopied, HiddenFilesLeftOut, JournalRewritten };
    for (const int write : {0, 1, 3}) {
        for (const Place place : {Place::WhereItLies, Place::FolderCopied, Place::HiddenFilesLeftOut, Place::JournalRewritten}) {
            SCOPED_TRACE(testing::Message() << "killed before data write " << write << ", place " << int(place));
            restore();
            saveKilledInCommit(write);
            QString listFolder = folder();
            QTemporaryDir elsewhere;
            if (place == Place::FolderCopied || place == Place::HiddenFilesLeftOut) {
                // Copied whole, or by a tool that leaves out hidden files (the marker, the lock).
                listFolder = elsewhere.path() + "/Logger Files";
                ASSERT_TRUE(QDir().mkpath(listFolder));
                QDirIterator it(folder(), place == Place::FolderCopied ? QDir::Files | QDir::Hidden : QDir::Files);
                while (it.hasNext()) {
                    it.next();
                    ASSERT_TRUE(QFile::copy(it.filePath(), listFolder + "/" + it.fileName()));
                }
                ASSERT_TRUE(QFile::exists(jet::journalPathOf(listFolder + "/" + QFileInfo(m_dataFile).fileName())));
                appConfig().Logger_File_Path = listFolder;
            } else if (place == Place::JournalRewritten) {
                QFile j(jet::journalPathOf(m_dataFile));
                ASSERT_TRUE(j.open(QIODevice::ReadOnly));
                const QByteArray bytes = j.readAll();
                j.close();
                ASSERT_TRUE(QFile::remove(j.fileName()));
                ASSERT_TRUE(j.open(QIODevice::WriteOnly));
                j.write(bytes);
            }
            const int before = int(m_prompts.messages().size());
            EXPECT_EQ(listedAndOpened(listFolder), m_saved);
            EXPECT_TRUE(toldSince(before).contains(heading(jet::JournalNotice::RolledBack))) << toldSince(before).toStdString();
            EXPECT_FALSE(QFileInfo::exists(listFolder + "/Bad Files"));
            // And the next save there goes through.
            EXPECT_EQ(saveButtonIssued(45600.0), -1);
            appConfig().Logger_File_Path = m_dir.path() + "/Logger Files";
        }
    }
    EXPECT_FALSE(askedToDelete());
}

// Another logger's journal (same password), with and without a marker naming this file, and an
// earlier save's journal of this file without its marker: never applied, whether the save or the
// listing meets it, and while another process holds the file the listing leaves it as it is.
TEST_F(JournalRecovery, AJournalOfAnotherFileOrAnEarlierSaveIsNeverApplied)
{
    ASSERT_EQ(saveButtonIssued(45100.0, QStringLiteral("21000001FFFF00")), -1);
    const QString otherFile = dataFileOf(buttonDownload(11, 10, QStringLiteral("21000001FFFF00")));
    const QString password = *currentFilePassword(11);
    const QByteArray foreign = test::playableJournalOf(otherFile, password);
    const QByteArray stale = test::playableJournalOf(m_dataFile, password);
    ASSERT_EQ(saveButtonIssued(45003.0), -1);
    // The listing finds this logger's downloads and the other logger's one.
    std::set<double> listed = m_saved;
    listed.insert({45003.0, 45100.0});
    const auto forgeMarker = [&] {
        QFile f(m_dataFile);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        ASSERT_EQ(jet::detail::writeJournalMark(jet::journalPathOf(m_dataFile), foreign.left(28),
                                                jet::detail::firstPageStamp(f.read(4096)), true),
                  0);
    };
    struct Case {
        const char* what;
        QByteArray journal;
        bool marker;
        jet::JournalVerdict verdict;
    } cases[] = {
        {"another logger's journal", foreign, false, jet::JournalVerdict::OtherFile},
        {"another logger's journal with a marker naming this file", foreign, true, jet::JournalVerdict::OtherFile},
        {"an earlier save's journal without its marker", stale, false, jet::JournalVerdict::EarlierSave},
    };
    setDataFileLockWait(200);
    for (const Case& c : cases) {
        for (const bool lockHeld : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.what << (lockHeld ? ", lock held elsewhere" : ""));
            QFile j(jet::journalPathOf(m_dataFile));
            ASSERT_TRUE(j.open(QIODevice::WriteOnly));
            j.write(c.journal);
            j.close();
            if (c.marker)
                forgeMarker();
            const int before = int(m_prompts.messages().size());
            if (lockHeld) {
                const test::LockHeldElsewhere otherSave(m_dataFile);
                ASSERT_TRUE(otherSave.held());
                const records::ScanResult scan = records::Scan_Logger_Files(folder() + "/", 0.0, 200000.0);
                EXPECT_TRUE(scan.movedToBadFiles.isEmpty());
                EXPECT_TRUE(QFile::exists(jet::journalPathOf(m_dataFile))) << "nothing decided without the lock";
                continue;
            }
            EXPECT_EQ(listedAndOpened(folder() + "/"), listed);
            EXPECT_TRUE(toldSince(before).contains(heading(jet::noticeOf(c.verdict)))) << toldSince(before).toStdString();
            EXPECT_FALSE(QFile::exists(jet::journalPathOf(m_dataFile)));
        }
    }
    // Met by a save: set aside unapplied, and the save goes through.
    QFile j(jet::journalPathOf(m_dataFile));
    ASSERT_TRUE(j.open(QIODevice::WriteOnly));
    j.write(foreign);
    j.close();
    const int before = int(m_prompts.messages().size());
    EXPECT_EQ(saveButtonIssued(45004.0), -1);
    EXPECT_TRUE(toldSince(before).contains(heading(jet::JournalNotice::OtherFile)));
    EXPECT_FALSE(askedToDelete());
    const QStringList setAside = QDir(folder() + "/Bad Files").entryList({"*-journal*"}, QDir::Files | QDir::Hidden);
    EXPECT_EQ(setAside.size(), 4) << setAside.join(", ").toStdString();
}

// A journal put back beside a sound file just as the listing comes to it: the listing judges it
// (an earlier save's, set aside) and lists the file; nothing is moved to Bad Files.
TEST_F(JournalRecovery, AJournalPutBackDuringTheListingDoesNotSendASoundFileToBadFiles)
{
    const QByteArray stale = test::playableJournalOf(m_dataFile, *currentFilePassword(11));
    ASSERT_EQ(saveButtonIssued(45003.0), -1);
    records::ScanObserver observer;
    observer.fileName = [&](const QString&, const QString& name) {
        if (folder() + "/" + name == m_dataFile) {
            QFile j(jet::journalPathOf(m_dataFile));
            ASSERT_TRUE(j.open(QIODevice::WriteOnly));
            j.write(stale);
        }
    };
    const records::ScanResult scan = records::Scan_Logger_Files(folder() + "/", 0.0, 200000.0, observer);
    EXPECT_TRUE(scan.movedToBadFiles.isEmpty());
    EXPECT_EQ(scan.rows.size(), 4);
    EXPECT_TRUE(QFile::exists(m_dataFile));
    EXPECT_FALSE(QFile::exists(jet::journalPathOf(m_dataFile)));
}

// Archive Files on a file a save left mid-commit: the unfinished save is undone first, so the
// archived copy holds every download and no journal stays behind in the data folder.
TEST_F(JournalRecovery, ArchiveFilesMakesACrashedFileWholeFirst)
{
    saveKilledInCommit(1);
    const QString name = QFileInfo(m_dataFile).fileName();
    const QDateTime now = QDateTime::currentDateTime();
    const records::ArchiveReport report = records::Archive_Files(folder(), {{name, QDate(), true}}, now);
    ASSERT_EQ(report.archived.size(), 1) << report.failed.join(", ").toStdString();
    EXPECT_FALSE(QFile::exists(m_dataFile));
    EXPECT_FALSE(QFile::exists(jet::journalPathOf(m_dataFile)));
    EXPECT_FALSE(QFile::exists(jet::journalMarkPathOf(m_dataFile)));
    jet::Error e;
    auto db = jet::Database::open(report.archived.front(), *currentFilePassword(11), jet::OpenMode::ReadOnly, e);
    ASSERT_TRUE(db) << e.description.toStdString();
    EXPECT_TRUE(db->integrityCheck());
    EXPECT_EQ(db->recordCount(QStringLiteral("Logger_Table")), 3);
}

// A writer that takes no lock file (another computer on a share that passes no flock on) keeps
// its journal: the save finds the file held, says another program holds it, and the other
// writer's commit goes through.
TEST_F(JournalRecovery, AWriterWithoutTheLockFileKeepsItsJournal)
{
    std::unique_ptr<jet::Database> writer;
    test::PausedElsewhere otherWriter(
        [&] {
            jet::Error e;
            writer = jet::Database::open(m_dataFile, *currentFilePassword(11), jet::OpenMode::ReadWrite, e);
            if (!writer || !writer->makeCommitsDurable() || !writer->begin())
                return false;
            auto rs = writer->openTable(QStringLiteral("Logger_Table"));
            return rs && rs->moveFirst() && rs->deleteCurrent();
        },
        [&] { return writer->commit(); });
    ASSERT_TRUE(otherWriter.ready());
    ASSERT_TRUE(QFile::exists(jet::journalPathOf(m_dataFile)));
    const int before = int(m_prompts.messages().size());
    EXPECT_EQ(saveButtonIssued(45003.0), 0);
    EXPECT_TRUE(QFile::exists(jet::journalPathOf(m_dataFile))) << "the other writer's journal is kept";
    SafeUpdateResult held;
    held.failure = SafeUpdateFailure::Busy;
    held.heldByAnotherConnection = true;
    EXPECT_TRUE(toldSince(before).contains(saveSurroundingsText(held))) << toldSince(before).toStdString();
    EXPECT_FALSE(askedToDelete());
    EXPECT_TRUE(otherWriter.finish()) << "the other writer's commit goes through";
    EXPECT_EQ(saveButtonIssued(45003.0), -1);
}

// Links in the data folder lead nowhere: "Bad Files" and "Temp" as links to a folder elsewhere,
// a data file's name linking to a file elsewhere. Nothing is moved there, taken from there, or
// has its permissions changed there.
TEST_F(JournalRecovery, NothingIsFollowedThroughALinkInTheDataFolder)
{
    QTemporaryDir outside;
    const auto link = [](const QString& target, const QString& at) {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
    };
    // A journal of another logger's file must be set aside, but "Bad Files" leads elsewhere.
    ASSERT_EQ(saveButtonIssued(45100.0, QStringLiteral("21000001FFFF00")), -1);
    const QByteArray foreign = test::playableJournalOf(dataFileOf(buttonDownload(11, 10, QStringLiteral("21000001FFFF00"))),
                                                       *currentFilePassword(11));
    QDir(folder() + "/Bad Files").removeRecursively();
    link(outside.path(), folder() + "/Bad Files");
    QFile j(jet::journalPathOf(m_dataFile));
    ASSERT_TRUE(j.open(QIODevice::WriteOnly));
    j.write(foreign);
    j.close();
    const int before = int(m_prompts.messages().size());
    EXPECT_EQ(saveButtonIssued(45003.0), 0);
    EXPECT_TRUE(toldSince(before).contains(journalInTheWayText(jet::journalPathOf(m_dataFile)))) << toldSince(before).toStdString();
    EXPECT_TRUE(QDir(outside.path()).isEmpty()) << "nothing went through the link";
    ASSERT_TRUE(QFile::remove(jet::journalPathOf(m_dataFile)));

    // "Temp" leads elsewhere, where a data file lies: the save neither takes nor moves it.
    QFile::remove(folder() + "/Bad Files");
    QDir(folder() + "/Temp").removeRecursively();
    const QString elsewhere = outside.path() + "/" + QFileInfo(m_dataFile).fileName();
    ASSERT_TRUE(QFile::copy(m_backup, elsewhere));
    link(outside.path(), folder() + "/Temp");
    EXPECT_EQ(saveButtonIssued(45003.0), -1);
    EXPECT_TRUE(QFile::exists(elsewhere));
    EXPECT_FALSE(QFileInfo::exists(folder() + "/Bad Files/" + QFileInfo(m_dataFile).fileName()));

    // A data file's name linking to a read-only file elsewhere: listing the folder changes no
    // permission there.
    const QString target = outside.path() + "/target.sdb";
    ASSERT_TRUE(QFile::copy(m_backup, target));
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0444), 0);
    link(target, folder() + "/V6_QM21T_21000001LINKED.SDB");
    records::Scan_Logger_Files(folder() + "/", 0.0, 200000.0);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
}

// "Damaged" means damage: a read that fails at any point of the check (a disk error) leaves the
// file Unknown, never Damaged, and the leftover recovery then keeps the data file and the
// leftover both; a file whose page is overwritten with rubbish is Damaged.
TEST_F(JournalRecovery, DamageMeansDamageNotAReadError)
{
    const QString password = *currentFilePassword(11);
    for (int reads = 0; reads < 40; ++reads) {
        SCOPED_TRACE(reads);
        jet::faults::setReadFailsFor(m_dataFile, reads);
        EXPECT_NE(dataFileSoundness(m_dataFile, password), FileSoundness::Damaged);
        jet::faults::setReadFailsFor(QString());
    }
    EXPECT_EQ(dataFileSoundness(m_dataFile, password), FileSoundness::Sound);

    ASSERT_EQ(saveButtonIssued(45003.0), -1);
    const QString leftover = folder() + "/." + QFileInfo(m_dataFile).fileName() + ".4242.new";
    ASSERT_TRUE(QFile::copy(m_backup, leftover));
    for (int reads : {0, 3, 8}) {
        SCOPED_TRACE(reads);
        jet::faults::setReadFailsFor(m_dataFile, reads);
        recoverLeftovers(m_dataFile, QString(), password, folder() + "/Bad Files");
        jet::faults::setReadFailsFor(QString());
        EXPECT_TRUE(QFile::exists(leftover)) << "kept for a later save";
        jet::Error e;
        auto db = jet::Database::open(m_dataFile, password, jet::OpenMode::ReadOnly, e);
        ASSERT_TRUE(db);
        EXPECT_EQ(db->recordCount(QStringLiteral("Logger_Table")), 4) << "the data file was not swapped for the leftover";
    }

    // Real damage: a page in the middle overwritten.
    {
        QFile f(m_dataFile);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(2 * 4096));
        f.write(QByteArray(4096, 'x'));
    }
    EXPECT_EQ(dataFileSoundness(m_dataFile, password), FileSoundness::Damaged);
}

// No box waits for the user while the file's lock is held: another process saves into the same
// file while this one's "Data Saved" box, and its failure box, are up.
class AnswersWithASaveElsewhere final : public PromptService {
public:
    AnswersWithASaveElsewhere(std::function<bool()> saveElsewhere, QString whenText)
        : m_save(std::move(saveElsewhere)), m_when(std::move(whenText)), m_owner(::getpid())
    {
        setPromptService(this);
    }
    ~AnswersWithASaveElsewhere() override { setPromptService(nullptr); }
    PromptResult message(const MessageRequest& r) override
    {
        // Only this process answers so; the other process's own boxes are just closed.
        if (::getpid() == m_owner && r.text.contains(m_when)) {
            EXPECT_FALSE(test::saveInKilledChild(m_save, 0, -1)) << "the other process's save ended by itself";
            ++m_shown;
        }
        return PromptResult::Ok;
    }
    std::optional<QString> input(const InputRequest&) override { return std::nullopt; }
    int shown() const { return m_shown; }

private:
    std::function<bool()> m_save;
    QString m_when;
    pid_t m_owner;
    int m_shown = 0;
};

TEST_F(JournalRecovery, AnotherProcessSavesWhileThisOneShowsItsBoxes)
{
    setDataFileLockWait(1000);
    double next = 45700.0;
    const auto saveElsewhere = [&]() -> bool {
        jet::faults::setWriteBudget(-1);
        return saveButtonIssued(next + 1000.0) == -1;
    };
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "failure box" : "Data Saved box");
        const QString when = failing ? resText(1137) : resText(862);
        {
            AnswersWithASaveElsewhere answers(saveElsewhere, when);
            if (failing) {
                // A save that fails without damage: the disk is full.
                jet::faults::ScopedWriteBudget full(0);
                EXPECT_EQ(saveButtonIssued(next), 0);
            } else {
                EXPECT_EQ(saveButtonIssued(next), -1);
            }
            ASSERT_EQ(answers.shown(), 1) << "the box was shown";
        }
        jet::Error e;
        auto db = jet::Database::open(m_dataFile, *currentFilePassword(11), jet::OpenMode::ReadOnly, e);
        ASSERT_TRUE(db);
        std::set<double> issued;
        auto rs = db->openTable(QStringLiteral("Logger_Table"));
        for (rs->moveFirst(); !rs->eof(); rs->moveNext())
            issued.insert(rs->field(QStringLiteral("Issued_DateTime")).toDouble());
        EXPECT_TRUE(issued.count(next + 1000.0)) << "the other process saved while the box was up";
        EXPECT_EQ(issued.count(next), failing ? 0u : 1u);
        next += 1.0;
    }
}

} // namespace
