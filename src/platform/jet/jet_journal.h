#pragma once

#include "platform/jet/jet_types.h"
#include "platform/prompt.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <sys/stat.h>

// Which rollback journal beside a database file may be played back.
//
// The engine rolls back any journal it finds beside a database as a crash's leftover. A
// journal brought back by a backup or folder-sync tool, or one taken from another file with the
// same password, would roll the file back to an older state or write another file's pages into
// it. So a journal is judged by what it holds before the engine may see it, never by where it
// lies (a disk mounted on another device, a folder copied elsewhere, another computer):
//  - every page the engine would write back must authenticate with this file's key and salt,
//    or the journal belongs to another file and is never applied;
//  - the layer's file wrapper leaves a marker beside every journal it writes, before the journal
//    can be played back, naming the journal's header (random nonce, sizes) and the file's first
//    page as it stood when the transaction began. The journal of the file's last transaction is
//    the one whose marker names it and whose transaction the file's first page still agrees
//    with: the same first page, or the next value of the engine's change counter when the
//    transaction got as far as writing it. Such a journal is rolled back;
//  - any other journal of this file (no marker, or one from an older transaction) is set aside
//    unapplied; where none of this can tell a journal from the last transaction's, it is rolled
//    back, since a rollback loses at most the newest save and a torn file loses all of them.
// The engine itself is only ever handed a journal so judged: the wrapper refuses it any other
// journal it would play back (see approveJournal).
namespace kalvix::jet {

class FileLock;

QString journalPathOf(const QString& databaseFile);
QString journalMarkPathOf(const QString& databaseFile);

// What lies at a side path of a database file (its journal, marker, lock or a copy).
enum class SidePath {
    Absent,
    File,       // a regular file
    Obstacle,   // a symbolic link, folder, device, FIFO or socket
};
SidePath sidePathAt(const QString& path);

// What is beside a database file, seen without its key.
enum class JournalState {
    None,       // no journal (a marker may be left from a commit that ended before its removal)
    Inert,      // a journal the engine would never play back (header never made valid)
    Live,       // a journal another connection is writing now: it holds the engine's lock
    Playable,   // a journal the engine would play back: to be judged with the file's key
    Obstacle,   // something other than a regular file at the journal or marker path
};
struct JournalInspection {
    JournalState state = JournalState::None;
    QString obstacle;   // the path, for Obstacle
};
JournalInspection inspectJournal(const QString& databaseFile);

// What a playable journal is, judged with the file's key (32 raw bytes).
enum class JournalVerdict {
    LastTransaction,   // the journal of the file's last transaction, cut short: roll it back
    OtherFile,         // a journal taken from another file: never applied
    EarlierSave,       // a journal of this file that is not its last transaction's: not applied
    KeyDoesNotFit,     // the key is not this file's: nothing can be decided with it
    Unreadable,        // the journal or the file could not be read (an I/O error): nothing decided
};
JournalVerdict judgeJournal(const QString& databaseFile, const QByteArray& rawKey);

// What the program does around the judgement: where a journal that is not applied goes (returns
// the new path, "" when it could not be moved), how the user is told what happened to a
// journal, and how an open waits for a save of the same file to end. Until a handler is
// installed, a journal that is not applied keeps the file from being opened, nobody is told,
// and an open waits a few seconds.
struct JournalHandler {
    std::function<QString(const QString& journal, const QString& databaseFile)> setAside;
    std::function<void(const QString& databaseFile, JournalVerdict verdict, const QString& movedTo)> tell;
    std::function<std::unique_ptr<FileLock>(const QString& databaseFile, Error& error)> hold;
};
void setJournalHandler(JournalHandler handler);

// Brings the journal and marker of databaseFile, as far as they can be judged without its key,
// into a state where a save may go on (called under the file's lock): an obstacle is refused,
// a marker with no journal removed, an inert journal removed unless another connection is
// writing it. A playable journal is left to settleJournalToOpen(). False with error (NotAFile)
// and blocking naming the path when the file must not be touched.
bool settleJournal(const QString& databaseFile, Error& error, QString* blocking = nullptr);

// What an open needs before the engine sees the file: the file's lock (taken here when a journal
// or marker is there, waited for through the handler), and a playable journal judged with the
// password: the last transaction's is approved for the engine to roll back, any other one set
// aside and reported. ok() false with error: NotAFile (an obstacle), BadPassword (the key does
// not fit), FileInUse (another save held the file all the wait), JournalInTheWay (a journal
// that must not be applied could not be moved aside, or could not be read).
class JournalSettlement {
public:
    JournalSettlement(const QString& databaseFile, const QString& password, Error& error);
    ~JournalSettlement();
    JournalSettlement(const JournalSettlement&) = delete;
    JournalSettlement& operator=(const JournalSettlement&) = delete;
    bool ok() const { return m_ok; }
    // After the engine has opened the file: tells the user of a rollback and drops the marker.
    void opened();

private:
    void settle(const QString& password, Error& error);

    QString m_file;
    // First: what the user is told waits until the lock is let go.
    DeferredMessages m_messages;
    std::unique_ptr<FileLock> m_lock;
    bool m_ok = true;
    bool m_rollingBack = false;
    struct stat m_approved {};   // the journal approved for the engine to roll back
};

namespace detail {
// The file wrapper's side of the marker: called with the journal's path, the first 28 bytes of
// its header as they are (or will be) on the disk, and the database's first page's stamp as it
// stands (see firstPageStamp); durable: flush the marker (the journal's own first flush then
// flushes the folder). 0, or the errno.
int writeJournalMark(const QString& journalPath, const QByteArray& header, const QByteArray& firstPageStamp, bool durable);
void removeJournalMark(const QString& journalPath);
// What identifies page 1 as it lies on the disk, read from its first kFirstPageStampSize bytes:
// the encrypted bytes where the engine keeps its change counter (each commit stores there the
// number these bytes give plus one) and the cipher's IV and authentication code (random at
// every write).
inline constexpr int kFirstPageStampReach = 4084;
QByteArray firstPageStamp(const QByteArray& firstBytes);
// The first n bytes of a database file (fewer at its end) and its size, read through the
// engine's own file layer (see EngineFile); false when it cannot be read.
bool readDatabaseStart(const QString& path, int n, QByteArray& bytes, qint64& size);
// Whether a database's page 1 (as it lies on the disk) was written with this raw key, by the
// cipher's authentication code made from the key and the page's salt; nullopt when no code
// could be made to judge it by.
std::optional<bool> firstPageAuthenticates(const QByteArray& page, const QByteArray& rawKey);
// The journal header's magic, which makes a journal one the engine may play back.
bool hasJournalMagic(const QByteArray& header);
// A journal of this size beginning with this header (its first 28 bytes or more) is one the
// engine plays back: any other it finds nothing to play back in.
bool journalPlayable(const QByteArray& header, qint64 size);
// The journal judged to be rolled back, as it stood when judged (its file's identity, size and
// time): the wrapper opens an existing journal that the engine would play back only when it is
// this very file unchanged, whatever name the engine gives it.
void approveJournal(const struct stat& st);
void withdrawJournal(const struct stat& st);
bool journalApproved(const struct stat& st);
} // namespace detail

} // namespace kalvix::jet
