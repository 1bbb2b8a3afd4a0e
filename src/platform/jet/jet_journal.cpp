#include "platform/jet/jet_journal.h"

#include "platform/jet/jet_database.h"
#include "platform/jet/jet_fault_vfs.h"
#include "platform/jet/jet_file_lock.h"
#include "platform/jet/jet_keys.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <sqlcipher/sqlite3.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kalvix::jet {

namespace {

constexpr int kHeaderSize = 28;
// The journal header's fields that a transaction writes once: the random nonce of its
// checksums, the file's size before it, the sector and the page size.
constexpr int kIdentityOffset = 12;
constexpr int kIdentitySize = 16;
const QByteArray kMagic("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
const QByteArray kMarkFormat("kalvix-journal-mark 2");
// Markers of earlier versions named the journal file by its device and inode as well.
const QByteArray kOldMarkFormat("kalvix-journal-mark 1");

// The engine's layout of a journal: a header per sector-aligned segment, then records of a
// page number, the page and a checksum. Before it has read the first header it takes the
// sector to be this size (the file layer declares writes of a sector atomic).
constexpr qint64 kFirstSectorSize = 512;
constexpr qint64 kMaxSectorSize = 0x10000;
// The page the engine never writes (it holds the file's locks), whose number ends a playback.
constexpr quint32 kLockingPage = quint32(0x40000000 / kCipherPageSize) + 1;
// The cipher's layout of a page (see FirstPage): salt on page 1, then the encrypted bytes, the
// IV and the authentication code of encrypted bytes + IV + page number.
constexpr int kSaltSize = 16;
constexpr int kIvSize = 16;
constexpr int kMacSize = 20;
constexpr int kReserve = 48;
constexpr int kCipherEnd = kCipherPageSize - kReserve;   // where the IV begins
constexpr int kMacOffset = kCipherEnd + kIvSize;
// Page 1's change counter. The engine takes the counter it increments from page 1 as it read
// it from the disk, before decryption: each commit stores the encrypted bytes there plus one.
constexpr int kChangeCounterOffset = 24;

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

QString databaseOfJournal(const QString& journalPath)
{
    static const QString suffix = QStringLiteral("-journal");
    return journalPath.endsWith(suffix) ? journalPath.chopped(suffix.size()) : QString();
}

quint32 bigEndian32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return (quint32(u[0]) << 24) | (quint32(u[1]) << 16) | (quint32(u[2]) << 8) | quint32(u[3]);
}

QByteArray markBody(const QByteArray& format, const QString& databaseFile, const QByteArray& header)
{
    return format + "\nname=" + QFileInfo(databaseFile).fileName().toUtf8() + "\nheader="
         + header.mid(kIdentityOffset, kIdentitySize).toHex();
}

QByteArray markCheck(const QByteArray& body)
{
    return "check=" + QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex() + '\n';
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
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READONLY, detail::faultVfsName())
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
    // The first n bytes (fewer at the file's end); false on a read error.
    bool read(int n, QByteArray& out) const
    {
        out = QByteArray(n, '\0');
        const int rc = m_file->pMethods->xRead(m_file, out.data(), n, 0);
        if (rc == SQLITE_IOERR_SHORT_READ) {
            sqlite3_int64 size = 0;
            if (m_file->pMethods->xFileSize(m_file, &size) != SQLITE_OK)
                return false;
            out.truncate(int(std::min<sqlite3_int64>(size, n)));
            return true;
        }
        return rc == SQLITE_OK;
    }

private:
    sqlite3* m_db = nullptr;
    sqlite3_file* m_file = nullptr;
};

// The keys of one file: the cipher key, and the authentication key made from it and the file's
// salt.
struct PageKeys {
    QByteArray cipher;
    unsigned char mac[32] = {};
    bool ok = false;

    PageKeys(const QByteArray& rawKey, const QByteArray& salt)
        : cipher(rawKey)
    {
        if (rawKey.size() != 32 || salt.size() != kSaltSize)
            return;
        unsigned char macSalt[kSaltSize];
        for (int i = 0; i < kSaltSize; ++i)
            macSalt[i] = static_cast<unsigned char>(salt[i]) ^ 0x3a;
        ok = PKCS5_PBKDF2_HMAC_SHA1(rawKey.constData(), int(rawKey.size()), macSalt, kSaltSize, 2, sizeof mac, mac) == 1;
    }
    ~PageKeys()
    {
        OPENSSL_cleanse(mac, sizeof mac);
        OPENSSL_cleanse(cipher.data(), size_t(cipher.size()));
    }
    PageKeys(const PageKeys&) = delete;
    PageKeys& operator=(const PageKeys&) = delete;

