#pragma once

#include "datafiles/safe_update_result.h"
#include "platform/file_modes.h"
#include "platform/jet/jet_file_lock.h"
#include "platform/jet/jet_journal.h"
#include "platform/jet/jet_types.h"
#include "platform/prompt.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QThread>

#include <chrono>
#include <functional>
#include <future>
#include <memory>

namespace kalvix::jet {
class Database;
class FileLock;
}

// The one way the program changes a data file that already holds downloads: the data file is
// never absent or half-written at any moment, and a save costs what it writes.
//
// One writer at a time: a whole save (its search, the update, a compaction after it, the check
// after a failure) holds the data file's lock (DataFileHold), across threads, processes and
// users; a save that cannot get it within dataFileLockWait() changes nothing and says that the
// file is in use by another save. Before anything is written the hold checks the file's side
// paths (lock, journal, journal marker: nothing there but regular files this program made) and
// settles the journal: the crash journal of the file's last save is rolled back, an inert one
// removed (unless another connection is writing it), any other one set aside unapplied in
// "Bad Files" and reported (see platform/jet/jet_journal.h). No box waits for the user while the
// hold lasts: what the save has to say is shown once it has let the file go.
//
// In place (the usual way): the edit runs inside one transaction on the data file itself;
// what it wrote is read back, the tables it touched are walked, the caller's check runs, and
// only then the transaction commits, flushing its rollback journal, the file and the folder.
// A crash before the commit leaves the journal, which restores the old file on the next open;
// a crash after it, the new one. The steps:
//   1. the transaction is open (the data file's working copy, costing nothing);
//   2. the edit ran in it;
//   3. what it wrote is verified; 4. nothing is left to flush but the commit;
//   5. the commit (the copy-back) is on the disk; 6. older leftovers are gone.
// The commit goes into the file the connection holds: only while the data file's name still leads
// to it, asked right before the commit (a file put at the name meanwhile, a backup restored,
// gets nothing and nothing is saved).
//
// By copy (when the file's free pages pass kCompactionShare of it, or the file is
// write-protected): the compaction the file needs anyway. Never because another connection
// holds the file: that is a busy file, reported as such.
//   1. the data file is rewritten, compacted, into a new file beside it (a hidden name of this
//      process's own, so no listing of "*.SDB" files sees it and no other save shares it), and
//      every table of the new file is counted against the data file's;
//   2. the edit runs on that file, in one transaction;
//   3. the file is verified: it opens with the password, passes a full structural check, its
//      "Logger_Table" opens, and the caller's own check (if any) accepts it;
//   4. it is flushed to the disk (the flush starts with step 3 and runs beside it; step 5
//      waits for both);
//   5. it takes the place of the very file it was copied from (held from before its copy until
//      then), in one step (the two names exchanged, and exchanged back where the name no longer
//      led to that file: what stands there is never replaced), and the folder is flushed;
//   6. what an older update left in the working-copy place is gone.
//
// Either way the update looks once more when it is done: where the name then leads to another
// file than the one the download went into, it is not reported saved (savedUnnamed).
// A crash at any point leaves either the old data file or the new one, whole. What a crash can
// leave behind besides (copies not yet renamed, compactions cut short, a working copy in the
// "Temp" folder from an older version of this update) is dealt with by recoverLeftovers()
// under the lock before the next update of that file: recovered when the data file is missing
// or damaged, otherwise removed (the data file holds every download reported saved).
namespace kalvix {

enum class SafeUpdateStep {
    Compacted = 1,   // the compacted copy of the data file is made
    Edited,
    Verified,
    Synced,
    Replaced,
    CleanedUp,
};
inline constexpr int kSafeUpdateStepCount = 6;

// The share of a file's pages that may lie free before an update compacts the file.
inline constexpr double kCompactionShare = 0.25;

// True when a file of this many pages, this many of them free, is due for compaction.
bool compactionDue(qint64 pages, qint64 freePages);

// The exclusive hold of one data file for a whole save (see above). Taken again by the same
// thread at no cost, so every routine of a save may take it. Given the file's password (or the
// passwords it may have, tried in turn), a journal beside the file is judged and settled at once (the save's own opens may run on helper
// threads, which would wait for this hold). The boxes that only inform, asked for while it
// lasts, are shown when it ends, after the file is let go.
class DataFileHold {
public:
    explicit DataFileHold(const QString& dataFile, const QStringList& passwords = {});
    ~DataFileHold();
    DataFileHold(const DataFileHold&) = delete;
    DataFileHold& operator=(const DataFileHold&) = delete;
    bool ok() const { return m_lock != nullptr; }
    // Why the hold could not be taken: Busy, Obstacle, or Open (the folder cannot be written).
    const SafeUpdateResult& failure() const { return m_failure; }

private:
    DeferredMessages m_messages;   // first: shown after the lock is let go
    std::unique_ptr<jet::FileLock> m_lock;
    SafeUpdateResult m_failure;
};

// How long a save waits for another save of the same file (a few seconds; a test seam).
inline constexpr qint64 kDataFileLockWaitMs = 5000;
void setDataFileLockWait(qint64 ms);
qint64 dataFileLockWait();

// What the program shows while a save waits for another: begun at most once per wait, and
// then ended once.
struct DataFileWaitView {
    std::function<void(const QString& dataFile)> begin;
    std::function<void()> end;
    // ... and while a file whose save was cut short is checked once it has been undone (a
    // large file takes seconds), ended by end.
    std::function<void(const QString& dataFile)> beginCheck;
};
void setDataFileWaitView(DataFileWaitView view);

// Starts work on a helper thread of this thread's own (std::async): the save's own opens that run
// there, which the save waits for, take the holds of the files this thread holds as their own
// (jet::FileLock::Pass), rather than wait for them in vain (a journal left beside a file that does
// not read without it is met by them again). Any other thread waits for the hold as another
// process does.
template <typename Work>
auto startHelperOfHold(Work&& work)
{
    return std::async(std::launch::async, [pass = jet::FileLock::passOfThisThread(), work = std::forward<Work>(work)]() mutable {
        const jet::FileLock::Adoption adopted(std::move(pass));
        return work();
    });
}

// Waits for work of a helper thread that may open a data file, serving the window's events
// meanwhile (no input), so that the wait notice of an open held up by a save shows.
template <typename T>
T awaitServingEvents(std::future<T>& work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        while (work.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return work.get();
}


// What the program does around the journal of a data file (see jet_journal.h): a journal that
// is not the file's last save's is moved into the "Bad Files" folder unapplied, the user is
// told of every journal rolled back or set aside, and an open waits for a save of the file as a
// save does. Installed by the program at start.
void installJournalHandling();

// What a check of a data file found. Damaged only for damage (not a database, malformed); a
// file that could not be read now (an I/O error, a busy file, a lack of memory, a journal in
// the way) is Unknown.
enum class FileSoundness { Sound, Damaged, Unknown, Missing };
// judged, where given, receives what the file checked showed (its device and inode: st_ino 0
// where no file was held), so that only that very file is acted on afterwards.
FileSoundness dataFileSoundness(const QString& path, const QString& password, struct stat* judged = nullptr);

// True only for a data file that is damaged: checked under its hold (so no save of ours is at
// work) and found Damaged.
bool dataFileDamaged(const QString& path, const QString& password);

class SafeUpdate {
public:
    // The edit: changes the open file (the data file inside the update's transaction, or its
    // compacted copy); an error (kind != None) abandons the update.
    using Edit = std::function<jet::Error(jet::Database&)>;
    // An extra check of the edited file before it replaces the data file.
    using Check = std::function<bool(jet::Database&)>;

    SafeUpdate(QString dataFile, QString workingCopy, QString password);
    ~SafeUpdate();

    void setCheck(Check check) { m_check = std::move(check); }
    // The table that must open in the updated file ("Logger_Table" unless set).
    void setTable(const QString& table) { m_table = table; }
    // Always in place, never by copy: for callers that compact on their own afterwards, so
    // that a failed compaction does not undo the save.
    void setInPlaceOnly(bool inPlaceOnly) { m_inPlaceOnly = inPlaceOnly; }
    // A connection to the data file that the caller opened beforehand (while it waited anyway,
    // its search): used for the update in place instead of opening the file again (where it may
    // write), and by copy as the copy's source, or (read-only) as the witness that the file copied
    // is the file the caller judged. Dropped unasked when an interrupted update's leftovers were
    // found, since the data file may come back from them.
    void useConnection(std::unique_ptr<jet::Database> db);

    // Takes the data file's hold, runs recoverLeftovers() for this data file (and the
    // working-copy place), then steps 1 to 6. The data file is unchanged unless the result is
    // ok. Database_Busy is set meanwhile and cleared at the end.
    SafeUpdateResult run(const Edit& edit);

    // The hidden file beside dataFile that this process writes a compacted copy to before the
    // rename (its own: no other process's save uses that name).
    static QString replacementPath(const QString& dataFile);

private:
    void runInPlace(jet::Database& db, const Edit& edit, SafeUpdateResult& result);

    QString m_dataFile;
    QString m_workingCopy;
    QString m_password;
    Check m_check;
    QString m_table = QStringLiteral("Logger_Table");
    bool m_inPlaceOnly = false;
    std::unique_ptr<jet::Database> m_opened;
};


// Whether the file standing at dataFile's name now holds the download: it opens as it lies with
// the password, its table opens, and check (the save's own, SafeUpdate::setCheck) accepts it.
// False where there is no check.
bool nameHoldsDownload(const QString& dataFile, const QString& password, const QString& table, const SafeUpdate::Check& check);

// Compacts dataFile, held, after a save that stored its download in place (jet::compactInPlace).
// A compaction that fails only reclaims no space, logged: the download is in the file at the
// name. Where the name led to another file by the time the copy was to take it, that file is left
// as it is, and unless it holds the download too (holdsDownload, as nameHoldsDownload asks), the
// result says that the file at the name does not hold it (Obstacle, FileReplaced, savedUnnamed)
// and where the file that holds it lies (keptAt).
SafeUpdateResult compactAfterSave(const QString& dataFile, const QString& password, const QString& table,
                                  const SafeUpdate::Check& holdsDownload);

// Deals with what interrupted updates of dataFile may have left (called under its hold, where
// every such file belongs to a save that has ended): the working copy in "Temp", the compacted
// replacements and compactions of any process, with their journals and markers. When the data
// file is missing or fails its checks and a leftover passes them, the leftover becomes the data
// file again (the damaged file goes to Bad Files). The working copy is otherwise moved into
// badFilesFolder under a new name; every other leftover is removed, as are hidden copies that
// earlier versions set aside in badFilesFolder, except a file set aside while a copy took its
// place (jet::asidePathOf), which may be the user's own file displaced by another put at its name:
// it goes into badFilesFolder under the data file's name. Entries that are not regular files are
// never touched. Returns the number of files recovered, moved or removed; messages go to the
// diagnostic log.
int recoverLeftovers(const QString& dataFile, const QString& workingCopy, const QString& password,
                     const QString& badFilesFolder);

// True when the file opens with the password, passes the structural check and its
// "Logger_Table" opens (dataFileSoundness() is Sound).
bool verifyDataFile(const QString& path, const QString& password);

// A test seam: called after each step of every update (crash tests stop the process there).
using SafeUpdateStepHook = std::function<void(SafeUpdateStep)>;
void setSafeUpdateStepHook(SafeUpdateStepHook hook);

// A test seam: the share of free pages above which updates go by copy (negative: always).
void setSafeUpdateCompactionShare(double share);

} // namespace kalvix
