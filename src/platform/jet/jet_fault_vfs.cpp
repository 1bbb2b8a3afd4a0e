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
#include <sys/stat.h>

namespace kalvix::jet::faults {

namespace {
std::atomic<qint64> g_budget{-1};
std::atomic<bool> g_folderSyncFails{false};
}

void setWriteBudget(qint64 bytes) { g_budget = bytes < 0 ? -1 : bytes; }
qint64 writeBudget() { return g_budget; }
void setFolderFlushFails(bool fails) { g_folderSyncFails = fails; }
bool folderFlushFails() { return g_folderSyncFails; }

} // namespace kalvix::jet::faults

namespace kalvix::jet::detail {

namespace {

struct WrappedFile {
    sqlite3_file base;
    sqlite3_file* real;
    char* journalPath;   // set for a rollback journal: its marker is kept beside it
    bool marked;
};

sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs;
sqlite3_io_methods g_methods;

sqlite3_file* realOf(sqlite3_file* f) { return reinterpret_cast<WrappedFile*>(f)->real; }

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
    sqlite3_file* r = realOf(f);
    const int rc = r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
    auto* w = reinterpret_cast<WrappedFile*>(f);
    std::free(w->journalPath);
    w->journalPath = nullptr;
    f->pMethods = nullptr;
    return rc;
}
int xRead(sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return realOf(f)->pMethods->xRead(realOf(f), b, n, o); }

// The journal's marker is written before the journal can be played back: at the journal's
// first flush, and flushed itself (the journal's first flush then flushes the folder, which
// covers the marker's entry too); or, where journals are never flushed (scratch copies, whose
// header is valid from its first write), before that header is written.
bool markJournal(WrappedFile* w, const void* headerWrite, int n)
{
    constexpr int kHeader = 28;
    QByteArray header(kHeader, '\0');
    const int rc = w->real->pMethods->xRead(w->real, header.data(), kHeader, 0);
    if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ)
        return false;
    // The bytes about to be written count, not the ones they replace.
    if (headerWrite)
        std::memcpy(header.data(), headerWrite, size_t(std::min(n, kHeader)));
    if (!jet::detail::writeJournalMark(QFile::decodeName(w->journalPath), header, headerWrite == nullptr))
        return false;
    w->marked = true;
    return true;
}

int xWrite(sqlite3_file* f, const void* b, int n, sqlite3_int64 o)
{
    if (!takeBudget(n))
        return SQLITE_FULL;
    auto* w = reinterpret_cast<WrappedFile*>(f);
    if (w->journalPath && !w->marked && o == 0 && n >= 8
        && jet::detail::hasJournalMagic(QByteArray::fromRawData(static_cast<const char*>(b), 8))
        && !markJournal(w, b, n))
        return SQLITE_IOERR_WRITE;
    return realOf(f)->pMethods->xWrite(realOf(f), b, n, o);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 s) { return realOf(f)->pMethods->xTruncate(realOf(f), s); }
int xSync(sqlite3_file* f, int fl)
{
    auto* w = reinterpret_cast<WrappedFile*>(f);
    if (w->journalPath && !w->marked && !markJournal(w, nullptr, 0))
        return SQLITE_IOERR_FSYNC;
    return realOf(f)->pMethods->xSync(realOf(f), fl);
}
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
    w->journalPath = nullptr;
    w->marked = false;
    f->pMethods = nullptr;
    std::memset(w->real, 0, size_t(g_real->szOsFile));
    const bool journal = name && (flags & SQLITE_OPEN_MAIN_JOURNAL);
    // A journal is read or written only where a regular file (or nothing) stands: never
    // through a link, into a folder, or by waiting on a FIFO.
    if (journal) {
        struct stat st {};
        if (::lstat(name, &st) == 0 && !S_ISREG(st.st_mode))
            return SQLITE_CANTOPEN;
    }
    const int rc = g_real->xOpen(g_real, name, w->real, flags, outFlags);
    f->pMethods = w->real->pMethods ? &g_methods : nullptr;
    if (rc == SQLITE_OK && journal)
        w->journalPath = strdup(name);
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

const char* faultVfsName()
{
    static std::once_flag once;
    std::call_once(once, registerVfs);
    return "kalvix-jet";
}

} // namespace kalvix::jet::detail
