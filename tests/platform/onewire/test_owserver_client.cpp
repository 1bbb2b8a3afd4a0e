/*
 * Drives the owserver client, and the logger built on it, against a fake server whose answers and
 * properties each test chooses. The client tests switch the kind of answer and check the error
 * text, the time taken and whether the server counts as having answered. The logger tests set up
 * the adapter and select the device first, then stop the mission, write settings, start and read
 * back through the same server. A fake has to exist before its client, which takes the address at
 * construction.
 */
#include "support/owserver_sim/fake_owserver.h"

#include "platform/onewire/owfs_logger.h"
#include "platform/onewire/owserver_client.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace kalvix::onewire {
namespace {

using namespace std::chrono_literals;
using test::FakeOwserver;

// Short enough for the suite, long enough for a loaded machine to answer a good request.
constexpr auto kDeadline = 400ms;
// How far past its deadline a call may end on a loaded 2-core machine under the sanitizers.
constexpr qint64 kSlackMs = 1500;

// Gives "/<device>/<property>" for the default fake's device; a property may itself contain a
// slash, as "mission/delay" does.
QString devicePath(const char* property)
{
    return QLatin1Char('/') + FakeOwserver::device() + QLatin1Char('/') + QLatin1String(property);
}

TEST(OwserverClient, ReadsListsWritesAndAsksPresence)
{
    FakeOwserver server;
    OwserverClient client(server.address(), kDeadline);
    EXPECT_EQ(client.read(devicePath("type")), QByteArray("DS1921"));
    const std::optional<QStringList> all = client.dirAll(QStringLiteral("/"));
    ASSERT_TRUE(all);
    EXPECT_TRUE(all->contains(QLatin1Char('/') + FakeOwserver::device()));
    EXPECT_TRUE(all->contains(QStringLiteral("/bus.0")));
    // Both ways of listing must give the same entries in the same order.
    EXPECT_EQ(client.dir(QStringLiteral("/")), all);
    EXPECT_TRUE(client.write(devicePath("mission/delay"), "15"));
    // The value is looked up in the fake itself, so this proves the write arrived rather than that
    // the client remembers it.
    EXPECT_EQ(server.property(QStringLiteral("mission/delay")).trimmed(), QByteArray("15"));
    EXPECT_EQ(client.present(QLatin1Char('/') + FakeOwserver::device()), true);
    EXPECT_EQ(client.present(QStringLiteral("/10.000000000000")), false);
    // A path owserver does not know is its answer, not a broken connection.
    EXPECT_FALSE(client.read(devicePath("nothing")));
    EXPECT_TRUE(client.answered());
    EXPECT_FALSE(client.error().isEmpty());
}

// Tries each bad answer on a read and on a listing. The deadline has to cover the whole call: in
// the flood and the drip bytes keep arriving, so a timeout restarted by each arrival would not end
// them.
TEST(OwserverClient, EveryHostileAnswerEndsWithinTheDeadlineAsAnError)
{
    struct Case {
        const char* name;
        FakeOwserver::Answer answer;
        const char* error;   // part of the message
    };
    const Case cases[] = {
        {"11,000 bytes over a 10,000-byte limit", FakeOwserver::Answer::Oversized, "above the limit of 10000 bytes"},
        {"1 GB announced", FakeOwserver::Answer::HugeAnnouncement, "above the limit"},
        {"header cut short", FakeOwserver::Answer::TruncatedHeader, "broke off"},
        {"payload cut short", FakeOwserver::Answer::TruncatedPayload, "broke off"},
        {"keep-alive flood", FakeOwserver::Answer::KeepAliveFlood, "no complete answer within 400 ms"},
        {"one byte a second", FakeOwserver::Answer::Drip, "no complete answer within 400 ms"},
        {"silent", FakeOwserver::Answer::Silent, "no complete answer within 400 ms"},
    };
    FakeOwserver server;
    OwserverLimits limits;
    // Set just below the 11,000 bytes of the oversized answer, so that case fails on the limit and
    // not on time.
    limits.maxAnswer = 10000;
    OwserverClient client(server.address(), kDeadline, limits);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.setAnswer(c.answer);
        // Both calls use one client, so the second also shows that a failed call leaves the client
        // usable for the next request, which then fails for its own reason.
        for (int call = 0; call < 2; ++call) {
            QElapsedTimer t;
            t.start();
            const bool ok = call == 0 ? client.read(devicePath("temperature")).has_value()
                                      : client.dirAll(QStringLiteral("/")).has_value();
            // The bound is 400 + 1500 = 1900 ms.
            EXPECT_LT(t.elapsed(), qint64(kDeadline.count()) + kSlackMs);
            EXPECT_FALSE(ok);
            EXPECT_TRUE(client.error().contains(QLatin1String(c.error))) << client.error().toStdString();
            // Here nothing usable came back, unlike an unknown path, where owserver's refusal
            // counts as an answer.
            EXPECT_FALSE(client.answered());
        }
    }
    // A listing without end stops at the entry limit.
    server.setAnswer(FakeOwserver::Answer::EndlessListing);
    limits.maxEntries = 100;
    // The limits are handed over at construction, so the changed entry limit needs a new client.
    OwserverClient lister(server.address(), kDeadline, limits);
    EXPECT_FALSE(lister.dir(QStringLiteral("/")));
    EXPECT_TRUE(lister.error().contains(QLatin1String("more than 100 entries"))) << lister.error().toStdString();

