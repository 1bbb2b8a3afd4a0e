#include "platform/jet/jet_journal.h"

#include "platform/jet/jet_cipher_pages.h"
#include "platform/jet/jet_faults.h"
#include "platform/jet/jet_file_layer.h"
#include "platform/jet/jet_file_lock.h"
#include "platform/jet/jet_keys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/crypto.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kalvix::jet {

namespace {

using detail::bigEndian32;
using detail::EngineFile;
using detail::kFirstSectorSize;
using detail::kJournalHeaderSize;
using detail::kPageSize;
using detail::PageKeys;
using detail::SideFile;

constexpr qint64 kRecordSize = kPageSize + 8;
// The page the engine never writes (it holds the file's locks), whose number ends a playback.
constexpr quint32 kLockingPage = quint32(0x40000000 / kPageSize) + 1;
// Pages of the file read to learn its salt when page 1 itself does not authenticate.
constexpr quint32 kSaltWitnessPages = 8;

std::mutex& handlerMutex()
{
    static std::mutex m;
    return m;
}
JournalHandler& handler()
{
    static JournalHandler h;
    return h;
}
JournalHandler currentHandler()
{
    std::lock_guard<std::mutex> guard(handlerMutex());
    return handler();
}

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

struct Judgement {
    JournalVerdict verdict;
    qint64 extent = 0;   // of a LastTransaction journal: the bytes the engine will read
};

// A journal judged with one key, reading what it needs of the journal, the file and the marker.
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
        const JournalVerdict verdict = fit();
        if (verdict != JournalVerdict::LastTransaction)
            return {verdict};
        const JournalVerdict decided = m_seal ? bySeal() : byMarker();
        return {decided, decided == JournalVerdict::LastTransaction ? m_walk.extent : 0};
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
        if (m_header.pageSize != kPageSize || m_header.originalPages > filePages || namesAnotherJournal(m_journal))
            return JournalVerdict::OtherFile;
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
            if (fits == Found::No && !firstPage.isEmpty()
                && !PageKeys(m_key, firstPage.left(detail::kSaltSize)).authenticates(firstPage, 1))
                return JournalVerdict::KeyDoesNotFit;
        }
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
        return JournalVerdict::LastTransaction;
    }

    // A journal of this release's (or of the one before it, which sealed its journals too).
    JournalVerdict bySeal()
    {
        // Every transaction of the layer saves page 1 first: a journal without it is a copy
        // taken before its transaction got so far.
        if (m_found.isEmpty())
            return JournalVerdict::EarlierSave;
        // A seal that fails (a byte of it changed on a disk or in a copy) names nothing: the
        // marker beside the journal decides, as for the previous release's journals.
        if (!detail::sealVouchesFor(*m_seal, m_key, *m_keys, m_found))
            return bySealThatFails();
        // Page 1's first sector lies on the disk as the transaction found it: no commit has
        // written page 1 since (each writes it afresh, under a new IV).
        const bool untouched = m_page1.mid(detail::kChangeCounterOffset, 4) == m_seal->foundCounter;
        const bool written = !torn()
                          && fieldOf(m_now, detail::kChangeCounterOffset) == bigEndian32(m_seal->foundCounter.constData()) + 1
                          && fieldOf(m_now, detail::kUserVersionOffset) == m_seal->mark;
        if (written || ((asFound() || torn()) && untouched) || writtenBack())
            return JournalVerdict::LastTransaction;
        if (asFound() || torn())
            return onlyPage1Differs();
        return JournalVerdict::EarlierSave;
    }

    // A sealed journal whose seal does not vouch for it: judged by a marker that names it. With
    // none, page 1 as the journal holds it is judged as for a journal without a seal (another
    // page of the file differing, it is no crash journal of this file: a copy of the file's
    // page 1 spliced into an older journal looks so); any other page 1 leaves it undecided,
    // kept beside the file, which is not opened: nothing shows that the file reads without it.
    JournalVerdict bySealThatFails()
    {
        const detail::JournalMark mark = detail::readJournalMark(m_file, m_start);
        if (mark.unreadable)
            return JournalVerdict::MarkNoAccess;
        if (mark.namesJournal)
            return byMarker(mark, JournalVerdict::SealFails);
        return asFound() ? onlyPage1Differs() : JournalVerdict::SealFails;
    }

    // A journal of the previous release: its marker names page 1 as the transaction found it.
    JournalVerdict byMarker()
    {
        const detail::JournalMark mark = detail::readJournalMark(m_file, m_start);
        if (mark.unreadable)
            return JournalVerdict::MarkNoAccess;
        return byMarker(mark, JournalVerdict::Undecided);
    }
    // What cannot be decided beside a page 1 that does not read is `undecided`; beside one that
    // reads, it is an earlier save's (that release's rule).
    JournalVerdict byMarker(const detail::JournalMark& mark, JournalVerdict undecided)
    {
        if (mark.namesJournal && mark.stampKnown) {
            if (mark.firstPageStamp == detail::firstPageStamp(m_page1))
                return JournalVerdict::LastTransaction;
            if (!torn() && mark.firstPageStamp.size() >= 4
                && fieldOf(m_now, detail::kChangeCounterOffset) == bigEndian32(mark.firstPageStamp.constData()) + 1)
                return JournalVerdict::LastTransaction;
        }
        if (mark.namesJournal && writtenBack())
            return JournalVerdict::LastTransaction;
        if (!m_found.isEmpty() && (asFound() || torn())) {
            const JournalVerdict v = onlyPage1Differs();
            if (v != JournalVerdict::KeptWithFile)
                return v;
        }
        return torn() ? undecided : JournalVerdict::EarlierSave;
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
    JournalVerdict onlyPage1Differs()
    {
        const JournalVerdict notLast = torn() ? JournalVerdict::KeptWithFile : JournalVerdict::EarlierSave;
        if (m_fileSize != qint64(m_header.originalPages) * kPageSize)
            return notLast;
        for (const Record& r : m_walk.records) {
            if (r.pgno == 1)
                continue;
            QByteArray saved, onDisk;
            if (!readSaved(r, saved) || !m_data.read(qint64(r.pgno - 1) * kPageSize, kPageSize, onDisk))
                return JournalVerdict::Unreadable;
            if (!m_keys->authenticates(onDisk, r.pgno))
                return notLast;
            QByteArray a = m_keys->decrypt(saved, r.pgno);
            QByteArray b = m_keys->decrypt(onDisk, r.pgno);
            const bool same = !a.isEmpty() && b.size() == a.size()
                           && CRYPTO_memcmp(a.constData(), b.constData(), size_t(detail::kCipherEnd)) == 0;
            OPENSSL_cleanse(a.data(), size_t(a.size()));
            OPENSSL_cleanse(b.data(), size_t(b.size()));
            if (!same)
                return notLast;
        }
        return JournalVerdict::LastTransaction;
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
    QByteArray m_savedPage1;   // the journal's page 1, as it holds it
    std::unique_ptr<PageKeys> m_keys;
    QByteArray m_found;        // page 1 as the transaction found it, decrypted
    QByteArray m_now;          // the file's page 1 decrypted; empty when it does not authenticate
};

Judgement judgeOpenJournal(const SideFile& journal, const QString& databaseFile, const QByteArray& rawKey)
{
    return Judge(journal, databaseFile, rawKey).judge();
}

bool removeSideFile(const QString& path) { return ::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT; }

Error journalInTheWay(const QString& journal)
{
    Error e = makeError(ErrorKind::JournalInTheWay,
                        QStringLiteral("The rollback journal '%1' does not belong to the file's last save and could not be "
                                       "moved aside.")
                            .arg(journal));
    e.path = journal;
    return e;
}

Error journalUnreadableError(const QString& path)
{
    Error e = makeError(ErrorKind::JournalUnreadable,
                        QStringLiteral("The rollback journal '%1' or its file could not be read.").arg(path));
    e.path = path;
    return e;
}

// The error of a journal or marker at path that could not be looked at or opened.
Error refusalAt(const JournalInspection& found)
{
    switch (found.state) {
    case JournalState::NoAccess: return journalNoAccessError(found.path);
    case JournalState::Unreadable: return journalUnreadableError(found.path);
    default: return notAFileError(found.path);
    }
}

// A journal whose file is gone (moved away as damaged, removed by hand) has nothing to roll
// back; a new file made there would have the engine remove it.
bool setAsideWithoutFile(const QString& databaseFile, Error& error)
{
    const QString journal = journalPathOf(databaseFile);
    const JournalHandler h = currentHandler();
    const QString moved = h.setAside ? h.setAside(journal, databaseFile) : QString();
    if (moved.isEmpty()) {
        error = journalInTheWay(journal);
        return false;
    }
    removeSideFile(journalMarkPathOf(databaseFile));
    if (h.tell)
        h.tell(databaseFile, JournalNotice::WithoutFile, moved);
    return true;
}

bool writable(const QString& path, int how = W_OK)
{
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), how, AT_EACCESS) == 0;
}

