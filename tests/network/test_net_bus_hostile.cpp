// The network-logger control against servers that do not behave: every call ends within its
// deadline and its byte budget, and nothing is sized by a number the server made up.
#include "network/netlogger/device_list.h"
#include "network/netlogger/network_download.h"
#include "platform/netlogger/net_wire.h"
#include "platform/netlogger/socket_network_logger.h"
#include "support/netlogger_sim/in_process_network_logger.h"
#include "support/netlogger_sim/network_bus_server.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <thread>

using namespace kalvix;
using namespace kalvix::netlogger;
using namespace kalvix::test;

namespace {

// A server of one connection on its own thread: it reads requests (lines) and runs the
// script with a writer; the script may wait between writes. The connection closes when the
// script returns or the test ends.
class ScriptedServer {
public:
    using Script = std::function<void(ScriptedServer&)>;
    explicit ScriptedServer(Script script) : m_script(std::move(script))
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_listen, 4);
        socklen_t len = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] {
            m_conn = ::accept(m_listen, nullptr, nullptr);
            if (m_conn >= 0)
                m_script(*this);
            m_done = true;
        });
    }
    ~ScriptedServer()
    {
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        if (m_conn >= 0)
            ::shutdown(m_conn, SHUT_RDWR);
        m_thread.join();
        if (m_conn >= 0)
            ::close(m_conn);
        ::close(m_listen);
    }
    quint16 port() const { return m_port; }
    bool stopped() const { return m_stop; }

    // The next request line (empty when the client went away).
    QByteArray request()
    {
        for (;;) {
            const qsizetype end = m_in.indexOf('\n');
            if (end >= 0) {
                const QByteArray line = m_in.left(end);
                m_in.remove(0, end + 1);
                return line;
            }
            char buf[4096];
            const ssize_t n = ::read(m_conn, buf, sizeof buf);
            if (n <= 0)
                return {};
            m_in.append(buf, n);
        }
    }
    qint64 requestId() { return QJsonDocument::fromJson(request()).object().value("id").toInteger(); }
    // False once the client is gone (the test may then end the script).
    bool write(const QByteArray& bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(m_conn, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }
    void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

private:
    Script m_script;
    int m_listen = -1;
    std::atomic<int> m_conn{-1};
    quint16 m_port = 0;
    QByteArray m_in;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
};

QByteArray reply(qint64 id, QJsonObject body)
{
    body.insert("id", id);
    body.insert("status", 0);
    return wire::line(body);
}

QByteArray rawReadings(int n)
{
    QVector<qint32> values(n, 100);
    NetworkLogArrays a;
    a.channel(1) = values;
    QJsonObject dump = wire::toJson(a, NetworkLogInfo{n, 46000.5});
    return QJsonDocument(dump.value("raw").toArray()).toJson(QJsonDocument::Compact);
}

QByteArray dumpLine(qint64 id, qint64 count, int readings)
{
    return reply(id, {}).chopped(2) + ",\"dump\":{\"count\":" + QByteArray::number(count)
           + ",\"newestTime\":46000.5,\"raw\":" + rawReadings(readings) + "}}\n";
}

struct Control {
    explicit Control(quint16 port) : c(BusAddress{QStringLiteral("127.0.0.1"), port})
    {
        // Ample for the cases that must not time out; the deadline cases set their own.
        c.setTimeouts(1000, 3000, 3000);
    }
    SocketNetworkLogger c;
};

// Runs one call against a script and gives its status and how long it took.
struct Outcome {
    qint32 status = 0;
    qint64 ms = 0;
};

enum class Call { Dump, UserManifest, OwnerManifest, LogSetup, Status, Channels };

