#include "datafiles/safe_update.h"

#include "datafiles/data_file_moves.h"
#include "datafiles/data_file_words.h"
#include "datafiles/data_folders.h"
#include "platform/file_identity.h"
#include "platform/file_modes.h"
#include "platform/jet/jet_compact.h"
#include "platform/jet/jet_database.h"
#include "platform/jet/jet_file_lock.h"
#include "platform/jet/jet_journal.h"
#include "platform/jet/jet_rename.h"
#include "platform/jet/jet_side_files.h"
#include "shell/language_text.h"
#include "shell/log.h"
#include "shell/msgbox.h"
#include "shell/types/app_config.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <optional>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvix {

namespace {

using jet::fsyncPath;

SafeUpdateStepHook& stepHook()
{
    static SafeUpdateStepHook hook;
    return hook;
}

void reached(SafeUpdateStep step)
{
    if (stepHook())
        stepHook()(step);
}

// Before a file is removed: its owner's write alone (whom the data folder lets write it means
// nothing there), through the file removed, and only where it has no other name (a second name of
// another file put at a leftover's name leaves that file's mode as it was). The name goes only
// while it leads to that file.
bool removeFile(const QString& path)
{
    if (!QFile::exists(path))
        return true;
    const fileModes::HeldFile file(path);
    if (!file.ok())
        return QFile::remove(path);
    if (file.stat().st_nlink == 1)
        file.change(S_IWUSR, 0);
    return jet::removeIfStillThere(path, file.stat());
}

// The SQLite rollback journal that may sit beside a database.
QString journalOf(const QString& path) { return jet::journalPathOf(path); }

qint64& lockWait()
{
    static qint64 ms = kDataFileLockWaitMs;
    return ms;
}

DataFileWaitView& waitView()
{
    static DataFileWaitView view;
    return view;
}

SafeUpdateResult failureOf(SafeUpdateFailure where, const jet::Error& error, const QString& obstacle = {})
{
    SafeUpdateResult r;
    r.failure = where;
    r.error = error;
    r.obstacle = obstacle;
    return r;
}

// The data file's name no longer leads to the file a save copied or holds.
jet::Error replacedError(const QString& dataFile)
{
    jet::Error e = jet::makeError(jet::ErrorKind::FileReplaced,
                                  QStringLiteral("'%1' was replaced by another file while it was being saved.").arg(dataFile));
    e.path = dataFile;
    return e;
}

// Errors of an open that stopped at what lies beside the file (the journal, the lock, a link)
// before anything was changed.
bool isSurroundingsError(jet::ErrorKind k) { return jet::besideTheFile(k); }

// What stops a save at one of the paths it writes, before anything is written: an obstacle
// there (NotAFile), or a path that cannot be looked at (its disk error), naming the path.
std::optional<jet::Error> obstacleAmong(std::initializer_list<QString> paths)
{
    for (const QString& p : paths) {
        const jet::SidePath found = jet::sidePathAt(p);
        if (found == jet::SidePath::Unreadable)
            return jet::fileError(errno, p);
        if (found == jet::SidePath::Obstacle)
            return jet::notAFileError(p);
    }
    return std::nullopt;
}

// Whether the error of a failed open or check says the file itself is damaged (as opposed to
// busy, locked, unreadable for the moment or blocked by something beside it).
bool meansDamage(const jet::Error& e)
{
    return e.kind == jet::ErrorKind::Damaged || e.kind == jet::ErrorKind::BadPassword;
}

// The hidden files that saves of a data file make beside it (replacement copies, compactions,
// with their journals, journal markers and locks), of any process or earlier version; the
// same names with ".1", ".2"... where earlier versions set them aside in Bad Files.
class LeftoverNames {
public:
    explicit LeftoverNames(const QString& dataFileName)
        : m_prefix(QStringLiteral(".") + dataFileName + QLatin1Char('.')),
          m_pattern(QStringLiteral("^\\.{1,2}%1\\.(?:[0-9a-z]+\\.)?(?:new|compacting|creating|aside)(?:-journal|\\.journal-mark|\\.lock)?(?:\\.\\d+)?$")
                        .arg(QRegularExpression::escape(dataFileName)))
    {
    }
    bool matches(const QString& fileName) const
    {
        return (fileName.startsWith(m_prefix) || fileName.mid(1).startsWith(m_prefix)) && m_pattern.match(fileName).hasMatch();
    }
    static bool isCopy(const QString& fileName)
    {
        return !fileName.endsWith(QLatin1String("-journal")) && !fileName.endsWith(QLatin1String(".journal-mark"))
            && !fileName.endsWith(QLatin1String(".lock")) && !fileName.startsWith(QLatin1String("..")) && !isMaking(fileName);
    }
    // A new file being made (with its journal and marker): it never holds a download until it
    // has its name.
    static bool isMaking(const QString& fileName) { return fileName.contains(QLatin1String(".creating")); }
    // A data file set aside while a copy was to take its place: it is kept.
    static bool isSetAside(const QString& fileName) { return fileName.endsWith(QLatin1String(".aside")); }

private:
    QString m_prefix;
    QRegularExpression m_pattern;
};

// The file set aside at a hidden name while a copy was to take the data file's place (it is
// `file` where given), moved into Bad Files under the data file's name: where it lies then, or
// its hidden name where it could not be moved; "" where no such file lies there.
QString keepSetAside(const QString& dataFile, const QString& aside, const struct stat* file = nullptr)
{
    if (file ? !fileIdentity::namesFile(aside, *file) : jet::sidePathAt(aside) != jet::SidePath::File)
        return QString();
    const QString moved = moveToFolder(aside, badFilesFolderOf(dataFile), QFileInfo(dataFile).fileName());
    Write_Log(QStringLiteral("Data file set aside while a copy was to take its place kept: %1 -> %2")
                  .arg(aside, moved.isEmpty() ? QStringLiteral("(failed)") : moved));
    return moved.isEmpty() ? aside : moved;
}

// Every regular file in folder whose name marks it as a leftover of those saves.
QFileInfoList leftoverFilesIn(const QString& folder, const LeftoverNames& names)
{
    QFileInfoList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        if (names.matches(it.fileName()) && jet::sidePathAt(it.filePath()) == jet::SidePath::File)
            found << it.fileInfo();
    }
    return found;
}

} // namespace

