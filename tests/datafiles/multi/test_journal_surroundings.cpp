// A save cut short, then one more event around its journal, met by the program's own save,
// listing and open in separate processes: a full disk, a member of the folder's group, a disk
// error at the journal, another program at the journal after its judgement, and something put
// at a new file's hidden name.
#include "datafiles/data_file_words.h"
#include "journal_recovery_fixture.h"

#include "platform/jet/jet_new_file.h"
#include "support/other_processes.h"
#include "support/own_namespaces.h"
#include "support/small_file_system.h"

#include <QProcess>
#include <QStandardPaths>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

using namespace kalvix;
using namespace kalvix::multichannel;
using namespace kalvix::test::multi;

namespace {

class JournalSurroundings : public JournalRecovery {
protected:
    void TearDown() override
    {
        jet::faults::setJournalCopyInMemoryRefused(false);
        jet::faults::setSideFileOpenFails(QString(), 0);
        jet::faults::setJournalJudgedHook({});
        jet::faults::setDatabaseWriteHook({});
        JournalRecovery::TearDown();
    }
    // The bodies of the cases that run in a child process of their own (own_namespaces.h).
    void fullDiskCases();
    void folderGroupCases();
};

// A save killed in its commit, then the data folder full to the last byte: the copy of the journal
// that the engine plays goes to the temporary folder, or (that full too) into memory, and the
// listing undoes the save, every download kept. Where no place has room, the words say so and
// what to free, not a disk error; nothing is changed, and once there is room the next listing
// undoes it. The small file systems are mounted in a mount namespace of the test's own.
TEST_F(JournalSurroundings, ASaveCutShortOnAFullDiskIsUndoneWhereverThereIsRoom)
{
    const QString why = test::asSuperuserOfOwnNamespaces(test::kOwnMounts, {m_dir.path()}, [&] { fullDiskCases(); });
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
}

void JournalSurroundings::fullDiskCases()
{
    const qint64 fileSize = QFileInfo(m_dataFile).size();
    test::SmallFileSystem data(folder(), 4 * fileSize + (1 << 20));
    if (!data.mounted())
        GTEST_SKIP() << data.why().toStdString();
    const QString tempFolder = m_dir.path() + "/tmp";
    ASSERT_TRUE(QDir().mkpath(tempFolder));
    test::SmallFileSystem temp(tempFolder, 64 * 1024);
    ASSERT_TRUE(temp.mounted()) << temp.why().toStdString();
    // The temporary folder is the small one for this test alone.
    struct TempFolder {
        QByteArray before = qgetenv("TMPDIR");
        explicit TempFolder(const QString& folder) { qputenv("TMPDIR", QFile::encodeName(folder)); }
        ~TempFolder() { before.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", before); }
    } const usingTemp(tempFolder);
    struct Case {
        const char* what;
        bool tempFull;
        bool memoryRefused;
        bool undone;
    } cases[] = {
        {"room in the temporary folder", false, false, true},
        {"the temporary folder full too", true, false, true},
        {"no room anywhere", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        data.free();
        temp.free();
        restore();
        saveKilledInCommit(1);
        ASSERT_TRUE(data.fill());
        if (c.tempFull) {
            ASSERT_TRUE(temp.fill());
        }
        jet::faults::setJournalCopyInMemoryRefused(c.memoryRefused);
        const QString journal = jet::journalPathOf(m_dataFile);
        const QByteArray file = readAll(m_dataFile);
        const QByteArray crash = readAll(journal);
        const int before = int(m_prompts.messages().size());
        if (c.undone) {
            EXPECT_EQ(listedAndOpened(folder() + "/"), m_saved);
            EXPECT_TRUE(toldSince(before).contains(heading(jet::JournalNotice::RolledBack))) << toldSince(before).toStdString();
            EXPECT_FALSE(QFile::exists(journal));
            continue;
        }
        const QString words = listingSays();
        EXPECT_TRUE(words.contains(wordsOf(jet::ErrorKind::JournalNoRoom))) << words.toStdString();
        EXPECT_FALSE(words.contains(QStringLiteral("disk or network error"))) << words.toStdString();
        neverAdvisesRemoval(words);
        EXPECT_EQ(readAll(m_dataFile), file) << "nothing changed";
        EXPECT_EQ(readAll(journal), crash) << "nothing changed";
        EXPECT_FALSE(QDir(folder() + "/Bad Files").exists());
        // Room made in the data folder: the next listing undoes it.
        data.free();
        jet::faults::setJournalCopyInMemoryRefused(false);
        EXPECT_EQ(listedAndOpened(folder() + "/"), m_saved);
        EXPECT_FALSE(QFile::exists(journal));
    }
}

// Two users in one group share the logger folder. The owner opens a record (the file is marked
// read-only for everyone), then saves into the file in place and is killed in the commit. Where
// the group may write the folder, the save gave the group its write back with the owner's, and
// the other member's listing undoes the save, every download kept. Where the group may only read
// the folder, or the other user is in no group of the folder's and may neither write the file nor
// the folder, that user cannot finish it and leaves it to its maker: the file is only looked at,
// as it lies, the words name the owner, who can undo it, and nothing is changed. The users are children of a superuser: the test's own user, or the
// superuser of a user namespace of the test's own (own_namespaces.h).
TEST_F(JournalSurroundings, AMemberOfTheFoldersGroupUndoesTheOwnersSaveCutShort)
{
    const QString why = test::asSuperuserOfOwnNamespaces(test::kOtherUsers, {m_dir.path()}, [&] { folderGroupCases(); });
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
}

void JournalSurroundings::folderGroupCases()
{
    const uid_t owner = 65534;
    const uid_t member = 41002;
    const gid_t group = 65534;
    const struct passwd* named = ::getpwuid(owner);
    if (!named || !named->pw_name)
        GTEST_SKIP() << "this system knows no user 65534 by name, and the words name the owner by name";
    const QString ownerName = QString::fromLocal8Bit(named->pw_name);
    ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
    struct Case {
        const char* what;
        mode_t folderMode;
        gid_t memberGroup;
        bool undone;
    } cases[] = {
        {"the group may write the folder", 02770, group, true},
        {"the group may only read the folder", 02750, group, false},
        {"a user of no group of the folder's, who may write neither the file nor the folder", 0755, gid_t(member), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restore();
        QDirIterator it(folder(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            ASSERT_EQ(::lchown(QFile::encodeName(it.next()).constData(), owner, group), 0);
        ASSERT_EQ(::chown(QFile::encodeName(folder()).constData(), owner, group), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), c.folderMode), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(m_dataFile).constData(), 0664), 0);
        const QString killed = asUser(owner, group, [&] {
            const bool opened = Open_Selected_dB(m_dataFile, 1);
            Release_Logger_Collections();
            const int marked = modeOf(m_dataFile);
            const QString name = QFileInfo(m_dataFile).fileName();
            const bool cut = test::saveInKilledChild(
                [&] {
                    int writes = 0;
                    jet::faults::setDatabaseWriteHook([&](const QString& path, qint64) {
                        if (QFileInfo(path).fileName() == name && writes++ == 1)
                            ::raise(SIGKILL);
                    });
                    return saveButtonIssued(45500.0) == -1;
                },
                0, -1, false);
            return QStringLiteral("%1 %2 %3").arg(opened).arg(marked, 0, 8).arg(cut).toUtf8();
        });
        ASSERT_EQ(killed, QStringLiteral("1 444 1")) << "opened, marked read-only, killed in the commit";
        const QString journal = jet::journalPathOf(m_dataFile);
        ASSERT_TRUE(QFile::exists(journal));
        const QByteArray crash = readAll(journal);
        const QByteArray torn = readAll(m_dataFile);
        const QString said = asUser(member, c.memberGroup, [&] {
            const records::ScanResult scan = records::Scan_Logger_Files(folder() + "/", 0.0, 200000.0);
            QStringList issued;
            for (const records::RecordRow& row : scan.rows) {
                Release_Logger_Collections();
                if (Open_Selected_dB(row.cells[records::ColFilePath], row.cells[records::ColRecordNo].toInt()))
                    issued << QString::number(std::get<iButton_Class>(Logger_Collection().item(1)).Log_Params->Issued_Time_Stamp);
            }
            Release_Logger_Collections();
            return (m_prompts.messageTexts().join('\n') + QStringLiteral("\n----\n") + issued.join(' ')).toUtf8();
        });
        if (c.undone) {
            EXPECT_EQ(modeOf(m_dataFile) & 0020, 0020) << "the group's write given back with the owner's";
            EXPECT_TRUE(said.contains(heading(jet::JournalNotice::RolledBack))) << said.toStdString();
            EXPECT_TRUE(said.endsWith(QStringLiteral("45000 45001 45002"))) << said.toStdString();
            EXPECT_FALSE(QFile::exists(journal));
            continue;
        }
        // The owner's save, which the owner can undo: said, the file looked at as it lies.
        EXPECT_TRUE(said.contains(heading(jet::JournalNotice::OthersSaveCutShort))) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("Make it writable for you"))) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("Owner: ") + ownerName)) << "the owner is named: " << said.toStdString();
        EXPECT_TRUE(said.endsWith(QStringLiteral("45000 45001 45002"))) << said.toStdString();
        neverAdvisesRemoval(said);
        EXPECT_EQ(readAll(journal), crash) << "nothing changed";
        EXPECT_EQ(readAll(m_dataFile), torn) << "nothing changed";
        // Its owner's next open undoes it.
        const QString undone = asUser(owner, group, [&] {
            const int before = int(m_prompts.messages().size());
            const std::set<double> issued = listedAndOpened(folder() + "/");
            QStringList list;
            for (const double d : issued)
                list << QString::number(d);
            return (toldSince(before) + QStringLiteral("\n----\n") + list.join(' ')).toUtf8();
        });
        EXPECT_TRUE(undone.contains(heading(jet::JournalNotice::RolledBack))) << undone.toStdString();
        EXPECT_TRUE(undone.endsWith(QStringLiteral("45000 45001 45002"))) << undone.toStdString();
        EXPECT_FALSE(QFile::exists(journal));
    }
}

