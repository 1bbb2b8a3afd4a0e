// Rollback journals, files of the layer's own: opened without following a link, made with the
// database's modes, never overwritten while they hold a journal the engine would play back, and
// sealed with the transaction that writes them (see jet_file_layer.h).
#include "platform/jet/jet_file_layer_parts.h"

#include "platform/jet/jet_faults.h"
#include "platform/jet/jet_journal_format.h"
#include "platform/jet/jet_side_files.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace kalvix::jet::detail::layer {

namespace {

sqlite3_io_methods g_journalMethods;

std::mutex g_ownMutex;
std::vector<FileId>& ownJournals()
{
    static std::vector<FileId> own;
    return own;
}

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

int jRead(sqlite3_file* f, void* b, int n, sqlite3_int64 o)
{
    auto* w = reinterpret_cast<WrappedFile*>(f);
    auto* out = static_cast<char*>(b);
    const qint64 got = readFully(w->fd, out, n, o);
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
        std::lock_guard<std::mutex> guard(openMutex());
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
    // The journal's extent as its transaction wrote it: a file reused with older bytes beyond is
    // judged up to here.
    w->writtenEnd = std::max<qint64>(w->writtenEnd, o + n);
    return SQLITE_OK;
}

int jTruncate(sqlite3_file* f, sqlite3_int64 s)
{
    auto* w = reinterpret_cast<WrappedFile*>(f);
    if (::ftruncate(w->fd, off_t(s)) != 0)
        return SQLITE_IOERR_TRUNCATE;
    w->writtenEnd = std::min<qint64>(w->writtenEnd, s);
    return SQLITE_OK;
}

int jSync(sqlite3_file* f, int flags)
{
    auto* w = reinterpret_cast<WrappedFile*>(f);
    if (!w->marked || (w->hasDigestKey && w->writtenEnd != w->markedExtent)) {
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

// A journal handed to the engine, open at fd.
int opened(WrappedFile* w, int fd, const char* name, bool create, bool readOnly, int flags, int* outFlags)
{
    (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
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

} // namespace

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

void noteOwnJournal(const struct stat& st)
{
    std::lock_guard<std::mutex> guard(g_ownMutex);
    const FileId id = FileId::of(st);
    if (std::find(ownJournals().begin(), ownJournals().end(), id) == ownJournals().end())
        ownJournals().push_back(id);
}

bool isOwnJournal(const struct stat& st)
{
    std::lock_guard<std::mutex> guard(g_ownMutex);
    const FileId id = FileId::of(st);
    return std::find(ownJournals().begin(), ownJournals().end(), id) != ownJournals().end();
}

void forgetOwnJournal(const struct stat& st)
{
    std::lock_guard<std::mutex> guard(g_ownMutex);
    auto& own = ownJournals();
    own.erase(std::remove(own.begin(), own.end(), FileId::of(st)), own.end());
}

bool holdsPlayableJournal(int fd, const struct stat& st)
{
    QByteArray header(kJournalHeaderSize, '\0');
    const ssize_t n = ::pread(fd, header.data(), size_t(header.size()), 0);
    header.truncate(n < 0 ? 0 : int(n));
    return n < 0 || journalPlayable(header, st.st_size);
}

namespace {

// The journal at fd begins with a header the engine never made valid (see headerNeverMadeValid).
bool startsNeverMadeValid(int fd)
{
    QByteArray start(12, '\0');
    const qint64 n = readFully(fd, start.data(), start.size(), 0);
    return n >= 0 && headerNeverMadeValid(start.left(int(n)));
}

// The journal of the database at database is refused at its open: a file another user put at its
// name (or one with a second name), named for the error the engine's open is told as.
int refusedAt(const QByteArray& name, const SideFileOpen& found)
{
    if (found.found == SideFileOpen::Found::Refused) {
        noteSideFileTaken(QFile::decodeName(name), found.st);
        setLastOpenError(kSideFileTaken);
    } else {
        setLastOpenError(found.found == SideFileOpen::Found::NotAFile ? ELOOP : found.err);
    }
    return SQLITE_CANTOPEN;
}

} // namespace

// A playback reads the bytes judged, whatever stands at the journal's path now (it may be gone,
// cut off or replaced by another program); no other journal is opened for a playback. A new
// transaction's journal is made exclusively: a leftover of this user's own is taken only where
// it holds nothing the file may need.
int openJournal(WrappedFile* w, const char* name, int flags, int* outFlags)
{
    const bool create = flags & SQLITE_OPEN_CREATE;
    const QByteArray database = databaseOfJournal(QByteArray(name));
    if (!create) {
        if (const int judged = approvedCopyFor(database.toStdString()); judged >= 0)
            return opened(w, judged, name, false, flags & SQLITE_OPEN_READONLY, flags, outFlags);
        // The engine looks at a journal's first byte, read-only, to learn whether it is one to
        // play back at all: that look may be had.
        if (flags & SQLITE_OPEN_READONLY) {
            const int fd = ::open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            struct stat st {};
            if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
                return opened(w, fd, name, false, true, flags, outFlags);
            setLastOpenError(fd < 0 ? errno : ELOOP);
            if (fd >= 0)
                ::close(fd);
            return SQLITE_CANTOPEN;
        }
        // A journal that appeared after the judgement, or one the judgement let stand: never
        // the engine's to play, nor to remove once it found nothing to play in it.
        setLastOpenError(EEXIST);
        return SQLITE_CANTOPEN;
    }
    // The modes of the database file itself, as its writer's descriptor shows them: never of
    // what stands at its name now.
    struct stat db {};
    {
        std::lock_guard<std::mutex> guard(openMutex());
        const WrappedFile* writer = writerOf(database.toStdString());
        if (!writer || writer->ownFd < 0 || ::fstat(writer->ownFd, &db) != 0)
            db = {};
    }
    const mode_t mode = db.st_ino != 0 ? mode_t(db.st_mode & 0777) : 0644;
    // The superuser makes journals in the data file's owner's name.
    const uid_t self = ::geteuid();
    const auto own = [&](const struct stat& st) { return st.st_uid == self || (self == 0 && db.st_ino != 0 && st.st_uid == db.st_uid); };
    faults::detail::journalMaking(QFile::decodeName(QByteArray(name)));
    const SideFileOpen found = openSideFile(QByteArray(name), O_RDWR, mode, own);
    if (found.fd < 0)
        return refusedAt(QByteArray(name), found);
    const int fd = found.fd;
    // A leftover of this user's: one a transaction made valid (a journal the engine would play
    // back, or one whose header was damaged since) waits for its judgement, and is not written over.
    if (found.found == SideFileOpen::Found::Taken && (holdsPlayableJournal(fd, found.st) || !startsNeverMadeValid(fd))) {
        ::close(fd);
        setLastOpenError(EEXIST);
        return SQLITE_CANTOPEN;
    }
    if (found.st.st_size == 0)
        takeModesOf(fd, db);
    // Only a journal the engine makes is its own to remove.
    noteOwnJournal(found.st);
    return opened(w, fd, name, true, false, flags, outFlags);
}

void registerJournalMethods()
{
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
}

} // namespace kalvix::jet::detail::layer
