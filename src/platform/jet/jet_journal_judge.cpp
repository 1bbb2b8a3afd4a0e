// The judgement of one journal with one key: the rule of jet_journal.h.
#include "platform/jet/jet_journal_judge.h"

#include "platform/jet/jet_cipher_pages.h"
#include "platform/jet/jet_database.h"
#include "platform/jet/jet_file_layer.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace kalvix::jet::detail {

namespace {

constexpr qint64 kRecordSize = kPageSize + 8;
// The page the engine never writes (it holds the file's locks), whose number ends a playback.
constexpr quint32 kLockingPage = quint32(0x40000000 / kPageSize) + 1;
// Pages of the file read to learn its salt when page 1 itself does not authenticate.
constexpr quint32 kSaltWitnessPages = 8;

// The records of a journal that the engine's playback would write back into the file, walked as
// it walks them: segment headers at sector boundaries, their record counts, the checksums that
// end a playback. A journal that would make the engine skip a record (a page beyond the
// original size, a page saved twice) does not fit: no transaction writes one. extent is where
// the engine's reading of it ends: past it, nothing is played back.
struct Record {
    quint32 pgno;
    qint64 pageAt;
};
enum class WalkEnd { Done, ReadError, DoesNotFit };
struct Walk {
    WalkEnd end = WalkEnd::Done;
    std::vector<Record> records;
    qint64 extent = 0;
};

Walk walkRecords(const SideFile& journal, const QByteArray& firstHeader, const detail::JournalHeader& header)
{
    Walk walk;
    const qint64 size = journal.stat().st_size;
    walk.extent = std::min(size, header.sector);
    std::vector<bool> saved(size_t(header.originalPages) + 1, false);
    qint64 offset = 0;
    for (qint64 segments = 0;; ++segments) {
        const qint64 headerAt = segments == 0 ? 0 : ((offset - 1) / header.sector + 1) * header.sector;
        if (headerAt + (segments == 0 ? kFirstSectorSize : header.sector) > size)
            return walk;
        // A journal holds at most every page of the file once, each segment at least one.
        if (segments > qint64(walk.records.size()) + 1) {
            walk.end = WalkEnd::DoesNotFit;
            return walk;
        }
        QByteArray h = firstHeader.left(kJournalHeaderSize);
        if (segments > 0 && !journal.read(headerAt, kJournalHeaderSize, h)) {
            walk.end = WalkEnd::ReadError;
            return walk;
        }
        if (h.size() < kJournalHeaderSize || !detail::hasJournalMagic(h))
            return walk;
        qint64 records = bigEndian32(h.constData() + 8);
        const quint32 nonce = bigEndian32(h.constData() + 12);
        if (records == 0xffffffff)
            records = (size - header.sector) / kRecordSize;
        offset = headerAt + header.sector;
        for (qint64 i = 0; i < records; ++i) {
            if (offset + kRecordSize > size)
                return walk;
            QByteArray record;
            if (!journal.read(offset, kRecordSize, record) || record.size() != kRecordSize) {
                walk.end = WalkEnd::ReadError;
                return walk;
            }
            const quint32 pgno = bigEndian32(record.constData());
            if (pgno == 0 || pgno == kLockingPage)
                return walk;
            if (pgno > header.originalPages || saved[pgno]) {
                walk.end = WalkEnd::DoesNotFit;
                return walk;
            }
            quint32 sum = nonce;
            for (qint64 k = kPageSize - 200; k > 0; k -= 200)
                sum += static_cast<unsigned char>(record[int(4 + k)]);
            if (sum != bigEndian32(record.constData() + 4 + kPageSize))
                return walk;
            saved[pgno] = true;
            walk.records.push_back({pgno, offset + 4});
            offset += kRecordSize;
            walk.extent = offset;
        }
    }
}

enum class Found { Yes, No, ReadError };

// The salt this file's pages are written with: page 1's own when page 1 authenticates with the
// key; otherwise a candidate (page 1's, the journal's copy of page 1's) under which another page
// of the file authenticates, as when page 1 was torn by the crash.
Found fileSalt(const EngineFile& data, qint64 filePages, const QByteArray& page1, const QByteArray& savedPage1,
               const QByteArray& rawKey, QByteArray& salt)
{
    QList<QByteArray> candidates;
    if (page1.size() == kPageSize) {
        candidates << page1.left(detail::kSaltSize);
        if (PageKeys(rawKey, candidates.front()).authenticates(page1, 1)) {
            salt = candidates.front();
            return Found::Yes;
        }
    }
    if (savedPage1.size() == kPageSize && !candidates.contains(savedPage1.left(detail::kSaltSize)))
        candidates << savedPage1.left(detail::kSaltSize);
    for (const QByteArray& candidate : std::as_const(candidates)) {
        const PageKeys keys(rawKey, candidate);
        for (quint32 pgno = 2; pgno <= std::min<qint64>(filePages, kSaltWitnessPages + 1); ++pgno) {
            QByteArray page;
            if (!data.read(qint64(pgno - 1) * kPageSize, kPageSize, page))
                return Found::ReadError;
            if (keys.authenticates(page, pgno)) {
                salt = candidate;
                return Found::Yes;
            }
        }
    }
    return Found::No;
}

// The engine looks for another journal named at the end of this one (a transaction over several
// databases) and plays nothing back when it is gone: no journal of this layer names one.
bool namesAnotherJournal(const SideFile& journal)
{
    QByteArray tail;
    const qint64 size = journal.stat().st_size;
    return size >= 16 && journal.read(size - 8, 8, tail) && detail::hasJournalMagic(tail);
}

quint32 fieldOf(const QByteArray& page, int at) { return bigEndian32(page.constData() + at); }

// The page's contents, decrypted, without the reserve (whose IV and code differ at every write).
bool sameContents(const QByteArray& a, const QByteArray& b)
{
    const int from = detail::kSaltSize;
    return a.size() == kPageSize && b.size() == kPageSize
        && CRYPTO_memcmp(a.constData() + from, b.constData() + from, size_t(detail::kCipherEnd - from)) == 0;
}

// The marker names the journal as its transaction synced it, up to where a playback of it ends
// (extent), with the file's keys.
Found digestHolds(const SideFile& journal, const JournalMark& mark, qint64 extent, const QByteArray& rawKey,
                  const PageKeys& keys)
{
    if (mark.extent != extent)
        return Found::No;
    QByteArray key = journalDigestKey(rawKey, keys.salt());
    const QByteArray digest = journalDigest(journal.fd(), key, mark.firstPageStamp, mark.extent);
    OPENSSL_cleanse(key.data(), size_t(key.size()));
    if (digest.isEmpty())
        return Found::ReadError;
    const bool same = digest.size() == mark.digest.size()
                   && CRYPTO_memcmp(digest.constData(), mark.digest.constData(), size_t(digest.size())) == 0;
    return same ? Found::Yes : Found::No;
}

// Something lies where the seal goes in a journal's first header (the previous release left it
// empty).
bool sealPlaceUsed(const QByteArray& journalStart)
{
    const QByteArray seal = journalStart.mid(kSealOffset, kSealSize);
    return seal.count('\0') != seal.size();
}

// What vouches for every page a journal holds (see jet_journal.h).
enum class Vouch {
    Digest,         // its marker names it as its transaction synced it
    Seal,           // its seal (no marker names it so)
    Unsealed,       // nothing: the previous release's journal, which that release's rule judges
    Nothing,        // a digest or seal that fails, or a seal that does not read
    MarkNoAccess,   // the previous release's marker, which decides, may not be read
    ReadError,
};

// A journal judged with one key, reading what it needs of the journal, the file and the marker:
// it must fit the file; what vouches for its pages, and page 1, tell whether it is the last
// transaction's, which is played back; any other is set aside only where the file reads whole
// without it.
class Judge {
public:
    Judge(const SideFile& journal, const QString& databaseFile, const QByteArray& rawKey)
        : m_journal(journal), m_file(databaseFile), m_key(rawKey), m_data(databaseFile)
    {
    }
    ~Judge()
    {
        OPENSSL_cleanse(m_found.data(), size_t(m_found.size()));
        OPENSSL_cleanse(m_now.data(), size_t(m_now.size()));
    }
    Judge(const Judge&) = delete;
    Judge& operator=(const Judge&) = delete;

