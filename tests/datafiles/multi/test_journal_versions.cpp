// Data files across releases, first saves and shared folders, met by the program's own save,
// listing and open in separate processes: the previous release's crash states, a first save cut
// short, a journal another user may not read.
#include "datafiles/data_file_words.h"
#include "journal_recovery_fixture.h"

#include "datafiles/multichannel/multi_schema.h"
#include "platform/jet/jet_cipher_pages.h"
#include "platform/jet/jet_database.h"
#include "platform/jet/jet_new_file.h"
#include "support/file_modes.h"
#include "support/own_namespaces.h"

#include <QDirIterator>

#include <algorithm>
#include <vector>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kalvix;
using namespace kalvix::multichannel;
using namespace kalvix::test::multi;

namespace {

class DataFileVersions : public JournalRecovery {
protected:
    const QString kNewSerial = QStringLiteral("21000001FFFF00");
    QString newFile() const { return dataFileOf(buttonDownload(11, 10, kNewSerial)); }
    // Run in a child process of its own (own_namespaces.h).
    void anotherUserCases();
    void firstSaveUndoneCases();

    bool askedToDeleteSince(int before) const
    {
        const QString told = toldSince(before);
        return told.contains(resText(1138)) || told.contains(resText(1203));
    }
    // The data file, its journal and marker as a recorded crash state left them; no Bad Files yet.
    void putRecordedState(const QString& state)
    {
        ASSERT_EQ(readAll(state + "/password.txt"), currentFilePassword(11)->toUtf8());
        for (const QString& f : {m_dataFile, jet::journalPathOf(m_dataFile), jet::journalMarkPathOf(m_dataFile)}) {
            QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner);
            QFile::remove(f);
            ASSERT_TRUE(QFile::copy(state + "/" + QFileInfo(f).fileName(), f)) << f.toStdString();
            QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner);
        }
        QDir(folder() + "/Bad Files").removeRecursively();
    }
    // After a recorded state was rolled back: the file is sound, and the next save stores its
    // download beside the recorded ones without asking to delete anything.
    void expectSoundAndTheNextSaveStored(const std::set<double>& recorded, int before)
    {
        {
            jet::Error e;
            auto db = jet::Database::open(m_dataFile, *currentFilePassword(11), jet::OpenMode::ReadOnly, e);
            ASSERT_TRUE(db) << e.description.toStdString();
            EXPECT_EQ(db->checkStructure(), jet::Soundness::Sound);
        }
        ASSERT_EQ(saveButtonIssued(46000.0), -1);
        std::set<double> withNext = recorded;
        withNext.insert(46000.0);
        EXPECT_EQ(listedAndOpened(folder() + "/"), withNext);
        EXPECT_FALSE(askedToDeleteSince(before));
    }
    // Hidden files of new files being made, anywhere in the logger folder.
    QStringList makingLeftovers() const
    {
        QStringList found;
        QDirIterator it(folder(), {QStringLiteral("*.creating*")}, QDir::Files | QDir::Hidden | QDir::System);
        while (it.hasNext())
            found << it.next();
        return found;
    }
};

// The first save into a new logger file, killed at points of its making: the next save of that
// logger succeeds without a question (the file never held a download), the download opens, and
// nothing of the making is left behind.
TEST_F(DataFileVersions, AFirstSaveCutShortNeverBlocksTheNextOne)
{
    // The points killed lie among the writes of a making let finish, its last write included.
    QFile::remove(newFile());
    const int writes = writesOfAFirstSave(46000.0, kNewSerial);
    ASSERT_GT(writes, 0) << "the first save let finish did not save";
    std::vector<int> points;
    for (const int write : {0, 1, 3, 6, 12})
        if (write < writes - 1)
            points.push_back(write);
    points.push_back(writes - 1);
    for (const int write : points) {
        SCOPED_TRACE(write);
        QFile::remove(newFile());
        const bool killed = test::saveInKilledChild(
            [&] {
                int made = 0;
                jet::faults::setDatabaseWriteHook([&](const QString& path, qint64) {
                    if (path.endsWith(QLatin1String(".creating")) && made++ == write)
                        ::raise(SIGKILL);
                });
                return saveButtonIssued(46000.0, kNewSerial) == -1;
            },
            0, -1, false);
        ASSERT_TRUE(killed) << "the making was not killed at its write " << write;
        EXPECT_FALSE(QFile::exists(newFile())) << "no file appears before it is whole";
        const int before = int(m_prompts.messages().size());
        ASSERT_EQ(saveButtonIssued(46000.0, kNewSerial), -1) << toldSince(before).toStdString();
        EXPECT_FALSE(askedToDeleteSince(before)) << toldSince(before).toStdString();
        EXPECT_TRUE(makingLeftovers().isEmpty()) << makingLeftovers().join(", ").toStdString();
        EXPECT_TRUE(Open_Selected_dB(newFile(), 1));
        Release_Logger_Collections();
    }
}

