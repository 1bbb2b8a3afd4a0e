// What lies around one save of a multi-channel data file: a second writer (another process),
// files beside the data file that the save did not make, and the words the user is told.
#include "datafiles/data_file_words.h"
#include "multi_fixture.h"

#include "datafiles/multichannel/multi_save.h"
#include "datafiles/safe_update.h"
#include "platform/jet/jet_database.h"
#include "platform/jet/jet_faults.h"
#include "platform/jet/jet_file_lock.h"
#include "platform/jet/jet_journal.h"
#include "platform/jet/jet_new_file.h"
#include "shell/language_text.h"
#include "shell/strings.h"
#include "support/other_processes.h"
#include "support/own_namespaces.h"
#include "support/playable_journal.h"

#include <QDir>
#include <QDirIterator>

#include <fcntl.h>
#include <future>
#include <optional>
#include <utility>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kalvix;
using namespace kalvix::multichannel;
using namespace kalvix::test::multi;

namespace {

class DataFileSurroundings : public MultiFileTest {
protected:
    void SetUp() override
    {
        MultiFileTest::SetUp();
        installJournalHandling();
        m_dataFile = dataFileOf(buttonDownload(11, 10));
    }
    void TearDown() override
    {
        setSafeUpdateCompactionShare(kCompactionShare);
        setDataFileLockWait(-1);
        jet::faults::setFolderFlushFails(false);
        jet::setJournalHandler({});
        MultiFileTest::TearDown();
    }

    std::set<double> storedIssueTimes(const QString& path)
    {
        std::set<double> issued;
        jet::Error error;
        auto db = jet::Database::open(path, *currentFilePassword(11), jet::OpenMode::ReadOnly, error);
        EXPECT_TRUE(db) << error.description.toStdString();
        if (!db)
            return issued;
        EXPECT_TRUE(db->integrityCheck());
        auto rs = db->openTable(QStringLiteral("Logger_Table"));
        for (rs->moveFirst(); !rs->eof(); rs->moveNext())
            issued.insert(rs->field(QStringLiteral("Issued_DateTime")).toDouble());
        return issued;
    }

    // Whether the user was ever asked to delete the file as damaged.
    bool deleteQuestionAsked() const
    {
        for (const QString& t : m_prompts.messageTexts())
            if (t.contains(resText(1138)) || t.contains(resText(1203)))
                return true;
        return false;
    }
    bool toldInUse() const { return m_prompts.messageTexts().join('\n').contains(saveSurroundingsText(busy())); }
    static SafeUpdateResult busy()
    {
        SafeUpdateResult r;
        r.failure = SafeUpdateFailure::Busy;
        return r;
    }

    // The hidden files beside the data file and in Bad Files, but the file's lock (which stays).
    QStringList hiddenLeftovers() const
    {
        QStringList found;
        for (const QString& f : {folder(), folder() + "/Bad Files"}) {
            QDirIterator it(f, QDir::Files | QDir::Hidden | QDir::System);
            while (it.hasNext()) {
                it.next();
                if (it.fileName().startsWith('.') && it.filePath() != jet::lockPathOf(m_dataFile))
                    found << it.filePath();
            }
        }
        return found;
    }