    Judgement judge()
    {
        const JournalVerdict fits = fit();
        if (fits != JournalVerdict::LastTransaction)
            return {m_keyFits ? notPlayed(fits, JournalVerdict::KeptWithFile) : fits};
        const Vouch vouch = whatVouches();
        if (vouch == Vouch::MarkNoAccess)
            return {JournalVerdict::MarkNoAccess};
        if (vouch == Vouch::ReadError)
            return {JournalVerdict::Unreadable};
        switch (lastTransaction(vouch)) {
        case Found::Yes: return {JournalVerdict::LastTransaction, m_walk.extent};
        case Found::ReadError: return {JournalVerdict::Unreadable};
        case Found::No: break;
        }
        return {notPlayed(JournalVerdict::EarlierSave, keptAs(vouch))};
    }

private:
    // The journal fits the file, its pages are the file's: LastTransaction to go on with.
    JournalVerdict fit()
    {
        if (!m_journal.isOpen())
            return JournalVerdict::Unreadable;
        m_fileSize = m_data.isOpen() ? m_data.size() : -1;
        if (m_fileSize < 0 || !m_data.read(0, kPageSize, m_page1)
            || !m_journal.read(0, detail::kSealOffset + detail::kSealSize, m_start))
            return JournalVerdict::Unreadable;
        // Changed since it was seen (nothing the engine would play back now): not the one to apply.
        if (!detail::journalPlayable(m_start, m_journal.stat().st_size))
            return JournalVerdict::EarlierSave;
        m_header = detail::journalHeaderOf(m_start);
        const qint64 filePages = m_fileSize / kPageSize;
        // A key that fits neither the file nor the journal's first page (page 1, saved first by
        // every transaction of the layer) decides nothing, and costs no walk: readers try many keys.
        {
            QByteArray first;
            if (!m_journal.read(m_header.sector, 4 + kPageSize, first))
                return JournalVerdict::Unreadable;
            const QByteArray firstPage =
                first.size() == 4 + kPageSize && bigEndian32(first.constData()) == 1 ? first.mid(4) : QByteArray();
            QByteArray salt;
            const Found fits = fileSalt(m_data, filePages, m_page1, firstPage, m_key, salt);
            if (fits == Found::ReadError)
                return JournalVerdict::Unreadable;
            const bool journalFits =
                !firstPage.isEmpty() && PageKeys(m_key, firstPage.left(detail::kSaltSize)).authenticates(firstPage, 1);
            if (fits == Found::No && !firstPage.isEmpty() && !journalFits)
                return JournalVerdict::KeyDoesNotFit;
            m_keyFits = fits == Found::Yes || journalFits;
        }
        if (m_header.pageSize != kPageSize || m_header.originalPages > filePages || namesAnotherJournal(m_journal))
            return JournalVerdict::OtherFile;
        m_walk = walkRecords(m_journal, m_start, m_header);
        if (m_walk.end == WalkEnd::ReadError)
            return JournalVerdict::Unreadable;
        if (m_walk.end == WalkEnd::DoesNotFit)
            return JournalVerdict::OtherFile;
        m_seal = detail::readSeal(m_start);
        if (m_walk.records.empty()) {
            // All its playback could do is change the file's size: never applied. Another file's
            // when its seal names another salt.
            if (m_seal && m_page1.size() == kPageSize && m_seal->salt != m_page1.left(detail::kSaltSize))
                return JournalVerdict::OtherFile;
            return m_header.originalPages == 0 && onlyTheMakingCommitted() ? JournalVerdict::KeptWithFile
                                                                             : JournalVerdict::EarlierSave;
        }
        for (const Record& r : m_walk.records)
            if (r.pgno == 1 && !readSaved(r, m_savedPage1))
                return JournalVerdict::Unreadable;

        // Its every page is written with this file's key and salt.
        QByteArray salt;
        switch (fileSalt(m_data, filePages, m_page1, m_savedPage1, m_key, salt)) {
        case Found::ReadError: return JournalVerdict::Unreadable;
        case Found::No:
            // Nothing of the file reads with this key; should the journal read with it, the
            // journal does not fit what is left of the file.
            return !m_savedPage1.isEmpty()
                        && PageKeys(m_key, m_savedPage1.left(detail::kSaltSize)).authenticates(m_savedPage1, 1)
                       ? JournalVerdict::OtherFile
                       : JournalVerdict::KeyDoesNotFit;
        case Found::Yes: break;
        }
        m_keys = std::make_unique<PageKeys>(m_key, salt);
        m_keyFits = true;
        for (const Record& r : m_walk.records) {
            QByteArray page;
            if (!readSaved(r, page))
                return JournalVerdict::Unreadable;
            if (!m_keys->authenticates(page, r.pgno))
                return JournalVerdict::OtherFile;
        }
        if (!m_savedPage1.isEmpty()) {
            m_found = m_keys->decrypt(m_savedPage1, 1);
            if (m_found.isEmpty())
                return JournalVerdict::OtherFile;
            // The file was larger when the transaction began than the journal says.
            if (fieldOf(m_found, detail::kChangeCounterOffset) == fieldOf(m_found, detail::kVersionValidForOffset)
                && m_header.originalPages < fieldOf(m_found, detail::kHeaderSizeOffset))
                return JournalVerdict::OtherFile;
        }
        // Page 1 whose salt alone was torn is still the page written: its body authenticates
        // under the salt the file's other pages are written with.
        QByteArray body = m_page1;
        if (body.size() == kPageSize)
            body.replace(0, detail::kSaltSize, salt);
        if (m_keys->authenticates(body, 1))
            m_now = m_keys->decrypt(body, 1);
        m_sealPasses = m_seal && !m_found.isEmpty() && detail::sealVouchesFor(*m_seal, m_key, *m_keys, m_found);
        return JournalVerdict::LastTransaction;
    }

