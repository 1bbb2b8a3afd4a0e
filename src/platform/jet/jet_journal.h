#pragma once

#include "platform/jet/jet_types.h"
#include "platform/prompt.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

#include <sys/stat.h>

// Which rollback journal beside a database file may be played back.
//
// The engine rolls back any journal it finds beside a database as a crash's leftover. A journal
// brought back by a backup or folder-sync tool, or one taken from another file with the same
// password, would roll the file back to an older state or write another file's pages into it;
// one whose header was tampered with would make the engine read or size the file wrongly. So a
// journal is judged by what it holds before the engine may see it, never by where it lies (a
// disk mounted on another device, a folder copied elsewhere, another computer) nor by what lies
// beside it:
//  - it must fit the file: the file's page size; an original size no larger than the file (a
//    transaction never shrinks it) nor smaller than the pages it saved and page 1 it saved says;
//    every page saved once; no name of another journal at its end. Nothing more is read than
//    a journal of the file's size can hold;
//  - every page it would write back must authenticate with this file's key and salt, or it
//    belongs to another file and is never applied. A journal that saved no page at all is
//    never applied either (all its playback could do is change the file's size);
//  - every transaction of the layer writes page 1 first (its change counter and its own random
//    mark, see Database::begin), so the journal of any transaction holds page 1 as the
//    transaction found it. The journal is the file's last transaction's when page 1 now is:
//      a) that very page, decrypted (the transaction had not written page 1 yet, or a rollback
//         cut short had written it back already);
//      b) the page the transaction wrote: its mark and the change counter the engine derives
//         from page 1 as it found it, as the seal in the journal's header records them, the
//         seal made with the file's key over that very page 1; or
//      c) torn or failing authentication (it was being written).
//    Such a journal is rolled back, by whatever process and on whatever device opens the file
//    next; any other journal of this file is an earlier save's and is set aside unapplied.
// The marker the file layer leaves beside a journal is for earlier versions of the program: it
// decides nothing here. Journals this rule cannot tell apart are told in the developers' guide.
// The engine itself is only ever handed a journal so judged (see jet_file_layer.h).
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

// What is beside a database file, seen without its key (from the journal's header alone).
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
    OtherFile,         // a journal that does not fit this file (another file's): never applied
    EarlierSave,       // a journal of this file that is not its last transaction's: not applied
    KeyDoesNotFit,     // the key is not this file's: nothing can be decided with it
    Unreadable,        // the journal or the file could not be read (an I/O error): nothing decided
};
JournalVerdict judgeJournal(const QString& databaseFile, const QByteArray& rawKey);

// What the user is told of a journal.
enum class JournalNotice {
    RolledBack,          // the last save, cut short, was undone, and the file reads back whole
    RolledBackDamaged,   // ... undone, but the file does not read back whole afterwards
    RolledBackUnchecked, // ... undone, but the file could not be read back to check it
    OtherFile,           // set aside unapplied: it does not fit this file
    EarlierSave,         // set aside unapplied: an earlier save's of this file
    WithoutFile,         // set aside unapplied: the file it lay beside is not there
};
JournalNotice noticeOf(JournalVerdict verdict);

// What the program does around the judgement: where a journal that is not applied goes (returns
// the new path, "" when it could not be moved), how the user is told what happened to a
// journal, and how an open waits for a save of the same file to end. Until a handler is
// installed, a journal that is not applied keeps the file from being opened, nobody is told,
// and an open waits a few seconds.
struct JournalHandler {
    std::function<QString(const QString& journal, const QString& databaseFile)> setAside;
    std::function<void(const QString& databaseFile, JournalNotice notice, const QString& movedTo)> tell;
    std::function<std::unique_ptr<FileLock>(const QString& databaseFile, Error& error)> hold;
};
void setJournalHandler(JournalHandler handler);

// Brings the journal and marker of databaseFile, as far as they can be judged without its key,
// into a state where a save may go on (called under the file's lock): an obstacle is refused,
// a marker with no journal removed, an inert journal removed unless another connection is
// writing it, a playable journal beside no file set aside (a new file there would otherwise
// take its place). Any other playable journal is left to JournalSettlement. False with error
// (NotAFile or JournalInTheWay, naming the path) when the file must not be touched.
bool settleJournal(const QString& databaseFile, Error& error);

// What an open needs before the engine sees the file: the file's lock (taken here when a journal
// or marker is there, waited for through the handler), and a playable journal judged with the
// password: the last transaction's is approved for the engine to roll back, any other one set
// aside and reported. ok() false with error: NotAFile (an obstacle), BadPassword (the key does
// not fit), FileInUse (another save held the file all the wait), JournalUnreadable (a read error
// kept the journal from being judged), JournalReadOnly (the last transaction's journal, which
// this user cannot roll back: the file, journal or folder cannot be written), JournalInTheWay (a
// journal that must not be applied could not be moved aside). In every such case nothing was
// changed.
class JournalSettlement {
public:
    JournalSettlement(const QString& databaseFile, const QString& password, Error& error);
    ~JournalSettlement();
    JournalSettlement(const JournalSettlement&) = delete;
    JournalSettlement& operator=(const JournalSettlement&) = delete;
    bool ok() const { return m_ok; }
    // The engine is to roll back the journal when it opens the file.
    bool rollingBack() const { return m_rollingBack; }
    // After the engine has opened the file: whether it rolled the journal back (the journal is
    // gone); then tells the user, with what a check of the file found afterwards.
    bool rolledBack();
    void told(Soundness afterwards);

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
// The journal header's magic, which makes a journal one the engine may play back.
bool hasJournalMagic(const QByteArray& header);
// A journal of this size beginning with this header (its first 28 bytes or more) is one the
// engine plays back: any other it finds nothing to play back in.
bool journalPlayable(const QByteArray& header, qint64 size);
// The first n bytes of a database file (fewer at its end) and its size, read through the
// engine's own file layer; false when it cannot be read.
bool readDatabaseStart(const QString& path, int n, QByteArray& bytes, qint64& size);
} // namespace detail

} // namespace kalvix::jet