void setDataFileLockWait(qint64 ms) { lockWait() = ms < 0 ? kDataFileLockWaitMs : ms; }
qint64 dataFileLockWait() { return lockWait(); }
void setDataFileWaitView(DataFileWaitView view) { waitView() = std::move(view); }

namespace {

bool onTheWindowThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// From a helper thread (an open of Open Record) a notice is shown by the window thread, which
// serves its events while it waits for that open (see awaitServingEvents).
void onWindowThread(const std::function<void()>& f)
{
    if (onTheWindowThread())
        f();
    else if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, f, Qt::QueuedConnection);
}

// The data file's lock, waited for as long as a save waits, with the wait shown.
std::unique_ptr<jet::FileLock> acquireHold(const QString& dataFile, jet::Error& error)
{
    const bool windowThread = onTheWindowThread();
    bool shown = false;
    auto lock = jet::FileLock::acquire(dataFile, lockWait(), error, [&](qint64) {
        if (!shown && waitView().begin) {
            Write_Log(QStringLiteral("Waiting for another save of %1").arg(dataFile));
            onWindowThread([dataFile] {
                if (waitView().begin)
                    waitView().begin(dataFile);
            });
        }
        shown = true;
        if (windowThread)
            QCoreApplication::processEvents();
    });
    if (shown && waitView().end)
        onWindowThread([] {
            if (waitView().end)
                waitView().end();
        });
    return lock;
}

} // namespace

DataFileHold::DataFileHold(const QString& dataFile, const QStringList& passwords)
{
    jet::Error error;
    m_lock = acquireHold(dataFile, error);
    if (!m_lock) {
        Write_Log(QStringLiteral("Data file not held: %1, %2").arg(dataFile, error.description));
        switch (error.kind) {
        case jet::ErrorKind::FileInUse:
            m_failure = failureOf(SafeUpdateFailure::Busy, error);
            break;
        case jet::ErrorKind::NotAFile:
        case jet::ErrorKind::SideFileTaken:
            // At the lock's name, or at the data file's own (no lock counts beside a link there).
            m_failure = failureOf(SafeUpdateFailure::Obstacle, error, error.path.isEmpty() ? jet::lockPathOf(dataFile) : error.path);
            break;
        default:
            // The lock file itself could not be made or opened: it is the file to name.
            m_failure = failureOf(SafeUpdateFailure::Open, error, jet::lockPathOf(dataFile));
            break;
        }
        return;
    }
    // Taken again inside the same save: the outer hold has checked and settled all this.
    if (m_lock->nested())
        return;
    // Nothing of the save is written where something other than a file of ours stands; an
    // inert journal left by a save that ended goes, one another connection writes stays.
    jet::Error settleError;
    if (!jet::settleJournal(dataFile, settleError)) {
        m_failure = failureOf(SafeUpdateFailure::Obstacle, settleError, obstaclePathOf(settleError));
        Write_Log(QStringLiteral("Data file not held: %1, %2").arg(dataFile, m_failure.error.description));
        m_lock.reset();
        return;
    }
    // A journal the engine would play back, and one whose header does not read (only the file,
    // checked with its key, tells whether it may go), is judged now, under the hold: the save's
    // own opens may run on helper threads, which would wait for this hold.
    const jet::JournalState state = jet::inspectJournal(dataFile).state;
    if (passwords.isEmpty() || (state != jet::JournalState::Playable && state != jet::JournalState::Inert))
        return;
    jet::Error openError;
    jet::PasswordTrial trial(dataFile);
    for (const QString& password : passwords) {
        if (trial.open(password, jet::OpenMode::ReadWrite, openError) || !openError)
            return;
        if (openError.kind != jet::ErrorKind::BadPassword)
            break;
    }
    trial.end();
    Write_Log(QStringLiteral("Data file not held: %1, %2").arg(dataFile, openError.description));
    if (isSurroundingsError(openError.kind)) {
        const QString path = obstaclePathOf(openError);
        m_failure = failureOf(SafeUpdateFailure::Obstacle, openError, path.isEmpty() ? jet::journalPathOf(dataFile) : path);
        m_lock.reset();
    } else if (openError.kind == jet::ErrorKind::NoDescriptorPaths) {
        // Without /proc no file is read: the journal stays for an open on a system that has it.
        m_failure = failureOf(SafeUpdateFailure::Open, openError, dataFile);
        m_lock.reset();
    }
    // Anything else is the file's own matter, which the save's own open reports.
}