Outcome run(Call call, const ScriptedServer::Script& script, int deadlineMs, int floorWindowMs = 0)
{
    ScriptedServer server(script);
    Control control(server.port());
    control.c.setTimeouts(1000, deadlineMs, deadlineMs);
    if (floorWindowMs > 0)
        control.c.setDumpProgressFloor(floorWindowMs, 1024);
    QElapsedTimer t;
    t.start();
    Outcome o;
    const QString s = QStringLiteral("QM9-0001");
    NetworkLogArrays arrays;
    NetworkLogInfo info;
    QString text;
    NetworkLogSetupRecord setup;
    NetworkStatusRecord status;
    NetworkChannelRecord channels;
    switch (call) {
    case Call::Dump: o.status = control.c.Net_Dump_Log(s, arrays, info); break;
    case Call::UserManifest: o.status = control.c.Net_Read_User_Manifest(s, text); break;
    case Call::OwnerManifest: o.status = control.c.Net_Read_Owner_Manifest(s, text); break;
    case Call::LogSetup: o.status = control.c.Net_Read_Log_Setup(s, setup); break;
    case Call::Status: o.status = control.c.Net_Read_Status(s, status); break;
    case Call::Channels: o.status = control.c.Net_Read_Channels(s, channels); break;
    }
    o.ms = t.elapsed();
    return o;
}

// One hostile answer per case: what the call must end with, and the time it may take at most
// (the deadline is 300 ms; the budget cases end as soon as the bound is passed).
struct HostileCase {
    const char* name;
    Call call;
    ScriptedServer::Script script;
    qint32 status;
    // The cases that must end by a bound, not by the time, get a deadline they never reach.
    int deadlineMs = 300;
    // > 0: the dump must bring 1 KB of its reply in every window of this many milliseconds.
    int floorWindowMs = 0;
};

// After the request: progress events of max 100 every 10 ms, the i-th with value(i), and no reply.
void progressEvents(ScriptedServer& s, const std::function<int(int)>& value)
{
    s.requestId();
    for (int i = 0; !s.stopped(); ++i) {
        if (!s.write(wire::line({{"event", "UpgradeProgressBar"}, {"max", 100}, {"min", 0}, {"value", value(i)}})))
            return;
        s.pause(10);
    }
}

// Made byte by byte: a long text built through JSON would cost the server more than the deadline.
QByteArray textReply(qint64 id, qsizetype chars)
{
    return "{\"id\":" + QByteArray::number(id) + ",\"status\":0,\"text\":\"" + QByteArray(chars, 'M') + "\"}\n";
}

// Made before any call, so the reply is on its way at once (the first call's id is 1).
const QByteArray kHugeManifest = textReply(1, 8 << 20);

QByteArray setupReply(qint64 id, const QString& location)
{
    NetworkLogSetupRecord r;
    r.location = location;
    return reply(id, {{"record", wire::toJson(r)}});
}