    // Within the limit an answer of that size is simply read.
    server.setAnswer(FakeOwserver::Answer::Oversized);
    // Built without limits of its own, this client takes the defaults, which admit 11,000 bytes.
    OwserverClient roomy(server.address(), kDeadline);
    // The empty fallback turns a failed read into a size of 0, a plain test failure instead of
    // access to an empty optional.
    EXPECT_EQ(roomy.read(devicePath("temperature")).value_or(QByteArray()).size(), 11000);
}

TEST(OwserverClient, NoServerIsAnErrorAtOnce)
{
    std::optional<quint16> port;
    {
        // The inner scope ends the fake before the client is made, leaving a port number on which
        // its server no longer listens.
        FakeOwserver gone;
        port = quint16(gone.address().section(QLatin1Char(':'), 1).toUInt());
    }
    OwserverClient client(QStringLiteral("127.0.0.1:%1").arg(*port), kDeadline);
    EXPECT_FALSE(client.read(QStringLiteral("/")));
    EXPECT_TRUE(client.error().contains(QLatin1String("not reachable")));
}

// A failed call says what kind of failure it was: owserver offers no such property for the
// button's family (the DS1923's sample count and log through OWFS 3.2), the button did not
// answer for one it does offer, or owserver itself did not answer.
TEST(OwfsFailures, SayWhetherOwserverOffersItOrNobodyAnswered)
{
    FakeOwserver ds1923(FakeOwserver::Chip::DS1923);
    OwfsLogger logger(ds1923.address(), kDeadline);
    ASSERT_EQ(logger.setUpAdapter(), setup::Ready);
    logger.selectDevice();
    ASSERT_EQ(logger.selectedDevice(), ds1923.heldDevice());
    EXPECT_EQ(logger.serialNumber(), ds1923.romId());
    EXPECT_EQ(logger.familyCode(), 9);
    // The state is still returned, but marked incomplete because the sample count could not be
    // had; the error names the property.
    const MissionState m = logger.missionState();
    EXPECT_FALSE(m.complete);
    EXPECT_EQ(logger.lastFailure(), CallFailure::NotOffered);
    EXPECT_TRUE(logger.lastError().contains(QLatin1String("mission/samples"))) << logger.lastError().toStdString();
    EXPECT_EQ(logger.readHumidityLog().count, kLogReadFailed);
    EXPECT_EQ(logger.lastFailure(), CallFailure::NotOffered);
    EXPECT_EQ(logger.canDo(IssueStep::ClearMemory, 9), false);
    // Asking what can be done also sets the failure kind, so lastFailure must be read before the
    // next call on the logger.
    EXPECT_EQ(logger.lastFailure(), CallFailure::NotOffered);
    EXPECT_EQ(logger.canDo(IssueStep::WritePage, 9, 4), true);

    // A property owserver describes, which the button gives nothing for.
    FakeOwserver ds1921;
    OwfsLogger other(ds1921.address(), kDeadline);
    ASSERT_EQ(other.setUpAdapter(), setup::Ready);
    other.selectDevice();
    // The path is offered, so the failure must not be NotOffered even though no value comes back.
    EXPECT_FALSE(other.read(devicePath("mission/clear")));
    EXPECT_EQ(other.lastFailure(), CallFailure::NoAnswer);
    // An answer broken off by owserver falls into the same kind as a silent button: both are
    // NoAnswer.
    ds1921.setAnswer(FakeOwserver::Answer::TruncatedHeader);
    EXPECT_FALSE(other.read(devicePath("type")));
    EXPECT_EQ(other.lastFailure(), CallFailure::NoAnswer);
}