// A journal (or the previous release's marker beside it) that cannot be opened for a disk or
// share error is no obstacle: the listing says it could not be read and that nothing was changed,
// never that something is to be removed, and the file stays as it is; once it reads again, the
// save is undone.
TEST_F(JournalSurroundings, AJournalThatCannotBeOpenedForADiskErrorGetsTheWordsOfAReadError)
{
    struct Case {
        const char* what;
        bool marker;   // the previous release's marker (its journal has no seal), else the journal
        int err;
    } cases[] = {
        {"the journal, EIO", false, EIO},
        {"the journal, ESTALE", false, ESTALE},
        {"the journal, EMFILE", false, EMFILE},
        {"the previous release's marker, EIO", true, EIO},
    };
    const QString state = QStringLiteral(KALVIX_TEST_FIXTURES "/previous-release/multi-channel-write-1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restore();
        std::set<double> expected = m_saved;
        if (c.marker) {
            for (const QString& f : {m_dataFile, jet::journalPathOf(m_dataFile), jet::journalMarkPathOf(m_dataFile)}) {
                QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner);
                QFile::remove(f);
                ASSERT_TRUE(QFile::copy(state + "/" + QFileInfo(f).fileName(), f)) << f.toStdString();
                QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner);
            }
            expected = {45990.0, 45991.0, 45992.0};
        } else {
            saveKilledInCommit(1);
        }
        const QString journal = jet::journalPathOf(m_dataFile);
        const QByteArray file = readAll(m_dataFile);
        const QByteArray crash = readAll(journal);
        jet::faults::setSideFileOpenFails(c.marker ? jet::journalMarkPathOf(m_dataFile) : journal, c.err);
        const QString words = listingSays();
        EXPECT_TRUE(words.contains(wordsOf(jet::ErrorKind::JournalUnreadable))) << words.toStdString();
        neverAdvisesRemoval(words);
        EXPECT_EQ(readAll(m_dataFile), file) << "nothing changed";
        EXPECT_EQ(readAll(journal), crash) << "nothing changed";
        EXPECT_FALSE(QDir(folder() + "/Bad Files").exists());
        jet::faults::setSideFileOpenFails(QString(), 0);
        EXPECT_EQ(listedAndOpened(folder() + "/"), expected);
        EXPECT_FALSE(QFile::exists(journal));
    }
}

