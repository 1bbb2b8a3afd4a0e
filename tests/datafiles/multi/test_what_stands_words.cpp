// What the user reads when something stands where a logger file (or its journal) should, when the
// file is gone, or when the system has no /proc: the program's own save, listing, open and
// Archive, each told in the interface language by what stands there at the moment the words are
// made, never as damage, never as a file of the user's to remove, and, where a save is refused,
// saying that the download is still open.
#include "datafiles/data_file_words.h"
#include "journal_recovery_fixture.h"

#include "datafiles/annotations/annotation_read.h"
#include "datafiles/records/archive.h"
#include "platform/jet/jet_file_lock.h"
#include "platform/jet/jet_new_file.h"
#include "shell/language_text.h"
#include "support/other_processes.h"
#include "support/own_namespaces.h"

#include <QDateTime>

#include <optional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// Inside the fixtures' namespace, not with using-directives: the tests are built in batches, and a
// directive would reach the files after this one.
namespace kalvix::test::multi {
using namespace kalvix::multichannel;

namespace {

// Something made at a name, in a language, and the line that says what stands there in it.
struct Planted {
    const char* what;
    int language;
    std::function<bool()> make;
    const char* standsThere;
};

class WhatStandsWords : public JournalRecovery {
protected:
    void SetUp() override
    {
        JournalRecovery::SetUp();
        ASSERT_GE(Install_Language_Files(), 0);
    }
    void TearDown() override
    {
        jet::faults::setDatabaseWriteHook({});
        setDataFileWaitView({});
        setCurrentLanguageOffset(kLanguageEnglish);
        JournalRecovery::TearDown();
    }

    static QString words(const char* key) { return Language_Text(QStringLiteral("DATA_FILE"), QString::fromLatin1(key)); }
    // The words of a box begin as the language file's text (in the language set), whatever follows.
    static void beginsWith(const QString& told, const char* key)
    {
        EXPECT_FALSE(words(key).isEmpty()) << key;
        EXPECT_TRUE(told.startsWith(words(key))) << key << ": " << told.toStdString();
    }
    // A refused save's one box ends saying that the download is still open.
    static void downloadStillOpen(const QString& told)
    {
        EXPECT_TRUE(told.endsWith(QStringLiteral("\n\n") + words("DOWNLOAD_STILL_OPEN"))) << told.toStdString();
    }
    // None of the engine's English, nor words that call it damaged, nor advice to remove a file of
    // the user's own.
    static void nothingUntrue(const QString& told)
    {
        for (const QString& wrong : {QStringLiteral("Could not"), QStringLiteral("Unrecognized"), QStringLiteral("number 3"),
                                     words("REASON_DAMAGED"), words("OPEN_DAMAGED"), words("JOURNAL_FOREIGN_REMOVE"),
                                     words("SIDE_FILE_TAKEN"), resText(1138)})
            EXPECT_FALSE(told.contains(wrong)) << wrong.toStdString() << " in: " << told.toStdString();
    }
    int boxes() const { return int(m_prompts.messages().size()); }
    QStringList boxesSince(int before) const { return m_prompts.messageTexts().mid(before); }

