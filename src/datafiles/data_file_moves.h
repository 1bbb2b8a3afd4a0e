#pragma once

#include "platform/file_modes.h"

#include <QString>

#include <sys/stat.h>

// The moves of a user's files into the folders the program keeps beside them (Bad Files, Archive,
// a damaged file's journal after it): under the rules of those folders (fileModes) and through the
// folder held (folderMoves). They stand below the routes that save, open or list a data file,
// which call them, and below the words, which they never call.
namespace kalvix {

// Readies a folder the program moves a user's files into (Bad Files, Archive): made where missing,
// so that it is fit (fileModes::makeFolderForMoves), and judged (fileModes::judgeFolderForMoves).
// Every move into such a folder asks this first, and moves nothing into one that is not fit: the
// file stays where it is.
fileModes::FolderForMoves readyFolderForMoves(const QString& folder);

// Moves a file into folder (made when missing) under its own name (or asName), or, where that
// name is taken, the next free one of its kind ("_2", "_3"... before its extension, as Archive
// numbers them). Where judged is given, only that file (its device and inode) is moved: where the
// name leads to another file (or none), nothing is; one put at the name between the look and the
// move is put back. The moved file's path, or "" when it could not be moved (into a folder that is
// not fit, see readyFolderForMoves; a link or anything but a folder in the folder's place is never
// followed).
QString moveToFolder(const QString& file, const QString& folder, const QString& asName = {}, const struct stat* judged = nullptr);

// After a damaged data file was moved away (to movedFile): the journal that lay beside it goes
// with it, unapplied, named as movedFile's journal, and the user is told where (a new file made
// in its place must not meet it). The journal's new path, or "" when there was none or it could
// not be moved.
QString moveJournalAlong(const QString& dataFile, const QString& movedFile);

} // namespace kalvix
