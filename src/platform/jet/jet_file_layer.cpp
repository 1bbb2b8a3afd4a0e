#include "platform/jet/jet_file_layer.h"

#include "platform/jet/jet_cipher_pages.h"
#include "platform/jet/jet_faults.h"
#include "platform/jet/jet_journal_format.h"

#include <QFile>
#include <QFileInfo>

#include <sqlcipher/sqlite3.h>

#include <openssl/crypto.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace kalvix::jet::detail {

namespace {

const char kJournalSuffix[] = "-journal";
// What firstPageStamp gives of a whole page 1.
constexpr int kStampSize = 4 + kIvSize + kMacSize;

QByteArray databaseOfJournal(const QByteArray& journalPath)
{
    const int n = int(std::strlen(kJournalSuffix));
    return journalPath.endsWith(kJournalSuffix) ? journalPath.chopped(n) : QByteArray();
}

// A file made beside a database (a journal, its marker) gets the database's modes, group and (for
// the superuser) owner, as the engine's own files do: the umask or primary group of whoever made
// it must not keep other users of a shared folder from reading it and rolling the database back.
// A user may give a file only a group of their own: elsewhere the group stays as the system made
// it. Its owner may always write it (the program keeps data files read-only between its own
// writes).
void takeModesOf(int fd, const struct stat& database)
{
    if (database.st_ino == 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return;
    if (::geteuid() == 0 && (st.st_uid != database.st_uid || st.st_gid != database.st_gid))
        (void)!::fchown(fd, database.st_uid, database.st_gid);
    else if (st.st_gid != database.st_gid)
        (void)!::fchown(fd, uid_t(-1), database.st_gid);
    const mode_t mode = (database.st_mode & 0777) | S_IRUSR | S_IWUSR;
    if ((st.st_mode & 07777) != mode)
        (void)::fchmod(fd, mode);
}

// Every file of the layer is opened through this wrapper. The main database files are the
// engine's own files, wrapped; rollback journals are files of the wrapper's own.
struct WrappedFile {
    sqlite3_file base;
    sqlite3_file* real;        // the engine's file, for everything but journals
    char* path;                // the database's path, for a main database file
    int lockLevel;             // the engine's lock on a main database file
    bool hasSeal;              // the seal of the transaction this connection has begun
    unsigned char seal[kSealSize];
    bool hasDigestKey;         // with the seal: the key of its journal's digest (then the journal's own)
    unsigned char digestKey[kDigestKeySize];
    qint64 readsUntil;         // a file opened as it lies: no read succeeds after this (steady ms)
    bool journalSynced;        // its transaction's journal was flushed: a durable commit
    bool playingBack;          // a journal is being played back into it
    char* heldPage1;           // page 1 as the playback wrote it, held back until the rest is flushed
    char* journalPath;         // set for a rollback journal
    int fd;                    // the journal's own descriptor
    bool marked;               // the marker beside the journal is written
    qint64 markedExtent;       // ... naming the journal as synced up to here (0: not as synced)
    bool stampTaken;           // page 1 as the transaction found it, named by the marker:
    int stampSize;
    unsigned char stamp[kStampSize];
    bool sealed;               // the journal's first header carries its seal
    bool syncFolder;           // a journal this open created: its folder entry is flushed once
    bool headerRead;           // the engine read the journal's first header: a playback of all of it
    char* pinnedPath;          // a new database opened through the descriptor it was made with: that path
    dev_t madeDev;             // ... and the file made
    ino_t madeIno;
};

sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs;
sqlite3_io_methods g_methods;
sqlite3_io_methods g_journalMethods;
std::atomic<quint64> g_readFailures{0};
thread_local int g_lastOpenError = 0;

sqlite3_file* realOf(sqlite3_file* f) { return reinterpret_cast<WrappedFile*>(f)->real; }

// The main database files open in this process, by path: a journal's seal and marker come from
// the connection writing it, found here (another descriptor of the file, once closed, would
// drop the process's locks on it).
std::mutex g_openMutex;
std::unordered_multimap<std::string, WrappedFile*>& openDatabases()
{
    static std::unordered_multimap<std::string, WrappedFile*> open;
    return open;
}

// The connection of this process that writes the database at path: it holds the engine's
// reserved lock or more (one connection of one file at a time). nullptr when none does.
// g_openMutex held.
WrappedFile* writerOf(const std::string& databasePath)
{
    auto [from, to] = openDatabases().equal_range(databasePath);
    for (auto it = from; it != to; ++it)
        if (it->second->lockLevel >= SQLITE_LOCK_RESERVED)
            return it->second;
    return nullptr;
}

// ---- the journals of this process's engine -----------------------------------------------

struct FileId {
    dev_t dev;
    ino_t ino;
    bool operator==(const FileId&) const = default;
};
std::mutex g_ownMutex;
// Journals the engine of this process made, or was let play back: the only ones it may delete.
std::vector<FileId>& ownJournals()
{
    static std::vector<FileId> own;
    return own;
}
void noteOwnJournal(const struct stat& st)
{
    std::lock_guard<std::mutex> guard(g_ownMutex);
    const FileId id{st.st_dev, st.st_ino};
    if (std::find(ownJournals().begin(), ownJournals().end(), id) == ownJournals().end())
        ownJournals().push_back(id);
}
bool isOwnJournal(const struct stat& st)
{
    std::lock_guard<std::mutex> guard(g_ownMutex);
    const FileId id{st.st_dev, st.st_ino};
    return std::find(ownJournals().begin(), ownJournals().end(), id) != ownJournals().end();
}
void forgetOwnJournal(const struct stat& st)
{
    std::lock_guard<std::mutex> guard(g_ownMutex);
    auto& own = ownJournals();
    own.erase(std::remove(own.begin(), own.end(), FileId{st.st_dev, st.st_ino}), own.end());
}

// The first bytes of an open file make a journal the engine would play back.
bool holdsPlayableJournal(int fd, const struct stat& st)
{
    QByteArray header(kJournalHeaderSize, '\0');
    const ssize_t n = ::pread(fd, header.data(), size_t(header.size()), 0);
    header.truncate(n < 0 ? 0 : int(n));
    return n < 0 || journalPlayable(header, st.st_size);
}

// ---- the approval gate ------------------------------------------------------------------

std::mutex& approvalMutex()
{
    static std::mutex m;
    return m;
}
// The journals approved, each with a descriptor of the bytes judged. Several opens may approve
// the same journal at once (threads opening one file).
struct Approval {
    FileId id;
    int copyFd;
    qint64 extent;   // the bytes judged
    bool given;      // the engine opened it
};
std::vector<Approval>& approvals()
{
    static std::vector<Approval> a;
    return a;
}

// What the engine is given for the journal approved as the file st, which holds a journal the
// engine would play back now or not (playable): a new descriptor of the judged bytes, whatever
// that file holds now; an empty file of no name when it was cut off below them holding none
// (cutOff); -1 when it is not approved.
int approvedCopyOf(const struct stat& st, bool playable, bool& cutOff)
{
    std::lock_guard<std::mutex> guard(approvalMutex());
    for (Approval& a : approvals())
        if (a.id == FileId{st.st_dev, st.st_ino}) {
            cutOff = !playable && st.st_size < a.extent;
            if (cutOff)
                return ::memfd_create("kalvix-journal-cut-off", MFD_CLOEXEC);
            const int fd = ::fcntl(a.copyFd, F_DUPFD_CLOEXEC, 0);
            a.given = a.given || fd >= 0;
            return fd;
        }
    return -1;
}

// ---- new database files -----------------------------------------------------------------

// The files this process has just made, by the absolute name they were made under (which the
// engine keeps as their full name), each with the descriptor it was made with.
std::mutex g_pinnedMutex;
std::unordered_map<std::string, int>& pinnedFiles()
{
    static std::unordered_map<std::string, int> pinned;
    return pinned;
}

bool isPinned(const char* name)
{
    std::lock_guard<std::mutex> guard(g_pinnedMutex);
    return name && pinnedFiles().count(name) != 0;
}

// The descriptor of the file made at name, taken from the registry; -1 when none was made there.
int takePinned(const char* name)
{
    std::lock_guard<std::mutex> guard(g_pinnedMutex);
    const auto it = pinnedFiles().find(name);
    if (it == pinnedFiles().end())
        return -1;
    const int fd = it->second;
    pinnedFiles().erase(it);
    return fd;
}

// Opens the engine's file of a new database through the path of the descriptor it was made with,
// which leads to that file whatever stands at its name; the descriptor is closed again before
// the engine takes any lock. The engine keeps a pointer to the path it was given (followed by
// the empty parameter list of a plain name): it lives as long as the engine's file.
int openPinned(WrappedFile* w, int fd, int flags, int* outFlags)
{
    struct stat made {};
    struct stat reached {};
    const std::string own = "/proc/self/fd/" + std::to_string(fd);
    int rc = SQLITE_CANTOPEN;
    if (::fstat(fd, &made) == 0 && ::stat(own.c_str(), &reached) == 0 && reached.st_dev == made.st_dev
        && reached.st_ino == made.st_ino) {
        w->pinnedPath = static_cast<char*>(std::calloc(own.size() + 3, 1));
        w->madeDev = made.st_dev;
        w->madeIno = made.st_ino;
        rc = SQLITE_NOMEM;
        if (w->pinnedPath) {
            std::memcpy(w->pinnedPath, own.c_str(), own.size());
            rc = g_real->xOpen(g_real, w->pinnedPath, w->real, flags & ~(SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE), outFlags);
        }
    }
    const int err = errno;
    ::close(fd);
    errno = err;
    return rc;
}

// The engine asks before each transaction's journal whether its file still has its name: a new
// database has it while the name leads to the file made (its descriptor's path always would).
bool pinnedFileMoved(const WrappedFile* w)
{
    struct stat now {};
    return !(::lstat(w->path, &now) == 0 && S_ISREG(now.st_mode) && now.st_dev == w->madeDev && now.st_ino == w->madeIno);
}

// ---- main database files --------------------------------------------------------------

qint64 steadyMs()
{
    struct timespec t {};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The seal and digest key a connection was handed for its transaction, forgotten.
void forgetSeal(WrappedFile* w)
{
    w->hasSeal = false;
    w->hasDigestKey = false;
    OPENSSL_cleanse(w->seal, sizeof w->seal);
    OPENSSL_cleanse(w->digestKey, sizeof w->digestKey);
}

int realWrite(WrappedFile* w, const void* b, int n, sqlite3_int64 o)
{
    if (!faults::detail::takeWriteBudget(n))
        return SQLITE_FULL;
    faults::detail::databaseWritten(w->path, o);
    return w->real->pMethods->xWrite(w->real, b, n, o);
}

int realSync(WrappedFile* w, int flags)
{
    if (faults::detail::flushFails(w->path))
        return SQLITE_IOERR_FSYNC;
    return w->real->pMethods->xSync(w->real, flags);
}

// The playback has written every other page: once they are on the disk, page 1 goes back too.
// Until then a crash leaves page 1 as the transaction wrote it, which tells the next open to
// play the journal back again.
int releaseHeldPage1(WrappedFile* w)
{
    if (!w->heldPage1)
        return SQLITE_OK;
    int rc = realSync(w, SQLITE_SYNC_NORMAL);
    if (rc == SQLITE_OK)
        rc = realWrite(w, w->heldPage1, kPageSize, 0);
    std::free(w->heldPage1);
    w->heldPage1 = nullptr;
    return rc;
}

// A playback that ends without reaching its flush failed: the page held back is not written,
// and the journal, left in place, is played back by the next open.
void dropHeldPage1(WrappedFile* w)
{
    std::free(w->heldPage1);
    w->heldPage1 = nullptr;
    w->playingBack = false;
}

int xClose(sqlite3_file* f)
{
    auto* w = reinterpret_cast<WrappedFile*>(f);
    if (w->path) {
        std::lock_guard<std::mutex> guard(g_openMutex);
        auto [from, to] = openDatabases().equal_range(w->path);
        for (auto it = from; it != to; ++it)
            if (it->second == w) {
                openDatabases().erase(it);
                break;
            }
    }
    dropHeldPage1(w);
    sqlite3_file* r = realOf(f);
    const int rc = r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
    std::free(w->pinnedPath);
    w->pinnedPath = nullptr;
    std::free(w->path);
    w->path = nullptr;
    forgetSeal(w);
    f->pMethods = nullptr;
    return rc;
}

int xRead(sqlite3_file* f, void* b, int n, sqlite3_int64 o)
{
    auto* w = reinterpret_cast<WrappedFile*>(f);
    const bool fails = faults::detail::readFails(w->path) || (w->readsUntil != 0 && steadyMs() > w->readsUntil);
    const int rc = fails ? SQLITE_IOERR_READ : realOf(f)->pMethods->xRead(realOf(f), b, n, o);
    if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ)
        ++g_readFailures;
    // Page 1 held back by a playback is what the file holds from the playback's point of view.
    if (rc == SQLITE_OK && w->heldPage1 && o < kPageSize)
        std::memcpy(b, w->heldPage1 + o, size_t(std::min<sqlite3_int64>(n, kPageSize - o)));
    return rc;
}

int xWrite(sqlite3_file* f, const void* b, int n, sqlite3_int64 o)
{
    auto* w = reinterpret_cast<WrappedFile*>(f);
    if (o == 0 && n == kPageSize && w->playingBack) {
        if (!w->heldPage1)
            w->heldPage1 = static_cast<char*>(std::malloc(kPageSize));
        if (!w->heldPage1)
            return SQLITE_NOMEM;
        std::memcpy(w->heldPage1, b, kPageSize);
        return SQLITE_OK;
    }
    int rc = realWrite(w, b, n, o);
    // A durable commit writes page 1 before any other page: once it is on the disk, a crash
    // that leaves page 1 as its journal holds it (or torn) has written nothing else.
    if (rc == SQLITE_OK && o == 0 && w->journalSynced && !w->playingBack)
        rc = realSync(w, SQLITE_SYNC_NORMAL | SQLITE_SYNC_DATAONLY);
    return rc;
}

int xSync(sqlite3_file* f, int fl)
{
    auto* w = reinterpret_cast<WrappedFile*>(f);
    if (const int rc = releaseHeldPage1(w); rc != SQLITE_OK)
        return rc;
    return realSync(w, fl);
}

int xLock(sqlite3_file* f, int l)
{
    const int rc = realOf(f)->pMethods->xLock(realOf(f), l);
    if (rc == SQLITE_OK) {
        std::lock_guard<std::mutex> guard(g_openMutex);
        auto* w = reinterpret_cast<WrappedFile*>(f);
        w->lockLevel = std::max(w->lockLevel, l);
    }
    return rc;
}

int xUnlock(sqlite3_file* f, int l)
{
    auto* w = reinterpret_cast<WrappedFile*>(f);
    // The transaction or playback ended: what it held back, flagged or sealed ends with it.
    if (l < SQLITE_LOCK_RESERVED)
        dropHeldPage1(w);
    const int rc = realOf(f)->pMethods->xUnlock(realOf(f), l);
    std::lock_guard<std::mutex> guard(g_openMutex);
    w->lockLevel = std::min(w->lockLevel, l);
    if (l < SQLITE_LOCK_RESERVED) {
        forgetSeal(w);
        w->journalSynced = false;
    }
    return rc;
}

int xFileControl(sqlite3_file* f, int op, void* a)
{
    auto* w = reinterpret_cast<WrappedFile*>(f);
    if (op == kSealFileControl) {
        std::lock_guard<std::mutex> guard(g_openMutex);
        forgetSeal(w);
        if (!a)
            return SQLITE_OK;
        std::memcpy(w->seal, a, sizeof w->seal);
        std::memcpy(w->digestKey, static_cast<const char*>(a) + sizeof w->seal, sizeof w->digestKey);
        w->hasSeal = true;
        w->hasDigestKey = true;
        return SQLITE_OK;
    }
    if (op == SQLITE_FCNTL_HAS_MOVED && w->pinnedPath) {
        *static_cast<int*>(a) = pinnedFileMoved(w) ? 1 : 0;
        return SQLITE_OK;
    }
    // The engine announces the flush that ends a playback (also where it then does not flush).
    if (op == SQLITE_FCNTL_SYNC) {
        if (const int rc = releaseHeldPage1(w); rc != SQLITE_OK)
            return rc;
        w->playingBack = false;
    }
    return realOf(f)->pMethods->xFileControl(realOf(f), op, a);
}

int xTruncate(sqlite3_file* f, sqlite3_int64 s) { return realOf(f)->pMethods->xTruncate(realOf(f), s); }
int xFileSize(sqlite3_file* f, sqlite3_int64* s) { return realOf(f)->pMethods->xFileSize(realOf(f), s); }
int xCheckReservedLock(sqlite3_file* f, int* o) { return realOf(f)->pMethods->xCheckReservedLock(realOf(f), o); }
int xSectorSize(sqlite3_file* f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); }
int xDeviceCharacteristics(sqlite3_file* f) { return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f)); }
int xShmMap(sqlite3_file* f, int i, int sz, int e, void volatile** pp)
{
    return realOf(f)->pMethods->xShmMap(realOf(f), i, sz, e, pp);
}
int xShmLock(sqlite3_file* f, int o, int n, int fl) { return realOf(f)->pMethods->xShmLock(realOf(f), o, n, fl); }
void xShmBarrier(sqlite3_file* f) { realOf(f)->pMethods->xShmBarrier(realOf(f)); }
int xShmUnmap(sqlite3_file* f, int d) { return realOf(f)->pMethods->xShmUnmap(realOf(f), d); }
int xFetch(sqlite3_file* f, sqlite3_int64 o, int n, void** pp) { return realOf(f)->pMethods->xFetch(realOf(f), o, n, pp); }
int xUnfetch(sqlite3_file* f, sqlite3_int64 o, void* p) { return realOf(f)->pMethods->xUnfetch(realOf(f), o, p); }