const HostileCase kCases[] = {
    // Counts no array holds: refused before anything is sized by them.
    {"CountOf400Million", Call::Dump, [](ScriptedServer& s) { s.write(dumpLine(s.requestId(), 400000000, 3)); }, kStatusUnexpected},
    {"CountOfInt32Max", Call::Dump, [](ScriptedServer& s) { s.write(dumpLine(s.requestId(), 2147483647, 3)); }, kStatusUnexpected},
    {"CountAboveItsArrays", Call::Dump, [](ScriptedServer& s) { s.write(dumpLine(s.requestId(), 4, 3)); }, kStatusUnexpected},
    {"CountItsArraysHold", Call::Dump, [](ScriptedServer& s) { s.write(dumpLine(s.requestId(), 3, 3)); }, kStatusOk},
    // Texts beyond their lengths: a long line is refused as it arrives, a short one once read.
    {"EightMegabyteManifest", Call::UserManifest,
     [](ScriptedServer& s) {
         s.requestId();
         s.write(kHugeManifest);
     },
     kStatusUnexpected},
    {"ManifestOneTooLong", Call::UserManifest, [](ScriptedServer& s) { s.write(textReply(s.requestId(), 256)); }, kStatusUnexpected},
    {"ManifestOfFullLength", Call::UserManifest, [](ScriptedServer& s) { s.write(textReply(s.requestId(), 255)); }, kStatusOk},
    {"OwnerManifestTooLong", Call::OwnerManifest, [](ScriptedServer& s) { s.write(textReply(s.requestId(), 65)); }, kStatusUnexpected},
    {"LocationTooLong", Call::LogSetup, [](ScriptedServer& s) { s.write(setupReply(s.requestId(), QString(13, 'L'))); }, kStatusUnexpected},
    {"LocationOfFullLength", Call::LogSetup, [](ScriptedServer& s) { s.write(setupReply(s.requestId(), QString(12, 'L'))); }, kStatusOk},
    {"ChannelNameTooLong", Call::Channels,
     [](ScriptedServer& s) {
         NetworkChannelRecord r;
         r.channelIdentity(1) = QString(wire::kMaxShortTextChars + 1, 'C');
         s.write(reply(s.requestId(), {{"record", wire::toJson(r)}}));
     },
     kStatusUnexpected},
    // A line that never ends.
    {"LineWithoutEnd", Call::Status,
     [](ScriptedServer& s) {
         s.requestId();
         const QByteArray chunk(64 * 1024, 'x');
         while (!s.stopped() && s.write(chunk)) {}
     },
     kStatusUnexpected},
    // An answer sent one byte at a time: the bytes do not extend the deadline.
    {"OneByteAtATime", Call::Status,
     [](ScriptedServer& s) {
         const QByteArray line = reply(s.requestId(), {{"record", wire::toJson(NetworkStatusRecord{})}});
         for (char c : line) {
             if (s.stopped() || !s.write(QByteArray(1, c)))
                 return;
             s.pause(20);
         }
     },
     kStatusTimeout},
    // Progress events and no reply: the dump still ends at its deadline.
    {"ProgressWithoutReply", Call::Dump,
     [](ScriptedServer& s) {
         s.requestId();
         for (int v = 0; !s.stopped(); ++v) {
             if (!s.write(wire::line({{"event", "UpgradeProgressBar"}, {"max", 100}, {"min", 0}, {"value", v}})))
                 return;
             s.pause(25);
         }
     },
     kStatusTimeout},
    // A dump that shows no progress ends at the first window without any, long before its
    // deadline: bytes dripped one at a time; a progress value that never passes its highest
    // (repeated, falling back and rising to where it was, outside its own range); blanks, however
    // many.
    {"DumpDrippedOneByteAtATime", Call::Dump,
     [](ScriptedServer& s) {
         const QByteArray line = dumpLine(s.requestId(), 3, 3);
         for (char c : line) {
             if (s.stopped() || !s.write(QByteArray(1, c)))
                 return;
             s.pause(20);
         }
     },
     kStatusTimeout, 20000, 300},
    {"DumpWithRepeatedProgressAndNoReply", Call::Dump,
     [](ScriptedServer& s) { progressEvents(s, [](int) { return 7; }); }, kStatusTimeout, 20000, 300},
    {"DumpWithProgressFallingBackAndRisingAgain", Call::Dump,
     [](ScriptedServer& s) { progressEvents(s, [](int i) { return i % 2; }); }, kStatusTimeout, 20000, 300},
    {"DumpWithProgressBeyondItsMaximum", Call::Dump,
     [](ScriptedServer& s) { progressEvents(s, [](int i) { return 101 + i; }); }, kStatusTimeout, 20000, 300},
    // Numbers beyond the event's 32 bits, rising: the window cannot be told them, so they show
    // no work either.
    {"DumpWithProgressBeyond32Bits", Call::Dump,
     [](ScriptedServer& s) {
         s.requestId();
         for (qint64 i = 0; !s.stopped(); ++i) {
             const QJsonObject event{{"event", "UpgradeProgressBar"},
                                     {"max", std::numeric_limits<qint64>::max()},
                                     {"min", 0},
                                     {"value", std::numeric_limits<qint64>::max() - 1000000 + i}};
             if (!s.write(wire::line(event)))
                 return;
             s.pause(10);
         }
     },
     kStatusTimeout, 20000, 300},
    {"DumpOfBlanks", Call::Dump,
     [](ScriptedServer& s) {
         s.requestId();
         // 20 KB a second: far above the floor, were blanks a reply.
         const QByteArray blanks = QByteArray(1000, ' ') + QByteArray(24, '\t');
         while (!s.stopped() && s.write(blanks))
             s.pause(50);
     },
     kStatusTimeout, 20000, 300},
    // A flood of events: counted against the call, which ends long before they do.
    {"ListNotifyFlood", Call::Status,
     [](ScriptedServer& s) {
         s.requestId();
         QByteArray burst;
         for (int i = 0; i < 1000; ++i)
             burst += wire::line({{"event", "ListNotify"}});
         for (int i = 0; i < 10000 && !s.stopped(); ++i)
             if (!s.write(burst))
                 return;
     },
     kStatusUnexpected, 5000},
    // Many short lines add up to more than one long line may hold.
    {"ShortLinesBeyondTheBudget", Call::Status,
     [](ScriptedServer& s) {
         s.requestId();
         const QByteArray padded = wire::line({{"event", "Unknown"}, {"pad", QString(4000, 'p')}});
         while (!s.stopped() && s.write(padded)) {}
     },
     kStatusUnexpected, 5000},
};

