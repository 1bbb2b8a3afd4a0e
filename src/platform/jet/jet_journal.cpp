#include "platform/jet/jet_journal.h"

#include "platform/jet/jet_cipher_pages.h"
#include "platform/jet/jet_file_layer.h"
#include "platform/jet/jet_file_lock.h"
#include "platform/jet/jet_keys.h"

#include <QFile>
#include <QFileInfo>

#include <sqlcipher/sqlite3.h>

#include <openssl/crypto.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kalvix::jet {

namespace {

using detail::bigEndian32;
using detail::kPageSize;
using detail::PageKeys;

constexpr int kHeaderSize = 28;
const QByteArray kMagic("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
// The engine's layout of a journal: a header per sector-aligned segment, then records of a
// page number, the page and a checksum. Before it has read the first header it takes the
// sector to be this size (the file layer declares writes of a sector atomic).
constexpr qint64 kFirstSectorSize = 512;
constexpr qint64 kMaxSectorSize = 0x10000;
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

// A regular file opened for reading without following a link or waiting on a FIFO.
class SideFile {
public:
    explicit SideFile(const QString& path)
    {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (m_fd >= 0 && (::fstat(m_fd, &m_st) != 0 || !S_ISREG(m_st.st_mode))) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~SideFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SideFile(const SideFile&) = delete;
    SideFile& operator=(const SideFile&) = delete;
    bool isOpen() const { return m_fd >= 0; }
    const struct stat& stat() const { return m_st; }
    // Up to n bytes at offset; false on a read error.
    bool read(qint64 offset, qint64 n, QByteArray& out) const
    {
        out.resize(n);
        qint64 got = 0;
        while (got < n) {
            const ssize_t r = ::pread(m_fd, out.data() + got, size_t(n - got), offset + got);
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0)
                return false;
            if (r == 0)
                break;
            got += r;
        }
        out.truncate(got);
        return true;
    }

private:
    int m_fd = -1;
    struct stat m_st {};
};

// A database file read through the engine's own file layer. Another descriptor of the file
// opened and closed by this process would drop every lock the process's connections hold on
// it; the engine's layer keeps such a descriptor open until those locks are gone.
class EngineFile {
public:
    explicit EngineFile(const QString& path)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READONLY, detail::fileLayerName())
                == SQLITE_OK
            && sqlite3_file_control(m_db, "main", SQLITE_FCNTL_FILE_POINTER, &m_file) == SQLITE_OK && m_file
            && m_file->pMethods)
            return;
        m_file = nullptr;
    }
    ~EngineFile()
    {
        if (m_db)
            sqlite3_close_v2(m_db);
    }
    EngineFile(const EngineFile&) = delete;
    EngineFile& operator=(const EngineFile&) = delete;
    bool isOpen() const { return m_file != nullptr; }
    // Another connection (of any process) holds the engine's reserved lock or more: it is
    // writing, and the journal beside the file is its own.
    bool writerActive() const
    {
        int locked = 0;
        return m_file && m_file->pMethods->xCheckReservedLock(m_file, &locked) == SQLITE_OK && locked != 0;
    }
    qint64 size() const
    {
        sqlite3_int64 size = 0;
        return m_file && m_file->pMethods->xFileSize(m_file, &size) == SQLITE_OK ? qint64(size) : -1;
    }
    // n bytes at offset (fewer at the file's end); false on a read error.
    bool read(qint64 offset, int n, QByteArray& out) const
    {
        out = QByteArray(n, '\0');
        const int rc = m_file->pMethods->xRead(m_file, out.data(), n, offset);
        if (rc == SQLITE_IOERR_SHORT_READ) {
            sqlite3_int64 size = 0;
            if (m_file->pMethods->xFileSize(m_file, &size) != SQLITE_OK)
                return false;
            out.truncate(int(std::clamp<sqlite3_int64>(size - offset, 0, n)));
            return true;
        }
        return rc == SQLITE_OK;
    }

private:
    sqlite3* m_db = nullptr;
    sqlite3_file* m_file = nullptr;
};

// The fields of a journal's first header.
struct Header {
    quint32 originalPages;
    qint64 sector;
    qint64 pageSize;   // a page size of 0 means the database's
};
Header headerOf(const QByteArray& h)
{
    const qint64 page = bigEndian32(h.constData() + 24);
    return {bigEndian32(h.constData() + 16), bigEndian32(h.constData() + 20), page == 0 ? kPageSize : page};
}