// Numbers may be padded with spaces but must fill the rest of the text, so "12abc" is refused.
// 1e300 is finite and fails on the upper bound, -1 on the lower bound of 0.
TEST(OwserverNumber, OnlyFiniteNumbersInRange)
{
    struct Case { const char* text; std::optional<double> value; };
    const Case cases[] = {
        {"      21.5", 21.5}, {"0", 0.0}, {" 8192 ", 8192.0}, {"1e300", std::nullopt}, {"nan", std::nullopt},
        {"-inf", std::nullopt}, {"inf", std::nullopt}, {"99999999999999999999", std::nullopt}, {"", std::nullopt},
        {"12abc", std::nullopt}, {"-1", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QString why;
        EXPECT_EQ(owserverNumber(QByteArrayView(c.text), 0, 2147483647.0, &why), c.value);
        // The reason is filled exactly when there is no value; it is declared inside the loop so
        // that no earlier text can pass for this case's.
        EXPECT_EQ(why.isEmpty(), c.value.has_value());
    }
}

// Gives each test its own server and a logger that has already selected the button.
class OwfsOnFakeServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests can
        // rely on a selected device.
        ASSERT_EQ(logger.setUpAdapter(), setup::Ready);
        logger.selectDevice();
        ASSERT_EQ(logger.selectedDevice(), FakeOwserver::device());
    }
    // Must stay above the logger, whose initializer asks it for its address; members are
    // initialized in order of declaration.
    FakeOwserver server;
    OwfsLogger logger{server.address(), kDeadline};
};

TEST_F(OwfsOnFakeServer, GarbageNumbersAreNoValueWithAMessage)
{
    for (const char* garbage : {"1e300", "nan", "-inf", "99999999999999999999"}) {
        SCOPED_TRACE(garbage);
        server.setProperty(QStringLiteral("mission/samples"), garbage);
        server.setProperty(QStringLiteral("temperature"), garbage);
        // One good number stands beside the bad one. The whole log must fail, not shrink to the
        // single sample 20.5.
        server.setProperty(QStringLiteral("log/temperature.ALL"), QByteArray("20.5,") + garbage);
        server.setProperty(QStringLiteral("mission/frequency"), garbage);
        const MissionState m = logger.missionState();
        EXPECT_FALSE(m.complete);
        EXPECT_EQ(m.missionSampleCount, 0);
        // Must directly precede the check of lastError, which is about this call's failure.
        EXPECT_FALSE(logger.liveTemperature());
        EXPECT_TRUE(logger.lastError().contains(QLatin1String("no value"))) << logger.lastError().toStdString();
        // An unreadable frequency leaves the rate at 0, not at a number derived from garbage.
        EXPECT_EQ(logger.missionSettings().sampleRateSeconds, 0);
        EXPECT_EQ(logger.readBasicLog(QString()).count, kBasicLogReadFailed);
    }
}

// Follows a mission through its full order: stop, clear, settings, start. The settings are then
// read back and compared with those given.
TEST_F(OwfsOnFakeServer, AMissionIsProgrammedStartedAndReadBack)
{
    for (IssueStep step : {IssueStep::StopMission, IssueStep::ClearMemory, IssueStep::MissionSettings,
                           IssueStep::StartMission})
        EXPECT_EQ(logger.canDo(step, 0), true);
    EXPECT_EQ(logger.canDo(IssueStep::WritePage, 0, 4), true);
    EXPECT_EQ(logger.canDo(IssueStep::UserCalibration, 0), false);
    // The fake holds no DS1922/DS1923 properties, as OWFS has no mission start for them.
    EXPECT_EQ(logger.canDo(IssueStep::StartMission, 1), false);

    ASSERT_TRUE(logger.stopMission());
    ASSERT_TRUE(logger.clearMemory());
    EXPECT_FALSE(logger.missionState().running);
    MissionSettings s;
    s.sampleRateSeconds = 300;
    s.startDelayMinutes = 90;
    s.rolloverEnabled = true;
    s.temperatureAlarmsEnabled = true;
    // Both alarm levels are whole half degrees, so the button holds them unrounded and the
    // read-back can be compared for equality.
    s.temperatureAlarmLow = -5.5f;
    s.temperatureAlarmHigh = 28.0f;
    ASSERT_TRUE(logger.setMissionSettings(s)) << logger.lastError().toStdString();
    ASSERT_TRUE(logger.startMission()) << logger.lastError().toStdString();

    EXPECT_TRUE(logger.missionState().running);
    const MissionSettings back = logger.missionSettings();
    EXPECT_EQ(back.sampleRateSeconds, 300);
    EXPECT_EQ(back.startDelayMinutes, 90);
    EXPECT_TRUE(back.rolloverEnabled);
    EXPECT_EQ(back.temperatureAlarmLow, -5.5f);
    EXPECT_EQ(back.temperatureAlarmHigh, 28.0f);
    EXPECT_TRUE(back.temperatureAlarmsEnabled);
}

