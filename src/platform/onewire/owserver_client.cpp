/*
 * Talks to owserver over TCP, with a new connection for each call. A request goes out as a header
 * of big-endian 32-bit fields followed by a path and optional data. The answer's bytes are fed to
 * a decoder that does no input or output itself and says how many bytes it wants next, so the
 * client loop reads until the decoder is done. The public calls all go through one routine, which
 * holds the deadline and separates a refusal by owserver from a failure to get a usable answer.
 * Sizes and counts that owserver announces are checked against limits before they are relied on.
 */
#include "platform/onewire/owserver_client.h"

#include "platform/system_error_text.h"

#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kalvix::onewire {

namespace {

// Device names as family.id ("10.67C6697351FF"), temperatures in degrees C, and the bus
// entries ("/bus.0") in the root listing; every message says it comes from a network client.
constexpr qint32 kRequestFlags = 0x00000100 | 0x00000002;

using SteadyClock = std::chrono::steady_clock;

int msLeft(SteadyClock::time_point end)
{
    // The cast rounds down, so less than 1 ms left counts as 0 and waitFor gives up. The upper
    // bound of 86,400,000 ms keeps the value within int, as poll needs.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - SteadyClock::now()).count();
    return int(std::clamp<qint64>(left, 0, 24 * 3600 * 1000));
}

// Waits for the socket until the call's end; false when the time ran out or it failed.
bool waitFor(int fd, short events, SteadyClock::time_point end)
{
    for (;;) {
        // Worked out afresh on each turn, so a signal that interrupts poll does not lengthen the
        // wait. When poll times out, the next turn finds nothing left and returns false.
        const int left = msLeft(end);
        if (left <= 0)
            return false;
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, left);
        // An error or hang-up on the socket also ends up here, so true does not promise that data
        // can flow: the socket call that follows finds that out.
        if (r > 0)
            return true;
        if (r < 0 && errno != EINTR)
            return false;
    }
}

// Owns one descriptor and closes it on leaving scope, which covers every early return in call().
// Hand the descriptor on by swapping fd; a copy of the struct would close it twice.
struct Socket {
    int fd = -1;
    ~Socket()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

QString serverError(qint32 code)
{
    // Values from -4095 to -1 are read as a negated errno: -2 gives the system's text for error 2.
    // Others are shown as the bare number.
    if (code < 0 && code > -4096)
        return QStringLiteral("owserver: %1").arg(systemErrorText(-code));
    return QStringLiteral("owserver: error %1").arg(code);
}

} // namespace

QByteArray encodeOwserverHeader(const OwserverHeader& h)
{
    QByteArray out(kOwserverHeaderSize, '\0');
    // The order here is the order on the wire and must match decodeOwserverHeader. Six fields of 4
    // bytes fill bytes 0 to 23.
    const qint32 fields[6] = {h.version, h.payload, h.typeOrReturn, h.flags, h.size, h.offset};
    for (int i = 0; i < 6; ++i)
        qToBigEndian<qint32>(fields[i], out.data() + 4 * i);
    return out;
}

OwserverHeader decodeOwserverHeader(const char* bytes)
{
    // Reads 24 bytes without a length check, so the caller must hold a whole header.
    auto field = [bytes](int i) { return qFromBigEndian<qint32>(bytes + 4 * i); };
    return {field(0), field(1), field(2), field(3), field(4), field(5)};
}

QByteArray owserverRequest(OwserverMessage type, const QString& path, const QByteArray& data, qint32 expectedSize)
{
    QByteArray payload = path.toLatin1();
    // The NUL ends the path and counts towards the payload length, but not towards the size field
    // of a write. Path "/a" with data "1" gives a payload of 4 and a size of 1.
    payload.append('\0');
    payload.append(data);
    OwserverHeader h;
    h.payload = qint32(payload.size());
    h.typeOrReturn = qint32(type);
    h.flags = kRequestFlags;
    h.size = type == OwserverMessage::Write ? qint32(data.size()) : expectedSize;
    return encodeOwserverHeader(h) + payload;
}

OwserverAnswerDecoder::OwserverAnswerDecoder(OwserverMessage type, OwserverLimits limits)
    : m_type(type), m_limits(limits)
{
}

