// The marker beside a journal: page 1 as the transaction found it, in the form the previous
// release judges journals by, and the journal as synced, with its extent and digest (see
// jet_journal_format.h).
#include "platform/jet/jet_file_layer_parts.h"

#include "platform/jet/jet_journal_format.h"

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
    if (w->hasDigestKey && !headerWrite) {
        QByteArray key(reinterpret_cast<const char*>(w->digestKey), kDigestKeySize);
        digest = journalDigest(w->fd, key, stamp, w->writtenEnd);
        OPENSSL_cleanse(key.data(), size_t(key.size()));
        w->markedExtent = digest.isEmpty() ? 0 : w->writtenEnd;
    }
    // The journal is judged by what it holds: a marker that cannot be written (a full disk,
    // another user's marker left behind) costs only the earlier versions' judgement, and the
    // digest's (the seal still vouches for its journal).
    (void)writeJournalMark(QFile::decodeName(journal), header, stamp, headerWrite == nullptr, digest, w->markedExtent);
    w->marked = true;
    return SQLITE_OK;
}

} // namespace layer

int writeJournalMark(const QString& journalPath, const QByteArray& header, const QByteArray& stamp, bool durable,
                     const QByteArray& digest, qint64 extent)
{
    const QByteArray database = layer::databaseOfJournal(QFile::encodeName(journalPath));
    if (database.isEmpty() || header.size() < kJournalHeaderSize)
        return EINVAL;
    const QString databaseFile = QFile::decodeName(database);
    const QByteArray text = journalMarkText(databaseFile, header, stamp, digest, extent);
    const int fd = ::open(QFile::encodeName(journalMarkPathOf(databaseFile)).constData(),
                          O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno == ELOOP || errno == ENXIO || errno == EISDIR ? ENOTSUP : errno;
    struct stat st {};
    int err = ::fstat(fd, &st) != 0 ? errno : !S_ISREG(st.st_mode) ? ENOTSUP : 0;
    struct stat db {};
    if (!err && ::lstat(database.constData(), &db) == 0 && S_ISREG(db.st_mode))
        layer::takeModesOf(fd, db);
    if (!err && ::ftruncate(fd, 0) != 0)
        err = errno;
    qint64 written = 0;
    while (!err && written < text.size()) {
        const ssize_t n = ::write(fd, text.constData() + written, size_t(text.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            err = n < 0 ? errno : ENOSPC;
        else
            written += n;
    }
    if (!err && durable && ::fsync(fd) != 0)
        err = errno;
    ::close(fd);
    return err;
}

} // namespace kalvix::jet::detail