// What the issue dialog is told a DS1921 will hold is what it holds once issued, also when the
// dialog asks after its read closed the session; a level beyond the DS1921's range, or a bus
// without the button, tells nothing.
TEST_F(OwfsOnFakeServer, TheLevelsItSaysTheButtonHoldsAreTheOnesItIsGiven)
{
    // SetUp left a session open; closing it makes the questions below start from the state after
    // the dialog's read.
    logger.closeSession();
    const struct {
        // The ends -40 and 85 are included. 85.2 would round to 85.0, yet it is refused because
        // the level as typed lies outside.
        double typed;
        std::optional<float> held;
    } cases[] = {{28.25, 28.5f}, {-2.75, -3.0f}, {28.2, 28.0f}, {-40, -40.0f}, {85, 85.0f}, {85.2, std::nullopt},
                 {-40.25, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(logger.storableAlarmValue(c.typed), c.held);
    }
    ASSERT_TRUE(logger.stopMission());
    MissionSettings s;
    s.sampleRateSeconds = 600;
    // Both levels are ties, where rounding matters most, and float holds them exactly, so the
    // double asked about below is the same number.
    s.temperatureAlarmLow = -2.75f;
    s.temperatureAlarmHigh = 28.25f;
    ASSERT_TRUE(logger.setMissionSettings(s)) << logger.lastError().toStdString();
    const MissionSettings back = logger.missionSettings();
    // Compares what was stored with what was promised: -3.0 here and 28.5 for the high level.
    EXPECT_EQ(back.temperatureAlarmLow, logger.storableAlarmValue(-2.75));
    EXPECT_EQ(back.temperatureAlarmHigh, logger.storableAlarmValue(28.25));

    // The level is within a DS1921's range, but with no button reached there is no family to judge
    // it by.
    OwfsLogger nobody(QStringLiteral("127.0.0.1:1"), kDeadline);
    EXPECT_EQ(nobody.storableAlarmValue(28.25), std::nullopt);
}

// Each pass has a fresh fake that ignores writes to one property, so the other settings succeed
// and the error must name that one.
TEST_F(OwfsOnFakeServer, ASettingThatDoesNotReadBackFailsBeforeTheStart)
{
    for (const char* property : {"mission/delay", "overtemp/temperature", "mission/rollover"}) {
        SCOPED_TRACE(property);
        FakeOwserver other;
        other.ignoreWrites(QLatin1String(property));
        OwfsLogger l(other.address(), kDeadline);
        ASSERT_EQ(l.setUpAdapter(), setup::Ready);
        l.selectDevice();
        // The mission has to be stopped first, so that a running value of 0 at the end means
        // nothing started it.
        ASSERT_TRUE(l.stopMission());
        MissionSettings s;
        s.sampleRateSeconds = 600;
        // An ignored write shows only if the value asked for differs from the one already held;
        // keep the delay, rollover and high alarm different from the fake's starting values.
        s.startDelayMinutes = 7;
        s.rolloverEnabled = true;
        s.temperatureAlarmHigh = 40;
        s.temperatureAlarmLow = 1;
        EXPECT_FALSE(l.setMissionSettings(s));
        EXPECT_TRUE(l.lastError().contains(QLatin1String(property))) << l.lastError().toStdString();
        // Without settings taken there is no start.
        EXPECT_FALSE(l.startMission());
        // Read from the fake and not through the logger, so it shows that no start reached the
        // server.
        EXPECT_EQ(other.property(QStringLiteral("mission/running")).trimmed(), QByteArray("0"));
    }
}

} // namespace
} // namespace kalvix::onewire
