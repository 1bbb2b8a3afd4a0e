// The wrapper itself: its registration, its open and removal of files, and the engine's database
// files, whose page 1 is written first and put back last (see jet_file_layer.h).
#include "platform/jet/jet_file_layer_parts.h"

#include "platform/jet/jet_faults.h"
#include "platform/jet/jet_journal_format.h"
#include "platform/jet/jet_side_files.h"

#include <QFile>

#include <openssl/crypto.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <utility>
#include <vector>
#include <unistd.h>

namespace kalvix::jet::detail {

namespace layer {

namespace {

sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs;
sqlite3_io_methods g_methods;
std::atomic<quint64> g_readFailures{0};
std::atomic<quint64> g_readsOutOfTime{0};
thread_local int g_lastOpenError = 0;
thread_local Error g_lastSideFileTaken;

sqlite3_file* realOf(sqlite3_file* f) { return reinterpret_cast<WrappedFile*>(f)->real; }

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

// Descriptors of database files the layer opened, waiting to be closed until no connection of
// this process holds a lock on their file (openMutex() held).
std::vector<std::pair<int, FileId>>& closingDescriptors()
{
    static std::vector<std::pair<int, FileId>> closing;
    return closing;
}

bool lockedByAConnection(const FileId& file)
{
    for (const auto& [name, w] : openDatabases())
        if (w->ownFd >= 0 && w->file == file && (w->lockLevel > SQLITE_LOCK_NONE || w->locking))
            return true;
    return false;
}

// Closes the descriptors whose file no connection holds a lock on any more (openMutex() held).
void closeUnlockedDescriptors()
{
    auto& closing = closingDescriptors();
    for (auto it = closing.begin(); it != closing.end();) {
        if (lockedByAConnection(it->second)) {
            ++it;
            continue;
        }
        ::close(it->first);
        it = closing.erase(it);
    }
}

int xClose(sqlite3_file* f)
{
    auto* w = reinterpret_cast<WrappedFile*>(f);
    if (w->path) {
        std::lock_guard<std::mutex> guard(openMutex());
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
    if (w->ownFd >= 0)
        closeDatabaseDescriptor(w->ownFd, w->file);
    w->ownFd = -1;
    std::free(w->ownPath);
    w->ownPath = nullptr;
    std::free(w->path);
    w->path = nullptr;
    forgetSeal(w);
    f->pMethods = nullptr;
    return rc;
}

int xRead(sqlite3_file* f, void* b, int n, sqlite3_int64 o)
{
    auto* w = reinterpret_cast<WrappedFile*>(f);
    const bool outOfTime = w->readsUntil != 0 && steadyMs() >= w->readsUntil;
    if (outOfTime)
        noteReadOutOfTime();
    const bool fails = faults::detail::readFails(w->path) || outOfTime;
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

// The connection counts as holding a lock from before the engine takes it: a descriptor of the
// file that another thread closes meanwhile (its open or close of the same file) waits until the
// lock is let go, since closing it would drop the lock the engine believes it holds.
int xLock(sqlite3_file* f, int l)
{
    auto* w = reinterpret_cast<WrappedFile*>(f);
    {
        std::lock_guard<std::mutex> guard(openMutex());
        w->locking = true;
    }
    const int rc = realOf(f)->pMethods->xLock(realOf(f), l);
    std::lock_guard<std::mutex> guard(openMutex());
    w->locking = false;
    if (rc == SQLITE_OK)
        w->lockLevel = std::max(w->lockLevel, l);
    // A lock not taken after all lets go what waited for it.
    if (w->lockLevel == SQLITE_LOCK_NONE && !closingDescriptors().empty())
        closeUnlockedDescriptors();
    return rc;
}

int xUnlock(sqlite3_file* f, int l)
{
    auto* w = reinterpret_cast<WrappedFile*>(f);
    // The transaction or playback ended: what it held back, flagged or sealed ends with it.
    if (l < SQLITE_LOCK_RESERVED)
        dropHeldPage1(w);
    const int rc = realOf(f)->pMethods->xUnlock(realOf(f), l);
    std::lock_guard<std::mutex> guard(openMutex());
    w->lockLevel = std::min(w->lockLevel, l);
    if (l < SQLITE_LOCK_RESERVED) {
        forgetSeal(w);
        w->journalSynced = false;
    }
    if (l == SQLITE_LOCK_NONE && !closingDescriptors().empty())
        closeUnlockedDescriptors();
    return rc;
}

int xFileControl(sqlite3_file* f, int op, void* a)
{
    auto* w = reinterpret_cast<WrappedFile*>(f);
    if (op == kSealFileControl) {
        std::lock_guard<std::mutex> guard(openMutex());
        forgetSeal(w);
        if (!a)
            return SQLITE_OK;
        std::memcpy(w->seal, a, sizeof w->seal);
        std::memcpy(w->digestKey, static_cast<const char*>(a) + sizeof w->seal, sizeof w->digestKey);
        w->hasSeal = true;
        w->hasDigestKey = true;
        return SQLITE_OK;
    }
    if (op == kHeldFileControl) {
        if (!w->ownPath)
            return SQLITE_NOTFOUND;
        return ::fstat(w->ownFd, static_cast<struct stat*>(a)) == 0 ? SQLITE_OK : SQLITE_IOERR_FSTAT;
    }
    // The engine's own answer would look at the descriptor's path it was given, which always
    // leads to the file: the name is what may have moved.
    if (op == SQLITE_FCNTL_HAS_MOVED && w->ownPath) {
        *static_cast<int*>(a) = nameMoved(w) ? 1 : 0;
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

int xOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* outFlags)
{
    return openWrapped(vfs, name, f, flags, outFlags);
}

// The journal's removal is the commit, or the end of a playback: its marker goes with it. The
// engine removes only a journal it wrote or played back itself: another one (left beside a file
// it finds empty, as after a damaged file was moved away, or put where the journal played back
// lay) may be another file's only way back. A failed flush of the folder afterwards still
// reports the error (the removal may not survive a power cut).
int xDelete(sqlite3_vfs*, const char* n, int s)
{
    const bool journal = n && QByteArray(n).endsWith(kJournalSuffix);
    const QByteArray database = journal ? databaseOfJournal(QByteArray(n)) : QByteArray();
    struct stat st {};
    const bool standing = journal && ::lstat(n, &st) == 0;
    if (!standing)
        st = {};
    bool removeStanding = standing;
    std::optional<FileId> judgedMarker;
    const bool playedCopy = journal && endApprovedPlayback(database.toStdString(), st, removeStanding, judgedMarker);
    // Only the marker judged with the journal played back, or the one this process wrote for its
    // own journal, goes with it.
    const auto removeItsMarker = [&] {
        removeMarker(database.toStdString(), QFile::encodeName(journalMarkPathOf(QFile::decodeName(database))), judgedMarker);
    };
    if (playedCopy && !removeStanding) {
        // The journal played back (from the bytes judged) is gone, or another file stands at its
        // name: that one is left for the next open to judge.
        removeItsMarker();
        return SQLITE_OK;
    }
    if (!playedCopy && standing && !isOwnJournal(st)) {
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
        removeItsMarker();
    }
    return rc == SQLITE_OK && failFlush ? SQLITE_IOERR_DIR_FSYNC : rc;
}

// The journal approved for playback is there for the engine while its playback has not ended,
// even where another program removed its file meanwhile: the engine plays the bytes judged.
int xAccess(sqlite3_vfs* vfs, const char* n, int f, int* o) { return accessWrapped(vfs, n, f, o); }

// A main database is opened by its own name, never through a link standing for it (see
// openMainDatabase): the journal judged beside that name is then the journal the engine finds
// beside it.
int xFullPathname(sqlite3_vfs*, const char* n, int s, char* o)
{
    const std::string full = fullNameOf(n);
    if (full.size() + 1 > size_t(s))
        return SQLITE_CANTOPEN;
    std::memcpy(o, full.c_str(), full.size() + 1);
    return SQLITE_OK;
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
    registerJournalMethods();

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
    registerAsItLies(g_vfs);
}

std::once_flag g_registered;

} // namespace

QByteArray databaseOfJournal(const QByteArray& journalPath)
{
    const int n = int(std::strlen(kJournalSuffix));
    return journalPath.endsWith(kJournalSuffix) ? journalPath.chopped(n) : QByteArray();
}

sqlite3_vfs* realLayer() { return g_real; }

void forgetSeal(WrappedFile* w)
{
    w->hasSeal = false;
    w->hasDigestKey = false;
    OPENSSL_cleanse(w->seal, sizeof w->seal);
    OPENSSL_cleanse(w->digestKey, sizeof w->digestKey);
}

std::mutex& openMutex()
{
    static std::mutex m;
    return m;
}

std::unordered_multimap<std::string, WrappedFile*>& openDatabases()
{
    static std::unordered_multimap<std::string, WrappedFile*> open;
    return open;
}

WrappedFile* writerOf(const std::string& databasePath)
{
    auto [from, to] = openDatabases().equal_range(databasePath);
    for (auto it = from; it != to; ++it)
        if (it->second->lockLevel >= SQLITE_LOCK_RESERVED)
            return it->second;
    return nullptr;
}

void flagWriterOf(WrappedFile* journal, bool WrappedFile::*flag)
{
    std::lock_guard<std::mutex> guard(openMutex());
    if (WrappedFile* writer = writerOf(databaseOfJournal(QByteArray(journal->journalPath)).toStdString()))
        writer->*flag = true;
}

int openWrapped(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags)
{
    auto* w = reinterpret_cast<WrappedFile*>(f);
    std::memset(w, 0, sizeof(WrappedFile));
    w->real = reinterpret_cast<sqlite3_file*>(w + 1);
    w->fd = -1;
    w->ownFd = -1;
    std::memset(w->real, 0, size_t(g_real->szOsFile));
    // A journal is read or written only where a regular file (or nothing) stands: never
    // through a link, into a folder, or by waiting on a FIFO.
    g_lastOpenError = 0;
    if (name && (flags & SQLITE_OPEN_MAIN_JOURNAL))
        return openJournal(w, name, flags, outFlags);
    // A database is written only as the file opened (or made), never through what is put at
    // its name.
    const bool mainDatabase = name && (flags & SQLITE_OPEN_MAIN_DB);
    const int rc = mainDatabase ? openMainDatabase(w, name, flags, outFlags) : g_real->xOpen(g_real, name, w->real, flags, outFlags);
    if (rc != SQLITE_OK && g_lastOpenError == 0)
        g_lastOpenError = errno;
    f->pMethods = w->real->pMethods ? &g_methods : nullptr;
    if (!f->pMethods && w->ownFd >= 0) {
        closeDatabaseDescriptor(w->ownFd, w->file);
        w->ownFd = -1;
        std::free(w->ownPath);
        w->ownPath = nullptr;
    }
    if (rc == SQLITE_OK && name && (flags & SQLITE_OPEN_MAIN_DB)) {
        w->path = strdup(name);
        std::lock_guard<std::mutex> guard(openMutex());
        openDatabases().emplace(name, w);
    }
    return rc;
}

int accessWrapped(sqlite3_vfs*, const char* n, int f, int* o)
{
    if (f == SQLITE_ACCESS_EXISTS && n && QByteArray(n).endsWith(kJournalSuffix)
        && approvedJournalPending(databaseOfJournal(QByteArray(n)).toStdString())) {
        *o = 1;
        return SQLITE_OK;
    }
    return g_real->xAccess(g_real, n, f, o);
}

void closeDatabaseDescriptor(int fd, const FileId& file)
{
    std::lock_guard<std::mutex> guard(openMutex());
    if (!lockedByAConnection(file)) {
        ::close(fd);
        return;
    }
    closingDescriptors().emplace_back(fd, file);
}

void setLastOpenError(int err) { g_lastOpenError = err; }

void noteSideFileTaken(const QString& path, const struct stat& st) { g_lastSideFileTaken = sideFileTakenError(path, st); }

qint64 steadyMs()
{
    struct timespec t {};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void noteReadOutOfTime() { ++g_readsOutOfTime; }

} // namespace layer

quint64 readFailures() { return layer::g_readFailures; }
quint64 readsOutOfTime() { return layer::g_readsOutOfTime; }
int lastOpenError() { return layer::g_lastOpenError; }
Error lastSideFileTaken() { return layer::g_lastSideFileTaken; }

const char* fileLayerName()
{
    std::call_once(layer::g_registered, layer::registerVfs);
    return "kalvix-jet";
}

const char* fileLayerAsItLiesName()
{
    fileLayerName();
    return "kalvix-jet-as-it-lies";
}

} // namespace kalvix::jet::detail
