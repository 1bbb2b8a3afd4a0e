// A logger folder with a data file of three downloads (and a copy of it to restore), and what
// the tests of crash recovery do to it with the program's own save, listing and open: saves
// killed in their commit, the downloads listed and every one opened, what the user was told.
#pragma once

#include "datafiles/data_file_words.h"
#include "multi_fixture.h"

#include "datafiles/multichannel/multi_open.h"
#include "datafiles/multichannel/multi_save.h"
#include "datafiles/records/record_scan.h"
#include "datafiles/safe_update.h"
#include "platform/jet/jet_database.h"
#include "platform/jet/jet_cipher_pages.h"
#include "platform/jet/jet_faults.h"
#include "platform/jet/jet_journal.h"
#include "platform/jet/jet_keys.h"
#include "shell/strings.h"
#include "support/file_bytes.h"
#include "support/journal_damage.h"
#include "support/other_processes.h"
#include "support/own_namespaces.h"
#include "support/save_kill.h"

#include <QDir>
#include <QDirIterator>

#include <algorithm>
#include <csignal>
#include <functional>
#include <set>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kalvix::test::multi {

using namespace kalvix::multichannel;

using kalvix::test::readAll;

inline void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

inline void putBigEndian32(QByteArray& bytes, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((v >> (24 - 8 * i)) & 0xff);
}

inline quint32 bigEndian32At(const QByteArray& bytes, int at) { return jet::detail::bigEndian32(bytes.constData() + at); }

// The records of a journal's first segment (page number, page, checksum), as the engine reads
// them.
inline QList<QByteArray> journalRecordsOf(const QByteArray& journal)
{
    constexpr int kRecord = 4096 + 8;
    QList<QByteArray> records;
    const int sector = int(bigEndian32At(journal, 20));
    for (quint32 i = 0; i < bigEndian32At(journal, 8) && sector + int(i + 1) * kRecord <= journal.size(); ++i)
        records << journal.mid(sector + int(i) * kRecord, kRecord);
    return records;
}

class JournalRecovery : public MultiFileTest {
protected:
    void SetUp() override
    {
        MultiFileTest::SetUp();
        installJournalHandling();
        appConfig().Open_Filter_Group = 1;
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(saveButtonIssued(45000.0 + i), -1);
        m_dataFile = dataFileOf(buttonDownload(11, 10));
        m_backup = m_dir.path() + "/backup.sdb";
        ASSERT_TRUE(QFile::copy(m_dataFile, m_backup));
    }
    void TearDown() override
    {
        setDataFileLockWait(-1);
        jet::setJournalHandler({});
        MultiFileTest::TearDown();
    }

    // A save of a new download killed before its write number `write` into the data file: the
    // journal and marker of its commit are left beside the file.
    void saveKilledInCommit(int write, double issued = 45500.0)
    {
        const QString name = QFileInfo(m_dataFile).fileName();
        ASSERT_TRUE(test::saveInKilledChild(
            [&] {
                int writes = 0;
                jet::faults::setDatabaseWriteHook([&](const QString& path, qint64) {
                    if (QFileInfo(path).fileName() == name && writes++ == write)
                        ::raise(SIGKILL);
                });
                return saveButtonIssued(issued) == -1;
            },
            0, -1))
            << "the save was not killed in its commit";
        ASSERT_TRUE(QFile::exists(jet::journalPathOf(m_dataFile)));
    }

