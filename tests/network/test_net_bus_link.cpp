/*
 * Drives the socket client of the network loggers over TCP against a server that fronts a
 * simulated bus, and holds the answers against in-process calls or the bus's own state. The
 * fixture plugs in two loggers, gives the first a one-day mission and points a new client at the
 * server's port. Tests inspect or change the bus through withBus, while the client connects on its
 * first call. Dump progress and list changes arrive as Qt signals, so a handler can run in the
 * middle of a call. Two tests do without the fixture: one uses a port without a server, the other
 * the JSON conversion alone.
 */
#include "platform/netlogger/net_wire.h"
#include "platform/netlogger/socket_network_logger.h"
#include "support/netlogger_sim/in_process_network_logger.h"
#include "support/netlogger_sim/network_bus_server.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QTcpServer>

#include <functional>

#include <gtest/gtest.h>

using namespace kalvix;
using namespace kalvix::netlogger;
using namespace kalvix::test;

namespace {


using test::waitFor;

// The program's control against the simulated bus, over a real socket on localhost.
class BusLink : public ::testing::Test {
protected:
    // The order matters: the bus is filled before the server starts, and the client is built last
    // because it needs the port of the running server. If the start fails, the ASSERT leaves SetUp
    // with control still null, and GoogleTest then skips the test body.
    void SetUp() override
    {
        server.withBus([](SimulatedNetworkBus& bus) {
            bus.setClock([] { return kBusNow; });
            SimNetLogger a = makeSimLogger(QStringLiteral("QM9-0001"));
            a.userManifest = QStringLiteral("Freezer 3, ward B");
            bus.plug(a);
            bus.plug(makeSimLogger(QStringLiteral("QM9-0002")));
            // Times are in days, so this mission began 24 hours before the fixed clock. The
            // reading counts of 1441 further down depend on it.
            bus.startMission(QStringLiteral("QM9-0001"), kBusNow - 1.0);
        });
        ASSERT_TRUE(server.start());
        control = std::make_unique<SocketNetworkLogger>(BusAddress{QStringLiteral("127.0.0.1"), server.port()});
        control->setTimeouts(1000, 300);
    }
    // Returns a snapshot taken inside withBus, so later changes on the bus do not show in it. The
    // pointer from the bus is dereferenced directly: the serial must belong to a plugged logger.
    SimNetLogger loggerOnBus(const QString& serial)
    {
        SimNetLogger copy;
        server.withBus([&](SimulatedNetworkBus& bus) { copy = *bus.logger(serial); });
        return copy;
    }