// Another program at the journal between its judgement and its playback: removed, replaced by
// another file (a copy of it), or cut off. The bytes judged are played back all the same, and the
// words say what became of the journal's file and that the save was undone, never that a path
// may not be written; a file put at the journal's name is judged in turn, as any journal found
// there. The save was killed before it wrote into the file, so the file holds every download
// throughout.
TEST_F(JournalSurroundings, AJournalChangedAfterItsJudgementIsToldAsItWas)
{
    // Replaced by a copy of itself, the journal found afterwards is the one just played, every
    // page of it back in the file: it is set aside as undone already, not played and told again.
    const struct {
        const char* what;
        std::function<void(const QString&)> change;
        jet::JournalNotice said;
        jet::JournalNotice then;
    } cases[] = {
        {"removed", [](const QString& j) { QFile::remove(j); }, jet::JournalNotice::RemovedAfterJudgement,
         jet::JournalNotice::RolledBack},
        {"replaced",
         [](const QString& j) {
             ASSERT_TRUE(QFile::copy(j, j + ".other"));
             ASSERT_TRUE(QFile::rename(j + ".other", j) || (QFile::remove(j) && QFile::rename(j + ".other", j)));
         },
         jet::JournalNotice::ReplacedAfterJudgement, jet::JournalNotice::AlreadyUndone},
        {"cut off", [](const QString& j) { ASSERT_EQ(::truncate(QFile::encodeName(j).constData(), 0), 0); },
         jet::JournalNotice::CutAfterJudgement, jet::JournalNotice::RolledBack},
    };
    const QString journal = jet::journalPathOf(m_dataFile);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        restore();
        saveKilledInCommit(0);
        // Once: another program's doing, not every judgement's.
        jet::faults::setJournalJudgedHook([&, done = false](const QString& j) mutable {
            if (!std::exchange(done, true))
                c.change(j);
        });
        const QString words = listingSays();
        jet::faults::setJournalJudgedHook({});
        EXPECT_TRUE(words.contains(heading(c.said))) << words.toStdString();
        EXPECT_TRUE(words.contains(heading(c.then))) << words.toStdString();
        EXPECT_FALSE(words.contains(QStringLiteral("may not write"))) << words.toStdString();
        neverAdvisesRemoval(words);
        EXPECT_FALSE(QFile::exists(journal));
        EXPECT_EQ(listedAndOpened(folder() + "/"), m_saved);
    }
}