    QString m_dataFile;
};

// Two processes saving into one file at once, each round a new download: every download
// reported saved is in the file, every one reported failed is absent, and neither process is
// ever asked to delete the file.
class TwoWriters : public DataFileSurroundings, public ::testing::WithParamInterface<bool> {};

TEST_P(TwoWriters, EverySaveReportedSavedIsInTheFile)
{
    if (GetParam())
        setSafeUpdateCompactionShare(-1.0);   // every save goes by a compacted copy
    ASSERT_EQ(saveButtonIssued(45000.0), -1);
    const auto lines = test::linesOfWritersAtOnce(2, 50, m_dir.path(), [this](int writer, int i) {
        const double issued = 46000.0 + writer * 1000 + i;
        const qint16 result = saveButtonIssued(issued);
        return QStringLiteral("%1 %2 %3").arg(issued, 0, 'f', 1).arg(result == -1 ? "saved" : "failed").arg(deleteQuestionAsked() ? "asked" : "-");
    });
    const std::set<double> stored = storedIssueTimes(m_dataFile);
    int saved = 0;
    for (const QStringList& writer : lines) {
        for (const QString& line : writer) {
            const QStringList f = line.split(' ');
            const double issued = f[0].toDouble();
            SCOPED_TRACE(line.toStdString());
            EXPECT_EQ(f[2], "-") << "no delete question";
            if (f[1] == "saved") {
                ++saved;
                EXPECT_TRUE(stored.count(issued)) << "reported saved, missing from the file";
            } else {
                EXPECT_FALSE(stored.count(issued)) << "reported failed, yet in the file";
            }
        }
    }
    EXPECT_GT(saved, 0);
    EXPECT_TRUE(stored.count(45000.0));
    EXPECT_TRUE(hiddenLeftovers().isEmpty()) << hiddenLeftovers().join(", ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(, TwoWriters, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "ByCopy" : "InPlace"; });

// A save held up behind another (a slow disk, a long save): it ends with the in-use message,
// changes nothing, and the file is not offered for deletion.
TEST_F(DataFileSurroundings, ASaveHeldUpBehindAnotherSaysTheFileIsInUse)
{
    ASSERT_EQ(saveButtonIssued(45000.0), -1);
    {
        const test::LockHeldElsewhere otherSave(m_dataFile);
        ASSERT_TRUE(otherSave.held());
        setDataFileLockWait(300);
        for (const bool byCopy : {false, true}) {
            setSafeUpdateCompactionShare(byCopy ? -1.0 : kCompactionShare);
            EXPECT_EQ(saveButtonIssued(45001.0), 0);
            EXPECT_TRUE(toldInUse()) << m_prompts.messageTexts().join(" | ").toStdString();
            EXPECT_FALSE(deleteQuestionAsked());
        }
    }
    EXPECT_EQ(storedIssueTimes(m_dataFile), std::set<double>{45000.0});
    EXPECT_FALSE(appConfig().Database_Busy);
    // Free again: the next save goes through.
    EXPECT_EQ(saveButtonIssued(45001.0), -1);
}

// A save's hold is its own and its helpers': a thread the save did not start waits for it as
// another process would (and is told the file is in use when the wait ends), while a helper the
// save starts takes it as the save's own; the save goes through.
TEST_F(DataFileSurroundings, OnlyTheSavesOwnHelpersShareItsHold)
{
    ASSERT_EQ(saveButtonIssued(45000.0), -1);
    setDataFileLockWait(200);
    const QString name = QFileInfo(m_dataFile).fileName();
    std::optional<std::pair<QString, QString>> met;   // by another thread, by a helper of the save
    jet::faults::setDatabaseWriteHook([&](const QString& path, qint64) {
        if (met || QFileInfo(path).fileName() != name)
            return;
        const auto tryHold = [this] {
            const DataFileHold hold(m_dataFile);
            return hold.ok() ? QStringLiteral("held") : QString::number(int(hold.failure().failure));
        };
        const QString other = std::async(std::launch::async, tryHold).get();
        met = std::pair{other, startHelperOfHold(tryHold).get()};
    });
    EXPECT_EQ(saveButtonIssued(45001.0), -1);
    jet::faults::setDatabaseWriteHook({});
    ASSERT_TRUE(met) << "the save wrote nothing into the file";
    EXPECT_EQ(met->first, QString::number(int(SafeUpdateFailure::Busy)));
    EXPECT_EQ(met->second, QStringLiteral("held"));
    EXPECT_EQ(storedIssueTimes(m_dataFile), (std::set<double>{45000.0, 45001.0}));
}

// A rollback journal of this very file, but of an earlier transaction, brought back (by a backup
// or sync tool); one taken from another logger's file with the same password. Neither is played
// back: the file keeps every download, the journal goes to Bad Files, the user is told.
TEST_F(DataFileSurroundings, AJournalThisSaveDidNotWriteIsSetAsideUnapplied)
{
    ASSERT_EQ(saveButtonIssued(45000.0), -1);
    ASSERT_EQ(saveButtonIssued(45100.0, QStringLiteral("21000001FFFF00")), -1);
    const QString otherFile = dataFileOf(buttonDownload(11, 10, QStringLiteral("21000001FFFF00")));
    // A playable journal of each file, of transactions older than the saves that follow.
    const QByteArray stale = test::playableJournalOf(m_dataFile, *currentFilePassword(11));
    const QByteArray foreign = test::playableJournalOf(otherFile, *currentFilePassword(11));
    ASSERT_FALSE(stale.isEmpty());
    ASSERT_FALSE(foreign.isEmpty());
    ASSERT_EQ(saveButtonIssued(45001.0), -1);
    ASSERT_EQ(saveButtonIssued(45002.0), -1);

    struct Case {
        const char* what;
        QByteArray journal;
        bool viaSave;   // met by the next save, else by the next open
        jet::JournalNotice notice;
    } cases[] = {{"stale own journal, next save", stale, true, jet::JournalNotice::EarlierSave},
                 {"stale own journal, next open", stale, false, jet::JournalNotice::EarlierSave},
                 {"another file's journal, next save", foreign, true, jet::JournalNotice::OtherFile},
                 {"another file's journal, next open", foreign, false, jet::JournalNotice::OtherFile}};
    double next = 45003.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::set<double> expected = storedIssueTimes(m_dataFile);
        QFile j(jet::journalPathOf(m_dataFile));
        ASSERT_TRUE(j.open(QIODevice::WriteOnly));
        j.write(c.journal);
        j.close();
        const int before = int(m_prompts.messages().size());
        if (c.viaSave) {
            EXPECT_EQ(saveButtonIssued(next), -1);
            expected.insert(next++);
        }
        EXPECT_EQ(storedIssueTimes(m_dataFile), expected);
        EXPECT_TRUE(expected.count(45002.0)) << "nothing rolled back";
        EXPECT_FALSE(QFile::exists(jet::journalPathOf(m_dataFile)));
        const QStringList texts = m_prompts.messageTexts().mid(before);
        const QString told = journalNoticeText(c.notice, m_dataFile, QString()).section(QStringLiteral("\n\n"), 0, 0);
        EXPECT_TRUE(texts.join('\n').contains(told)) << told.toStdString() << " in: " << texts.join(" | ").toStdString();
        EXPECT_FALSE(deleteQuestionAsked());
    }
    const QStringList setAside = QDir(folder() + "/Bad Files").entryList({"*-journal*"}, QDir::Files | QDir::Hidden);
    EXPECT_EQ(setAside.size(), 4) << setAside.join(", ").toStdString();
    EXPECT_EQ(storedIssueTimes(otherFile), std::set<double>{45100.0});
}

// A link, a folder or a FIFO at a path the save would write (the journal, its marker, the
// by-copy replacement): the save stops before it writes anything, says which path is in the
// way, writes nothing outside the data folder, and keeps every download.
TEST_F(DataFileSurroundings, ObstaclesBesideTheFileStopTheSaveBeforeItWrites)
{
    ASSERT_EQ(saveButtonIssued(45000.0), -1);
    QTemporaryDir outside;
    const QString target = outside.path() + "/target";
    enum Kind { Link, Folder, Fifo };
    struct Case {
        const char* what;
        QString path;
        Kind kind;
        bool byCopy;
    } cases[] = {
        {"link at the journal", jet::journalPathOf(m_dataFile), Link, false},
        {"folder at the journal", jet::journalPathOf(m_dataFile), Folder, false},
        {"FIFO at the journal", jet::journalPathOf(m_dataFile), Fifo, false},
        {"link at the journal marker", jet::journalMarkPathOf(m_dataFile), Link, false},
        {"FIFO at the journal marker", jet::journalMarkPathOf(m_dataFile), Fifo, false},
        {"link at the replacement", SafeUpdate::replacementPath(m_dataFile), Link, true},
        {"folder at the replacement", SafeUpdate::replacementPath(m_dataFile), Folder, true},
        {"FIFO at the replacement's journal", jet::journalPathOf(SafeUpdate::replacementPath(m_dataFile)), Fifo, true},
        {"link at the lock", jet::lockPathOf(m_dataFile), Link, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setSafeUpdateCompactionShare(c.byCopy ? -1.0 : kCompactionShare);
        QFile::remove(c.path);
        const QByteArray native = QFile::encodeName(c.path);
        switch (c.kind) {
        case Link: ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), native.constData()), 0); break;
        case Folder: ASSERT_TRUE(QDir().mkdir(c.path)); break;
        case Fifo: ASSERT_EQ(::mkfifo(native.constData(), 0600), 0); break;
        }
        const int before = int(m_prompts.messages().size());
        EXPECT_EQ(saveButtonIssued(45001.0), 0);
        const QString told = m_prompts.messageTexts().mid(before).join('\n');
        EXPECT_TRUE(told.contains(QDir::toNativeSeparators(c.path))) << told.toStdString();
        EXPECT_FALSE(deleteQuestionAsked());
        EXPECT_FALSE(QFileInfo::exists(target)) << "nothing written through the link";
        if (c.kind == Folder)
            QDir(c.path).removeRecursively();
        else
            QFile::remove(c.path);
        EXPECT_EQ(storedIssueTimes(m_dataFile), std::set<double>{45000.0});
    }
    setSafeUpdateCompactionShare(kCompactionShare);
    EXPECT_EQ(saveButtonIssued(45001.0), -1);
}