    void withoutProcCases();
};

// The system without /proc (a container or chroot), hidden by an empty file system mounted over
// it in a mount namespace of the test's own: the open, a save into the file and a first save, the
// listing and Archive (of a file whose save was cut short) each say, in the interface language,
// that /proc must be mounted, never a disk error or no access; nothing is changed.
TEST_F(WhatStandsWords, WithoutProcEveryRouteSaysToMountIt)
{
    const QString why = test::asSuperuserOfOwnNamespaces(test::kOwnMounts, {m_dir.path()}, [&] { withoutProcCases(); });
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
}

void WhatStandsWords::withoutProcCases()
{
    const QString second = dataFileOf(buttonDownload(11, 10, QStringLiteral("21000002A2B3C4")));
    ASSERT_EQ(saveButtonIssued(45000.0, QStringLiteral("21000002A2B3C4")), -1);
    ASSERT_TRUE(QFile::exists(second));
    ASSERT_EQ(::mount("none", "/proc", "tmpfs", 0, nullptr), 0) << strerror(errno);
    const QByteArray file = readAll(m_dataFile);

    setCurrentLanguageOffset(kLanguageGerman);
    int before = boxes();
    EXPECT_FALSE(Open_Selected_dB(m_dataFile, 1));
    QStringList told = boxesSince(before);
    ASSERT_EQ(told.size(), 1) << told.join("\n====\n").toStdString();
    beginsWith(told[0], "NO_DESCRIPTOR_PATHS_OPEN");
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("Die Loggerdatei wurde nicht geöffnet: "))) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(QDir::toNativeSeparators(m_dataFile)));
    nothingUntrue(told[0]);

    setCurrentLanguageOffset(kLanguageFrench);
    before = boxes();
    EXPECT_EQ(saveButtonIssued(45600.0), 0);
    told = boxesSince(before);
    ASSERT_EQ(told.size(), 1) << told.join("\n====\n").toStdString();
    beginsWith(told[0], "NO_DESCRIPTOR_PATHS_SAVE");
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("Rien n'a été enregistré : "))) << told[0].toStdString();
    downloadStillOpen(told[0]);
    nothingUntrue(told[0]);
    EXPECT_EQ(readAll(m_dataFile), file) << "nothing saved";

    setCurrentLanguageOffset(kLanguageDutch);
    const QString newFile = dataFileOf(buttonDownload(11, 10, QStringLiteral("21000003A2B3C4")));
    before = boxes();
    EXPECT_EQ(saveButtonIssued(45600.0, QStringLiteral("21000003A2B3C4")), 0);
    told = boxesSince(before);
    ASSERT_EQ(told.size(), 1) << told.join("\n====\n").toStdString();
    beginsWith(told[0], "NO_DESCRIPTOR_PATHS");
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("Er is niets opgeslagen: "))) << told[0].toStdString();
    downloadStillOpen(told[0]);
    EXPECT_FALSE(QFileInfo::exists(newFile));

    // Said once for the folder, however many files it holds.
    setCurrentLanguageOffset(kLanguagePortuguese);
    before = boxes();
    const kalvix::records::ScanResult scan = kalvix::records::Scan_Logger_Files(folder() + "/", 0.0, 200000.0);
    told = boxesSince(before);
    EXPECT_TRUE(scan.rows.isEmpty());
    EXPECT_TRUE(scan.movedToBadFiles.isEmpty());
    ASSERT_EQ(told.size(), 1) << told.join("\n====\n").toStdString();
    beginsWith(told[0], "NO_DESCRIPTOR_PATHS_LIST");
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("Os ficheiros do registador não foram listados: "))) << told[0].toStdString();
    nothingUntrue(told[0]);

    // Archive takes a file whose save was cut short only once the save is undone: it says why not.
    ASSERT_EQ(::umount("/proc"), 0) << strerror(errno);
    saveKilledInCommit(0);
    ASSERT_EQ(::mount("none", "/proc", "tmpfs", 0, nullptr), 0) << strerror(errno);
    const QByteArray torn = readAll(m_dataFile);
    const QByteArray journal = readAll(jet::journalPathOf(m_dataFile));
    setCurrentLanguageOffset(kLanguageEnglish);
    QList<kalvix::records::ArchiveEntry> entries = kalvix::records::Archive_Candidates(folder());
    for (kalvix::records::ArchiveEntry& e : entries)
        e.ticked = e.name == QFileInfo(m_dataFile).fileName();
    const kalvix::records::ArchiveReport report = kalvix::records::Archive_Files(folder(), entries, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
    EXPECT_TRUE(report.archived.isEmpty());
    ASSERT_EQ(report.failed.size(), 1);
    EXPECT_TRUE(report.failed[0].contains(Language_Text(QStringLiteral("BASIC_ARCHIVE"), QStringLiteral("NO_DESCRIPTOR_PATHS"))))
        << report.failed[0].toStdString();
    nothingUntrue(report.failed[0]);
    EXPECT_EQ(readAll(m_dataFile), torn) << "nothing changed";
    EXPECT_EQ(readAll(jet::journalPathOf(m_dataFile)), journal) << "the journal stays for an open with /proc";
}

