// A single-trace save's crash journal is played back whole or not at all, and read from its
// first byte to its last: saves killed in their commit, their journals then damaged, set aside
// and brought back, or met by another user's file at the journal's name.
#include "datafiles/data_file_words.h"
#include "single_trace_crash_fixture.h"

#include "platform/jet/jet_cipher_pages.h"
#include "platform/jet/jet_faults.h"
#include "platform/jet/jet_journal.h"
#include "support/journal_damage.h"
#include "support/own_namespaces.h"

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

using namespace kalvix;
using namespace kalvix::singletrace;
using namespace kalvix::test::singletrace;
using kalvix::test::saveInKilledChild;

namespace {

// Saves killed in their commit whose journal is then damaged.
class SingleTraceJournalWhole : public SingleTraceCrash {};

} // namespace

// A save killed in its commit after page 1 (a page it was writing torn, as a power cut leaves it,
// or not), its journal then damaged, its marker kept or lost: nothing of the journal is played
// back and "undone" is never said. Beside a file that reads whole as it lies the journal is set
// aside; beside one that does not it stays, the file unchanged, in the words of a damaged journal,
// until the intact journal put back undoes the save. The download is saved again afterwards.
// The crash state is made once, by one killed save, and put back for every damage.
TEST_F(SingleTraceJournalWhole, ACrashJournalThatDoesNotReadWholeIsNeverPlayedInPart)
{
    installJournalHandling();
    const QString journal = jet::journalPathOf(m_path);
    const QString marker = jet::journalMarkPathOf(m_path);
    const QString name = QFileInfo(m_path).fileName();
    const auto heading = [](const QString& words) { return words.section(QStringLiteral("\n\n"), 0, 0); };
    const QString undone = heading(journalNoticeText(jet::JournalNotice::RolledBack, QString(), QString()));
    const QString damagedWords = heading(journalFailureText(jet::makeError(jet::ErrorKind::JournalDamaged, QString()), QString()));
    const std::set<double> earlier{46300.0, 46301.0, 46302.0};
    restore();
    QFile::remove(marker);
    ASSERT_NO_FATAL_FAILURE(saveKilledAtWrite(1));
    // The files as the killed save left them, each with its bytes and its mode.
    std::vector<std::tuple<QString, QByteArray, QFile::Permissions>> killed;
    for (const QString& f : {m_path, journal, marker}) {
        if (QFile::exists(f))
            killed.emplace_back(f, readAll(f), QFile::permissions(f));
    }
    for (const bool pageTorn : {false, true}) {
        for (const test::JournalDamage damage : test::kEveryJournalDamage) {
            for (const bool withMarker : {true, false}) {
                SCOPED_TRACE(testing::Message() << (pageTorn ? "a page torn, " : "") << test::journalDamageName(damage)
                                                << (withMarker ? "" : ", its marker lost"));
                restore();
                QFile::remove(marker);
                for (const auto& [path, bytes, mode] : killed) {
                    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
                    QFile f(path);
                    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                    ASSERT_EQ(f.write(bytes), bytes.size());
                    f.close();
                    ASSERT_TRUE(QFile::setPermissions(path, mode));
                }
                const QByteArray crash = readAll(journal);
                const QByteArray mark = readAll(marker);
                ASSERT_FALSE(crash.isEmpty());
                if (pageTorn) {
                    const QByteArray torn = test::withAPageTorn(readAll(m_path), crash);
                    ASSERT_FALSE(torn.isEmpty());
                    QFile::setPermissions(m_path, QFile::permissions(m_path) | QFileDevice::WriteOwner);
                    QFile f(m_path);
                    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                    f.write(torn);
                }
                const QByteArray damaged = test::damagedJournal(crash, damage);
                ASSERT_NE(damaged, crash);
                {
                    QFile j(journal);
                    ASSERT_TRUE(j.open(QIODevice::WriteOnly | QIODevice::Truncate));
                    j.write(damaged);
                }
                if (!withMarker) {
                    ASSERT_TRUE(QFile::remove(marker));
                }
                const QByteArray file = readAll(m_path);
                const int before = int(prompts.messages().size());
                const TagSetup download = TAG_SETUP;
                const QByteArray raw = Raw_Log_Bytes;
                const QByteArray reader = Reader_Log_Bytes;
                const bool opened = Open_Logger_File(m_path, 1);
                TAG_SETUP = download;
                Raw_Log_Bytes = raw;
                Reader_Log_Bytes = reader;
                const QString told = prompts.messageTexts().mid(before).join('\n');
                EXPECT_FALSE(told.contains(undone)) << told.toStdString();
                EXPECT_EQ(readAll(m_path), file) << "nothing played back";
                EXPECT_EQ(QFile::exists(journal), pageTorn) << "kept only where the file needs it";
                if (!QFile::exists(journal)) {
                    EXPECT_TRUE(opened);
                    EXPECT_EQ(intactDownloads(), earlier);
                } else {
                    EXPECT_FALSE(opened);
                    EXPECT_TRUE(told.contains(damagedWords)) << told.toStdString();
                    EXPECT_EQ(readAll(journal), damaged);
                    EXPECT_FALSE(save()) << "nothing is saved beside it";
                    EXPECT_EQ(readAll(m_path), file);
                    QFile j(journal);
                    ASSERT_TRUE(j.open(QIODevice::WriteOnly | QIODevice::Truncate));
                    j.write(crash);
                    j.close();
                    QFile m(marker);
                    ASSERT_TRUE(m.open(QIODevice::WriteOnly | QIODevice::Truncate));
                    m.write(mark);
                    m.close();
                    // The open left the file read-only, as between every use: a save gives write back.
                    QFile::setPermissions(m_path, QFile::permissions(m_path) | QFileDevice::WriteOwner);
                    EXPECT_EQ(intactDownloads(), earlier) << "the intact journal undoes the save";
                }
                Close_Logger_Database();
                expectConsistentAndRecoverable("saved again");
            }
        }
    }
    jet::setJournalHandler({});
}

