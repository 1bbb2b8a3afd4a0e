#include "platform/jet/jet_fault_vfs.h"

#include "platform/jet/jet_journal.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace kalvix::jet::faults {

namespace {
std::atomic<qint64> g_budget{-1};
std::atomic<bool> g_folderSyncFails{false};
}

void setWriteBudget(qint64 bytes) { g_budget = bytes < 0 ? -1 : bytes; }
qint64 writeBudget() { return g_budget; }
void setFolderFlushFails(bool fails) { g_folderSyncFails = fails; }

namespace {
std::atomic<bool> g_hasWriteHook{false};
DatabaseWriteHook& writeHook()
{
    static DatabaseWriteHook hook;
    return hook;
}
} // namespace

void setDatabaseWriteHook(DatabaseWriteHook hook)
{
    g_hasWriteHook = false;
    writeHook() = std::move(hook);
    g_hasWriteHook = bool(writeHook());
}

namespace {
std::atomic<bool> g_hasReadFault{false};
std::mutex g_readFaultMutex;
int g_readsBeforeFault = 0;
QByteArray& readFaultPath()
{
    static QByteArray path;
    return path;
}
} // namespace

void setReadFailsFor(const QString& path, int afterReads)
{
    std::lock_guard<std::mutex> guard(g_readFaultMutex);
    readFaultPath() = QFile::encodeName(path);
    g_readsBeforeFault = afterReads;
    g_hasReadFault = !path.isEmpty();
}

namespace detail {
bool readFails(const char* path)
{
    if (!g_hasReadFault || !path)
        return false;
    std::lock_guard<std::mutex> guard(g_readFaultMutex);
    if (readFaultPath() != path)
        return false;
    return g_readsBeforeFault-- <= 0;
}

void databaseWritten(const char* path, qint64 offset)
{
    if (g_hasWriteHook && path)
        writeHook()(QFile::decodeName(path), offset);
}
} // namespace detail
bool folderFlushFails() { return g_folderSyncFails; }

} // namespace kalvix::jet::faults

namespace kalvix::jet::faults::detail {
void databaseWritten(const char* path, qint64 offset);
bool readFails(const char* path);
}

