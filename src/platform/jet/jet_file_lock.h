#pragma once

#include "platform/jet/jet_types.h"

#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// One writer per database file, across threads, processes and users (the data folder is
// shared by everyone on the machine, and often lies on a network share).
//
// The lock is an advisory lock (flock) on a hidden file beside the database, ".<name>.lock".
// A holding that made the lock file removes it when it ends, while it still holds it (what a
// command makes, it takes away: another user's lock file would keep the data file's owner from
// saving), and a lock counts only while its path names the file locked, so that no two writers
// ever hold locks of one name at once: one who waited on a lock file removed meanwhile tries anew.
// A lock file found there (an earlier release's, kept) stays. It is made exclusively, and a
// lock file found there is taken only where its descriptor shows a regular file with one link
// made by someone who could write or replace the data file (jet_side_files.h): a link, folder,
// device or FIFO at that path is reported, not followed, and so is another user's file: only a
// writer of the data file gets past a regular file with one link that another user who could not
// write the file left there (his look or save killed while it held the file, an earlier release's
// lock file), which the writer may not take away: he holds the second lock file
// (".<name>.lock2", made and taken away as the lock's own is) and that user's file too where it
// reads, and every holding that takes the lock's own file waits for a writer holding the second.
// A lock held by a thread may be taken again by that thread (the save that holds it calls routines that
// take it too), and by the helper threads it starts for its own work with a pass
// (FileLock::Pass); any other thread of the same process waits like another process does.
namespace kalvix::jet {

QString lockPathOf(const QString& databaseFile);
// The second lock file, which a writer holds beside another user's lock file that does not count.
QString secondLockPathOf(const QString& databaseFile);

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
    // regular file stands at the lock path, or at the data file's own (its path then), SideFileTaken
    // when a file of a user who could not write the data file (or one with a second name) stands
    // there, AccessDenied or Io when the lock file cannot be made or opened (a read-only folder).
    static std::unique_ptr<FileLock> acquire(const QString& databaseFile, qint64 waitMs, Error& error,
                                             const Waiting& waiting = {});

    // True while this thread holds the lock of databaseFile.
    static bool heldByThisThread(const QString& databaseFile);

    // True when this thread held the lock already when it was taken.
    bool nested() const { return m_nested; }

    // What lets a helper thread that a holder starts, and waits for, take the holder's locks as
    // the holder would (nested) rather than wait for them in vain: the locks this thread holds
    // now (as their holder, or by a pass of its own), each as this very holding of it, so that a
    // pass outliving its holding opens nothing of a later one. Empty where it holds none.
    class Pass {
    public:
        bool empty() const { return m_holds.empty(); }

    private:
        friend class FileLock;
        std::vector<std::pair<QString, quint64>> m_holds;   // lock path, holding's serial
    };
    static Pass passOfThisThread();

    // While it lives, the thread that made it takes the locks of the pass as their holder would.
    class Adoption {
    public:
        explicit Adoption(Pass pass);
        ~Adoption();
        Adoption(const Adoption&) = delete;
        Adoption& operator=(const Adoption&) = delete;

    private:
        Pass m_pass;
    };

private:
    FileLock(QString key, bool nested) : m_key(std::move(key)), m_nested(nested) {}
    QString m_key;
    bool m_nested = false;
};

} // namespace kalvix::jet