// A file listed, then removed before its open: the open of its download, its annotations and a
// listing of its name say in the interface language that the logger file is no longer there,
// naming it, never the engine's "Could not find file".
TEST_F(WhatStandsWords, AListedFileRemovedBeforeItsOpenIsToldGone)
{
    const kalvix::records::ScanResult scan = kalvix::records::Scan_Logger_Files(folder() + "/", 0.0, 200000.0);
    ASSERT_EQ(scan.rows.size(), 3);
    const QString listed = scan.rows[0].cells[kalvix::records::ColFilePath];
    ASSERT_TRUE(QFile::remove(listed));
    const struct {
        int language;
        const char* gone;
    } languages[] = {
        {kLanguageGerman, "Die Loggerdatei ist nicht mehr vorhanden."},
        {kLanguageFrench, "Le fichier de l'enregistreur n'existe plus."},
        {kLanguageDutch, "Het loggerbestand is er niet meer."},
        {kLanguagePortuguese, "O ficheiro do registador já não existe."},
        {kLanguageEnglish, "The logger file is no longer there."},
    };
    const struct {
        const char* route;
        std::function<void()> run;
    } routes[] = {
        {"the open of its download", [&] { EXPECT_FALSE(Open_Selected_dB(listed, 1)); }},
        {"the read of its comments",
         [&] {
             appConfig().Opened_File_Path = listed;
             kalvix::annotations::Read_Comment_Table(0);
         }},
        {"its listing",
         [&] {
             QList<kalvix::records::RecordRow> rows;
             EXPECT_EQ(kalvix::records::List_Logger_File(QFileInfo(listed).fileName(), folder() + "/", 0.0, 200000.0, rows),
                       kalvix::records::ListOutcome::Read);
             EXPECT_TRUE(rows.isEmpty());
         }},
    };
    for (const auto& l : languages) {
        setCurrentLanguageOffset(l.language);
        for (const auto& r : routes) {
            SCOPED_TRACE(testing::Message() << r.route << ", in " << l.gone);
            const int before = boxes();
            r.run();
            const QStringList told = boxesSince(before);
            ASSERT_EQ(told.size(), 1) << told.join("\n====\n").toStdString();
            EXPECT_EQ(told[0], fileGoneText(listed));
            EXPECT_EQ(told[0], QString::fromUtf8(l.gone) + QStringLiteral("\n\n") + QDir::toNativeSeparators(listed));
        }
    }
    Release_Logger_Collections();
}

// Another user's link (or file, or FIFO) put at a new logger file's name while its first save
// makes it (at the making's last write into its hidden name): the name is taken, and the one box
// says what stands there now, in the interface language, that nothing was saved and that the
// download is still open; never "an unexpected error". Nothing is written through the link, the
// hidden file goes, and what was put there stays.
TEST_F(WhatStandsWords, ANameTakenDuringAFirstSaveIsToldByWhatStandsThere)
{
    const QString serial = QStringLiteral("21000009FFFF00");
    const QString newFile = dataFileOf(buttonDownload(11, 10, serial));
    const int writes = writesOfAFirstSave(46000.0, serial);
    ASSERT_GT(writes, 1) << "the first save let finish did not save";
    ASSERT_TRUE(QFile::remove(newFile));
    const QString outside = m_dir.path() + "/outside";
    const struct {
        const char* what;
        int language;
        std::function<bool(const QByteArray&)> make;
        std::function<QString()> expected;
        const char* begins;
    } cases[] = {
        {"a link to a file outside", kLanguageFrench,
         [&](const QByteArray& at) { return ::symlink(QFile::encodeName(outside).constData(), at.constData()) == 0; },
         [&] { return saveOntoLinkText(newFile); }, "Rien n'a été enregistré : un lien "},
        {"a file of another program", kLanguageGerman,
         [](const QByteArray& at) {
             QFile f(QFile::decodeName(at));
             return f.open(QIODevice::WriteOnly) && f.write("not ours") == 8;
         },
         [&] { return saveRefusedText(newFileNameTakenText(newFile)); }, "Nichts wurde gespeichert: Während die neue Loggerdatei"},
        {"a FIFO", kLanguageDutch, [](const QByteArray& at) { return ::mkfifo(at.constData(), 0644) == 0; },
         [&] { return saveRefusedText(saveAtDataFileNameText(newFile)); }, "Er is niets opgeslagen: wat op de naam"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setCurrentLanguageOffset(c.language);
        {
            QFile empty(outside);
            ASSERT_TRUE(empty.open(QIODevice::WriteOnly | QIODevice::Truncate));
        }
        int made = 0;
        bool planted = false;
        jet::faults::setDatabaseWriteHook([&](const QString& path, qint64) {
            if (path.endsWith(QLatin1String(".creating")) && ++made == writes)
                planted = c.make(QFile::encodeName(newFile));
        });
        const int before = boxes();
        EXPECT_EQ(saveButtonIssued(46000.0, serial), 0);
        jet::faults::setDatabaseWriteHook({});
        ASSERT_TRUE(planted);
        const QStringList told = boxesSince(before);
        ASSERT_EQ(told.size(), 1) << told.join("\n====\n").toStdString();
        EXPECT_EQ(told[0], c.expected());
        EXPECT_TRUE(told[0].startsWith(QString::fromUtf8(c.begins))) << told[0].toStdString();
        EXPECT_TRUE(told[0].contains(QDir::toNativeSeparators(newFile)));
        EXPECT_TRUE(told[0].contains(QString(words("OWNER") + QLatin1Char(' ') + jet::userNameOf(::geteuid()))));
        EXPECT_TRUE(told[0].contains(words("SAVE_ONTO_LINK_REMOVE")) || told[0].endsWith(words("DOWNLOAD_STILL_OPEN")))
            << told[0].toStdString();
        nothingUntrue(told[0]);
        EXPECT_FALSE(told[0].contains(Language_Text(QStringLiteral("LOGGER_FILE"), QStringLiteral("NEW_FILE_NOT_MADE"))));
        EXPECT_EQ(QFileInfo(outside).size(), 0) << "nothing written through the link";
        EXPECT_FALSE(QFileInfo::exists(jet::creatingPathOf(newFile, ::getpid()))) << "the hidden file goes";
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(newFile).constData(), &st), 0) << "what was put there stays";
        ::unlink(QFile::encodeName(newFile).constData());
    }
    setCurrentLanguageOffset(kLanguageEnglish);
    EXPECT_EQ(saveButtonIssued(46000.0, serial), -1) << "once the name is free the save stores the download";
}

