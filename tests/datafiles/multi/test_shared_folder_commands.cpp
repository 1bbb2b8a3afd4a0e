// A logger folder shared by users, in ordinary use: what one user's command makes, it takes away,
// or it does not make it (a lock file beside another user's file, a copy of it in his Archive or
// Bad Files, an empty Archive folder); a first save removes only the file it made; the modes an
// open and the listing give and take go to the file they judged, never to whatever else the name
// leads to; and a file moved aside as damaged is the very file found damaged. Met through the
// program's own Archive, save, listing and open, as real users in child processes where users
// matter (own_namespaces.h: the owner 41002, whom the user database does not know, and 65534,
// both in group 65534).
#include "journal_recovery_fixture.h"

#include "datafiles/annotations/annotation_save.h"
#include "datafiles/records/archive.h"
#include "datafiles/records/record_scan.h"
#include "datafiles/records/safe_move.h"
#include "datafiles/ui/archive_window.h"
#include "platform/file_modes.h"
#include "platform/folder_moves.h"
#include "platform/jet/jet_file_lock.h"
#include "support/own_namespaces.h"

#include <QDateTime>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Inside the fixtures' namespace, not with using-directives: the tests are built in batches, and a
// directive would reach the files after this one.
namespace kalvix::test::multi {
namespace {

class SharedFolderCommands : public JournalRecovery {
protected:
    void TearDown() override
    {
        setSafeUpdateStepHook({});
        folderMoves::setMoveHook({});
        fileModes::setModeChangeHook({});
        jet::faults::setWriteBudget(-1);
        JournalRecovery::TearDown();
    }
    // Every entry of the logger folder, hidden ones too, with its owner.
    QStringList entries() const
    {
        QStringList out;
        for (const QFileInfo& f : QDir(folder()).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                               QDir::Name))
            out << f.fileName() + QLatin1Char(':') + QString::number(f.ownerId());
        return out;
    }
    static QString hiddenMakings(const QString& in)
    {
        return QDir(in).entryList({QStringLiteral(".*.creating*")}, QDir::Files | QDir::Hidden | QDir::System).join(' ');
    }
    void othersCommandCases();
    void membersLockFileCases();
};

TEST_F(SharedFolderCommands, AnotherUsersCommandLeavesNothingBesideTheOwnersFile)
{
    KALVIX_AS_OTHER_USERS(m_dir.path(), othersCommandCases)
}

// In a folder with the sticky bit, the other user may read the owner's file but not remove it.
// His Archive of it, his save into it and his listing's check of it where it reads as damaged
// each take its lock (the file had no lock file before: a file of an earlier release, copied in or
// restored) and leave nothing beside it: no lock file, which would keep the owner's saves away,
// no copy in his Archive or Bad Files, nor those folders. Archive says the file was not archived,
// and why, in one box whose icon says that not all went. The owner's next save is taken and stored.
void SharedFolderCommands::othersCommandCases()
{
    const struct {
        const char* what;
        bool damaged;
        std::function<QByteArray()> command;
    } commands[] = {
        {"Archive Files", false,
         [&] {
             kalvix::records::ArchiveWindow w;
             w.chooseOption(kalvix::records::ArchiveOption::AllFiles);
             w.archive();
             return QByteArray::number(int(m_prompts.messages().last().icon));
         }},
        {"a save into it", false, [&] { return QByteArray::number(saveButtonIssued(45700.0)); }},
        {"the listing's check of it where it reads as damaged", true,
         [&] { return kalvix::records::Scan_Logger_Files(folder() + "/", 0.0, 200000.0).movedToBadFiles.join(',').toUtf8(); }},
    };
    for (const mode_t folderMode : {mode_t(01777), mode_t(03770)}) {
        for (const auto& c : commands) {
            SCOPED_TRACE(std::string(c.what) + (folderMode == 01777 ? ", anyone may write the folder" : ", its group may"));
            ASSERT_NO_FATAL_FAILURE(share(folderMode, test::kUnknownUser, 0644));
            if (c.damaged) {
                // Cut short: no whole number of pages.
                ASSERT_TRUE(::truncate(QFile::encodeName(m_dataFile).constData(), QFileInfo(m_dataFile).size() - 100) == 0);
            }
            ASSERT_FALSE(QFile::exists(jet::lockPathOf(m_dataFile)));
            const QStringList before = entries();
            const QByteArray bytes = readAll(m_dataFile);
            const QString said = as(test::kKnownUser, c.command);
            EXPECT_EQ(entries(), before) << "nothing of the other user's beside the file: " << said.toStdString();
            EXPECT_EQ(readAll(m_dataFile), bytes);
            if (std::string(c.what) == "Archive Files") {
                EXPECT_TRUE(said.contains(QStringLiteral("Not archived, and why:\n\n") + QFileInfo(m_dataFile).fileName() + ": "
                                          + kalvix::records::moveNotRemovableText(m_dataFile).section(QStringLiteral("\n\n"), 0, 0)))
                    << said.toStdString();
                EXPECT_TRUE(said.contains(QStringLiteral("Owner: 41002"))) << said.toStdString();
                EXPECT_TRUE(said.endsWith(QString::number(int(PromptIcon::Exclamation)))) << said.toStdString();
            }
            if (c.damaged) {
                EXPECT_TRUE(said.contains(kalvix::records::moveNotRemovableText(m_dataFile).section(QStringLiteral("\n\n"), 0, 0)))
                    << said.toStdString();
                continue;
            }
            const QString saved = as(test::kUnknownUser, [&] { return QByteArray::number(saveButtonIssued(45800.0)); });
            EXPECT_TRUE(saved.endsWith(QStringLiteral("----\n-1"))) << "the owner's save is taken: " << saved.toStdString();
            EXPECT_TRUE(saved.contains(resText(862))) << saved.toStdString();
        }
    }
}

TEST_F(SharedFolderCommands, AMembersLeftoverLockFileKeepsNoSaveOfTheOwnersAway)
{
    KALVIX_AS_OTHER_USERS(m_dir.path(), membersLockFileCases)
}

// In a folder with the sticky bit, a member who may not write the owner's file left a lock file
// beside it (his look at it killed while it held the file, or an earlier release's lock file),
// which the owner may not remove: the owner's save is taken and stored all the same, and leaves
// nothing of his beside the file; the member's file stays his.
void SharedFolderCommands::membersLockFileCases()
{
    const QString lock = jet::lockPathOf(m_dataFile);
    const struct {
        const char* what;
        std::function<QByteArray()> leave;   // run as the member
    } leftovers[] = {
        {"his look killed while it held the file",
         [&] {
             const pid_t pid = fork();
             if (pid == 0) {
                 jet::Error e;
                 const auto held = jet::FileLock::acquire(m_dataFile, 0, e);
                 ::raise(held ? SIGKILL : SIGTERM);
             }
             int status = 0;
             ::waitpid(pid, &status, 0);
             return QByteArray(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? "killed holding" : "not held");
         }},
        {"an earlier release's lock file",
         [&] {
             QFile f(lock);
             return QByteArray(f.open(QIODevice::NewOnly) ? "killed holding" : "not made");
         }},
    };
    double issued = 45800.0;
    for (const mode_t folderMode : {mode_t(01777), mode_t(03770)}) {
        for (const auto& l : leftovers) {
            SCOPED_TRACE(std::string(l.what) + (folderMode == 01777 ? ", anyone may write the folder" : ", its group may"));
            ASSERT_NO_FATAL_FAILURE(share(folderMode, test::kUnknownUser, 0644));
            QFile::remove(lock);
            ASSERT_TRUE(as(test::kKnownUser, l.leave).endsWith(QStringLiteral("killed holding")));
            ASSERT_EQ(QFileInfo(lock).ownerId(), test::kKnownUser);
            const QStringList before = entries();
            const QString saved = as(test::kUnknownUser, [&] { return QByteArray::number(saveButtonIssued(issued)); });
            EXPECT_TRUE(saved.endsWith(QStringLiteral("----\n-1"))) << "the owner's save is taken: " << saved.toStdString();
            EXPECT_TRUE(saved.contains(resText(862))) << saved.toStdString();
            EXPECT_EQ(entries(), before) << "nothing of the owner's beside the file, the member's lock file his";
            issued += 1.0;
        }
    }
}

// A first save of a new logger's download, another file renamed onto the new file's name at each
// step of its first add (a file arrived from a synced folder, a backup restored): that file keeps
// every byte at the name, and the words say what stands there (nothing saved and the file at the
// name left as it is; after the commit, that the file at the name does not hold the download),
// never "Data Saved". Where the add fails while the name still leads to the file made (a full
// disk), that file goes, and nothing of the making stays.
TEST_F(SharedFolderCommands, AFirstSaveRemovesOnlyTheFileItMade)
{
    const QString serial = QStringLiteral("21000009A2B3C4");
    const QString newFile = dataFileOf(buttonDownload(11, 10, serial));
    const QString arriving = m_dir.path() + QStringLiteral("/arriving.sdb");
    const QByteArray theirs = readAll(m_backup);
    const QString leftAsItIs = QStringLiteral("Nothing was saved, and the file now at its name was left as it is.");
    const QString notHeld = QStringLiteral("The file now at its name does not hold the download.");
    const struct {
        SafeUpdateStep step;
        QString words;
    } steps[] = {
        {SafeUpdateStep::Compacted, leftAsItIs}, {SafeUpdateStep::Edited, leftAsItIs}, {SafeUpdateStep::Verified, leftAsItIs},
        {SafeUpdateStep::Synced, leftAsItIs},    {SafeUpdateStep::CleanedUp, notHeld},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE("renamed onto the name after step " + std::to_string(int(s.step)));
        QFile::remove(newFile);
        ASSERT_NO_FATAL_FAILURE(writeAll(arriving, theirs));
        bool renamed = false;
        setSafeUpdateStepHook([&](SafeUpdateStep at) {
            if (at == s.step && !renamed)
                renamed = ::rename(QFile::encodeName(arriving).constData(), QFile::encodeName(newFile).constData()) == 0;
        });
        const int before = int(m_prompts.messages().size());
        EXPECT_EQ(saveButtonIssued(46000.0, serial), 0);
        setSafeUpdateStepHook({});
        ASSERT_TRUE(renamed);
        const QString told = toldSince(before);
        EXPECT_EQ(readAll(newFile), theirs) << "the file renamed there keeps every byte";
        EXPECT_TRUE(told.contains(s.words)) << told.toStdString();
        EXPECT_FALSE(told.contains(resText(862))) << told.toStdString();
        EXPECT_EQ(hiddenMakings(folder()), QString());
    }

    QFile::remove(newFile);
    setSafeUpdateStepHook([](SafeUpdateStep at) {
        if (at == SafeUpdateStep::Compacted)
            jet::faults::setWriteBudget(0);
    });
    const int before = int(m_prompts.messages().size());
    EXPECT_EQ(saveButtonIssued(46000.0, serial), 0);
    setSafeUpdateStepHook({});
    jet::faults::setWriteBudget(-1);
    EXPECT_TRUE(toldSince(before).contains(QStringLiteral("Error adding data to new file!"))) << toldSince(before).toStdString();
    EXPECT_FALSE(QFileInfo::exists(newFile)) << "the file made goes";
    EXPECT_EQ(hiddenMakings(folder()), QString());
    EXPECT_EQ(saveButtonIssued(46000.0, serial), -1) << "and the next save makes it anew";
}

// A second name of the owner's notes (not a logger file) at a logger file's name: Open Record and
// the listing give it no mode of a logger file's and leave it as they found it; and a second name
// put at the data file's name right after Open Record gave the data file write gets nothing, while
// the data file (held from then on) gets back the mode it had.
TEST_F(SharedFolderCommands, ASecondNameOfAnotherFileAtADataFilesNameKeepsItsMode)
{
    const QString notes = m_dir.path() + QStringLiteral("/notes.txt");
    ASSERT_NO_FATAL_FAILURE(writeAll(notes, "the owner's notes"));
    ASSERT_EQ(::chmod(QFile::encodeName(notes).constData(), 0664), 0);
    const QString atName = folder() + QStringLiteral("/V6_QM21T_21000002A2B3C4.SDB");
    ASSERT_EQ(::link(QFile::encodeName(notes).constData(), QFile::encodeName(atName).constData()), 0);
    EXPECT_FALSE(Open_Selected_dB(atName, 1));
    EXPECT_EQ(modeOf(notes), 0664) << "after Open Record";
    Release_Logger_Collections();
    kalvix::records::Scan_Logger_Files(folder() + "/", 0.0, 200000.0);
    Release_Logger_Collections();
    EXPECT_EQ(modeOf(notes), 0664) << "after the listing";
    EXPECT_EQ(readAll(notes), QByteArray("the owner's notes"));
    QFile::remove(atName);

    // A logger file opened is marked read-only as ever.
    ASSERT_EQ(::chmod(QFile::encodeName(m_dataFile).constData(), 0664), 0);
    EXPECT_TRUE(Open_Selected_dB(m_dataFile, 1));
    Release_Logger_Collections();
    EXPECT_EQ(modeOf(m_dataFile), 0444);

    const QString aside = m_dir.path() + QStringLiteral("/aside.sdb");
    const QString secondName = m_dir.path() + QStringLiteral("/notes-link");
    ASSERT_EQ(::link(QFile::encodeName(notes).constData(), QFile::encodeName(secondName).constData()), 0);
    bool swapped = false;
    fileModes::setModeChangeHook([&](const QString& path) {
        if (swapped || path != m_dataFile)
            return;
        swapped = ::link(QFile::encodeName(m_dataFile).constData(), QFile::encodeName(aside).constData()) == 0
               && ::rename(QFile::encodeName(secondName).constData(), QFile::encodeName(m_dataFile).constData()) == 0;
    });
    EXPECT_FALSE(Open_Selected_dB(m_dataFile, 1));
    fileModes::setModeChangeHook({});
    ASSERT_TRUE(swapped);
    EXPECT_EQ(modeOf(notes), 0664) << "the second name put there gets nothing";
    EXPECT_EQ(modeOf(aside), 0444) << "the data file gets back the mode it had";
}

// A member of a group folder (2770) puts a second name of the owner's notes (not a logger file) at
// the data file's name: no route that gives a logger file write or takes it (Open Record, the
// listing, a save of a download into it, an annotation save of a download opened from it, or one
// whose name is taken by the second name right after its download went in) gives the notes a
// mode of a logger file's or leaves them any other than they had, whether they may be written or
// not. The data file, kept aside meanwhile, is put back after each.
TEST_F(SharedFolderCommands, EveryRouteLeavesASecondNameAtTheDataFilesNameItsMode)
{
    const QString notes = m_dir.path() + QStringLiteral("/notes.txt");
    const QString aside = m_dir.path() + QStringLiteral("/aside.sdb");
    ASSERT_NO_FATAL_FAILURE(writeAll(notes, "the owner's notes"));
    ASSERT_EQ(::chown(QFile::encodeName(folder()).constData(), 0, kSharedGroup), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 02770), 0);
    const auto secondNameAtTheName = [&] {
        return ::rename(QFile::encodeName(m_dataFile).constData(), QFile::encodeName(aside).constData()) == 0
            && ::link(QFile::encodeName(notes).constData(), QFile::encodeName(m_dataFile).constData()) == 0;
    };
    // A download of the data file opened, its annotations changed, as the graph holds them.
    const auto annotationsChanged = [&] {
        Release_Logger_Collections();
        EXPECT_TRUE(Open_Selected_dB(m_dataFile, 1));
        appConfig().Annotations_Changed = true;
    };
    const struct {
        const char* route;
        bool secondNameFirst;   // else the route puts it there itself, at the step it names
        std::function<void()> run;
    } routes[] = {
        {"Open Record", true, [&] { EXPECT_FALSE(Open_Selected_dB(m_dataFile, 1)); }},
        {"the listing", true, [&] { kalvix::records::Scan_Logger_Files(folder() + "/", 0.0, 200000.0); }},
        {"a save of a download into it", true, [&] { EXPECT_EQ(saveButtonIssued(45900.0), 0); }},
        {"an annotation save", false,
         [&] {
             annotationsChanged();
             ASSERT_TRUE(secondNameAtTheName());
             EXPECT_EQ(kalvix::annotations::Save_Changed_Annotations(), kalvix::annotations::AnnotationSaveOutcome::Failed);
         }},
        {"an annotation save whose name is taken once its download went in", false,
         [&] {
             annotationsChanged();
             bool put = false;
             setSafeUpdateStepHook([&](SafeUpdateStep at) {
                 if (at == SafeUpdateStep::CleanedUp && !put)
                     put = secondNameAtTheName();
             });
             kalvix::annotations::Save_Changed_Annotations();
             setSafeUpdateStepHook({});
             ASSERT_TRUE(put);
         }},
    };
    for (const mode_t mode : {mode_t(0664), mode_t(0444)}) {
        for (const auto& r : routes) {
            SCOPED_TRACE(std::string(r.route) + ", the notes " + std::to_string(mode));
            ASSERT_NO_FATAL_FAILURE(restore());
            ASSERT_EQ(::chmod(QFile::encodeName(notes).constData(), mode), 0);
            if (r.secondNameFirst) {
                ASSERT_TRUE(secondNameAtTheName());
            }
            r.run();
            Release_Logger_Collections();
            EXPECT_EQ(modeOf(notes), int(mode));
            EXPECT_EQ(readAll(notes), QByteArray("the owner's notes"));
            ASSERT_TRUE(QFile::remove(m_dataFile));
            ASSERT_EQ(::rename(QFile::encodeName(aside).constData(), QFile::encodeName(m_dataFile).constData()), 0);
        }
    }
}