    // The marker's digest, where it names the journal, vouches for it or for nothing, whatever
    // its seal; otherwise the seal does, if it reads; a journal without one is the previous
    // release's.
    Vouch whatVouches()
    {
        m_mark = detail::readJournalMark(m_file, m_start);
        if (m_mark.namesJournal && !m_mark.digest.isEmpty()) {
            switch (digestHolds(m_journal, m_mark, m_walk.extent, m_key, *m_keys)) {
            case Found::Yes: return Vouch::Digest;
            case Found::No: return Vouch::Nothing;
            case Found::ReadError: return Vouch::ReadError;
            }
        }
        if (m_seal)
            return m_sealPasses ? Vouch::Seal : Vouch::Nothing;
        if (sealPlaceUsed(m_start))
            return Vouch::Nothing;
        return m_mark.unreadable ? Vouch::MarkNoAccess : Vouch::Unsealed;
    }

    // Page 1 tells whether a journal is the file's last transaction's, by what vouches for it
    // (see jet_journal.h): the page its sealed transaction wrote (its counter, its mark) or found
    // (its first sector as it lay on the disk: every commit writes page 1 under a new IV), the
    // page its marker names or one commit past it, the journal's own copy written back by a
    // playback; or only page 1 differs from the file, which then vouches for every other page the
    // journal holds (beside a torn page 1, the journal's own copy of it must be vouched for too).
    Found lastTransaction(Vouch vouch)
    {
        const bool bySeal = (vouch == Vouch::Digest || vouch == Vouch::Seal) && m_sealPasses;
        const bool byMarker = vouch == Vouch::Digest || (vouch == Vouch::Unsealed && m_mark.namesJournal);
        const auto oneCommitPast = [&](const QByteArray& counter) {
            return !torn() && counter.size() >= 4
                && fieldOf(m_now, detail::kChangeCounterOffset) == bigEndian32(counter.constData()) + 1;
        };
        if (bySeal
            && ((oneCommitPast(m_seal->foundCounter) && fieldOf(m_now, detail::kUserVersionOffset) == m_seal->mark)
                || ((asFound() || torn()) && m_page1.mid(detail::kChangeCounterOffset, 4) == m_seal->foundCounter)))
            return Found::Yes;
        const QByteArray& stamp = m_mark.firstPageStamp;
        if (byMarker && m_mark.stampKnown && (stamp == detail::firstPageStamp(m_page1) || oneCommitPast(stamp)))
            return Found::Yes;
        if ((bySeal || byMarker) && writtenBack())
            return Found::Yes;
        if (!m_found.isEmpty() && (asFound() || (torn() && vouch != Vouch::Nothing)))
            return onlyPage1Differs();
        return Found::No;
    }