// Copies the first n bytes of the journal into fd: 0, or the errno of the write that failed (-1
// when the journal itself could not be read).
int copyJournalInto(int fd, const SideFile& journal, qint64 n)
{
    constexpr qint64 kChunk = 1 << 20;
    QByteArray chunk;
    for (qint64 at = 0; at < n;) {
        if (!journal.read(at, std::min(kChunk, n - at), chunk) || chunk.isEmpty())
            return -1;
        for (qint64 done = 0; done < chunk.size();) {
            const ssize_t w = ::pwrite(fd, chunk.constData() + done, size_t(chunk.size() - done), at + done);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return w < 0 ? errno : ENOSPC;
            done += w;
        }
        at += chunk.size();
    }
    return 0;
}

bool isLackOfRoom(int err) { return err == ENOSPC || err == EDQUOT || err == ENOMEM || err == EFBIG; }

enum class CopyEnd { Made, ReadError, NoRoom };

// The first n bytes of the journal, copied into a file nobody else can reach (it has no name):
// in the journal's folder, else the temporary folder, else memory (n bytes at most: the reach of
// the journal judged). A full disk lets the file be made and refuses only a write, so a place
// that cannot take the whole copy gives way to the next one too. fd is its descriptor (or -1);
// NoRoom when some place lacked the room and none took the copy.
CopyEnd privateCopy(const SideFile& journal, qint64 n, const QString& folder, int& fd)
{
    bool lackedRoom = false;
    for (int place = 0; place < 3; ++place) {
        if (place == 0)
            fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        else if (place == 1)
            fd = ::open(QFile::encodeName(QDir::tempPath()).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        else
            fd = faults::detail::journalCopyInMemoryRefused() ? (errno = ENOMEM, -1) : ::memfd_create("kalvix-journal", MFD_CLOEXEC);
        if (fd < 0) {
            lackedRoom = lackedRoom || isLackOfRoom(errno);
            continue;
        }
        const int err = copyJournalInto(fd, journal, n);
        if (err == 0)
            return CopyEnd::Made;
        ::close(fd);
        fd = -1;
        if (err < 0)
            return CopyEnd::ReadError;
        lackedRoom = lackedRoom || isLackOfRoom(err);
    }
    return lackedRoom ? CopyEnd::NoRoom : CopyEnd::ReadError;
}

QString userName(uid_t uid)
{
    const struct passwd* pw = ::getpwuid(uid);
    return pw && pw->pw_name ? QString::fromLocal8Bit(pw->pw_name) : QString::number(uid);
}

} // namespace