// A FIFO or a folder at a new logger file's name is no damaged logger file: the save says what
// stands there (and its owner), in the interface language, that nothing was saved and the download
// is still open; no question to delete it, nothing moved into Bad Files. Open Record of that name
// says the same of what stands there.
TEST_F(WhatStandsWords, AFifoOrFolderAtANewFilesNameIsNamedNeverMovedAsALoggerFile)
{
    const QString serial = QStringLiteral("21000008FFFF00");
    const QString newFile = dataFileOf(buttonDownload(11, 10, serial));
    const Planted cases[] = {
        {"a FIFO", kLanguagePortuguese, [&] { return ::mkfifo(QFile::encodeName(newFile).constData(), 0644) == 0; },
         "O que lá está: um pipe com nome (FIFO)"},
        {"a folder", kLanguageGerman, [&] { return QDir().mkdir(newFile); }, "Dort steht: ein Ordner"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setCurrentLanguageOffset(c.language);
        ASSERT_TRUE(c.make());
        int before = boxes();
        EXPECT_EQ(saveButtonIssued(46000.0, serial), 0);
        QStringList told = boxesSince(before);
        ASSERT_EQ(told.size(), 1) << told.join("\n====\n").toStdString();
        EXPECT_EQ(told[0], saveRefusedText(saveAtDataFileNameText(newFile)));
        beginsWith(told[0], "SAVE_ONTO_NOT_A_FILE");
        EXPECT_TRUE(told[0].contains(QDir::toNativeSeparators(newFile) + QStringLiteral("\n") + QString::fromUtf8(c.standsThere)))
            << told[0].toStdString();
        downloadStillOpen(told[0]);
        nothingUntrue(told[0]);
        EXPECT_FALSE(askedToDelete());

        before = boxes();
        EXPECT_FALSE(Open_Selected_dB(newFile, 1));
        told = boxesSince(before);
        ASSERT_EQ(told.size(), 1) << told.join("\n====\n").toStdString();
        beginsWith(told[0], "OPEN_NOT_A_FILE");
        EXPECT_TRUE(told[0].contains(QString::fromUtf8(c.standsThere))) << told[0].toStdString();
        nothingUntrue(told[0]);

        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(newFile).constData(), &st), 0) << "left where it stands";
        EXPECT_FALSE(S_ISREG(st.st_mode));
        EXPECT_FALSE(QDir(folder() + "/Bad Files").exists()) << "nothing moved";
        if (S_ISDIR(st.st_mode))
            QDir().rmdir(newFile);
        else
            ::unlink(QFile::encodeName(newFile).constData());
    }
}

