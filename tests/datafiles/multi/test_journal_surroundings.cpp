// A save cut short, then one more event around its journal, met by the program's own save,
// listing and open in separate processes: a full disk, a member of the folder's group, a disk
// error at the journal, another program at the journal after its judgement, and something put
// at a new file's hidden name.
#include "journal_recovery_fixture.h"

#include "platform/jet/jet_new_file.h"
#include "support/small_file_system.h"
#include "support/wait_for.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
    // The first paragraph of the words of a journal error.
    static QString wordsOf(jet::ErrorKind kind)
    {
        return journalFailureText(jet::makeError(kind, QString()), QString()).section(QStringLiteral("\n\n"), 0, 0);
    }
    static int modeOf(const QString& path)
    {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    }
    // What the program's listing says (and nothing more: no file is opened).
    QString listingSays()
    {
        const int before = int(m_prompts.messages().size());
        records::Scan_Logger_Files(folder() + "/", 0.0, 200000.0);
        Release_Logger_Collections();
        return toldSince(before);
    }
    // The words of a journal never tell to do away with it.
    static void neverAdvisesRemoval(const QString& words)
    {
        for (const char* advice : {"remove it", "move it", "delete", "link, folder or device"})
            EXPECT_FALSE(words.contains(QLatin1String(advice), Qt::CaseInsensitive)) << advice << ": " << words.toStdString();
    }
};

