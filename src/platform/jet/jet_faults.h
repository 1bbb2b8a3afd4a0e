#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

// The fault seam for tests: the layer's file layer (jet_file_layer) asks it before every write,
// read and flush, so that a test can make the disk full, fail a read or a flush, or stop the
// process in the middle of a commit; the moves to new names (jet_rename) ask it before each
// rename with flags and each hard link. Nothing here is set by the program itself.
namespace kalvix::jet::faults {

// After `bytes` more bytes have been written (by any database, journal or compaction copy),
// every further write fails as on a full disk. A negative value lifts the limit.
void setWriteBudget(qint64 bytes);
qint64 writeBudget();

// Every flush of a folder (after a journal's removal, a rename or a new file) fails as an
// I/O error would, though the change itself is made.
void setFolderFlushFails(bool fails);
bool folderFlushFails();

// The next `count` flushes of the database file at path (not its journal) fail as an I/O error
// would, though what was written stays written; 0 or "" lifts it.
void setDatabaseFlushFails(const QString& path, int count);

// Called before every write into a database file itself (not its journal) with the file's path
// and the offset written: crash tests stop the process there, in the middle of a commit.
using DatabaseWriteHook = std::function<void(const QString& path, qint64 offset)>;
void setDatabaseWriteHook(DatabaseWriteHook hook);

// Called once a new database file has been made (created exclusively, empty), before the engine
// opens it: tests put a link or FIFO at its name there, as another process could.
using FileMadeHook = std::function<void(const QString& path)>;
void setFileMadeHook(FileMadeHook hook);

// Called just before a transaction makes its rollback journal (exclusively) at journal: tests
// put another user's file at that name there, as a user watching the folder could.
using JournalMakingHook = std::function<void(const QString& journal)>;
void setJournalMakingHook(JournalMakingHook hook);

// Reads of the database file at path (not its journal) fail as a disk error would, once
// afterReads more of them have gone through; "" lifts it.
void setReadFailsFor(const QString& path, int afterReads = 0);

// Opens of the journal or marker at path by the journal's judgement fail with err (EIO, ESTALE,
// EMFILE...), as a failing disk or share answers; "" lifts it.
void setSideFileOpenFails(const QString& path, int err);

// A look at the side path at path (what stands there: sidePathAt) fails with err (EIO...), as a
// failing disk or share answers; "" lifts it.
void setSidePathLookFails(const QString& path, int err);

// The private copy of a journal finds no room in memory either, as when the system has none to
// give (the data and temporary folders are made full by the tests themselves).
void setJournalCopyInMemoryRefused(bool refused);

// The time the file's own check (which decides a journal not played back) may take, in place of
// the one its size gives, as on a disk far slower than any here; negative lifts it.
void setCheckTimeBound(qint64 ms);

// Called once a journal has been judged to be rolled back and approved for the engine, before
// the engine opens it: crash tests rewrite the journal there, as another process could.
using JournalJudgedHook = std::function<void(const QString& journal)>;
void setJournalJudgedHook(JournalJudgedHook hook);

// Called just before a copy made takes the place of the file it was copied from (its two names
// exchanged), with the name it takes: tests put another file there between the look at that name
// and the exchange, as another process could. Where the file system cannot exchange, called once
// more once the file copied stands aside, just before the copy is put at the name freed.
using ExchangeHook = std::function<void(const QString& name)>;
void setExchangeHook(ExchangeHook hook);

// Called just before a move on a file system that has neither the rename's flags nor hard links
// takes a name it found free (its rename just after the look, or its copy made exclusively at
// that name), with that name (relative to the folder moved into where it is held): tests put a
// file there at that last instant, as another process could.
using NameTakingHook = std::function<void(const QString& name)>;
void setNameTakingHook(NameTakingHook hook);

// Every rename with flags (exchange, no-replace) fails with err, as a file system that takes
// no flags answers (EINVAL on NFS, ENOENT or ENOSYS on some FUSE and SMB mounts); 0 lifts it.
void setRenameFlagsRefused(int err);
// Only the rename that exchanges two names fails with err, as on a FUSE mount whose file system
// takes the flag that refuses to replace but not the exchange; 0 lifts it.
void setExchangeRefused(int err);
// Every hard link fails as on a share that has none (EPERM); false lifts it.
void setHardLinksRefused(bool refused);

// The steps of putting a copy in place of the file it was copied from (a save by copy, a
// compaction), called as each is reached: crash tests stop the process after each one, and tests
// put another file at a name there, as another process could.
enum class CompactionStep {
    Copied = 1,   // a compaction's copy is made, every table counted against the file's
    Verified,     // ... read again, checked, flushed, and given the file's mode
    MovedAside,   // where the file system cannot exchange: the file copied moved to a hidden name,
                  // its own name free for a moment
    Exchanged,    // the copy stands at the name (the two exchanged, or put at the name freed)
    Undone,       // the name led to another file: what was moved went back, the copy was not put
};
inline constexpr int kCompactionStepCount = 5;
using CompactionStepHook = std::function<void(CompactionStep)>;
void setCompactionStepHook(CompactionStepHook hook);

// Lifts the limit on destruction.
class ScopedWriteBudget {
public:
    explicit ScopedWriteBudget(qint64 bytes) { setWriteBudget(bytes); }
    ~ScopedWriteBudget() { setWriteBudget(-1); }
    ScopedWriteBudget(const ScopedWriteBudget&) = delete;
    ScopedWriteBudget& operator=(const ScopedWriteBudget&) = delete;
};

namespace detail {
// The file layer's side of the seam.
// True when a write of n bytes may go ahead; uses up the budget.
bool takeWriteBudget(qint64 n);
// Before a write into the database file at path.
void databaseWritten(const char* path, qint64 offset);
// True when this read of the database file at path is to fail.
bool readFails(const char* path);
// True when this flush of the database file at path is to fail.
bool flushFails(const char* path);
// After a journal is approved.
void journalJudged(const QString& journal);
// After a new database file was made.
void fileMade(const QString& path);
// Before a transaction's journal is made.
void journalMaking(const QString& journal);
// The errno a look at the side path at path is to fail with (0: none).
int sidePathLookFails(const QString& path);
// The errno an open of the side file at path is to fail with (0: none).
int sideFileOpenFails(const QString& path);
bool journalCopyInMemoryRefused();
// The time bound of the file's own check: bound, unless a test set another.
qint64 checkTimeBound(qint64 bound);
// Before a copy made is exchanged with the file at name.
void exchanging(const QString& name);
// Before a move without the rename's flags or hard links takes the name it found free.
void takingName(const QString& name);
// The errno a rename with flags is to fail with (0: none).
int renameFlagsRefused();
// The errno an exchange of two names is to fail with (0: none).
int exchangeRefused();
// How often the renames' and links' faults were set: what was learnt of a file system's renames
// holds only until then.
int renameSeamChanges();
// A step of putting a copy in place was reached.
void compactionStep(CompactionStep step);
bool hardLinksRefused();
} // namespace detail

} // namespace kalvix::jet::faults
