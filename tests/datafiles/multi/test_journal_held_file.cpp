// The file the engine opens is the file that was judged. In a shared folder another user keeps a
// logger file of his own beside the owner's, and may change what stands at its name, or at the
// names beside a data file, between any two looks at them; he may leave a save of his own cut
// short there. The owner's own program, through its listing, open and save, as a real user in a
// child process (own_namespaces.h: the owner 41002, whom the user database does not know, and
// user 65534, both in group 65534).
#include "datafiles/data_file_words.h"
#include "journal_recovery_fixture.h"

#include "platform/jet/jet_file_lock.h"
#include "support/own_namespaces.h"
#include "support/playable_journal.h"
#include "support/process_of.h"

#include <sqlcipher/sqlite3.h>

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

using namespace kalvix;
using namespace kalvix::multichannel;
using namespace kalvix::test::multi;

namespace {

QString nameOfOther()
{
    const struct passwd* named = ::getpwuid(test::kKnownUser);
    return named && named->pw_name ? QString::fromLocal8Bit(named->pw_name) : QString::number(test::kKnownUser);
}

// A process of the superuser that, asked, puts a link to `target` at `name` (a symbolic one, or a
// second name of the target where hard links are not protected), the file standing there set
// aside, and puts that file back when asked again: the other user, who owns the name, swapping it
// around another process's open.
class NameSwapper {
public:
    NameSwapper(const QString& name, const QString& target, bool hardLink)
        : m_process(uid_t(-1), 0,
                    [at = QFile::encodeName(name), to = QFile::encodeName(target), hardLink](const QByteArray& what) {
                        const QByteArray aside = at + ".aside";
                        if (what == "swap")
                            return ::rename(at.constData(), aside.constData()) == 0
                                && (hardLink ? ::link(to.constData(), at.constData()) : ::symlink(to.constData(), at.constData()))
                                       == 0;
                        return ::unlink(at.constData()) == 0 && ::rename(aside.constData(), at.constData()) == 0;
                    })
    {
    }
    bool swap() const { return m_process.ask("swap"); }
    bool back() const { return m_process.ask("back"); }

private:
    test::ProcessOf m_process;
};

// While it lives, every open of the engine's own file layer (its system-call table) of the file
// `watched` (by its identity, or by its name) is made with the name swapped by `swapper` to
// another file, and the file put back right after: how the other user would time his swap.
class SwappedAroundTheEnginesOpen {
public:
    SwappedAroundTheEnginesOpen(const NameSwapper& swapper, const QString& watched)
    {
        s_swapper = &swapper;
        s_watched = QFile::encodeName(watched);
        struct stat st {};
        s_file = ::stat(s_watched.constData(), &st) == 0 ? st.st_ino : 0;
        s_swaps = 0;
        m_unix = sqlite3_vfs_find("unix");
        s_open = reinterpret_cast<OpenCall>(m_unix->xGetSystemCall(m_unix, "open"));
        m_unix->xSetSystemCall(m_unix, "open", reinterpret_cast<sqlite3_syscall_ptr>(&swappedOpen));
    }
    ~SwappedAroundTheEnginesOpen()
    {
        m_unix->xSetSystemCall(m_unix, "open", nullptr);
        s_swapper = nullptr;
    }
    SwappedAroundTheEnginesOpen(const SwappedAroundTheEnginesOpen&) = delete;
    SwappedAroundTheEnginesOpen& operator=(const SwappedAroundTheEnginesOpen&) = delete;
    static int swaps() { return s_swaps; }

private:
    using OpenCall = int (*)(const char*, int, int);
    static int swappedOpen(const char* path, int flags, int mode)
    {
        struct stat st {};
        const bool ofTheFile = s_watched == path || (::stat(path, &st) == 0 && st.st_ino == s_file);
        if (!ofTheFile || !s_swapper || !s_swapper->swap())
            return s_open(path, flags, mode);
        ++s_swaps;
        const int fd = s_open(path, flags, mode);
        const int err = errno;
        s_swapper->back();
        errno = err;
        return fd;
    }
    sqlite3_vfs* m_unix = nullptr;
    static inline const NameSwapper* s_swapper = nullptr;
    static inline QByteArray s_watched;
    static inline ino_t s_file = 0;
    static inline OpenCall s_open = nullptr;
    static inline int s_swaps = 0;
};

class JournalHeldFile : public JournalRecovery {
protected:
    void swappedNameCases();
    void othersSaveCases();
    void sideNameCases();
    void tornBesideOthersSaveCases();