Error journalNoAccessError(const QString& path)
{
    struct stat st {};
    const QString owner = ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? userName(st.st_uid) : QString();
    Error e = makeError(ErrorKind::JournalNoAccess,
                        QStringLiteral("'%1' (owner: %2) may not be read by %3.").arg(path, owner, userName(::geteuid())));
    e.path = path;
    return e;
}

JournalInspection inspectJournal(const QString& databaseFile)
{
    const QString journal = journalPathOf(databaseFile);
    const QString mark = journalMarkPathOf(databaseFile);
    // Only a link, folder or device is an obstacle: a path that cannot even be looked at (a disk
    // or share error) is a read error, which a later open may get past.
    for (const QString& side : {journal, mark}) {
        struct stat st {};
        if (::lstat(QFile::encodeName(side).constData(), &st) == 0) {
            if (!S_ISREG(st.st_mode))
                return {JournalState::Obstacle, side};
        } else if (errno != ENOENT && errno != ENOTDIR) {
            return {JournalState::Unreadable, side};
        }
    }
    if (sidePathAt(journal) == SidePath::Absent)
        return {JournalState::None, {}};
    // A connection writing the journal holds the engine's lock on the file, whether or not it
    // took the file's lock of ours (a writer on another computer of a share that passes no
    // flock on, a lock file removed by a clean-up): its journal is no leftover.
    if (EngineFile(databaseFile).writerActive())
        return {JournalState::Live, {}};
    const SideFile file(journal);
    if (!file.isOpen()) {
        // Gone meanwhile (a commit ended), or replaced by something that is no file.
        if (file.absent() || sidePathAt(journal) == SidePath::Absent)
            return {JournalState::None, {}};
        if (file.refused())
            return {JournalState::NoAccess, journal};
        return {file.obstacle() ? JournalState::Obstacle : JournalState::Unreadable, journal};
    }
    // The header alone tells: whatever its size, nothing more of it is read here.
    QByteArray header;
    if (!file.read(0, kJournalHeaderSize, header))
        return {JournalState::Playable, {}};
    return {detail::journalPlayable(header, file.stat().st_size) ? JournalState::Playable : JournalState::Inert, {}};
}

