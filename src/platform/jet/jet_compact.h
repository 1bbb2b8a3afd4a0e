#pragma once

#include "platform/jet/jet_rename.h"
#include "platform/jet/jet_types.h"

#include <QString>

#include <sys/stat.h>

// Compaction: the database is copied page by page into a fresh file, without free space.
namespace kalvix::jet {

// Copies the database at source (opened with sourcePassword) into a new file at destination,
// encrypted with destinationPassword. The destination must not exist; it is removed again when
// anything fails. Every table's row count is checked on the copy; the copy is then opened
// again (with a structural check when verifyStructure is set) and flushed to the disk before
// this returns true. copied (when given) receives the identity of the file read.
bool compactDatabase(const QString& source, const QString& sourcePassword, const QString& destination,
                     const QString& destinationPassword, Error& error, bool verifyStructure = true,
                     struct stat* made = nullptr, struct stat* copied = nullptr);

// The rewrite alone, for callers that verify and flush the copy themselves: the open source
// exported into a new file at destination (which must not exist) with no journal and no sync,
// and every table of the copy counted against the source. The file is made by this call and
// written through its own descriptor, never by name: a link or file put at destination once it
// was made is never written into. made (when given) receives the file's identity, for the
// caller to make sure later that destination still names it. On failure nothing is left at
// destination.
class Database;
bool exportDatabase(Database& source, const QString& destination, const QString& destinationPassword, Error& error,
                    struct stat* made = nullptr);

// Compacts a database in place without ever putting its only copy at risk: the compacted copy
// is written beside it under a hidden name of this process's own (".<name>.<pid>.compacting"),
// verified, flushed, given the mode of the file copied, and then put in place of the very file
// copied (renameMadeFileOver): a file put at the name meanwhile is left as it is (FileReplaced).
// The file copied is held by the connection it is read through from before its copy is taken
// until then. On any failure the original stays as it was (where the file system cannot exchange
// and another file took the name meanwhile, at asidePathOf(path)) and the copy is removed.
// The caller holds the database's lock (FileLock), so no other writer is at work meanwhile.
// held (when given) receives the identity of the file copied.
bool compactInPlace(const QString& path, const QString& password, Error& error, bool verifyStructure = true,
                    struct stat* held = nullptr);

// Flushes a file, or a folder's entries (directory), to the disk: what a rename or a removal in
// that folder changed survives a power cut only after the folder is flushed.
bool fsyncPath(const QString& path, bool directory);

} // namespace kalvix::jet