    // The page (as the disk or a journal holds it) was written with these keys as page pgno.
    bool authenticates(const QByteArray& page, quint32 pgno) const
    {
        if (!ok || page.size() != kCipherPageSize)
            return false;
        // Encrypted bytes and IV (page 1's after its salt), then the page number, little-endian.
        const int start = pgno == 1 ? kSaltSize : 0;
        QByteArray input = page.mid(start, kMacOffset - start);
        for (int shift = 0; shift < 32; shift += 8)
            input.append(char((pgno >> shift) & 0xff));
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int outSize = 0;
        const bool done = HMAC(EVP_sha1(), mac, sizeof mac, reinterpret_cast<const unsigned char*>(input.constData()),
                               size_t(input.size()), out, &outSize) != nullptr;
        return done && outSize == kMacSize && CRYPTO_memcmp(out, page.constData() + kMacOffset, kMacSize) == 0;
    }

    // Page 1's change counter, from the first encrypted block of an authenticated page 1.
    std::optional<quint32> changeCounter(const QByteArray& page) const
    {
        if (page.size() != kCipherPageSize)
            return std::nullopt;
        unsigned char plain[32];
        int n = 0, m = 0;
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        const bool done = ctx
            && EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(cipher.constData()),
                                  reinterpret_cast<const unsigned char*>(page.constData()) + kCipherEnd) == 1
            && EVP_CIPHER_CTX_set_padding(ctx, 0) == 1
            && EVP_DecryptUpdate(ctx, plain, &n, reinterpret_cast<const unsigned char*>(page.constData()) + kSaltSize, 16) == 1
            && EVP_DecryptFinal_ex(ctx, plain + n, &m) == 1;
        EVP_CIPHER_CTX_free(ctx);
        if (!done || n + m != 16)
            return std::nullopt;
        const quint32 counter = bigEndian32(reinterpret_cast<const char*>(plain) + (kChangeCounterOffset - kSaltSize));
        OPENSSL_cleanse(plain, sizeof plain);
        return counter;
    }
};

// The records of a journal that the engine would write back into the file, walked as its
// playback walks them: each page (number, page as the journal holds it) is handed to the
// visitor, one at a time.
struct JournalWalk {
    bool playable = false;   // the first header is one the engine plays back
    bool readError = false;
    QByteArray header;       // the first kHeaderSize bytes
};
using PageVisitor = std::function<void(quint32 pgno, const QByteArray& page)>;

// The sector and page size a journal header gives (a page size of 0 means the database's).
struct HeaderSizes {
    qint64 sector;
    qint64 page;
};
HeaderSizes headerSizes(const QByteArray& header)
{
    const qint64 page = bigEndian32(header.constData() + 24);
    return {bigEndian32(header.constData() + 20), page == 0 ? kCipherPageSize : page};
}

JournalWalk walkJournal(const SideFile& journal, const PageVisitor& visit = {})
{
    JournalWalk walk;
    const qint64 size = journal.stat().st_size;
    if (!journal.read(0, kHeaderSize, walk.header)) {
        walk.readError = true;
        return walk;
    }
    if (!detail::journalPlayable(walk.header, size))
        return walk;
    const auto [sector, pageSize] = headerSizes(walk.header);
    walk.playable = true;
    const quint32 originalPages = bigEndian32(walk.header.constData() + 16);
    const qint64 recordSize = pageSize + 8;
    qint64 offset = 0;
    for (bool first = true;; first = false) {
        const qint64 headerAt = first ? 0 : ((offset - 1) / sector + 1) * sector;
        QByteArray h;
        if (headerAt + sector > size)
            return walk;
        if (!journal.read(headerAt, kHeaderSize, h)) {
            walk.readError = true;
            return walk;
        }
        if (h.size() < kHeaderSize || !h.startsWith(kMagic))
            return walk;
        qint64 records = bigEndian32(h.constData() + 8);
        const quint32 nonce = bigEndian32(h.constData() + 12);
        if (records == 0xffffffff)
            records = (size - sector) / recordSize;
        offset = headerAt + sector;
        for (qint64 i = 0; i < records; ++i) {
            QByteArray record;
            if (offset + recordSize > size)
                return walk;
            if (!journal.read(offset, recordSize, record) || record.size() != recordSize) {
                walk.readError = true;
                return walk;
            }
            offset += recordSize;
            const quint32 pgno = bigEndian32(record.constData());
            if (pgno == 0 || pgno == kLockingPage)
                return walk;
            if (pgno > originalPages)
                continue;
            quint32 sum = nonce;
            for (qint64 k = pageSize - 200; k > 0; k -= 200)
                sum += static_cast<unsigned char>(record[int(4 + k)]);
            if (sum != bigEndian32(record.constData() + 4 + pageSize))
                return walk;
            if (visit)
                visit(pgno, record.mid(4, int(pageSize)));
        }
    }
}

