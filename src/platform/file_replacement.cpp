/*
 * Lets new bytes take an old file's place only after their sync has succeeded. writeWhole() fills
 * a QSaveFile and passes it to commit(), while syncPath() syncs a file already closed; both end in
 * syncData(), where an error set by tests replaces the real sync.
 */
#include "platform/file_replacement.h"

#include "platform/file_replacement_faults.h"
#include "platform/system_error_text.h"

#include <QFile>
#include <QSaveFile>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kalvix::fileReplacement {

namespace {

std::atomic<int> g_syncFails{0};

// What a file system without a sync of its own answers: nothing was lost.
bool offersNoSync(int err) { return err == EINVAL || err == EROFS || err == ENOSYS || err == EOPNOTSUPP; }

} // namespace

namespace faults {
void setSyncFails(int err) { g_syncFails.store(err); }
} // namespace faults

int syncData(int fd)
{
    if (const int err = g_syncFails.load(std::memory_order_relaxed))
        return err;
    // Only EINTR repeats the sync: EINVAL ends it as 0, EIO is returned as EIO.
    for (;;) {
        if (::fdatasync(fd) == 0)
            return 0;
        const int err = errno;
        if (err != EINTR)
            return offersNoSync(err) ? 0 : err;
    }
}

bool commit(QSaveFile& file, QString* error)
{
    QString why;
    // Flushed first, since fdatasync() cannot reach bytes still in QSaveFile's own buffer.
    if (!file.flush())
        why = fileErrorText(file);
    else if (const int err = syncData(file.handle()))
        why = systemErrorText(err);
    else if (file.commit())
        return true;
    else
        why = fileErrorText(file);
    if (error)
        *error = why;
    // The reason was read above because cancelling sets an error of its own on the file.
    file.cancelWriting();
    return false;
}

bool writeWhole(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = fileErrorText(file);
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        if (error)
            *error = fileErrorText(file);
        file.cancelWriting();
        return false;
    }
    return commit(file, error);
}

bool syncPath(const QString& path, QString* error)
{
    // A symbolic link as the last step fails with ELOOP.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    // errno is saved before close() can overwrite it.
    const int err = fd < 0 ? errno : syncData(fd);
    if (fd >= 0)
        ::close(fd);
    if (err != 0 && error)
        *error = systemErrorText(err);
    return err == 0;
}

} // namespace kalvix::fileReplacement