namespace {

// A crash journal read from its first byte to its last, for the single-trace family: a save cut
// short at its second write into the file, a page it was writing torn (the file does not read
// without the journal), then one bit of the journal's first header changed, or its record count
// lowered by one; and a journal set aside and brought back with its marker after one more save.
class SingleTraceJournalToItsEnd : public SingleTraceCrashJournals {
protected:
    struct Crash {
        QByteArray file;
        QByteArray journal;
        QByteArray marker;
    };
    Crash crashTheFileNeeds(int write)
    {
        restore();
        QFile::remove(jet::journalMarkPathOf(m_path));
        saveKilledAtWrite(write);
        Crash c;
        c.journal = readAll(jet::journalPathOf(m_path));
        c.marker = readAll(jet::journalMarkPathOf(m_path));
        c.file = test::withAPageTorn(readAll(m_path), c.journal);
        EXPECT_FALSE(c.file.isEmpty());
        return c;
    }
    void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    void put(const Crash& c, const QByteArray& journal, const QByteArray& marker)
    {
        writeFile(m_path, c.file);
        writeFile(jet::journalPathOf(m_path), journal);
        QFile::remove(jet::journalMarkPathOf(m_path));
        if (!marker.isEmpty())
            writeFile(jet::journalMarkPathOf(m_path), marker);
        QDir(folder + QStringLiteral("/Bad Files")).removeRecursively();
    }
    // What the program's open of the first download says; opened: whether it opened.
    QString openSays(bool& opened)
    {
        const int before = int(prompts.messages().size());
        const TagSetup download = TAG_SETUP;
        const QByteArray raw = Raw_Log_Bytes;
        const QByteArray reader = Reader_Log_Bytes;
        opened = Open_Logger_File(m_path, 1);
        TAG_SETUP = download;
        Raw_Log_Bytes = raw;
        Reader_Log_Bytes = reader;
        Close_Logger_Database();
        return prompts.messageTexts().mid(before).join('\n');
    }
    static QString heading(const QString& words) { return words.section(QStringLiteral("\n\n"), 0, 0); }
    static QString notice(jet::JournalNotice n) { return heading(journalNoticeText(n, QString(), QString())); }
    static QString failure(jet::ErrorKind k) { return heading(journalFailureText(jet::makeError(k, QString()), QString())); }
    QStringList setAside() const
    {
        return QDir(folder + QStringLiteral("/Bad Files")).entryList({QStringLiteral("*-journal*")}, QDir::Files | QDir::Hidden);
    }
    const std::set<double> m_earlier{46300.0, 46301.0, 46302.0};
};

} // namespace