// The first save of a new logger makes its file under a hidden name. Another process renames a
// link to a file outside the data folder, or a FIFO, over that name while the file is made: as
// soon as it is made (before the engine opens it), at the engine's first write into it, or at its
// last. Nothing is written through the link (the file outside stays empty), nothing waits on the
// FIFO, and nothing is given the data file's name: the save ends, saves nothing and says that
// what stands at the hidden name is in the way, naming it, and leaves it there. The save runs in
// a child, which is ended should it wait.
TEST_F(JournalSurroundings, ANewFilesHiddenNameIsNamedOnlyAsTheFileMade)
{
    const QString serial = QStringLiteral("21000001FFFF00");
    const QString newFile = dataFileOf(buttonDownload(11, 10, serial));
    const QString outside = m_dir.path() + "/outside";
    struct Plant {
        const char* what;
        std::function<bool(const QByteArray&)> make;
        bool (*isIt)(mode_t);
    } plants[] = {
        {"a link to a file outside the data folder",
         [&](const QByteArray& at) { return ::symlink(QFile::encodeName(outside).constData(), at.constData()) == 0; },
         [](mode_t m) { return S_ISLNK(m); }},
        {"a FIFO", [](const QByteArray& at) { return ::mkfifo(at.constData(), 0644) == 0; }, [](mode_t m) { return S_ISFIFO(m); }},
    };
    enum When { Made, FirstWrite, LastWrite };
    QFile::remove(newFile);
    const int writes = writesOfAFirstSave(46000.0, serial);
    ASSERT_GT(writes, 1) << "the first save let finish did not save";
    for (const Plant& plant : plants) {
        for (const When when : {Made, FirstWrite, LastWrite}) {
            SCOPED_TRACE(plant.what);
            SCOPED_TRACE(when == Made ? "as soon as the file is made" : when == FirstWrite ? "at its first write" : "at its last write");
            QFile::remove(newFile);
            {
                QFile empty(outside);
                ASSERT_TRUE(empty.open(QIODevice::WriteOnly | QIODevice::Truncate));
            }
            // The child says where it planted, then what the user was told, then whether it saved.
            int status = 0;
            const QByteArray bytes = test::saidByChild(
                [&] {
                    QString hidden;
                    const auto renameOver = [&](const QString& path) {
                        if (!hidden.isEmpty() || !path.endsWith(QLatin1String(".creating")))
                            return;
                        hidden = path;
                        const QByteArray beside = QFile::encodeName(path + ".planted");
                        if (!plant.make(beside) || ::rename(beside.constData(), QFile::encodeName(path).constData()) != 0)
                            hidden = QStringLiteral("(not planted)");
                    };
                    int made = 0;
                    if (when == Made)
                        jet::faults::setFileMadeHook(renameOver);
                    else
                        jet::faults::setDatabaseWriteHook([&](const QString& path, qint64) {
                            if (path.endsWith(QLatin1String(".creating")) && ++made == (when == FirstWrite ? 1 : writes))
                                renameOver(path);
                        });
                    const bool saved = saveButtonIssued(46000.0, serial) == -1;
                    return (hidden + QStringLiteral("\n") + m_prompts.messageTexts().join('\n')
                            + (saved ? QStringLiteral("\nsaved") : QString()))
                        .toUtf8();
                },
                &status);
            const QString hidden = QString::fromUtf8(bytes).section(QLatin1Char('\n'), 0, 0);
            const QString said = QString::fromUtf8(bytes).section(QLatin1Char('\n'), 1);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save waited on what was put at the hidden name: " << status;
            EXPECT_FALSE(said.endsWith(QLatin1String("saved"))) << "the save refused";
            ASSERT_TRUE(hidden.endsWith(QLatin1String(".creating"))) << "planted at: " << hidden.toStdString();
            EXPECT_EQ(QFileInfo(outside).size(), 0) << "nothing was written through the link";
            struct stat st {};
            EXPECT_NE(::lstat(QFile::encodeName(newFile).constData(), &st), 0) << "nothing stands at the logger's file name";
            ASSERT_EQ(::lstat(QFile::encodeName(hidden).constData(), &st), 0) << "what was put there is left";
            EXPECT_TRUE(plant.isIt(st.st_mode)) << std::oct << st.st_mode;
            EXPECT_TRUE(said.contains(savePathFailureText(jet::notAFileError(hidden), hidden))) << said.toStdString();
            ::unlink(QFile::encodeName(hidden).constData());
        }
    }
}

