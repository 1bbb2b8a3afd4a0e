#pragma once

#include "platform/jet/jet_types.h"

#include <QByteArray>
#include <QString>

#include <functional>

#include <sys/stat.h>
#include <sys/types.h>

// The one way the layer makes, takes and reads a file beside a data file (its rollback journal,
// the journal's marker, its lock, a new file's hidden name and their journals). The data folder
// is shared: another user may put a file at any of those names first, a link standing for a
// file elsewhere or a second name of another file, and a look at a path tells nothing of the
// file opened after it. So:
//  - a file the layer writes there is created exclusively, never through a link;
//  - a file already standing at such a name is judged by the descriptor its bytes are read or
//    written through: a regular file with one link, of a maker the rule below accepts;
//  - whoever could write or replace the data file may have made such a file. In a folder
//    without the sticky bit that is whoever could put a file there at all; in one with it, the
//    data file's owner, the folder's owner, the superuser, and a user the data file's modes and
//    access list let write it. Where that user's groups cannot be looked up (a user the user
//    database does not know, as on a share written from another computer), it cannot be told.
// Nothing here judges what such a file holds (jet_journal.h does, standing on this).
namespace kalvix::jet {

// The maker of a side file whose descriptor shows st, beside databaseFile. A side file beside no
// data file counts: nobody's write is at stake; beside a link (or anything but a regular file)
// standing at the data file's name, none does.
SideFileMaker makerOf(const struct stat& st, const QString& databaseFile);
// The same, looked at by its path (for a file the layer only removes, never reads).
SideFileMaker makerAt(const QString& sidePath, const QString& databaseFile);

// A file the layer writes beside a data file, opened through openSideFile.
struct SideFileOpen {
    enum class Found {
        Made,       // made now: nothing stood there
        Taken,      // what stood there is taken (a regular file with one link, accepted by the caller)
        NotAFile,   // a link, folder, device, FIFO or socket stands there
        Refused,    // a regular file the caller does not accept (another user's, or a second name)
        Failed,     // nothing could be opened: err says why
    };
    int fd = -1;
    Found found = Found::Failed;
    int err = 0;
    struct stat st {};   // what the descriptor shows (Made, Taken, Refused)
};

// Opens the file at path (native) for writing (access: O_RDWR or O_WRONLY): made exclusively
// with mode where nothing stands there, never through a link; otherwise what stands there is
// opened without following a link or waiting on a FIFO, and taken only where its descriptor
// shows a regular file with one link that mayTake accepts. A file refused is closed again and
// nothing of it written. Where this user may not write a file that stands there, it is opened
// read-only when readOnlyFallback is set.
SideFileOpen openSideFile(const QByteArray& path, int access, mode_t mode, const std::function<bool(const struct stat&)>& mayTake,
                          bool readOnlyFallback = false);

// Writes bytes as the whole of a new file at path (native), made exclusively with mode, never
// over what stands there: a leftover of this user's own found at the name is first removed
// (removeOwnLeftover); anything else there (another user's file, a second name of another file,
// a link) stays, and nothing is made. 0, or the errno (EEXIST when a file stood there, or came
// again; ENOTSUP for anything but a file). beforeWrite is given the new file's descriptor first
// (to give it the data file's modes).
int writeFreshSideFile(const QByteArray& path, const QByteArray& bytes, mode_t mode, bool durable,
                       const std::function<void(int fd)>& beforeWrite = {});

// A leftover of this user's own at path (an earlier try's hidden name, journal or marker), removed:
// only where what stands there is, by a descriptor opened without following a link or reading
// it, this user's regular file with one link, and still stands at the name. Anything else (another
// user's file, one with a second name, a link, FIFO or device) is left as it is: Kept, with what
// it showed in found where it could be looked at (a regular file: named by sideFileTakenError).
enum class Leftover { Absent, Removed, Kept };
Leftover removeOwnLeftover(const QString& path, struct stat* found = nullptr);
// The file standing at path is removed where it is the one file judged (its device and inode,
// not following a link): whatever else was put at its name since is left. True where it went.
bool removeIfStillThere(const QString& path, const struct stat& judged);

// The file of another user (or with another name) at path, which the layer did not use: the
// error naming it and its owner (SideFileTaken).
Error sideFileTakenError(const QString& path, const struct stat& st);

// The owner's name for the uid (its number where the system knows no name).
QString userNameOf(uid_t uid);

} // namespace kalvix::jet