    // A journal that is not played back is set aside only where the file reads whole without it
    // (as an earlier save's, or another file's); where it does not, it stays beside the file.
    JournalVerdict notPlayed(JournalVerdict aside, JournalVerdict kept)
    {
        if (aside != JournalVerdict::EarlierSave && aside != JournalVerdict::OtherFile)
            return aside;
        switch (Database::soundWithoutJournal(m_file, m_key)) {
        case Soundness::Sound: return aside;
        case Soundness::Damaged: return kept;
        case Soundness::Unknown: break;
        }
        return JournalVerdict::Unreadable;
    }

    // How a journal kept beside a file that does not read without it is told: the previous
    // release's (no seal), damaged (nothing vouches for it), or vouched for but no longer the
    // last transaction's (the file is damaged without it).
    JournalVerdict keptAs(Vouch vouch) const
    {
        if (!sealPlaceUsed(m_start))
            return JournalVerdict::Undecided;
        return vouch == Vouch::Nothing ? JournalVerdict::SealFails : JournalVerdict::KeptWithFile;
    }

    // The journal of the file's making (the file was empty when its transaction began) lies
    // beside a file that no later transaction changed: page 1 does not read, or says that one
    // transaction, the making, is all the file has seen (each of the layer's later ones marks
    // page 1). The making never finished, or finished with no download in the file: the journal
    // stays with the file (its playback would empty it), and the file is no data file yet.
    bool onlyTheMakingCommitted() const
    {
        if (m_page1.size() != kPageSize)
            return true;
        const PageKeys keys(m_key, m_page1.left(detail::kSaltSize));
        if (!keys.authenticates(m_page1, 1))
            return true;
        QByteArray page = keys.decrypt(m_page1, 1);
        const bool first = page.size() == kPageSize && fieldOf(page, detail::kChangeCounterOffset) <= 1
                        && fieldOf(page, detail::kUserVersionOffset) == 0;
        OPENSSL_cleanse(page.data(), size_t(page.size()));
        return first;
    }