// ---- rollback journals -----------------------------------------------------------------

// The errors of a failed system call as the engine reports them.
int ioError(int err, int ioerr) { return err == ENOSPC || err == EDQUOT ? SQLITE_FULL : ioerr; }

int jClose(sqlite3_file* f)
{
    auto* w = reinterpret_cast<WrappedFile*>(f);
    struct stat st {};
    // A journal removed meanwhile (by its transaction's end) is no longer anyone's.
    if (w->fd >= 0 && ::fstat(w->fd, &st) == 0 && st.st_nlink == 0)
        forgetOwnJournal(st);
    const int rc = w->fd >= 0 && ::close(w->fd) != 0 ? SQLITE_IOERR_CLOSE : SQLITE_OK;
    w->fd = -1;
    forgetSeal(w);
    std::free(w->journalPath);
    w->journalPath = nullptr;
    f->pMethods = nullptr;
    return rc;
}

// Sets a flag on the connection that writes the journal's database.
void flagWriterOf(WrappedFile* journal, bool WrappedFile::*flag)
{
    std::lock_guard<std::mutex> guard(g_openMutex);
    if (WrappedFile* writer = writerOf(databaseOfJournal(QByteArray(journal->journalPath)).toStdString()))
        writer->*flag = true;
}

int jRead(sqlite3_file* f, void* b, int n, sqlite3_int64 o)
{
    auto* w = reinterpret_cast<WrappedFile*>(f);
    auto* out = static_cast<char*>(b);
    const qint64 got = detail::readFully(w->fd, out, n, o);
    if (got < 0)
        return SQLITE_IOERR_READ;
    if (got < n) {
        std::memset(out + got, 0, size_t(n - got));
        return SQLITE_IOERR_SHORT_READ;
    }
    // A playback of the whole journal reads its first header's record count, then whole pages
    // (a savepoint's playback reads neither of the first): from here on, until it ends, the page 1
    // it writes is held back (see releaseHeldPage1).
    if (n == 4 && o == 8)
        w->headerRead = true;
    if (n == kPageSize && w->headerRead)
        flagWriterOf(w, &WrappedFile::playingBack);
    return SQLITE_OK;
}

