#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <sys/stat.h>

// The layer's file layer: every database file, rollback journal and compaction copy is opened
// through it ("kalvix-jet", wrapping the system's own). Database files are the engine's files,
// watched (reads that fail are counted; the open ones are known by path, so that page 1 can be
// read through a descriptor the engine already holds). Rollback journals are files of the
// layer's own:
//  - opened without following a link, only where a regular file (or nothing) stands, and made
//    with the data file's modes and owner, so that whoever may write the data file may roll it
//    back;
//  - never overwritten while they hold a journal the engine would play back, and never deleted
//    by the engine unless it wrote or played them itself;
//  - an existing journal the engine would play back is opened only when it is the very file the
//    judgement approved (jet_journal.h);
//  - the first header of each journal carries the seal of the transaction that writes it (see
//    jet_cipher_pages.h), handed over by the connection that began the transaction; and beside
//    the journal lies a marker naming page 1 as the transaction found it, in the form earlier
//    versions of the program judge journals by.
// Failures for tests come from the fault seam (jet_faults.h).
namespace kalvix::jet::detail {

// Name of the file layer, registered on first use.
const char* fileLayerName();

// How many reads of a database file have failed in this process so far (a check that found
// fault while a read failed has found that failure, not damage).
quint64 readFailures();

// The file control (on the "main" database of a connection) that hands the file layer the seal
// of the transaction just begun: kSealSize bytes, written into the first header of the journal
// the transaction creates. Forgotten when the transaction ends.
inline constexpr int kSealFileControl = 0x4b58534c;

// The journal judged to be rolled back, as it stood when judged (its file's identity, size and
// time): the file layer opens an existing journal that the engine would play back only when it
// is this very file unchanged, whatever name the engine gives it.
void approveJournal(const struct stat& st);
void withdrawJournal(const struct stat& st);
bool journalApproved(const struct stat& st);

// The marker beside a journal: written with the journal's path, the first 28 bytes of its header
// as they are (or will be) on the disk, and page 1's stamp as it stands (see firstPageStamp);
// durable: flush the marker (the journal's own first flush then flushes the folder). Made with
// the data file's modes. 0, or the errno.
int writeJournalMark(const QString& journalPath, const QByteArray& header, const QByteArray& firstPageStamp, bool durable);

} // namespace kalvix::jet::detail
