#include "platform/jet/jet_journal.h"

#include "platform/file_identity.h"
#include "platform/file_modes.h"
#include "platform/jet/jet_faults.h"
#include "platform/jet/jet_file_layer.h"
#include "platform/jet/jet_file_lock.h"
#include "platform/jet/jet_journal_judge.h"
#include "platform/jet/jet_keys.h"
#include "platform/jet/jet_side_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/crypto.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvix::jet {

namespace {

using detail::EngineFile;
using detail::Judgement;
using detail::judgeOpenJournal;
using detail::kJournalHeaderSize;
using detail::SideFile;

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


bool removeSideFile(const QString& path) { return ::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT; }

// A marker left beside the file goes where it is a leftover of this user's own (the leftover
// rule, in every kind of folder): another user's stays for him, and one whose maker could not
// have written the file decides nothing anyway.
void removeOwnMark(const QString& databaseFile) { removeOwnLeftover(journalMarkPathOf(databaseFile)); }

// An error about the side file at path.
Error errorAt(ErrorKind kind, const QString& description, const QString& path)
{
    Error e = makeError(kind, description);
    e.path = path;
    return e;
}

Error journalInTheWayError(const QString& journal)
{
    return errorAt(ErrorKind::JournalInTheWay,
                   QStringLiteral("The rollback journal '%1' does not belong to the file's last save and could not be moved aside.")
                       .arg(journal),
                   journal);
}

// A journal that must not be applied, which could not be moved aside or removed: where it is
// another user's, which this user may not move (a folder with the sticky bit), that is what to say.
Error journalInTheWay(const QString& journal)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(journal).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid != ::geteuid()
        && ::geteuid() != 0)
        return sideFileTakenError(journal, st);
    return journalInTheWayError(journal);
}

Error journalUnreadableError(const QString& path)
{
    return errorAt(ErrorKind::JournalUnreadable, QStringLiteral("The rollback journal '%1' or its file could not be read.").arg(path),
                   path);
}

