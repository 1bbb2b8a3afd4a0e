#pragma once

#include "platform/jet/jet_types.h"

#include <QString>

#include <functional>

// Which rollback journal beside a database file may be played back.
//
// The engine rolls back any journal it finds beside a database as a crash's leftover. A
// journal that this layer did not write there (a stale one brought back by a backup or folder
// sync tool, one taken from another file with the same key) would roll the file back to an
// older state or write another file's pages into it. So the layer's file wrapper leaves a
// marker beside every journal it writes, ".<name>.journal-mark", before the journal can be
// played back (before its first flush, or before its header becomes valid where journals are
// not flushed), and removes it with the journal. The marker names the journal: the database's
// name, the journal's header as written (its random nonce, page and sector sizes, the file's
// original size) and the journal file's identity on the disk (device and inode, which a copy
// brought back does not keep), with a check of its own. Only a journal that its marker names
// is rolled back; any other journal that could be played back is set aside unapplied.
namespace kalvix::jet {

QString journalPathOf(const QString& databaseFile);
QString journalMarkPathOf(const QString& databaseFile);

// What lies at a side path of a database file (its journal, marker, lock or a copy).
enum class SidePath {
    Absent,
    File,       // a regular file
    Obstacle,   // a symbolic link, folder, device, FIFO or socket
};
SidePath sidePathAt(const QString& path);

enum class JournalState {
    None,       // no journal (a marker may be left from a commit that ended before its removal)
    Inert,      // a journal the engine would never play back (header never made valid)
    Ours,       // a journal this layer wrote, named by its marker: crash recovery
    Foreign,    // a journal that could be played back, not named by a marker
    Obstacle,   // something other than a regular file at the journal or marker path
};
struct JournalInspection {
    JournalState state = JournalState::None;
    QString obstacle;   // the path, for Obstacle
};
JournalInspection inspectJournal(const QString& databaseFile);

// What the program does with a foreign journal: moves it somewhere it is never played back,
// returning where ("" when it could not), and tells the user. Until a handler is installed
// the layer refuses to open a database that has one.
struct ForeignJournalHandler {
    std::function<QString(const QString& journal, const QString& databaseFile)> setAside;
    std::function<void(const QString& databaseFile, const QString& movedTo)> tell;
};
void setForeignJournalHandler(ForeignJournalHandler handler);

// Brings the journal and marker of databaseFile into a state where opening it is safe:
// a foreign journal is set aside (through the handler) and reported, a marker with no journal
// is removed, an inert journal is removed when removeInert (only under the file's lock, where
// no writer can be in the middle of a transaction). A journal of ours is left for the engine to
// roll back. False with error (NotAFile naming the path, or the handler's failure) when the
// file must not be opened.
bool settleJournal(const QString& databaseFile, bool removeInert, Error& error);

// After an open has rolled a journal of ours back: the marker goes with it.
void forgetJournalMark(const QString& databaseFile);

namespace detail {
// The file wrapper's side of the marker: called with the journal's path and the first 28
// bytes of its header as they are (or will be) on the disk; durable: flush the marker (the
// journal's own first flush flushes the folder).
bool writeJournalMark(const QString& journalPath, const QByteArray& header, bool durable);
void removeJournalMark(const QString& journalPath);
// The journal header's magic, which makes a journal one the engine plays back.
bool hasJournalMagic(const QByteArray& header);
} // namespace detail

} // namespace kalvix::jet