// A lock file that cannot be opened is named as what it is: the save says it could not open the
// lock file, not the data file, and keeps every download. Run by a user whom file modes bind (the
// superuser gives itself up for it: own_namespaces.h).
TEST_F(DataFileSurroundings, AnUnreadableLockFileIsNamedNotTheDataFile)
{
    const QString why = test::withoutSuperuser({m_dir.path()}, [&] {
        ASSERT_EQ(saveButtonIssued(45000.0), -1);
        // A lock file kept beside the file (as an earlier release left it: this one's saves take
        // away the lock file they make).
        const QString lock = jet::lockPathOf(m_dataFile);
        QFile kept(lock);
        ASSERT_TRUE(kept.open(QIODevice::NewOnly));
        kept.close();
        ASSERT_EQ(::chmod(QFile::encodeName(lock).constData(), 0), 0);
        QFile probe(lock);
        ASSERT_FALSE(probe.open(QIODevice::ReadOnly)) << "file modes bind this user";
        const int before = int(m_prompts.messages().size());
        EXPECT_EQ(saveButtonIssued(45001.0), 0);
        ::chmod(QFile::encodeName(lock).constData(), 0644);
        const QString told = m_prompts.messageTexts().mid(before).join('\n');
        EXPECT_TRUE(told.contains(lock)) << told.toStdString();
        EXPECT_FALSE(deleteQuestionAsked());
        EXPECT_EQ(storedIssueTimes(m_dataFile), std::set<double>{45000.0});
    });
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
}