// Where a logger file that reads as damaged is moved into Bad Files (the delete question of a save
// that failed on it, or a save's recovery from a leftover copy), the file moved is the one found
// damaged: where the sound file is put back at the name between that judgement and the move (a
// member swapping a second name of another file to and fro at the owner's name), it stays at the
// name, whole, and nothing of it goes into Bad Files.
TEST_F(SharedFolderCommands, OnlyTheFileFoundDamagedIsMovedAside)
{
    const QString sound = m_dir.path() + QStringLiteral("/sound.sdb");
    const QString broken = m_dir.path() + QStringLiteral("/broken.sdb");
    const struct {
        const char* route;
        bool leftover;
    } routes[] = {{"the delete question of a failed save", false}, {"a save's recovery from a leftover copy", true}};
    for (const auto& r : routes) {
        SCOPED_TRACE(r.route);
        ASSERT_NO_FATAL_FAILURE(restore());
        const QByteArray whole = readAll(m_dataFile);
        if (r.leftover) {
            ASSERT_TRUE(QFile::copy(m_dataFile, folder() + "/." + QFileInfo(m_dataFile).fileName() + ".4000003.new"));
        }
        // The name leads to a file that reads as damaged; the sound file is kept under a name of
        // the test's, to be put back.
        ASSERT_EQ(::link(QFile::encodeName(m_dataFile).constData(), QFile::encodeName(sound).constData()), 0);
        ASSERT_NO_FATAL_FAILURE(writeAll(broken, "this logger file lost its pages"));
        ASSERT_EQ(::rename(QFile::encodeName(broken).constData(), QFile::encodeName(m_dataFile).constData()), 0);
        bool putBack = false;
        folderMoves::setMoveHook([&](const QString& into, folderMoves::MoveStep step) {
            if (putBack || step != folderMoves::MoveStep::Starting || !into.endsWith(QLatin1String("/Bad Files")))
                return;
            putBack = ::rename(QFile::encodeName(sound).constData(), QFile::encodeName(m_dataFile).constData()) == 0;
        });
        saveButtonIssued(45600.0);
        folderMoves::setMoveHook({});
        ASSERT_TRUE(putBack);
        for (const QString& set : QDir(folder() + "/Bad Files").entryList(QDir::Files | QDir::Hidden))
            EXPECT_NE(readAll(folder() + "/Bad Files/" + set), whole) << "the sound file is not in Bad Files: " << set.toStdString();
        const std::set<double> here = listedAndOpened(folder() + "/");
        for (const double d : m_saved)
            EXPECT_EQ(here.count(d), 1u) << "every download stays at the name: " << listed(here).toStdString();
    }
}

} // namespace
} // namespace kalvix::test::multi