// What the previous release's first save, cut short, could leave at the file's name: an empty
// file; a file written in part by the transaction that made it, with that transaction's journal;
// a file with the logger table alone. The next save of the logger succeeds without the delete
// question: the first two are set aside (the user is told), the last is made whole.
TEST_F(DataFileVersions, AFileAFirstSaveLeftUnfinishedIsSetAsideOrMadeWhole)
{
    const QString password = *currentFilePassword(11);
    const auto layout = multiLayout(11);
    ASSERT_TRUE(layout);
    struct Case {
        const char* what;
        std::function<void()> leave;
        int setAside;   // files moved into Bad Files
    } cases[] = {
        {"an empty file", [&] { QFile f(newFile()); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); }, 1},
        {"the making's transaction cut short",
         [&] {
             ASSERT_TRUE(test::saveInKilledChild(
                 [&] {
                     int writes = 0;
                     jet::faults::setDatabaseWriteHook([&](const QString& path, qint64) {
                         if (path == newFile() && writes++ == 2)
                             ::raise(SIGKILL);
                     });
                     jet::Error e;
                     return jet::Database::create(newFile(), QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0"), password, e)
                         != nullptr;
                 },
                 0, -1, false));
             ASSERT_TRUE(QFile::exists(jet::journalPathOf(newFile())));
         },
         2},
        {"the logger table alone",
         [&] {
             jet::Error e;
             auto db = jet::Database::create(newFile(), QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0"), password, e);
             ASSERT_TRUE(db && db->createTable(layout->loggerTable));
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& f : {newFile(), jet::journalPathOf(newFile()), jet::journalMarkPathOf(newFile())})
            QFile::remove(f);
        QDir(folder() + "/Bad Files").removeRecursively();
        c.leave();
        const int before = int(m_prompts.messages().size());
        ASSERT_EQ(saveButtonIssued(46000.0, kNewSerial), -1) << toldSince(before).toStdString();
        EXPECT_FALSE(askedToDeleteSince(before)) << toldSince(before).toStdString();
        const QString heading = QStringLiteral("The logger file was left unfinished by a first save");
        EXPECT_EQ(toldSince(before).contains(heading), c.setAside > 0) << toldSince(before).toStdString();
        EXPECT_EQ(QDir(folder() + "/Bad Files").entryList(QDir::Files | QDir::Hidden).size(), c.setAside);
        EXPECT_FALSE(QFile::exists(jet::journalPathOf(newFile())));
        EXPECT_TRUE(Open_Selected_dB(newFile(), 1));
        Release_Logger_Collections();
        // And the save after it adds to the file, as to any.
        ASSERT_EQ(saveButtonIssued(46001.0, kNewSerial), -1);
    }
}

// A first save of the previous release made the file, then was killed while it added the table
// of downloads: the listing undoes that transaction and says so, and then finds a file without
// downloads (no table of them yet), which it neither calls damaged nor moves into Bad Files; the
// next save of the logger makes the file whole without a question, also where the listing left it
// read-only for a user whom file modes bind (the superuser gives itself up for it: own_namespaces.h).
TEST_F(DataFileVersions, AFirstSaveUndoneIsNotCalledDamaged)
{
    const QString why = test::withoutSuperuser({m_dir.path()}, [&] { firstSaveUndoneCases(); });
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
}

void DataFileVersions::firstSaveUndoneCases()
{
    const QString password = *currentFilePassword(11);
    const auto layout = multiLayout(11);
    ASSERT_TRUE(layout);
    QFile::remove(newFile());
    {
        jet::Error e;
        ASSERT_TRUE(jet::Database::create(newFile(), QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0"), password, e));
    }
    ASSERT_TRUE(test::saveInKilledChild(
        [&] {
            int writes = 0;
            jet::faults::setDatabaseWriteHook([&](const QString& path, qint64) {
                if (path == newFile() && writes++ == 1)
                    ::raise(SIGKILL);
            });
            jet::Error e;
            auto db = jet::Database::open(newFile(), password, jet::OpenMode::ReadWrite, e);
            return db && db->makeCommitsDurable() && db->createTable(layout->loggerTable);
        },
        0, -1, false));
    ASSERT_TRUE(QFile::exists(jet::journalPathOf(newFile())));
    const int before = int(m_prompts.messages().size());
    records::Scan_Logger_Files(folder() + "/", 0.0, 200000.0);
    Release_Logger_Collections();
    const QString told = toldSince(before);
    EXPECT_TRUE(told.contains(heading(jet::JournalNotice::RolledBack))) << told.toStdString();
    for (const char* damage : {"damaged", "Error reading", "Bad file"})
        EXPECT_FALSE(told.contains(QLatin1String(damage), Qt::CaseInsensitive)) << damage << ": " << told.toStdString();
    EXPECT_FALSE(QDir(folder() + "/Bad Files").exists());
    EXPECT_TRUE(QFile::exists(newFile()));
    ASSERT_EQ(saveButtonIssued(46000.0, kNewSerial), -1) << toldSince(before).toStdString();
    EXPECT_FALSE(askedToDeleteSince(before)) << toldSince(before).toStdString();
    EXPECT_TRUE(Open_Selected_dB(newFile(), 1));
    Release_Logger_Collections();
}

// A save killed in its commit in a folder several users share, its journal left with mode 600 by
// its owner: another user who may write the data file but not read the journal is told that it
// may not be read and by whom it can be mended (never to remove, move or delete it), and nothing
// is changed; the owner's next listing rolls it back, every download kept. The other user is
// "nobody" in a child process of a superuser: the test's own user, or the superuser of a user
// namespace of the test's own (own_namespaces.h).
TEST_F(DataFileVersions, AJournalAnotherUserMayNotReadIsSaidSoAndItsOwnerRecovers)
{
    const QString why = test::asSuperuserOfOwnNamespaces(test::kOtherUsers, {m_dir.path()}, [&] { anotherUserCases(); });
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
}

void DataFileVersions::anotherUserCases()
{
    for (const QString& d : {m_dir.path(), folder()})
        ::chmod(QFile::encodeName(d).constData(), 0777);
    saveKilledInCommit(1);
    const QString journal = jet::journalPathOf(m_dataFile);
    const QByteArray crash = readAll(journal);
    ::chmod(QFile::encodeName(m_dataFile).constData(), 0666);
    ::chmod(QFile::encodeName(journal).constData(), 0600);
    ::chmod(QFile::encodeName(jet::journalMarkPathOf(m_dataFile)).constData(), 0600);
    const QString said = m_dir.path() + "/said.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        records::Scan_Logger_Files(folder() + "/", 0.0, 200000.0);
        jet::Error e;
        jet::Database::open(m_dataFile, *currentFilePassword(11), jet::OpenMode::ReadWrite, e);
        QFile out(said);
        if (!out.open(QIODevice::WriteOnly))
            ::_exit(3);
        out.write((m_prompts.messageTexts().join(QStringLiteral("\n----\n")) + QStringLiteral("\n----\nkind ")
                   + QString::number(int(e.kind)))
                      .toUtf8());
        out.close();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const QString words = QString::fromUtf8(readAll(said));
    EXPECT_TRUE(words.contains(QStringLiteral("you may not read"))) << words.toStdString();
    EXPECT_TRUE(words.contains(QStringLiteral("Ask its owner"))) << words.toStdString();
    EXPECT_TRUE(words.contains(QStringLiteral("root"))) << words.toStdString();
    for (const char* advice : {"Remove", "remove it", "move it", "delete"})
        EXPECT_FALSE(words.contains(QLatin1String(advice), Qt::CaseInsensitive)) << advice << ": " << words.toStdString();
    EXPECT_TRUE(words.endsWith(QStringLiteral("kind %1").arg(int(jet::ErrorKind::JournalNoAccess)))) << words.toStdString();
    EXPECT_EQ(readAll(journal), crash) << "nothing changed";
    EXPECT_TRUE(QDir(folder() + "/Bad Files").entryList(QDir::Files | QDir::Hidden).isEmpty());
    // Its owner's listing rolls it back.
    EXPECT_EQ(listedAndOpened(folder() + "/"), m_saved);
    EXPECT_FALSE(QFile::exists(journal));
}

// The previous release's own recovery cut short (recorded from it: tests/fixtures/previous-release):
// a save of it killed in its commit at three points, then its own listing, which rolls the
// journal back writing page 1 first, killed before each of its writes, or run to its end but for
// the journal's removal. This release's listing finishes every one: each download opens, the
// file is sound, nothing is set aside, and the next save stores its download.
TEST_F(DataFileVersions, ThePreviousReleasesRecoveryCutShortIsFinished)
{
    const QDir fixtures(QStringLiteral(KALVIX_TEST_FIXTURES "/previous-release"));
    const std::set<double> recorded{45990.0, 45991.0, 45992.0};
    for (const int write : {1, 3, 5}) {
        const QStringList states =
            fixtures.entryList({QStringLiteral("multi-channel-write-%1-recovery-*").arg(write)}, QDir::Dirs, QDir::Name);
        EXPECT_TRUE(states.contains(QStringLiteral("multi-channel-write-%1-recovery-write-1").arg(write)));
        EXPECT_TRUE(states.contains(QStringLiteral("multi-channel-write-%1-recovery-done").arg(write)));
        for (const QString& name : states) {
            SCOPED_TRACE(name.toStdString());
            ASSERT_NO_FATAL_FAILURE(putRecordedState(fixtures.filePath(name)));
            const int before = int(m_prompts.messages().size());
            EXPECT_EQ(listedAndOpened(folder() + "/"), recorded);
            EXPECT_TRUE(toldSince(before).contains(heading(jet::JournalNotice::RolledBack))) << toldSince(before).toStdString();
            EXPECT_FALSE(toldSince(before).contains(heading(jet::JournalNotice::EarlierSave))) << toldSince(before).toStdString();
            EXPECT_FALSE(QFile::exists(jet::journalPathOf(m_dataFile)));
            EXPECT_FALSE(QDir(folder() + "/Bad Files").exists());
            ASSERT_NO_FATAL_FAILURE(expectSoundAndTheNextSaveStored(recorded, before));
        }
    }
}

// The same recorded recoveries cut short, the journal given a seal that vouches for nothing (of
// this release's format, its code another's) and its marker lost: nothing vouches for the
// journal, whose page 1 is its own copy while other pages may differ, as a splice's would. So the
// file decides, and the journal is never set aside while the file does not read without it: it
// stays beside the file, which is not opened, with the words of a damaged journal and nothing
// changed (as recorded, seal and marker, it is finished). Where the file reads whole as it lies,
// the journal is set aside, or where only page 1 differs, rolled back: the file is sound and every
// recorded download opens.
TEST_F(DataFileVersions, ARecoveryCutShortWithAFailingSealAndNoMarkerIsNeverSetAsideWhileTheFileNeedsIt)
{
    const QDir fixtures(QStringLiteral(KALVIX_TEST_FIXTURES "/previous-release"));
    const std::set<double> recorded{45990.0, 45991.0, 45992.0};
    const QString journal = jet::journalPathOf(m_dataFile);
    const QString sealWords =
        journalFailureText(jet::makeError(jet::ErrorKind::JournalSealFails, QString()), QString()).section(QStringLiteral("\n\n"), 0, 0);
    const QByteArray seal = QByteArray("kxjseal1") + QByteArray(jet::detail::kSealSize - 8, '\x5a');
    int kept = 0;
    for (const int write : {1, 3, 5}) {
        const QStringList states =
            fixtures.entryList({QStringLiteral("multi-channel-write-%1-recovery-*").arg(write)}, QDir::Dirs, QDir::Name);
        for (const QString& name : states) {
            SCOPED_TRACE(name.toStdString());
            ASSERT_NO_FATAL_FAILURE(putRecordedState(fixtures.filePath(name)));
            QByteArray sealed = readAll(journal);
            sealed.replace(jet::detail::kSealOffset, jet::detail::kSealSize, seal);
            writeAll(journal, sealed);
            ASSERT_TRUE(QFile::remove(jet::journalMarkPathOf(m_dataFile)));
            const QByteArray file = readAll(m_dataFile);
            const int before = int(m_prompts.messages().size());
            records::Scan_Logger_Files(folder() + "/", 0.0, 200000.0);
            Release_Logger_Collections();
            const QString told = toldSince(before);
            if (!QFile::exists(journal)) {
                EXPECT_TRUE(told.contains(heading(jet::JournalNotice::Unvouched)) || told.contains(heading(jet::JournalNotice::RolledBack)))
                    << told.toStdString();
                EXPECT_EQ(soundness(), jet::Soundness::Sound);
                const std::set<double> listed = listedAndOpened(folder() + "/");
                EXPECT_TRUE(std::includes(listed.begin(), listed.end(), recorded.begin(), recorded.end()));
                continue;
            }
            ++kept;
            EXPECT_TRUE(told.contains(sealWords)) << told.toStdString();
            EXPECT_EQ(readAll(journal), sealed) << "the journal stays beside the file";
            EXPECT_EQ(readAll(m_dataFile), file) << "nothing changed";
            EXPECT_FALSE(QDir(folder() + "/Bad Files").exists());
            // As recorded, the journal is finished.
            ASSERT_NO_FATAL_FAILURE(putRecordedState(fixtures.filePath(name)));
            EXPECT_EQ(listedAndOpened(folder() + "/"), recorded);
            EXPECT_FALSE(QFile::exists(journal));
        }
    }
    EXPECT_GT(kept, 0) << "no state left the file unreadable without its journal";
}

// The crash states the previous release left when a save of it was killed before it wrote page 1
// and after, further in (recorded from that release: tests/fixtures/previous-release), met by
// this release's listing: each rolled back by what that release recorded, every download opens,
// the file is sound, and the next save stores its download.
TEST_F(DataFileVersions, ThePreviousReleasesCrashStatesOpenWithEveryDownload)
{
    const QString fixtures = QStringLiteral(KALVIX_TEST_FIXTURES "/previous-release");
    const std::set<double> recorded{45990.0, 45991.0, 45992.0};
    for (const int write : {0, 1, 2, 5}) {
        SCOPED_TRACE(write);
        ASSERT_NO_FATAL_FAILURE(putRecordedState(fixtures + QStringLiteral("/multi-channel-write-%1").arg(write)));
        const int before = int(m_prompts.messages().size());
        EXPECT_EQ(listedAndOpened(folder() + "/"), recorded);
        EXPECT_TRUE(toldSince(before).contains(heading(jet::JournalNotice::RolledBack))) << toldSince(before).toStdString();
        EXPECT_FALSE(QFile::exists(jet::journalPathOf(m_dataFile)));
        EXPECT_FALSE(QDir(folder() + "/Bad Files").exists());
        ASSERT_NO_FATAL_FAILURE(expectSoundAndTheNextSaveStored(recorded, before));
    }
}

} // namespace
