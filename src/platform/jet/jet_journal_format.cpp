/*
 * Builds and parses the marker that lies beside a database's rollback journal, decodes the
 * journal's first header, and computes the keyed digest that ties a marker to one synced journal.
 * A marker is text in two parts, each closed by its own SHA-256 check line; journalMarkText lays
 * it out and readJournalMark takes it apart, so the two must change together. Reading goes through
 * SideFile, which opens only regular files and keeps the errno that tells an absent file from a
 * refused one or an obstacle. The digest is not verified here: readJournalMark only hands it over,
 * and a caller compares it with what journalDigest returns.
 */
#include "platform/jet/jet_journal_format.h"

#include "platform/jet/jet_cipher_pages.h"
#include "platform/jet/jet_faults.h"
#include "platform/jet/jet_side_files.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <algorithm>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace kalvix::jet {

namespace {

const QByteArray kMagic("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);

// The marker's formats: the second names page 1 as the transaction found it, the first (of the
// program's first versions) only the journal.
const QByteArray kMarkFormat("kalvix-journal-mark 2");
const QByteArray kFirstMarkFormat("kalvix-journal-mark 1");
// The part of this release's marker that names the whole journal.
const QByteArray kDigestFormat("kalvix-journal-digest 1");
// The labels are the first bytes fed to the digest and are not written into the marker. Each form
// has its own, so a digest made with a mark cannot pass for one made without.
const QByteArray kDigestLabel("kalvix journal digest 1");
// ... and the transaction's mark with it (which the seal carries too, where it reads).
const QByteArray kMarkedDigestFormat("kalvix-journal-digest 2");
const QByteArray kMarkedDigestLabel("kalvix journal digest 2");

// The marker's lines up to its check: the format, the data file's name and the journal header's
// fields that its transaction wrote once (the checksums' nonce, the size, the sector and page size).
QByteArray markBody(const QByteArray& format, const QString& databaseFile, const QByteArray& journalHeader)
{
    // Bytes 12 to 27 of the header become 32 hex digits. Bytes 0 to 11, the magic and the record
    // count, are left out, so the body is the same whether or not the engine has filled them in
    // yet.
    return format + "\nname=" + QFileInfo(databaseFile).fileName().toUtf8() + "\nheader=" + journalHeader.mid(12, 16).toHex()
         + '\n';
}

QByteArray markCheck(const QByteArray& body)
{
    // Its length is fixed: 6 characters, 64 hex digits and a newline, 71 bytes. journalMarkText
    // relies on that when it works out the fill.
    return "check=" + QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex() + '\n';
}

} // namespace

QString journalPathOf(const QString& databaseFile) { return databaseFile + QStringLiteral("-journal"); }

QString journalMarkPathOf(const QString& databaseFile)
{
    const QFileInfo info(databaseFile);
    // For /data/a.db this gives /data/.a.db.journal-mark.
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".journal-mark");
}

SidePath sidePathAt(const QString& path)
{
    if (const int err = faults::detail::sidePathLookFails(path)) {
        // Put into errno so that a caller sees an injected failure just as it would one from
        // lstat.
        errno = err;
        return SidePath::Unreadable;
    }
    struct stat st {};
    // ELOOP can still come from lstat, through the folders leading to the path; a link at the path
    // itself succeeds and is told by its mode below.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? SidePath::Absent : errno == ELOOP ? SidePath::Obstacle : SidePath::Unreadable;
    return S_ISREG(st.st_mode) ? SidePath::File : SidePath::Obstacle;
}