class HostileReply : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileReply, EndsWithinItsBounds)
{
    const HostileCase& c = GetParam();
    const Outcome o = run(c.call, c.script, c.deadlineMs, c.floorWindowMs);
    EXPECT_EQ(o.status, c.status);
    // Every call ends at its deadline at the latest, a crawling dump after its first window;
    // the slack is for a loaded machine running the sanitizers.
    EXPECT_LT(o.ms, (c.floorWindowMs > 0 ? 2 * c.floorWindowMs : c.deadlineMs) + 1500);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileReply, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HostileCase>& i) { return std::string(i.param.name); });

TEST(HostileBus, RepeatedProgressIsRaisedOnceAndTheDumpCompletes)
{
    ScriptedServer server([](ScriptedServer& s) {
        const qint64 id = s.requestId();
        for (int i = 0; i < 200; ++i)
            s.write(wire::line({{"event", "UpgradeProgressBar"}, {"max", 3}, {"min", 0}, {"value", i < 100 ? 1 : 3}}));
        s.write(dumpLine(id, 3, 3));
    });
    Control control(server.port());
    QList<qint32> values;
    QObject::connect(&control.c, &NetworkLoggerControl::UpgradeProgressBar,
                     [&values](qint32, qint32, qint32 v) { values << v; });
    NetworkLogArrays arrays;
    NetworkLogInfo info;
    EXPECT_EQ(control.c.Net_Dump_Log(QStringLiteral("QM9-0001"), arrays, info), kStatusOk);
    EXPECT_EQ(values, (QList<qint32>{1, 3}));
    EXPECT_EQ(arrays.channel(1).size(), 3);
}

// The floor is on the reply's pace, not on the dump's length: a dump that takes several
// windows but brings well over the floor in each completes.
TEST(HostileBus, ADumpLongerThanAWindowButAboveTheFloorCompletes)
{
    ScriptedServer server([](ScriptedServer& s) {
        const QByteArray line = dumpLine(s.requestId(), 6000, 6000);
        for (qsizetype at = 0; at < line.size() && !s.stopped(); at += 512) {
            if (!s.write(line.mid(at, 512)))
                return;
            s.pause(30);
        }
    });
    Control control(server.port());
    control.c.setTimeouts(1000, 20000, 20000);
    control.c.setDumpProgressFloor(1500, 1024);
    NetworkLogArrays arrays;
    NetworkLogInfo info;
    EXPECT_EQ(control.c.Net_Dump_Log(QStringLiteral("QM9-0001"), arrays, info), kStatusOk);
    EXPECT_EQ(arrays.channel(1).size(), 6000);
}

