#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

// A write-failure seam for tests: every database file of the layer is written through a thin
// wrapper of the system's file layer that can be told to refuse writes as a full disk would.
namespace kalvix::jet::faults {

// After `bytes` more bytes have been written (by any database, journal or compaction copy),
// every further write fails as on a full disk. A negative value lifts the limit.
void setWriteBudget(qint64 bytes);
qint64 writeBudget();

// Every flush of a folder (after a journal's removal, a rename or a new file) fails as an
// I/O error would, though the change itself is made.
void setFolderFlushFails(bool fails);
bool folderFlushFails();

// Called before every write into a database file itself (not its journal) with the file's path
// and the offset written: crash tests stop the process there, in the middle of a commit.
using DatabaseWriteHook = std::function<void(const QString& path, qint64 offset)>;
void setDatabaseWriteHook(DatabaseWriteHook hook);

// Reads of the database file at path (not its journal) fail as a disk error would, once
// afterReads more of them have gone through; "" lifts it.
void setReadFailsFor(const QString& path, int afterReads = 0);

// Lifts the limit on destruction.
class ScopedWriteBudget {
public:
    explicit ScopedWriteBudget(qint64 bytes) { setWriteBudget(bytes); }
    ~ScopedWriteBudget() { setWriteBudget(-1); }
    ScopedWriteBudget(const ScopedWriteBudget&) = delete;
    ScopedWriteBudget& operator=(const ScopedWriteBudget&) = delete;
};

} // namespace kalvix::jet::faults

namespace kalvix::jet::detail {
// Name of the wrapper file layer, registered on first use.
const char* faultVfsName();
// How many reads of a database file have failed in this process so far (a check that found
// fault while a read failed has found that failure, not damage).
quint64 readFailures();
} // namespace kalvix::jet::detail
