// The judgement of one journal with one key: the rule of jet_journal.h.
#include "platform/jet/jet_journal_judge.h"

#include "platform/jet/jet_cipher_pages.h"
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

// The journal read from its first byte to its last as the engine's playback would read it:
// its first header (which must make it a journal the engine plays back at all), segment headers
// at sector boundaries, their record counts, the records and their checksums. The engine ends a
// playback quietly at a record that is short, fails its checksum or is numbered 0 or the locking
// page, and passes over one beyond the original size or saved twice; a journal is played whole or
// not at all, so any such record that its header counts leaves it Torn (the records before it are
// kept, to tell whose journal it is). A header that does not make it a journal the engine would
// play back ends the walk before any record (HeaderUnread: neverMadeValid where it is the
// engine's own header before the journal's first flush, its magic and count still empty). After
// the counted records only bytes that cannot belong to the transaction may follow: a whole record
// of the last segment's nonce (a count that lost bits), or where the next segment should start a
// header of the journal's own that lost its magic, leave it Torn. More segments than records are
// no transaction's (DoesNotFit). extent is where the engine's reading of it ends.
struct Record {
    quint32 pgno;
    qint64 pageAt;
};
enum class WalkEnd { Whole, Torn, ReadError, DoesNotFit, HeaderUnread };
struct Walk {
    WalkEnd end = WalkEnd::Whole;
    std::vector<Record> records;
    qint64 extent = 0;
    bool neverMadeValid = false;
};

// A whole record of the transaction whose checksums start from nonce: a page the file had, with
// its checksum right.
bool isRecordOf(const QByteArray& record, quint32 nonce, quint32 originalPages)
{
    if (record.size() != kRecordSize)
        return false;
    const quint32 pgno = bigEndian32(record.constData());
    if (pgno == 0 || pgno == kLockingPage || pgno > originalPages)
        return false;
    quint32 sum = nonce;
    for (qint64 k = kPageSize - 200; k > 0; k -= 200)
        sum += static_cast<unsigned char>(record[int(4 + k)]);
    return sum == bigEndian32(record.constData() + 4 + kPageSize);
}

// What follows the counted records, up to the reach of a journal of this file (each page saved
// once, a segment header before each): a record of the last segment's nonce, or at headerAt a
// header of the journal's own that lost its magic, means the counts lost some of the records.
WalkEnd tailOf(const SideFile& journal, const QByteArray& firstHeader, const detail::JournalHeader& header, qint64 offset,
               qint64 headerAt, quint32 nonce)
{
    const qint64 size = journal.stat().st_size;
    const qint64 reach = std::min(size, header.sector + qint64(header.originalPages + 1) * (kRecordSize + header.sector));
    if (headerAt + kJournalHeaderSize <= size && headerAt > 0) {
        QByteArray h;
        if (!journal.read(headerAt, kJournalHeaderSize, h))
            return WalkEnd::ReadError;
        if (h.size() == kJournalHeaderSize && !detail::headerNeverMadeValid(h) && h.mid(16, 12) == firstHeader.mid(16, 12))
            return WalkEnd::Torn;
    }
    constexpr qint64 kChunkRecords = 64;
    for (qint64 at = offset; at + kRecordSize <= reach;) {
        QByteArray chunk;
        if (!journal.read(at, std::min(kChunkRecords * kRecordSize, reach - at), chunk))
            return WalkEnd::ReadError;
        for (qint64 i = 0; (i + 1) * kRecordSize <= chunk.size(); ++i)
            if (isRecordOf(chunk.mid(int(i * kRecordSize), int(kRecordSize)), nonce, header.originalPages))
                return WalkEnd::Torn;
        at += (chunk.size() / kRecordSize) * kRecordSize;
        if (chunk.size() < kRecordSize)
            break;
    }
    return WalkEnd::Whole;
}