namespace detail {

bool hasJournalMagic(const QByteArray& header) { return header.startsWith(kMagic); }

bool headerNeverMadeValid(const QByteArray& header)
{
    const QByteArray start = header.left(12);
    // An empty header passes as well, since zero of its zero bytes differ.
    return start.count('\0') == start.size();
}

JournalHeader journalHeaderOf(const QByteArray& h)
{
    // A short header gives all zeros, its page size too, whereas a full header with page size 0
    // gives 4096.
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
    // A power of two shares no bit with the number below it: 512 & 511 is 0, while 768 & 767 is
    // 512. The lower bounds keep out 0, which would pass that test.
    return h.sector >= 32 && h.sector <= kMaxSectorSize && (h.sector & (h.sector - 1)) == 0 && h.pageSize >= 512
        && h.pageSize <= 65536 && (h.pageSize & (h.pageSize - 1)) == 0;
}

QByteArray journalMarkText(const QString& databaseFile, const QByteArray& journalHeader, const QByteArray& firstPageStamp,
                           const QByteArray& digest, qint64 extent, std::optional<quint32> mark)
{
    QByteArray body = markBody(kMarkFormat, databaseFile, journalHeader) + "page1=" + firstPageStamp.toHex() + '\n';
    // Without a digest the marker is the first part alone, unfilled.
    if (digest.isEmpty())
        return body + markCheck(body);
    // Filled with empty lines, which the previous release's reading of the page 1 line passes over.
    body += QByteArray(int(kMarkReach - body.size() - markCheck(body).size()), '\n');
    // The first part now ends exactly at kMarkReach: a body of 150 bytes gets 3875 newlines, and
    // its check the last 71 bytes. readJournalMark cuts the text at that byte, so body and check
    // must fit within it.
    QByteArray text = body + markCheck(body);
    text += (mark ? kMarkedDigestFormat : kDigestFormat) + "\nextent=" + QByteArray::number(extent) + '\n';
    if (mark)
        text += "mark=" + QByteArray::number(*mark) + '\n';
    text += "digest=" + digest.toHex() + '\n';
    return text + markCheck(text);
}

JournalMark readJournalMark(const QString& databaseFile, const QByteArray& journalHeader)
{
    JournalMark m;
    const QString path = journalMarkPathOf(databaseFile);
    const SideFile file(path);
    QByteArray text;
    if (!file.isOpen()) {
        // A marker that is there but cannot be opened (refused, or a disk error) decides nothing
        // yet; a link, folder, device or FIFO at its name decides nothing at all.
        m.unreadable = !file.absent() && !file.obstacle();
        m.refused = file.refused();
        return m;
    }
    // Judged by the descriptor read: one whose maker could not have written the file, or one
    // with a second name (through which it may be changed), is as good as none.
    if (makerOf(file.stat(), databaseFile) != SideFileMaker::Writer)
        return m;
    // Twice the reach leaves the second part as much room as the first.
    if (!file.read(0, 2 * kMarkReach, text)) {
        m.unreadable = true;
        return m;
    }
    // Set before the text is checked, so a marker that turns out to name nothing still counts as
    // read.
    m.read = true;
    m.file = file.stat();
    // The previous release's part, as that release reads it.
    const QByteArray first = text.left(kMarkReach);
    const int checkAt = int(first.lastIndexOf("check="));
    // The check line must be the very end of the first part, as the comparison takes in everything
    // from "check=" on.
    if (checkAt <= 0 || first.mid(checkAt) != markCheck(first.left(checkAt)) || journalHeader.size() < kJournalHeaderSize)
        return m;
    const QByteArray body = first.left(checkAt);
    bool namesFile = false;
    for (const QByteArray& format : {kMarkFormat, kFirstMarkFormat}) {
        // Kept apart from namesJournal: a marker of this file may name a different journal's
        // header, and that is enough for synced below.
        namesFile = namesFile || body.startsWith(format + "\nname=" + QFileInfo(databaseFile).fileName().toUtf8() + '\n');
        const QByteArray expected = markBody(format, databaseFile, journalHeader);
        if (!body.startsWith(expected))
            continue;
        m.namesJournal = true;
        const QByteArray rest = body.mid(expected.size());
        if (format == kMarkFormat && rest.startsWith("page1=") && rest.endsWith('\n')) {
            // Cut at the first newline, which drops the fill: in "page1=0a0b" the newline is at
            // 10, so 4 digits are taken.
            m.firstPageStamp = QByteArray::fromHex(rest.mid(6, rest.indexOf('\n') - 6));
            m.stampKnown = !m.firstPageStamp.isEmpty();
        }
        break;
    }
    // This release's part: the journal as synced.
    const int digestAt = int(text.lastIndexOf("check="));
    // In a marker without a second part the last "check=" lies inside the first, so digestAt does
    // not pass kMarkReach.
    if (!namesFile || digestAt <= kMarkReach || text.mid(digestAt) != markCheck(text.left(digestAt)))
        return m;
    // Each line ends in a newline, so the split yields an empty last element: three lines give 4
    // elements, four lines with a mark give 5.
    QList<QByteArray> lines = text.mid(kMarkReach, digestAt - kMarkReach).split('\n');
    const bool marked = lines.size() == 5 && lines[0] == kMarkedDigestFormat && lines[2].startsWith("mark=");
    std::optional<quint32> mark;
    if (marked) {
        bool number = false;
        mark = lines[2].mid(5).toUInt(&number);
        if (!number)
            return m;
        // With the mark line gone, the digest stands at index 2 in both forms.
        lines.removeAt(2);
    }
    if (lines.size() != 4 || (!marked && lines[0] != kDigestFormat) || !lines[1].startsWith("extent=") || !lines[2].startsWith("digest="))
        return m;
    bool number = false;
    const qint64 extent = lines[1].mid(7).toLongLong(&number);
    const QByteArray digest = QByteArray::fromHex(lines[2].mid(7));
    if (!number || extent <= 0 || digest.size() != 32)
        return m;
    m.synced = true;
    // The digest is computed over the page 1 stamp and this journal's header fields, so it is
    // handed over only when both were matched. A digest that is set therefore implies namesJournal
    // and stampKnown.
    if (m.stampKnown) {
        m.digest = digest;
        m.extent = extent;
        m.mark = mark;
    }
    return m;
}

QByteArray journalDigest(int fd, const QByteArray& digestKey, const QByteArray& firstPageStamp, qint64 extent,
                         std::optional<quint32> mark)
{
    QByteArray header(kJournalHeaderSize, '\0');
    if (readFully(fd, header.data(), kJournalHeaderSize, 0) != kJournalHeaderSize)
        return {};
    const qint64 from = journalHeaderOf(header).sector;
    // An extent equal to the sector is accepted: no record bytes follow, and the digest covers the
    // fields alone.
    if (digestKey.size() != 32 || from < kJournalHeaderSize || extent < from)
        return {};
    const std::unique_ptr<EVP_MAC, decltype(&EVP_MAC_free)> mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr), &EVP_MAC_free);
    const std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)> ctx(mac ? EVP_MAC_CTX_new(mac.get()) : nullptr,
                                                                         &EVP_MAC_CTX_free);
    char sha256[] = "SHA256";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, sha256, 0), OSSL_PARAM_construct_end()};
    const auto bytes = [](const char* p) { return reinterpret_cast<const unsigned char*>(p); };
    const auto add = [&](const char* p, qint64 n) { return EVP_MAC_update(ctx.get(), bytes(p), size_t(n)) == 1; };
    // The order and width of these fields are part of the format; changing either makes every
    // digest already written fail. The extent goes in as 8 bytes, highest first (4616 ends in 0x12
    // 0x08), the mark as 4.
    QByteArray fields = (mark ? kMarkedDigestLabel : kDigestLabel) + header.mid(12, 16) + firstPageStamp;
    for (int shift = 56; shift >= 0; shift -= 8)
        fields.append(char((quint64(extent) >> shift) & 0xff));
    if (mark)
        for (int shift = 24; shift >= 0; shift -= 8)
            fields.append(char((*mark >> shift) & 0xff));
    // The context is tested first because add uses it unchecked.
    if (!ctx || EVP_MAC_init(ctx.get(), bytes(digestKey.constData()), size_t(digestKey.size()), params) != 1
        || !add(fields.constData(), fields.size()))
        return {};
    constexpr qint64 kChunk = 1 << 20;
    QByteArray chunk(int(std::min(kChunk, std::max<qint64>(extent - from, 1))), Qt::Uninitialized);
    for (qint64 at = from; at < extent;) {
        const qint64 n = std::min<qint64>(chunk.size(), extent - at);
        // A short read fails the whole digest, so a journal cut off before extent gives an empty
        // result and not a digest of less.
        if (readFully(fd, chunk.data(), n, at) != n || !add(chunk.constData(), n))
            return {};
        at += n;
    }
    unsigned char out[EVP_MAX_MD_SIZE];
    size_t outSize = 0;
    if (EVP_MAC_final(ctx.get(), out, &outSize, sizeof out) != 1)
        return {};
    return QByteArray(reinterpret_cast<const char*>(out), int(outSize));
}