// Page 1 of the journal's database as it stands, read through the writing connection's own
// descriptor; empty when it cannot be read.
QByteArray databaseStart(const std::string& databasePath, int n)
{
    std::lock_guard<std::mutex> guard(g_openMutex);
    WrappedFile* writer = writerOf(databasePath);
    if (!writer) {
        const auto it = openDatabases().find(databasePath);
        writer = it == openDatabases().end() ? nullptr : it->second;
    }
    if (!writer)
        return {};
    sqlite3_file* real = writer->real;
    QByteArray bytes(n, '\0');
    return real->pMethods->xRead(real, bytes.data(), n, 0) == SQLITE_OK ? bytes : QByteArray();
}

// The marker is written before the journal can be played back: at the journal's first flush,
// and flushed itself (the journal's own first flush then flushes the folder, which covers the
// marker's entry too); or, where journals are never flushed (scratch copies, whose header is
// valid from its first write), before that header is written. It names page 1 as it stands
// then: until the transaction writes page 1, nothing else changes it. At a flush, it names the
// journal as synced too, when the transaction handed over the digest's key: written again
// should a later flush find the journal grown, before the pages it saved since are written.
int markJournal(WrappedFile* w, const void* headerWrite, int n)
{
    QByteArray header(kJournalHeaderSize, '\0');
    const int rc = jRead(&w->base, header.data(), kJournalHeaderSize, 0);
    if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ)
        return rc;
    // The bytes about to be written count, not the ones they replace.
    if (headerWrite)
        std::memcpy(header.data(), headerWrite, size_t(std::min(n, kJournalHeaderSize)));
    const QByteArray journal(w->journalPath);
    if (!w->stampTaken) {
        const QByteArray stamp = firstPageStamp(databaseStart(databaseOfJournal(journal).toStdString(), kFirstPageStampReach));
        w->stampSize = int(std::min<qsizetype>(stamp.size(), kStampSize));
        std::memcpy(w->stamp, stamp.constData(), size_t(w->stampSize));
        w->stampTaken = true;
    }
    const QByteArray stamp(reinterpret_cast<const char*>(w->stamp), w->stampSize);
    QByteArray digest;
    struct stat st {};
    if (w->hasDigestKey && !headerWrite && ::fstat(w->fd, &st) == 0) {
        QByteArray key(reinterpret_cast<const char*>(w->digestKey), kDigestKeySize);
        digest = journalDigest(w->fd, key, stamp, st.st_size);
        OPENSSL_cleanse(key.data(), size_t(key.size()));
        w->markedExtent = digest.isEmpty() ? 0 : qint64(st.st_size);
    }
    // The journal is judged by what it holds: a marker that cannot be written (a full disk,
    // another user's marker left behind) costs only the earlier versions' judgement, and the
    // digest's (the seal still vouches for its journal).
    (void)writeJournalMark(QFile::decodeName(journal), header, stamp, headerWrite == nullptr, digest, w->markedExtent);
    w->marked = true;
    return SQLITE_OK;
}