struct Marker {
    bool namesJournal = false;
    bool stampKnown = false;
    QByteArray firstPageStamp;   // of the file's page 1 when the transaction began
};

Marker readMarker(const QString& databaseFile, const QByteArray& header)
{
    Marker m;
    const SideFile file(journalMarkPathOf(databaseFile));
    QByteArray text;
    if (!file.isOpen() || !file.read(0, 4096, text))
        return m;
    const int checkAt = text.lastIndexOf("check=");
    if (checkAt <= 0 || text.mid(checkAt) != markCheck(text.left(checkAt)))
        return m;
    const QByteArray body = text.left(checkAt);
    for (const QByteArray& format : {kMarkFormat, kOldMarkFormat}) {
        const QByteArray expected = markBody(format, databaseFile, header) + '\n';
        if (!body.startsWith(expected))
            continue;
        m.namesJournal = true;
        const QByteArray rest = body.mid(expected.size());
        if (format == kMarkFormat && rest.startsWith("page1=") && rest.endsWith('\n')) {
            m.stampKnown = true;
            m.firstPageStamp = QByteArray::fromHex(rest.mid(6, rest.size() - 7));
        }
        return m;
    }
    return m;
}

bool removeSideFile(const QString& path) { return ::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT; }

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
    const JournalWalk walk = walkJournal(file);
    return {walk.playable || walk.readError ? JournalState::Playable : JournalState::Inert, {}};
}

namespace {

JournalVerdict judgeOpenJournal(const SideFile& file, const QString& databaseFile, const QByteArray& rawKey)
{
    if (!file.isOpen())
        return JournalVerdict::Unreadable;
    const EngineFile data(databaseFile);
    QByteArray page1;
    if (!data.isOpen() || !data.read(kCipherPageSize, page1))
        return JournalVerdict::Unreadable;
    QByteArray header;
    if (!file.read(0, kHeaderSize, header))
        return JournalVerdict::Unreadable;
    const Marker marker = readMarker(databaseFile, header);
    const auto lastTransactionByMarker = [&] {
        return marker.namesJournal && marker.stampKnown && marker.firstPageStamp == detail::firstPageStamp(page1);
    };
    // A file not yet a page long has no salt to judge pages by: only its marker can tell.
    if (page1.size() < kCipherPageSize)
        return lastTransactionByMarker() ? JournalVerdict::LastTransaction : JournalVerdict::EarlierSave;

    const PageKeys keys(rawKey, page1.left(kSaltSize));
    const bool fileFirstPageSound = keys.authenticates(page1, 1);
    bool anyFits = fileFirstPageSound;
    bool allFit = true;
    const JournalWalk walk = walkJournal(file, [&](quint32 pgno, const QByteArray& page) {
        // Another file's page 1 carries that file's salt; another file's pages fail this file's
        // authentication key, which is made from its salt.
        const bool fits = (pgno != 1 || page.left(kSaltSize) == page1.left(kSaltSize)) && keys.authenticates(page, pgno);
        anyFits = anyFits || fits;
        allFit = allFit && fits;
    });
    if (walk.readError)
        return JournalVerdict::Unreadable;
    if (!anyFits)
        return JournalVerdict::KeyDoesNotFit;
    if (!allFit)
        return JournalVerdict::OtherFile;
    if (!marker.namesJournal)
        return JournalVerdict::EarlierSave;
    // A marker of an earlier version names no page: nothing more tells this journal apart.
    if (!marker.stampKnown)
        return JournalVerdict::LastTransaction;
    // The file's first page is as it was when the transaction began: nothing has committed since.
    if (lastTransactionByMarker())
        return JournalVerdict::LastTransaction;
    // Page 1 torn by the crash: only the journal can mend it.
    if (!fileFirstPageSound)
        return JournalVerdict::LastTransaction;
    // The transaction got as far as writing page 1, with the change counter it took from the
    // page it began with; after any later commit, page 1 holds another one.
    const auto now = keys.changeCounter(page1);
    if (now && marker.firstPageStamp.size() >= 4 && *now == bigEndian32(marker.firstPageStamp.constData()) + 1)
        return JournalVerdict::LastTransaction;
    return JournalVerdict::EarlierSave;
}

} // namespace

