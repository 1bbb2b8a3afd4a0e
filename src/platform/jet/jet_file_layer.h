#pragma once

#include "platform/jet/jet_kept_reads.h"
#include "platform/jet/jet_types.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <string>

#include <sys/stat.h>

struct sqlite3;
struct sqlite3_file;

// The layer's file layer: every database file, rollback journal and compaction copy is opened
// through it ("kalvix-jet", wrapping the system's own). Database files are the engine's files,
// watched (reads that fail are counted; the open ones are known by path, so that page 1 can be
// read through a descriptor the engine already holds). Rollback journals are files of the
// layer's own:
//  - made exclusively, never through a link, with the data file's modes, group and (for the
//    superuser) owner, so that whoever may write the data file may read and roll it back; a file
//    standing at the name is taken only where its descriptor shows this user's regular file
//    with one link, holding no journal the engine would play back nor a header that a
//    transaction made valid (jet_side_files.h);
//  - opened for a playback only as the journal the judgement approved: any other journal the
//    engine finds beside a database is refused it;
//  - never overwritten while they hold a journal the engine would play back, and never deleted
//    by the engine unless it wrote or played them itself;
//  - the engine then reads the bytes that were judged (a private copy), never what was written to
//    the journal since, nor what another program put at its name or left of it;
//  - the first header of each journal carries the seal of the transaction that writes it (see
//    jet_cipher_pages.h), handed over by the connection that began the transaction; and beside
//    the journal lies a marker naming page 1 as the transaction found it, in the form the
//    previous release judges journals by, and, written and flushed at each flush of the journal
//    that finds it grown (before the transaction's first write into the file), the journal as
//    synced: its extent and its digest, made with the key the connection handed over with the
//    seal (jet_journal_format.h).
// Page 1 decides which journal may be played back, so it is written first and put back last:
//  - a commit whose journal is flushed (a durable one) flushes the file once page 1 is written,
//    before any other page of it is, and its connection keeps every other page in memory until
//    the commit (no spill of the page cache into the file);
//  - a playback of a journal (a rollback, cut short or not) holds back page 1 until every other
//    page it wrote is flushed, and then writes it.
// Its parts, one concern each, are listed in jet_file_layer_parts.h. Failures for tests come from
// the fault seam (jet_faults.h).
namespace kalvix::jet::detail {

// Name of the file layer, registered on first use.
const char* fileLayerName();

// The system's error of this thread's last open through the file layer that failed (0 after one
// that went well): the engine reports every failed open alike. kNoDescriptorPaths: a new
// database file could not be opened through its descriptor's path, which the system does not
// offer (no /proc).
int lastOpenError();
inline constexpr int kNoDescriptorPaths = -2;
// kSideFileTaken: a regular file the layer did not make (another user's, or one with a second
// name) stood at a journal's name; lastSideFileTaken() names it.
inline constexpr int kSideFileTaken = -3;
Error lastSideFileTaken();

// How many reads of a database file have failed in this process so far (a check that found
// fault while a read failed has found that failure, not damage).
quint64 readFailures();

// The file control (on the "main" database of a connection) that hands the file layer the seal
// of the transaction just begun: kSealSize bytes, written into the first header of the journal
// the transaction creates, then the key of that journal's digest (kDigestKeySize bytes).
// Forgotten when the transaction ends.
inline constexpr int kSealFileControl = 0x4b58534c;

// The file control (on the "main" database of a connection) that fills a struct stat with what the
// connection's own descriptor of its file shows: the very file the engine reads and writes,
// whatever stands at its name by now.
inline constexpr int kHeldFileControl = 0x4b584846;

// The file layer for a look at a database file as it lies: it shows the engine no journal
// beside the file (none is read or played back). Only for connections that only read.
const char* fileLayerAsItLiesName();

// While it lives, the opens of this thread through the file layer as it lies fail every read
// once ms have passed since the open (kUnbounded: never).
class AsItLiesDeadline {
public:
    static constexpr qint64 kUnbounded = -1;
    explicit AsItLiesDeadline(qint64 ms);
    ~AsItLiesDeadline();
    AsItLiesDeadline(const AsItLiesDeadline&) = delete;
    AsItLiesDeadline& operator=(const AsItLiesDeadline&) = delete;

private:
    qint64 m_before;
};

// How many reads have failed in this process so far because their deadline had passed.
quint64 readsOutOfTime();

// The journal judged to be rolled back, for the database file databaseFile: the file standing at
// the journal's path then (its device and inode), and the bytes judged, as a private copy open at
// copyFd (the layer takes a descriptor of its own). Until its playback ends, the engine finds a
// journal beside that database and is given the copy, whatever stands at the journal's path
// now: the file judged, rewritten or cut off by another program since, another file, or
// nothing. The playback's end removes the journal's file only where the file judged stands
// there still; whatever else stands there is left for the next open to judge. Likewise the
// marker: only the one judged with the journal (marker, where one was read) goes at the end.
void approveJournal(const QString& databaseFile, const struct stat& st, int copyFd, const std::optional<struct stat>& marker);
// What became of the journal's file between its judgement and the end of its playback.
enum class JudgedJournalFate {
    Standing,   // it stood there, as large as judged, when the playback ended (and was removed then)
    CutOff,     // another program cut it off below the bytes judged (it was removed at the end)
    Removed,    // another program removed it
    Replaced,   // another program put another file there, which was left as it is
};
struct Withdrawal {
    bool played = false;   // the engine played the copy back to its end (and removed the journal)
    JudgedJournalFate fate = JudgedJournalFate::Standing;
};
// Withdraws the approval: whether the engine played the journal back meanwhile, and what became
// of the journal's file.
Withdrawal withdrawJournal(const struct stat& st);

// A database file held by a descriptor of its own, from its judgement to the engine: while it
// lives, every open of its name by this thread through the file layers (the engine's open, the
// judgement's reads of the file, its check as it lies) gets the very file held, through the
// descriptor's own path ("/proc/self/fd/N"), whatever another process puts at the name meanwhile
// (a link, another file, nothing), and is refused where the system offers no such path. The file
// is opened once, read-only (the engine opens its own descriptors of it through this one), never
// through a link at its last step (a descriptor's own path is this process's file), nor by waiting
// on a FIFO; only a regular file is held. Before each transaction the engine asks whether its file
// still has its name: it has while the name leads to the file held, so nothing is written into a
// file whose name was taken by something else. Holds of one name nest (the innermost counts).
class HeldDatabase {
public:
    explicit HeldDatabase(const QString& path);
    // The file just made at path, open at fd (taken over).
    HeldDatabase(const QString& path, int fd);
    ~HeldDatabase();
    HeldDatabase(const HeldDatabase&) = delete;
    HeldDatabase& operator=(const HeldDatabase&) = delete;