    bool torn() const { return m_now.isEmpty(); }
    // Page 1 is, byte for byte, the journal's own copy of it: a playback of this very journal
    // wrote it back (the previous release's writes page 1 first, this one's last), and nothing
    // has been committed since, for every commit writes page 1 under a new IV. Whatever other
    // page differs from the file's is one the journal holds, and its playback puts it back.
    bool writtenBack() const
    {
        return !m_savedPage1.isEmpty() && m_page1.size() == m_savedPage1.size()
            && CRYPTO_memcmp(m_page1.constData(), m_savedPage1.constData(), size_t(m_page1.size())) == 0;
    }
    bool asFound() const { return !m_found.isEmpty() && !m_now.isEmpty() && sameContents(m_now, m_found); }

    // Nothing of the transaction but page 1 is in the file: the file as large as it was, every
    // other page the journal saved as the file holds it. Then the journal only mends page 1.
    Found onlyPage1Differs()
    {
        if (m_fileSize != qint64(m_header.originalPages) * kPageSize)
            return Found::No;
        for (const Record& r : m_walk.records) {
            if (r.pgno == 1)
                continue;
            QByteArray saved, onDisk;
            if (!readSaved(r, saved) || !m_data.read(qint64(r.pgno - 1) * kPageSize, kPageSize, onDisk))
                return Found::ReadError;
            if (!m_keys->authenticates(onDisk, r.pgno))
                return Found::No;
            QByteArray a = m_keys->decrypt(saved, r.pgno);
            QByteArray b = m_keys->decrypt(onDisk, r.pgno);
            const bool same = !a.isEmpty() && b.size() == a.size()
                           && CRYPTO_memcmp(a.constData(), b.constData(), size_t(detail::kCipherEnd)) == 0;
            OPENSSL_cleanse(a.data(), size_t(a.size()));
            OPENSSL_cleanse(b.data(), size_t(b.size()));
            if (!same)
                return Found::No;
        }
        return Found::Yes;
    }

    bool readSaved(const Record& r, QByteArray& page) const
    {
        return m_journal.read(r.pageAt, kPageSize, page) && page.size() == kPageSize;
    }

    const SideFile& m_journal;
    QString m_file;
    const QByteArray& m_key;
    const EngineFile m_data;
    qint64 m_fileSize = -1;
    QByteArray m_page1;        // the file's page 1 as it lies on the disk
    QByteArray m_start;        // the journal's first header with its seal
    detail::JournalHeader m_header {};
    Walk m_walk;
    std::optional<detail::JournalSeal> m_seal;
    bool m_keyFits = false;      // the key fits the file or the journal's page 1: only such a key
                                 // has the file decide
    bool m_sealPasses = false;   // the seal vouches for the journal's page 1
    detail::JournalMark m_mark;
    QByteArray m_savedPage1;   // the journal's page 1, as it holds it
    std::unique_ptr<PageKeys> m_keys;
    QByteArray m_found;        // page 1 as the transaction found it, decrypted
    QByteArray m_now;          // the file's page 1 decrypted; empty when it does not authenticate
};

} // namespace

Judgement judgeOpenJournal(const SideFile& journal, const QString& databaseFile, const QByteArray& rawKey)
{
    return Judge(journal, databaseFile, rawKey).judge();
}

} // namespace kalvix::jet::detail
