#include "platform/jet/jet_journal.h"

#include "platform/jet/jet_compact.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvix::jet {

namespace {

constexpr int kHeaderSize = 28;
// The journal header's fields that a transaction writes once: the random nonce of its
// checksums, the file's size before it, the sector and the page size.
constexpr int kIdentityOffset = 12;
constexpr int kIdentitySize = 16;
const QByteArray kMagic("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
const QByteArray kMarkFormat("kalvix-journal-mark 1");

std::mutex& handlerMutex()
{
    static std::mutex m;
    return m;
}
ForeignJournalHandler& handler()
{
    static ForeignJournalHandler h;
    return h;
}

QString databaseOfJournal(const QString& journalPath)
{
    static const QString suffix = QStringLiteral("-journal");
    return journalPath.endsWith(suffix) ? journalPath.chopped(suffix.size()) : QString();
}

QByteArray fileIdentity(const struct stat& st)
{
    return QByteArray::number(qulonglong(st.st_dev)) + ':' + QByteArray::number(qulonglong(st.st_ino));
}

QByteArray markBody(const QString& databaseFile, const QByteArray& header, const QByteArray& identity)
{
    return kMarkFormat + "\nname=" + QFileInfo(databaseFile).fileName().toUtf8() + "\nheader="
         + header.mid(kIdentityOffset, kIdentitySize).toHex() + "\nfile=" + identity + '\n';
}

QByteArray markCheck(const QByteArray& body)
{
    return "check=" + QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex() + '\n';
}

// Up to max bytes of a regular file, never following a link or waiting on a FIFO; with the
// file's identity. False when the path holds no regular file.
bool readSideFile(const QString& path, qint64 max, QByteArray& bytes, struct stat& st)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        bytes.resize(max);
        qint64 got = 0;
        while (got < max) {
            const ssize_t n = ::pread(fd, bytes.data() + got, size_t(max - got), got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        bytes.truncate(got);
    }
    ::close(fd);
    return ok;
}

bool removeSideFile(const QString& path) { return ::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT; }

} // namespace

QString journalPathOf(const QString& databaseFile) { return databaseFile + QStringLiteral("-journal"); }

QString journalMarkPathOf(const QString& databaseFile)
{
    const QFileInfo info(databaseFile);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".journal-mark");
}

SidePath sidePathAt(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? SidePath::Absent : SidePath::Obstacle;
    return S_ISREG(st.st_mode) ? SidePath::File : SidePath::Obstacle;
}

JournalInspection inspectJournal(const QString& databaseFile)
{
    const QString journal = journalPathOf(databaseFile);
    const QString mark = journalMarkPathOf(databaseFile);
    const SidePath atJournal = sidePathAt(journal);
    if (atJournal == SidePath::Obstacle)
        return {JournalState::Obstacle, journal};
    if (sidePathAt(mark) == SidePath::Obstacle)
        return {JournalState::Obstacle, mark};
    if (atJournal == SidePath::Absent)
        return {JournalState::None, {}};
    QByteArray header;
    struct stat journalStat {};
    if (!readSideFile(journal, kHeaderSize, header, journalStat)) {
        // Gone meanwhile (a commit ended), or replaced by something that is no file.
        if (sidePathAt(journal) == SidePath::Absent)
            return {JournalState::None, {}};
        return {JournalState::Obstacle, journal};
    }
    // The engine plays a journal back only from a whole header that starts with its magic.
    if (header.size() < kHeaderSize || !detail::hasJournalMagic(header))
        return {JournalState::Inert, {}};
    QByteArray markText;
    struct stat markStat {};
    if (!readSideFile(mark, 4096, markText, markStat))
        return {JournalState::Foreign, {}};
    const QByteArray body = markBody(databaseFile, header, fileIdentity(journalStat));
    return {markText == body + markCheck(body) ? JournalState::Ours : JournalState::Foreign, {}};
}

void setForeignJournalHandler(ForeignJournalHandler h)
{
    std::lock_guard<std::mutex> guard(handlerMutex());
    handler() = std::move(h);
}

bool settleJournal(const QString& databaseFile, bool removeInert, Error& error)
{
    error = {};
    const JournalInspection found = inspectJournal(databaseFile);
    const QString journal = journalPathOf(databaseFile);
    const QString mark = journalMarkPathOf(databaseFile);
    switch (found.state) {
    case JournalState::Obstacle:
        error = makeError(ErrorKind::NotAFile, QStringLiteral("'%1' is not a file this program made.").arg(found.obstacle));
        return false;
    case JournalState::None:
        removeSideFile(mark);
        return true;
    case JournalState::Inert:
        if (removeInert) {
            removeSideFile(journal);
            removeSideFile(mark);
        }
        return true;
    case JournalState::Ours:
        return true;
    case JournalState::Foreign:
        break;
    }
    ForeignJournalHandler h;
    {
        std::lock_guard<std::mutex> guard(handlerMutex());
        h = handler();
    }
    const QString moved = h.setAside ? h.setAside(journal, databaseFile) : QString();
    if (moved.isEmpty()) {
        error = makeError(ErrorKind::NotAFile,
                          QStringLiteral("A rollback journal that this program did not write lies beside '%1': '%2'.")
                              .arg(databaseFile, journal));
        return false;
    }
    removeSideFile(mark);
    if (h.tell)
        h.tell(databaseFile, moved);
    return true;
}

void forgetJournalMark(const QString& databaseFile)
{
    if (sidePathAt(journalPathOf(databaseFile)) == SidePath::Absent)
        removeSideFile(journalMarkPathOf(databaseFile));
}

namespace detail {

bool hasJournalMagic(const QByteArray& header) { return header.startsWith(kMagic); }

bool writeJournalMark(const QString& journalPath, const QByteArray& header, bool durable)
{
    const QString databaseFile = databaseOfJournal(journalPath);
    if (databaseFile.isEmpty() || header.size() < kHeaderSize)
        return false;
    struct stat journalStat {};
    if (::stat(QFile::encodeName(journalPath).constData(), &journalStat) != 0)
        return false;
    const QString mark = journalMarkPathOf(databaseFile);
    if (sidePathAt(mark) == SidePath::Obstacle)
        return false;
    const QByteArray body = markBody(databaseFile, header, fileIdentity(journalStat));
    const QByteArray text = body + markCheck(body);
    const int fd = ::open(QFile::encodeName(mark).constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) == 0;
    qint64 written = 0;
    while (ok && written < text.size()) {
        const ssize_t n = ::write(fd, text.constData() + written, size_t(text.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        written += ok ? n : 0;
    }
    ok = ok && (!durable || ::fsync(fd) == 0);
    ::close(fd);
    return ok;
}

void removeJournalMark(const QString& journalPath)
{
    const QString databaseFile = databaseOfJournal(journalPath);
    if (!databaseFile.isEmpty())
        removeSideFile(journalMarkPathOf(databaseFile));
}

} // namespace detail

} // namespace kalvix::jet