// A logger folder its group may only read (2750), though an access-list entry lets one more user
// write it: the mode's group bits then show the list's mask (rwx), not the group's own entry. A
// save there, and a save cut short (its journal and marker), leave the group's bits as they were:
// its members may not rewrite the stored downloads in place. Where the group's own entry lets it
// write the folder, its write is given back with the owner's, unless an entry keeps one user from
// writing it. Each save runs in a child.
TEST_F(JournalSurroundings, AFolderSharedThroughAnAccessListGivesWriteOnlyByTheGroupsOwnEntry)
{
    if (QStandardPaths::findExecutable(QStringLiteral("setfacl")).isEmpty())
        GTEST_SKIP() << "setfacl is not installed (scripts/deps.sh installs it)";
    struct Case {
        const char* what;
        const char* entries;   // the folder's access list (its mode is 2770 with it: the mask)
        int groupWrite;
    } cases[] = {
        {"the group may only read the folder", "u:41002:rwx,g::r-x", 0},
        {"the group may write the folder", "u:41002:rwx,g::rwx", 0020},
        // That user's entry, not the group's, decides for that user, a member or not.
        {"the group may write the folder, one user only read it", "u:41002:r-x,g::rwx", 0},
    };
    double issued = 45600.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restore();
        ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 02750), 0);
        QProcess setfacl;
        setfacl.start(QStringLiteral("setfacl"), {QStringLiteral("-m"), QString::fromLatin1(c.entries), folder()});
        ASSERT_TRUE(setfacl.waitForFinished(10000));
        if (setfacl.exitCode() != 0)
            GTEST_SKIP() << "this file system keeps no access lists here: " << setfacl.readAllStandardError().toStdString();
        EXPECT_EQ(modeOf(folder()) & 0070, 0070) << "the mode's group bits show the list's mask";
        // As a record open leaves it.
        ASSERT_EQ(::chmod(QFile::encodeName(m_dataFile).constData(), 0444), 0);
        EXPECT_FALSE(test::saveInKilledChild([&] { return saveButtonIssued(issued) == -1; }, 0, -1));
        issued += 1;
        EXPECT_EQ(modeOf(m_dataFile), 0644 | c.groupWrite) << std::oct << modeOf(m_dataFile);
        saveKilledInCommit(1, issued);
        issued += 1;
        for (const QString& side : {jet::journalPathOf(m_dataFile), jet::journalMarkPathOf(m_dataFile)})
            EXPECT_EQ(modeOf(side), 0644 | c.groupWrite) << side.toStdString() << " " << std::oct << modeOf(side);
    }
}

} // namespace