    // The issue times every download of the file at path, opened on its own by the program's Open
    // Record.
    static QString openedAt(const QString& path, int records)
    {
        QStringList issued;
        for (int record = 1; record <= records; ++record) {
            Release_Logger_Collections();
            if (Open_Selected_dB(path, record))
                issued << QString::number(std::get<iButton_Class>(Logger_Collection().item(1)).Log_Params->Issued_Time_Stamp);
        }
        Release_Logger_Collections();
        return issued.join(' ');
    }
};

TEST_F(JournalHeldFile, AnotherUsersNameSwappedAroundTheEnginesOpenNeverLeadsItToTheOwnersFile)
{
    KALVIX_AS_OTHER_USERS(m_dir.path(), swappedNameCases)
}

// The other user keeps a copy of the owner's file under a logger file's name of his own (anyone
// may read and write it, as in a shared group folder), with the journal of a save of his beside it
// that would take it back to an older copy (three downloads of four). Around every open of his
// file by the engine during the owner's listing and opens, he puts a link to the owner's file at
// his name, symbolic or a second name, and his own file back right after. The owner's file keeps
// every byte. Where the folder lets the owner finish the other user's save (no sticky bit), it is
// undone in the other user's file; where it does not, his file is only looked at.
void JournalHeldFile::swappedNameCases()
{
    const QString others = folder() + QStringLiteral("/V6_QM21T_21000001A2B3C0.SDB");
    const QString password = *currentFilePassword(11);
    const struct {
        const char* what;
        mode_t folderMode;
        bool undone;
    } folders[] = {
        {"anyone may write the folder, which has the sticky bit", 01777, false},
        {"the group may write the folder, which has the sticky bit", 03770, false},
        {"anyone may write the folder, which has no sticky bit", 0777, true},
    };
    for (const auto& f : folders) {
        for (const bool hardLink : {false, true}) {
            SCOPED_TRACE(testing::Message() << f.what << (hardLink ? ", a second name" : ", a symbolic link"));
            ASSERT_NO_FATAL_FAILURE(share(f.folderMode, test::kUnknownUser, 0644));
            const QByteArray older = readAll(m_dataFile);
            ASSERT_TRUE(as(test::kUnknownUser, [&] { return QByteArray::number(saveButtonIssued(45003.0)); }).endsWith(QStringLiteral("----\n-1")));
            const QByteArray owners = readAll(m_dataFile);
            ASSERT_EQ(asUser(test::kKnownUser, kSharedGroup,
                             [&] {
                                 QFile copy(others);
                                 const bool made = copy.open(QIODevice::NewOnly) && copy.write(owners) == owners.size()
                                                && copy.setPermissions(QFileDevice::Permissions(0x6666));
                                 copy.close();
                                 return QByteArray(made && test::plantJournalOfCopy(others, older, owners, password, true) ? "kept"
                                                                                                                    : "refused");
                             }),
                      QStringLiteral("kept"));
            const QByteArray journal = readAll(jet::journalPathOf(others));
            const NameSwapper swapper(others, m_dataFile, hardLink);
            const QString said = as(test::kUnknownUser, [&] {
                const SwappedAroundTheEnginesOpen around(swapper, others);
                const QString issued = listed(listedAndOpened(folder() + "/"));
                return (issued + QStringLiteral("\n") + QString::number(SwappedAroundTheEnginesOpen::swaps())).toUtf8();
            });
            const QString swaps = said.section('\n', -1);
            EXPECT_NE(swaps, QStringLiteral("0")) << "the engine opened the other user's file with his name swapped";
            EXPECT_EQ(readAll(m_dataFile), owners) << "the owner's file keeps every byte: " << said.toStdString();
            EXPECT_FALSE(said.contains(heading(jet::JournalNotice::RolledBack)) && !f.undone) << said.toStdString();
            struct stat st {};
            ASSERT_EQ(::lstat(QFile::encodeName(others).constData(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_uid == test::kKnownUser) << "his own file is back at his name";
            if (f.undone) {
                EXPECT_TRUE(said.contains(heading(jet::JournalNotice::RolledBack))) << said.toStdString();
                EXPECT_FALSE(QFile::exists(jet::journalPathOf(others)));
                EXPECT_EQ(as(test::kUnknownUser, [&] { return openedAt(others, 4).toUtf8(); }).section('\n', -1),
                          QStringLiteral("45000 45001 45002"))
                    << "his file holds the older copy";
            } else {
                EXPECT_TRUE(said.contains(heading(jet::JournalNotice::OthersSaveCutShort))) << said.toStdString();
                EXPECT_EQ(readAll(jet::journalPathOf(others)), journal) << "his journal is left for him";
                EXPECT_EQ(readAll(others), owners) << "his file too";
            }
            ::unlink(QFile::encodeName(others).constData());
            ::unlink(QFile::encodeName(jet::journalPathOf(others)).constData());
            ::unlink(QFile::encodeName(jet::journalMarkPathOf(others)).constData());
            ::unlink(QFile::encodeName(jet::lockPathOf(others)).constData());
        }
    }
}

TEST_F(JournalHeldFile, AReadOnlyLookNeverPlaysAnotherUsersSave)
{
    KALVIX_AS_OTHER_USERS(m_dir.path(), othersSaveCases)
}

// The other user saves into his file, which anyone may write, in a folder with the sticky bit,
// and is killed in the commit. The owner's listing and opens look at that file as it lies: every
// byte of it and of its journal is kept, the words say whose save was cut short and who can undo
// it, never a disk error; a save of the owner's into it is refused in the same words. The other
// user's next open undoes his save.
void JournalHeldFile::othersSaveCases()
{
    const QString journal = jet::journalPathOf(m_dataFile);
    inStickyFolders(test::kKnownUser, 0666, [&] {
        ASSERT_EQ(asUser(test::kKnownUser, kSharedGroup, [&] {
                      ::umask(0);
                      saveKilledInCommit(1);
                      return QByteArray(HasFatalFailure() ? "not killed" : "killed");
                  }),
                  QStringLiteral("killed"));
        ASSERT_TRUE(QFile::exists(journal));
        ASSERT_EQ(::chmod(QFile::encodeName(m_dataFile).constData(), 0666), 0);
        const QByteArray crash = readAll(journal);
        const QByteArray file = readAll(m_dataFile);
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            const QString said = as(test::kUnknownUser, [&] { return listed(listedAndOpened(folder() + "/")).toUtf8(); });
            EXPECT_TRUE(said.endsWith(QStringLiteral("45000 45001 45002"))) << said.toStdString();
            EXPECT_TRUE(said.contains(heading(jet::JournalNotice::OthersSaveCutShort))) << said.toStdString();
            EXPECT_TRUE(said.contains(QStringLiteral("Owner: ") + nameOfOther())) << said.toStdString();
            EXPECT_FALSE(said.contains(QStringLiteral("Disk or network error"))) << said.toStdString();
            EXPECT_FALSE(said.contains(dataFileReadFailureText(jet::makeError(jet::ErrorKind::Io, QString()), QString())
                                           .section(QStringLiteral("\n\n"), 0, 0)))
                << said.toStdString();
            neverAdvisesRemoval(said.section(QStringLiteral("\n----\n"), 0, 0));
            EXPECT_EQ(readAll(m_dataFile), file) << "never written";
            EXPECT_EQ(readAll(journal), crash);
        }
        const QString refused = as(test::kUnknownUser, [&] { return QByteArray::number(saveButtonIssued(45600.0)); });
        EXPECT_FALSE(refused.endsWith(QStringLiteral("----\n-1"))) << refused.toStdString();
        EXPECT_TRUE(refused.contains(wordsOf(jet::ErrorKind::JournalOthersSave))) << refused.toStdString();
        EXPECT_EQ(readAll(m_dataFile), file) << "nothing saved";
        const QString undone = as(test::kKnownUser, [&] { return listed(listedAndOpened(folder() + "/")).toUtf8(); });
        EXPECT_TRUE(undone.contains(heading(jet::JournalNotice::RolledBack))) << undone.toStdString();
        EXPECT_TRUE(undone.endsWith(QStringLiteral("45000 45001 45002"))) << undone.toStdString();
        EXPECT_FALSE(QFile::exists(journal));
    });
}

TEST_F(JournalHeldFile, WhatAnotherUserPutsAtASideNameNeverKeepsTheOwnerFromReading)
{
    KALVIX_AS_OTHER_USERS(m_dir.path(), sideNameCases)
}

// The other user makes a symbolic link (to a file of journal bytes of his), a FIFO or a folder at
// the owner's journal's or marker's name. The owner's listing and opens read every download, in
// words that name that user and say what the owner can do, never to remove it; the owner's save is
// refused in such words, and nothing is written anywhere.
void JournalHeldFile::sideNameCases()
{
    const QString bait = m_dir.path() + QStringLiteral("/bait");
    struct Entry {
        const char* what;
        std::function<bool(const QByteArray&)> make;
    } entries[] = {
        {"a symbolic link", [&](const QByteArray& at) { return ::symlink(QFile::encodeName(bait).constData(), at.constData()) == 0; }},
        {"a FIFO", [](const QByteArray& at) { return ::mkfifo(at.constData(), 0666) == 0; }},
        {"a folder", [](const QByteArray& at) { return ::mkdir(at.constData(), 0777) == 0; }},
    };
    for (const mode_t folderMode : {mode_t(01777), mode_t(03770)}) {
        for (const bool atMarker : {false, true}) {
            for (const Entry& entry : entries) {
                SCOPED_TRACE(testing::Message() << (folderMode == 01777 ? "anyone may write the folder, " : "the group may write it, ")
                                                << entry.what << (atMarker ? " at the marker's name" : " at the journal's name"));
                ASSERT_NO_FATAL_FAILURE(share(folderMode, test::kUnknownUser, 0644));
                writeAll(bait, test::journalOfEveryPage(readAll(m_backup)));
                const QString at = atMarker ? jet::journalMarkPathOf(m_dataFile) : jet::journalPathOf(m_dataFile);
                ASSERT_EQ(asUser(test::kKnownUser, kSharedGroup,
                                 [&] { return QByteArray(entry.make(QFile::encodeName(at)) ? "made" : "not made"); }),
                          QStringLiteral("made"));
                const QByteArray file = readAll(m_dataFile);
                const QByteArray baitBytes = readAll(bait);
                const QString said = as(test::kUnknownUser, [&] {
                    return (listed(listedAndOpened(folder() + "/")) + QStringLiteral(" / ") + openedAt(m_dataFile, 3)).toUtf8();
                });
                EXPECT_TRUE(said.endsWith(QStringLiteral("45000 45001 45002 / 45000 45001 45002"))) << said.toStdString();
                EXPECT_TRUE(said.contains(heading(jet::JournalNotice::SideNameBlocked))) << said.toStdString();
                EXPECT_TRUE(said.contains(QStringLiteral("Owner: ") + nameOfOther())) << said.toStdString();
                EXPECT_FALSE(said.contains(QStringLiteral("Remove it and try again"))) << said.toStdString();
                EXPECT_FALSE(said.contains(QStringLiteral("You may remove it yourself"))) << said.toStdString();
                const QString refused = as(test::kUnknownUser, [&] { return QByteArray::number(saveButtonIssued(45600.0)); });
                EXPECT_FALSE(refused.endsWith(QStringLiteral("----\n-1"))) << "nothing saved: " << refused.toStdString();
                EXPECT_TRUE(refused.contains(QStringLiteral("Owner: ") + nameOfOther())) << refused.toStdString();
                EXPECT_TRUE(refused.contains(QStringLiteral("move the logger file into a folder of your own"))) << refused.toStdString();
                EXPECT_FALSE(refused.contains(QStringLiteral("Remove it and try again"))) << refused.toStdString();
                EXPECT_EQ(readAll(m_dataFile), file);
                EXPECT_EQ(readAll(bait), baitBytes) << "nothing followed";
                QDir().rmdir(at);
                ::unlink(QFile::encodeName(at).constData());
            }
        }
    }
}

TEST_F(JournalHeldFile, ATornFileBesideAJournalThatDecidesNothingIsNeitherListedNorOpened)
{
    KALVIX_AS_OTHER_USERS(m_dir.path(), tornBesideOthersSaveCases)
}

// A save cut short leaves a page torn (as a power cut leaves it): the file does not read without
// its journal. Beside the owner's own journal given a second name elsewhere (a backup made with
// hard links), and beside another user's in a folder with the sticky bit (a group member's, who
// may write the file, which the owner cannot finish; or one who may not write it now), the journal
// decides nothing: no download of the file is listed or opened, the words say that a save was cut
// short and why its journal cannot be used (never "untouched"), and the file and journal are kept.
// Once the second name is gone, or the other user opens the file he may write, the save is undone.
void JournalHeldFile::tornBesideOthersSaveCases()
{
    const QString journal = jet::journalPathOf(m_dataFile);
    const QString elsewhere = m_dir.path() + QStringLiteral("/backup-of-journal");
    const struct {
        const char* what;
        uid_t fileOwner;
        uid_t saver;
        mode_t folderMode;
        mode_t fileMode;   // as the owner finds it
        jet::ErrorKind told;
        jet::SideFileMaker maker;
    } cases[] = {
        {"the owner's journal with a second name", test::kUnknownUser, test::kUnknownUser, 02770, 0664, jet::ErrorKind::JournalForeignFileDamaged,
         jet::SideFileMaker::MoreLinks},
        {"the other user's save into his file anyone may write, in a folder with the sticky bit", test::kKnownUser, test::kKnownUser, 03770, 0666,
         jet::ErrorKind::JournalOthersSave, jet::SideFileMaker::Writer},
        {"the journal of a user who may not write the file now, in a folder with the sticky bit", test::kUnknownUser, test::kKnownUser, 03770, 0644,
         jet::ErrorKind::JournalForeignFileDamaged, jet::SideFileMaker::OtherUser},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool another = c.saver != test::kUnknownUser;
        ASSERT_NO_FATAL_FAILURE(share(c.folderMode, c.fileOwner, c.fileOwner == test::kUnknownUser ? 0664 : 0666));
        ASSERT_EQ(asUser(c.saver, kSharedGroup, [&] {
                      saveKilledInCommit(3);
                      return QByteArray(HasFatalFailure() ? "not killed" : "killed");
                  }),
                  QStringLiteral("killed"));
        const QByteArray crash = readAll(journal);
        ASSERT_NO_FATAL_FAILURE(tearAPageOf(crash));
        ASSERT_EQ(::chmod(QFile::encodeName(m_dataFile).constData(), c.fileMode), 0);
        if (!another) {
            ASSERT_EQ(::link(QFile::encodeName(journal).constData(), QFile::encodeName(elsewhere).constData()), 0);
        }
        const QByteArray file = readAll(m_dataFile);
        // The words as the owner reads them (whose the journal is decides them).
        const QString said = as(test::kUnknownUser, [&] {
            const records::ScanResult scan = records::Scan_Logger_Files(folder() + "/", 0.0, 200000.0);
            Release_Logger_Collections();
            return (wordsOf(c.told, c.maker, journal) + QStringLiteral("\n@@\n") + QString::number(scan.rows.size())
                    + QStringLiteral(" listed, ") + openedAt(m_dataFile, 4) + QStringLiteral(" opened"))
                .toUtf8();
        });
        EXPECT_TRUE(said.endsWith(QStringLiteral("0 listed,  opened"))) << said.toStdString();
        const QString words = said.section(QStringLiteral("\n----\n"), 1).section(QStringLiteral("\n@@\n"), 0, 0);
        EXPECT_FALSE(words.isEmpty());
        EXPECT_TRUE(said.section(QStringLiteral("\n----\n"), 0, 0).contains(words)) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("untouched"))) << said.toStdString();
        EXPECT_FALSE(said.contains(heading(jet::JournalNotice::RolledBack))) << said.toStdString();
        EXPECT_EQ(readAll(m_dataFile), file);
        EXPECT_EQ(readAll(journal), crash);
        EXPECT_FALSE(QDir(folder() + "/Bad Files").exists());
        if (!another) {
            ASSERT_TRUE(QFile::remove(elsewhere));
        }
        ASSERT_EQ(::chmod(QFile::encodeName(m_dataFile).constData(), c.fileOwner == test::kUnknownUser ? 0664 : 0666), 0);
        const QString undone = as(c.saver, [&] { return listed(listedAndOpened(folder() + "/")).toUtf8(); });
        EXPECT_TRUE(undone.contains(heading(jet::JournalNotice::RolledBack))) << undone.toStdString();
        EXPECT_TRUE(undone.endsWith(QStringLiteral("45000 45001 45002"))) << undone.toStdString();
    }
}

// A save of a download onto a logger file's name where a link stands is refused before it begins,
// and leaves nothing of its own behind: no lock file, so the next save meets the same words.
TEST_F(JournalHeldFile, ASaveRefusedBesideALinkLeavesNoLockBehind)
{
    const QString elsewhere = m_dir.path() + QStringLiteral("/elsewhere.SDB");
    ASSERT_TRUE(QFile::rename(m_dataFile, elsewhere));
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(m_dataFile).constData()), 0);
    const QString lock = jet::lockPathOf(m_dataFile);
    QFile::remove(lock);
    const QByteArray file = readAll(elsewhere);
    QStringList told;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const int before = int(m_prompts.messages().size());
        EXPECT_NE(saveButtonIssued(45600.0 + round), -1);
        told << toldSince(before);
        EXPECT_FALSE(QFile::exists(lock)) << "no lock file left behind";
        EXPECT_EQ(readAll(elsewhere), file);
    }
    EXPECT_EQ(told[1], told[0]) << "the next save is told the same";
    EXPECT_FALSE(told[1].contains(QStringLiteral("this program did not make"))) << told[1].toStdString();
}

} // namespace