    // Declared before control and therefore destroyed after it, so the server object still exists
    // while the client is torn down.
    NetworkBusServer server;
    std::unique_ptr<SocketNetworkLogger> control;
};

TEST_F(BusLink, RecordsCrossTheLinkIntact)
{
    const QString s = QStringLiteral("QM9-0001");
    EXPECT_EQ(control->Net_Get_Devices(), (QStringList{s, QStringLiteral("QM9-0002")}));

    // Every read gives what the same call gives in process.
    SimulatedNetworkBus local;
    // Both buses need the same fixed time and the same logger state; otherwise values that depend
    // on the clock could differ without any fault in the link.
    local.setClock([] { return kBusNow; });
    local.plug(loggerOnBus(s));
    InProcessNetworkLogger direct(local);

    NetworkStatusRecord st1, st2;
    EXPECT_EQ(control->Net_Read_Status(s, st1), 0);
    direct.Net_Read_Status(s, st2);
    EXPECT_EQ(st1, st2);
    // Pins a real value, since two default records would also compare equal. The logger samples
    // every 10 s and stores every sixth sample, one reading a minute: 86400 / 60 = 1440 intervals,
    // 1441 readings with both ends counted.
    EXPECT_EQ(st1.readings, 1441);
    NetworkChannelRecord c1, c2;
    EXPECT_EQ(control->Net_Read_Channels(s, c1), 0);
    direct.Net_Read_Channels(s, c2);
    EXPECT_EQ(c1, c2);
    NetworkLogSetupRecord l1, l2;
    EXPECT_EQ(control->Net_Read_Log_Setup(s, l1), 0);
    direct.Net_Read_Log_Setup(s, l2);
    EXPECT_EQ(l1, l2);
    NetworkHardwareRecord h1, h2;
    EXPECT_EQ(control->Net_Read_Hardware(s, h1), 0);
    direct.Net_Read_Hardware(s, h2);
    EXPECT_EQ(h1, h2);
    NetworkRealtimeRecord r1, r2;
    EXPECT_EQ(control->Net_Read_Realtime(s, r1), 0);
    direct.Net_Read_Realtime(s, r2);
    EXPECT_EQ(r1, r2);
    // Alarm states and calibration are checked by status alone; the user calibration also by one
    // gain, where index 3 is the fourth entry.
    NetworkAlarmStates a1;
    NetworkCalibrationRecord cal;
    NetworkUserCalRecord uc;
    EXPECT_EQ(control->Net_Read_Alarm_States(s, a1), 0);
    EXPECT_EQ(control->Net_Read_Calibration(s, cal), 0);
    EXPECT_EQ(control->Net_Read_User_Cal(s, uc), 0);
    EXPECT_FLOAT_EQ(uc.gain.at(3), 1.0f);
    // Both arrays start zeroed, so a read that reports success but fills in nothing fails the
    // character checks below. Index 9 is the last of the ten version bytes, the final digit in a
    // text such as "QM9K 01.18".
    std::array<quint8, 6> type{};
    std::array<quint8, 10> version{};
    EXPECT_EQ(control->Net_Read_Type(s, type), 0);
    EXPECT_EQ(control->Net_Read_Version(s, version), 0);
    EXPECT_EQ(type[0], 'Q');
    EXPECT_EQ(version[9], '8');
    QString text;
    EXPECT_EQ(control->Net_Read_User_Manifest(s, text), 0);
    EXPECT_EQ(text, QStringLiteral("Freezer 3, ward B"));

    // Writes reach the logger.
    c1.channelIdentity(1) = QStringLiteral("Cold room");
    // The record still holds what was read, so writing it back alters just the edited fields.
    // channelIdentity takes a channel number but engHigh.at a zero-based array index, so the two
    // edits need not concern the same channel.
    c1.engHigh.at(0) = 250;
    EXPECT_EQ(control->Net_Write_Channels(s, c1), 0);
    EXPECT_EQ(loggerOnBus(s).channels, c1);
    l1.location = QStringLiteral("Dock 4");
    EXPECT_EQ(control->Net_Write_Log_Setup(s, l1), 0);
    EXPECT_EQ(loggerOnBus(s).setup.location, QStringLiteral("Dock 4"));

    // An unknown logger: device not found.
    EXPECT_EQ(control->Net_Read_Status(QStringLiteral("QM9-9999"), st1), kStatusDeviceNotFound);
}

TEST_F(BusLink, DumpRaisesProgressBeforeItReturns)
{
    QList<qint32> values;
    // Starts at a value no progress event should give, so a handler that was not called cannot
    // pass for a maximum of 0.
    qint32 maximum = -1;
    // A functor connected without a context object runs directly in the emitting thread. The
    // values are therefore complete when the dump returns, without running an event loop first.
    QObject::connect(control.get(), &NetworkLoggerControl::UpgradeProgressBar, [&](qint32 max, qint32 min, qint32 v) {
        EXPECT_EQ(min, 0);
        maximum = max;
        values << v;
    });
    NetworkLogArrays arrays;
    NetworkLogInfo info;
    ASSERT_EQ(control->Net_Dump_Log(QStringLiteral("QM9-0001"), arrays, info), 0);
    EXPECT_EQ(info.count, 1441);
    EXPECT_EQ(maximum, 1441);
    // Has to stop the test here, because last() must not be called on an empty list.
    ASSERT_FALSE(values.isEmpty());
    EXPECT_EQ(values.last(), 1441);
    // Progress may repeat a value but must not go back.
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_EQ(arrays.channel(1).size(), 1441);

    SimulatedNetworkBus local;
    local.setClock([] { return kBusNow; });
    local.plug(loggerOnBus(QStringLiteral("QM9-0001")));
    NetworkLogArrays direct;
    NetworkLogInfo directInfo;
    // Dumps a copy of the same logger without the socket, so the comparison covers every reading
    // and not just the counts.
    local.dumpLog(QStringLiteral("QM9-0001"), direct, directInfo);
    EXPECT_EQ(arrays, direct);
    EXPECT_EQ(info, directInfo);
}

TEST_F(BusLink, AProgressHandlerThatPumpsEventsDoesNotStallTheDump)
{
    // The program's handler repaints and pumps events at every event; the dump must still
    // complete promptly (it once waited out the time-out for lines already received).
    int events = 0;
    // Pumping events here lets Qt deliver pending socket notifications inside the dump, so data
    // can come in outside the dump's own wait.
    QObject::connect(control.get(), &NetworkLoggerControl::UpgradeProgressBar, [&](qint32, qint32, qint32) {
        ++events;
        QCoreApplication::processEvents();
    });
    NetworkLogArrays arrays;
    NetworkLogInfo info;
    ASSERT_EQ(control->Net_Dump_Log(QStringLiteral("QM9-0001"), arrays, info), 0);
    EXPECT_EQ(info.count, 1441);
    // Makes sure the handler really interrupted the dump many times; with few or no events the
    // test would prove little.
    EXPECT_GE(events, 20);
}

// A handler of the dump's events that calls the control again (a timer met while it pumps
// events, say) is refused at once, and neither the dump nor the link is disturbed.
TEST_F(BusLink, ACallMadeWhileAnotherIsInProgressIsRefused)
{
    const QString s = QStringLiteral("QM9-0002");
    // Each entry makes one kind of call and returns true if it was refused. The sign differs by
    // call: a status where there is one, an empty list for the devices, a status per requested
    // serial for the summaries. The record read must also leave its output at the defaults.
    const struct {
        const char* name;
        std::function<bool(SocketNetworkLogger&)> refused;
    } calls[] = {
        {"a record read", [&](SocketNetworkLogger& c) {
             NetworkStatusRecord st;
             return c.Net_Read_Status(s, st) == kStatusUnexpected && st == NetworkStatusRecord{};
         }},
        {"a write", [&](SocketNetworkLogger& c) { return c.Net_Write_User_Manifest(s, QStringLiteral("x")) == kStatusUnexpected; }},
        {"the device list", [](SocketNetworkLogger& c) { return c.Net_Get_Devices().isEmpty(); }},
        {"the summaries", [&](SocketNetworkLogger& c) {
             const QList<DeviceSummary> summaries = c.readSummaries({s});
             return summaries.size() == 1 && summaries[0].status == kStatusUnexpected;
         }},
        {"another dump", [&](SocketNetworkLogger& c) {
             NetworkLogArrays arrays;
             NetworkLogInfo info;
             return c.Net_Dump_Log(s, arrays, info) == kStatusUnexpected;
         }},
    };
    QStringList debug;
    control->setDebugSink([&debug](const QString& line) { debug << line; });
    for (const auto& c : calls) {
        SCOPED_TRACE(c.name);
        int inner = 0, refused = 0;
        // Connected anew for each kind of call. The handler refers to this round's counters, so it
        // has to be disconnected before they go out of scope.
        const QMetaObject::Connection handler = QObject::connect(
            control.get(), &NetworkLoggerControl::UpgradeProgressBar, [&](qint32, qint32, qint32) {
                ++inner;
                refused += c.refused(*control) ? 1 : 0;
            });
        NetworkLogArrays arrays;
        NetworkLogInfo info;
        ASSERT_EQ(control->Net_Dump_Log(QStringLiteral("QM9-0001"), arrays, info), 0);
        QObject::disconnect(handler);
        EXPECT_EQ(info.count, 1441);
        EXPECT_EQ(arrays.channel(1).size(), 1441);
        // Without this check the next one would also pass as 0 == 0, with no nested call ever
        // made.
        EXPECT_GT(inner, 0);
        EXPECT_EQ(refused, inner);
        // Nothing of the refused calls reached the bus: the manifest is as it was, and the
        // next call is answered in step.
        EXPECT_NE(loggerOnBus(s).userManifest, QStringLiteral("x"));
        NetworkStatusRecord st;
        EXPECT_EQ(control->Net_Read_Status(s, st), 0);
    }
    EXPECT_TRUE(debug.join('\n').contains(QStringLiteral("another call is in progress")));
}

TEST_F(BusLink, HotPlugTellsTheClient)
{
    int notified = 0;
    QObject::connect(control.get(), &NetworkLoggerControl::ListNotify, [&] { ++notified; });
    // The first call opens the connection; the client must be connected before the bus changes for
    // the notice to reach it.
    ASSERT_EQ(control->Net_Get_Devices().size(), 2);   // connected
    server.withBus([](SimulatedNetworkBus& bus) { bus.plug(makeSimLogger(QStringLiteral("QM9-0003"))); });
    // The notice is not the answer to a call, so it has to be waited for. The counter runs on
    // across both changes: 1 after the plug, 2 after the unplug.
    ASSERT_TRUE(waitFor([&] { return notified == 1; }));
    EXPECT_EQ(control->Net_Get_Devices().size(), 3);
    server.withBus([](SimulatedNetworkBus& bus) { bus.unplug(QStringLiteral("QM9-0001")); });
    ASSERT_TRUE(waitFor([&] { return notified == 2; }));
    EXPECT_EQ(control->Net_Get_Devices(), (QStringList{QStringLiteral("QM9-0002"), QStringLiteral("QM9-0003")}));
}

TEST_F(BusLink, InjectedFailuresAndSilence)
{
    const QString s = QStringLiteral("QM9-0002");
    NetworkStatusRecord st;
    // The fault is set for one serial and one call name, and its status, 19, must come through to
    // the caller unchanged.
    server.withBus([&](SimulatedNetworkBus& bus) { bus.injectFault(s, QStringLiteral("Net_Read_Status"), 19); });
    EXPECT_EQ(control->Net_Read_Status(s, st), 19);
    EXPECT_EQ(control->Net_Read_Status(s, st), 0);   // a counted fault is used up

    // No reply at all: the client gives up with a time-out, and the next call works again.
    server.withBus([&](SimulatedNetworkBus& bus) {
        bus.injectFault(s, QStringLiteral("Net_Read_Status"), SimulatedNetworkBus::kSilent);
    });
    EXPECT_EQ(control->Net_Read_Status(s, st), kStatusTimeout);
    EXPECT_EQ(control->Net_Read_Status(s, st), 0);
    // The fixture started a mission on the first logger alone, so this one still reports the new
    // state. It also shows that the answer belongs to this call.
    EXPECT_EQ(st.systemState, kStateNew);
}

TEST_F(BusLink, ABusThatGoesAwayFindsNoDevice)
{
    NetworkStatusRecord st;
    // Opens the connection first, so the calls after the stop meet a lost link and not one that
    // was never made.
    ASSERT_EQ(control->Net_Read_Status(QStringLiteral("QM9-0001"), st), 0);
    server.stop();
    EXPECT_EQ(control->Net_Read_Status(QStringLiteral("QM9-0001"), st), kStatusDeviceNotFound);
    EXPECT_TRUE(control->Net_Get_Devices().isEmpty());
}

TEST_F(BusLink, SettingsReachTheBusInOrder)
{
    // The client is not connected yet, so it has to hold these settings until the first call.
    for (const ControlSetting& setting : deviceListSettings())
        control->setSetting(setting);
    control->Net_Get_Devices();   // connects; the settings go first
    QList<ControlSetting> received;
    // The call above does not tell when the bus has taken the settings, so the test polls until
    // six have arrived and then compares them in order.
    ASSERT_TRUE(waitFor([&] {
        server.withBus([&](SimulatedNetworkBus& bus) { received = bus.settingsReceived(); });
        return received.size() == 6;
    }));
    EXPECT_EQ(received, deviceListSettings());
    EXPECT_EQ(received.first().id, 0x0B);
    EXPECT_EQ(received.last().kind, ControlSetting::Kind::Double);
}

TEST(BusLinkWithoutServer, NoDevicesAndDeviceNotFound)
{
    QTcpServer probe;   // a port nobody listens on
    // No port is given, so the system picks a free one. Closing the probe gives it up again, and a
    // connection to it then finds no listener.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    SocketNetworkLogger control(BusAddress{QStringLiteral("127.0.0.1"), port});
    control.setTimeouts(500, 300);
    EXPECT_TRUE(control.Net_Get_Devices().isEmpty());
    NetworkStatusRecord st;
    EXPECT_EQ(control.Net_Read_Status(QStringLiteral("QM9-0001"), st), kStatusDeviceNotFound);
}

TEST(BusWire, MalformedRecordsAreRefusedWhole)
{
    // Nearly every field has a value of its own, so fields swapped in the conversion would show.
    // Each bad record below is this valid one with a single field spoiled.
    QJsonObject o = wire::toJson(NetworkStatusRecord{1, 2, 3, 4, true, 5, 6, 1, 7});
    EXPECT_EQ(wire::statusFromJson(o), (NetworkStatusRecord{1, 2, 3, 4, true, 5, 6, 1, 7}));
    QJsonObject missing = o;
    missing.remove(QStringLiteral("readings"));
    EXPECT_FALSE(wire::statusFromJson(missing));
    QJsonObject wrongType = o;
    // The number 1 is not accepted for a boolean.
    wrongType.insert(QStringLiteral("full"), 1);
    EXPECT_FALSE(wire::statusFromJson(wrongType));
    QJsonObject fraction = o;
    fraction.insert(QStringLiteral("readings"), 2.5);
    EXPECT_FALSE(wire::statusFromJson(fraction));
    QJsonObject byteRange = o;
    // A byte holds at most 255. The value must be refused, not wrapped round to 300 - 256 = 44.
    byteRange.insert(QStringLiteral("parameterCount"), 300);
    EXPECT_FALSE(wire::statusFromJson(byteRange));

    QJsonObject channels = wire::toJson(makeSimLogger(QStringLiteral("X")).channels);
    EXPECT_TRUE(wire::channelsFromJson(channels));
    // Inserting under an existing key replaces its value, so the identity list is now too short
    // while the rest of the record stays valid.
    channels.insert(QStringLiteral("identity"), QJsonArray{QStringLiteral("only one")});
    EXPECT_FALSE(wire::channelsFromJson(channels));

    NetworkLogArrays arrays;
    // Includes a negative value and 65535, which must both survive the round trip. The count of 3
    // passed below matches these three readings.
    arrays.channel(1) = {1, -2, 65535};
    NetworkLogArrays back;
    NetworkLogInfo info;
    QJsonObject dump = wire::toJson(arrays, NetworkLogInfo{3, 46000});
    ASSERT_TRUE(wire::dumpFromJson(dump, back, info));
    EXPECT_EQ(back, arrays);
    dump.insert(QStringLiteral("raw"), QJsonArray{QStringLiteral("!!!")});
    EXPECT_FALSE(wire::dumpFromJson(dump, back, info));
}

} // namespace
