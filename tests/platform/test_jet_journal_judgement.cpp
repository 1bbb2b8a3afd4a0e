// Only the last transaction's journal is ever played back, whatever page 1 looks like; the engine
// plays exactly the bytes judged; a journal of the previous release is judged by the marker it
// wrote; page 1 is written first by a commit and last by a playback.
#include "platform/jet/jet_cipher_pages.h"
#include "platform/jet/jet_database.h"
#include "platform/jet/jet_faults.h"
#include "platform/jet/jet_journal.h"
#include "platform/jet/jet_journal_format.h"
#include "platform/jet/jet_keys.h"
#include "jet_journal_fixture.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using namespace kalvix::jet;
using namespace kalvix::jet::journalfixture;

namespace {

constexpr int kPage = 4096;
constexpr int kRecord = kPage + 8;

void putBigEndian32(QByteArray& bytes, qint64 at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        bytes[int(at + i)] = char((v >> (24 - 8 * i)) & 0xff);
}

class JournalJudgement : public JournalFixture {
protected:
    void TearDown() override
    {
        faults::setJournalJudgedHook({});
        JournalFixture::TearDown();
    }
    QString journal() const { return journalPathOf(m_file); }
    QString mark() const { return journalMarkPathOf(m_file); }

    // The offsets of the records of a journal's first segment.
    static std::vector<qint64> recordsOf(const QByteArray& j)
    {
        std::vector<qint64> at;
        const quint32 sector = detail::bigEndian32(j.constData() + 20);
        const quint32 records = detail::bigEndian32(j.constData() + 8);
        for (quint32 i = 0; i < records && sector + qint64(i + 1) * kRecord <= j.size(); ++i)
            at.push_back(sector + qint64(i) * kRecord);
        return at;
    }
    // The record at `at` holding `page` instead, its checksum made again as the engine makes it.
    static void replacePage(QByteArray& j, qint64 at, const QByteArray& page)
    {
        j.replace(int(at + 4), kPage, page);
        quint32 sum = detail::bigEndian32(j.constData() + 12);
        for (int k = kPage - 200; k > 0; k -= 200)
            sum += static_cast<unsigned char>(page[k]);
        putBigEndian32(j, at + 4 + kPage, sum);
    }
    // The journal as the previous release wrote it: the same, without the seal.
    static QByteArray withoutSeal(QByteArray j)
    {
        j.replace(detail::kSealOffset, detail::kSealSize, QByteArray(detail::kSealSize, '\0'));
        return j;
    }
    void put(const QByteArray& j, const QByteArray& m = {})
    {
        writeAll(journal(), j);
        QFile::remove(mark());
        if (!m.isEmpty())
            writeAll(mark(), m);
    }
};

// The crash journal of a save, kept aside, brought back after the file was recovered and saved
// into twice, beside a page 1 damaged afterwards in its contents, its IV or its code (with and
// without its marker): never played back. The file is left as it was (its later saves in it),
// and the journal beside it, as it was.
TEST_F(JournalJudgement, AStaleJournalIsNeverPlayedBackBecausePageOneDoesNotRead)
{
    installHandler();
    killedInCommit(m_file, 1);
    const QByteArray crash = readAll(journal());
    const QByteArray crashMark = readAll(mark());
    ASSERT_EQ(rows(), 3);
    commitRow(m_file, 47001.0);
    commitRow(m_file, 47002.0);
    ASSERT_EQ(rows(), 5);
    const QByteArray good = readAll(m_file);
    // In the encrypted body, the IV and the code (the last 12 bytes of the page no code covers).
    for (const int at : {200, 1500, kPage - 40, kPage - 20}) {
        for (const bool withMarker : {true, false}) {
            SCOPED_TRACE(testing::Message() << "page 1 byte " << at << (withMarker ? " with" : " without") << " the marker");
            QByteArray damaged = good;
            damaged[at] = char(damaged[at] ^ 0x5a);
            writeAll(m_file, damaged);
            put(crash, withMarker ? crashMark : QByteArray());
            m_told.clear();
            EXPECT_EQ(judgeJournal(m_file, rawKey(m_password), Database::checkAsItLies(m_file)), JournalVerdict::KeptWithFile);
            Error e;
            EXPECT_FALSE(Database::open(m_file, m_password, OpenMode::ReadWrite, e));
            EXPECT_EQ(e.kind, ErrorKind::Damaged);
            EXPECT_EQ(readAll(m_file), damaged) << "nothing played back";
            EXPECT_EQ(readAll(journal()), crash) << "the journal stays beside the file";
            EXPECT_TRUE(m_told.empty());
            // Page 1 mended by hand: both later saves are there.
            writeAll(m_file, good);
            QFile::remove(journal());
            EXPECT_EQ(rows(), 5);
        }
    }
}

// A journal made of the file's page 1 as it is now and older pages of the same file (such pages
// lie in the journals moved into Bad Files), with the seal of the journal they came from, with
// none, and with one or with all of the older pages: every page authenticates, page 1 is the
// file's own, and still it is not played back. The file keeps every row; the journal is set aside
// as one nothing vouches for (its seal fails, or it has none and no marker names it).
TEST_F(JournalJudgement, AJournalOfTheCurrentPageOneAndOlderPagesIsNeverPlayedBack)
{
    installHandler();
    killedInCommit(m_file, 0);
    const QByteArray old = readAll(journal());
    ASSERT_EQ(rows(), 3);
    commitRow(m_file, 47001.0);
    commitRow(m_file, 47002.0);
    const QByteArray page1 = readAll(m_file).left(kPage);
    const std::vector<qint64> records = recordsOf(old);
    ASSERT_GE(records.size(), 2u);
    ASSERT_EQ(detail::bigEndian32(old.constData() + records[0]), 1u) << "every transaction saves page 1 first";
    for (const bool sealed : {true, false}) {
        for (const bool onlyOneOlderPage : {true, false}) {
            SCOPED_TRACE(testing::Message() << (sealed ? "sealed" : "without a seal") << (onlyOneOlderPage ? ", one older page" : ""));
            QByteArray forged = sealed ? old : withoutSeal(old);
            replacePage(forged, records[0], page1);
            // As large as the file is now, as page 1 says.
            putBigEndian32(forged, 16, quint32(QFileInfo(m_file).size() / kPage));
            if (onlyOneOlderPage) {
                putBigEndian32(forged, 8, 2);
                forged.truncate(int(records[1] + kRecord));
            }
            put(forged);
            m_told.clear();
            const JournalVerdict verdict = JournalVerdict::Unvouched;
            EXPECT_EQ(judgeJournal(m_file, rawKey(m_password), Database::checkAsItLies(m_file)), verdict);
            EXPECT_EQ(rows(), 5);
            ASSERT_EQ(m_told.size(), 1u);
            EXPECT_EQ(m_told[0].notice, noticeOf(verdict));
        }
    }
}

// The journal rewritten in place once it has been judged, its time set back (as another process
// of a shared folder could): its page size made 512, its original size 1 GiB, its records
// another transaction's, or cut short. The engine plays back the bytes judged and nothing else:
// the file is rolled back whole, keeps its size, and nothing is read outside a page.
TEST_F(JournalJudgement, TheEnginePlaysBackExactlyTheJournalJudged)
{
    installHandler();
    const QByteArray original = readAll(m_file);
    const QString other = m_dir.path() + "/other.SDB";
    makeFile(other, 6);
    killedInCommit(other, 1);
    const QByteArray otherJournal = readAll(journalPathOf(other));
    const struct {
        const char* what;
        std::function<void(QByteArray&)> rewrite;
    } cases[] = {
        {"page size 512", [](QByteArray& j) { putBigEndian32(j, 24, 512); }},
        {"original size of 1 GiB", [](QByteArray& j) { putBigEndian32(j, 16, 0x40000); }},
        {"another file's records", [&](QByteArray& j) { j.replace(512, int(std::min(j.size(), otherJournal.size()) - 512), otherJournal.mid(512)); }},
        {"cut short", [](QByteArray& j) { j.truncate(600); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeAll(m_file, original);
        QFile::remove(journal());
        killedInCommit(m_file, 1);
        faults::setJournalJudgedHook([&](const QString& path) {
            struct stat before {};
            ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
            QByteArray j = readAll(path);
            c.rewrite(j);
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::pwrite(fd, j.constData(), size_t(j.size()), 0), j.size());
            ASSERT_EQ(::ftruncate(fd, j.size()), 0);
            ::close(fd);
            const struct utimbuf back {before.st_atime, before.st_mtime};
            ::utime(QFile::encodeName(path).constData(), &back);
        });
        Error e;
        EXPECT_TRUE(Database::open(m_file, m_password, OpenMode::ReadWrite, e)) << e.description.toStdString();
        faults::setJournalJudgedHook({});
        EXPECT_EQ(QFileInfo(m_file).size(), original.size());
        EXPECT_EQ(rows(), 3);
        EXPECT_FALSE(QFile::exists(journal()));
    }
}

// Crash journals as the previous release left them (no seal; its marker naming the journal and
// page 1 as the transaction found it), killed before it wrote page 1 and after, further in:
// rolled back by that release's rule, every row kept, the file whole. Page 1 torn with nothing
// else of the transaction in the file: rolled back, with or without the marker. Page 1 torn with
// more of the transaction in the file: nothing can show that the journal is the last save's, so
// it is left where it is, nothing is changed and the file is not opened; once page 1 is mended,
// the marker decides again.
TEST_F(JournalJudgement, APreviousReleasesCrashJournalIsJudgedByItsMarker)
{
    installHandler();
    const QByteArray original = readAll(m_file);
    for (const int write : {0, 1, 2}) {
        SCOPED_TRACE(write);
        writeAll(m_file, original);
        killedInCommit(m_file, write);
        const QByteArray crash = withoutSeal(readAll(journal()));
        // That release's marker: the first part of this one's, which names no digest.
        const QByteArray crashMark = readAll(mark()).left(int(detail::kMarkReach));
        const QByteArray crashed = readAll(m_file);
        put(crash, crashMark);
        m_told.clear();
        EXPECT_EQ(judgeJournal(m_file, rawKey(m_password), Database::checkAsItLies(m_file)), JournalVerdict::LastTransaction);
        EXPECT_EQ(rows(), 3);
        ASSERT_EQ(m_told.size(), 1u);
        EXPECT_EQ(m_told[0].notice, JournalNotice::RolledBack);
        if (write == 0)
            continue;
        QByteArray torn = crashed;
        torn[kPage - 30] = char(torn[kPage - 30] ^ 0x33);   // in its code
        for (const bool withMarker : {false, true}) {
            SCOPED_TRACE(withMarker ? "page 1 torn, with the marker" : "page 1 torn, without the marker");
            writeAll(m_file, torn);
            put(crash, withMarker ? crashMark : QByteArray());
            if (write == 1) {
                EXPECT_EQ(rows(), 3);
                continue;
            }
            EXPECT_EQ(judgeJournal(m_file, rawKey(m_password), Database::checkAsItLies(m_file)), JournalVerdict::Undecided);
            Error e;
            EXPECT_FALSE(Database::open(m_file, m_password, OpenMode::ReadWrite, e));
            EXPECT_EQ(e.kind, ErrorKind::JournalUndecided);
            EXPECT_EQ(readAll(journal()), crash);
            EXPECT_EQ(readAll(m_file), torn);
            EXPECT_EQ(QFile::exists(mark()), withMarker);
        }
        if (write == 2) {
            writeAll(m_file, crashed);
            EXPECT_EQ(rows(), 3);
        }
    }
}

// A playback of the release before this one writes page 1 back first, then the other pages in
// the journal's order, and cuts the file to its size. Cut short after page 1, after every page,
// and with the file cut to its size too (its journal not yet removed), it left page 1 as the
// journal holds it, byte for byte, and other pages still of the save, or none: the journal named
// by its seal (with or without the marker) or, without a seal, by its marker is the last save's,
// and the next open finishes the rollback. Where every page is back and no marker names it, the
// playback had run to its end: it is set aside, "undone already".
TEST_F(JournalJudgement, APlaybackThatWritesPageOneFirstCutShortIsFinished)
{
    installHandler();
    const QByteArray original = readAll(m_file);
    struct Case {
        const char* what;
        bool sealed;
        bool withMarker;
    } cases[] = {{"sealed, with the marker", true, true}, {"sealed, without the marker", true, false},
                 {"without a seal, with the marker", false, true}};
    for (const Case& c : cases) {
        for (const size_t played : {size_t(1), size_t(2), size_t(0)}) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << (played ? std::to_string(played) : "every") << " page(s) played back");
            writeAll(m_file, original);
            killedInCommit(m_file, 2);
            const QByteArray crash = c.sealed ? readAll(journal()) : withoutSeal(readAll(journal()));
            const QByteArray crashMark = readAll(mark());
            const std::vector<qint64> records = recordsOf(crash);
            ASSERT_GE(records.size(), 2u);
            ASSERT_EQ(detail::bigEndian32(crash.constData() + records[0]), 1u);
            QByteArray file = readAll(m_file);
            const size_t upTo = played ? played : records.size();
            for (size_t i = 0; i < upTo; ++i) {
                const quint32 pgno = detail::bigEndian32(crash.constData() + records[i]);
                file.replace(int(qint64(pgno - 1) * kPage), kPage, crash.mid(int(records[i] + 4), kPage));
            }
            if (!played)
                file.truncate(int(detail::bigEndian32(crash.constData() + 16)) * kPage);
            writeAll(m_file, file);
            put(crash, c.withMarker ? crashMark : QByteArray());
            m_told.clear();
            // Played to its end, with no marker naming it: it cannot be told from that journal
            // brought back after its playback, and is set aside as undone already.
            const bool everyPageBack =
                upTo == records.size() && file.size() == qint64(detail::bigEndian32(crash.constData() + 16)) * kPage;
            const bool undoneAlready = everyPageBack && !c.withMarker;
            EXPECT_EQ(judgeJournal(m_file, rawKey(m_password), Database::checkAsItLies(m_file)),
                      undoneAlready ? JournalVerdict::AlreadyUndone : JournalVerdict::LastTransaction);
            EXPECT_EQ(rows(), 3);
            ASSERT_EQ(m_told.size(), 1u);
            EXPECT_EQ(m_told[0].notice, undoneAlready ? JournalNotice::AlreadyUndone : JournalNotice::RolledBack);
            EXPECT_FALSE(QFile::exists(journal()));
            if (undoneAlready) {
                EXPECT_EQ(readAll(m_file), file) << "nothing played again";
            }
        }
    }
}

