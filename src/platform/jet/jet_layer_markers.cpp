// The marker beside a journal: page 1 as the transaction found it, in the form the previous
// release judges journals by, and the journal as synced, with its extent and digest (see
// jet_journal_format.h).
#include "platform/jet/jet_file_layer_parts.h"

#include "platform/jet/jet_journal_format.h"
#include "platform/jet/jet_side_files.h"

#include <QFile>

#include <openssl/crypto.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kalvix::jet::detail {

namespace layer {

namespace {

// Page 1 of the journal's database as it stands, read through the writing connection's own
// descriptor; empty when it cannot be read.
QByteArray databaseStart(const std::string& databasePath, int n)
{
    std::lock_guard<std::mutex> guard(openMutex());
    WrappedFile* writer = writerOf(databasePath);
    if (!writer) {
        const auto it = openDatabases().find(databasePath);
        writer = it == openDatabases().end() ? nullptr : it->second;
    }
    if (!writer)
        return {};
    sqlite3_file* real = writer->real;
    QByteArray bytes(n, '\0');
    return real->pMethods->xRead(real, bytes.data(), n, 0) == SQLITE_OK ? bytes : QByteArray();
}

} // namespace

// The marker is written before the journal can be played back: at the journal's first flush,
// and flushed itself (the journal's own first flush then flushes the folder, which covers the
// marker's entry too); or, where journals are never flushed (scratch copies, whose header is
// valid from its first write), before that header is written. It names page 1 as it stands
// then: until the transaction writes page 1, nothing else changes it. At a flush, it names the
// journal as synced too, up to the end of what the transaction wrote into it, when the
// transaction handed over the digest's key: written again should a later flush find the journal
// grown, before the pages it saved since are written.
int markJournal(WrappedFile* w, const void* headerWrite, int n)
{
    QByteArray header(kJournalHeaderSize, '\0');
    if (readFully(w->fd, header.data(), kJournalHeaderSize, 0) < 0)
        return SQLITE_IOERR_READ;
    // The bytes about to be written count, not the ones they replace.
    if (headerWrite)
        std::memcpy(header.data(), headerWrite, size_t(std::min(n, kJournalHeaderSize)));
    const QByteArray journal(w->journalPath);
    if (!w->stampTaken) {
        const QByteArray stamp = firstPageStamp(databaseStart(databaseOfJournal(journal).toStdString(), kFirstPageStampReach));
        w->stampSize = int(std::min<qsizetype>(stamp.size(), kStampSize));
        std::memcpy(w->stamp, stamp.constData(), size_t(w->stampSize));
        w->stampTaken = true;
    }
    const QByteArray stamp(reinterpret_cast<const char*>(w->stamp), w->stampSize);
    QByteArray digest;
    std::optional<quint32> mark;
    if (w->hasDigestKey && !headerWrite) {
        // The transaction's mark, from the seal in the journal's first header: the marker names
        // it too, so that page 1 written by this very transaction is known as such without the seal.
        QByteArray start(kSealOffset + kSealSize, '\0');
        if (readFully(w->fd, start.data(), start.size(), 0) == start.size())
            if (const std::optional<JournalSeal> seal = readSeal(start))
                mark = seal->mark;
        QByteArray key(reinterpret_cast<const char*>(w->digestKey), kDigestKeySize);
        digest = journalDigest(w->fd, key, stamp, w->writtenEnd, mark);
        OPENSSL_cleanse(key.data(), size_t(key.size()));
        w->markedExtent = digest.isEmpty() ? 0 : w->writtenEnd;
    }
    // The journal is judged by what it holds: a marker that cannot be written (a full disk,
    // another user's marker left behind) costs only the earlier versions' judgement, and the
    // digest's (the seal still vouches for its journal).
    (void)writeJournalMark(QFile::decodeName(journal), header, stamp, headerWrite == nullptr, digest, w->markedExtent, mark);
    w->marked = true;
    return SQLITE_OK;
}

namespace {

std::mutex& ownMarkersMutex()
{
    static std::mutex m;
    return m;
}
// The marker this process wrote last beside each database (by the engine's name of it).
std::unordered_map<std::string, FileId>& ownMarkers()
{
    static std::unordered_map<std::string, FileId> own;
    return own;
}

} // namespace

void noteOwnMarker(const std::string& databasePath, const struct stat& st)
{
    std::lock_guard<std::mutex> guard(ownMarkersMutex());
    ownMarkers().insert_or_assign(databasePath, FileId::of(st));
}

void removeMarker(const std::string& databasePath, const QByteArray& markPath, const std::optional<FileId>& judged)
{
    std::optional<FileId> own;
    {
        std::lock_guard<std::mutex> guard(ownMarkersMutex());
        if (const auto it = ownMarkers().find(databasePath); it != ownMarkers().end()) {
            own = it->second;
            ownMarkers().erase(it);
        }
    }
    // Another user's file, a link, FIFO or device put at its name is left: the open that met it
    // has told the user it is none of the program's. The marker judged goes only where it is a
    // leftover of this user's own (in a folder without the sticky bit another user's marker is
    // judged too, and is his to remove).
    const std::optional<FileId> standing = fileIdentity::idAt(markPath.constData());
    if (!standing)
        return;
    if (own && *own == *standing)
        ::unlink(markPath.constData());
    else if (judged && *judged == *standing)
        removeOwnLeftover(QFile::decodeName(markPath));
}

namespace {

// The marker this process wrote last beside the database, where it stands at markPath still: it
// goes before the next one is written (the superuser's is its data file owner's, so no leftover
// of the superuser's own; jet_side_files.h).
void removeMarkerWritten(const std::string& databasePath, const QByteArray& markPath)
{
    std::optional<FileId> own;
    {
        std::lock_guard<std::mutex> guard(ownMarkersMutex());
        if (const auto it = ownMarkers().find(databasePath); it != ownMarkers().end())
            own = it->second;
    }
    if (own && fileIdentity::namesFile(markPath.constData(), *own))
        ::unlink(markPath.constData());
}

} // namespace

} // namespace layer

int writeJournalMark(const QString& journalPath, const QByteArray& header, const QByteArray& stamp, bool durable,
                     const QByteArray& digest, qint64 extent, std::optional<quint32> mark)
{
    const QByteArray database = layer::databaseOfJournal(QFile::encodeName(journalPath));
    if (database.isEmpty() || header.size() < kJournalHeaderSize)
        return EINVAL;
    const QString databaseFile = QFile::decodeName(database);
    // A fresh file every time: what stood at the marker's name (another user's file, a second
    // name of another file) is never written over, nor removed.
    layer::removeMarkerWritten(database.toStdString(), QFile::encodeName(journalMarkPathOf(databaseFile)));
    return writeFreshSideFile(QFile::encodeName(journalMarkPathOf(databaseFile)),
                              journalMarkText(databaseFile, header, stamp, digest, extent, mark), 0644, durable, [&](int fd) {
                                  struct stat db {};
                                  if (::lstat(database.constData(), &db) == 0 && S_ISREG(db.st_mode))
                                      layer::takeModesOf(fd, db);
                                  struct stat made {};
                                  if (::fstat(fd, &made) == 0)
                                      layer::noteOwnMarker(database.toStdString(), made);
                              });
}

} // namespace kalvix::jet::detail
