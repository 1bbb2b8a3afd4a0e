#pragma once

#include <QByteArray>
#include <QString>

class QSaveFile;

// A file that replaces one of the user's (an export, a settings file) is written under a name
// of its own and renamed over the old one, and the rename is made only once its bytes are on
// the disk: synced, and the sync's answer heard. QSaveFile::commit() syncs too, but renames
// whatever the sync answers, so a disk that failed to keep the bytes would have a good file
// replaced by one it may not hold.
namespace kalvix::fileReplacement {

// Syncs the bytes written through fd to the disk: 0, or the errno of a sync that failed (EIO,
// ENOSPC...: the disk did not keep them). A file system that offers no sync has nothing to
// tell (0).
int syncData(int fd);

// Replaces the old file by what file holds (written, not yet committed): flushed, synced and
// the sync checked, then renamed. False when any step failed: the old file stays, what was
// written is discarded, and *error says why (systemErrorText).
bool commit(QSaveFile& file, QString* error);

// Writes bytes as the whole file at path, replacing an old one that way.
bool writeWhole(const QString& path, const QByteArray& bytes, QString* error);

// Syncs the closed file at path, written by other means before it replaces an old one; false
// with why in *error where it could not be opened or the sync failed.
bool syncPath(const QString& path, QString* error);

} // namespace kalvix::fileReplacement