DataFileHold::~DataFileHold() = default;

void installJournalHandling()
{
    jet::JournalHandler handler;
    handler.setAside = [](const QString& journal, const QString& dataFile) {
        const QString moved = moveToFolder(journal, badFilesFolderOf(dataFile));
        Write_Log(QStringLiteral("Journal that is not the file's last save set aside unapplied: %1 -> %2")
                      .arg(journal, moved.isEmpty() ? QStringLiteral("(failed)") : moved));
        return moved;
    };
    handler.tell = [](const QString& dataFile, jet::JournalNotice notice, const QString& movedTo) {
        const bool changed = notice == jet::JournalNotice::RemovedAfterJudgement || notice == jet::JournalNotice::CutAfterJudgement
                          || notice == jet::JournalNotice::ReplacedAfterJudgement;
        if (movedTo.isEmpty() || changed)
            Write_Log(QStringLiteral("Interrupted save %1: %2 (%3)")
                          .arg(changed ? QStringLiteral("rolled back from the journal judged, its file changed by another program")
                                       : QStringLiteral("rolled back"),
                               dataFile)
                          .arg(int(notice)));
        if (notice == jet::JournalNotice::Foreign || notice == jet::JournalNotice::ForeignOwnerUnknown
            || notice == jet::JournalNotice::ForeignLinked)
            Write_Log(QStringLiteral("Data file opened read-only as it lies beside another user's journal: %1 (%2)").arg(dataFile, movedTo));
        const QString text = journalNoticeText(notice, dataFile, movedTo);
        // Opens run on helper threads too; the box belongs to the window thread. There it waits
        // until the file's lock is let go (see DeferredMessages).
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || QThread::currentThread() == app->thread())
            showProgramMessage(text, PromptIcon::Exclamation);
        else
            QMetaObject::invokeMethod(app, [text] { showProgramMessage(text, PromptIcon::Exclamation); }, Qt::QueuedConnection);
    };
    handler.hold = [](const QString& dataFile, jet::Error& error) { return acquireHold(dataFile, error); };
    // Checking a large file after its rollback takes seconds: the wait is shown meanwhile.
    handler.checking = [](const QString& dataFile, bool begins) {
        if (!begins) {
            onWindowThread([] {
                if (waitView().end)
                    waitView().end();
            });
            return;
        }
        Write_Log(QStringLiteral("Checking %1 after its interrupted save was undone").arg(dataFile));
        onWindowThread([dataFile] {
            if (waitView().beginCheck)
                waitView().beginCheck(dataFile);
        });
        if (onTheWindowThread())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    jet::setJournalHandler(std::move(handler));
}

FileSoundness dataFileSoundness(const QString& path, const QString& password, struct stat* judged)
{
    if (judged)
        *judged = {};
    if (!QFile::exists(path))
        return FileSoundness::Missing;
    jet::Error error;
    auto db = jet::Database::open(path, password, jet::OpenMode::ReadOnly, error, judged);
    if (!db)
        return meansDamage(error) ? FileSoundness::Damaged : FileSoundness::Unknown;
    switch (db->checkStructure()) {
    case jet::Soundness::Damaged: return FileSoundness::Damaged;
    case jet::Soundness::Unknown: return FileSoundness::Unknown;
    case jet::Soundness::Sound: break;
    }
    if (db->openTable(QStringLiteral("Logger_Table")))
        return FileSoundness::Sound;
    return db->lastError().kind == jet::ErrorKind::NoSuchTable || meansDamage(db->lastError()) ? FileSoundness::Damaged
                                                                                                  : FileSoundness::Unknown;
}

bool dataFileDamaged(const QString& path, const QString& password)
{
    DataFileHold hold(path, {password});
    if (!hold.ok())
        return false;
    return dataFileSoundness(path, password) == FileSoundness::Damaged;
}

void setSafeUpdateStepHook(SafeUpdateStepHook hook) { stepHook() = std::move(hook); }

QString SafeUpdate::replacementPath(const QString& dataFile)
{
    const QFileInfo fi(dataFile);
    return fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".%1.new").arg(QCoreApplication::applicationPid());
}