// The folder's flush after the commit (the journal's removal) or after the rename fails: the
// download is in the file, so the save is neither reported failed nor plainly "Data Saved",
// but saved without the disk's confirmation.
TEST_F(DataFileSurroundings, AFailedFolderFlushAfterTheCommitPointIsSavedUnconfirmed)
{
    ASSERT_EQ(saveButtonIssued(45000.0), -1);
    double issued = 45001.0;
    for (const bool byCopy : {false, true}) {
        SCOPED_TRACE(byCopy ? "by copy" : "in place");
        setSafeUpdateCompactionShare(byCopy ? -1.0 : kCompactionShare);
        const int before = int(m_prompts.messages().size());
        jet::faults::setFolderFlushFails(true);
        EXPECT_EQ(saveButtonIssued(issued), -1);
        jet::faults::setFolderFlushFails(false);
        const QString told = m_prompts.messageTexts().mid(before).join('\n');
        EXPECT_TRUE(told.contains(savedUnconfirmedText(m_dataFile))) << told.toStdString();
        EXPECT_FALSE(told.contains(resText(862)));
        EXPECT_FALSE(told.contains("unable to copy temp to original"));
        EXPECT_TRUE(storedIssueTimes(m_dataFile).count(issued));
        issued += 1;
    }
}

// The replacement copy of a by-copy save belongs to that save's process, and whatever a
// killed save left beside the file is gone after the next save (none of it is piled up in Bad
// Files); copies that earlier versions set aside there are cleared too.
TEST_F(DataFileSurroundings, LeftoversOfEndedSavesAreClearedByTheNextSave)
{
    ASSERT_EQ(saveButtonIssued(45000.0), -1);
    EXPECT_TRUE(SafeUpdate::replacementPath(m_dataFile).contains(QString::number(::getpid())));
    const QString name = QFileInfo(m_dataFile).fileName();
    QDir().mkpath(folder() + "/Bad Files");
    for (const QString& f : {folder() + "/." + name + ".4242.new", folder() + "/." + name + ".4242.new-journal",
                             folder() + "/.." + name + ".4242.new.journal-mark", folder() + "/." + name + ".new",
                             folder() + "/." + name + ".4243.compacting", folder() + "/." + name + ".k3x9.compacting",
                             folder() + "/Bad Files/." + name + ".new", folder() + "/Bad Files/." + name + ".new.1"}) {
        ASSERT_TRUE(QFile::copy(m_dataFile, f)) << f.toStdString();
    }
    EXPECT_EQ(saveButtonIssued(45001.0), -1);
    EXPECT_TRUE(hiddenLeftovers().isEmpty()) << hiddenLeftovers().join(", ").toStdString();
    EXPECT_EQ(storedIssueTimes(m_dataFile), (std::set<double>{45000.0, 45001.0}));
}