qsizetype OwserverAnswerDecoder::wanted() const
{
    if (m_done)
        return 0;
    // Counts only to the end of the current header or payload, so a reader that asks for no more
    // than this never takes bytes of the next frame.
    const qsizetype whole = m_inPayload ? m_header.payload : kOwserverHeaderSize;
    return whole - m_buffer.size();
}

void OwserverAnswerDecoder::feed(const char* data, qsizetype size)
{
    // Bytes beyond wanted() are dropped, not kept for the next frame, so callers must offer at
    // most that many.
    size = std::min(size, wanted());
    if (size <= 0)
        return;
    m_buffer.append(data, size);
    if (wanted() > 0)
        return;
    if (m_inPayload) {
        frameComplete();
        return;
    }
    // The header is copied out and the buffer emptied, since the same buffer collects the payload
    // next. After a keep-alive m_inPayload is still false, so the following bytes are taken as a
    // new header.
    m_header = decodeOwserverHeader(m_buffer.constData());
    m_buffer.clear();
    if (m_header.payload == -1) {
        // owserver is still working on it: the caller's deadline decides how long that may go on.
        if (++m_keepAlives > m_limits.maxKeepAlives)
            fail(QStringLiteral("owserver sent nothing but keep-alive frames"));
        return;
    }
    if (m_header.payload < 0)
        return fail(QStringLiteral("owserver sent a frame of length %1").arg(m_header.payload));
    if (m_header.payload > m_limits.maxAnswer)
        return fail(QStringLiteral("owserver's answer of %1 bytes is above the limit of %2 bytes")
                        .arg(m_header.payload)
                        .arg(m_limits.maxAnswer));
    // Reserved only after both length checks, so an announced length cannot ask for more memory
    // than maxAnswer.
    m_buffer.reserve(m_header.payload);
    m_inPayload = true;
    // No bytes will follow an empty payload, so no later feed() would complete this frame.
    if (m_header.payload == 0)
        frameComplete();
}

void OwserverAnswerDecoder::fail(const QString& why)
{
    // A failure also ends the decoding, and what was gathered is dropped so that no partial
    // listing gets out. m_return is left alone, because call() uses its sign to tell a refusal
    // from a malformed answer.
    m_failed = true;
    m_done = true;
    m_error = why;
    m_buffer.clear();
    m_value.clear();
    m_entries.clear();
}

void OwserverAnswerDecoder::addEntries(QByteArrayView text)
{
    // Only NULs at the end are taken off; one inside an entry is refused further down.
    while (!text.isEmpty() && text.back() == '\0')
        text.chop(1);
    if (text.isEmpty())
        return;
    for (QByteArrayView rest = text;;) {
        const qsizetype comma = rest.indexOf(',');
        const QByteArrayView entry = comma < 0 ? rest : rest.first(comma);
        if (m_entries.size() >= m_limits.maxEntries)
            return fail(QStringLiteral("owserver listed more than %1 entries").arg(m_limits.maxEntries));
        // A listing frame by frame is held to the same size as one answer.
        m_entryBytes += entry.size() + 1;
        // The total runs on across the frames of a Dir listing. The extra byte per entry makes
        // empty entries count too: "/a,/b" adds 3 + 3 = 6.
        if (m_entryBytes > m_limits.maxAnswer)
            return fail(QStringLiteral("owserver's listing is above the limit of %1 bytes").arg(m_limits.maxAnswer));
        if (entry.contains('\0'))
            return fail(QStringLiteral("owserver listed an entry with a NUL byte"));
        m_entries.append(QString::fromLatin1(entry));
        if (comma < 0 || m_type != OwserverMessage::DirAll)
            return;
        rest = rest.sliced(comma + 1);
    }
}