SafeUpdate::SafeUpdate(QString dataFile, QString workingCopy, QString password)
    : m_dataFile(std::move(dataFile)), m_workingCopy(std::move(workingCopy)), m_password(std::move(password))
{
}

SafeUpdate::~SafeUpdate() = default;

void SafeUpdate::useConnection(std::unique_ptr<jet::Database> db) { m_opened = std::move(db); }

bool verifyDataFile(const QString& path, const QString& password)
{
    return dataFileSoundness(path, password) == FileSoundness::Sound;
}

int recoverLeftovers(const QString& dataFile, const QString& workingCopy, const QString& password,
                     const QString& badFilesFolder)
{
    const LeftoverNames names(QFileInfo(dataFile).fileName());
    const QString folder = QFileInfo(dataFile).absolutePath();
    QFileInfoList copies;
    int handled = 0;
    for (const QFileInfo& f : leftoverFilesIn(folder, names)) {
        if (LeftoverNames::isCopy(f.fileName()))
            copies << f;
        else if (LeftoverNames::isMaking(f.fileName()) && jet::removeOwnLeftover(f.absoluteFilePath()) == jet::Leftover::Removed) {
            // Only this user's own: another user's making, or a file with a second name, is left.
            Write_Log(QStringLiteral("Leftover of a new file's making %1 removed").arg(f.absoluteFilePath()));
            ++handled;
        }
    }
    // The newest copy first: it holds the most.
    std::sort(copies.begin(), copies.end(), [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() > b.lastModified(); });
    QStringList leftovers;
    for (const QFileInfo& f : copies)
        leftovers << f.absoluteFilePath();
    if (!workingCopy.isEmpty() && isRealFolder(QFileInfo(workingCopy).absolutePath())
        && jet::sidePathAt(workingCopy) == jet::SidePath::File)
        leftovers << workingCopy;
    const QFileInfoList setAsideEarlier = leftoverFilesIn(badFilesFolder, names);
    if (leftovers.isEmpty() && setAsideEarlier.isEmpty())
        return handled;

    // Only a data file that is missing or proves damaged gives way to a leftover; one that
    // cannot be read now (an I/O error) is kept, and so is every leftover, for a later save.
    // What is judged here is the one file moved aside below: never whatever else the name leads to
    // by then (another file put there meanwhile, or the file judged put back).
    struct stat judged {};
    const FileSoundness found = dataFileSoundness(dataFile, password, &judged);
    if (found == FileSoundness::Unknown) {
        Write_Log(QStringLiteral("Data file could not be checked, leftovers kept: %1").arg(dataFile));
        return handled;
    }
    bool dataSound = found == FileSoundness::Sound;
    const auto remove = [&](const QString& f) {
        if (removeFile(f)) {
            Write_Log(QStringLiteral("Leftover file %1 removed").arg(f));
            ++handled;
        }
    };
    for (const QString& f : leftovers) {
        // A journal beside a leftover belongs to it; a database left mid-transaction is only
        // whole together with its journal.
        const QString journal = journalOf(f);
        struct stat verified {};
        if (!dataSound && dataFileSoundness(f, password, &verified) == FileSoundness::Sound) {
            if (jet::sidePathAt(dataFile) != jet::SidePath::Absent) {
                // A file that came to the name since it was found missing was judged by nothing.
                const QString moved = judged.st_ino != 0 ? moveToFolder(dataFile, badFilesFolder, {}, &judged) : QString();
                Write_Log(QStringLiteral("Damaged data file moved to %1").arg(moved.isEmpty() ? QStringLiteral("(failed)") : moved));
                if (moved.isEmpty())
                    continue;
                moveJournalAlong(dataFile, moved);
            }
            // It becomes the data file, in the same folder: the very leftover verified, given write
            // through itself (never another file put at its name since).
            if (const fileModes::HeldFile leftover(f); leftover.isFile(verified))
                leftover.giveWriteBack();
            if (jet::renameMadeFileNoReplace(f, verified, dataFile) == 0) {
                fsyncPath(folder, true);
                Write_Log(QStringLiteral("Data file recovered from %1").arg(f));
                dataSound = true;
                ++handled;
                if (jet::sidePathAt(journal) == jet::SidePath::File)
                    removeFile(journal);
                continue;
            }
        }
        if (LeftoverNames::isSetAside(QFileInfo(f).fileName()) && dataSound) {
            if (!keepSetAside(dataFile, f).isEmpty())
                ++handled;
            continue;
        }
        if (f == workingCopy || !dataSound) {
            // The working copy of an older version of the update is kept, as that version did; so is
            // every copy while the data file is not sound (it may hold what can be rescued).
            const QString moved = moveToFolder(f, badFilesFolder);
            Write_Log(QStringLiteral("Leftover file %1 moved to %2").arg(f, moved.isEmpty() ? QStringLiteral("(failed)") : moved));
            if (!moved.isEmpty())
                ++handled;
            if (jet::sidePathAt(journal) == jet::SidePath::File)
                moveToFolder(journal, badFilesFolder);
            continue;
        }
        remove(f);
    }
    // The journals, markers and locks of leftover copies, and the hidden copies that earlier
    // versions set aside in Bad Files, once the data file is sound again.
    if (dataSound) {
        for (const QFileInfo& f : leftoverFilesIn(folder, names))
            if (!LeftoverNames::isMaking(f.fileName()))
                remove(f.absoluteFilePath());
        for (const QFileInfo& f : setAsideEarlier)
            remove(f.absoluteFilePath());
    }
    return handled;
}