namespace kalvix::jet::detail {

namespace {

// Every file of the layer is opened through this wrapper. The main database files are the
// engine's own files, wrapped; rollback journals are files of the wrapper's own (descriptor
// opened without following a link), so that a journal is never read or written through a link
// and never played back unless it is the very file the layer judged (see jet_journal.h).
struct WrappedFile {
    sqlite3_file base;
    sqlite3_file* real;        // the engine's file, for everything but journals
    char* path;                // the database's path, for a main database file
    char* journalPath;         // set for a rollback journal: its marker is kept beside it
    int fd;                    // the journal's own descriptor
    bool marked;
    bool syncFolder;           // a journal this open created: its folder entry is flushed once
};

sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs;
sqlite3_io_methods g_methods;
sqlite3_io_methods g_journalMethods;

sqlite3_file* realOf(sqlite3_file* f) { return reinterpret_cast<WrappedFile*>(f)->real; }

// The main database files open in this process, by path: the marker records the first page of
// the database a journal belongs to, read through one of them (another descriptor of the file,
// once closed, would drop the process's locks on it).
std::mutex g_openMutex;
std::unordered_multimap<std::string, WrappedFile*>& openDatabases()
{
    static std::unordered_multimap<std::string, WrappedFile*> open;
    return open;
}

QByteArray firstPageStamp(const std::string& databasePath)
{
    std::lock_guard<std::mutex> guard(g_openMutex);
    const auto it = openDatabases().find(databasePath);
    if (it == openDatabases().end())
        return {};
    sqlite3_file* real = it->second->real;
    QByteArray bytes(jet::detail::kFirstPageStampReach, '\0');
    const int rc = real->pMethods->xRead(real, bytes.data(), int(bytes.size()), 0);
    return rc == SQLITE_OK ? jet::detail::firstPageStamp(bytes) : QByteArray();
}

// True when a write of n bytes may go ahead; uses up the budget.
bool takeBudget(qint64 n)
{
    qint64 left = faults::g_budget.load();
    while (left >= 0) {
        if (left < n) {
            faults::g_budget = 0;
            return false;
        }
        if (faults::g_budget.compare_exchange_weak(left, left - n))
            return true;
    }
    return true;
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
    sqlite3_file* r = realOf(f);
    const int rc = r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
    std::free(w->path);
    w->path = nullptr;
    f->pMethods = nullptr;
    return rc;
}
std::atomic<quint64> g_readFailures{0};

int xRead(sqlite3_file* f, void* b, int n, sqlite3_int64 o)
{
    const int rc = faults::detail::readFails(reinterpret_cast<WrappedFile*>(f)->path) ? SQLITE_IOERR_READ
                                                                                     : realOf(f)->pMethods->xRead(realOf(f), b, n, o);
    if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ)
        ++g_readFailures;
    return rc;
}

// The errors of a failed system call as the engine reports them.
int ioError(int err, int ioerr) { return err == ENOSPC || err == EDQUOT ? SQLITE_FULL : ioerr; }

// ---- rollback journals -----------------------------------------------------------------

int jClose(sqlite3_file* f)
{
    auto* w = reinterpret_cast<WrappedFile*>(f);
    const int rc = w->fd >= 0 && ::close(w->fd) != 0 ? SQLITE_IOERR_CLOSE : SQLITE_OK;
    w->fd = -1;
    std::free(w->journalPath);
    w->journalPath = nullptr;
    f->pMethods = nullptr;
    return rc;
}

int jRead(sqlite3_file* f, void* b, int n, sqlite3_int64 o)
{
    auto* w = reinterpret_cast<WrappedFile*>(f);
    auto* out = static_cast<char*>(b);
    int got = 0;
    while (got < n) {
        const ssize_t r = ::pread(w->fd, out + got, size_t(n - got), o + got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return SQLITE_IOERR_READ;
        if (r == 0)
            break;
        got += int(r);
    }
    if (got < n) {
        std::memset(out + got, 0, size_t(n - got));
        return SQLITE_IOERR_SHORT_READ;
    }
    return SQLITE_OK;
}

// The journal's marker is written before the journal can be played back: at the journal's
// first flush, and flushed itself (the journal's first flush then flushes the folder, which
// covers the marker's entry too); or, where journals are never flushed (scratch copies, whose
// header is valid from its first write), before that header is written. It names the
// database's first page as it stands then: until the transaction writes page 1, nothing else
// changes it.
int markJournal(WrappedFile* w, const void* headerWrite, int n)
{
    constexpr int kHeader = 28;
    QByteArray header(kHeader, '\0');
    const int rc = jRead(&w->base, header.data(), kHeader, 0);
    if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ)
        return rc;
    // The bytes about to be written count, not the ones they replace.
    if (headerWrite)
        std::memcpy(header.data(), headerWrite, size_t(std::min(n, kHeader)));
    const QByteArray journal(w->journalPath);
    const QByteArray stamp = firstPageStamp(journal.chopped(int(std::strlen("-journal"))).toStdString());
    const int err = jet::detail::writeJournalMark(QFile::decodeName(journal), header, stamp, headerWrite == nullptr);
    if (err)
        return ioError(err, headerWrite ? SQLITE_IOERR_WRITE : SQLITE_IOERR_FSYNC);
    w->marked = true;
    return SQLITE_OK;
}

int jWrite(sqlite3_file* f, const void* b, int n, sqlite3_int64 o)
{
    if (!takeBudget(n))
        return SQLITE_FULL;
    auto* w = reinterpret_cast<WrappedFile*>(f);
    if (!w->marked && o == 0 && n >= 8 && jet::detail::hasJournalMagic(QByteArray::fromRawData(static_cast<const char*>(b), 8))) {
        const int rc = markJournal(w, b, n);
        if (rc != SQLITE_OK)
            return rc;
    }
    const auto* in = static_cast<const char*>(b);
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
    if (!w->marked) {
        const int rc = markJournal(w, nullptr, 0);
        if (rc != SQLITE_OK)
            return rc;
    }
    const int rc = (flags & SQLITE_SYNC_DATAONLY) ? ::fdatasync(w->fd) : ::fsync(w->fd);
    if (rc != 0)
        return ioError(errno, SQLITE_IOERR_FSYNC);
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
// would play back is opened only when it is the very file the layer judged and approved.
int openJournal(WrappedFile* w, const char* name, int flags, int* outFlags)
{
    const bool create = flags & SQLITE_OPEN_CREATE;
    int mode = 0644;
    const QByteArray database = QByteArray(name).chopped(int(std::strlen("-journal")));
    struct stat db {};
    if (::stat(database.constData(), &db) == 0)
        mode = int(db.st_mode & 0777);
    int openFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (create ? O_CREAT : 0);
    int fd = ::open(name, openFlags | ((flags & SQLITE_OPEN_READONLY) ? O_RDONLY : O_RDWR), mode);
    bool readOnly = flags & SQLITE_OPEN_READONLY;
    if (fd < 0 && !create && !readOnly && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        fd = ::open(name, openFlags | O_RDONLY);
        readOnly = fd >= 0;
    }
    if (fd < 0)
        return SQLITE_CANTOPEN;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // A journal brought by a copy must not be played back before it was judged.
    if (ok && !create) {
        QByteArray header(28, '\0');
        const ssize_t n = ::pread(fd, header.data(), size_t(header.size()), 0);
        header.truncate(n < 0 ? 0 : int(n));
        if (n < 0 || jet::detail::journalPlayable(header, st.st_size))
            ok = jet::detail::journalApproved(st);
    }
    if (!ok) {
        ::close(fd);
        return SQLITE_CANTOPEN;
    }
    // Created by the engine as root: owned like the database, as the engine's own files are.
    // Should that fail, the journal stays root's: it is removed with the transaction anyway.
    if (create && ::geteuid() == 0 && db.st_ino != 0 && (st.st_uid != db.st_uid || st.st_gid != db.st_gid))
        (void)!::fchown(fd, db.st_uid, db.st_gid);
    (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    w->fd = fd;
    w->journalPath = strdup(name);
    // A journal opened to be rolled back is the one the marker already names.
    w->marked = !create;
    w->syncFolder = create;
    if (outFlags)
        *outFlags = readOnly ? (flags & ~SQLITE_OPEN_READWRITE) | SQLITE_OPEN_READONLY : flags;
    w->base.pMethods = &g_journalMethods;
    return SQLITE_OK;
}

// ---- main database files and the rest ------------------------------------------------------

int xWrite(sqlite3_file* f, const void* b, int n, sqlite3_int64 o)
{
    if (!takeBudget(n))
        return SQLITE_FULL;
    faults::detail::databaseWritten(reinterpret_cast<WrappedFile*>(f)->path, o);
    return realOf(f)->pMethods->xWrite(realOf(f), b, n, o);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 s) { return realOf(f)->pMethods->xTruncate(realOf(f), s); }
int xSync(sqlite3_file* f, int fl) { return realOf(f)->pMethods->xSync(realOf(f), fl); }
int xFileSize(sqlite3_file* f, sqlite3_int64* s) { return realOf(f)->pMethods->xFileSize(realOf(f), s); }
int xLock(sqlite3_file* f, int l) { return realOf(f)->pMethods->xLock(realOf(f), l); }
int xUnlock(sqlite3_file* f, int l) { return realOf(f)->pMethods->xUnlock(realOf(f), l); }
int xCheckReservedLock(sqlite3_file* f, int* o) { return realOf(f)->pMethods->xCheckReservedLock(realOf(f), o); }
int xFileControl(sqlite3_file* f, int op, void* a) { return realOf(f)->pMethods->xFileControl(realOf(f), op, a); }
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

int xOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags)
{
    auto* w = reinterpret_cast<WrappedFile*>(f);
    w->real = reinterpret_cast<sqlite3_file*>(w + 1);
    w->path = nullptr;
    w->journalPath = nullptr;
    w->fd = -1;
    w->marked = false;
    w->syncFolder = false;
    f->pMethods = nullptr;
    std::memset(w->real, 0, size_t(g_real->szOsFile));
    // A journal is read or written only where a regular file (or nothing) stands: never
    // through a link, into a folder, or by waiting on a FIFO.
    if (name && (flags & SQLITE_OPEN_MAIN_JOURNAL))
        return openJournal(w, name, flags, outFlags);
    const int rc = g_real->xOpen(g_real, name, w->real, flags, outFlags);
    f->pMethods = w->real->pMethods ? &g_methods : nullptr;
    if (rc == SQLITE_OK && name && (flags & SQLITE_OPEN_MAIN_DB)) {
        w->path = strdup(name);
        std::lock_guard<std::mutex> guard(g_openMutex);
        openDatabases().emplace(name, w);
    }
    return rc;
}

// The journal's removal is the commit: its marker goes with it. A failed flush of the folder
// afterwards still reports the error (the removal may not survive a power cut).
int xDelete(sqlite3_vfs*, const char* n, int s)
{
    const bool journal = n && QByteArray(n).endsWith("-journal");
    const bool failFlush = s && faults::folderFlushFails();
    const int rc = g_real->xDelete(g_real, n, failFlush ? 0 : s);
    if (journal && rc == SQLITE_OK)
        jet::detail::removeJournalMark(QFile::decodeName(n));
    return rc == SQLITE_OK && failFlush ? SQLITE_IOERR_DIR_FSYNC : rc;
}
int xAccess(sqlite3_vfs*, const char* n, int f, int* o) { return g_real->xAccess(g_real, n, f, o); }
int xFullPathname(sqlite3_vfs*, const char* n, int s, char* o) { return g_real->xFullPathname(g_real, n, s, o); }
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
}

} // namespace

quint64 readFailures() { return g_readFailures; }

const char* faultVfsName()
{
    static std::once_flag once;
    std::call_once(once, registerVfs);
    return "kalvix-jet";
}

} // namespace kalvix::jet::detail