// Every single bit of the first header's 28 bytes changed once, the marker kept and removed: the
// journal is never set aside or removed while the file needs it, and never played in part.
TEST_F(SingleTraceJournalToItsEnd, NoBitOfTheHeaderLetsTheJournalGoWhileTheFileNeedsIt)
{
    const Crash crash = crashTheFileNeeds(1);
    const QString journal = jet::journalPathOf(m_path);
    for (const bool withMarker : {true, false}) {
        for (int bit = 0; bit < jet::detail::kJournalHeaderSize * 8; ++bit) {
            SCOPED_TRACE(testing::Message() << "bit " << bit << " of the header" << (withMarker ? "" : ", the marker removed"));
            QByteArray damaged = crash.journal;
            damaged[bit / 8] = char(damaged[bit / 8] ^ (1 << (bit % 8)));
            put(crash, damaged, withMarker ? crash.marker : QByteArray());
            bool opened = false;
            const QString told = openSays(opened);
            EXPECT_TRUE(setAside().isEmpty()) << told.toStdString();
            if (QFile::exists(journal)) {
                EXPECT_FALSE(opened);
                EXPECT_EQ(readAll(journal), damaged) << "the journal stays as it is";
                EXPECT_EQ(readAll(m_path), crash.file) << "nothing played back";
                EXPECT_FALSE(told.contains(notice(jet::JournalNotice::RolledBack))) << told.toStdString();
            } else {
                EXPECT_TRUE(told.contains(notice(jet::JournalNotice::RolledBack))) << told.toStdString();
                EXPECT_EQ(intactDownloads(), m_earlier) << "played whole, or not at all";
            }
            if (HasFailure())
                return;
        }
    }
    put(crash, crash.journal, crash.marker);
    EXPECT_EQ(intactDownloads(), m_earlier) << "the journal as the crash left it undoes the save";
}

// The header counting one record fewer than the journal holds, the marker removed or cut to the
// previous release's 4,096 bytes: the record past the count is the transaction's, so the journal is
// damaged and kept beside the file, never played in part; the whole journal undoes the save.
TEST_F(SingleTraceJournalToItsEnd, ARecordPastTheCountIsNeverLeftOut)
{
    const Crash crash = crashTheFileNeeds(2);
    const quint32 records = jet::detail::bigEndian32(crash.journal.constData() + 8);
    ASSERT_GE(records, 2u);
    QByteArray lowered = crash.journal;
    for (int i = 0; i < 4; ++i)
        lowered[8 + i] = char(((records - 1) >> (24 - 8 * i)) & 0xff);
    for (const bool cutMarker : {false, true}) {
        SCOPED_TRACE(cutMarker ? "the marker cut to 4,096 bytes" : "the marker removed");
        put(crash, lowered, cutMarker ? crash.marker.left(int(jet::detail::kMarkReach)) : QByteArray());
        bool opened = false;
        const QString told = openSays(opened);
        EXPECT_FALSE(opened);
        EXPECT_EQ(readAll(jet::journalPathOf(m_path)), lowered);
        EXPECT_EQ(readAll(m_path), crash.file) << "nothing played back";
        EXPECT_TRUE(told.contains(failure(jet::ErrorKind::JournalDamaged))) << told.toStdString();
        EXPECT_FALSE(save()) << "nothing is saved beside it";
        EXPECT_EQ(readAll(m_path), crash.file);
    }
    put(crash, crash.journal, crash.marker);
    EXPECT_EQ(intactDownloads(), m_earlier) << "the whole journal undoes the save";
}