void OwserverAnswerDecoder::frameComplete()
{
    m_inPayload = false;
    // Taking the buffer leaves it empty, ready for the header of the next frame in a Dir listing.
    const QByteArray payload = std::exchange(m_buffer, QByteArray());
    m_return = m_header.typeOrReturn;
    // A negative return is owserver's refusal, whatever the message type, so it is checked before
    // the payload is looked at.
    if (m_return < 0)
        return fail(serverError(m_return));
    switch (m_type) {
    case OwserverMessage::Read:
        // The payload may be longer than the data, and only the first size bytes count: size 12 in
        // a payload of 13 yields 12 bytes, while size 14 is refused.
        if (m_header.size < 0 || m_header.size > payload.size())
            return fail(QStringLiteral("owserver announced %1 bytes of data in a payload of %2")
                            .arg(m_header.size)
                            .arg(payload.size()));
        m_value = payload.left(m_header.size);
        m_done = true;
        return;
    case OwserverMessage::Dir:
        // One entry a frame; the empty frame ends the listing.
        if (payload.isEmpty()) {
            m_done = true;
            return;
        }
        // m_done stays false here, so the client goes on to read the next frame.
        addEntries(payload);
        return;
    case OwserverMessage::DirAll:
        // An empty payload is a valid empty listing. If addEntries fails, m_failed stays set and
        // the line below changes nothing.
        addEntries(payload);
        m_done = true;
        return;
    case OwserverMessage::Write:
    case OwserverMessage::Presence:
        m_done = true;
        return;
    }
    fail(QStringLiteral("unknown message"));
}

// Both bounds are inclusive: with 0 to 100, "  21.5" gives 21.5 and "100.5" gives nullopt. The
// reason is written only on failure, and why may be null.
std::optional<double> owserverNumber(QByteArrayView text, double minimum, double maximum, QString* why)
{
    auto no = [why](const QString& reason) -> std::optional<double> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    const QByteArray trimmed = text.trimmed().toByteArray();
    if (trimmed.isEmpty())
        return no(QStringLiteral("no number"));
    if (trimmed.size() > 64)
        return no(QStringLiteral("a number of %1 characters").arg(trimmed.size()));
    bool ok = false;
    const double v = trimmed.toDouble(&ok);
    // The finite check has to come before the range check, because NaN compares false with both
    // bounds and would pass as in range.
    if (!ok || !std::isfinite(v))
        return no(QStringLiteral("\"%1\" is no finite number").arg(QString::fromLatin1(trimmed)));
    if (v < minimum || v > maximum)
        return no(QStringLiteral("%1 is outside %2 to %3").arg(QString::fromLatin1(trimmed)).arg(minimum).arg(maximum));
    return v;
}

OwserverClient::OwserverClient(QString address, std::chrono::milliseconds deadline, OwserverLimits limits)
    : m_host(QStringLiteral("localhost")), m_deadline(deadline), m_limits(limits)
{
    address = address.trimmed();
    // "pi:4305" sets both parts, "pi" only the host and ":4305" only the port. A port that is no
    // number or lies outside 1 to 65535 leaves m_port at its initial value.
    const qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
    const QString host = colon < 0 ? address : address.left(colon);
    if (!host.isEmpty())
        m_host = host;
    if (colon >= 0) {
        bool ok = false;
        const uint port = address.mid(colon + 1).toUInt(&ok);
        if (ok && port > 0 && port <= 65535)
            m_port = quint16(port);
    }
}