// The marker of a save cut short names the whole journal as synced (its extent and a digest), and
// the previous release, reading it by its own rule, finds its own marker: its first 4096 bytes
// end with their check and name the journal, and the page 1 line gives page 1 as the save found
// it.
TEST_F(JournalJudgement, TheMarkerNamesTheJournalAsSyncedAndThePreviousReleaseReadsItAsItsOwn)
{
    const QByteArray original = readAll(m_file);
    killedInCommit(m_file, 1);
    const QByteArray j = readAll(journal());
    const QByteArray text = readAll(mark());
    EXPECT_GT(text.size(), 4096);
    // That release's reading.
    const QByteArray first = text.left(4096);
    const int checkAt = int(first.lastIndexOf("check="));
    ASSERT_GT(checkAt, 0);
    EXPECT_EQ(first.mid(checkAt), "check=" + QCryptographicHash::hash(first.left(checkAt), QCryptographicHash::Sha256).toHex() + '\n');
    const QByteArray expected =
        "kalvix-journal-mark 2\nname=" + QFileInfo(m_file).fileName().toUtf8() + "\nheader=" + j.mid(12, 16).toHex() + '\n';
    ASSERT_TRUE(first.startsWith(expected));
    const QByteArray rest = first.left(checkAt).mid(expected.size());
    ASSERT_TRUE(rest.startsWith("page1=") && rest.endsWith('\n'));
    EXPECT_EQ(QByteArray::fromHex(rest.mid(6, rest.size() - 7)), detail::firstPageStamp(original));
    // This release's: the journal as synced.
    const detail::JournalMark m = detail::readJournalMark(m_file, j);
    EXPECT_TRUE(m.namesJournal);
    EXPECT_EQ(m.firstPageStamp, detail::firstPageStamp(original));
    EXPECT_EQ(m.extent, j.size());
    EXPECT_EQ(m.digest.size(), 32);
}

// A durable commit writes page 1 before any other page and flushes it first; a playback writes
// it back after every other page, once they are flushed.
TEST_F(JournalJudgement, PageOneIsWrittenFirstByACommitAndLastByAPlayback)
{
    installHandler();
    std::vector<qint64> offsets;
    faults::setDatabaseWriteHook([&](const QString& path, qint64 offset) {
        if (path == m_file)
            offsets.push_back(offset);
    });
    commitRow(m_file, 47001.0);
    ASSERT_GE(offsets.size(), 2u);
    EXPECT_EQ(offsets.front(), 0);
    EXPECT_EQ(std::count(offsets.begin(), offsets.end(), 0), 1);

    faults::setDatabaseWriteHook({});
    killedInCommit(m_file, 2);
    faults::setDatabaseWriteHook([&](const QString& path, qint64 offset) {
        if (path == m_file)
            offsets.push_back(offset);
    });
    offsets.clear();
    EXPECT_EQ(rows(), 4);
    faults::setDatabaseWriteHook({});
    ASSERT_GE(offsets.size(), 2u);
    EXPECT_EQ(offsets.back(), 0);
    EXPECT_EQ(std::count(offsets.begin(), offsets.end(), 0), 1);
}

} // namespace
