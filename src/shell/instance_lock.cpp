/*
 * Holds a QLockFile for the life of the object, so that one copy of the program at a time owns the
 * lock file.
 */
#include "shell/instance_lock.h"

#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

#include <algorithm>

namespace kalvix {

InstanceLock::InstanceLock(const QString& path) : m_path(path.isEmpty() ? defaultPath() : path)
{
    // QLockFile does not create missing folders, so without this the lock could not be taken on a
    // first start.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    m_lock = std::make_unique<QLockFile>(m_path);
    // Only a dead owner makes the lock stale, never its age: a copy may run for weeks.
    m_lock->setStaleLockTime(0);
}

InstanceLock::~InstanceLock() = default;

bool InstanceLock::tryLock(int waitMs)
{
    if (m_lock->isLocked())
        return true;
    // QLockFile waits without end on a negative time, so a negative waitMs is raised to 0, a
    // single try.
    return m_lock->tryLock(std::max(0, waitMs));
}

bool InstanceLock::isLocked() const { return m_lock->isLocked(); }

void InstanceLock::unlock() { m_lock->unlock(); }

QString InstanceLock::defaultPath()
{
    QString folder;
    if (!qEnvironmentVariableIsEmpty("KALVIX_DATA_ROOT"))
        folder = paths::commonAppData();
    else
        folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder + QStringLiteral("/Kalvix4.lock");
}

} // namespace kalvix