JournalVerdict judgeJournal(const QString& databaseFile, const QByteArray& rawKey)
{
    return judgeOpenJournal(SideFile(journalPathOf(databaseFile)), databaseFile, rawKey).verdict;
}

JournalNotice noticeOf(JournalVerdict verdict)
{
    switch (verdict) {
    case JournalVerdict::LastTransaction: return JournalNotice::RolledBack;
    case JournalVerdict::OtherFile: return JournalNotice::OtherFile;
    default: return JournalNotice::EarlierSave;
    }
}

void setJournalHandler(JournalHandler h)
{
    std::lock_guard<std::mutex> guard(handlerMutex());
    handler() = std::move(h);
}

bool settleJournal(const QString& databaseFile, Error& error)
{
    error = {};
    const JournalInspection found = inspectJournal(databaseFile);
    switch (found.state) {
    case JournalState::Obstacle:
        error = notAFileError(found.path);
        return false;
    case JournalState::NoAccess:
    case JournalState::Unreadable:
        error = refusalAt(found);
        return false;
    case JournalState::None:
        removeSideFile(journalMarkPathOf(databaseFile));
        return true;
    case JournalState::Inert:
        removeSideFile(journalPathOf(databaseFile));
        removeSideFile(journalMarkPathOf(databaseFile));
        return true;
    case JournalState::Playable:
        if (sidePathAt(databaseFile) == SidePath::Absent)
            return setAsideWithoutFile(databaseFile, error);
        return true;
    case JournalState::Live:
        return true;
    }
    return true;
}

JournalSettlement::JournalSettlement(const QString& databaseFile, const QString& password, Error& error)
    : m_file(databaseFile)
{
    settle(password, error);
}

