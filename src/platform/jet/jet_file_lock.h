#pragma once

#include "platform/jet/jet_types.h"

#include <QString>

#include <functional>
#include <memory>

// One writer per database file, across threads, processes and users (the data folder is
// shared by everyone on the machine, and often lies on a network share).
//
// The lock is an advisory lock (flock) on a hidden file beside the database, ".<name>.lock".
// The lock file is made once and never removed: removing it would let a third writer lock a
// new file of that name while the second still holds the old one. It is made exclusively, and a
// lock file found there is taken only where its descriptor shows a regular file with one link
// made by someone who could write or replace the data file (jet_side_files.h): a link, folder,
// device or FIFO at that path is reported, not followed, and so is another user's file. A lock held by a thread may be taken again by that thread (the save that holds it
// calls routines that take it too); another thread of the same process waits like another
// process does.
namespace kalvix::jet {

QString lockPathOf(const QString& databaseFile);

class FileLock {
public:
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Called about every 20 ms while the lock is held elsewhere (serves events, shows that
    // the save waits); the elapsed milliseconds.
    using Waiting = std::function<void(qint64 elapsedMs)>;

    // The lock of databaseFile, waited for at most waitMs (0: only tried). nullptr with error:
    // FileInUse when another writer held it all that time, NotAFile when something other than a
    // regular file stands at the lock path, SideFileTaken when a file of a user who could not
    // write the data file (or one with a second name) stands there, AccessDenied or Io when the
    // lock file cannot be made or opened (a read-only folder).
    static std::unique_ptr<FileLock> acquire(const QString& databaseFile, qint64 waitMs, Error& error,
                                             const Waiting& waiting = {});

    // True while this thread holds the lock of databaseFile.
    static bool heldByThisThread(const QString& databaseFile);

    // True when this thread held the lock already when it was taken.
    bool nested() const { return m_nested; }

    // From now on, until it is let go, the other threads of this process take the lock as this
    // thread would (nested), rather than wait: for a holder whose work runs in part on helper
    // threads, which it waits for.
    void shareWithThisProcess();

private:
    FileLock(QString key, bool nested) : m_key(std::move(key)), m_nested(nested) {}
    QString m_key;
    bool m_nested = false;
};

} // namespace kalvix::jet
