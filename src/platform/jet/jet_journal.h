#pragma once

#include "platform/jet/jet_journal_format.h"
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
// disk mounted on another device, a folder copied elsewhere, another computer):
//  - it must fit the file: the file's page size; an original size no larger than the file (a
//    transaction never shrinks it) nor smaller than the pages it saved and page 1 it saved says;
//    every page saved once; no name of another journal at its end. Nothing more is read than
//    a journal of the file's size can hold;
//  - every page it would write back must authenticate with this file's key and salt, or it
//    belongs to another file and is never applied. A journal that saved no page at all is
//    never applied either (all its playback could do is change the file's size);
//  - it is played back only where what vouches for it covers every page it holds, and page 1
//    shows it to be the last transaction's. What vouches for its pages, asked in this order:
//      the marker beside it, where it names the journal as its transaction synced it (this
//      release's marker: a digest made with the file's key over every page record up to the
//      journal's extent then, see jet_journal_format.h), whatever its seal; a digest that does
//      not hold vouches for nothing;
//      else its seal, where it reads and vouches for page 1 as its transaction found it (the
//      marker lost, or an earlier release's, which names no digest); a seal that fails or does
//      not read vouches for nothing;
//      else, for a journal without a seal (the previous release's), that release's marker,
//      which names the journal's header and page 1 as its transaction found it;
//      and, whatever else, the file itself, for every page but page 1, where each is the file's
//      own and the file as large as the journal says (then the journal only mends page 1).
//  - every transaction of the layer writes page 1 first (its change counter and its own random
//    mark, see Database::begin), so the journal of any transaction holds page 1 as the
//    transaction found it, and its first header carries the transaction's seal: its mark and
//    page 1's change-counter bytes as they lay on the disk, under a code made with the file's
//    key over that page 1. A durable commit writes page 1 to the disk before any other page,
//    and a playback writes it back after every other page (jet_file_layer.h). So page 1 tells
//    whether the journal vouched for is the last transaction's:
//      a) page 1 is the page the sealed transaction wrote (its mark, its counter), or one
//         commit past the page its marker names;
//      b) page 1 is as the sealed transaction found it, to the bytes on the disk, or the very
//         page its marker names;
//      c) page 1 is, byte for byte, the journal's own copy of it: a playback of this journal
//         wrote it back (this release's last, the one before it first) and nothing committed
//         since (every commit writes page 1 under a new IV): the other pages may differ from
//         the file's only where the journal holds them;
//      d) page 1 is as the journal holds it only once decrypted, or torn or failing
//         authentication (it was being written): nothing else of the last transaction is in
//         the file then, so the journal is the last one's only where the file vouches for every
//         other page it holds (above); beside a torn page 1, only where something vouches for
//         the journal's own copy of page 1 too.
//  - any other journal is decided by the file itself: the file is checked as it lies, the
//    journal hidden from the engine (Database::soundWithoutJournal, bounded in time). Where it
//    reads whole, the journal is set aside unapplied (an earlier save's, or another file's);
//    where it does not, the journal is left where it is and the file is not opened: the
//    previous release's journal as undecided, one nothing vouches for as damaged, one vouched
//    for but not the last transaction's as kept with the damaged file (it goes where the file
//    goes). So no journal is set aside while the file does not read without it, and no file
//    that reads whole is closed for a journal nothing ties to it.
// Journals this rule cannot tell apart are told in the developers' guide. The engine itself is
// only ever handed a journal so judged, and reads only the bytes that were judged (see
// jet_file_layer.h).
namespace kalvix::jet {

class FileLock;

// What is beside a database file, seen without its key (from the journal's header alone).
enum class JournalState {
    None,       // no journal (a marker may be left from a commit that ended before its removal)
    Inert,      // a journal the engine would never play back (header never made valid)
    Live,       // a journal another connection is writing now: it holds the engine's lock
    Playable,   // a journal the engine would play back: to be judged with the file's key
    Obstacle,   // something other than a regular file at the journal or marker path
    NoAccess,   // a journal (or its marker) this user may not read
    Unreadable, // a journal (or its marker) that could not be looked at or opened for a disk or share
                // error (EIO, ESTALE, EMFILE...): nothing can be decided now
};
struct JournalInspection {
    JournalState state = JournalState::None;
    QString path;   // the path, for Obstacle, NoAccess and Unreadable
};
JournalInspection inspectJournal(const QString& databaseFile);

// What a playable journal is, judged with the file's key (32 raw bytes).
enum class JournalVerdict {
    LastTransaction,   // the journal of the file's last transaction, cut short: roll it back
    OtherFile,         // a journal that does not fit this file (another file's), beside a file that
                       // reads whole without it: never applied
    EarlierSave,       // a journal of this file that is not its last transaction's, beside a file that
                       // reads whole without it: not applied
    KeptWithFile,      // not the last transaction's, beside a file that does not read without it (or
                       // the journal of the file's making, which never finished): not applied, kept
                       // beside the damaged file
    Undecided,         // the previous release's journal, which nothing shows to be the last
                       // transaction's, beside a file that does not read without it: left as it is
    SealFails,         // a journal nothing vouches for (its seal or digest fails), beside a file that
                       // does not read without it: left as it is, the file not opened
    KeyDoesNotFit,     // the key is not this file's: nothing can be decided with it
    Unreadable,        // the journal or the file could not be read (an I/O error): nothing decided
    MarkNoAccess,      // the previous release's marker, which decides, may not be read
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
    RemovedUnplayed,     // approved, then removed (or replaced) by another program before its playback:
                         // nothing was undone here
    TruncatedUnplayed,   // approved, then cut off by another program before its playback: not played
};
JournalNotice noticeOf(JournalVerdict verdict);

// What the program does around the judgement: where a journal that is not applied goes (returns
// the new path, "" when it could not be moved), how the user is told what happened to a
// journal, how an open waits for a save of the same file to end, and what shows while a file
// rolled back is checked. Until a handler is installed, a journal that is not applied keeps the
// file from being opened, nobody is told, and an open waits a few seconds.
struct JournalHandler {
    std::function<QString(const QString& journal, const QString& databaseFile)> setAside;
    std::function<void(const QString& databaseFile, JournalNotice notice, const QString& movedTo)> tell;
    std::function<std::unique_ptr<FileLock>(const QString& databaseFile, Error& error)> hold;
    std::function<void(const QString& databaseFile, bool begins)> checking;
};
void setJournalHandler(JournalHandler handler);

// The error of a journal or marker at path that this user may not read: it names the path and
// its owner.
Error journalNoAccessError(const QString& path);

// Brings the journal and marker of databaseFile, as far as they can be judged without its key,
// into a state where a save may go on (called under the file's lock): an obstacle is refused, a
// journal this user may not read too, a marker with no journal removed, an inert journal
// removed unless another connection is writing it, a playable journal beside no file set aside
// (a new file there would otherwise take its place). Any other playable journal is left to
// JournalSettlement. False with error (NotAFile, JournalNoAccess or JournalInTheWay, naming the
// path) when the file must not be touched.
bool settleJournal(const QString& databaseFile, Error& error);

// What an open needs before the engine sees the file: the file's lock (taken here when a journal
// or marker is there, waited for through the handler), and a playable journal judged with the
// password: the last transaction's is approved for the engine to roll back, any other one set
// aside and reported, or kept. ok() false with error: NotAFile (an obstacle), JournalNoAccess (a
// journal or marker this user may not read), BadPassword (the key does not fit), FileInUse
// (another save held the file all the wait), JournalUnreadable (a read error kept the journal from
// being judged, or the journal or its marker could not be looked at or opened: EIO, ESTALE...),
// JournalNoRoom (the last transaction's journal, for whose private copy neither the data folder,
// nor the temporary folder, nor memory has room), JournalReadOnly (the last transaction's journal,
// which this user cannot roll back: the file, journal or folder cannot be written),
// JournalInTheWay (a journal that must not be applied could not be moved aside), Damaged (a file
// that does not read, with a journal that cannot mend it, kept beside it), JournalUndecided (the
// previous release's journal that cannot be decided, beside a file that does not read without
// it), JournalSealFails (a journal nothing vouches for, beside a file that does not read without
// it). In every such case nothing was changed.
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
    // gone); then checks the file (check(), with the handler's please-wait shown meanwhile) and
    // tells the user what it found. A journal the engine never played back (removed, cut off or
    // replaced after its judgement) is told as such here.
    bool rolledBack();
    // After an open that failed: the engine was never given the journal approved (it was
    // removed, cut off or replaced after its judgement), which is told as such here. The file
    // does not read without it then.
    bool toldUnplayed();
    // The journal approved no longer stands at its path (something else, or nothing, does).
    bool journalReplaced() const;
    void checkAndTell(const std::function<Soundness()>& check);

private:
    void settle(const QString& password, Error& error);
    // What became of the journal approved, which the engine never had, told (true) unless it
    // still stands there whole.
    bool tellUnplayed() const;

    QString m_file;
    // First: what the user is told waits until the lock is let go.
    DeferredMessages m_messages;
    std::unique_ptr<FileLock> m_lock;
    bool m_ok = true;
    bool m_rollingBack = false;
    struct stat m_approved {};   // the journal approved for the engine to roll back
    qint64 m_extent = 0;         // the bytes of it judged
};

} // namespace kalvix::jet
