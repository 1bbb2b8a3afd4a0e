// The network-logger control reading a bus server's bytes: a reply, a dump, a stream of
// events. The first byte picks the call, the rest is what the server sends back before it
// closes the connection. Whatever arrives, the call ends with a status, the records it fills
// keep their bounds (a dump's arrays hold its count or nothing, texts keep their lengths, a
// list keeps its cap), and the bytes parsed directly as a record never break a reader.
#include "fuzz_support.h"

#include "platform/netlogger/net_wire.h"
#include "platform/netlogger/socket_network_logger.h"

#include <QJsonDocument>

#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace kalvix;
using namespace kalvix::netlogger;

namespace {

// A listening socket on localhost that the control connects to; the fuzz bytes are written
// to the accepted connection, which is then closed.
class OneShotServer {
public:
    OneShotServer()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_fd, 4);
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
    }
    ~OneShotServer() { ::close(m_fd); }
    quint16 port() const { return m_port; }
    // The connection the control made: the bytes go out, then it closes.
    void answer(const QByteArray& bytes)
    {
        const int c = ::accept(m_fd, nullptr, nullptr);
        if (c < 0)
            return;
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(c, bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0)
                break;
            done += n;
        }
        ::shutdown(c, SHUT_WR);
        ::close(c);
    }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    const int which = in.byte() % 6;
    const QByteArray bytes = in.rest();

    // The readers on their own.
    const QJsonObject o = QJsonDocument::fromJson(bytes).object();
    NetworkLogArrays arrays;
    NetworkLogInfo info;
    if (wire::dumpFromJson(o, arrays, info))
        for (const QVector<qint32>& a : arrays.raw)
            KALVIX_FUZZ_CHECK(a.isEmpty() || a.size() == info.count);
    if (const auto setup = wire::logSetupFromJson(o))
        KALVIX_FUZZ_CHECK(setup->location.size() <= wire::kMaxLocationChars);
    (void)wire::channelsFromJson(o);
    (void)wire::statusFromJson(o);

    // The same bytes from a server.
    static OneShotServer server;
    SocketNetworkLogger control(BusAddress{QStringLiteral("127.0.0.1"), server.port()});
    control.setTimeouts(200, 200, 200);
    int progress = 0;
    QObject::connect(&control, &NetworkLoggerControl::UpgradeProgressBar, [&progress] { ++progress; });
    const QString serial = QStringLiteral("QM9-0001");
    QStringList serials;
    NetworkStatusRecord status;
    qint32 st = kStatusOk;
    QString text;
    // The server answers the one connection the call makes, from a thread of its own while
    // the call waits.
    std::thread answer([&bytes] { server.answer(bytes); });
    switch (which) {
    case 0:
        serials = control.Net_Get_Devices();
        KALVIX_FUZZ_CHECK(serials.size() <= kMaxBusLoggers);
        break;
    case 1:
        st = control.Net_Dump_Log(serial, arrays, info);
        if (st == kStatusOk)
            for (const QVector<qint32>& a : arrays.raw)
                KALVIX_FUZZ_CHECK(a.isEmpty() || a.size() == info.count);
        break;
    case 2:
        st = control.Net_Read_Status(serial, status);
        break;
    case 3:
        st = control.Net_Read_User_Manifest(serial, text);
        KALVIX_FUZZ_CHECK(st != kStatusOk || text.size() <= wire::kMaxUserManifestChars);
        break;
    case 4: {
        const QList<DeviceSummary> s = control.readSummaries({serial, QStringLiteral("QM9-0002")});
        KALVIX_FUZZ_CHECK(s.size() == 2);
        break;
    }
    default:
        st = control.Net_Read_Owner_Manifest(serial, text);
        KALVIX_FUZZ_CHECK(st != kStatusOk || text.size() <= wire::kMaxOwnerManifestChars);
        break;
    }
    answer.join();
    KALVIX_FUZZ_CHECK(progress <= SocketNetworkLogger::kMaxEventsPerCall);
    return 0;
}