// What stops a save at a path of its own is told as what it is: a disk error looking at a hidden
// name the save writes (the copy a save by copy makes, a new file's hidden name) gets the words of
// a read or write error, never advice to remove something; too many files open gets its own
// words, to close some programs, at the file's lock as at a new file's making (the saves run in a
// child that uses up its descriptors first, or as the file is made). Nothing is saved, every
// stored download is kept, and no data file is left of a first save.
TEST_F(DataFileSurroundings, WhatStopsASaveAtItsOwnPathsIsToldAsWhatItIs)
{
    ASSERT_EQ(saveButtonIssued(45000.0), -1);
    const QString newSerial = QStringLiteral("21000001FFFF00");
    const QString newFile = dataFileOf(buttonDownload(11, 10, newSerial));
    const QString pid = QString::number(QCoreApplication::applicationPid());
    // Uses up this process's descriptors (the limit lowered to a few thousand), until released.
    struct NoDescriptorsLeft {
        std::vector<int> held;
        void take()
        {
            struct rlimit limit {};
            ::getrlimit(RLIMIT_NOFILE, &limit);
            limit.rlim_cur = std::min<rlim_t>(limit.rlim_cur, 4096);
            ::setrlimit(RLIMIT_NOFILE, &limit);
            for (int fd; held.size() < 4096 && (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
                held.push_back(fd);
        }
        void release()
        {
            for (const int fd : held)
                ::close(fd);
            held.clear();
        }
    };
    struct Case {
        const char* what;
        QString path;              // the path the words name
        jet::ErrorKind told;       // as what
        std::function<QString()> save;   // what the user was told
    } cases[] = {
        {"a disk error at the copy of a save by copy", SafeUpdate::replacementPath(m_dataFile), jet::ErrorKind::Io,
         [&] {
             setSafeUpdateCompactionShare(-1.0);
             jet::faults::setSidePathLookFails(SafeUpdate::replacementPath(m_dataFile), EIO);
             const int before = int(m_prompts.messages().size());
             EXPECT_EQ(saveButtonIssued(45001.0), 0);
             jet::faults::setSidePathLookFails(QString(), 0);
             setSafeUpdateCompactionShare(kCompactionShare);
             return QStringList(m_prompts.messageTexts().mid(before)).join('\n');
         }},
        {"a disk error at a new file's hidden name", jet::creatingPathOf(newFile, pid.toLongLong()), jet::ErrorKind::Io,
         [&] {
             jet::faults::setSidePathLookFails(jet::creatingPathOf(newFile, pid.toLongLong()), EIO);
             const int before = int(m_prompts.messages().size());
             EXPECT_EQ(saveButtonIssued(46000.0, newSerial), 0);
             jet::faults::setSidePathLookFails(QString(), 0);
             return QStringList(m_prompts.messageTexts().mid(before)).join('\n');
         }},
        {"too many files open at the file's lock", jet::lockPathOf(m_dataFile), jet::ErrorKind::TooManyFiles,
         [&] {
             return QString::fromUtf8(test::saidByChild([&] {
                 NoDescriptorsLeft none;
                 none.take();
                 const bool saved = saveButtonIssued(45001.0) == -1;
                 none.release();
                 return (m_prompts.messageTexts().join('\n') + (saved ? QStringLiteral("\nsaved") : QString())).toUtf8();
             }));
         }},
        {"too many files open as a new file is made", QString(), jet::ErrorKind::TooManyFiles,
         [&] {
             return QString::fromUtf8(test::saidByChild([&] {
                 NoDescriptorsLeft none;
                 jet::faults::setFileMadeHook([&](const QString&) { none.take(); });
                 const bool saved = saveButtonIssued(46000.0, newSerial) == -1;
                 none.release();
                 return (QStringLiteral("%1\n").arg(jet::creatingPathOf(newFile, ::getpid())) + m_prompts.messageTexts().join('\n')
                         + (saved ? QStringLiteral("\nsaved") : QString()))
                     .toUtf8();
             }));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString told = c.save();
        QString path = c.path;
        if (path.isEmpty()) {
            path = told.section(QLatin1Char('\n'), 0, 0);
            told = told.section(QLatin1Char('\n'), 1);
        }
        const QString words = savePathFailureText(jet::makeError(c.told, QString()), path);
        EXPECT_TRUE(told.contains(words)) << told.toStdString();
        EXPECT_FALSE(told.contains(QStringLiteral("Remove it"))) << told.toStdString();
        EXPECT_FALSE(told.endsWith(QStringLiteral("saved"))) << told.toStdString();
        EXPECT_EQ(storedIssueTimes(m_dataFile), std::set<double>{45000.0});
        struct stat st {};
        EXPECT_NE(::lstat(QFile::encodeName(newFile).constData(), &st), 0) << "no data file of a first save";
    }
}

} // namespace