// The logger file swapped for a link as the save takes the file's lock (while it waits for
// another save), the link left there or the file put back at once. Nothing is written through the
// link; the one box names what stands at the logger file's name when it is made (the link, or the
// file back again), in the interface language, and says the download is still open; the file's own
// lock file is never called a file this program did not make. Once the file is back, the save
// stores the download.
TEST_F(WhatStandsWords, ALinkAtTheDataFilesNameDuringASaveIsToldByWhatStandsThere)
{
    const QString aside = m_dir.path() + "/aside.sdb";
    const auto swapInLink = [&] {
        return ::rename(QFile::encodeName(m_dataFile).constData(), QFile::encodeName(aside).constData()) == 0
            && ::symlink(QFile::encodeName(aside).constData(), QFile::encodeName(m_dataFile).constData()) == 0;
    };
    const auto putBack = [&] {
        ::unlink(QFile::encodeName(m_dataFile).constData());
        return ::rename(QFile::encodeName(aside).constData(), QFile::encodeName(m_dataFile).constData()) == 0;
    };
    const struct {
        const char* what;
        bool backBeforeTheWords;
        int language;
        const char* begins;
    } cases[] = {
        {"a link left there", false, kLanguageDutch, "Er is niets opgeslagen: op de naam van het loggerbestand"},
        {"a link for a moment", true, kLanguageGerman, "Nichts wurde gespeichert: Für einen Moment stand unter dem Namen der Loggerdatei"},
    };
    const QByteArray file = readAll(m_dataFile);
    const QString lock = jet::lockPathOf(m_dataFile);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setCurrentLanguageOffset(c.language);
        bool swapped = false;
        std::optional<test::LockHeldElsewhere> otherSave(std::in_place, m_dataFile);
        ASSERT_TRUE(otherSave->held());
        setDataFileLockWait(3000);
        DataFileWaitView view;
        view.begin = [&](const QString&) {
            swapped = swapInLink();
            otherSave.reset();
        };
        view.end = [&] {
            if (c.backBeforeTheWords)
                putBack();
        };
        setDataFileWaitView(view);
        const int before = boxes();
        EXPECT_EQ(saveButtonIssued(45600.0), 0);
        setDataFileWaitView({});
        setDataFileLockWait(-1);
        ASSERT_TRUE(swapped);
        const QStringList told = boxesSince(before);
        ASSERT_EQ(told.size(), 1) << told.join("\n====\n").toStdString();
        EXPECT_TRUE(told[0].startsWith(QString::fromUtf8(c.begins))) << told[0].toStdString();
        EXPECT_TRUE(told[0].contains(QDir::toNativeSeparators(m_dataFile))) << told[0].toStdString();
        EXPECT_FALSE(told[0].contains(QDir::toNativeSeparators(lock))) << "the lock is no obstacle: " << told[0].toStdString();
        EXPECT_TRUE(told[0].contains(words("SAVE_ONTO_LINK_REMOVE")) || told[0].endsWith(words("DOWNLOAD_STILL_OPEN")))
            << told[0].toStdString();
        nothingUntrue(told[0]);
        if (!c.backBeforeTheWords) {
            ASSERT_TRUE(putBack());
        }
        EXPECT_EQ(readAll(m_dataFile), file) << "nothing written through the link";
        EXPECT_TRUE(QFileInfo(lock).isFile());
    }
    setCurrentLanguageOffset(kLanguageEnglish);
    EXPECT_EQ(saveButtonIssued(45600.0), -1) << m_prompts.messageTexts().join('|').toStdString();
}

// Open Record met a link at the logger file's name (another user swapping it for a moment): made
// once the swap has ended, the words say the file was not opened and that a file stands there
// again, to open it again; never that a link, folder or device stands there, nor that the user may
// remove his own logger file.
TEST_F(WhatStandsWords, AnOpenThatMetALinkSaysTheFileIsBackOnceTheSwapEnded)
{
    const QString aside = m_dir.path() + "/aside.sdb";
    ASSERT_EQ(::rename(QFile::encodeName(m_dataFile).constData(), QFile::encodeName(aside).constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(aside).constData(), QFile::encodeName(m_dataFile).constData()), 0);
    jet::Error met;
    EXPECT_FALSE(jet::Database::open(m_dataFile, *currentFilePassword(11), jet::OpenMode::ReadOnly, met));
    ASSERT_EQ(met.kind, jet::ErrorKind::NotAFile) << met.description.toStdString();
    setCurrentLanguageOffset(kLanguageFrench);
    EXPECT_EQ(dataFileReadFailureText(met, m_dataFile), linkNotOpenedText(m_dataFile)) << "while the link stands";
    ASSERT_EQ(::unlink(QFile::encodeName(m_dataFile).constData()), 0);
    ASSERT_EQ(::rename(QFile::encodeName(aside).constData(), QFile::encodeName(m_dataFile).constData()), 0);
    const QString told = dataFileReadFailureText(met, m_dataFile);
    beginsWith(told, "NAME_BACK_OPEN");
    EXPECT_TRUE(told.startsWith(QStringLiteral("Le fichier de l'enregistreur n'a pas été ouvert : un instant, "))) << told.toStdString();
    EXPECT_TRUE(told.endsWith(QDir::toNativeSeparators(m_dataFile)));
    EXPECT_FALSE(told.contains(words("OPEN_OBSTACLE"))) << told.toStdString();
    nothingUntrue(told);
    EXPECT_EQ(listedAndOpened(folder() + "/"), m_saved);
}

