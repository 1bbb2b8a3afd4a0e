#pragma once

#include "platform/jet/jet_types.h"

#include <QString>

#include <sys/stat.h>

// Moving files of the data folder to new names on any file system. The rename that exchanges
// two names or refuses to replace one is the safe step, but network shares (NFS, many FUSE and
// SMB mounts) refuse its flags, answering EINVAL, ENOSYS, ENOTSUP or even ENOENT. There each
// move falls back to a step that keeps the same guarantee: a hard link made where nothing stands
// and the old name removed, or, where the share has no hard links either, a plain rename made
// just after checking (or nothing, where the caller copies instead: WithoutSafeMove). The fault seam (jet_faults.h) makes each branch run in the tests. Each move
// is also offered within folders held by their descriptors (the ...At forms: names relative to
// those folders), so that a folder looked at is the folder moved into, whatever stands at its
// name meanwhile.
namespace kalvix::jet {

// What a move does on a file system that has neither the rename's flag that refuses to replace
// nor hard links: a plain rename just after seeing that nothing stands at the target, which
// replaces a file another process puts there in between (LookThenRename); or nothing, ENOTSUP
// (Refuse), for a caller that copies instead, into a file made exclusively at the target
// (folderMoves: Archive and Bad Files).
enum class WithoutSafeMove { LookThenRename, Refuse };

// Moves from to to, never over a file that stands at to. 0, or the errno: EEXIST when something
// stands at to.
int renameNoReplace(const QString& from, const QString& to);
int renameNoReplaceAt(int fromFolder, const QString& from, int toFolder, const QString& to,
                      WithoutSafeMove without = WithoutSafeMove::LookThenRename);

// Moves the file this program made at `from` (its identity `made`) to `to`, never over a file
// that stands at `to`, and only while `from` still names that very file: 0; EEXIST when
// something stands at `to`; ESTALE when `from` names another file, or none (what was moved is
// moved back); or the errno of the move.
int renameMadeFileNoReplace(const QString& from, const struct stat& made, const QString& to);
int renameMadeFileNoReplaceAt(int folder, const QString& from, const struct stat& made, const QString& to,
                              WithoutSafeMove without = WithoutSafeMove::LookThenRename);

// Flushes the file this program made at path (its identity `made`), opened without following a
// link or waiting on a FIFO: 0; ESTALE when path no longer names that file; or the errno.
int flushMadeFile(const QString& path, const struct stat& made);

// Puts the file this program made at `from` (its identity `made`) in place of the file `replaced`
// at `to` (a copy of it, say), only while `from` still names the file made and `to` the file
// replaced: a link or another file put at `from` is never moved to `to`, and nothing put at `to`
// meanwhile (another file, a backup restored there) is ever replaced or removed. Where the file
// system can, the two are exchanged in one step, and exchanged back unless `to` then holds the
// file made and `from` the file replaced, which only then goes (and only while `from` names it:
// a file moved there since stays). Where it cannot exchange, nothing is renamed over anything:
// the file replaced is moved aside to asidePathOf(to) (without replacing, or as a hard link and
// its name removed while it leads to it), and the file made then takes the name only where nothing
// stands there; a file put at the name meanwhile keeps it, and the file replaced goes back where
// the name is free again, else stays aside (the caller looks there, and tells where it lies).
// NotAFile when `from` no longer names the file made, FileReplaced (naming `to`) when `to` no
// longer names the file replaced or another file took the name, NoSafePut where the file system
// offers no way but a rename that replaces, Io otherwise. The steps are told to the test seam
// (faults::CompactionStep).
bool renameMadeFileOver(const QString& from, const struct stat& made, const QString& to, const struct stat& replaced, Error& error);

// The hidden name beside path at which this process sets the file at path aside while a copy
// takes its place, where the file system cannot exchange (".<name>.<pid>.aside").
QString asidePathOf(const QString& path);

// Whether renameMadeFileOver found, on the file system of that device, no way to put a copy in a
// file's place but a rename that replaces (NoSafePut): a caller that may do without a copy
// there (a file it can write in place) then makes none.
bool noSafePutOn(dev_t device);

} // namespace kalvix::jet