// A save killed before it touched the file, its journal (one bit of a page changed) set aside by
// the next open, its marker removed; one save more; the journal and marker as the crash left them
// brought back: never played, the later save kept, told as an earlier save's journal.
TEST_F(SingleTraceJournalToItsEnd, AJournalSetAsideAndBroughtBackAfterALaterSaveIsNeverPlayed)
{
    restore();
    QFile::remove(jet::journalMarkPathOf(m_path));
    saveKilledAtWrite(0);
    const QString journal = jet::journalPathOf(m_path);
    const QString marker = jet::journalMarkPathOf(m_path);
    const QByteArray intact = readAll(journal);
    const QByteArray mark = readAll(marker);
    ASSERT_FALSE(mark.isEmpty());
    writeFile(journal, test::damagedJournal(intact, test::JournalDamage::SampledBitChanged));
    bool opened = false;
    EXPECT_TRUE(openSays(opened).contains(notice(jet::JournalNotice::Unvouched)));
    EXPECT_TRUE(opened);
    EXPECT_FALSE(QFile::exists(journal));
    EXPECT_FALSE(QFile::exists(marker)) << "its marker goes with it";
    ASSERT_TRUE(save());
    QDir(folder + QStringLiteral("/Bad Files")).removeRecursively();
    writeFile(journal, intact);
    writeFile(marker, mark);
    const QByteArray saved = readAll(m_path);
    const QString told = openSays(opened);
    EXPECT_TRUE(opened);
    EXPECT_FALSE(told.contains(notice(jet::JournalNotice::RolledBack))) << told.toStdString();
    EXPECT_TRUE(told.contains(notice(jet::JournalNotice::EarlierSave))) << told.toStdString();
    EXPECT_EQ(readAll(m_path), saved) << "nothing played back";
    std::set<double> four = m_earlier;
    four.insert(46399.0);
    EXPECT_EQ(intactDownloads(), four) << "the later save is kept";
}

// Another user's empty file, which anyone may write, made at the journal's name between the
// save's open and its transaction (as a user watching the folder could): the save is refused
// before anything is written, in words naming that user; that file stays empty and the logger
// file as it was. Once it is gone, the save stores the download.
TEST_F(SingleTraceJournalToItsEnd, AFileMadeAtTheJournalsNameWhileSavingIsNeverWrittenInto)
{
    const QString journal = jet::journalPathOf(m_path);
    const QString why = test::asSuperuserOfOwnNamespaces(test::kOtherUsers, {dir.path()}, [&] {
        restore();
        const QByteArray before = readAll(m_path);
        bool made = false;
        jet::faults::setJournalMakingHook([&](const QString& j) {
            if (j != journal || made)
                return;
            const int fd = ::open(QFile::encodeName(j).constData(), O_WRONLY | O_CREAT | O_EXCL, 0666);
            made = fd >= 0 && ::fchmod(fd, 0666) == 0 && ::fchown(fd, 65534, 65534) == 0;
            if (fd >= 0)
                ::close(fd);
        });
        const int told = int(prompts.messages().size());
        const bool saved = save();
        jet::faults::setJournalMakingHook({});
        const QString words = prompts.messageTexts().mid(told).join('\n');
        ASSERT_TRUE(made);
        EXPECT_FALSE(saved) << words.toStdString();
        EXPECT_TRUE(words.contains(heading(sideFileTakenText(journal, m_path)))) << words.toStdString();
        EXPECT_TRUE(readAll(journal).isEmpty()) << "never written into";
        EXPECT_EQ(readAll(m_path), before);
        // In a folder without the sticky bit whoever could make that file could replace the logger
        // file: an open with the file's key finds it an empty journal beside a whole file, and removes it.
        EXPECT_EQ(intactDownloads(), m_earlier);
        EXPECT_FALSE(QFile::exists(journal));
        ASSERT_TRUE(save());
        std::set<double> four = m_earlier;
        four.insert(46399.0);
        EXPECT_EQ(intactDownloads(), four);
    });
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
}