    bool ok() const { return m_fd >= 0; }
    // Why the file could not be held (errno): ELOOP a link, EISDIR a folder, ENOTSUP a FIFO,
    // device or socket, ENOENT nothing there...
    int error() const { return m_err; }
    // What the descriptor showed when the file was opened.
    const struct stat& stat() const { return m_st; }
    // What it shows now.
    bool freshStat(struct stat& st) const;
    // The descriptor's own path: checks of the file held (access(2)) go through it.
    QByteArray ownPath() const;
    // The name still leads to the file held.
    bool stillNamed() const;

private:
    void hold(const QByteArray& native);
    std::string m_name;   // the engine's full name of the file
    int m_fd = -1;
    int m_err = 0;
    struct stat m_st {};
};

// What the descriptor of the file this thread holds at path shows now; false where this thread
// holds none there.
bool heldDatabaseStat(const QString& path, struct stat& st);
// The own path of that descriptor ("" where this thread holds none there): checks of the file
// held (access(2)) go through it.
QByteArray heldDescriptorPath(const QString& path);

// The marker beside a journal: written with the journal's path, the first 28 bytes of its header
// as they are (or will be) on the disk, and page 1's stamp as it stands (see firstPageStamp);
// durable: flush the marker (the journal's own first flush then flushes the folder). Made anew
// each time, exclusively, with the data file's modes: a file found at its name loses that name
// and is never written into (EEXIST where it could not be removed). 0, or the errno.
// With a digest, the marker names the journal as synced up to extent too (see journalMarkText).
int writeJournalMark(const QString& journalPath, const QByteArray& header, const QByteArray& firstPageStamp, bool durable,
                     const QByteArray& digest = {}, qint64 extent = 0, std::optional<quint32> mark = std::nullopt);

// A database file read through the engine's own file layer. Another descriptor of the file
// opened and closed by this process would drop every lock the process's connections hold on
// it; the engine's layer keeps such a descriptor open until those locks are gone.
class EngineFile {
public:
    explicit EngineFile(const QString& path);
    ~EngineFile();
    EngineFile(const EngineFile&) = delete;
    EngineFile& operator=(const EngineFile&) = delete;
    bool isOpen() const { return m_file != nullptr; }
    // Another connection (of any process) holds the engine's reserved lock or more: it is
    // writing, and the journal beside the file is its own.
    bool writerActive() const;
    // The file's size; -1 when it cannot be learnt.
    qint64 size() const;
    // n bytes at offset (fewer at the file's end); false on a read error.
    bool read(qint64 offset, int n, QByteArray& out) const;
    // From now on, what is read (and the size) is kept and read again from there (see
    // jet_kept_reads.h).
    void keepReads() { m_kept = std::make_unique<KeptReads>(); }

private:
    ::sqlite3* m_db = nullptr;
    ::sqlite3_file* m_file = nullptr;
    std::unique_ptr<KeptReads> m_kept;
    mutable qint64 m_keptSize = -1;
};

// The first n bytes of a database file (fewer at its end) and its size, read through the
// engine's own file layer; false when it cannot be read.
bool readDatabaseStart(const QString& path, int n, QByteArray& bytes, qint64& size);

} // namespace kalvix::jet::detail
