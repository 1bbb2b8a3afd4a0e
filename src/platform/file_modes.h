#pragma once

#include <QString>

#include <sys/types.h>

// Permission changes of the files in the data folders. They are made on a regular file itself
// and never through a symbolic link: the folders are shared, and a link put there would carry a
// change to a file elsewhere.
namespace kalvix::fileModes {

// Adds and then removes permission bits of the regular file at path; false when the path holds
// no regular file (nothing, a link, a folder, a device) or the change failed.
bool change(const QString& path, mode_t add, mode_t remove);

// Sets the permission bits of the regular file at path (the same refusals).
bool set(const QString& path, mode_t mode);

// The permission bits of the regular file at path; -1 when it holds none.
int of(const QString& path);

// Gives write back to the regular file at path, which the program keeps read-only between its
// uses (write taken from everyone): to its owner, and to its group, or to others, only where the
// file's folder lets them replace the file anyway: they may write and search the folder, which
// has no sticky bit, and may read the file; the group is the folder's. Under a POSIX access list
// the folder's group is judged by the owning group's own entry (the mode's group bits are then
// the list's mask, which covers every user and group the list names), and neither the group nor
// others get write where an entry naming a user or group (as the mask leaves it) lacks write or
// search on the folder: that entry decides for its holders, who would otherwise rewrite in place
// a file they may not replace. Where the list cannot be read, and for a file with an access list
// of its own (whose group bits are its mask), no group is given write. A file with more than one
// link gets its owner's write alone. The read-only marking itself keeps nothing, so this is what
// the file had in a folder shared that way: every user who may save into it may also finish or
// undo a save of another cut short there. The same refusals as change().
bool giveWriteBack(const QString& path);

// Whether the user uid may write the regular file at path, by its mode and its access list, as
// the system would decide for that user's groups (from the user database). false where the path
// holds no regular file.
bool userMayWrite(const QString& path, uid_t uid);

// The same for a user whose groups may be unknown: Unknown where the system's user database does
// not know uid and the answer would hang on its groups (the file's group, or a group its access
// list names, is given write where others are not, or the other way round).
enum class MayWrite { Yes, No, Unknown };
MayWrite whetherUserMayWrite(const QString& path, uid_t uid);

// Gives write back to the owner alone: before the file is moved into another folder (Bad Files,
// an archive) or removed, where the data folder's sharing decides nothing. The same refusals.
bool giveOwnerWrite(const QString& path);

} // namespace kalvix::fileModes