// The records of a journal that the engine's playback would write back into the file, walked as
// it walks them: segment headers at sector boundaries, their record counts, the checksums that
// end a playback. A journal that would make the engine skip a record (a page beyond the
// original size, a page saved twice) does not fit: no transaction writes one.
struct Record {
    quint32 pgno;
    qint64 pageAt;
};
enum class WalkEnd { Done, ReadError, DoesNotFit };
struct Walk {
    WalkEnd end = WalkEnd::Done;
    std::vector<Record> records;
};

Walk walkRecords(const SideFile& journal, const QByteArray& firstHeader, const Header& header)
{
    Walk walk;
    const qint64 size = journal.stat().st_size;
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
        QByteArray h = firstHeader.left(kHeaderSize);
        if (segments > 0 && !journal.read(headerAt, kHeaderSize, h)) {
            walk.end = WalkEnd::ReadError;
            return walk;
        }
        if (h.size() < kHeaderSize || !h.startsWith(kMagic))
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
    return size >= 16 && journal.read(size - 8, 8, tail) && tail == kMagic;
}

JournalVerdict judgeOpenJournal(const SideFile& journal, const QString& databaseFile, const QByteArray& rawKey)
{
    if (!journal.isOpen())
        return JournalVerdict::Unreadable;
    const EngineFile data(databaseFile);
    const qint64 fileSize = data.isOpen() ? data.size() : -1;
    QByteArray page1;
    QByteArray start;
    if (fileSize < 0 || !data.read(0, kPageSize, page1) || !journal.read(0, detail::kSealOffset + detail::kSealSize, start))
        return JournalVerdict::Unreadable;
    // Changed since it was seen (nothing the engine would play back now): not the one to apply.
    if (!detail::journalPlayable(start, journal.stat().st_size))
        return JournalVerdict::EarlierSave;

    // It fits the file, or it is not this file's.
    const Header header = headerOf(start);
    const qint64 filePages = fileSize / kPageSize;
    if (header.pageSize != kPageSize || header.originalPages > filePages || namesAnotherJournal(journal))
        return JournalVerdict::OtherFile;
    // A key that fits neither the file nor the journal's first page (page 1, saved first by every
    // transaction of the layer) decides nothing, and costs no walk: readers try many keys.
    {
        QByteArray first;
        if (!journal.read(header.sector, 4 + kPageSize, first))
            return JournalVerdict::Unreadable;
        const QByteArray firstPage = first.size() == 4 + kPageSize && bigEndian32(first.constData()) == 1 ? first.mid(4) : QByteArray();
        QByteArray salt;
        const Found fits = fileSalt(data, filePages, page1, firstPage, rawKey, salt);
        if (fits == Found::ReadError)
            return JournalVerdict::Unreadable;
        if (fits == Found::No && !firstPage.isEmpty()
            && !PageKeys(rawKey, firstPage.left(detail::kSaltSize)).authenticates(firstPage, 1))
            return JournalVerdict::KeyDoesNotFit;
    }
    const Walk walk = walkRecords(journal, start, header);
    if (walk.end == WalkEnd::ReadError)
        return JournalVerdict::Unreadable;
    if (walk.end == WalkEnd::DoesNotFit)
        return JournalVerdict::OtherFile;
    const auto readSaved = [&](const Record& r, QByteArray& page) {
        return journal.read(r.pageAt, kPageSize, page) && page.size() == kPageSize;
    };
    const std::optional<detail::JournalSeal> seal = detail::readSeal(start);
    // A journal that saves no page: all its playback could do is change the file's size. Never
    // applied, whatever key; another file's when its seal names another salt.
    if (walk.records.empty())
        return seal && page1.size() == kPageSize && seal->salt != page1.left(detail::kSaltSize) ? JournalVerdict::OtherFile
                                                                                                 : JournalVerdict::EarlierSave;
    QByteArray savedPage1;
    for (const Record& r : walk.records)
        if (r.pgno == 1 && !readSaved(r, savedPage1))
            return JournalVerdict::Unreadable;

    // Its every page is written with this file's key and salt.
    QByteArray salt;
    switch (fileSalt(data, filePages, page1, savedPage1, rawKey, salt)) {
    case Found::ReadError: return JournalVerdict::Unreadable;
    case Found::No:
        // Nothing of the file reads with this key; should the journal read with it, the journal
        // does not fit what is left of the file.
        return !savedPage1.isEmpty() && PageKeys(rawKey, savedPage1.left(detail::kSaltSize)).authenticates(savedPage1, 1)
                   ? JournalVerdict::OtherFile
                   : JournalVerdict::KeyDoesNotFit;
    case Found::Yes: break;
    }
    const PageKeys keys(rawKey, salt);
    for (const Record& r : walk.records) {
        QByteArray page;
        if (!readSaved(r, page))
            return JournalVerdict::Unreadable;
        if (!keys.authenticates(page, r.pgno))
            return JournalVerdict::OtherFile;
    }
    // Every transaction of the layer saves page 1 first: a journal without it is a copy taken
    // before its transaction got so far, or an earlier version's.
    if (savedPage1.isEmpty())
        return JournalVerdict::EarlierSave;

    QByteArray found = keys.decrypt(savedPage1, 1);
    QByteArray now = keys.authenticates(page1, 1) ? keys.decrypt(page1, 1) : QByteArray();
    const auto cleanse = [&] {
        OPENSSL_cleanse(found.data(), size_t(found.size()));
        OPENSSL_cleanse(now.data(), size_t(now.size()));
    };
    const auto field = [](const QByteArray& page, int at) { return bigEndian32(page.constData() + at); };
    JournalVerdict verdict = JournalVerdict::EarlierSave;
    if (found.isEmpty()) {
        verdict = JournalVerdict::OtherFile;
    } else if (field(found, detail::kChangeCounterOffset) == field(found, detail::kVersionValidForOffset)
               && header.originalPages < field(found, detail::kHeaderSizeOffset)) {
        // The file was larger when the transaction began than the journal says.
        verdict = JournalVerdict::OtherFile;
    } else if (now.isEmpty()) {
        // c) page 1 torn: it was being written.
        verdict = JournalVerdict::LastTransaction;
    } else if (now.mid(detail::kSaltSize, detail::kCipherEnd - detail::kSaltSize)
               == found.mid(detail::kSaltSize, detail::kCipherEnd - detail::kSaltSize)) {
        // a) page 1 as the transaction found it.
        verdict = JournalVerdict::LastTransaction;
    } else if (seal && detail::sealVouchesFor(*seal, rawKey, keys, found)
               && field(now, detail::kChangeCounterOffset) == bigEndian32(seal->foundCounter.constData()) + 1
               && field(now, detail::kUserVersionOffset) == seal->mark) {
        // b) page 1 as the transaction wrote it.
        verdict = JournalVerdict::LastTransaction;
    }
    cleanse();
    return verdict;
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

} // namespace