namespace {

// A file system on which no copy can take a file's place safely (jet::noSafePutOn): a save of a
// writable file there goes in place rather than make a copy that cannot be put.
bool noSafePutWhere(jet::Database& db)
{
    struct stat st {};
    return db.heldFile(st) && jet::noSafePutOn(st.st_dev);
}

} // namespace

bool nameHoldsDownload(const QString& dataFile, const QString& password, const QString& table, const SafeUpdate::Check& check)
{
    jet::Error error;
    auto db = check ? jet::Database::openAsItLies(dataFile, password, error) : nullptr;
    return db && db->openTable(table) && check(*db);
}

SafeUpdateResult compactAfterSave(const QString& dataFile, const QString& password, const QString& table,
                                  const SafeUpdate::Check& holdsDownload)
{
    if (struct stat st {}; ::stat(QFile::encodeName(dataFile).constData(), &st) == 0 && jet::noSafePutOn(st.st_dev))
        return {};
    SafeUpdateResult result;
    jet::Error error;
    struct stat held {};
    if (jet::compactInPlace(dataFile, password, error, true, &held))
        return result;
    Write_Log(QStringLiteral("Compacting %1 failed: %2").arg(dataFile, error.description));
    if (error.kind != jet::ErrorKind::FileReplaced || nameHoldsDownload(dataFile, password, table, holdsDownload))
        return result;
    result.failure = SafeUpdateFailure::Obstacle;
    result.error = replacedError(dataFile);
    result.obstacle = dataFile;
    result.savedUnnamed = true;
    result.keptAt = keepSetAside(dataFile, jet::asidePathOf(dataFile), &held);
    return result;
}

namespace {
double& compactionShareSetting()
{
    static double share = kCompactionShare;
    return share;
}

} // namespace

void setSafeUpdateCompactionShare(double share) { compactionShareSetting() = share; }

bool compactionDue(qint64 pages, qint64 freePages)
{
    return pages <= 0 || freePages < 0 || double(freePages) > compactionShareSetting() * double(pages);
}

void SafeUpdate::runInPlace(jet::Database& db, const Edit& edit, SafeUpdateResult& result)
{
    const auto fail = [&](SafeUpdateFailure where, const jet::Error& error) {
        if (db.inTransaction())
            db.rollback();
        result.failure = where;
        result.error = error;
    };
    // The working copy is the open transaction: until its commit the data file holds exactly
    // what it held, and the rollback journal beside it brings that back after a crash.
    if (!db.makeCommitsDurable())
        return fail(SafeUpdateFailure::Open, db.lastError());
    db.trackWrites(true);
    if (!db.begin()) {
        // Another connection (a reader, or a writer that is no save of ours) holds the file:
        // nothing is renamed over a file someone holds, so the save fails as a busy one.
        if (db.lastError().kind == jet::ErrorKind::FileInUse) {
            result.heldByAnotherConnection = true;
            return fail(SafeUpdateFailure::Busy, db.lastError());
        }
        return fail(SafeUpdateFailure::Edit, db.lastError());
    }
    reached(SafeUpdateStep::Compacted);

    const jet::Error editError = edit(db);
    if (!editError.ok())
        return fail(SafeUpdateFailure::Edit, editError);
    if (!db.inTransaction())   // the engine gave the transaction up (full disk, I/O error)
        return fail(SafeUpdateFailure::Edit, db.lastError().ok() ? jet::makeError(jet::ErrorKind::Io, m_dataFile) : db.lastError());
    reached(SafeUpdateStep::Edited);

    // What the save wrote reads back as written, the tables it wrote to are whole, and the
    // caller's check accepts the result, all before the commit.
    Write_Log(QStringLiteral("Try and open temp db before overwritting original"));
    if (!db.verifyWrites() || !db.openTable(m_table) || (m_check && !m_check(db))) {
        Write_Log(QStringLiteral("Problem with db, %1").arg(m_dataFile));
        const jet::Error e = db.lastError();
        return fail(SafeUpdateFailure::Verify,
                    e.ok() || e.kind == jet::ErrorKind::NoSuchTable
                        ? jet::makeError(jet::ErrorKind::Damaged, QStringLiteral("The updated file failed its checks."))
                        : e);
    }
    reached(SafeUpdateStep::Verified);
    reached(SafeUpdateStep::Synced);

    // The commit goes into the file held, which only counts while the name still leads to it: a
    // file put there since (a backup restored, a copy of the file) gets nothing, and the file
    // held keeps what it held (nothing of the transaction reaches it before the commit).
    if (!db.stillNamed()) {
        Write_Log(QStringLiteral("Data file replaced at its name during the save, nothing committed: %1").arg(m_dataFile));
        return fail(SafeUpdateFailure::Obstacle, replacedError(m_dataFile));
    }

    // The commit is the copy-back: the journal, the file and the folder (the journal's removal)
    // reach the disk in turn.
    Write_Log(QStringLiteral("Updated temp dB tested ok, now overwrite original"));
    if (!db.commit()) {
        const jet::Error e = db.lastError();
        Write_Log(QStringLiteral("Unable to replace original file , err=%1").arg(e.number));
        // Nothing reached the file: the engine wrote its journal but not the file, or gave the
        // transaction up; said as what it was (a reader holding the file, a full disk, a disk
        // error), not as a failed copy.
        if (e.kind == jet::ErrorKind::FileInUse)
            result.heldByAnotherConnection = true;
        const bool sayWhatItWas = e.kind == jet::ErrorKind::FileInUse || e.kind == jet::ErrorKind::DiskFull || e.kind == jet::ErrorKind::Io;
        return fail(e.kind == jet::ErrorKind::FileInUse ? SafeUpdateFailure::Busy
                    : sayWhatItWas                       ? SafeUpdateFailure::Edit
                                                         : SafeUpdateFailure::Replace,
                    e);
    }
    // Committed; only the folder's flush after the journal's removal may have failed, and is
    // tried once more before the download counts as safely stored.
    if (db.commitFolderFlushFailed()) {
        Write_Log(QStringLiteral("Folder not flushed after the commit of %1").arg(m_dataFile));
        result.confirmed = fsyncPath(QFileInfo(m_dataFile).absolutePath(), true);
    }
    reached(SafeUpdateStep::Replaced);
}