void JournalSettlement::settle(const QString& password, Error& error)
{
    const QString& databaseFile = m_file;
    const QString journal = journalPathOf(databaseFile);
    if (sidePathAt(journal) == SidePath::Absent && sidePathAt(journalMarkPathOf(databaseFile)) == SidePath::Absent)
        return;
    const JournalHandler h = currentHandler();
    const auto fail = [&](const Error& e) {
        error = e;
        m_ok = false;
        m_lock.reset();
    };
    const auto refusedAt = [&](const JournalInspection& found) { return fail(refusalAt(found)); };
    // What needs no decision needs no lock: a journal another connection is writing (the
    // engine does not play it back), one the engine would never play back, none at all.
    JournalInspection found = inspectJournal(databaseFile);
    switch (found.state) {
    case JournalState::Obstacle:
    case JournalState::NoAccess:
    case JournalState::Unreadable:
        return refusedAt(found);
    case JournalState::Live:
    case JournalState::Inert:
        return;
    case JournalState::None: {
        // A marker left by a commit that ended before its removal: cleared where no save runs.
        Error ignored;
        if (const auto lock = FileLock::acquire(databaseFile, 0, ignored))
            removeSideFile(journalMarkPathOf(databaseFile));
        return;
    }
    case JournalState::Playable:
        break;
    }
    Error lockError;
    m_lock = h.hold ? h.hold(databaseFile, lockError) : FileLock::acquire(databaseFile, 5000, lockError);
    if (!m_lock && lockError.kind == ErrorKind::NotAFile)
        return fail(lockError);
    // Held, or a folder where no lock file can be made, where no save can run either. Without
    // the lock, the save holding the file may be about to roll back or set aside what lies
    // there: nothing is decided, and the engine is not let near the journal.
    if (!m_lock && lockError.kind != ErrorKind::AccessDenied)
        return fail(lockError.ok() ? makeError(ErrorKind::FileInUse, QStringLiteral("Could not use '%1'; file already in use.").arg(databaseFile))
                                   : lockError);
    found = inspectJournal(databaseFile);
    if (found.state == JournalState::Obstacle || found.state == JournalState::NoAccess || found.state == JournalState::Unreadable)
        return refusedAt(found);
    if (found.state != JournalState::Playable)
        return;
    const SideFile judged(journal);
    if (!judged.isOpen() && judged.refused())
        return fail(journalNoAccessError(journal));
    if (!judged.isOpen() && !judged.absent() && !judged.obstacle())
        return fail(journalUnreadableError(journal));
    QByteArray key = rawKey(password);
    Judgement judgement = judgeOpenJournal(judged, databaseFile, key);
    const auto unreadable = [&] { return journalUnreadableError(journal); };
    int copy = -1;
    if (judgement.verdict == JournalVerdict::LastTransaction) {
        // The engine is given the very bytes judged: a copy of them, judged once more, so that
        // nothing written to the journal from now on reaches it.
        const CopyEnd made = privateCopy(judged, judgement.extent, QFileInfo(journal).absolutePath(), copy);
        if (made != CopyEnd::Made) {
            OPENSSL_cleanse(key.data(), size_t(key.size()));
            if (made == CopyEnd::ReadError)
                return fail(unreadable());
            Error e = makeError(ErrorKind::JournalNoRoom,
                                QStringLiteral("The save cut short in '%1' cannot be undone now: neither its folder, nor the "
                                               "temporary folder '%2', nor the memory has room for a copy of its journal.")
                                    .arg(databaseFile, QDir::tempPath()));
            e.path = journal;
            return fail(e);
        }
        const SideFile copied(copy);
        judgement = judgeOpenJournal(copied, databaseFile, key);
    }
    OPENSSL_cleanse(key.data(), size_t(key.size()));
    const auto closeCopy = [&] {
        if (copy >= 0)
            ::close(copy);
        copy = -1;
    };
    // A journal left beside the file, which is not opened: nothing was changed.
    const auto keptBeside = [&](ErrorKind kind, const QString& description) {
        closeCopy();
        Error e = makeError(kind, description);
        e.path = journal;
        return fail(e);
    };
    switch (judgement.verdict) {
    case JournalVerdict::KeyDoesNotFit:
        closeCopy();
        return fail(makeError(ErrorKind::BadPassword, QStringLiteral("Not a valid password.")));
    case JournalVerdict::Unreadable:
        closeCopy();
        return fail(unreadable());
    case JournalVerdict::MarkNoAccess: {
        closeCopy();
        // Refused to this user, or not to be opened for a disk error: the words differ.
        const QString mark = journalMarkPathOf(databaseFile);
        const SideFile marker(mark);
        return fail(marker.refused() ? journalNoAccessError(mark) : journalUnreadableError(mark));
    }
    case JournalVerdict::KeptWithFile:
        return keptBeside(ErrorKind::Damaged, QStringLiteral("Unrecognized database format '%1'.").arg(databaseFile));
    case JournalVerdict::Undecided:
        return keptBeside(ErrorKind::JournalUndecided,
                          QStringLiteral("The rollback journal '%1', left by an earlier release, cannot be shown to be the "
                                         "last save's, and the file does not read without it.")
                              .arg(journal));
    case JournalVerdict::SealFails:
        return keptBeside(ErrorKind::JournalSealFails,
                          QStringLiteral("The seal of the rollback journal '%1' does not vouch for it, nothing else shows "
                                         "whether it is the last save's, and the file is not known to read without it.")
                              .arg(journal));
    case JournalVerdict::LastTransaction: {
        // The engine rolls back through a writable connection, writes the journal's header and
        // removes the journal: whoever may not do all of that leaves everything as it is.
        const QString folder = QFileInfo(databaseFile).absolutePath();
        for (const auto& [path, how] : {std::pair{databaseFile, W_OK}, std::pair{journal, W_OK}, std::pair{folder, W_OK | X_OK}}) {
            if (!writable(path, how)) {
                closeCopy();
                Error e = makeError(ErrorKind::JournalReadOnly,
                                    QStringLiteral("The save cut short in '%1' cannot be undone: '%2' cannot be written.")
                                        .arg(databaseFile, path));
                e.path = path;
                return fail(e);
            }
        }
        detail::approveJournal(judged.stat(), copy);
        closeCopy();
        m_approved = judged.stat();
        m_extent = judgement.extent;
        m_rollingBack = true;
        faults::detail::journalJudged(journal);
        return;
    }
    case JournalVerdict::OtherFile:
    case JournalVerdict::EarlierSave:
        closeCopy();
        break;
    }
    const QString moved = h.setAside ? h.setAside(journal, databaseFile) : QString();
    if (moved.isEmpty())
        return fail(journalInTheWay(journal));
    removeSideFile(journalMarkPathOf(databaseFile));
    if (h.tell)
        h.tell(databaseFile, noticeOf(judgement.verdict), moved);
}