SideFile::SideFile(const QString& path)
{
    if (const int err = faults::detail::sideFileOpenFails(path)) {
        m_errno = err;
        return;
    }
    // O_NOFOLLOW makes a link fail with ELOOP, and O_NONBLOCK lets a FIFO open at once, to be
    // turned away by its mode below.
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    m_errno = m_fd < 0 ? errno : 0;
    if (m_fd >= 0 && ::fstat(m_fd, &m_st) != 0) {
        // Saved before close, which may overwrite errno.
        m_errno = errno;
        ::close(m_fd);
        m_fd = -1;
    } else if (m_fd >= 0 && !S_ISREG(m_st.st_mode)) {
        // Chosen because obstacle() counts it, so a folder or FIFO that did open is reported like
        // a link.
        m_errno = ENOTSUP;
        ::close(m_fd);
        m_fd = -1;
    }
}

SideFile::SideFile(int fd)
    : m_fd(fd), m_owned(false)
{
    // m_errno stays 0 here, so absent(), refused() and obstacle() are all false for a descriptor
    // that fails.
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
        // pread leaves the descriptor's own position alone, so a borrowed descriptor is not
        // disturbed.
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
    // Kept reads are looked up by offset and the length asked for, not the length obtained.
    if (const QByteArray* kept = m_kept ? m_kept->find(offset, n) : nullptr) {
        out = *kept;
        return true;
    }
    out.resize(n);
    const qint64 got = readFully(m_fd, out.data(), n, offset);
    if (got < 0)
        return false;
    // Asking for 4096 bytes at 4000 in a file of 5000 leaves 1000. The shortened result is what
    // gets kept; a failed read returns earlier and is not.
    out.truncate(got);
    if (m_kept)
        m_kept->keep(offset, n, out);
    return true;
}

} // namespace detail

} // namespace kalvix::jet
