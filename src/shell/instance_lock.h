#pragma once

#include <QString>

#include <memory>

class QLockFile;

// The guard against a second running copy of the program. It is taken before anything else
// at start-up, so a second copy ends before it can touch the first one's log, working folders
// or settings. A lock left by a copy that crashed is recognised by its process id and taken over.
namespace kalvix {

class InstanceLock {
public:
    // path: the lock file; empty gives defaultPath().
    explicit InstanceLock(const QString& path = QString());
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when this copy now holds the lock (or already held it), having waited for it up to
    // waitMs while another copy held it.
    bool tryLock(int waitMs = 0);
    bool isLocked() const;
    void unlock();
    QString path() const { return m_path; }

    // The runtime folder of the user's session; the data root when KALVIX_DATA_ROOT is set, so
    // that copies started against the same data root (tests) see each other.
    static QString defaultPath();

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace kalvix
