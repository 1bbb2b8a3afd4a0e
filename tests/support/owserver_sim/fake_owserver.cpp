/*
 * Plays an owserver on a loopback port of its own, with one DS1923 or one DS1921 behind it. The
 * constructor fills a table of properties and starts a thread. That thread takes one connection at
 * a time, reads a single request from it, and replies either faithfully out of the table or in one
 * of several broken ways the test picked. Writes can change related properties too, as starting or
 * clearing a mission does. Test threads and the server thread share the table under m_mutex, and a
 * byte in the wake pipe ends the thread's polling when the object is destroyed.
 */
#include "support/owserver_sim/fake_owserver.h"

#include <QByteArrayList>
#include <QtEndian>

#include <cerrno>
#include <cmath>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kalvix::test {

namespace {

// Request types, as the third field of a request's header gives them. Replies carry their result
// in that same field, and a failure there is a negated errno.
constexpr qint32 kRead = 2, kWrite = 3, kDir = 4, kPresence = 6, kDirAll = 7;
constexpr qint32 kNoSuchPath = -ENOENT;
constexpr qint32 kNotAllowed = -EACCES;

// Packs six big-endian 32-bit fields into the 24 bytes that open each message. payload is the
// count of bytes announced after the header; nothing ties it to what is really sent, which the
// truncated and huge answers use.
QByteArray header(qint32 payload, qint32 ret, qint32 size)
{
    QByteArray h(24, '\0');
    const qint32 fields[6] = {0, payload, ret, 0x102, size, 0};
    for (int i = 0; i < 6; ++i)
        qToBigEndian<qint32>(fields[i], h.data() + 4 * i);
    return h;
}

// Unlike header() alone, this takes the payload field from the bytes themselves, so the announced
// and real lengths agree. ret and size stay the caller's: a read puts the value's length in ret, a
// directory listing puts 0 there.
QByteArray frame(qint32 ret, const QByteArray& payload, qint32 size)
{
    return header(qint32(payload.size()), ret, size) + payload;
}

// OWFS gives numbers right-aligned in 12 characters.
QByteArray number(double v)
{
    // Whole numbers go through qint64 because the default double format would turn 1700000000 into
    // 1.7e+09. Others get four decimals: 21.5 becomes "21.5000", with five spaces before it. Text
    // longer than 12 characters is not cut.
    const QByteArray text = v == std::floor(v) && std::abs(v) < 1e12 ? QByteArray::number(qint64(v))
                                                                     : QByteArray::number(v, 'f', 4);
    return text.rightJustified(12, ' ');
}

// Waits for one of the fds; false when the server is stopping or the client went away.
bool wait(int fd, int wake, short events, int ms)
{
    pollfd p[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
    const int r = ::poll(p, 2, ms);
    // An interrupted poll leaves both revents at 0 and so counts like a timeout, and both return
    // true. True therefore means "go on", not that the event has come; the keep-alive flood uses
    // that as its 20 ms pause.
    if (r < 0 && errno != EINTR)
        return false;
    if (p[1].revents)
        return false;
    return !(p[0].revents & (POLLHUP | POLLERR | POLLNVAL));
}

// MSG_NOSIGNAL turns a write to a closed connection into an error; without it SIGPIPE would end
// the whole test process. A partial send counts as failure too.
bool sendAll(int fd, const QByteArray& bytes)
{
    return ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
}

} // namespace

FakeOwserver::FakeOwserver(Chip chip)
{
    // A property that is not writable refuses clients' writes with EACCES, and one that is not
    // readable answers reads as if it did not exist. Neither binds setProperty(), which tests use
    // to change any value.
    auto add = [this](const QString& name, const QByteArray& value, bool writable = true, bool readable = true) {
        m_properties.insert(name, Property{value, writable, readable, false});
    };
    if (chip == Chip::DS1923) {
        // The name is a two-character family, a dot, then the id; nameIn() and romId() cut it at
        // those positions. Family, id and m_crc joined must equal the address property, here
        // 4167C6697351FF8C.
        m_device = QStringLiteral("41.67C6697351FF");
        m_crc = QStringLiteral("8C");
        add(QStringLiteral("address"), "4167C6697351FF8C", false);
        add(QStringLiteral("type"), "DS1923", false);
        add(QStringLiteral("family"), "41", false);
        add(QStringLiteral("temperature"), number(22.9593), false);
        add(QStringLiteral("humidity"), number(47.6047), false);
        add(QStringLiteral("clock/udate"), number(1700000000));
        add(QStringLiteral("clock/running"), "1");
        add(QStringLiteral("mission/running"), "1");
        add(QStringLiteral("mission/delay"), number(59));
        add(QStringLiteral("mission/rollover"), "0");
        add(QStringLiteral("mission/samplingtemp"), "1", false);
        add(QStringLiteral("mission/samplinghumidity"), "0", false);
        for (int page = 0; page < 18; ++page)
            add(QStringLiteral("pages/page.%1").arg(page), QByteArray(32, char(0xFF)));
    } else {
        m_device = device();
        m_crc = QStringLiteral("59");
        add(QStringLiteral("address"), "214AEC29CDBAAB59", false);
        add(QStringLiteral("type"), "DS1921", false);
        add(QStringLiteral("family"), "21", false);
        add(QStringLiteral("temperature"), number(21.5), false);
        add(QStringLiteral("about/samples"), number(5000), false);
        add(QStringLiteral("clock/udate"), number(1700000000));
        add(QStringLiteral("mission/running"), "1");
        add(QStringLiteral("mission/samples"), number(70), false);
        add(QStringLiteral("mission/udate"), number(1699990000), false);
        add(QStringLiteral("mission/frequency"), number(10));
        add(QStringLiteral("mission/delay"), number(0));
        add(QStringLiteral("mission/rollover"), "0");
        add(QStringLiteral("mission/temphigh"), "1");
        add(QStringLiteral("mission/templow"), "1");
        // Write-only: its structure entry says "wo", and reading it gives ENOENT.
        add(QStringLiteral("mission/clear"), "", true, false);
        add(QStringLiteral("overtemp/temperature"), number(30));
        add(QStringLiteral("undertemp/temperature"), number(2));
        // The mission's 70 samples, as many as mission/samples counts.
        QByteArrayList log;
        // Temperatures step through 20, 20.5, 21, 21.5, 22 and 22.5 and start over, so
        // neighbouring samples differ and a shifted or lost one can show.
        for (int i = 0; i < 70; ++i)
            log << QByteArray::number(20.0 + (i % 6) * 0.5);
        add(QStringLiteral("log/temperature.ALL"), log.join(','), false);
        for (int page = 0; page < 16; ++page)
            add(QStringLiteral("pages/page.%1").arg(page), QByteArray(32, char(0xFF)));
    }

    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so the system picks a free one and several servers can run side by side;
    // getsockname() below then tells which it was.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    ::listen(m_listen, 8);
    if (::pipe(m_wake) != 0)
        m_wake[0] = m_wake[1] = -1;
    // Started last, since the thread uses the device name, the table, the socket and the pipe
    // without waiting for any of them to be set.
    m_thread = std::thread([this] { serve(); });
}

FakeOwserver::~FakeOwserver()
{
    // The byte is never read, so the pipe stays readable: a wait() inside handle() sees it, and so
    // does the poll in serve() afterwards. The descriptors are closed only after the join, while
    // nobody polls them any more.
    const char stop = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &stop, 1);
    m_thread.join();
    ::close(m_listen);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

// The device's name in a form: its family, id and CRC joined as the form says.
QString FakeOwserver::nameIn(NameForm form) const
{
    using F = FakeOwserver::NameForm;
    // For the DS1923 the family is 41 and the id 67C6697351FF, so FamilyIdDotCrc gives
    // 4167C6697351FF.8C.
    const QString family = m_device.left(2), id = m_device.mid(3);
    switch (form) {
    case F::FamilyDotId: return family + QLatin1Char('.') + id;
    case F::FamilyId: return family + id;
    case F::FamilyIdCrc: return family + id + m_crc;
    case F::FamilyIdDotCrc: return family + id + QLatin1Char('.') + m_crc;
    case F::FamilyDotIdCrc: return family + QLatin1Char('.') + id + m_crc;
    case F::FamilyDotIdDotCrc: return family + QLatin1Char('.') + id + QLatin1Char('.') + m_crc;
    }
    return {};
}

// The path with the device's name, in whichever form it is given, put in the default form.
QString FakeOwserver::inDefaultForm(const QString& path) const
{
    using F = FakeOwserver::NameForm;
    // The search starts at 1 to pass the leading slash. "/4167C6697351FF8C/temperature" has its
    // next slash at 17, its first part matches FamilyIdCrc, and the result is
    // "/41.67C6697351FF/temperature". All six forms are accepted whichever one is listed, in
    // either letter case; other paths, such as "/structure/41/temperature", come back unchanged.
    const qsizetype end = path.indexOf(QLatin1Char('/'), 1);
    const QString first = path.mid(1, end < 0 ? -1 : end - 1);
    for (const F form : {F::FamilyDotId, F::FamilyId, F::FamilyIdCrc, F::FamilyIdDotCrc, F::FamilyDotIdCrc,
                         F::FamilyDotIdDotCrc})
        if (first.compare(nameIn(form), Qt::CaseInsensitive) == 0)
            return QLatin1Char('/') + m_device + (end < 0 ? QString() : path.mid(end));
    return path;
}

QString FakeOwserver::romId() const { return m_device.left(2) + m_device.mid(3) + m_crc; }

QString FakeOwserver::listedName() const { return nameIn(m_form.load()); }

QString FakeOwserver::address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

// Looks at the value without counting a read or using up a queued one; an unknown name gives an
// empty array.
QByteArray FakeOwserver::property(const QString& name) const
{
    std::lock_guard lock(m_mutex);
    return m_properties.value(name).value;
}

// Bypasses write(): no access check, no rounding, no effect on the mission and no count in
// m_writes. If reads are still queued for the name, the next client read replaces this value with
// the queued one.
void FakeOwserver::setProperty(const QString& name, const QByteArray& value)
{
    std::lock_guard lock(m_mutex);
    m_properties[name].value = value;
}

// Each client read takes the next value from the list, and the last one stays: after {"1", "2"}
// the reads give 1, 2, 2 and so on.
void FakeOwserver::setPropertyReads(const QString& name, const QList<QByteArray>& values)
{
    std::lock_guard lock(m_mutex);
    m_properties[name].nextReads = values;
}

// Counts the client reads that were given a value; refused reads and reads under /structure do not
// add to it.
int FakeOwserver::reads(const QString& name) const
{
    std::lock_guard lock(m_mutex);
    return m_properties.value(name).reads;
}

// Clients still get success and m_writes still rises, but the value stays. Only writes to this
// very name are dropped: starting a mission still changes mission/running even when that name
// ignores writes.
void FakeOwserver::ignoreWrites(const QString& name)
{
    std::lock_guard lock(m_mutex);
    m_properties[name].ignoresWrites = true;
}

// Connections are served one after another, so while a slow answer such as Drip is under way,
// further clients wait in the listen queue.
void FakeOwserver::serve()
{
    for (;;) {
        pollfd p[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0 && errno != EINTR)
            return;
        if (p[1].revents)
            return;
        // Also reached after an interrupted poll, whose revents are still 0; going on to accept4()
        // then could block with no client there.
        if (!(p[0].revents & POLLIN))
            continue;
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        handle(fd);
        ::close(fd);
    }
}

void FakeOwserver::handle(int fd)
{
    // The request: its header, then its payload (path, NUL, data).
    QByteArray request;
    // total counts from the start of the request, not from what is already there. Each recv() asks
    // for no more than is missing, so request never grows past total.
    auto receive = [&](qsizetype total) {
        char chunk[4096];
        while (request.size() < total) {
            if (!wait(fd, m_wake[0], POLLIN, 2000))
                return false;
            const ssize_t n = ::recv(fd, chunk, size_t(std::min<qsizetype>(total - request.size(), sizeof chunk)), 0);
            if (n <= 0)
                return false;
            request.append(chunk, n);
        }
        return true;
    };
    if (!receive(24))
        return;
    const qint32 payload = qFromBigEndian<qint32>(request.constData() + 4);
    const qint32 type = qFromBigEndian<qint32>(request.constData() + 8);
    // The length is checked before receive() uses it, so a negative or huge announcement ends the
    // connection without a reply. A payload of 0 needs no further bytes.
    if (payload < 0 || payload > 65536 || !receive(24 + payload))
        return;
    const QByteArray body = request.mid(24);
    // A write to mission/delay arrives as the path, a NUL and then the value, say "5". Without a
    // NUL the whole body is the path and data is empty.
    const qsizetype nul = body.indexOf('\0');
    const QByteArray path = nul < 0 ? body : body.left(nul);
    const QByteArray data = nul < 0 ? QByteArray() : body.mid(nul + 1);

    // A payload of -1 marks a keep-alive: a bare header with nothing after it, and the real reply
    // still to come.
    const QByteArray keepAlive = header(-1, 0, 0);
    // The mode is read once the whole request is in, so a change by the test meanwhile counts for
    // this request; a reply already begun keeps its mode.
    switch (m_answer.load()) {
    case Answer::Faithful: {
        // owserver says it is at work before it answers.
        QByteArray out = keepAlive;
        for (const QByteArray& f : answer(type, path, data))
            out += f;
        sendAll(fd, out);
        return;
    }
    case Answer::Oversized: {
        const QByteArray big(m_oversize.load(), '7');
        sendAll(fd, frame(qint32(big.size()), big, qint32(big.size())));
        return;
    }
    case Answer::HugeAnnouncement:
        // Announces 1 GiB and sends 4 bytes. The wait keeps the connection open for up to 5
        // seconds, so the client meets a stalled payload rather than an early end; && is there
        // only to skip it when sending failed.
        sendAll(fd, header(1 << 30, 1 << 30, 1 << 30) + QByteArray("21.5")) && wait(fd, m_wake[0], POLLIN, 5000);
        return;
    case Answer::TruncatedHeader:
        sendAll(fd, header(12, 12, 12).left(10));
        return;
    case Answer::TruncatedPayload:
        // Announces 100 bytes, sends 4, and the connection is closed as soon as serve() gets
        // control back.
        sendAll(fd, header(100, 100, 100) + QByteArray("21.5"));
        return;
    case Answer::KeepAliveFlood:
        while (sendAll(fd, keepAlive) && wait(fd, m_wake[0], POLLIN, 20)) {
        }
        return;
    case Answer::Drip: {
        QByteArray out;
        for (const QByteArray& f : answer(type, path, data))
            out += f;
        // The content is faithful apart from the missing keep-alive; only the pace is wrong. A
        // 12-character number makes a frame of 36 bytes and so takes about 36 seconds, though
        // bytes never stop arriving for much longer than one.
        for (char c : out) {
            if (!sendAll(fd, QByteArray(1, c)))
                return;
            // One byte a second, but a closed connection or a stop ends it at once.
            for (int i = 0; i < 20; ++i) {
                pollfd p[2] = {{fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
                if (::poll(p, 2, 50) > 0)
                    return;
            }
        }
        return;
    }
    case Answer::EndlessListing:
        // Each frame is a well-formed entry with a new number, from "/10.000000000000" on, but the
        // empty frame that ends a listing never comes.
        for (int i = 0; wait(fd, m_wake[0], POLLOUT, 1000); ++i) {
            const QByteArray entry = "/10." + QByteArray::number(i).rightJustified(12, '0') + '\0';
            if (!sendAll(fd, frame(0, entry, qint32(entry.size()))))
                return;
        }
        return;
    case Answer::Silent:
        // Takes in and drops whatever else the client sends, answering nothing; recv() giving 0
        // means the client has closed.
        while (wait(fd, m_wake[0], POLLIN, 5000)) {
            char c;
            if (::recv(fd, &c, 1, 0) <= 0)
                return;
        }
        return;
    }
}

QList<QByteArray> FakeOwserver::answer(qint32 type, const QByteArray& rawPath, const QByteArray& data)
{
    // Held for the whole request, including write(), which takes no lock itself. Calling
    // property(), setProperty() or reads() from here or from write() would lock m_mutex a second
    // time.
    std::lock_guard lock(m_mutex);
    const QString path = inDefaultForm(QString::fromLatin1(rawPath));
    const QString prefix = QLatin1Char('/') + m_device;
    const QStringList root = {QLatin1Char('/') + listedName(), QStringLiteral("/bus.0"), QStringLiteral("/settings"),
                              QStringLiteral("/structure")};
    // Empty when the path is not below the device, and the table holds no such name, so the checks
    // below refuse it.
    const QString property = path.startsWith(prefix + QLatin1Char('/')) ? path.mid(prefix.size() + 1) : QString();
    const QString structure = QStringLiteral("/structure/%1/").arg(m_device.left(2));
    const QString structureOf = path.startsWith(structure) ? path.mid(structure.size()) : QString();
    switch (type) {
    case kRead:
        if (!structureOf.isEmpty()) {
            // contains() comes before operator[], here and below, because operator[] would add a
            // missing name to the table and make it exist from then on.
            if (!m_properties.contains(structureOf))
                return {frame(kNoSuchPath, {}, 0)};
            const Property& p = m_properties[structureOf];
            const QByteArray access = p.writable ? (p.readable ? "rw" : "wo") : "ro";
            // Only the access field follows the property; the other fields are the same for each
            // one.
            const QByteArray text = "u,000000,000001," + access + ",000012,v,";
            return {frame(qint32(text.size()), text, qint32(text.size()))};
        }
        if (!m_properties.contains(property) || !m_properties[property].readable)
            return {frame(kNoSuchPath, {}, 0)};
        {
            Property& p = m_properties[property];
            // A reference, not a copy: the count and the queued value must stay in the table,
            // where reads() and property() find them.
            ++p.reads;
            if (!p.nextReads.isEmpty())
                p.value = p.nextReads.takeFirst();
            return {frame(qint32(p.value.size()), p.value, qint32(p.value.size()))};
        }
    case kWrite:
        if (!m_properties.contains(property) || !m_properties[property].writable)
            return {frame(kNotAllowed, {}, 0)};
        write(property, data);
        return {frame(0, {}, 0)};
    case kDirAll: {
        if (path != QLatin1String("/"))
            return {frame(kNoSuchPath, {}, 0)};
        // The whole listing goes in one frame, its entries joined by commas and ended by a NUL,
        // where kDir sends a frame for each.
        const QByteArray text = root.join(QLatin1Char(',')).toLatin1() + '\0';
        return {frame(0, text, qint32(text.size()))};
    }
    case kDir: {
        if (path != QLatin1String("/"))
            return {frame(kNoSuchPath, {}, 0)};
        QList<QByteArray> frames;
        for (const QString& entry : root)
            frames.append(frame(0, entry.toLatin1() + '\0', qint32(entry.size() + 1)));
        // The empty frame tells the client that the listing is over.
        frames.append(frame(0, {}, 0));
        return frames;
    }
    case kPresence:
        return {frame(path == prefix ? 0 : kNoSuchPath, {}, 0)};
    default:
        return {frame(-EINVAL, {}, 0)};
    }
}

// Applies a write that answer() has already allowed, with m_mutex held, along with what it changes
// in other properties. Names without a rule of their own reach the last line: numbers are stored
// in the 12-character form, so "5" reads back with 11 spaces before it, and other text is trimmed.
void FakeOwserver::write(const QString& name, const QByteArray& raw)
{
    // Counted before the ignore check, so an ignored write still shows up as made.
    ++m_writes;
    Property& p = m_properties[name];
    if (p.ignoresWrites)
        return;
    bool isNumber = false;
    const double v = raw.trimmed().toDouble(&isNumber);
    auto set = [this](const QString& n, const QByteArray& value) { m_properties[n].value = value; };
    if (name == QLatin1String("mission/clear")) {
        if (isNumber && v != 0) {
            set(QStringLiteral("mission/running"), "0");
            set(QStringLiteral("mission/samples"), number(0));
            set(QStringLiteral("log/temperature.ALL"), {});
        }
        return;
    }
    if (name == QLatin1String("mission/running")) {
        // Writing 0 ends a mission; a mission is started by its sample rate.
        if (isNumber && v == 0)
            set(name, "0");
        return;
    }
    // A rate from 1 to 255 starts a new mission with no samples and an empty log. Any other value
    // is merely stored by the last line, and the mission stays as it was.
    if (name == QLatin1String("mission/frequency") && isNumber && v >= 1 && v <= 255) {
        set(name, number(v));
        set(QStringLiteral("mission/running"), "1");
        set(QStringLiteral("mission/samples"), number(0));
        set(QStringLiteral("log/temperature.ALL"), {});
        // The delay is in minutes and the clock in seconds: a clock of 1700000000 and a delay of 5
        // make the mission start at 1700000300. Both are taken as they stand now, so a client must
        // write them before the rate.
        const double clock = m_properties.value(QStringLiteral("clock/udate")).value.trimmed().toDouble();
        const double delay = m_properties.value(QStringLiteral("mission/delay")).value.trimmed().toDouble();
        set(QStringLiteral("mission/udate"), number(clock + delay * 60));
        return;
    }
    // Matches both overtemp/temperature and undertemp/temperature. Writing 21.3 gives 42.6,
    // rounded to 43 and stored as 21.5, so a client reads back something other than what it wrote.
    if (name.endsWith(QLatin1String("temp/temperature")) && isNumber) {
        // The alarm levels are held in half degrees.
        set(name, number(std::round(v * 2) / 2));
        return;
    }
    // Pages hold raw bytes, so they are neither trimmed nor read as numbers. A write replaces the
    // whole page: 3 bytes are followed by 29 zero bytes, not by the old content, and anything past
    // 32 is dropped.
    if (name.startsWith(QLatin1String("pages/"))) {
        set(name, raw.left(32).leftJustified(32, '\0'));
        return;
    }
    set(name, isNumber ? number(v) : raw.trimmed());
}

} // namespace kalvix::test