// The error of a journal or marker at path that could not be looked at or opened.
Error refusalAt(const JournalInspection& found)
{
    switch (found.state) {
    case JournalState::NoAccess: return journalNoAccessError(found.path);
    case JournalState::Unreadable: return journalUnreadableError(found.path);
    case JournalState::Foreign: return foreignJournalError(found.path, found.maker);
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
    removeOwnMark(databaseFile);
    if (h.tell)
        h.tell(databaseFile, JournalNotice::WithoutFile, moved);
    return true;
}

// A journal with an unfinished header beside no file is no file's: it goes (a new file made
// there would otherwise meet it).
bool removeWithoutFile(const QString& databaseFile, Error& error)
{
    const QString journal = journalPathOf(databaseFile);
    if (!removeSideFile(journal)) {
        error = journalInTheWay(journal);
        return false;
    }
    removeOwnMark(databaseFile);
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

} // namespace

Error foreignJournalError(const QString& journal, SideFileMaker maker)
{
    switch (maker) {
    case SideFileMaker::OwnerUnknown:
        return errorAt(ErrorKind::JournalOwnerUnknown,
                       QStringLiteral("'%1' was made by a user whose groups cannot be looked up: whether it is the file's "
                                      "own cannot be told, and nothing was decided.")
                           .arg(journal),
                       journal);
    case SideFileMaker::MoreLinks:
        return errorAt(ErrorKind::JournalLinked,
                       QStringLiteral("'%1' has a second name, through which it may be changed: it decides nothing.").arg(journal),
                       journal);
    case SideFileMaker::Writer:
    case SideFileMaker::OtherUser:
        break;
    }
    return errorAt(ErrorKind::JournalForeign,
                   QStringLiteral("'%1' was put beside the file by a user who may not write it: it was left as it is, and "
                                  "nothing can be saved while it stands there.")
                       .arg(journal),
                   journal);
}

Error foreignJournalFileDamagedError(const QString& journal, SideFileMaker maker)
{
    Error e = errorAt(ErrorKind::JournalForeignFileDamaged,
                      QStringLiteral("The file beside '%1' does not read as it lies, and that journal decides nothing: both "
                                     "were left as they are.")
                          .arg(journal),
                      journal);
    e.maker = maker;
    return e;
}

Error othersSaveError(const QString& journal)
{
    struct stat st {};
    const QString owner = ::lstat(QFile::encodeName(journal).constData(), &st) == 0 ? userNameOf(st.st_uid) : QString();
    return errorAt(ErrorKind::JournalOthersSave,
                   QStringLiteral("A save of %1 into the file beside '%2' was cut short; only a user who may remove that "
                                  "journal where it lies can undo it: it was left as it is.")
                       .arg(owner, journal),
                   journal);
}

Error journalNoAccessError(const QString& path)
{
    struct stat st {};
    const QString owner = ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? userNameOf(st.st_uid) : QString();
    return errorAt(ErrorKind::JournalNoAccess,
                   QStringLiteral("'%1' (owner: %2) may not be read by %3.").arg(path, owner, userNameOf(::geteuid())), path);
}

namespace {

JournalInspection inspectJournalFile(const QString& databaseFile, const QString& journal);

} // namespace

JournalInspection inspectJournal(const QString& databaseFile)
{
    const QString journal = journalPathOf(databaseFile);
    const QString mark = journalMarkPathOf(databaseFile);
    // Only a link, folder, device or FIFO is an obstacle: a path that cannot even be looked at (a
    // disk or share error) is a read error, which a later open may get past. One at the marker's
    // name decides nothing: the journal is judged as though no marker lay there.
    QString blockedMarker;
    for (const QString& side : {journal, mark}) {
        struct stat st {};
        if (::lstat(QFile::encodeName(side).constData(), &st) == 0) {
            if (S_ISREG(st.st_mode))
                continue;
            if (side == journal)
                return {JournalState::Obstacle, side};
            blockedMarker = side;
        } else if (errno != ENOENT && errno != ENOTDIR) {
            return {JournalState::Unreadable, side};
        }
    }
    JournalInspection found = inspectJournalFile(databaseFile, journal);
    found.blockedMarker = blockedMarker;
    return found;
}

namespace {

JournalInspection inspectJournalFile(const QString& databaseFile, const QString& journal)
{
    if (sidePathAt(journal) == SidePath::Absent)
        return {JournalState::None, {}};
    const SideFile file(journal);
    if (!file.isOpen()) {
        // Gone meanwhile (a commit ended), or replaced by something that is no file.
        if (file.absent() || sidePathAt(journal) == SidePath::Absent)
            return {JournalState::None, {}};
        if (file.refused())
            return {JournalState::NoAccess, journal};
        return {file.obstacle() ? JournalState::Obstacle : JournalState::Unreadable, journal};
    }
    // Who made it, by the descriptor its bytes are read through.
    if (const SideFileMaker maker = makerOf(file.stat(), databaseFile); maker != SideFileMaker::Writer)
        return {JournalState::Foreign, journal, false, maker};
    // A connection writing the journal holds the engine's lock on the file, whether or not it
    // took the file's lock of ours (a writer on another computer of a share that passes no
    // flock on, a lock file removed by a clean-up): its journal is no leftover.
    if (EngineFile(databaseFile).writerActive())
        return {JournalState::Live, {}};
    // The header alone tells: whatever its size, nothing more of it is read here.
    QByteArray header;
    if (!file.read(0, kJournalHeaderSize, header))
        return {JournalState::Playable, {}};
    if (!detail::journalPlayable(header, file.stat().st_size))
        return {JournalState::Inert, {}};
    return {JournalState::Playable, {}, detail::journalHeaderOf(header).originalPages == 0};
}

// Whether this user can finish the save cut short whose journal (judged: what its descriptor
// showed) lies beside the file held: write that file and the journal, and remove the journal where
// it lies (write and search its folder, which has no sticky bit, or leaves the journal's removal
// to this user: its owner, the folder's owner, or the superuser). What keeps it from it ("" where
// nothing does).
QString whatKeepsFromFinishing(const QString& databaseFile, const QString& journal, const struct stat& judged)
{
    const QByteArray held = detail::heldDescriptorPath(databaseFile);
    const bool fileWritable = held.isEmpty() ? writable(databaseFile)
                                             : ::faccessat(AT_FDCWD, held.constData(), W_OK, AT_EACCESS) == 0;
    if (!fileWritable)
        return databaseFile;
    if (!writable(journal))
        return journal;
    const QString folder = QFileInfo(databaseFile).absolutePath();
    struct stat dir {};
    if (!writable(folder, W_OK | X_OK) || ::stat(QFile::encodeName(folder).constData(), &dir) != 0)
        return folder;
    const uid_t me = ::geteuid();
    if ((dir.st_mode & S_ISVTX) && me != 0 && me != judged.st_uid && me != dir.st_uid)
        return journal;
    return QString();
}

} // namespace

JournalVerdict judgeJournal(const QString& databaseFile, const QByteArray& rawKey, const CheckAsItLies& check)
{
    return judgeOpenJournal(SideFile(journalPathOf(databaseFile)), databaseFile, rawKey, check).verdict;
}

JournalNotice noticeOf(JournalVerdict verdict)
{
    switch (verdict) {
    case JournalVerdict::LastTransaction: return JournalNotice::RolledBack;
    case JournalVerdict::OtherFile: return JournalNotice::OtherFile;
    case JournalVerdict::Unvouched: return JournalNotice::Unvouched;
    case JournalVerdict::AlreadyUndone: return JournalNotice::AlreadyUndone;
    default: return JournalNotice::EarlierSave;
    }
}

void setJournalHandler(JournalHandler h)
{
    std::lock_guard<std::mutex> guard(handlerMutex());
    handler() = std::move(h);
}

namespace {

// Another process's save holds the file's lock now (a lock file this thread does not hold, and
// cannot share). Nothing is made where no lock file stands, and nothing but a regular file is
// opened there (no save can run beside anything else).
bool heldByAnotherSave(const QString& databaseFile)
{
    if (FileLock::heldByThisThread(databaseFile) || sidePathAt(lockPathOf(databaseFile)) != SidePath::File)
        return false;
    const int fd = ::open(QFile::encodeName(lockPathOf(databaseFile)).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

} // namespace

bool markReadOnly(const QString& databaseFile, const fileModes::HeldFile& file)
{
    if (sidePathAt(journalPathOf(databaseFile)) != SidePath::Absent || heldByAnotherSave(databaseFile))
        return true;
    return file.change(0, S_IWUSR | S_IWGRP | S_IWOTH);
}

bool settleJournal(const QString& databaseFile, Error& error)
{
    error = {};
    const JournalInspection found = inspectJournal(databaseFile);
    // The marker of this save could not be made where something else stands.
    if (!found.blockedMarker.isEmpty() && found.state != JournalState::Obstacle && found.state != JournalState::Unreadable) {
        error = notAFileError(found.blockedMarker);
        return false;
    }
    switch (found.state) {
    case JournalState::Obstacle:
        error = notAFileError(found.path);
        return false;
    case JournalState::NoAccess:
    case JournalState::Unreadable:
    case JournalState::Foreign:
        error = refusalAt(found);
        return false;
    case JournalState::None:
        removeOwnMark(databaseFile);
        return true;
    case JournalState::Inert:
        if (sidePathAt(databaseFile) == SidePath::Absent)
            return removeWithoutFile(databaseFile, error);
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

// ---------------------------------------------------------------------------------------------
// JournalTrial

namespace {

std::atomic<quint64> g_journalLooks {0};

// The same file, unchanged as far as a look tells: its identity, size, times, modes, owner and
// links.
bool sameAsSeen(const struct stat& now, const struct stat& seen)
{
    return fileIdentity::sameFile(now, seen) && now.st_size == seen.st_size && now.st_mode == seen.st_mode
        && now.st_uid == seen.st_uid && now.st_gid == seen.st_gid && now.st_nlink == seen.st_nlink
        && now.st_mtim.tv_sec == seen.st_mtim.tv_sec && now.st_mtim.tv_nsec == seen.st_mtim.tv_nsec
        && now.st_ctim.tv_sec == seen.st_ctim.tv_sec && now.st_ctim.tv_nsec == seen.st_ctim.tv_nsec;
}

// What lies at path (native) now (nullopt where nothing does); false where that cannot be told.
bool lookAt(const QByteArray& path, std::optional<struct stat>& found)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) == 0)
        found = st;
    else if (errno == ENOENT || errno == ENOTDIR)
        found.reset();
    else
        return false;
    return true;
}

} // namespace

quint64 journalLooks() { return g_journalLooks.load(); }

// What an open saw beside the file up to the journal's judgement with a key: what decides nothing
// there, or the journal to be judged.
struct JournalTrial::Seen {
    // First: what the user is told waits until the lock is let go.
    DeferredMessages messages;
    std::unique_ptr<FileLock> lock;
    QString blockedMarker;
    JournalSettlement::Aside aside = JournalSettlement::Aside::None;
    QString asidePath;
    SideFileMaker asideMaker = SideFileMaker::Writer;
    std::unique_ptr<SideFile> journal;   // the journal judged, by the descriptor its maker was judged by
    std::unique_ptr<EngineFile> file;    // the file held, as the judgement reads it
    // Nothing was acted on (what stands there decides nothing, or the key did not fit), and the
    // next password may be judged on what was seen, where it is still so.
    bool mayBeTaken = false;
    struct stat standing {};   // what stood at the journal's name
    std::optional<struct stat> marker;
    struct stat held {};
    struct stat folder {};
    // Where they were seen (native paths).
    QByteArray journalPath;
    QByteArray markerPath;
    QByteArray folderPath;

    // What stands beside the file, the file and its folder, as the look begins.
    bool note(const QString& databaseFile)
    {
        journalPath = QFile::encodeName(journalPathOf(databaseFile));
        markerPath = QFile::encodeName(journalMarkPathOf(databaseFile));
        folderPath = QFile::encodeName(QFileInfo(databaseFile).absolutePath());
        std::optional<struct stat> atJournal;
        if (!lookAt(journalPath, atJournal) || !atJournal)
            return false;
        standing = *atJournal;
        return lookAt(markerPath, marker) && detail::heldDatabaseStat(databaseFile, held) && ::stat(folderPath.constData(), &folder) == 0;
    }
    bool stillAsSeen(const QString& databaseFile) const
    {
        if (!mayBeTaken)
            return false;
        // What stands at the journal's name is what was seen (the journal: the file judged, as it was).
        struct stat now {};
        std::optional<struct stat> atJournal;
        if (!lookAt(journalPath, atJournal) || !atJournal || !sameAsSeen(*atJournal, standing)
            || (journal && (::fstat(journal->fd(), &now) != 0 || !sameAsSeen(now, journal->stat()))))
            return false;
        std::optional<struct stat> mark;
        if (!lookAt(markerPath, mark) || mark.has_value() != marker.has_value() || (mark && !sameAsSeen(*mark, *marker)))
            return false;
        if (!detail::heldDatabaseStat(databaseFile, now) || !sameAsSeen(now, held))
            return false;
        // The folder's modes and owner decide whose journal counts; its times change with any name in it.
        return ::stat(folderPath.constData(), &now) == 0 && fileIdentity::sameFile(now, folder)
            && now.st_mode == folder.st_mode && now.st_uid == folder.st_uid && now.st_gid == folder.st_gid;
    }
};

JournalTrial::JournalTrial() = default;
JournalTrial::~JournalTrial() = default;

void JournalTrial::forget() { m_seen.reset(); }

// ---------------------------------------------------------------------------------------------
// JournalSettlement

JournalSettlement::JournalSettlement(const QString& databaseFile, const QString& password, const CheckAsItLies& check,
                                     JournalTrial& trial, Error& error)
    : m_file(databaseFile), m_trial(trial)
{
    settle(password, check, error);
}

void JournalSettlement::settle(const QString& password, const CheckAsItLies& check, Error& error)
{
    const QString& databaseFile = m_file;
    const QString journal = journalPathOf(databaseFile);
    // What an earlier password of this open saw is taken only while it is still as seen.
    if (m_trial.m_seen && !m_trial.m_seen->stillAsSeen(databaseFile))
        m_trial.forget();
    if (sidePathAt(journal) == SidePath::Absent && sidePathAt(journalMarkPathOf(databaseFile)) == SidePath::Absent)
        return;
    const JournalHandler h = currentHandler();
    const auto fail = [&](const Error& e) { failWith(error, e); };
    const auto refusedAt = [&](const JournalInspection& found) { return fail(refusalAt(found)); };
    const auto setAside = [&](Aside aside, const QString& path, SideFileMaker maker = SideFileMaker::Writer) {
        leaveAside(aside, path, maker);
    };
    JournalTrial::Seen* seen = m_trial.m_seen.get();
    if (seen) {
        m_blockedMarker = seen->blockedMarker;
        if (seen->aside == Aside::None)
            return judge(*seen, password, check, error);
        m_aside = seen->aside;
        m_asidePath = seen->asidePath;
        m_asideMaker = seen->asideMaker;
        return;
    }
    // What decides nothing is looked at once an open, for every password it tries.
    auto looked = std::make_unique<JournalTrial::Seen>();
    const bool noted = looked->note(databaseFile);
    ++g_journalLooks;
    const auto asideSeen = [&](Aside aside, const QString& path, SideFileMaker maker = SideFileMaker::Writer) {
        setAside(aside, path, maker);
        m_trial.m_seen = std::move(looked);
        m_trial.m_seen->blockedMarker = m_blockedMarker;
        m_trial.m_seen->aside = aside;
        m_trial.m_seen->asidePath = path;
        m_trial.m_seen->asideMaker = maker;
        m_trial.m_seen->mayBeTaken = noted;
    };
    // What needs no decision needs no lock: a journal another connection is writing (the
    // engine does not play it back), none at all, and one that decides nothing.
    JournalInspection found = inspectJournal(databaseFile);
    m_blockedMarker = found.blockedMarker;
    switch (found.state) {
    case JournalState::Obstacle:
        return asideSeen(Aside::NotAFile, found.path);
    case JournalState::NoAccess:
    case JournalState::Unreadable:
        return refusedAt(found);
    case JournalState::Foreign:
        return asideSeen(Aside::ForeignJournal, found.path, found.maker);
    case JournalState::Live:
        return;
    case JournalState::None: {
        // A marker left by a commit that ended before its removal: cleared where no save runs.
        Error ignored;
        if (const auto lock = FileLock::acquire(databaseFile, 0, ignored))
            removeOwnMark(databaseFile);
        return;
    }
    case JournalState::Inert:
    case JournalState::Playable:
        break;
    }
    Error lockError;
    m_trial.m_seen = std::move(looked);
    seen = m_trial.m_seen.get();
    seen->lock = h.hold ? h.hold(databaseFile, lockError) : FileLock::acquire(databaseFile, 5000, lockError);
    // Held; or no lock file can be made or taken there (a read-only folder, something another
    // user put at its name), where no save can run either. Without the lock, the save holding the
    // file may be about to roll back or set aside what lies there: nothing is decided, and the
    // engine is not let near the journal.
    const bool noSaveCanRun = lockError.kind == ErrorKind::AccessDenied || lockError.kind == ErrorKind::NotAFile
                           || lockError.kind == ErrorKind::SideFileTaken;
    if (!seen->lock && !noSaveCanRun)
        return fail(lockError.ok() ? makeError(ErrorKind::FileInUse, QStringLiteral("Could not use '%1'; file already in use.").arg(databaseFile))
                                   : lockError);
    found = inspectJournal(databaseFile);
    m_blockedMarker = found.blockedMarker;
    if (found.state == JournalState::Foreign)
        return setAside(Aside::ForeignJournal, found.path, found.maker);
    if (found.state == JournalState::Obstacle)
        return setAside(Aside::NotAFile, found.path);
    if (found.state == JournalState::NoAccess || found.state == JournalState::Unreadable)
        return refusedAt(found);
    if (found.state != JournalState::Playable && found.state != JournalState::Inert)
        return m_trial.forget();
    seen->blockedMarker = m_blockedMarker;
    seen->journal = std::make_unique<SideFile>(journal);
    const SideFile& judged = *seen->journal;
    if (!judged.isOpen() && judged.refused())
        return fail(journalNoAccessError(journal));
    if (!judged.isOpen() && !judged.absent() && !judged.obstacle())
        return fail(journalUnreadableError(journal));
    // Who made it is judged by the very descriptor its bytes are judged and copied from.
    if (const SideFileMaker maker = judged.isOpen() ? makerOf(judged.stat(), databaseFile) : SideFileMaker::Writer;
        maker != SideFileMaker::Writer)
        return setAside(Aside::ForeignJournal, journal, maker);
    // Read once for every password the open tries; a file that could not be looked at as it is
    // now is read as it is with each.
    if (judged.isOpen() && seen->note(databaseFile) && sameAsSeen(seen->standing, judged.stat())) {
        seen->journal->keepReads();
        seen->file = std::make_unique<EngineFile>(databaseFile);
        seen->file->keepReads();
    }
    judge(*seen, password, check, error);
}

void JournalSettlement::failWith(Error& error, const Error& e)
{
    error = e;
    m_ok = false;
    // A key that does not fit leaves what was seen for the open's next password.
    if (e.kind != ErrorKind::BadPassword)
        m_trial.forget();
}

void JournalSettlement::leaveAside(Aside aside, const QString& path, SideFileMaker maker)
{
    m_aside = aside;
    m_asidePath = path;
    m_asideMaker = maker;
    m_trial.forget();
}

void JournalSettlement::judge(JournalTrial::Seen& seen, const QString& password, const CheckAsItLies& check, Error& error)
{
    const QString& databaseFile = m_file;
    const QString journal = journalPathOf(databaseFile);
    const JournalHandler h = currentHandler();
    const auto fail = [&](const Error& e) { failWith(error, e); };
    const auto setAside = [&](Aside aside, const QString& path) { leaveAside(aside, path, SideFileMaker::Writer); };
    const SideFile& judged = *seen.journal;
    QByteArray key = rawKey(password);
    Judgement judgement = seen.file ? judgeOpenJournal(judged, *seen.file, databaseFile, key, check)
                                    : judgeOpenJournal(judged, databaseFile, key, check);
    // Nothing but what the key does not fit is taken to the next password.
    seen.mayBeTaken = judgement.verdict == JournalVerdict::KeyDoesNotFit && seen.file;
    if (!seen.mayBeTaken)
        seen.file.reset();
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
            return fail(errorAt(ErrorKind::JournalNoRoom,
                                QStringLiteral("The save cut short in '%1' cannot be undone now: neither its folder, nor the "
                                               "temporary folder '%2', nor the memory has room for a copy of its journal.")
                                    .arg(databaseFile, QDir::tempPath()),
                                journal));
        }
        const SideFile copied(copy);
        judgement = judgeOpenJournal(copied, databaseFile, key, check);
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
        return fail(errorAt(kind, description, journal));
    };
    switch (judgement.verdict) {
    case JournalVerdict::KeyDoesNotFit:
        closeCopy();
        return fail(makeError(ErrorKind::BadPassword, QStringLiteral("Not a valid password.")));
    case JournalVerdict::Unreadable:
        closeCopy();
        return fail(unreadable());
    case JournalVerdict::CheckUnfinished:
        return keptBeside(ErrorKind::JournalCheckUnfinished,
                          QStringLiteral("The check of '%1' as it lies, which was to decide the rollback journal beside it, "
                                         "did not finish in its time.")
                              .arg(databaseFile));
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
                          QStringLiteral("The rollback journal '%1' has no seal (an earlier release's, or its seal was "
                                         "lost): it cannot be shown to be the last save's, and the file does not read without it.")
                              .arg(journal));
    case JournalVerdict::SealFails:
        return keptBeside(ErrorKind::JournalSealFails,
                          QStringLiteral("Nothing vouches for every page of the rollback journal '%1' (its seal or "
                                         "digest fails), and the file does not read without it.")
                              .arg(journal));
    case JournalVerdict::JournalDamaged:
        return keptBeside(ErrorKind::JournalDamaged,
                          QStringLiteral("The rollback journal '%1' does not read whole (a part of it is missing or "
                                         "changed), and the file does not read without it.")
                              .arg(journal));
    case JournalVerdict::LastTransaction: {
        // The engine rolls back through a writable connection and removes the journal: a journal
        // is played only by whoever can finish it, and anyone else leaves everything as it is.
        // Another user's save is that user's to undo (the file is only looked at meanwhile); this
        // user's own waits until the file can be written again.
        if (const QString keeps = whatKeepsFromFinishing(databaseFile, journal, judged.stat()); !keeps.isEmpty()) {
            closeCopy();
            if (judged.stat().st_uid != ::geteuid())
                return setAside(Aside::OthersSave, journal);
            return fail(errorAt(ErrorKind::JournalReadOnly,
                                QStringLiteral("The save cut short in '%1' cannot be undone: '%2' cannot be written.").arg(databaseFile, keeps),
                                keeps));
        }
        detail::approveJournal(databaseFile, judged.stat(), copy, judgement.marker);
        closeCopy();
        m_approved = judged.stat();
        m_rollingBack = true;
        faults::detail::journalJudged(journal);
        return;
    }
    case JournalVerdict::Inert: {
        // The engine's own unfinished header beside a file that reads whole: it goes, as long as
        // the file judged is what stands there.
        closeCopy();
        if (fileIdentity::namesFile(journal, judged.stat(), fileIdentity::Entry::Any)) {
            removeSideFile(journal);
            removeOwnMark(databaseFile);
        }
        return;
    }
    case JournalVerdict::OtherFile:
    case JournalVerdict::EarlierSave:
    case JournalVerdict::Unvouched:
    case JournalVerdict::AlreadyUndone:
        closeCopy();
        break;
    }
    const QString moved = h.setAside ? h.setAside(journal, databaseFile) : QString();
    if (moved.isEmpty())
        return fail(journalInTheWay(journal));
    removeOwnMark(databaseFile);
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
    m_rollingBack = false;
    const detail::Withdrawal withdrawn = detail::withdrawJournal(m_approved);
    if (!withdrawn.played)
        return false;
    const JournalHandler h = currentHandler();
    switch (withdrawn.fate) {
    case detail::JudgedJournalFate::Standing: break;
    case detail::JudgedJournalFate::CutOff:
        if (h.tell)
            h.tell(m_file, JournalNotice::CutAfterJudgement, QString());
        break;
    case detail::JudgedJournalFate::Removed:
        if (h.tell)
            h.tell(m_file, JournalNotice::RemovedAfterJudgement, QString());
        break;
    case detail::JudgedJournalFate::Replaced:
        m_replaced = true;
        if (h.tell)
            h.tell(m_file, JournalNotice::ReplacedAfterJudgement, journalPathOf(m_file));
        break;
    }
    return true;
}

