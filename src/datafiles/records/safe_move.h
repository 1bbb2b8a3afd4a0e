#pragma once

#include "platform/folder_moves.h"
#include "platform/jet/jet_file_lock.h"

#include <QString>

#include <memory>

#include <sys/stat.h>

// Moving a file to another folder so that no failure can lose it: the copy goes to a
// temporary name beside the target, its size and SHA-256 are checked against the source, it is
// renamed to the target, and only then is the source removed. A full disk, a folder moved away or
// replaced, or a short copy leaves the source untouched and no partial target behind.
namespace kalvix::records {

struct SafeMoveResult {
    bool copied = false;        // the target holds a verified copy
    bool sourceRemoved = false; // the source was deleted afterwards
    bool folderMoved = false;   // the folder was moved away once the copy was in it: the source stays
    QString target;             // where the copy lies, once copied ("" where that cannot be told)
    QString error;              // why the move stopped; empty on success
    bool ok() const { return copied && sourceRemoved; }
};

// Copies source into the folder held (judged fit for moves: fileModes::judgeFolderForMoves) as
// name, never over a file that stands there: a name taken (before the copy, or by the time it is
// renamed) gives way to a free one beside it ("_2", "_3"... before its extension). Then deletes
// source, only while the folder still stands at its name. The copy is made, written, checked and
// renamed through the folder's descriptor (folderMoves::CopyIntoFolder): nothing goes into a
// folder that no longer stands at its name, and a link or file put at the copy's name is never
// written into nor moved to the target. When readOnlyTarget is true the target is left
// read-only. All of it under the data file's lock (Lock_For_Move): a data file that a save holds
// is not moved. A file this user may not remove from its folder is neither copied nor moved.
// Where judged is given (the file a check found damaged), only that file (its device and inode)
// is: another file at the name by then is left as it is.
SafeMoveResult Safe_Move_File(const QString& source, const folderMoves::HeldFolder& folder, const QString& name, bool readOnlyTarget,
                              const struct stat* judged = nullptr);

// A data file is never moved away while a save holds it, nor while one may begin: its commit
// would go into the copy left behind, or be deleted with the source. The file's lock for the
// move, made where no lock file stands, as a save makes it (a save that begins meanwhile waits,
// and then finds the file gone and makes a new one). nullptr with error FileInUse where a save
// holds it now, or with the error of a lock that could not be taken (a disk error, too many
// files open); nullptr with no error where no save can run on the file either (something at the
// lock's name, a folder where no lock file can be made), and the move may go on without it.
std::unique_ptr<jet::FileLock> Lock_For_Move(const QString& dataFile, jet::Error& error);

// The words of a file not moved, and not copied, because this user may not remove it from its
// folder (fileModes::thisUserMayRemove): naming it and its owner (found: what it was judged by,
// else looked at by its name).
QString moveNotRemovableText(const QString& file, const struct stat* found = nullptr);

// The words of a file not moved because a save holds it.
QString moveInUseText(const QString& file);

// SHA-256 of a file's content; empty when it cannot be read.
QByteArray File_Content_Hash(const QString& path);

} // namespace kalvix::records