QString journalPathOf(const QString& databaseFile) { return databaseFile + QStringLiteral("-journal"); }

QString journalMarkPathOf(const QString& databaseFile)
{
    const QFileInfo info(databaseFile);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".journal-mark");
}

SidePath sidePathAt(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? SidePath::Absent : SidePath::Obstacle;
    return S_ISREG(st.st_mode) ? SidePath::File : SidePath::Obstacle;
}

JournalInspection inspectJournal(const QString& databaseFile)
{
    const QString journal = journalPathOf(databaseFile);
    const QString mark = journalMarkPathOf(databaseFile);
    const SidePath atJournal = sidePathAt(journal);
    if (atJournal == SidePath::Obstacle)
        return {JournalState::Obstacle, journal};
    if (sidePathAt(mark) == SidePath::Obstacle)
        return {JournalState::Obstacle, mark};
    if (atJournal == SidePath::Absent)
        return {JournalState::None, {}};
    // A connection writing the journal holds the engine's lock on the file, whether or not it
    // took the file's lock of ours (a writer on another computer of a share that passes no
    // flock on, a lock file removed by a clean-up): its journal is no leftover.
    if (EngineFile(databaseFile).writerActive())
        return {JournalState::Live, {}};
    const SideFile file(journal);
    if (!file.isOpen()) {
        // Gone meanwhile (a commit ended), or replaced by something that is no file.
        if (sidePathAt(journal) == SidePath::Absent)
            return {JournalState::None, {}};
        return {JournalState::Obstacle, journal};
    }
    // The header alone tells: whatever its size, nothing more of it is read here.
    QByteArray header;
    if (!file.read(0, kHeaderSize, header))
        return {JournalState::Playable, {}};
    return {detail::journalPlayable(header, file.stat().st_size) ? JournalState::Playable : JournalState::Inert, {}};
}