// A progress value that keeps going up is progress, however long: such a dump ends at its
// deadline, not at the floor.
TEST(HostileBus, RisingProgressHoldsADumpUntilItsDeadline)
{
    const Outcome o = run(Call::Dump, [](ScriptedServer& s) { progressEvents(s, [](int i) { return i; }); }, 1500, 300);
    EXPECT_EQ(o.status, kStatusTimeout);
    EXPECT_GE(o.ms, 1400);
    EXPECT_LT(o.ms, 1500 + 1500);
}

// While a dump waits, the control says so a few times a second, whatever the logger sends or
// withholds, so the windows can show the time run; a progress value it cannot pass on as the
// event's 32-bit numbers is neither raised nor counted. Rising values in range keep the dump
// until its deadline, the rest end it at the floor's first window.
TEST(DumpWait, IsToldAllAlongWhateverTheLoggerSends)
{
    constexpr int kDeadlineMs = 2500, kWindowMs = 800;
    struct Case {
        const char* name;
        int everyMs;      // a progress event this often (0: none)
        qint64 offset;    // added to the event's numbers
        bool untilDeadline;
        bool raised;
    } cases[] = {
        {"rising 32-bit values, one a window", kWindowMs - 200, 0, true, true},
        {"rising values near 2^63", 100, std::numeric_limits<qint64>::max() - 1000000, false, false},
        {"silence", 0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server([&c](ScriptedServer& s) {
            s.requestId();
            for (qint64 v = 1; !s.stopped(); ++v) {
                if (c.everyMs > 0
                    && !s.write(wire::line({{"event", "UpgradeProgressBar"},
                                            {"max", c.offset + 1000000},
                                            {"min", c.offset},
                                            {"value", c.offset + v}})))
                    return;
                s.pause(c.everyMs > 0 ? c.everyMs : 20);
            }
        });
        SocketNetworkLogger control(BusAddress{QStringLiteral("127.0.0.1"), server.port()});
        control.setTimeouts(1000, kDeadlineMs, kDeadlineMs);
        control.setDumpProgressFloor(kWindowMs, 1024);
        QElapsedTimer t;
        t.start();
        QList<qint64> ticks;
        int raised = 0;
        QObject::connect(&control, &NetworkLoggerControl::DumpWaiting, [&] { ticks << t.elapsed(); });
        QObject::connect(&control, &NetworkLoggerControl::UpgradeProgressBar, [&](qint32, qint32, qint32) { ++raised; });
        NetworkLogArrays arrays;
        NetworkLogInfo info;
        EXPECT_EQ(control.Net_Dump_Log(QStringLiteral("QM9-0001"), arrays, info), kStatusTimeout);
        const qint64 ms = t.elapsed();
        if (c.untilDeadline)
            EXPECT_GE(ms, kDeadlineMs - 100);
        else
            EXPECT_LT(ms, 2 * kWindowMs + 1000);
        EXPECT_LT(ms, kDeadlineMs + 1500);
        EXPECT_EQ(raised > 0, c.raised) << raised;
        // Told from the start to the end, never a long gap (the slack is for a loaded machine).
        ASSERT_GE(ticks.size(), 3);
        ticks.prepend(0);
        ticks.append(ms);
        for (qsizetype i = 1; i < ticks.size(); ++i)
            EXPECT_LT(ticks[i] - ticks[i - 1], 4 * SocketNetworkLogger::kWaitTickMs) << i;
    }
}

// The program's download of one logger through the bus client, the dump's progress floor
// scaled down to windows of 400 ms: what the logger shows while it gathers its log decides.
class DumpProgressFloor : public ::testing::Test {
protected:
    static constexpr int kWindowMs = 400;
    static constexpr double kNow = 46005.5;
    const QString serial = QStringLiteral("QM9-0001");

    void SetUp() override { withLogger(bus); }
    // The logger on a bus: a day of readings a minute apart.
    void withLogger(SimulatedNetworkBus& b) const
    {
        b.setClock([] { return kNow; });
        SimNetLogger l = makeSimLogger(serial);
        l.setup.logSize = 3000;
        b.plug(l);
        b.startMission(serial, kNow - 1.0);
    }
    // The download against a bus server, the progress values raised meanwhile kept with the
    // time they came.
    network::NetworkDownloadResult download(quint16 port)
    {
        SocketNetworkLogger control(BusAddress{QStringLiteral("127.0.0.1"), port});
        control.setTimeouts(1000, 3000, 20000);
        control.setDumpProgressFloor(kWindowMs, 1024);
        QElapsedTimer t;
        t.start();
        QObject::connect(&control, &NetworkLoggerControl::UpgradeProgressBar,
                         [&](qint32, qint32, qint32 v) { progress << std::pair{v, t.elapsed()}; });
        network::DataSetSettings settings;
        settings.now = kNow;
        network::NetworkDownloadResult r = network::downloadNetworkLogger(control, serial, true, settings, {});
        ms = t.elapsed();
        return r;
    }

    SimulatedNetworkBus bus;
    QList<std::pair<qint32, qint64>> progress;
    qint64 ms = 0;
};

TEST_F(DumpProgressFloor, ALoggerGatheringForManyWindowsWithRisingProgressIsDownloaded)
{
    NetworkBusServer server;
    server.withBus([&](SimulatedNetworkBus& b) {
        withLogger(b);
        b.logger(serial)->dumpGatherMs = 4 * kWindowMs;
    });
    ASSERT_TRUE(server.start());
    const network::NetworkDownloadResult r = download(server.port());
    ASSERT_EQ(r.status, kStatusOk) << r.error.toStdString();
    ASSERT_TRUE(r.trace);
    EXPECT_EQ(r.trace->XData.size(), 1441);
    EXPECT_GE(ms, 4 * kWindowMs);
    // The wait is shown all along: the logger's progress, rising, raised as it came.
    ASSERT_GE(progress.size(), 10);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.last().first, 1441);
    EXPECT_LT(progress.first().second, ms - 3 * kWindowMs);
    EXPECT_GE(progress.last().second, 3 * kWindowMs);
}