JournalVerdict judgeJournal(const QString& databaseFile, const QByteArray& rawKey)
{
    return judgeOpenJournal(SideFile(journalPathOf(databaseFile)), databaseFile, rawKey);
}

void setJournalHandler(JournalHandler h)
{
    std::lock_guard<std::mutex> guard(handlerMutex());
    handler() = std::move(h);
}

bool settleJournal(const QString& databaseFile, Error& error, QString* blocking)
{
    error = {};
    const JournalInspection found = inspectJournal(databaseFile);
    switch (found.state) {
    case JournalState::Obstacle:
        error = makeError(ErrorKind::NotAFile, QStringLiteral("'%1' is not a file this program made.").arg(found.obstacle));
        if (blocking)
            *blocking = found.obstacle;
        return false;
    case JournalState::None:
        removeSideFile(journalMarkPathOf(databaseFile));
        return true;
    case JournalState::Inert:
        removeSideFile(journalPathOf(databaseFile));
        removeSideFile(journalMarkPathOf(databaseFile));
        return true;
    case JournalState::Live:
    case JournalState::Playable:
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
    const auto obstacle = [&](const QString& path) {
        fail(makeError(ErrorKind::NotAFile, QStringLiteral("'%1' is not a file this program made.").arg(path)));
    };
    // What needs no decision needs no lock: a journal another connection is writing (the
    // engine does not play it back), one the engine would never play back, none at all.
    JournalInspection found = inspectJournal(databaseFile);
    switch (found.state) {
    case JournalState::Obstacle:
        return obstacle(found.obstacle);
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
        return obstacle(found.obstacle);
    if (found.state != JournalState::Playable)
        return;
    const SideFile judged(journal);
    const JournalVerdict verdict = judgeOpenJournal(judged, databaseFile, rawKey(password));
    switch (verdict) {
    case JournalVerdict::KeyDoesNotFit:
        return fail(makeError(ErrorKind::BadPassword, QStringLiteral("Not a valid password.")));
    case JournalVerdict::Unreadable:
        return fail(makeError(ErrorKind::JournalInTheWay,
                              QStringLiteral("The rollback journal '%1' could not be read.").arg(journal)));
    case JournalVerdict::LastTransaction:
        detail::approveJournal(judged.stat());
        m_approved = judged.stat();
        m_rollingBack = true;
        return;
    case JournalVerdict::OtherFile:
    case JournalVerdict::EarlierSave:
        break;
    }
    const QString moved = h.setAside ? h.setAside(journal, databaseFile) : QString();
    if (moved.isEmpty())
        return fail(makeError(ErrorKind::JournalInTheWay,
                              QStringLiteral("The rollback journal '%1' does not belong to the file's last save and could "
                                             "not be moved aside.")
                                  .arg(journal)));
    removeSideFile(journalMarkPathOf(databaseFile));
    if (h.tell)
        h.tell(databaseFile, verdict, moved);
}

JournalSettlement::~JournalSettlement()
{
    if (m_rollingBack)
        detail::withdrawJournal(m_approved);
}

void JournalSettlement::opened()
{
    if (!m_rollingBack)
        return;
    detail::withdrawJournal(m_approved);
    m_rollingBack = false;
    if (sidePathAt(journalPathOf(m_file)) != SidePath::Absent)
        return;
    removeSideFile(journalMarkPathOf(m_file));
    const JournalHandler h = currentHandler();
    if (h.tell)
        h.tell(m_file, JournalVerdict::LastTransaction, QString());
}

namespace detail {

bool hasJournalMagic(const QByteArray& header) { return header.startsWith(kMagic); }

std::optional<bool> firstPageAuthenticates(const QByteArray& page, const QByteArray& rawKey)
{
    const PageKeys keys(rawKey, page.left(kSaltSize));
    if (!keys.ok)
        return std::nullopt;
    return keys.authenticates(page, 1);
}

bool readDatabaseStart(const QString& path, int n, QByteArray& bytes, qint64& size)
{
    const EngineFile file(path);
    if (!file.isOpen() || !file.read(n, bytes))
        return false;
    size = file.size();
    return size >= 0;
}

bool journalPlayable(const QByteArray& header, qint64 size)
{
    if (header.size() < kHeaderSize || !header.startsWith(kMagic) || size < kFirstSectorSize)
        return false;
    const auto [sector, pageSize] = headerSizes(header);
    return sector >= 32 && sector <= kMaxSectorSize && (sector & (sector - 1)) == 0 && pageSize >= 512 && pageSize <= 65536
        && (pageSize & (pageSize - 1)) == 0;
}

QByteArray firstPageStamp(const QByteArray& firstBytes)
{
    if (firstBytes.size() < kFirstPageStampReach)
        return {};
    return firstBytes.mid(kChangeCounterOffset, 4) + firstBytes.mid(kCipherEnd, kIvSize + kMacSize);
}

int writeJournalMark(const QString& journalPath, const QByteArray& header, const QByteArray& stamp, bool durable)
{
    const QString databaseFile = databaseOfJournal(journalPath);
    if (databaseFile.isEmpty() || header.size() < kHeaderSize)
        return EINVAL;
    const QString mark = journalMarkPathOf(databaseFile);
    const QByteArray body = markBody(kMarkFormat, databaseFile, header) + "\npage1=" + stamp.toHex() + '\n';
    const QByteArray text = body + markCheck(body);
    const int fd = ::open(QFile::encodeName(mark).constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno == ELOOP || errno == ENXIO || errno == EISDIR ? ENOTSUP : errno;
    struct stat st {};
    int err = ::fstat(fd, &st) != 0 ? errno : !S_ISREG(st.st_mode) ? ENOTSUP : 0;
    if (!err && ::ftruncate(fd, 0) != 0)
        err = errno;
    qint64 written = 0;
    while (!err && written < text.size()) {
        const ssize_t n = ::write(fd, text.constData() + written, size_t(text.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            err = n < 0 ? errno : ENOSPC;
        else
            written += n;
    }
    if (!err && durable && ::fsync(fd) != 0)
        err = errno;
    ::close(fd);
    return err;
}

void removeJournalMark(const QString& journalPath)
{
    const QString databaseFile = databaseOfJournal(journalPath);
    if (!databaseFile.isEmpty())
        removeSideFile(journalMarkPathOf(databaseFile));
}

namespace {
struct Stamp {
    dev_t dev;
    ino_t ino;
    off_t size;
    qint64 mtimeSec;
    qint64 mtimeNsec;
    bool operator==(const Stamp&) const = default;
};
Stamp stampOf(const struct stat& st)
{
    return {st.st_dev, st.st_ino, st.st_size, qint64(st.st_mtim.tv_sec), qint64(st.st_mtim.tv_nsec)};
}
std::mutex& approvalMutex()
{
    static std::mutex m;
    return m;
}
// Several opens may approve the same journal at once (threads opening one file).
std::vector<Stamp>& approvals()
{
    static std::vector<Stamp> a;
    return a;
}
} // namespace

void approveJournal(const struct stat& st)
{
    std::lock_guard<std::mutex> guard(approvalMutex());
    approvals().push_back(stampOf(st));
}

void withdrawJournal(const struct stat& st)
{
    std::lock_guard<std::mutex> guard(approvalMutex());
    auto& a = approvals();
    const auto it = std::find(a.begin(), a.end(), stampOf(st));
    if (it != a.end())
        a.erase(it);
}

bool journalApproved(const struct stat& st)
{
    std::lock_guard<std::mutex> guard(approvalMutex());
    const auto& a = approvals();
    return std::find(a.begin(), a.end(), stampOf(st)) != a.end();
}

} // namespace detail

} // namespace kalvix::jet