// A save into the file cut short, its page torn, and at its journal's name a link (the journal
// put elsewhere), a FIFO or a device: the listing and the open name what stands there (what it
// is, its owner) and that the file does not read and no journal there can undo the save, in the
// interface language; the file is neither listed nor called damaged nor moved, and what stands at
// the journal's name is left. Once the journal is back at its name, the save is undone.
TEST_F(WhatStandsWords, ATornFileBesideSomethingAtItsJournalsNameNamesIt)
{
    saveKilledInCommit(0);
    const QString journal = jet::journalPathOf(m_dataFile);
    const QByteArray crash = readAll(journal);
    tearAPageOf(crash);
    const QString elsewhere = m_dir.path() + "/journal-elsewhere";
    ASSERT_EQ(::rename(QFile::encodeName(journal).constData(), QFile::encodeName(elsewhere).constData()), 0);
    const QByteArray torn = readAll(m_dataFile);
    const Planted cases[] = {
        {"a link to the journal put elsewhere", kLanguageFrench,
         [&] { return ::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(journal).constData()) == 0; },
         "Ce qui s'y trouve : un lien"},
        {"a FIFO", kLanguageDutch, [&] { return ::mkfifo(QFile::encodeName(journal).constData(), 0600) == 0; },
         "Wat daar staat: een benoemde pipe (FIFO)"},
        {"a device", kLanguagePortuguese,
         [&] { return ::mknod(QFile::encodeName(journal).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0; },
         "O que lá está: um dispositivo"},
    };
    QStringList notMade;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.make()) {
            notMade << QStringLiteral("%1 (%2)").arg(QLatin1String(c.what), QString::fromLocal8Bit(strerror(errno)));
            continue;
        }
        setCurrentLanguageOffset(c.language);
        const int before = boxes();
        const kalvix::records::ScanResult scan = kalvix::records::Scan_Logger_Files(folder() + "/", 0.0, 200000.0);
        EXPECT_TRUE(scan.rows.isEmpty());
        EXPECT_TRUE(scan.movedToBadFiles.isEmpty());
        EXPECT_FALSE(Open_Selected_dB(m_dataFile, 1));
        const QStringList told = boxesSince(before);
        ASSERT_EQ(told.size(), 2) << "the listing's box and the open's: " << told.join("\n====\n").toStdString();
        for (const QString& t : told) {
            beginsWith(t, "JOURNAL_NAME_BLOCKED");
            EXPECT_TRUE(t.contains(QDir::toNativeSeparators(journal) + QStringLiteral("\n") + QString::fromUtf8(c.standsThere)))
                << t.toStdString();
            EXPECT_TRUE(t.contains(words("OWNER") + QLatin1Char(' ') + jet::userNameOf(::geteuid()))) << t.toStdString();
            EXPECT_TRUE(t.contains(words("LOGGER_FILE") + QLatin1Char(' ') + QDir::toNativeSeparators(m_dataFile))) << t.toStdString();
            nothingUntrue(t);
        }
        EXPECT_EQ(readAll(m_dataFile), torn) << "nothing changed";
        EXPECT_FALSE(QDir(folder() + "/Bad Files").exists()) << "nothing moved";
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(journal).constData(), &st), 0) << "what stands there is left";
        ASSERT_EQ(::unlink(QFile::encodeName(journal).constData()), 0);
    }
    setCurrentLanguageOffset(kLanguageEnglish);
    ASSERT_EQ(::rename(QFile::encodeName(elsewhere).constData(), QFile::encodeName(journal).constData()), 0);
    EXPECT_EQ(listedAndOpened(folder() + "/"), m_saved);
    if (!notMade.isEmpty())
        GTEST_SKIP() << test::kCannotRunHere << notMade.join(", ").toStdString() << " (the other cases ran)";
}

} // namespace
} // namespace kalvix::test::multi