Error JournalSettlement::asideError() const
{
    switch (m_aside) {
    case Aside::ForeignJournal: return foreignJournalError(m_asidePath, m_asideMaker);
    case Aside::NotAFile: return notAFileError(m_asidePath);
    case Aside::OthersSave: return othersSaveError(m_asidePath);
    case Aside::None: break;
    }
    return m_blockedMarker.isEmpty() ? Error{} : notAFileError(m_blockedMarker);
}

Error JournalSettlement::asideFileDamagedError() const
{
    switch (m_aside) {
    case Aside::ForeignJournal: return foreignJournalFileDamagedError(m_asidePath, m_asideMaker);
    case Aside::OthersSave: return othersSaveError(m_asidePath);
    case Aside::NotAFile:
        // A save cut short may have left the journal that mends the file, which cannot lie where
        // something else stands: that is named, and nothing calls the file damaged.
        return errorAt(ErrorKind::JournalNameBlocked,
                       QStringLiteral("The file beside '%1' does not read as it lies, and no journal can lie there: both were left "
                                      "as they are.")
                           .arg(m_asidePath),
                       m_asidePath);
    case Aside::None: break;
    }
    // No journal lies beside the file: it is damaged itself.
    return makeError(ErrorKind::Damaged, QStringLiteral("Unrecognized database format '%1'.").arg(m_file));
}