int jWrite(sqlite3_file* f, const void* b, int n, sqlite3_int64 o)
{
    if (!faults::detail::takeWriteBudget(n))
        return SQLITE_FULL;
    auto* w = reinterpret_cast<WrappedFile*>(f);
    const auto* in = static_cast<const char*>(b);
    QByteArray sealed;
    // The journal's first header, written when the journal is made (before any page is saved
    // in it, and long before it can be played back): the transaction's seal goes into the part
    // of it the engine leaves empty.
    if (!w->sealed && o == 0 && n >= kSealOffset + kSealSize) {
        w->sealed = true;
        std::lock_guard<std::mutex> guard(g_openMutex);
        if (WrappedFile* writer = writerOf(databaseOfJournal(QByteArray(w->journalPath)).toStdString());
            writer && writer->hasSeal) {
            sealed = QByteArray(in, n);
            std::memcpy(sealed.data() + kSealOffset, writer->seal, kSealSize);
            std::memcpy(w->digestKey, writer->digestKey, kDigestKeySize);
            w->hasDigestKey = writer->hasDigestKey;
            forgetSeal(writer);
            in = sealed.constData();
        }
    }
    if (!w->marked && o == 0 && n >= 8 && hasJournalMagic(QByteArray::fromRawData(in, 8))) {
        const int rc = markJournal(w, in, n);
        if (rc != SQLITE_OK)
            return rc;
    }
    int done = 0;
    while (done < n) {
        const ssize_t r = ::pwrite(w->fd, in + done, size_t(n - done), o + done);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return ioError(r < 0 ? errno : ENOSPC, SQLITE_IOERR_WRITE);
        done += int(r);
    }
    return SQLITE_OK;
}