// Returns nullopt when no usable answer came. A refusal by owserver still returns a decoder, so
// callers must check failed() as well.
std::optional<OwserverAnswerDecoder> OwserverClient::call(OwserverMessage type, const QString& path,
                                                          const QByteArray& data, qint32 expectedSize)
{
    m_error.clear();
    m_answered = false;
    // One end time is shared by the waits for connecting, sending and receiving, so time spent on
    // one address is gone for the next and for the answer.
    const SteadyClock::time_point end = SteadyClock::now() + m_deadline;
    auto failed = [this](const QString& why) -> std::optional<OwserverAnswerDecoder> {
        m_error = why;
        return std::nullopt;
    };
    const QString where = address();

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(m_host.toLocal8Bit().constData(), QByteArray::number(m_port).constData(), &hints, &found) != 0
        || !found)
        return failed(QStringLiteral("owserver host %1 not found").arg(m_host));
    Socket socket;
    bool connected = false;
    for (addrinfo* a = found; a && !connected; a = a->ai_next) {
        Socket s;
        s.fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (s.fd < 0)
            continue;
        if (::connect(s.fd, a->ai_addr, a->ai_addrlen) != 0) {
            // A non-blocking connect usually reports EINPROGRESS. POLLOUT then says only that the
            // attempt has ended; SO_ERROR tells whether it succeeded.
            if (errno != EINPROGRESS || !waitFor(s.fd, POLLOUT, end))
                continue;
            int err = 0;
            socklen_t len = sizeof err;
            if (::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0)
                continue;
        }
        // Moves the descriptor to the outer owner; s is left with -1, so its destructor does not
        // close the new connection.
        std::swap(socket.fd, s.fd);
        connected = true;
    }
    ::freeaddrinfo(found);
    if (!connected)
        return failed(QStringLiteral("owserver not reachable at %1").arg(where));

    const QByteArray request = owserverRequest(type, path, data, expectedSize);
    for (qsizetype sent = 0; sent < request.size();) {
        if (!waitFor(socket.fd, POLLOUT, end))
            return failed(QStringLiteral("owserver at %1 did not take the request in time").arg(where));
        // MSG_NOSIGNAL turns a connection closed by the other side into an error return instead of
        // a SIGPIPE, which would end the program by default. A partial send is resumed from sent.
        const ssize_t n = ::send(socket.fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return failed(QStringLiteral("owserver at %1 closed the connection").arg(where));
        if (n > 0)
            sent += n;
    }

    OwserverAnswerDecoder decoder(type, m_limits);
    char chunk[16384];
    while (!decoder.done()) {
        if (!waitFor(socket.fd, POLLIN, end))
            return failed(QStringLiteral("owserver at %1 gave no complete answer within %2 ms")
                              .arg(where)
                              .arg(m_deadline.count()));
        const ssize_t n = ::recv(socket.fd, chunk, size_t(std::min<qsizetype>(decoder.wanted(), sizeof chunk)), 0);
        // The loop runs only while the decoder still wants bytes, so an end of stream here always
        // means an incomplete answer.
        if (n == 0)
            return failed(QStringLiteral("owserver at %1 broke off its answer").arg(where));
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return failed(QStringLiteral("owserver at %1: %2").arg(where, systemErrorText(errno)));
        }
        decoder.feed(chunk, n);
    }
    // owserver's "no such path" and the like are the caller's to judge (a presence check).
    if (decoder.failed() && decoder.returnValue() >= 0)
        return failed(decoder.error() + QStringLiteral(" (from %1)").arg(where));
    // Reached on success or on a refusal with a negative return. The refusal's text goes to
    // m_error, while m_answered shows that owserver did reply.
    m_answered = true;
    if (decoder.failed())
        m_error = QStringLiteral("%1: %2").arg(path, decoder.error());
    return decoder;
}

std::optional<QByteArray> OwserverClient::read(const QString& path)
{
    // owserver refuses a read that offers room for much more than 100,000 bytes.
    std::optional<OwserverAnswerDecoder> d = call(OwserverMessage::Read, path, {}, std::min(m_limits.maxAnswer, 100000));
    if (!d || d->failed())
        return std::nullopt;
    return d->value();
}

bool OwserverClient::write(const QString& path, const QByteArray& data)
{
    // True means that owserver returned no error for the write; nothing is read back here.
    const std::optional<OwserverAnswerDecoder> d = call(OwserverMessage::Write, path, data, 0);
    return d && !d->failed();
}

std::optional<QStringList> OwserverClient::dir(const QString& path)
{
    // The listing arrives one entry a frame. An empty directory gives an empty list, and nullopt
    // means that it could not be listed.
    const std::optional<OwserverAnswerDecoder> d = call(OwserverMessage::Dir, path, {}, 0);
    if (!d || d->failed())
        return std::nullopt;
    return d->entries();
}

std::optional<QStringList> OwserverClient::dirAll(const QString& path)
{
    // Gets the listing as one comma-separated frame, so all of it must fit into a single answer
    // within maxAnswer.
    const std::optional<OwserverAnswerDecoder> d = call(OwserverMessage::DirAll, path, {}, 0);
    if (!d || d->failed())
        return std::nullopt;
    return d->entries();
}

std::optional<bool> OwserverClient::present(const QString& path)
{
    const std::optional<OwserverAnswerDecoder> d = call(OwserverMessage::Presence, path, {}, 0);
    // Three outcomes: a negative return such as -2 gives false, an unreachable owserver or a
    // malformed answer gives nullopt, and otherwise the path is present.
    if (!d)
        return std::nullopt;
    return !d->failed();
}

} // namespace kalvix::onewire
