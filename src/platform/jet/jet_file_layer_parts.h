// What the parts of the file layer (jet_file_layer.h) share among themselves, and nothing outside
// the layer includes: the wrapped file, the registry of open database files, and each part's
// entry points for the others. The parts:
//  - jet_file_layer.cpp: the wrapper itself, its registration, and the engine's database files;
//  - jet_layer_journals.cpp: rollback journals, files of the layer's own;
//  - jet_layer_markers.cpp: the marker beside a journal;
//  - jet_layer_approval.cpp: the journal judged, which alone the engine may play back;
//  - jet_layer_held.cpp: database files held by their descriptors, given to the engine as the
//    file opened (or made), never what stands at its name by then;
//  - jet_layer_as_it_lies.cpp: a database file looked at with no journal shown.
#pragma once

#include "platform/file_identity.h"
#include "platform/jet/jet_cipher_pages.h"
#include "platform/jet/jet_file_layer.h"

#include <QByteArray>

#include <sqlcipher/sqlite3.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include <sys/stat.h>

namespace kalvix::jet::detail::layer {

inline constexpr char kJournalSuffix[] = "-journal";
// What firstPageStamp gives of a whole page 1.
inline constexpr int kStampSize = 4 + kIvSize + kMacSize;

// A file by its identity: its device and inode.
using fileIdentity::FileId;

// The database a journal's path belongs to; empty for a path that names no journal.
QByteArray databaseOfJournal(const QByteArray& journalPath);

// Every file of the layer is opened through this wrapper. The main database files are the
// engine's own files, wrapped; rollback journals are files of the wrapper's own.
struct WrappedFile {
    sqlite3_file base;
    sqlite3_file* real;        // the engine's file, for everything but journals
    char* path;                // the database's path, for a main database file
    int lockLevel;             // the engine's lock on a main database file
    bool locking;              // ... being taken: it counts as held from before the engine's fcntl
    bool hasSeal;              // the seal of the transaction this connection has begun
    unsigned char seal[kSealSize];
    bool hasDigestKey;         // with the seal: the key of its journal's digest (then the journal's own)
    unsigned char digestKey[kDigestKeySize];
    qint64 readsUntil;         // a file opened as it lies: no read succeeds after this (steady ms; 0: no bound)
    bool journalSynced;        // its transaction's journal was flushed: a durable commit
    bool playingBack;          // a journal is being played back into it
    char* heldPage1;           // page 1 as the playback wrote it, held back until the rest is flushed
    char* journalPath;         // set for a rollback journal
    int fd;                    // the journal's own descriptor
    bool marked;               // the marker beside the journal is written
    qint64 markedExtent;       // ... naming the journal as synced up to here (0: not as synced)
    qint64 writtenEnd;         // the end of what this transaction wrote into its journal
    bool stampTaken;           // page 1 as the transaction found it, named by the marker:
    int stampSize;
    unsigned char stamp[kStampSize];
    bool sealed;               // the journal's first header carries its seal
    bool syncFolder;           // a journal this open created: its folder entry is flushed once
    bool headerRead;           // the engine read the journal's first header: a playback of all of it
    char* ownPath;             // a main database: the path of the descriptor it was opened through
    int ownFd;                 // ... that descriptor, the connection's own (-1 for any other file)
    FileId file;               // ... and the file it holds
};

// The engine's own file layer, which the wrapper wraps.
sqlite3_vfs* realLayer();

// The seal and digest key a connection was handed for its transaction (or a journal took over
// from it), forgotten.
void forgetSeal(WrappedFile* w);

// The main database files open in this process, by path: a journal's seal and marker come from
// the connection writing it, found here (another descriptor of the file, once closed, would
// drop the process's locks on it). Used under openMutex().
std::mutex& openMutex();
std::unordered_multimap<std::string, WrappedFile*>& openDatabases();
// The connection of this process that writes the database at path: it holds the engine's
// reserved lock or more (one connection of one file at a time). nullptr when none does.
// openMutex() held.
WrappedFile* writerOf(const std::string& databasePath);
// Sets a flag on the connection that writes the journal's database.
void flagWriterOf(WrappedFile* journal, bool WrappedFile::*flag);

// The wrapper's open of a main database file (or of any other file the engine opens), for the
// file layer of a file as it lies.
int openWrapped(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* outFlags);
int accessWrapped(sqlite3_vfs* vfs, const char* name, int flags, int* out);

// The system's error of this thread's last open through the layer that failed.
void setLastOpenError(int err);
// ... where that was a file the layer did not make at a journal's name (kSideFileTaken).
void noteSideFileTaken(const QString& path, const struct stat& st);

qint64 steadyMs();
// A read of a database file refused because its deadline had passed (see asItLiesDeadline).
void noteReadOutOfTime();

// A file made beside a database (a journal, its marker) gets the database's modes, group and (for
// the superuser) owner; see jet_layer_journals.cpp.
void takeModesOf(int fd, const struct stat& database);

// ---- rollback journals (jet_layer_journals.cpp) ----
// Opens a rollback journal as a file of the wrapper's own.
int openJournal(WrappedFile* w, const char* name, int flags, int* outFlags);
// The first bytes of an open file make a journal the engine would play back.
bool holdsPlayableJournal(int fd, const struct stat& st);
// Journals the engine of this process made, or was let play back: the only ones it may delete.
void noteOwnJournal(const struct stat& st);
bool isOwnJournal(const struct stat& st);
void forgetOwnJournal(const struct stat& st);
void registerJournalMethods();

// ---- markers (jet_layer_markers.cpp) ----
// Writes the marker beside the journal w, naming it as the transaction synced it at a flush
// (headerWrite null), or before its first header (headerWrite, the n bytes about to be written).
int markJournal(WrappedFile* w, const void* headerWrite, int n);

// ---- the approval gate (jet_layer_approval.cpp) ----
// The database file the engine names path: the one this thread holds under that name, else the
// one a connection of this process opened under it, else what stands there (a regular file).
std::optional<FileId> databaseFileOf(const std::string& path);
// What the engine is given to play back for the journal of the database at databasePath (the
// engine's name of it; the approval holds for the file itself): a new descriptor of the bytes
// judged, whatever stands at the journal's path now, or nothing; -1 when no journal of that
// database is approved or its playback has ended.
int approvedCopyFor(const std::string& databasePath);
// The engine, looking for a journal beside databasePath, is to find one: a journal of it is
// approved and its playback has not ended (the journal's file may be gone meanwhile).
bool approvedJournalPending(const std::string& databasePath);
// The engine removes the journal of databasePath at the end of a playback: true when that journal
// was approved and given (its playback has ended now); removeStanding tells whether what stands
// at the path (standing) is the journal approved, to be removed, rather than something put there
// since; marker is the marker judged with it (none where none was read), the only one to remove.
bool endApprovedPlayback(const std::string& databasePath, const struct stat& standing, bool& removeStanding,
                         std::optional<FileId>& marker);

// ---- the markers this process wrote (jet_layer_markers.cpp) ----
// The marker written beside the database at databasePath (the engine's name of it), now standing
// at markPath: the one a commit's or rollback's end of that database's own journal removes.
void noteOwnMarker(const std::string& databasePath, const struct stat& st);
// Removes the marker of databasePath at markPath where it is the one that this process wrote
// there last (or, given, the one judged): whatever else stands at its name is left.
void removeMarker(const std::string& databasePath, const QByteArray& markPath, const std::optional<FileId>& judged);

// A descriptor of the database file `file` that the layer opened, closed once no connection of
// this process holds a lock on that file: closing any descriptor of a file drops every lock the
// process holds on it (the engine's own layer keeps its descriptors open likewise).
void closeDatabaseDescriptor(int fd, const FileId& file);

// ---- held database files (jet_layer_held.cpp) ----
// The engine's full name of path: absolute, and never what a link at it leads to (the engine's
// own layer would follow a link standing at the name to its target).
std::string fullNameOf(const char* path);
// This thread holds the database named name (the engine's full name of it).
bool isHeld(const char* name);
// The identity of the database held under name by this thread; false when none is.
bool heldIdentity(const std::string& name, FileId& file);
// Opens the engine's file of a main database through a descriptor of its own: of the file held
// under name, else of the file standing there, opened once and never through a link.
int openMainDatabase(WrappedFile* w, const char* name, int flags, int* outFlags);
// The engine asks before each transaction's journal whether its file still has its name: not
// where the name leads to another file than the one opened, or to none.
bool nameMoved(const WrappedFile* w);

// ---- a file as it lies (jet_layer_as_it_lies.cpp) ----
void registerAsItLies(const sqlite3_vfs& wrapper);

} // namespace kalvix::jet::detail::layer