int jTruncate(sqlite3_file* f, sqlite3_int64 s)
{
    return ::ftruncate(reinterpret_cast<WrappedFile*>(f)->fd, off_t(s)) == 0 ? SQLITE_OK : SQLITE_IOERR_TRUNCATE;
}

int jSync(sqlite3_file* f, int flags)
{
    auto* w = reinterpret_cast<WrappedFile*>(f);
    struct stat grown {};
    if (!w->marked || (w->hasDigestKey && ::fstat(w->fd, &grown) == 0 && grown.st_size != w->markedExtent)) {
        const int rc = markJournal(w, nullptr, 0);
        if (rc != SQLITE_OK)
            return rc;
    }
    const int rc = (flags & SQLITE_SYNC_DATAONLY) ? ::fdatasync(w->fd) : ::fsync(w->fd);
    if (rc != 0)
        return ioError(errno, SQLITE_IOERR_FSYNC);
    flagWriterOf(w, &WrappedFile::journalSynced);
    // The journal's creation is in its folder only once the folder is flushed.
    if (w->syncFolder) {
        const QByteArray journal(w->journalPath);
        const int slash = journal.lastIndexOf('/');
        const int dir = ::open(slash > 0 ? journal.left(slash).constData() : "/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
        w->syncFolder = false;
    }
    return SQLITE_OK;
}

int jFileSize(sqlite3_file* f, sqlite3_int64* s)
{
    struct stat st {};
    if (::fstat(reinterpret_cast<WrappedFile*>(f)->fd, &st) != 0)
        return SQLITE_IOERR_FSTAT;
    *s = st.st_size;
    return SQLITE_OK;
}
int jLock(sqlite3_file*, int) { return SQLITE_OK; }
int jUnlock(sqlite3_file*, int) { return SQLITE_OK; }
int jCheckReservedLock(sqlite3_file*, int* out)
{
    *out = 0;
    return SQLITE_OK;
}
int jFileControl(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }
int jSectorSize(sqlite3_file*) { return 4096; }
int jDeviceCharacteristics(sqlite3_file*) { return SQLITE_IOCAP_POWERSAFE_OVERWRITE; }

// Opens a rollback journal as a file of the wrapper's own. An existing journal that the engine
// would play back is opened only when it is the very file the layer judged and approved, and a
// new transaction's journal never goes into a file that holds one.
int openJournal(WrappedFile* w, const char* name, int flags, int* outFlags)
{
    const bool create = flags & SQLITE_OPEN_CREATE;
    const QByteArray database = databaseOfJournal(QByteArray(name));
    // The modes of the database file itself, never of what a link put at its name leads to.
    struct stat db {};
    if (::lstat(database.constData(), &db) != 0 || !S_ISREG(db.st_mode))
        db = {};
    const int mode = db.st_ino != 0 ? int(db.st_mode & 0777) : 0644;
    const int openFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (create ? O_CREAT : 0);
    int fd = ::open(name, openFlags | ((flags & SQLITE_OPEN_READONLY) ? O_RDONLY : O_RDWR), mode);
    bool readOnly = flags & SQLITE_OPEN_READONLY;
    if (fd < 0 && !create && !readOnly && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        fd = ::open(name, (openFlags & ~O_CREAT) | O_RDONLY);
        readOnly = fd >= 0;
    }
    if (fd < 0) {
        g_lastOpenError = errno;
        return SQLITE_CANTOPEN;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // A journal brought by a copy, or left by a crash, is played back only once judged, from the
    // bytes judged (whatever was written to it since); and it is not overwritten by a new
    // transaction either.
    const bool playable = ok && holdsPlayableJournal(fd, st);
    bool cutOff = false;
    const int judged = ok && !create ? approvedCopyOf(st, playable, cutOff) : -1;
    if (judged >= 0) {
        ::close(fd);
        fd = judged;
    }
    ok = ok && (judged >= 0 || !playable);
    if (!ok) {
        ::close(fd);
        return SQLITE_CANTOPEN;
    }
    if (create && st.st_size == 0)
        takeModesOf(fd, db);
    (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Only a journal the engine makes, or plays from the bytes judged, is its own to remove.
    if (create || (judged >= 0 && !cutOff))
        noteOwnJournal(st);
    w->fd = fd;
    w->journalPath = strdup(name);
    // A journal opened to be rolled back is the one its transaction marked and sealed already.
    w->marked = !create;
    w->sealed = !create;
    w->syncFolder = create;
    if (outFlags)
        *outFlags = readOnly ? (flags & ~SQLITE_OPEN_READWRITE) | SQLITE_OPEN_READONLY : flags;
    w->base.pMethods = &g_journalMethods;
    return SQLITE_OK;
}

// ---- the file layer ---------------------------------------------------------------------

int xOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags)
{
    auto* w = reinterpret_cast<WrappedFile*>(f);
    std::memset(w, 0, sizeof(WrappedFile));
    w->real = reinterpret_cast<sqlite3_file*>(w + 1);
    w->fd = -1;
    std::memset(w->real, 0, size_t(g_real->szOsFile));
    // A journal is read or written only where a regular file (or nothing) stands: never
    // through a link, into a folder, or by waiting on a FIFO.
    g_lastOpenError = 0;
    if (name && (flags & SQLITE_OPEN_MAIN_JOURNAL))
        return openJournal(w, name, flags, outFlags);
    // A new database is written only as the file made, never through what is put at its name.
    const int pinned = name && (flags & SQLITE_OPEN_MAIN_DB) ? takePinned(name) : -1;
    const int rc = pinned >= 0 ? openPinned(w, pinned, flags, outFlags) : g_real->xOpen(g_real, name, w->real, flags, outFlags);
    if (rc != SQLITE_OK)
        g_lastOpenError = errno;
    f->pMethods = w->real->pMethods ? &g_methods : nullptr;
    if (!f->pMethods) {
        std::free(w->pinnedPath);
        w->pinnedPath = nullptr;
    }
    if (rc == SQLITE_OK && name && (flags & SQLITE_OPEN_MAIN_DB)) {
        w->path = strdup(name);
        std::lock_guard<std::mutex> guard(g_openMutex);
        openDatabases().emplace(name, w);
    }
    return rc;
}

// The journal's removal is the commit: its marker goes with it. The engine removes only a
// journal it wrote or played back itself: another one (left beside a file it finds empty, as
// after a damaged file was moved away) may be another file's only way back. A failed flush of
// the folder afterwards still reports the error (the removal may not survive a power cut).
int xDelete(sqlite3_vfs*, const char* n, int s)
{
    const bool journal = n && QByteArray(n).endsWith(kJournalSuffix);
    struct stat st {};
    if (journal && ::lstat(n, &st) == 0 && !isOwnJournal(st)) {
        const int fd = ::open(n, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        const bool keep = fd < 0 || holdsPlayableJournal(fd, st);
        if (fd >= 0)
            ::close(fd);
        if (keep)
            return SQLITE_IOERR_DELETE;
    }
    const bool failFlush = s && faults::folderFlushFails();
    const int rc = g_real->xDelete(g_real, n, failFlush ? 0 : s);
    if (journal && rc == SQLITE_OK) {
        forgetOwnJournal(st);
        const QByteArray database = databaseOfJournal(QByteArray(n));
        ::unlink(QFile::encodeName(journalMarkPathOf(QFile::decodeName(database))).constData());
    }
    return rc == SQLITE_OK && failFlush ? SQLITE_IOERR_DIR_FSYNC : rc;
}
int xAccess(sqlite3_vfs*, const char* n, int f, int* o) { return g_real->xAccess(g_real, n, f, o); }
// The engine's full name of a file follows a link at its last step: a new database keeps the
// (absolute) name it was made under, so that what another process puts there is never opened,
// nor its journal made beside the link's target.
int xFullPathname(sqlite3_vfs*, const char* n, int s, char* o)
{
    if (!isPinned(n))
        return g_real->xFullPathname(g_real, n, s, o);
    const size_t length = std::strlen(n);
    if (length + 1 > size_t(s))
        return SQLITE_CANTOPEN;
    std::memcpy(o, n, length + 1);
    return SQLITE_OK;
}

// ---- the file layer for a file as it lies -------------------------------------------------

sqlite3_vfs g_asItLies;

// No journal is opened: the engine finds none beside the file.
int xOpenAsItLies(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* outFlags)
{
    if (flags & SQLITE_OPEN_MAIN_JOURNAL) {
        std::memset(f, 0, sizeof(WrappedFile));
        return SQLITE_CANTOPEN;
    }
    const int rc = xOpen(vfs, name, f, flags, outFlags);
    if (rc == SQLITE_OK)
        reinterpret_cast<WrappedFile*>(f)->readsUntil = steadyMs() + kAsItLiesMs;
    return rc;
}

int xAccessAsItLies(sqlite3_vfs* vfs, const char* n, int f, int* o)
{
    if (n && QByteArray(n).endsWith(kJournalSuffix)) {
        *o = 0;
        return SQLITE_OK;
    }
    return xAccess(vfs, n, f, o);
}
void* xDlOpen(sqlite3_vfs*, const char* n) { return g_real->xDlOpen(g_real, n); }
void xDlError(sqlite3_vfs*, int n, char* m) { g_real->xDlError(g_real, n, m); }
void (*xDlSym(sqlite3_vfs*, void* h, const char* s))(void) { return g_real->xDlSym(g_real, h, s); }
void xDlClose(sqlite3_vfs*, void* h) { g_real->xDlClose(g_real, h); }
int xRandomness(sqlite3_vfs*, int n, char* o) { return g_real->xRandomness(g_real, n, o); }
int xSleep(sqlite3_vfs*, int us) { return g_real->xSleep(g_real, us); }
int xCurrentTime(sqlite3_vfs*, double* t) { return g_real->xCurrentTime(g_real, t); }
int xGetLastError(sqlite3_vfs*, int n, char* o) { return g_real->xGetLastError ? g_real->xGetLastError(g_real, n, o) : 0; }
int xCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* t) { return g_real->xCurrentTimeInt64(g_real, t); }

void registerVfs()
{
    sqlite3_initialize();
    g_real = sqlite3_vfs_find(nullptr);
    std::memset(&g_methods, 0, sizeof g_methods);
    g_methods.iVersion = 3;
    g_methods.xClose = xClose;
    g_methods.xRead = xRead;
    g_methods.xWrite = xWrite;
    g_methods.xTruncate = xTruncate;
    g_methods.xSync = xSync;
    g_methods.xFileSize = xFileSize;
    g_methods.xLock = xLock;
    g_methods.xUnlock = xUnlock;
    g_methods.xCheckReservedLock = xCheckReservedLock;
    g_methods.xFileControl = xFileControl;
    g_methods.xSectorSize = xSectorSize;
    g_methods.xDeviceCharacteristics = xDeviceCharacteristics;
    g_methods.xShmMap = xShmMap;
    g_methods.xShmLock = xShmLock;
    g_methods.xShmBarrier = xShmBarrier;
    g_methods.xShmUnmap = xShmUnmap;
    g_methods.xFetch = xFetch;
    g_methods.xUnfetch = xUnfetch;

    std::memset(&g_journalMethods, 0, sizeof g_journalMethods);
    g_journalMethods.iVersion = 1;
    g_journalMethods.xClose = jClose;
    g_journalMethods.xRead = jRead;
    g_journalMethods.xWrite = jWrite;
    g_journalMethods.xTruncate = jTruncate;
    g_journalMethods.xSync = jSync;
    g_journalMethods.xFileSize = jFileSize;
    g_journalMethods.xLock = jLock;
    g_journalMethods.xUnlock = jUnlock;
    g_journalMethods.xCheckReservedLock = jCheckReservedLock;
    g_journalMethods.xFileControl = jFileControl;
    g_journalMethods.xSectorSize = jSectorSize;
    g_journalMethods.xDeviceCharacteristics = jDeviceCharacteristics;

    std::memset(&g_vfs, 0, sizeof g_vfs);
    g_vfs.iVersion = 2;
    g_vfs.szOsFile = int(sizeof(WrappedFile)) + g_real->szOsFile;
    g_vfs.mxPathname = g_real->mxPathname;
    g_vfs.zName = "kalvix-jet";
    g_vfs.xOpen = xOpen;
    g_vfs.xDelete = xDelete;
    g_vfs.xAccess = xAccess;
    g_vfs.xFullPathname = xFullPathname;
    g_vfs.xDlOpen = xDlOpen;
    g_vfs.xDlError = xDlError;
    g_vfs.xDlSym = xDlSym;
    g_vfs.xDlClose = xDlClose;
    g_vfs.xRandomness = xRandomness;
    g_vfs.xSleep = xSleep;
    g_vfs.xCurrentTime = xCurrentTime;
    g_vfs.xGetLastError = xGetLastError;
    g_vfs.xCurrentTimeInt64 = xCurrentTimeInt64;
    sqlite3_vfs_register(&g_vfs, 0);

    g_asItLies = g_vfs;
    g_asItLies.zName = "kalvix-jet-as-it-lies";
    g_asItLies.xOpen = xOpenAsItLies;
    g_asItLies.xAccess = xAccessAsItLies;
    sqlite3_vfs_register(&g_asItLies, 0);
}

} // namespace

quint64 readFailures() { return g_readFailures; }
int lastOpenError() { return g_lastOpenError; }

static std::once_flag g_registered;

const char* fileLayerName()
{
    std::call_once(g_registered, registerVfs);
    return "kalvix-jet";
}

const char* fileLayerAsItLiesName()
{
    std::call_once(g_registered, registerVfs);
    return "kalvix-jet-as-it-lies";
}

void approveJournal(const struct stat& st, int copyFd)
{
    struct stat copy {};
    const int own = ::fstat(copyFd, &copy) == 0 ? ::fcntl(copyFd, F_DUPFD_CLOEXEC, 0) : -1;
    if (own < 0)
        return;
    std::lock_guard<std::mutex> guard(approvalMutex());
    approvals().push_back({FileId{st.st_dev, st.st_ino}, own, qint64(copy.st_size), false});
}

void pinMadeFile(const QString& path, int fd)
{
    fileLayerName();
    const std::string full = QFile::encodeName(path).toStdString();
    std::lock_guard<std::mutex> guard(g_pinnedMutex);
    if (const auto it = pinnedFiles().find(full); it != pinnedFiles().end())
        ::close(it->second);
    pinnedFiles()[full] = fd;
}

void unpinMadeFile(const QString& path)
{
    fileLayerName();
    const int fd = takePinned(QFile::encodeName(path).constData());
    if (fd >= 0)
        ::close(fd);
}

bool withdrawJournal(const struct stat& st)
{
    std::lock_guard<std::mutex> guard(approvalMutex());
    auto& a = approvals();
    const auto it = std::find_if(a.begin(), a.end(), [&](const Approval& x) { return x.id == FileId{st.st_dev, st.st_ino}; });
    if (it == a.end())
        return false;
    const bool given = it->given;
    ::close(it->copyFd);
    a.erase(it);
    return given;
}

bool journalGiven(const struct stat& st)
{
    std::lock_guard<std::mutex> guard(approvalMutex());
    for (const Approval& a : approvals())
        if (a.id == FileId{st.st_dev, st.st_ino})
            return a.given;
    return false;
}

int writeJournalMark(const QString& journalPath, const QByteArray& header, const QByteArray& stamp, bool durable,
                     const QByteArray& digest, qint64 extent)
{
    const QByteArray database = databaseOfJournal(QFile::encodeName(journalPath));
    if (database.isEmpty() || header.size() < kJournalHeaderSize)
        return EINVAL;
    const QString databaseFile = QFile::decodeName(database);
    const QByteArray text = journalMarkText(databaseFile, header, stamp, digest, extent);
    const int fd = ::open(QFile::encodeName(journalMarkPathOf(databaseFile)).constData(),
                          O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno == ELOOP || errno == ENXIO || errno == EISDIR ? ENOTSUP : errno;
    struct stat st {};
    int err = ::fstat(fd, &st) != 0 ? errno : !S_ISREG(st.st_mode) ? ENOTSUP : 0;
    struct stat db {};
    if (!err && ::lstat(database.constData(), &db) == 0 && S_ISREG(db.st_mode))
        takeModesOf(fd, db);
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

} // namespace kalvix::jet::detail