// Blanks carry nothing of a reply, however many: the dump ends at the first window.
TEST_F(DumpProgressFloor, BlanksInPlaceOfTheReplyEndTheDumpAtTheFloor)
{
    ScriptedServer server([this](ScriptedServer& s) {
        for (QByteArray line; !(line = s.request()).isEmpty();) {
            const QJsonObject request = QJsonDocument::fromJson(line).object();
            if (request.value("op").toString() == QLatin1String("Net_Dump_Log")) {
                const QByteArray blanks(2048, ' ');
                while (!s.stopped() && s.write(blanks))
                    s.pause(50);
                return;
            }
            if (const std::optional<QJsonObject> reply = dispatchBusRequest(bus, request))
                s.write(wire::line(*reply));
        }
    });
    const network::NetworkDownloadResult r = download(server.port());
    EXPECT_EQ(r.status, kStatusTimeout);
    EXPECT_FALSE(r.trace);
    EXPECT_LT(ms, 2 * kWindowMs + 1500);
}

TEST(HostileBus, AListBeyondTheCapIsCutAndSaysSo)
{
    for (const int listed : {kMaxBusLoggers, kMaxBusLoggers + 500}) {
        ScriptedServer server([listed](ScriptedServer& s) {
            QJsonArray serials;
            for (int i = 0; i < listed; ++i)
                serials.append(QStringLiteral("QM9-%1").arg(i, 6, 10, QLatin1Char('0')));
            s.write(reply(s.requestId(), {{"serials", serials}}));
        });
        Control control(server.port());
        const QStringList devices = control.c.Net_Get_Devices();
        EXPECT_EQ(devices.size(), kMaxBusLoggers);
        EXPECT_EQ(control.c.listCut(), listed > kMaxBusLoggers);
        EXPECT_EQ(devices.first(), QStringLiteral("QM9-000000"));
    }
    EXPECT_TRUE(network::busListCutMessage().contains(QString::number(kMaxBusLoggers)));
}