JournalVerdict judgeJournal(const QString& databaseFile, const QByteArray& rawKey)
{
    return judgeOpenJournal(SideFile(journalPathOf(databaseFile)), databaseFile, rawKey);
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
        error = notAFileError(found.obstacle);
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
    // What needs no decision needs no lock: a journal another connection is writing (the
    // engine does not play it back), one the engine would never play back, none at all.
    JournalInspection found = inspectJournal(databaseFile);
    switch (found.state) {
    case JournalState::Obstacle:
        return fail(notAFileError(found.obstacle));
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
    if (found.state == JournalState::Obstacle)
        return fail(notAFileError(found.obstacle));
    if (found.state != JournalState::Playable)
        return;
    const SideFile judged(journal);
    QByteArray key = rawKey(password);
    const JournalVerdict verdict = judgeOpenJournal(judged, databaseFile, key);
    OPENSSL_cleanse(key.data(), size_t(key.size()));
    switch (verdict) {
    case JournalVerdict::KeyDoesNotFit:
        return fail(makeError(ErrorKind::BadPassword, QStringLiteral("Not a valid password.")));
    case JournalVerdict::Unreadable: {
        Error e = makeError(ErrorKind::JournalUnreadable,
                            QStringLiteral("The rollback journal '%1' or its file could not be read.").arg(journal));
        e.path = journal;
        return fail(e);
    }
    case JournalVerdict::LastTransaction: {
        // The engine rolls back through a writable connection, writes the journal's header and
        // removes the journal: whoever may not do all of that leaves everything as it is.
        const QString folder = QFileInfo(databaseFile).absolutePath();
        for (const auto& [path, how] : {std::pair{databaseFile, W_OK}, std::pair{journal, W_OK}, std::pair{folder, W_OK | X_OK}}) {
            if (!writable(path, how)) {
                Error e = makeError(ErrorKind::JournalReadOnly,
                                    QStringLiteral("The save cut short in '%1' cannot be undone: '%2' cannot be written.")
                                        .arg(databaseFile, path));
                e.path = path;
                return fail(e);
            }
        }
        detail::approveJournal(judged.stat());
        m_approved = judged.stat();
        m_rollingBack = true;
        return;
    }
    case JournalVerdict::OtherFile:
    case JournalVerdict::EarlierSave:
        break;
    }
    const QString moved = h.setAside ? h.setAside(journal, databaseFile) : QString();
    if (moved.isEmpty())
        return fail(journalInTheWay(journal));
    removeSideFile(journalMarkPathOf(databaseFile));
    if (h.tell)
        h.tell(databaseFile, noticeOf(verdict), moved);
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
    detail::withdrawJournal(m_approved);
    m_rollingBack = false;
    return sidePathAt(journalPathOf(m_file)) == SidePath::Absent;
}

void JournalSettlement::told(Soundness afterwards)
{
    removeSideFile(journalMarkPathOf(m_file));
    const JournalHandler h = currentHandler();
    if (!h.tell)
        return;
    switch (afterwards) {
    case Soundness::Sound: h.tell(m_file, JournalNotice::RolledBack, QString()); break;
    case Soundness::Damaged: h.tell(m_file, JournalNotice::RolledBackDamaged, QString()); break;
    case Soundness::Unknown: h.tell(m_file, JournalNotice::RolledBackUnchecked, QString()); break;
    }
}

namespace detail {

bool hasJournalMagic(const QByteArray& header) { return header.startsWith(kMagic); }

bool readDatabaseStart(const QString& path, int n, QByteArray& bytes, qint64& size)
{
    const EngineFile file(path);
    if (!file.isOpen() || !file.read(0, n, bytes))
        return false;
    size = file.size();
    return size >= 0;
}

bool journalPlayable(const QByteArray& header, qint64 size)
{
    if (header.size() < kHeaderSize || !header.startsWith(kMagic) || size < kFirstSectorSize)
        return false;
    const Header h = headerOf(header);
    return h.sector >= 32 && h.sector <= kMaxSectorSize && (h.sector & (h.sector - 1)) == 0 && h.pageSize >= 512
        && h.pageSize <= 65536 && (h.pageSize & (h.pageSize - 1)) == 0;
}

} // namespace detail

} // namespace kalvix::jet