SafeUpdateResult SafeUpdate::run(const Edit& edit)
{
    auto& config = appConfig();
    config.Database_Busy = true;
    const DataFileHold hold(m_dataFile, {m_password});
    if (!hold.ok()) {
        m_opened.reset();
        config.Database_Busy = false;
        return hold.failure();
    }
    SafeUpdateResult result;
    const QString replacement = replacementPath(m_dataFile);
    std::future<bool> flushed;
    // The copy, once made (its identity).
    struct stat made {};
    const auto fail = [&](SafeUpdateFailure where, const jet::Error& error = {}) {
        if (flushed.valid())
            flushed.wait();
        // A file another user put at a name the update makes (its journal, met only once the
        // update writes) stopped it as what lies beside the data file does.
        if (error.kind == jet::ErrorKind::SideFileTaken) {
            where = SafeUpdateFailure::Obstacle;
            result.obstacle = error.path;
        }
        // So did another file put at the data file's name (the engine refuses to write into a
        // file whose name leads elsewhere).
        if (error.kind == jet::ErrorKind::FileReplaced && QFileInfo(error.path) == QFileInfo(m_dataFile)) {
            where = SafeUpdateFailure::Obstacle;
            result.obstacle = m_dataFile;
        }
        result.failure = where;
        result.error = error;
        // The user knows the data file, not the hidden copy it was being updated through.
        result.error.description.replace(replacement, m_dataFile);
        // The data file is untouched; what this update made from it is of no further use. The
        // copy goes only while its name leads to it: a file put there since stays.
        if (made.st_ino != 0)
            jet::removeIfStillThere(replacement, made);
        for (const QString& f : {journalOf(replacement), jet::journalMarkPathOf(replacement)})
            if (jet::sidePathAt(f) == jet::SidePath::File)
                removeFile(f);
        config.Database_Busy = false;
        return result;
    };
    // What the user is told is true when it is told: a download that went into a file whose name
    // another file has taken since is not said to be saved there.
    const auto toldAsItStands = [&](bool stillNamed) {
        if (stillNamed)
            return result;
        // A copy of the file taken after the save (put at the name by a sync tool, say) holds the
        // download as well: what stands there is looked at before anything is said of it.
        if (nameHoldsDownload(m_dataFile, m_password, m_table, m_check)) {
            Write_Log(QStringLiteral("Data file replaced at its name once the download was saved into it, by a file that holds it "
                                     "too: %1")
                          .arg(m_dataFile));
            return result;
        }
        Write_Log(QStringLiteral("Data file replaced at its name once the download was saved into it: %1").arg(m_dataFile));
        result.failure = SafeUpdateFailure::Obstacle;
        result.error = replacedError(m_dataFile);
        result.obstacle = m_dataFile;
        result.savedUnnamed = true;
        return result;
    };
    const auto cleanUp = [&] {
        // Nothing of an older update may stay in the working-copy place (a place of ours: a link
        // there would lead elsewhere).
        if (!m_workingCopy.isEmpty() && isRealFolder(QFileInfo(m_workingCopy).absolutePath())) {
            removeFile(m_workingCopy);
            removeFile(journalOf(m_workingCopy));
        }
        reached(SafeUpdateStep::CleanedUp);
        config.Database_Busy = false;
        return result;
    };

    // What ended saves left is dealt with first (recovered, set aside or removed); the data
    // file may come back from it. Under the hold, no save that is still running left it.
    if (recoverLeftovers(m_dataFile, m_workingCopy, m_password, badFilesFolderOf(m_dataFile)) > 0)
        m_opened.reset();
    if (!QFile::exists(m_dataFile))
        return fail(SafeUpdateFailure::NoDataFile, jet::makeError(jet::ErrorKind::FileNotFound, m_dataFile));

    const auto openForWriting = [&](jet::Error& error) {
        return m_opened && m_opened->isOpen() && !m_opened->isReadOnly()
                 ? std::move(m_opened)
                 : jet::Database::open(m_dataFile, m_password, jet::OpenMode::ReadWrite, error);
    };
    const auto openFailed = [&](const jet::Error& error) {
        return fail(error.kind == jet::ErrorKind::FileInUse ? SafeUpdateFailure::Busy : SafeUpdateFailure::Open, error);
    };
    const auto inPlace = [&](std::unique_ptr<jet::Database> db) {
        runInPlace(*db, edit, result);
        if (!result.ok()) {
            db.reset();
            return fail(result.failure, result.error);
        }
        cleanUp();
        db->heldFile(result.stored);
        return toldAsItStands(db->stillNamed());
    };

    // The caller's own connection (its search) holds the file it judged: the update writes or
    // copies that file, or (where that connection can write nothing) makes sure that the file it
    // opens is that very file. So a file put at the name since is never written, copied, or added
    // to as though it were the file searched, and a copy is put in no file's place but that one's.
    std::optional<struct stat> judged;
    if (struct stat st {}; m_opened && m_opened->isOpen() && m_opened->heldFile(st))
        judged = st;
    const auto notJudged = [&](jet::Database& db) {
        struct stat st {};
        return judged && (!db.heldFile(st) || !fileIdentity::sameFile(st, *judged));
    };
    const auto replacedSinceJudged = [&] {
        Write_Log(QStringLiteral("Data file replaced at its name after its search, nothing saved: %1").arg(m_dataFile));
        return fail(SafeUpdateFailure::Obstacle, replacedError(m_dataFile));
    };
    // In place, in one transaction, unless the file has gathered enough free space to be
    // compacted (where a copy can take its place), or cannot be written where it lies (a
    // write-protected file is replaced, as it always was).
    std::unique_ptr<jet::Database> source;
    const bool writable = m_inPlaceOnly || QFileInfo(m_dataFile).isWritable();
    if (writable) {
        jet::Error error;
        auto db = openForWriting(error);
        if (!db)
            return openFailed(error);
        if (notJudged(*db))
            return replacedSinceJudged();
        if (m_inPlaceOnly || !compactionDue(db->pageCount(), db->freePageCount()) || noSafePutWhere(*db))
            return inPlace(std::move(db));
        source = std::move(db);
    } else if (m_opened && m_opened->isOpen() && !m_opened->isReadOnly()) {
        source = std::move(m_opened);
    }
    m_opened.reset();

    // 1. The compacted copy, beside the data file (same file system: the rename below is one
    // step). The data file is only read: the copy is what gets edited. Its name is this
    // process's own, and nothing but a leftover file of ours may stand there.
    if (const auto obstacle = obstacleAmong({replacement, journalOf(replacement), jet::journalMarkPathOf(replacement)})) {
        result.obstacle = obstacle->path;
        return fail(SafeUpdateFailure::Obstacle, *obstacle);
    }
    removeFile(replacement);
    removeFile(journalOf(replacement));
    Write_Log(QStringLiteral("Make compacted copy: Original= %1 , Copy= %2").arg(m_dataFile, replacement));
    // The file copied is held (the source's connection, kept to the end) and known by its
    // identity: the copy takes the place of that very file only, and its inode, held, is given to
    // no other file meanwhile.
    struct stat copied {};
    {
        jet::Error error;
        if (!source)
            source = jet::Database::open(m_dataFile, m_password, jet::OpenMode::ReadWrite, error);
        if (!source)
            return fail(error.kind == jet::ErrorKind::FileInUse ? SafeUpdateFailure::Busy : SafeUpdateFailure::Open, error);
        if (!source->heldFile(copied))
            return fail(SafeUpdateFailure::Open, jet::makeError(jet::ErrorKind::Io, m_dataFile));
        if (notJudged(*source))
            return replacedSinceJudged();
        if (!jet::exportDatabase(*source, replacement, m_password, error, &made))
            return fail(error.kind == jet::ErrorKind::FileInUse ? SafeUpdateFailure::Busy
                        : error.kind == jet::ErrorKind::NotAFile ? SafeUpdateFailure::Obstacle
                                                                 : SafeUpdateFailure::Compact,
                        error);
    }
    reached(SafeUpdateStep::Compacted);

    // The copy is opened again by its name: only while that name still leads to the very file
    // made above (a link or another file put there meanwhile is refused, not followed).
    const auto stillTheCopy = [&] { return fileIdentity::namesFile(replacement, made); };
    const auto notTheCopy = [&] {
        result.obstacle = replacement;
        return fail(SafeUpdateFailure::Obstacle,
                    jet::notAFileError(replacement));
    };

    // 2. Edit, in one transaction of the edit's own. Until it is verified and flushed the copy
    // is scratch: commits need not wait for the disk, freed pages need no zeroing. Its rollback
    // journal stays on the disk, so a copy left by a crash mid-edit is still whole with it.
    {
        if (!stillTheCopy())
            return notTheCopy();
        jet::Error error;
        auto db = jet::Database::open(replacement, m_password, jet::OpenMode::ReadWrite, error);
        if (!db)
            return fail(SafeUpdateFailure::Open, error);
        if (!stillTheCopy())
            return notTheCopy();
        db->useAsScratch();
        const jet::Error editError = edit(*db);
        db->close();
        if (!editError.ok())
            return fail(SafeUpdateFailure::Edit, editError);
    }
    reached(SafeUpdateStep::Edited);

    // The flush of step 4 waits for the disk, the verification for the processor: both run at
    // once, and the rename waits for both.
    flushed = std::async(std::launch::async, [replacement] { return fsyncPath(replacement, false); });

    // 3. Verification of exactly the file that will become the data file.
    Write_Log(QStringLiteral("Try and open temp db before overwritting original"));
    {
        if (!stillTheCopy())
            return notTheCopy();
        jet::Error error;
        auto db = jet::Database::open(replacement, m_password, jet::OpenMode::ReadOnly, error);
        if (db && !stillTheCopy())
            return notTheCopy();
        if (!db || !db->integrityCheck() || !db->openTable(m_table)
            || (m_check && !m_check(*db))) {
            Write_Log(QStringLiteral("Problem with db, %1").arg(replacement));
            return fail(SafeUpdateFailure::Verify,
                        error.ok() ? jet::makeError(jet::ErrorKind::Damaged, QStringLiteral("The updated file failed its checks.")) : error);
        }
    }
    reached(SafeUpdateStep::Verified);

    // 4. Flush.
    if (!flushed.get() || QFile::exists(journalOf(replacement)))
        return fail(SafeUpdateFailure::Verify, jet::makeError(jet::ErrorKind::Io, QStringLiteral("The updated file could not be flushed.")));
    reached(SafeUpdateStep::Synced);
    if (!stillTheCopy())
        return notTheCopy();

    // 5. One-step replacement of the file copied, keeping the data file's permissions. No other
    // save holds the data file meanwhile (the hold), so no commit of another connection can go
    // into the file being replaced; anything else put at its name meanwhile stays there.
    Write_Log(QStringLiteral("Updated temp dB tested ok, now overwrite original"));
    // The copy takes the mode of the file copied, asked of the file held (never of whatever the
    // name leads to now), before it takes its name: a crash after the rename leaves it so.
    if (struct stat held {}; source->heldFile(held))
        fileModes::set(replacement, mode_t(held.st_mode & 07777) | S_IRUSR, &made);
    if (jet::Error renameError; !jet::renameMadeFileOver(replacement, made, m_dataFile, copied, renameError)) {
        Write_Log(QStringLiteral("Unable to replace original file , err=%1").arg(renameError.description));
        // Another file took the name while the file copied stood aside: both are kept.
        result.keptAt = keepSetAside(m_dataFile, jet::asidePathOf(m_dataFile), &copied);
        if (renameError.kind == jet::ErrorKind::NotAFile)
            return notTheCopy();
        // A file system where no copy can take the file's place safely: a file that can be written
        // is saved in place, uncompacted, from now on; a write-protected one is refused.
        if (renameError.kind == jet::ErrorKind::NoSafePut && writable) {
            Write_Log(QStringLiteral("No copy can take the place of %1 on its file system: saved in place").arg(m_dataFile));
            jet::removeIfStillThere(replacement, made);
            return inPlace(std::move(source));
        }
        return fail(SafeUpdateFailure::Replace, renameError);
    }
    // The rename survives a power cut only once the folder is flushed: tried twice before the
    // download counts as safely stored.
    const QString folder = QFileInfo(m_dataFile).absolutePath();
    if (!fsyncPath(folder, true) && !fsyncPath(folder, true)) {
        Write_Log(QStringLiteral("Folder not flushed after the rename over %1").arg(m_dataFile));
        result.confirmed = false;
    }
    reached(SafeUpdateStep::Replaced);
    source.reset();

    // 6. Cleanup.
    cleanUp();
    result.stored = made;
    return toldAsItStands(fileIdentity::namesFile(m_dataFile, made));
}

} // namespace kalvix
