#pragma once

#include "platform/folder_moves.h"
#include "platform/jet/jet_file_lock.h"

#include <QString>

#include <memory>

// Moving a file to another folder so that no failure can lose it: the copy goes to a
// temporary name beside the target, its size and SHA-256 are checked against the source, it is
// renamed to the target, and only then is the source removed. A full disk, a folder moved away or
// replaced, or a short copy leaves the source untouched and no partial target behind.
namespace kalvix::records {

struct SafeMoveResult {
    bool copied = false;        // the target holds a verified copy
    bool sourceRemoved = false; // the source was deleted afterwards
    QString target;             // where the copy went, once copied
    QString error;              // why the move stopped; empty on success
    bool ok() const { return copied && sourceRemoved; }
};

// Copies source into the folder held (judged fit for moves: fileModes::judgeFolderForMoves) as
// name, replacing an existing file of that name only once the new copy is verified, then deletes
// source. The copy is made, written, checked and renamed through the folder's descriptor
// (folderMoves::CopyIntoFolder): nothing goes into a folder that no longer stands at its name,
// and a link or file put at the copy's name is never written into nor moved to the target. When
// readOnlyTarget is true the target is left read-only. A data file that a save holds (its lock,
// see platform/jet/jet_file_lock.h) is not moved.
SafeMoveResult Safe_Move_File(const QString& source, const folderMoves::HeldFolder& folder, const QString& name, bool readOnlyTarget);

// A data file is never moved away while a save holds it: its commit would go into the copy left
// behind, or be deleted with the source. The file's lock for the move (nullptr where no save
// has ever run on it); busy is set when a save holds it now.
std::unique_ptr<jet::FileLock> Lock_For_Move(const QString& dataFile, bool& busy);

// SHA-256 of a file's content; empty when it cannot be read.
QByteArray File_Content_Hash(const QString& path);

} // namespace kalvix::records