Walk walkRecords(const SideFile& journal, const QByteArray& firstHeader)
{
    Walk walk;
    const qint64 size = journal.stat().st_size;
    if (!detail::journalPlayable(firstHeader, size)) {
        walk.end = WalkEnd::HeaderUnread;
        walk.neverMadeValid = detail::headerNeverMadeValid(firstHeader);
        return walk;
    }
    const detail::JournalHeader header = detail::journalHeaderOf(firstHeader);
    walk.extent = std::min(size, header.sector);
    std::vector<bool> saved(size_t(header.originalPages) + 1, false);
    qint64 offset = 0;
    quint32 nonce = header.nonce;
    for (qint64 segments = 0;; ++segments) {
        const qint64 headerAt = segments == 0 ? 0 : ((offset - 1) / header.sector + 1) * header.sector;
        if (headerAt + (segments == 0 ? kFirstSectorSize : header.sector) > size) {
            if (segments > 0 && walk.end == WalkEnd::Whole)
                walk.end = tailOf(journal, firstHeader, header, offset, -1, nonce);
            return walk;
        }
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
        if (h.size() < kJournalHeaderSize || !detail::hasJournalMagic(h)) {
            walk.end = tailOf(journal, firstHeader, header, offset, headerAt, nonce);
            return walk;
        }
        qint64 records = bigEndian32(h.constData() + 8);
        nonce = bigEndian32(h.constData() + 12);
        offset = headerAt + header.sector;
        if (records == 0xffffffff)
            records = (size - offset) / kRecordSize;
        for (qint64 i = 0; i < records; ++i) {
            walk.end = WalkEnd::Torn;
            if (offset + kRecordSize > size)
                return walk;
            QByteArray record;
            if (!journal.read(offset, kRecordSize, record)) {
                walk.end = WalkEnd::ReadError;
                return walk;
            }
            if (record.size() != kRecordSize)
                return walk;
            const quint32 pgno = bigEndian32(record.constData());
            if (pgno == 0 || pgno == kLockingPage || pgno > header.originalPages || saved[pgno])
                return walk;
            if (!isRecordOf(record, nonce, header.originalPages))
                return walk;
            walk.end = WalkEnd::Whole;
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
    const QByteArray digest = journalDigest(journal.fd(), key, mark.firstPageStamp, mark.extent, mark.mark);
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
    MarkNoAccess,   // a marker, which might decide, may not be read
    ReadError,
};

// Page 1 of the file and of the journal, decrypted where they read, forgotten with the judge.
struct PageOne {
    QByteArray onDisk;   // the file's page 1 as it lies on the disk
    QByteArray saved;    // the journal's copy of page 1, as it holds it
    QByteArray found;    // ... decrypted: page 1 as the transaction found it
    QByteArray now;      // the file's page 1 decrypted; empty when it does not authenticate
    ~PageOne()
    {
        OPENSSL_cleanse(found.data(), size_t(found.size()));
        OPENSSL_cleanse(now.data(), size_t(now.size()));
    }
    bool torn() const { return now.isEmpty(); }
    // Page 1 is, byte for byte, the journal's own copy of it: a playback of this very journal
    // wrote it back (the previous release's writes page 1 first, this one's last), and nothing
    // has been committed since, for every commit writes page 1 under a new IV. Whatever other
    // page differs from the file's is one the journal holds, and its playback puts it back.
    bool writtenBack() const
    {
        return !saved.isEmpty() && onDisk.size() == saved.size()
            && CRYPTO_memcmp(onDisk.constData(), saved.constData(), size_t(onDisk.size())) == 0;
    }
    bool asFound() const { return !found.isEmpty() && !now.isEmpty() && sameContents(now, found); }
};

bool readSaved(const SideFile& journal, const Record& r, QByteArray& page)
{
    return journal.read(r.pageAt, kPageSize, page) && page.size() == kPageSize;
}

// The journal of the file's making (the file was empty when its transaction began) lies
// beside a file that no later transaction changed: page 1 does not read, or says that one
// transaction, the making, is all the file has seen (each of the layer's later ones marks
// page 1). The making never finished, or finished with no download in the file: the journal
// stays with the file (its playback would empty it), and the file is no data file yet.
bool onlyTheMakingCommitted(const QByteArray& page1, const QByteArray& rawKey)
{
    if (page1.size() != kPageSize)
        return true;
    const PageKeys keys(rawKey, page1.left(detail::kSaltSize));
    if (!keys.authenticates(page1, 1))
        return true;
    QByteArray page = keys.decrypt(page1, 1);
    const bool first = page.size() == kPageSize && fieldOf(page, detail::kChangeCounterOffset) <= 1
                    && fieldOf(page, detail::kUserVersionOffset) == 0;
    OPENSSL_cleanse(page.data(), size_t(page.size()));
    return first;
}

// The journal read with one key beside the file, the first stage of its judgement.
// LastTransaction: it fits the file, reads whole and its pages are the file's, to be judged on;
// JournalDamaged: this file's, but it does not read whole (its header included: walk.end says
// HeaderUnread then); anything else is the verdict.
struct Reading {
    JournalVerdict verdict = JournalVerdict::Unreadable;
    bool keyFits = false;   // the key fits the file or the journal's page 1: only such a key has
                            // the file decide
    qint64 fileSize = -1;
    QByteArray start;       // the journal's first header with its seal
    detail::JournalHeader header {};
    Walk walk;
    std::optional<detail::JournalSeal> seal;
    bool sealPasses = false;   // the seal vouches for the journal's page 1
    std::unique_ptr<PageKeys> keys;
    PageOne page1;
    bool firstPageIsTheFiles = false;   // the journal's first record, page 1, authenticates with the
                                        // file's own key and salt
};

// A key that fits neither the file nor the journal's first page (page 1, saved first by every
// transaction of the layer) decides nothing, and costs no walk: readers try many keys. The
// journal's first page is looked for only behind a header that reads.
JournalVerdict keyFitsJournalOrFile(const SideFile& journal, const EngineFile& data, const QByteArray& key, qint64 filePages,
                                    Reading& r)
{
    QByteArray firstPage;
    if (r.walk.end != WalkEnd::HeaderUnread) {
        QByteArray first;
        if (!journal.read(r.header.sector, 4 + kPageSize, first))
            return JournalVerdict::Unreadable;
        if (first.size() == 4 + kPageSize && bigEndian32(first.constData()) == 1)
            firstPage = first.mid(4);
    }
    QByteArray salt;
    const Found fits = fileSalt(data, filePages, r.page1.onDisk, firstPage, key, salt);
    if (fits == Found::ReadError)
        return JournalVerdict::Unreadable;
    const bool journalFits = !firstPage.isEmpty() && PageKeys(key, firstPage.left(detail::kSaltSize)).authenticates(firstPage, 1);
    if (fits == Found::No && !journalFits && (!firstPage.isEmpty() || r.walk.end == WalkEnd::HeaderUnread))
        return JournalVerdict::KeyDoesNotFit;
    r.keyFits = fits == Found::Yes || journalFits;
    if (fits == Found::Yes && r.walk.end == WalkEnd::HeaderUnread)
        r.keys = std::make_unique<PageKeys>(key, salt);
    r.firstPageIsTheFiles = fits == Found::Yes && !firstPage.isEmpty() && PageKeys(key, salt).authenticates(firstPage, 1);
    return JournalVerdict::LastTransaction;
}

// Its every page is written with this file's key and salt: a journal none of whose pages is,
// is another file's; one with some that are not, or that does not read whole, is this file's,
// damaged.
JournalVerdict pagesAreTheFiles(const SideFile& journal, const EngineFile& data, const QByteArray& key, qint64 filePages,
                                Reading& r)
{
    QByteArray salt;
    switch (fileSalt(data, filePages, r.page1.onDisk, r.page1.saved, key, salt)) {
    case Found::ReadError: return JournalVerdict::Unreadable;
    case Found::No:
        // Nothing of the file reads with this key; should the journal read with it, the
        // journal does not fit what is left of the file.
        return !r.page1.saved.isEmpty() && PageKeys(key, r.page1.saved.left(detail::kSaltSize)).authenticates(r.page1.saved, 1)
                   ? JournalVerdict::OtherFile
                   : JournalVerdict::KeyDoesNotFit;
    case Found::Yes: break;
    }
    r.keys = std::make_unique<PageKeys>(key, salt);
    r.keyFits = true;
    int authentic = 0;
    for (const Record& rec : r.walk.records) {
        QByteArray page;
        if (!readSaved(journal, rec, page))
            return JournalVerdict::Unreadable;
        authentic += r.keys->authenticates(page, rec.pgno) ? 1 : 0;
    }
    if (authentic == 0 && !r.walk.records.empty())
        return JournalVerdict::OtherFile;
    if (r.walk.end == WalkEnd::Torn || authentic != int(r.walk.records.size()))
        return JournalVerdict::JournalDamaged;
    return JournalVerdict::LastTransaction;
}

// What the journal is, read with one key beside the file: its header and records walked from
// its first byte to its last, fitted to the file, its pages authenticated, page 1 read.
Reading readJournal(const SideFile& journal, const EngineFile& data, const QByteArray& key)
{
    Reading r;
    const auto verdict = [&](JournalVerdict v) {
        r.verdict = v;
        return std::move(r);
    };
    if (!journal.isOpen())
        return verdict(JournalVerdict::Unreadable);
    r.fileSize = data.isOpen() ? data.size() : -1;
    if (r.fileSize < 0 || !data.read(0, kPageSize, r.page1.onDisk)
        || !journal.read(0, detail::kSealOffset + detail::kSealSize, r.start))
        return verdict(JournalVerdict::Unreadable);
    const qint64 filePages = r.fileSize / kPageSize;
    r.header = detail::journalHeaderOf(r.start);
    if (!detail::journalPlayable(r.start, journal.stat().st_size)) {
        // Its header does not read: nothing of it can be placed, and the file decides.
        r.walk = walkRecords(journal, r.start);
        const JournalVerdict fits = keyFitsJournalOrFile(journal, data, key, filePages, r);
        return verdict(fits == JournalVerdict::LastTransaction ? JournalVerdict::JournalDamaged : fits);
    }
    if (const JournalVerdict v = keyFitsJournalOrFile(journal, data, key, filePages, r); v != JournalVerdict::LastTransaction)
        return verdict(v);
    if (r.header.pageSize != kPageSize || namesAnotherJournal(journal))
        return verdict(JournalVerdict::OtherFile);
    // Larger than the file: another file's, unless its page 1 is this file's own (its header then
    // lost bits: damaged).
    if (r.header.originalPages > filePages)
        return verdict(r.firstPageIsTheFiles ? JournalVerdict::JournalDamaged : JournalVerdict::OtherFile);
    r.walk = walkRecords(journal, r.start);
    if (r.walk.end == WalkEnd::ReadError)
        return verdict(JournalVerdict::Unreadable);
    if (r.walk.end == WalkEnd::DoesNotFit)
        return verdict(JournalVerdict::OtherFile);
    r.seal = detail::readSeal(r.start);
    if (r.walk.records.empty()) {
        // Another file's when its seal names another salt. Whole, all its playback could do
        // is change the file's size: never applied.
        if (r.seal && r.page1.onDisk.size() == kPageSize && r.seal->salt != r.page1.onDisk.left(detail::kSaltSize))
            return verdict(JournalVerdict::OtherFile);
        if (r.walk.end == WalkEnd::Whole)
            return verdict(r.header.originalPages == 0 && onlyTheMakingCommitted(r.page1.onDisk, key) ? JournalVerdict::KeptWithFile
                                                                                                      : JournalVerdict::EarlierSave);
    }
    for (const Record& rec : r.walk.records)
        if (rec.pgno == 1 && !readSaved(journal, rec, r.page1.saved))
            return verdict(JournalVerdict::Unreadable);
    if (const JournalVerdict v = pagesAreTheFiles(journal, data, key, filePages, r); v != JournalVerdict::LastTransaction)
        return verdict(v);
    if (!r.page1.saved.isEmpty()) {
        r.page1.found = r.keys->decrypt(r.page1.saved, 1);
        if (r.page1.found.isEmpty())
            return verdict(JournalVerdict::OtherFile);
        // The file was larger when the transaction began than the journal says.
        const QByteArray& found = r.page1.found;
        if (fieldOf(found, detail::kChangeCounterOffset) == fieldOf(found, detail::kVersionValidForOffset)
            && r.header.originalPages < fieldOf(found, detail::kHeaderSizeOffset))
            return verdict(JournalVerdict::OtherFile);
    }
    // Page 1 whose salt alone was torn is still the page written: its body authenticates
    // under the salt the file's other pages are written with.
    QByteArray body = r.page1.onDisk;
    if (body.size() == kPageSize)
        body.replace(0, detail::kSaltSize, r.keys->salt());
    if (r.keys->authenticates(body, 1))
        r.page1.now = r.keys->decrypt(body, 1);
    r.sealPasses = r.seal && !r.page1.found.isEmpty() && detail::sealVouchesFor(*r.seal, key, *r.keys, r.page1.found);
    return verdict(JournalVerdict::LastTransaction);
}

// A journal judged with one key: read whole, fitting the file (readJournal); what vouches for
// its pages, and page 1, tell whether it is the last transaction's, which is played back; any
// other is set aside only where the file reads whole without it.
class Judge {
public:
    Judge(const SideFile& journal, const EngineFile& data, const QString& databaseFile, const QByteArray& rawKey,
          const CheckAsItLies& check)
        : m_journal(journal), m_file(databaseFile), m_key(rawKey), m_check(check), m_data(data),
          m_read(readJournal(m_journal, m_data, m_key))
    {
    }

    Judgement judge()
    {
        const JournalVerdict read = m_read.verdict;
        if (read == JournalVerdict::JournalDamaged && m_read.walk.end == WalkEnd::HeaderUnread)
            return {headerUnread()};
        if (read == JournalVerdict::JournalDamaged)
            return {notPlayed(JournalVerdict::Unvouched, JournalVerdict::JournalDamaged)};
        if (read != JournalVerdict::LastTransaction)
            return {m_read.keyFits ? notPlayed(read, JournalVerdict::KeptWithFile) : read};
        const Vouch vouch = whatVouches();
        if (vouch == Vouch::MarkNoAccess)
            return {JournalVerdict::MarkNoAccess};
        if (vouch == Vouch::ReadError)
            return {JournalVerdict::Unreadable};
        switch (lastTransaction(vouch)) {
        case LastOne::Yes:
            return {JournalVerdict::LastTransaction, m_read.walk.extent,
                    m_mark.read ? std::optional<struct stat>(m_mark.file) : std::nullopt};
        case LastOne::AlreadyPlayed: return {notPlayed(JournalVerdict::AlreadyUndone, JournalVerdict::KeptWithFile)};
        case LastOne::ReadError: return {JournalVerdict::Unreadable};
        case LastOne::No: break;
        }
        // Vouched for, it is an earlier save's; nothing vouching for it (a journal without a seal
        // that no marker names either), it may be anyone's.
        const bool vouchedFor = vouch != Vouch::Nothing && (vouch != Vouch::Unsealed || m_mark.namesJournal);
        return {notPlayed(vouchedFor ? JournalVerdict::EarlierSave : JournalVerdict::Unvouched, keptAs(vouch))};
    }

private:
    enum class LastOne { Yes, No, AlreadyPlayed, ReadError };

    // A journal whose header does not read: inert only where it is the engine's own header
    // before the journal's first flush (the file untouched then) and the file reads whole
    // without it; one that lost bytes of its header, and one a marker names as synced whose
    // digest does not hold, is damaged. Beside a file that does not read without it, either is
    // kept as damaged.
    JournalVerdict headerUnread()
    {
        m_mark = detail::readJournalMark(m_file, m_read.start);
        if (m_mark.unreadable)
            return m_mark.refused ? JournalVerdict::MarkNoAccess : JournalVerdict::Unreadable;
        bool inert = m_read.walk.neverMadeValid;
        if (inert && m_mark.synced) {
            // Synced, its header yet to be completed: the digest names it as it was then.
            if (m_mark.digest.isEmpty() || !m_read.keys)
                inert = false;
            else
                switch (digestHolds(m_journal, m_mark, m_mark.extent, m_key, *m_read.keys)) {
                case Found::Yes: break;
                case Found::No: inert = false; break;
                case Found::ReadError: return JournalVerdict::Unreadable;
                }
        }
        return notPlayed(inert ? JournalVerdict::Inert : JournalVerdict::Unvouched, JournalVerdict::JournalDamaged);
    }

    // A marker that may decide and cannot be read decides nothing yet. Where a marker names the
    // journal as synced, its digest vouches for it or for nothing, whatever its seal; otherwise
    // the seal does, if it reads; a journal without one is the previous release's.
    Vouch whatVouches()
    {
        m_mark = detail::readJournalMark(m_file, m_read.start);
        if (m_mark.unreadable)
            return m_mark.refused ? Vouch::MarkNoAccess : Vouch::ReadError;
        if (m_mark.namesJournal && !m_mark.digest.isEmpty()) {
            switch (digestHolds(m_journal, m_mark, m_read.walk.extent, m_key, *m_read.keys)) {
            case Found::Yes: return Vouch::Digest;
            case Found::No: return Vouch::Nothing;
            case Found::ReadError: return Vouch::ReadError;
            }
        }
        if (m_read.seal)
            return m_read.sealPasses ? Vouch::Seal : Vouch::Nothing;
        return sealPlaceUsed(m_read.start) ? Vouch::Nothing : Vouch::Unsealed;
    }

    // Page 1 tells whether a journal is the file's last transaction's, by what vouches for it
    // (see jet_journal.h): the page its sealed transaction wrote (its counter, its mark) or found
    // (its first sector as it lay on the disk: every commit writes page 1 under a new IV), the
    // page its marker names or one commit past it (with the sealed transaction's mark; on the
    // counter alone only for the previous release's journals, which carry none), the journal's
    // own copy written back by a playback; or only page 1 differs from the file, which then vouches for every
    // other page the journal holds (beside a torn page 1, the journal's own copy of it must be
    // vouched for too).
    LastOne lastTransaction(Vouch vouch)
    {
        const PageOne& p = m_read.page1;
        // Page 1 and every other page it holds back as the journal has them, and no marker naming
        // it: the journal was played to its end and brought back since (the playback's end
        // removes the marker). Its marker along, it cannot be told from the journal of a save
        // killed before it wrote into the file, which is played (changing nothing).
        if (p.writtenBack() && !m_mark.namesJournal && vouch != Vouch::Nothing) {
            switch (everyPageBack()) {
            case Found::Yes: return LastOne::AlreadyPlayed;
            case Found::ReadError: return LastOne::ReadError;
            case Found::No: break;
            }
        }
        const std::optional<detail::JournalSeal>& seal = m_read.seal;
        const bool bySeal = (vouch == Vouch::Digest || vouch == Vouch::Seal) && m_read.sealPasses;
        const bool byMarker = vouch == Vouch::Digest || (vouch == Vouch::Unsealed && m_mark.namesJournal);
        const auto oneCommitPast = [&](const QByteArray& counter) {
            return !p.torn() && counter.size() >= 4
                && fieldOf(p.now, detail::kChangeCounterOffset) == bigEndian32(counter.constData()) + 1;
        };
        // Page 1 carries the transaction's mark: by its seal, or by the marker whose digest holds.
        const auto carries = [&](std::optional<quint32> mark) {
            return !p.torn() && mark && fieldOf(p.now, detail::kUserVersionOffset) == *mark;
        };
        const bool markedByIt = (seal && carries(seal->mark)) || (vouch == Vouch::Digest && carries(m_mark.mark));
        if (bySeal
            && ((oneCommitPast(seal->foundCounter) && markedByIt)
                || ((p.asFound() || p.torn()) && p.onDisk.mid(detail::kChangeCounterOffset, 4) == seal->foundCounter)))
            return LastOne::Yes;
        const QByteArray& stamp = m_mark.firstPageStamp;
        if (byMarker && m_mark.stampKnown
            && (stamp == detail::firstPageStamp(p.onDisk) || (oneCommitPast(stamp) && (vouch == Vouch::Unsealed || markedByIt))))
            return LastOne::Yes;
        if ((bySeal || byMarker) && p.writtenBack())
            return LastOne::Yes;
        if (!p.found.isEmpty() && (p.asFound() || (p.torn() && vouch != Vouch::Nothing))) {
            switch (onlyPage1Differs()) {
            case Found::Yes: return LastOne::Yes;
            case Found::No: return LastOne::No;
            case Found::ReadError: return LastOne::ReadError;
            }
        }
        return LastOne::No;
    }

    // Every page the journal holds is in the file as the journal has it, byte for byte, and the
    // file is as large as the journal says: a playback of it would change nothing.
    Found everyPageBack()
    {
        if (m_read.fileSize != qint64(m_read.header.originalPages) * kPageSize)
            return Found::No;
        for (const Record& r : m_read.walk.records) {
            QByteArray saved, onDisk;
            if (!readSaved(m_journal, r, saved) || !m_data.read(qint64(r.pgno - 1) * kPageSize, kPageSize, onDisk))
                return Found::ReadError;
            if (saved.size() != onDisk.size() || CRYPTO_memcmp(saved.constData(), onDisk.constData(), size_t(saved.size())) != 0)
                return Found::No;
        }
        return Found::Yes;
    }

    // A journal that is not played back is set aside only where the file reads whole without it;
    // where it does not, it stays beside the file. A check that did not finish decides nothing.
    JournalVerdict notPlayed(JournalVerdict aside, JournalVerdict kept)
    {
        if (aside != JournalVerdict::EarlierSave && aside != JournalVerdict::OtherFile && aside != JournalVerdict::Unvouched
            && aside != JournalVerdict::Inert && aside != JournalVerdict::AlreadyUndone)
            return aside;
        const FileCheck checked = m_check ? m_check(m_key) : FileCheck{Soundness::Unknown, false};
        switch (checked.soundness) {
        case Soundness::Sound: return aside;
        case Soundness::Damaged: return kept;
        case Soundness::Unknown: break;
        }
        return checked.outOfTime ? JournalVerdict::CheckUnfinished : JournalVerdict::Unreadable;
    }

    // How a journal kept beside a file that does not read without it is told: without a seal
    // (the previous release's, or its seal was lost), damaged (nothing vouches for it), or
    // vouched for but no longer the last transaction's (the file is damaged without it).
    JournalVerdict keptAs(Vouch vouch) const
    {
        if (!sealPlaceUsed(m_read.start))
            return JournalVerdict::Undecided;
        return vouch == Vouch::Nothing ? JournalVerdict::SealFails : JournalVerdict::KeptWithFile;
    }

    // Nothing of the transaction but page 1 is in the file: the file as large as it was, every
    // other page the journal saved as the file holds it. Then the journal only mends page 1.
    Found onlyPage1Differs()
    {
        if (m_read.fileSize != qint64(m_read.header.originalPages) * kPageSize)
            return Found::No;
        const PageKeys& keys = *m_read.keys;
        for (const Record& r : m_read.walk.records) {
            if (r.pgno == 1)
                continue;
            QByteArray saved, onDisk;
            if (!readSaved(m_journal, r, saved) || !m_data.read(qint64(r.pgno - 1) * kPageSize, kPageSize, onDisk))
                return Found::ReadError;
            if (!keys.authenticates(onDisk, r.pgno))
                return Found::No;
            QByteArray a = keys.decrypt(saved, r.pgno);
            QByteArray b = keys.decrypt(onDisk, r.pgno);
            const bool same = !a.isEmpty() && b.size() == a.size()
                           && CRYPTO_memcmp(a.constData(), b.constData(), size_t(detail::kCipherEnd)) == 0;
            OPENSSL_cleanse(a.data(), size_t(a.size()));
            OPENSSL_cleanse(b.data(), size_t(b.size()));
            if (!same)
                return Found::No;
        }
        return Found::Yes;
    }

    const SideFile& m_journal;
    QString m_file;
    const QByteArray& m_key;
    const CheckAsItLies& m_check;
    const EngineFile& m_data;
    Reading m_read;
    detail::JournalMark m_mark;
};

} // namespace

Judgement judgeOpenJournal(const SideFile& journal, const QString& databaseFile, const QByteArray& rawKey,
                           const CheckAsItLies& check)
{
    return judgeOpenJournal(journal, EngineFile(databaseFile), databaseFile, rawKey, check);
}

Judgement judgeOpenJournal(const SideFile& journal, const EngineFile& file, const QString& databaseFile,
                           const QByteArray& rawKey, const CheckAsItLies& check)
{
    return Judge(journal, file, databaseFile, rawKey, check).judge();
}

} // namespace kalvix::jet::detail
