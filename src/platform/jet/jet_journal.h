#pragma once

#include "platform/file_modes.h"
#include "platform/jet/jet_journal_format.h"
#include "platform/jet/jet_side_files.h"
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
//  - it counts only where whoever made it could have written or replaced the file, judged by
//    the descriptor its bytes are read through (jet_side_files.h): in a folder with the sticky
//    bit, another user may put files beside the file without being able to replace it, and the
//    seal and digest, keyed from a password every user of the program has, do not tell such a
//    user apart. A journal or marker of such a user, one whose owner cannot be told for want of
//    the user's groups, and one with a second name (through which it may be changed) decide
//    nothing, and are never played back, moved or removed;
//  - it is read from its first byte to its last: a header that does not make it a journal the
//    engine plays back, and records of its transaction past those its header counts, are read
//    as damage, never as the end of it. Only a header the engine itself leaves before the
//    journal's first flush (its magic and count still empty: the file untouched) makes a journal
//    inert, beside a file that reads whole without it;
//  - it must fit the file: the file's page size; an original size no larger than the file (a
//    transaction never shrinks it) nor smaller than the pages it saved and page 1 it saved says;
//    no name of another journal at its end. Nothing more is read than a journal of the file's
//    size can hold;
//  - every page it would write back must authenticate with this file's key and salt: a journal
//    none of whose pages does belongs to another file and is never applied. A journal that saved
//    no page at all is never applied either (all its playback could do is change the file's size);
//  - it is played back whole or not at all: every record its headers count must read, be a page
//    the file had, saved once, pass the engine's checksum and authenticate. The engine's own
//    playback ends quietly at a record that does not, having written those before it; such a
//    journal (cut short, a byte lost, a bit changed) is this file's and damaged, and is never
//    played back, whatever vouches for it;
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
//    journal hidden from the engine (the check is the database layer's, handed in, and bounded
//    in a time that grows with the file). Where it reads whole, the journal is set aside
//    unapplied (an earlier save's, another file's, or one damaged or vouched for by nothing,
//    beside a file that is then taken as it lies); where it does not, the journal is left where
//    it is and the file is not opened: the previous release's journal as undecided, one nothing
//    vouches for or that does not read whole as damaged, one vouched for but not the last
//    transaction's as kept with the damaged file (it goes where the file goes). So no journal
//    is set aside while the file does not read without it, and no file that reads whole is
//    closed for a journal nothing ties to it. A check that did not finish in its time decides
//    nothing.
// Journals this rule cannot tell apart are told in the developers' guide. The engine itself is
// only ever handed a journal so judged, and reads only the bytes that were judged (see
// jet_file_layer.h).
namespace kalvix::jet {

class FileLock;

// The file checked as it lies (the engine shown no journal), with a raw key: what the judgement
// asks of the database layer above it. outOfTime: the check gave up at its time bound.
struct FileCheck {
    Soundness soundness = Soundness::Unknown;
    bool outOfTime = false;
};
using CheckAsItLies = std::function<FileCheck(const QByteArray& rawKey)>;

// What is beside a database file, seen without its key (from the journal's header alone).
enum class JournalState {
    None,       // no journal (a marker may be left from a commit that ended before its removal)
    Inert,      // a journal the engine would never play back (its header does not read): judged with the
                // file's key, removed only where it is the engine's own unfinished header beside a
                // file that reads whole without it
    Live,       // a journal another connection is writing now: it holds the engine's lock
    Playable,   // a journal the engine would play back: to be judged with the file's key
    Obstacle,   // something other than a regular file at the journal or marker path
    NoAccess,   // a journal (or its marker) this user may not read
    Unreadable, // a journal (or its marker) that could not be looked at or opened for a disk or share
                // error (EIO, ESTALE, EMFILE...): nothing can be decided now
    Foreign,    // a journal that decides nothing (see maker): made by a user who could not have written
                // the file, one whose maker cannot be told, or one with a second name; left as it is
};
struct JournalInspection {
    JournalState state = JournalState::None;
    QString path;          // the path, for Obstacle, NoAccess, Unreadable and Foreign
    bool making = false;   // Playable: the journal of the file's making (it was empty when its
                           // transaction began)
    SideFileMaker maker = SideFileMaker::Writer;   // Foreign: why it decides nothing
    // A link, folder, device or FIFO at the marker's name: it decides nothing (the journal is
    // judged as though no marker lay there), but no save may go on while it stands there.
    QString blockedMarker;
};
JournalInspection inspectJournal(const QString& databaseFile);

// What a playable journal is, judged with the file's key (32 raw bytes).
enum class JournalVerdict {
    LastTransaction,   // the journal of the file's last transaction, cut short: roll it back
    Inert,             // the engine's own journal header before its first flush (the file untouched),
                       // beside a file that reads whole without it: removed
    AlreadyUndone,     // the last transaction's journal, played to its end and brought back since (no
                       // marker names it), beside a file that reads whole: not applied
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
    Unvouched,         // a journal nothing vouches for, or one that does not read whole, beside a file
                       // that reads whole without it: not applied, the file taken as it lies
    JournalDamaged,    // a journal of this file that does not read whole (its header, a record short,
                       // changed or failing its authentication, or more records than counted), beside a
                       // file that does not read without it: left as it is, the file not opened
    KeyDoesNotFit,     // the key is not this file's: nothing can be decided with it
    Unreadable,        // the journal or the file could not be read (an I/O error): nothing decided
    CheckUnfinished,   // the file's own check did not finish in its time: nothing decided
    MarkNoAccess,      // a marker, which may decide, may not be read
};
JournalVerdict judgeJournal(const QString& databaseFile, const QByteArray& rawKey, const CheckAsItLies& check);

// What the user is told of a journal.
enum class JournalNotice {
    RolledBack,          // the last save, cut short, was undone, and the file reads back whole
    RolledBackDamaged,   // ... undone, but the file does not read back whole afterwards
    RolledBackUnchecked, // ... undone, but the file could not be read back to check it
    OtherFile,           // set aside unapplied: it does not fit this file
    EarlierSave,         // set aside unapplied: an earlier save's of this file
    AlreadyUndone,       // set aside unapplied: the save it undoes was undone already, by a playback of it
    Unvouched,           // set aside unapplied: damaged, or vouched for by nothing; the file reads whole
                         // without it and is taken as it lies
    WithoutFile,         // set aside unapplied: the file it lay beside is not there
    RemovedAfterJudgement,    // approved, then removed by another program before its playback: the copy
                              // judged was played back instead (what it did follows)
    CutAfterJudgement,        // ... cut off by another program
    ReplacedAfterJudgement,   // ... replaced by another program; what stands there now is judged next
    Foreign,             // a journal another user made, who could not have written the file: left as it
                         // is, the file opened read-only as it lies (movedTo: the journal's path)
    ForeignOwnerUnknown, // ... one whose maker's groups cannot be looked up, where they decide
    ForeignLinked,       // ... one with a second name
    OthersSaveCutShort,  // the last save's journal, of another user, who alone (with the folder's owner and
                         // the superuser) can finish it: left as it is, the file opened read-only as it lies
                         // (movedTo: the journal's path)
    SideNameBlocked,     // a link, folder, device or FIFO stands at the journal's or marker's name: it decides
                         // nothing, the file opens read-only, and no save may go on while it stands there
                         // (movedTo: its path)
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
// The error of a journal at path that decides nothing, naming the path: a user who may not write the
// file put it there (JournalForeign), its maker cannot be told (JournalOwnerUnknown), or it has a
// second name (JournalLinked); and of
// the file beside such a journal that does not read as it lies (JournalForeignFileDamaged).
Error foreignJournalError(const QString& journal, SideFileMaker maker);
Error foreignJournalFileDamagedError(const QString& journal, SideFileMaker maker);
// The error of the last save's journal at path, cut short, which this user cannot finish: another
// user's, in a folder that does not let this user remove it, or beside a file this user may not write.
Error othersSaveError(const QString& journal);

// Brings the journal and marker of databaseFile, as far as they can be judged without its key,
// into a state where a save may go on (called under the file's lock): an obstacle (at the
// journal's or the marker's name) is refused, a journal this user may not read too, a marker
// with no journal removed, an inert journal left to the judgement with the file's key, a
// playable journal beside no file set aside (a new file there would otherwise take its place).
// Any other playable or inert journal is left to JournalSettlement. False with error (NotAFile,
// JournalNoAccess or JournalInTheWay, naming the path) when the file must not be touched.
bool settleJournal(const QString& databaseFile, Error& error);

// The program's read-only mark, which it gives a data file between its uses: write taken from
// everyone (through the file itself, fileModes::change). It waits while a save may still need the
// write it would take: while something stands at the file's journal name (a save cut short that
// this open did not settle: another user's, whose maker is judged by whether he may write the
// file, so that he, or an administrator, can still undo it by opening the file once), and while
// another process's save holds the file's lock. False where the mark could not be given. It goes
// through the file held (the file a routine judged), whatever stands at its name now.
bool markReadOnly(const QString& databaseFile, const fileModes::HeldFile& file);

// What an open that tries the passwords of a set in turn (a reader does not know which one wrote
// the file) saw beside the file held, kept from one password to the next: what stands at the
// journal's name looked at and its maker judged once, the file's lock taken once, the journal's
// descriptor opened once and what the judgement read of the journal and of the file read once;
// with each further password only what needs its key is done again (page 1 and the journal's copy
// of it authenticated, and whatever follows for the key that fits). What decides nothing there (a
// journal of another user, a link at its name: JournalSettlement::Aside) is kept likewise. Kept
// only while nothing was acted on (the key did not fit) and all of it is still as seen: what
// stands at the journal's name is what was judged (the same file, by its device and inode), and
// it, the file held, the marker and the folder show the same size, times, modes, owner and links;
// else the next password looks afresh. Any other outcome ends the keeping (the lock let go, what
// was told meanwhile shown); so do forget() and the end of the open.
class JournalTrial {
public:
    JournalTrial();
    ~JournalTrial();
    JournalTrial(const JournalTrial&) = delete;
    JournalTrial& operator=(const JournalTrial&) = delete;
    void forget();

private:
    friend class JournalSettlement;
    struct Seen;
    std::unique_ptr<Seen> m_seen;
};

// How many times in this process an open has looked afresh at what stands at a file's journal and
// marker names: once an open, for every password it tries, while all stays as seen (a marker
// standing alone, or a journal another connection is writing, is looked at with each).
quint64 journalLooks();

// What an open needs before the engine sees the file (held by its descriptor meanwhile, see
// HeldDatabase): the file's lock (taken here when a journal or marker is there, waited for
// through the handler; where no lock file can be made or taken, as where something stands at its
// name, no save can run either), and a playable journal judged with the password: the last
// transaction's is approved for the engine to roll back, any other one set aside and reported,
// or kept. ok() false with error: JournalNoAccess (a journal or marker this user may not read),
// BadPassword (the key does not fit), FileInUse (another save held the file all the wait),
// JournalUnreadable (a read error kept the journal from being judged, or the journal or its
// marker could not be looked at or opened: EIO, ESTALE...), JournalNoRoom (the last
// transaction's journal, for whose private copy neither the data folder, nor the temporary
// folder, nor memory has room), JournalReadOnly (the last transaction's journal, this user's own,
// which this user cannot roll back: the file, journal or folder cannot be written),
// JournalInTheWay (a journal that must not be applied could not be moved aside), Damaged (a file
// that does not read, with a journal that cannot mend it, kept beside it), JournalUndecided (the
// previous release's journal that cannot be decided, beside a file that does not read without
// it), JournalSealFails (a journal nothing vouches for, beside a file that does not read without
// it), JournalDamaged (a journal that does not read whole, beside a file that does not read
// without it), JournalCheckUnfinished (the file's own check did not finish in its time). In every
// such case nothing was changed.
// What stands beside the file may decide nothing (aside()): a journal made by a user who could not
// have written the file (see JournalState::Foreign), a link, folder, device or FIFO at the
// journal's name, and the last save's journal of another user that this user cannot finish (a
// journal is played only by whoever can finish it: write the file, and remove the journal where
// it lies). The settlement is ok() then, and the file may only be looked at as it lies.
// An inert journal found the engine's own unfinished one beside a file that reads whole is
// removed; one played to its end and brought back is set aside.
// What an open saw beside the file with an earlier password is taken from trial (JournalTrial).
class JournalSettlement {
public:
    JournalSettlement(const QString& databaseFile, const QString& password, const CheckAsItLies& check, JournalTrial& trial,
                      Error& error);
    ~JournalSettlement();
    JournalSettlement(const JournalSettlement&) = delete;
    JournalSettlement& operator=(const JournalSettlement&) = delete;
    bool ok() const { return m_ok; }
    // The engine is to roll back the journal when it opens the file.
    bool rollingBack() const { return m_rollingBack; }
    // What stands beside the file that decides nothing, at asidePath().
    enum class Aside {
        None,
        ForeignJournal,   // a journal whose maker could not have written the file (asideMaker() says why)
        NotAFile,         // a link, folder, device or FIFO at the journal's name
        OthersSave,       // the last save's journal, of another user, which this user cannot finish
    };
    Aside aside() const { return m_aside; }
    const QString& asidePath() const { return m_asidePath; }
    SideFileMaker asideMaker() const { return m_asideMaker; }
    // The error a save meets beside it (the file may not be written while it stands there).
    Error asideError() const;
    // The error of a file beside it that does not read whole as it lies.
    Error asideFileDamagedError() const;
    // A link, folder, device or FIFO at the marker's name ("" where none): the journal was judged
    // as though no marker lay there, and no save may go on while it stands there.
    const QString& blockedMarker() const { return m_blockedMarker; }
    // The file, beside what decides nothing (or with a marker's name blocked), was opened
    // read-only: told.
    void tellOpenedAsItLies() const;
    // After the engine has opened the file: whether it played the journal approved back (from the
    // bytes judged). Where another program removed, cut off or replaced the journal's file after
    // its judgement, that is told here; replacedSince() then says whether something stands at
    // the journal's path again, to be judged by an open of its own.
    bool rolledBack();
    bool replacedSince() const { return m_replaced; }
    // Checks the file rolled back (check(), with the handler's please-wait shown meanwhile) and
    // tells the user what it found.
    void checkAndTell(const std::function<Soundness()>& check);

private:
    void settle(const QString& password, const CheckAsItLies& check, Error& error);
    // The journal seen (by this open or with an earlier password of it) judged with the password.
    void judge(JournalTrial::Seen& seen, const QString& password, const CheckAsItLies& check, Error& error);
    // Nothing more is settled: error is e, or what stands at path decides nothing.
    void failWith(Error& error, const Error& e);
    void leaveAside(Aside aside, const QString& path, SideFileMaker maker);
    // What another program did to the journal's file since its judgement, told.
    void tellWhatBecameOfTheJournal();

    QString m_file;
    // First: what the user is told waits until the lock is let go.
    DeferredMessages m_messages;
    JournalTrial& m_trial;   // the lock is held in what it saw
    bool m_ok = true;
    bool m_rollingBack = false;
    bool m_replaced = false;
    Aside m_aside = Aside::None;
    QString m_asidePath;
    SideFileMaker m_asideMaker = SideFileMaker::Writer;
    QString m_blockedMarker;
    struct stat m_approved {};   // the journal approved for the engine to roll back
};

} // namespace kalvix::jet
