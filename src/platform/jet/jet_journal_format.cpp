#include "platform/jet/jet_journal_format.h"

#include "platform/jet/jet_cipher_pages.h"
#include "platform/jet/jet_faults.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace kalvix::jet {

namespace {

const QByteArray kMagic("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);

// The marker's formats: the second names page 1 as the transaction found it, the first (of the
// program's first versions) only the journal.
const QByteArray kMarkFormat("kalvix-journal-mark 2");
const QByteArray kFirstMarkFormat("kalvix-journal-mark 1");
// A marker is a few lines: nothing more of one is read.
constexpr qint64 kMarkReach = 4096;

// The marker's lines up to its check: the format, the data file's name and the journal header's
// fields that its transaction wrote once (the checksums' nonce, the size, the sector and page size).
QByteArray markBody(const QByteArray& format, const QString& databaseFile, const QByteArray& journalHeader)
{
    return format + "\nname=" + QFileInfo(databaseFile).fileName().toUtf8() + "\nheader=" + journalHeader.mid(12, 16).toHex()
         + '\n';
}

QByteArray markCheck(const QByteArray& body)
{
    return "check=" + QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex() + '\n';
}

} // namespace

QString journalPathOf(const QString& databaseFile) { return databaseFile + QStringLiteral("-journal"); }

QString journalMarkPathOf(const QString& databaseFile)
{
    const QFileInfo info(databaseFile);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".journal-mark");
}

SidePath sidePathAt(const QString& path)
{
    if (const int err = faults::detail::sidePathLookFails(path)) {
        errno = err;
        return SidePath::Unreadable;
    }
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? SidePath::Absent : errno == ELOOP ? SidePath::Obstacle : SidePath::Unreadable;
    return S_ISREG(st.st_mode) ? SidePath::File : SidePath::Obstacle;
}

namespace detail {

bool hasJournalMagic(const QByteArray& header) { return header.startsWith(kMagic); }

JournalHeader journalHeaderOf(const QByteArray& h)
{
    if (h.size() < kJournalHeaderSize)
        return {0, 0, 0, 0, 0};
    const qint64 page = bigEndian32(h.constData() + 24);
    return {bigEndian32(h.constData() + 8), bigEndian32(h.constData() + 12), bigEndian32(h.constData() + 16),
            bigEndian32(h.constData() + 20), page == 0 ? 4096 : page};
}

bool journalPlayable(const QByteArray& header, qint64 size)
{
    if (header.size() < kJournalHeaderSize || !header.startsWith(kMagic) || size < kFirstSectorSize)
        return false;
    const JournalHeader h = journalHeaderOf(header);
    return h.sector >= 32 && h.sector <= kMaxSectorSize && (h.sector & (h.sector - 1)) == 0 && h.pageSize >= 512
        && h.pageSize <= 65536 && (h.pageSize & (h.pageSize - 1)) == 0;
}

QByteArray journalMarkText(const QString& databaseFile, const QByteArray& journalHeader, const QByteArray& firstPageStamp)
{
    const QByteArray body = markBody(kMarkFormat, databaseFile, journalHeader) + "page1=" + firstPageStamp.toHex() + '\n';
    return body + markCheck(body);
}

JournalMark readJournalMark(const QString& databaseFile, const QByteArray& journalHeader)
{
    JournalMark m;
    const QString path = journalMarkPathOf(databaseFile);
    const SideFile file(path);
    QByteArray text;
    if (!file.isOpen()) {
        // A marker that is there but cannot be opened (refused, or a disk error) decides nothing.
        m.unreadable = !file.absent();
        return m;
    }
    if (!file.read(0, kMarkReach, text)) {
        m.unreadable = true;
        return m;
    }
    const int checkAt = int(text.lastIndexOf("check="));
    if (checkAt <= 0 || text.mid(checkAt) != markCheck(text.left(checkAt)) || journalHeader.size() < kJournalHeaderSize)
        return m;
    const QByteArray body = text.left(checkAt);
    for (const QByteArray& format : {kMarkFormat, kFirstMarkFormat}) {
        const QByteArray expected = markBody(format, databaseFile, journalHeader);
        if (!body.startsWith(expected))
            continue;
        m.namesJournal = true;
        const QByteArray rest = body.mid(expected.size());
        if (format == kMarkFormat && rest.startsWith("page1=") && rest.endsWith('\n')) {
            m.firstPageStamp = QByteArray::fromHex(rest.mid(6, rest.size() - 7));
            m.stampKnown = !m.firstPageStamp.isEmpty();
        }
        return m;
    }
    return m;
}

SideFile::SideFile(const QString& path)
{
    if (const int err = faults::detail::sideFileOpenFails(path)) {
        m_errno = err;
        return;
    }
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    m_errno = m_fd < 0 ? errno : 0;
    if (m_fd >= 0 && ::fstat(m_fd, &m_st) != 0) {
        m_errno = errno;
        ::close(m_fd);
        m_fd = -1;
    } else if (m_fd >= 0 && !S_ISREG(m_st.st_mode)) {
        m_errno = ENOTSUP;
        ::close(m_fd);
        m_fd = -1;
    }
}

SideFile::SideFile(int fd)
    : m_fd(fd), m_owned(false)
{
    if (m_fd >= 0 && ::fstat(m_fd, &m_st) != 0)
        m_fd = -1;
}

SideFile::~SideFile()
{
    if (m_fd >= 0 && m_owned)
        ::close(m_fd);
}

qint64 readFully(int fd, char* out, qint64 n, qint64 offset)
{
    qint64 got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, out + got, size_t(n - got), offset + got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        got += r;
    }
    return got;
}

bool SideFile::read(qint64 offset, qint64 n, QByteArray& out) const
{
    out.resize(n);
    const qint64 got = readFully(m_fd, out.data(), n, offset);
    if (got < 0)
        return false;
    out.truncate(got);
    return true;
}

} // namespace detail

} // namespace kalvix::jet
