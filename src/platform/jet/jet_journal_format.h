#pragma once

#include "platform/jet/jet_kept_reads.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cerrno>
#include <memory>
#include <optional>
#include <sys/stat.h>

// What lies beside a database file and how it is laid out: the rollback journal's name and
// header, the marker beside it, the side paths and how they are read. Both the file layer
// (jet_file_layer.h) and the journal's judgement (jet_journal.h) stand on this; it stands on
// nothing of theirs.
namespace kalvix::jet {

QString journalPathOf(const QString& databaseFile);
QString journalMarkPathOf(const QString& databaseFile);

// What lies at a side path of a database file (its journal, marker, lock or a copy).
enum class SidePath {
    Absent,
    File,         // a regular file
    Obstacle,     // a symbolic link, folder, device, FIFO or socket
    Unreadable,   // it could not be looked at (a disk or share error, a folder this user may not search): errno says why
};
SidePath sidePathAt(const QString& path);

namespace detail {

// The engine's layout of a journal: a header per sector-aligned segment, then records of a page
// number, the page and a checksum. Before it has read the first header it takes the sector to be
// kFirstSectorSize (the file layer declares writes of a sector atomic).
inline constexpr int kJournalHeaderSize = 28;
inline constexpr qint64 kFirstSectorSize = 512;
inline constexpr qint64 kMaxSectorSize = 0x10000;

// The journal header's magic, which makes a journal one the engine may play back.
bool hasJournalMagic(const QByteArray& header);
// A journal of this size beginning with this header (its first 28 bytes or more) is one the
// engine plays back: any other it finds nothing to play back in.
bool journalPlayable(const QByteArray& header, qint64 size);
// The header (as much of its start as there is) is one the engine writes before the journal's
// first flush, its magic and record count still empty: nothing was played or written from it.
bool headerNeverMadeValid(const QByteArray& header);

// The fields of a journal's header (of its first kJournalHeaderSize bytes).
struct JournalHeader {
    quint32 records;
    quint32 nonce;
    quint32 originalPages;
    qint64 sector;
    qint64 pageSize;   // a page size of 0 in the header means the database's (4096)
};
JournalHeader journalHeaderOf(const QByteArray& header);

// The marker beside a journal, in the form the previous release wrote before every commit and
// judged journals by: it names the journal by its header (the checksums' nonce, the file's size,
// the sector and page size) and page 1 as the transaction found it (firstPageStamp). Still
// written for that release, which may share a data folder with this one, and read for the
// journals it left.
//
// This release's marker names the whole journal as its transaction synced it, too: the journal's
// extent then and its digest (journalDigest). That release reads a marker's first kMarkReach
// bytes only, and of its page 1 line only the hexadecimal digits, so the marker's first part is
// that release's text, filled up to kMarkReach bytes with empty lines before its check, and the
// digest follows it, with a check of its own over all that comes before.
inline constexpr qint64 kMarkReach = 4096;
// With the transaction's mark (its random user version, which page 1 carries once the transaction
// wrote it), the digest covers the mark too, and the marker names it.
QByteArray journalMarkText(const QString& databaseFile, const QByteArray& journalHeader, const QByteArray& firstPageStamp,
                           const QByteArray& digest = {}, qint64 extent = 0, std::optional<quint32> mark = std::nullopt);
struct JournalMark {
    bool unreadable = false;     // there is a marker this user may not read, or a read failed
    bool refused = false;        // ... this user may not read it
    bool namesJournal = false;   // it names the journal whose header was given
    bool stampKnown = false;     // ... and page 1 as its transaction found it (the first format does not)
    QByteArray firstPageStamp;
    QByteArray digest;           // ... and the journal as synced (this release's): its digest
    qint64 extent = 0;           // ... up to this byte
    std::optional<quint32> mark; // ... by its transaction's mark (the digest covers it)
    bool synced = false;         // a marker of this release's names a journal of this file as synced (a
                                 // journal was on the disk there), whatever header it names
    bool read = false;           // a marker whose maker counts was read: file is what its descriptor showed
    struct stat file {};
};
// A marker whose maker could not have written the file, or with a second name, is read as none
// (jet_side_files.h), judged by the descriptor read.
JournalMark readJournalMark(const QString& databaseFile, const QByteArray& journalHeader);

// The digest of a journal up to extent, made with the key of journalDigestKey: a code over the
// fields of its first header that its transaction writes once (the checksums' nonce, the file's
// size, the sector and page size), page 1's stamp as the marker names it, the extent, and every
// byte from the end of its first header up to extent: every page record it holds then, each
// with its page number and checksum, and the transaction's mark where given. The transaction's
// seal is left out (a few damaged bytes of it leave the marker to decide). Empty when the journal
// could not be read that far.
QByteArray journalDigest(int fd, const QByteArray& digestKey, const QByteArray& firstPageStamp, qint64 extent,
                         std::optional<quint32> mark = std::nullopt);

// Reads up to n bytes at offset, through interruptions and short reads: the bytes read (fewer
// only at the end of the file), or -1 on an error.
qint64 readFully(int fd, char* out, qint64 n, qint64 offset);

// A regular file opened for reading without following a link or waiting on a FIFO.
class SideFile {
public:
    explicit SideFile(const QString& path);
    // A file already open (the descriptor is the caller's to close).
    explicit SideFile(int fd);
    ~SideFile();
    SideFile(const SideFile&) = delete;
    SideFile& operator=(const SideFile&) = delete;
    bool isOpen() const { return m_fd >= 0; }
    // This user may not read the file (it is there).
    bool refused() const { return m_errno == EACCES || m_errno == EPERM; }
    // What stands there is no regular file: a link, folder, device, FIFO or socket.
    bool obstacle() const { return m_errno == ELOOP || m_errno == EISDIR || m_errno == ENXIO || m_errno == ENOTSUP; }
    // Nothing stands there.
    bool absent() const { return m_errno == ENOENT || m_errno == ENOTDIR; }
    const struct stat& stat() const { return m_st; }
    int fd() const { return m_fd; }
    // Up to n bytes at offset (fewer at its end); false on a read error.
    bool read(qint64 offset, qint64 n, QByteArray& out) const;
    // From now on, what is read is kept and read again from there (see jet_kept_reads.h).
    void keepReads() { m_kept = std::make_unique<KeptReads>(); }

private:
    int m_fd = -1;
    int m_errno = 0;
    bool m_owned = true;
    struct stat m_st {};
    std::unique_ptr<KeptReads> m_kept;
};

} // namespace detail

} // namespace kalvix::jet