// A save killed in its commit, then the data folder full to the last byte: the copy of the journal
// that the engine plays goes to the temporary folder, or (that full too) into memory, and the
// listing undoes the save, every download kept. Where no place has room, the words say so and
// what to free, not a disk error; nothing is changed, and once there is room the next listing
// undoes it.
TEST_F(JournalSurroundings, ASaveCutShortOnAFullDiskIsUndoneWhereverThereIsRoom)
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
// the folder, the member cannot undo it: the words name the owner, and nothing is changed.
// Run as the superuser, the two users are children of the test; run as anyone else, there are no
// other users to be, and the test says so.
TEST_F(JournalSurroundings, AMemberOfTheFoldersGroupUndoesTheOwnersSaveCutShort)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "it acts as two other users, which only the superuser can";
    const uid_t owner = 65534;
    const uid_t member = 41002;
    const gid_t group = 65534;
    const struct passwd* named = ::getpwuid(owner);
    if (!named || !named->pw_name)
        GTEST_SKIP() << "this system knows no user 65534 by name, and the words name the owner by name";
    const QString ownerName = QString::fromLocal8Bit(named->pw_name);
    // Runs work as the user in the group, in a child; what it returns comes back.
    const auto as = [&](uid_t user, const std::function<QByteArray()>& work) {
        int out[2];
        EXPECT_EQ(::pipe(out), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            ::close(out[0]);
            ::umask(002);
            if (::setgroups(1, &group) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0)
                ::_exit(2);
            const QByteArray said = work();
            ::_exit(::write(out[1], said.constData(), size_t(said.size())) == said.size() ? 0 : 3);
        }
        ::close(out[1]);
        QByteArray said;
        char buffer[4096];
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
            said.append(buffer, int(n));
        ::close(out[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        return QString::fromUtf8(said);
    };
    ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
    struct Case {
        const char* what;
        mode_t folderMode;
        bool undone;
    } cases[] = {
        {"the group may write the folder", 02770, true},
        {"the group may only read the folder", 02750, false},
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
        const QString killed = as(owner, [&] {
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
        const QString said = as(member, [&] {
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
        EXPECT_TRUE(said.contains(wordsOf(jet::ErrorKind::JournalReadOnly))) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("Owner: ") + ownerName)) << "the owner is named: " << said.toStdString();
        neverAdvisesRemoval(said);
        EXPECT_EQ(readAll(journal), crash) << "nothing changed";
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

// Another program at the journal between its judgement and its playback: removed, nothing was
// played back, so "undone" is not said; replaced by another file, it is not played back, nothing
// is changed, and the words say so rather than that the path may not be written (the next listing
// judges what stands there anew); cut off, it is not played back and the words say so. The save
// was killed before it wrote into the file, so the file holds every download throughout.
TEST_F(JournalSurroundings, AJournalChangedAfterItsJudgementIsToldAsItWas)
{
    const auto noticeHeading = [](jet::JournalNotice n) { return heading(n); };
    struct Case {
        const char* what;
        std::function<void(const QString&)> change;
        QString said;
        bool undoneAfterwards;
    } cases[] = {
        {"removed", [](const QString& j) { QFile::remove(j); }, noticeHeading(jet::JournalNotice::RemovedUnplayed), false},
        {"replaced",
         [](const QString& j) {
             ASSERT_TRUE(QFile::copy(j, j + ".other"));
             ASSERT_TRUE(QFile::rename(j + ".other", j) || (QFile::remove(j) && QFile::rename(j + ".other", j)));
         },
         wordsOf(jet::ErrorKind::JournalChanged), true},
        {"cut off", [](const QString& j) { ASSERT_EQ(::truncate(QFile::encodeName(j).constData(), 0), 0); },
         noticeHeading(jet::JournalNotice::TruncatedUnplayed), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restore();
        saveKilledInCommit(0);
        jet::faults::setJournalJudgedHook(c.change);
        const QString words = listingSays();
        jet::faults::setJournalJudgedHook({});
        EXPECT_TRUE(words.contains(c.said)) << words.toStdString();
        EXPECT_FALSE(words.contains(heading(jet::JournalNotice::RolledBack))) << words.toStdString();
        EXPECT_FALSE(words.contains(QStringLiteral("may not write"))) << words.toStdString();
        neverAdvisesRemoval(words);
        const int before = int(m_prompts.messages().size());
        EXPECT_EQ(listedAndOpened(folder() + "/"), m_saved);
        EXPECT_EQ(toldSince(before).contains(heading(jet::JournalNotice::RolledBack)), c.undoneAfterwards)
            << toldSince(before).toStdString();
    }
}

// The first save of a new logger makes its file under a hidden name; a link or FIFO put at that
// name at the making's last write (the made file moved elsewhere) is never flushed through,
// waited on or given the data file's name: the save ends, saves nothing, and no data file, link
// or FIFO stands at the logger's file name. The save runs in a child, which is ended should it
// wait.
TEST_F(JournalSurroundings, ANewFilesHiddenNameIsNamedOnlyAsTheFileMade)
{
    const QString serial = QStringLiteral("21000001FFFF00");
    const QString newFile = dataFileOf(buttonDownload(11, 10, serial));
    const QString aside = m_dir.path() + "/made-aside";
    struct Case {
        const char* what;
        std::function<bool(const QString&)> plant;
    } cases[] = {
        {"a link to the file made",
         [&](const QString& hidden) { return ::symlink(QFile::encodeName(aside).constData(), QFile::encodeName(hidden).constData()) == 0; }},
        {"a FIFO", [](const QString& hidden) { return ::mkfifo(QFile::encodeName(hidden).constData(), 0644) == 0; }},
    };
    QFile::remove(newFile);
    const int writes = writesOfAFirstSave(46000.0, serial);
    ASSERT_GT(writes, 0) << "the first save let finish did not save";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(newFile);
        QFile::remove(aside);
        const pid_t pid = fork();
        if (pid == 0) {
            int made = 0;
            bool planted = false;
            jet::faults::setDatabaseWriteHook([&](const QString& path, qint64) {
                if (path.endsWith(QLatin1String(".creating")) && ++made == writes)
                    planted = QFile::rename(path, aside) && c.plant(path);
            });
            const bool saved = saveButtonIssued(46000.0, serial) == -1;
            ::_exit(!planted ? 2 : saved ? 3 : 0);
        }
        int status = 0;
        bool reaped = false;
        const bool ended = test::waitFor([&] { return reaped = reaped || ::waitpid(pid, &status, WNOHANG) == pid; });
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        EXPECT_TRUE(ended) << "the save waited on what was put at the hidden name";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "planted, and nothing saved: " << status;
        struct stat st {};
        EXPECT_NE(::lstat(QFile::encodeName(newFile).constData(), &st), 0) << "nothing stands at the logger's file name";
        EXPECT_TRUE(QFile::exists(aside)) << "the file made was not moved through the link";
    }
}

} // namespace