void JournalSettlement::tellOpenedAsItLies() const
{
    const JournalHandler h = currentHandler();
    if (!h.tell)
        return;
    switch (m_aside) {
    case Aside::ForeignJournal:
        switch (m_asideMaker) {
        case SideFileMaker::OwnerUnknown: h.tell(m_file, JournalNotice::ForeignOwnerUnknown, m_asidePath); return;
        case SideFileMaker::MoreLinks: h.tell(m_file, JournalNotice::ForeignLinked, m_asidePath); return;
        case SideFileMaker::Writer:
        case SideFileMaker::OtherUser: h.tell(m_file, JournalNotice::Foreign, m_asidePath); return;
        }
        return;
    case Aside::NotAFile: h.tell(m_file, JournalNotice::SideNameBlocked, m_asidePath); return;
    case Aside::OthersSave: h.tell(m_file, JournalNotice::OthersSaveCutShort, m_asidePath); return;
    case Aside::None: break;
    }
    if (!m_blockedMarker.isEmpty())
        h.tell(m_file, JournalNotice::SideNameBlocked, m_blockedMarker);
}

void JournalSettlement::checkAndTell(const std::function<Soundness()>& check)
{
    const JournalHandler h = currentHandler();
    if (h.checking)
        h.checking(m_file, true);
    const Soundness afterwards = check();
    if (h.checking)
        h.checking(m_file, false);
    if (!h.tell)
        return;
    switch (afterwards) {
    case Soundness::Sound: h.tell(m_file, JournalNotice::RolledBack, QString()); break;
    case Soundness::Damaged: h.tell(m_file, JournalNotice::RolledBackDamaged, QString()); break;
    case Soundness::Unknown: h.tell(m_file, JournalNotice::RolledBackUnchecked, QString()); break;
    }
}

} // namespace kalvix::jet