    // The writes into the hidden file a first save of the logger `serial` makes, the save let
    // finish in a child (its writes come back as its exit status, its file stays); 0 when it did
    // not save.
    int writesOfAFirstSave(double issued, const QString& serial)
    {
        const pid_t pid = fork();
        if (pid == 0) {
            int made = 0;
            jet::faults::setDatabaseWriteHook([&](const QString& path, qint64) {
                if (path.endsWith(QLatin1String(".creating")))
                    ++made;
            });
            ::_exit(saveButtonIssued(issued, serial) == -1 ? std::min(made, 255) : 0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 0;
    }

    void restore()
    {
        for (const QString& f : {m_dataFile, jet::journalPathOf(m_dataFile), jet::journalMarkPathOf(m_dataFile)})
            QFile::remove(f);
        ASSERT_TRUE(QFile::copy(m_backup, m_dataFile));
        QDir(folder() + "/Bad Files").removeRecursively();
    }

    // The issue times the program's own listing finds in folder, every one opened on its own.
    std::set<double> listedAndOpened(const QString& listFolder)
    {
        const kalvix::records::ScanResult scan = kalvix::records::Scan_Logger_Files(listFolder, 0.0, 200000.0);
        std::set<double> issued;
        Release_Logger_Collections();
        for (const kalvix::records::RecordRow& row : scan.rows) {
            const QString path = row.cells[kalvix::records::ColFilePath];
            EXPECT_TRUE(Open_Selected_dB(path, row.cells[kalvix::records::ColRecordNo].toInt()))
                << path.toStdString() << " record " << row.cells[kalvix::records::ColRecordNo].toStdString();
            issued.insert(std::get<iButton_Class>(Logger_Collection().item(1)).Log_Params->Issued_Time_Stamp);
            Release_Logger_Collections();
        }
        EXPECT_TRUE(scan.movedToBadFiles.isEmpty()) << scan.movedToBadFiles.join(", ").toStdString();
        return issued;
    }

    jet::Soundness soundness()
    {
        jet::Error e;
        auto db = jet::Database::open(m_dataFile, *currentFilePassword(11), jet::OpenMode::ReadOnly, e);
        return db ? db->checkStructure() : jet::Soundness::Unknown;
    }
    void placeJournal(const QByteArray& journal) { writeAll(jet::journalPathOf(m_dataFile), journal); }
    // A page the journal of a save cut short holds (not page 1) torn in the data file, as a power
    // cut in the middle of its write leaves it: the file no longer reads without the journal.
    void tearAPageOf(const QByteArray& journal)
    {
        const QByteArray torn = test::withAPageTorn(readAll(m_dataFile), journal);
        ASSERT_FALSE(torn.isEmpty());
        ASSERT_TRUE(QFile::setPermissions(m_dataFile, QFile::permissions(m_dataFile) | QFile::WriteOwner));
        ASSERT_NO_FATAL_FAILURE(writeAll(m_dataFile, torn));
        ASSERT_EQ(jet::Database::soundWithoutJournal(m_dataFile, jet::rawKey(*currentFilePassword(11))), jet::Soundness::Damaged);
    }
    QStringList setAsideJournals() const
    {
        return QDir(folder() + "/Bad Files").entryList({"*-journal*"}, QDir::Files | QDir::Hidden);
    }

    QString toldSince(int before) const { return m_prompts.messageTexts().mid(before).join('\n'); }
    // What the program's listing says (and nothing more: no file is opened).
    QString listingSays()
    {
        const int before = int(m_prompts.messages().size());
        kalvix::records::Scan_Logger_Files(folder() + "/", 0.0, 200000.0);
        Release_Logger_Collections();
        return toldSince(before);
    }
    // The first paragraph of the words of a journal error.
    static QString wordsOf(jet::ErrorKind kind, jet::SideFileMaker maker = jet::SideFileMaker::Writer, const QString& path = {})
    {
        jet::Error e = jet::makeError(kind, QString());
        e.maker = maker;
        return journalFailureText(e, path).section(QStringLiteral("\n\n"), 0, 0);
    }
    static int modeOf(const QString& path)
    {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    }
    // The words of a journal never tell to do away with it.
    static void neverAdvisesRemoval(const QString& words)
    {
        for (const char* advice : {"remove it", "move it", "delete", "link, folder or device"})
            EXPECT_FALSE(words.contains(QLatin1String(advice), Qt::CaseInsensitive)) << advice << ": " << words.toStdString();
    }
    // What work returns, run in a child as user in the one group inGroup (with a umask that lets
    // the group write), as other users of a shared folder are (own_namespaces.h gives them).
    QString asUser(uid_t user, gid_t inGroup, const std::function<QByteArray()>& work)
    {
        int status = 0;
        const QByteArray said = test::saidByChild(
            [&] {
                ::umask(002);
                if (::setgroups(1, &inGroup) != 0 || ::setgid(inGroup) != 0 || ::setuid(user) != 0)
                    ::_exit(2);
                return work();
            },
            &status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        return QString::fromUtf8(said);
    }
    // The data folder shared as folderMode (the superuser's, group 65534), everything in it
    // owned by owner, the data file of fileMode.
    void share(mode_t folderMode, uid_t owner, mode_t fileMode)
    {
        ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
        restore();
        QDirIterator it(folder(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            ASSERT_EQ(::lchown(QFile::encodeName(it.next()).constData(), owner, kSharedGroup), 0);
        ASSERT_EQ(::chown(QFile::encodeName(folder()).constData(), 0, kSharedGroup), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), folderMode), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(m_dataFile).constData(), fileMode), 0);
    }
    // body twice in the data folder shared with the sticky bit (see share): once where anyone may
    // write the folder, once where its group may; everything in it owned by owner, the data file
    // of fileMode.
    void inStickyFolders(uid_t owner, mode_t fileMode, const std::function<void()>& body)
    {
        for (const mode_t folderMode : {mode_t(01777), mode_t(03770)}) {
            SCOPED_TRACE(folderMode == 01777 ? "anyone may write the folder" : "the group may write the folder");
            ASSERT_NO_FATAL_FAILURE(share(folderMode, owner, fileMode));
            body();
            if (HasFatalFailure())
                return;
        }
    }
    // A member's save killed in its commit, its journal and marker then the member's (user
    // member, in the shared group), the file as the member found it (its group may write it),
    // and where pageTorn a page it was writing torn: crash is the journal and file the file as
    // they then are.
    void membersSaveKilledInCommit(uid_t member, bool pageTorn, QByteArray& crash, QByteArray& file)
    {
        const QString journal = jet::journalPathOf(m_dataFile);
        saveKilledInCommit(1);
        for (const QString& side : {journal, jet::journalMarkPathOf(m_dataFile)})
            ASSERT_EQ(::lchown(QFile::encodeName(side).constData(), member, kSharedGroup), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(m_dataFile).constData(), 0664), 0);
        crash = readAll(journal);
        if (pageTorn) {
            ASSERT_NO_FATAL_FAILURE(tearAPageOf(crash));
        }
        file = readAll(m_dataFile);
    }
    // What work returns as user (in the shared group), after everything the program told that
    // user meanwhile.
    QString as(uid_t user, const std::function<QByteArray()>& work)
    {
        return asUser(user, kSharedGroup, [&] {
            const int before = int(m_prompts.messages().size());
            const QByteArray said = work();
            return (toldSince(before) + QStringLiteral("\n----\n")).toUtf8() + said;
        });
    }
    static QString listed(const std::set<double>& issued)
    {
        QStringList list;
        for (const double d : issued)
            list << QString::number(d);
        return list.join(' ');
    }
    static constexpr gid_t kSharedGroup = test::kSharedGroup;
    // The name the words give user 65534, whom the user database knows.
    static QString knownUsersName()
    {
        const struct passwd* named = ::getpwuid(test::kKnownUser);
        return named && named->pw_name ? QString::fromLocal8Bit(named->pw_name) : QString::number(test::kKnownUser);
    }

    // The listing and a save beside a journal left with the file, which is not opened: nothing is
    // listed, moved or saved, the words say `words` (never that the journal is an earlier save's),
    // and the journal (as `journal`) and the file are as they were.
    void expectLeftWithTheFile(const QString& words, const QByteArray& journal)
    {
        const QByteArray file = readAll(m_dataFile);
        const int before = int(m_prompts.messages().size());
        const kalvix::records::ScanResult scan = kalvix::records::Scan_Logger_Files(folder() + "/", 0.0, 200000.0);
        EXPECT_TRUE(scan.rows.isEmpty());
        EXPECT_TRUE(scan.movedToBadFiles.isEmpty()) << scan.movedToBadFiles.join(", ").toStdString();
        EXPECT_NE(saveButtonIssued(45600.0), -1) << "nothing is saved beside such a journal";
        const QString told = toldSince(before);
        EXPECT_TRUE(told.contains(words)) << told.toStdString();
        EXPECT_FALSE(told.contains(heading(jet::JournalNotice::EarlierSave))) << told.toStdString();
        EXPECT_EQ(readAll(jet::journalPathOf(m_dataFile)), journal) << "the journal stays beside the file";
        EXPECT_EQ(readAll(m_dataFile), file) << "nothing changed";
        EXPECT_FALSE(QDir(folder() + "/Bad Files").exists());
    }
    static QString heading(jet::JournalNotice notice)
    {
        return journalNoticeText(notice, QString(), QString()).section(QStringLiteral("\n\n"), 0, 0);
    }
    bool askedToDelete() const
    {
        for (const QString& t : m_prompts.messageTexts())
            if (t.contains(resText(1138)) || t.contains(resText(1203)))
                return true;
        return false;
    }

    QString m_dataFile;
    QString m_backup;
    const std::set<double> m_saved{45000.0, 45001.0, 45002.0};
};

} // namespace kalvix::test::multi