JournalSettlement::~JournalSettlement()
{
    if (m_rollingBack)
        detail::withdrawJournal(m_approved);
}

bool JournalSettlement::rolledBack()
{
    if (!m_rollingBack)
        return false;
    const bool given = detail::withdrawJournal(m_approved);
    m_rollingBack = false;
    if (given)
        return sidePathAt(journalPathOf(m_file)) == SidePath::Absent;
    // The engine found nothing to play back: the journal judged was taken away, or cut off below
    // what a playback reads, after its judgement. Its absence is no playback.
    struct stat now {};
    const bool sameFile = ::lstat(QFile::encodeName(journalPathOf(m_file)).constData(), &now) == 0
                       && now.st_dev == m_approved.st_dev && now.st_ino == m_approved.st_ino;
    const JournalHandler h = currentHandler();
    if (h.tell)
        h.tell(m_file, sameFile && now.st_size < m_extent ? JournalNotice::TruncatedUnplayed : JournalNotice::RemovedUnplayed,
               QString());
    return false;
}

bool JournalSettlement::journalReplaced() const
{
    struct stat now {};
    return ::lstat(QFile::encodeName(journalPathOf(m_file)).constData(), &now) != 0 || now.st_dev != m_approved.st_dev
        || now.st_ino != m_approved.st_ino;
}

void JournalSettlement::checkAndTell(const std::function<Soundness()>& check)
{
    const JournalHandler h = currentHandler();
    if (h.checking)
        h.checking(m_file, true);
    const Soundness afterwards = check();
    if (h.checking)
        h.checking(m_file, false);
    removeSideFile(journalMarkPathOf(m_file));
    if (!h.tell)
        return;
    switch (afterwards) {
    case Soundness::Sound: h.tell(m_file, JournalNotice::RolledBack, QString()); break;
    case Soundness::Damaged: h.tell(m_file, JournalNotice::RolledBackDamaged, QString()); break;
    case Soundness::Unknown: h.tell(m_file, JournalNotice::RolledBackUnchecked, QString()); break;
    }
}

} // namespace kalvix::jet
