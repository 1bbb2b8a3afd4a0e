#pragma once

#include "platform/held_folder.h"

#include <QString>

#include <functional>
#include <memory>
#include <sys/stat.h>
#include <sys/types.h>

// Permission changes of the files in the data folders. They are made on a regular file itself
// and never through a symbolic link: the folders are shared, and a link put there would carry a
// change to a file elsewhere. A file's mode is looked at and changed through one descriptor of
// it, opened without following a link at its name and without reading or writing it (O_PATH),
// never through its name again: another user may put another file at his own name between the
// look and the change (a second name of one of this user's files), which would get the mode
// judged for his. Closing such a descriptor drops none of the locks the process holds on the file
// (closing any other descriptor of it would drop every one). The change goes through the
// descriptor's own path (/proc/self/fd/N): where the system has none, nothing is changed.
// These rules ask nothing of the database layer, which stands on them (its journals' makers are
// judged by who may write the data file).
namespace kalvix::fileModes {

// Adds and then removes permission bits of the regular file at path; false when the path holds
// no regular file (nothing, a link, a folder, a device) or the change failed.
bool change(const QString& path, mode_t add, mode_t remove);

// Sets the permission bits of the regular file at path (the same refusals); where judged is
// given, only where the file at path is that very file (its device and inode), as a copy just
// renamed to the name.
bool set(const QString& path, mode_t mode, const struct stat* judged = nullptr);

// A test seam: called with the path between the look at a file's mode and its change (tests put
// a second name of another file at the path there, as another user could). An empty hook lifts it.
void setModeChangeHook(std::function<void(const QString& path)> hook);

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

// A regular file held for its mode alone, from the look at it to the last change of its mode:
// opened once at path, without following a link at its last step and without reading or writing
// it (O_PATH), so that a routine that gives a file write for a while and takes it again later acts
// on that one file both times, and on the file it judged (isFile), whatever stands at the name by
// then. Each change looks at the mode anew through the descriptor and goes through its own path.
class HeldFile {
public:
    explicit HeldFile(const QString& path);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    // A regular file stood at the path and is held.
    bool ok() const { return m_fd >= 0; }
    // What the descriptor showed when the file was opened.
    const struct stat& stat() const { return m_st; }
    // The file held is the one st shows (its device and inode): the file a routine judged.
    bool isFile(const struct stat& st) const;
    // Its permission bits now; -1 where they cannot be looked at.
    int mode() const;
    // As change() and giveWriteBack() below, on the file held.
    bool change(mode_t add, mode_t remove) const;
    bool giveWriteBack() const;
    // Sets its permission bits (as set() below).
    bool set(mode_t mode) const;
    // The descriptor's own path ("/proc/self/fd/N"): the very file held.
    QByteArray ownPath() const;

private:
    QString m_path;
    int m_fd;
    struct stat m_st {};
};

// Whether this user may remove (or move away) the entry at path from its folder: write and
// search on the folder, which has no sticky bit or leaves the entry's removal to this user (its
// owner, the folder's owner, or the superuser). found, where given, is what the entry was judged
// by (its descriptor), else it is looked at by its name, not following a link.
bool thisUserMayRemove(const QString& path, const struct stat* found = nullptr);

// Whether the user uid may write the regular file at path, by its mode and its access list, as
// the system would decide for that user's groups (from the user database). false where the path
// holds no regular file.
bool userMayWrite(const QString& path, uid_t uid);

// What a folder the program moves a user's files into (Bad Files, Archive) is to this user. Such
// a folder gives nobody a power over the files moved into it that they lack where those files
// lie, in the folder that holds it (its parent): whoever may remove or replace an entry of it
// must be able to do so in the parent already. So its owner is this user, the superuser, the
// parent's owner, or (in a parent without the sticky bit) a user whom the parent's modes and
// access list let write and search it, as the system decides for that user's groups; and unless
// it has the sticky bit, nobody else may write and search it (its owning group, others, or a
// user or group its access list names, as the mask leaves them) but those who may do so in the
// parent too, which then has no sticky bit. In a folder a group shares without the sticky bit
// the group's members may replace each other's files anyway: there a member's folder, or one
// the group may write, is fit. The folder is opened once, in the folder that holds it as the
// files reach it (a data folder may be named through a link), without following a link at its
// own name, and what is judged is that descriptor and the one of the folder it was found in:
// the files are then moved into it through the same descriptor (folderMoves), never by its name
// again, which another user may have changed meanwhile.
struct FolderForMoves {
    enum class Verdict {
        Fit,
        Absent,          // nothing stands at its name
        NotAFolder,      // a link, file or device stands there
        AnotherOwner,    // another user, who could not remove the files where they lie, owns it
        OthersMayWrite,  // others could remove what is put into it, who could not in the parent
        Unclear,         // it or its parent could not be looked at, or an access list read
    };
    Verdict verdict = Verdict::Unclear;
    uid_t owner = uid_t(-1);  // of what stands at its name, where something does
    // OthersMayWrite: the mode's write bits (S_IWGRP, the mask under an access list, and S_IWOTH)
    // whose taking back makes it fit.
    mode_t harmfulWrite = 0;
    // The folder judged, held open for the moves into it; null where no folder could be opened
    // at its name (Absent, NotAFolder, and a folder this user cannot open).
    std::shared_ptr<const folderMoves::HeldFolder> held;
    bool fit() const { return verdict == Verdict::Fit; }
};
FolderForMoves judgeFolderForMoves(const QString& folder);

// Makes the missing folder for moved files (mkdir under the umask, the parent's default access
// list and group) in the folder that will hold it, opens and judges what then stands at its name
// as judgeFolderForMoves() does, and takes back at once through that descriptor the write the
// judgement refuses (a umask of 002 in a shared folder with the sticky bit), so that the folder
// made is fit. 0, or the errno of the making (EEXIST where something stands at its name). The
// moves into it ask judgeFolderForMoves() again, and go through the descriptor it holds.
int makeFolderForMoves(const QString& folder);

} // namespace kalvix::fileModes