// A server that answers only once it holds every request of the scan: a control that waited
// for each reply before asking the next would time out.
TEST(HostileBus, TheDeviceListAsksForAllItsRecordsBeforeItWaits)
{
    const QStringList serials = {QStringLiteral("QM9-0001"), QStringLiteral("QM9-0002"), QStringLiteral("QM9-0003")};
    SimulatedNetworkBus bus;
    bus.setClock([] { return 46005.5; });
    for (const QString& s : serials)
        bus.plug(makeSimLogger(s));
    bus.startMission(serials.at(1), 46004.5);
    ScriptedServer server([&](ScriptedServer& s) {
        QList<QJsonObject> requests;
        for (int i = 0; i < serials.size() * 6; ++i) {
            const QByteArray line = s.request();
            if (line.isEmpty())
                return;
            requests << QJsonDocument::fromJson(line).object();
        }
        for (const QJsonObject& r : requests)
            s.write(wire::line(*dispatchBusRequest(bus, r)));
    });
    Control control(server.port());
    const QList<DeviceSummary> batch = control.c.readSummaries(serials);

    // The same records as the calls one by one give.
    InProcessNetworkLogger direct(bus);
    const QList<DeviceSummary> oneByOne = direct.readSummaries(serials);
    ASSERT_EQ(batch.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(batch[i].status, kStatusOk);
        EXPECT_EQ(batch[i].type, oneByOne[i].type);
        EXPECT_EQ(batch[i].state, oneByOne[i].state);
        EXPECT_EQ(batch[i].setup, oneByOne[i].setup);
        EXPECT_EQ(batch[i].alarms, oneByOne[i].alarms);
        EXPECT_EQ(batch[i].hardware, oneByOne[i].hardware);
        EXPECT_EQ(batch[i].calibration, oneByOne[i].calibration);
    }
}

TEST(HostileBus, ASilentBusCostsTheScanOneDeadline)
{
    ScriptedServer server([](ScriptedServer& s) {
        while (!s.stopped() && !s.request().isEmpty()) {}
    });
    Control control(server.port());
    control.c.setTimeouts(1000, 300, 300);
    QStringList serials;
    for (int i = 0; i < 100; ++i)
        serials << QStringLiteral("QM9-%1").arg(i);
    QElapsedTimer t;
    t.start();
    const QList<DeviceSummary> out = control.c.readSummaries(serials);
    EXPECT_LT(t.elapsed(), 2000);
    ASSERT_EQ(out.size(), 100);
    for (const DeviceSummary& d : out)
        EXPECT_EQ(d.status, kStatusTimeout);
}

TEST(DumpDecoding, ACountIsCheckedAgainstTheArraysBeforeAnythingIsSized)
{
    NetworkChannelRecord channels;
    channels.channelEnabled(1) = true;
    NetworkLogSetupRecord setup;
    setup.sampleSeconds = 60;
    setup.storeMultiplier = 1;
    NetworkLogArrays arrays;
    arrays.channel(1) = QVector<qint32>(3, 100);
    struct Case {
        qint32 count;
        bool decoded;
    };
    // Every enabled channel holds exactly the count: more is not this count's dump either.
    for (const Case c : {Case{3, true}, Case{2, false}, Case{4, false}, Case{400000000, false}, Case{2147483647, false}}) {
        SCOPED_TRACE(c.count);
        const network::DecodedDump d =
            network::decodeNetworkDump(QStringLiteral("QM9-0001"), channels, setup, arrays, NetworkLogInfo{c.count, 46000.5});
        EXPECT_EQ(d.trace.has_value(), c.decoded) << d.error.toStdString();
    }
    // No channel enabled: readings of times only are no download, however many.
    channels.channelEnabled(1) = false;
    for (const qint32 count : {31, 400000000}) {
        EXPECT_FALSE(network::decodeNetworkDump(QStringLiteral("QM9-0001"), channels, setup, arrays, NetworkLogInfo{count, 0})
                         .trace.has_value());
    }
    EXPECT_TRUE(network::decodeNetworkDump(QStringLiteral("QM9-0001"), channels, setup, arrays, NetworkLogInfo{0, 0})
                    .trace.has_value());
}

} // namespace
