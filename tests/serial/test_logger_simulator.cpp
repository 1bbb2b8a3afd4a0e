/*
 * Drives the simulated logger, mostly through a real TagLink, and checks that its replies and
 * state changes follow the rules the program relies on. The fixture identifies the logger first;
 * each test then sends commands and looks both at the reply in tagDataBuffer and at the
 * simulator's own state. Tests of the download header and of the reading words use LoggerSimulator
 * directly, with no link. Many steps depend on the order of commands, because pass-code, mission
 * state and manifest carry over from one command to the next.
 */
#include "serial/byte_arrays.h"
#include "serial/logger_constants.h"
#include "serial/mk2_checks.h"
#include "serial/tag_link.h"
#include "shell/types/app_config.h"
#include "shell/types/tag_setup.h"
#include "support/fake_clock.h"
#include "support/scripted_prompts.h"
#include "support/serial_sim/in_process_logger.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kalvix;
using namespace kalvix::serial;
using kalvix::test::InProcessLogger;
using kalvix::test::SimMission;

namespace {

// The simulated logger as the program meets it: through the link, in virtual time.
class SimFixture {
public:
    // Identifies the logger at once, so that the link has put the real type into the record before
    // a test sends anything: the record starts with type 2, and a type 1 logger turns it into 1.
    // EXPECT is used because the fatal ASSERT macros return from the function and do not compile
    // in a constructor.
    explicit SimFixture(int type) : logger(type), link(&logger.host(), logger.loop())
    {
        logger.host().open();
        link.setRecord(&record);
        link.setConfig(&config);
        link.setLogSink({});
        record.logger_type = 2;
        EXPECT_TRUE(link.Send_Tag_Command(5));
    }

    // Sends a command with a 4-byte little-endian number as payload.
    bool sendNumber(char code, qint32 value)
    {
        // The array must have its four bytes before the call, since Long_To_Bytes writes into an
        // existing field.
        link.payload().Payload = QByteArray(4, '\0');
        Long_To_Bytes(value, 0, link.payload().Payload, false);
        return link.Send_Tag_Command(quint8(code));
    }
    bool sendBlock(char code, const QByteArray& block)
    {
        link.payload().Payload = block;
        return link.Send_Tag_Command(quint8(code));
    }
    QString error() const { return link.transaction().Error_Text; }
    test::LoggerSimulator& sim() { return logger.sim(); }

    test::FakeClock clock;
    test::ScriptedPrompts prompts;
    // Declared before the link, which is built from this logger's host and loop. Members are
    // destroyed in reverse order, so the link also goes before the logger, the record and the
    // configuration it points to.
    InProcessLogger logger;
    TagSetup record;
    App_Config config;
    TagLink link;
};

TEST(LoggerSimulator, PassCodeIsSetByTheFirstStartAndGuardsStopAndStart)
{
    SimFixture f(4);
    ASSERT_TRUE(f.link.Send_Tag_Command('h'));
    EXPECT_EQ(f.link.tagDataBuffer(), QByteArray(1, '\0'));
    ASSERT_TRUE(f.sendBlock('o', f.sim().state().config));
    ASSERT_TRUE(f.sendBlock('n', QByteArray(64, ' ')));
    // The first start stores 12345 as the pass-code. From here the default code is refused, both
    // for the stop and for a later start.
    ASSERT_TRUE(f.sendNumber('X', 12345));
    EXPECT_EQ(f.sim().state().mission, SimMission::Logging);
    ASSERT_TRUE(f.link.Send_Tag_Command('h'));
    EXPECT_EQ(f.link.tagDataBuffer(), QByteArray(1, '\1'));

    // While logging the configuration cannot change.
    EXPECT_FALSE(f.sendBlock('o', f.sim().state().config));
    EXPECT_EQ(f.error(), QStringLiteral("Logger Command Sequence Error"));

    EXPECT_FALSE(f.sendNumber('[', kDefaultPassCode));
    EXPECT_EQ(f.error(), QStringLiteral("PASSCODE Incorrect"));
    EXPECT_EQ(f.sim().state().mission, SimMission::Logging);
    EXPECT_TRUE(f.sendNumber('[', 12345));
    EXPECT_EQ(f.sim().state().mission, SimMission::Stopped);
    // Stopping a stopped logger: the logger says "sequence error", the stop counts as done.
    EXPECT_TRUE(f.sendNumber('[', 12345));

    EXPECT_FALSE(f.sendNumber('X', 999));
    EXPECT_EQ(f.error(), QStringLiteral("PASSCODE Incorrect"));
    // The owner manifest is written once in the logger's life.
    EXPECT_FALSE(f.sendBlock('n', QByteArray(64, 'x')));
    EXPECT_EQ(f.sim().state().ownerManifest, QByteArray(64, ' '));
}

TEST(LoggerSimulator, FirstGenerationIssueSequence)
{
    SimFixture f(1);
    ASSERT_EQ(f.record.logger_type, 1);
    ASSERT_TRUE(f.link.Send_Tag_Command('7'));
    // The low three bits of byte 10 hold the logger's state: 5 before the issue, 6 once 'B' has
    // started it.
    EXPECT_EQ(quint8(f.link.tagDataBuffer()[10]) & 7, 5);
    // Nothing changes before the pass-code has been checked.
    EXPECT_FALSE(f.sendNumber('=', 4711));
    EXPECT_EQ(f.error(), QStringLiteral("Access Denied  (Required Password not Validated)"));
    // '2' checks a pass-code and '=' sets a new one, so the order matters: the same '=' was
    // refused a moment ago and passes after the check.
    ASSERT_TRUE(f.sendNumber('2', kDefaultPassCode));
    ASSERT_TRUE(f.sendNumber('=', 4711));
    QByteArray block = f.sim().state().config;
    // Byte 0 of this block is the interval in minutes: 5 gives the 300 seconds checked below.
    block[0] = char(5);
    ASSERT_TRUE(f.sendBlock('?', block));
    ASSERT_TRUE(f.sendNumber('>', 31));
    ASSERT_TRUE(f.link.Send_Tag_Command('B'));
    ASSERT_TRUE(f.link.Send_Tag_Command('7'));
    EXPECT_EQ(quint8(f.link.tagDataBuffer()[10]) & 7, 6);
    EXPECT_EQ(f.sim().state().intervalSeconds, 300u);
    EXPECT_EQ(f.sim().state().customerTag, 31);

    // A new session must give the new pass-code.
    ASSERT_TRUE(f.link.Send_Tag_Command(5));
    EXPECT_FALSE(f.sendNumber('2', kDefaultPassCode));
    EXPECT_EQ(f.error(), QStringLiteral("PASSCODE Incorrect"));
    ASSERT_TRUE(f.sendNumber('2', 4711));
    ASSERT_TRUE(f.link.Send_Tag_Command('D'));
    EXPECT_EQ(f.sim().state().mission, SimMission::Stopped);
}

TEST(LoggerSimulator, DownloadHeaderDescribesTheLog)
{
    struct Case {
        int type;
        int headerBytes;
    } cases[] = {{1, 5}, {2, 10}, {3, 12}, {5, 12}, {7, 12}, {16, 12}};
    for (const Case& c : cases) {
        test::LoggerSimulator sim(c.type);
        sim.preloadMission(50, 300);
        EXPECT_EQ(sim.readingCount(), 50) << c.type;
        const QByteArray h = sim.downloadHeader();
        ASSERT_EQ(h.size(), c.headerBytes) << c.type;
        const QByteArray samples = sim.sampleBytes();
        EXPECT_EQ(samples.size(), 50 * sim.sampleSize()) << c.type;
        if (c.type == 1) {
            // Type 1 sends this field high byte first and gives 200 for 50 readings; the other
            // types send a count low byte first.
            EXPECT_EQ((quint8(h[1]) << 8) | quint8(h[2]), 200);
            continue;
        }
        const int count = quint8(h[1]) | (quint8(h[2]) << 8);
        // Type 7 reports 100 for 50 readings, twice the number the simulator counts.
        EXPECT_EQ(count, c.type == 7 ? 100 : 50) << c.type;
        if (c.headerBytes == 12) {
            unsigned sum = 0;
            for (char b : samples)
                sum += quint8(b);
            // Byte 10 of the 12-byte header is the sum of the sample bytes modulo 256; the shorter
            // headers have no such byte.
            EXPECT_EQ(quint8(h[10]), quint8(sum & 0xFF)) << c.type;
        }
        for (int i : {0, 4, 5, 6, 7, 8, 9}) {
            if (i < h.size()) {
                EXPECT_EQ(quint8(h[i]), kUnusedHeaderByte) << c.type << " byte " << i;
            }
        }
    }
}

TEST(LoggerSimulator, SecondGenerationWordsDecodeToTheProfile)
{
    test::LoggerSimulator sim(3);
    // The logger stores the reading without its offset: a profile value of -20.0 goes out as
    // -20.5, and the program adds 0.5 back.
    sim.state().calibrationOffset = 0.5f;
    sim.state().profile = [](int i) { return -20.0 + i * 1.25; };
    sim.preloadMission(40, 60);
    const QByteArray samples = sim.sampleBytes();
    for (int i = 0; i < 40; ++i) {
        const qint32 word = quint8(samples[2 * i]) | (quint8(samples[2 * i + 1]) << 8);
        ASSERT_TRUE(Mk2_Reading_Valid(word)) << i;
        // One step of the word is 1/16 degree, so rounding may cost at most half a step, 1/32.
        EXPECT_NEAR(Mk2_Reading_To_DegC(word) + 0.5f, -20.0 + i * 1.25, 1.0 / 32) << i;
    }
    // A reading that was never stored.
    test::LoggerSimulator gap(2);
    EXPECT_FALSE(Mk2_Reading_Valid(quint8(gap.encodeSample(std::nan(""))[0]) | (quint8(gap.encodeSample(std::nan(""))[1]) << 8)));
}

TEST(LoggerSimulator, BlocksAnswerWhatTheLoggerHolds)
{
    SimFixture f(9);
    f.sim().state().clockCounter = 179;
    f.sim().state().batteryVolts = 2.88f;
    ASSERT_TRUE(f.link.Send_Tag_Command('f'));
    EXPECT_EQ(Bytes_To_Long(0, f.link.tagDataBuffer(), false), 179);
    ASSERT_TRUE(f.link.Send_Tag_Command('r'));
    // Byte order differs between blocks of the same logger: the battery voltage comes lowest byte
    // first, the calibration values highest byte first.
    EXPECT_FLOAT_EQ(Bytes_To_Single(0, 3, f.link.tagDataBuffer(), true), 2.88f);
    ASSERT_TRUE(f.link.Send_Tag_Command('x'));
    EXPECT_DOUBLE_EQ(Bytes_To_Date(0, f.link.tagDataBuffer(), true), 45839.0);   // 1 Jul 2025
    ASSERT_TRUE(f.link.Send_Tag_Command('V'));
    EXPECT_TRUE(calibrationChecksumOk(f.link.tagDataBuffer()));
    EXPECT_FLOAT_EQ(Bytes_To_Single(0, 3, f.link.tagDataBuffer(), false), 0.25f);
    ASSERT_TRUE(f.link.Send_Tag_Command('v'));
    EXPECT_FLOAT_EQ(Bytes_To_Single(4, 7, f.link.tagDataBuffer(), false), 6.25f);
    EXPECT_EQ(Bytes_To_Text(8, 12, f.link.tagDataBuffer(), true, true), QStringLiteral("%"));
    ASSERT_TRUE(f.link.Send_Tag_Command('\\'));
    EXPECT_EQ(Bytes_To_Text(0, 11, f.link.tagDataBuffer(), true, true), QStringLiteral("QS-104711"));
    EXPECT_EQ(Bytes_To_Text(24, 31, f.link.tagDataBuffer(), true, true), QStringLiteral("KF1014-3"));

    f.sim().state().corruptCalibrationCheck = true;
    // The command itself still succeeds with a wrong check byte; only calibrationChecksumOk tells
    // that the block is bad.
    ASSERT_TRUE(f.link.Send_Tag_Command('V'));
    EXPECT_FALSE(calibrationChecksumOk(f.link.tagDataBuffer()));
    // A command of another generation is a syntax error.
    EXPECT_FALSE(f.link.Send_Tag_Command('c'));
}

TEST(LoggerSimulator, DelayedStartHoldsReadingsBack)
{
    SimFixture f(6);
    QByteArray block = f.sim().state().config;
    // The block holds interval, start delay and clock as little-endian numbers of four bytes at
    // offsets 0, 4 and 8.
    Long_To_Bytes(120, 0, block, false);     // interval 2 min
    Long_To_Bytes(3600, 4, block, false);    // start delay 1 h
    Long_To_Bytes(qint32(f.sim().now()), 8, block, false);
    ASSERT_TRUE(f.sendBlock('o', block));
    ASSERT_TRUE(f.sendNumber('X', kDefaultPassCode));
    EXPECT_EQ(f.sim().missionNow(), SimMission::Delayed);
    EXPECT_EQ(f.sim().readingCount(), 0);
    // After the delay 1230 seconds remain, which is ten intervals of 120 and 30 seconds over. Ten
    // readings, not eleven, show that the first one falls one interval after the delay ends.
    f.sim().advance(3600 + 10 * 120 + 30);
    EXPECT_EQ(f.sim().missionNow(), SimMission::Logging);
    EXPECT_EQ(f.sim().readingCount(), 10);
    f.link.payload().Payload = QByteArray(32, ' ');
    ASSERT_TRUE(f.link.Send_Tag_Command('Z'));
    EXPECT_EQ(quint8(f.link.tagDataBuffer()[1]), 10);
    // 12 header bytes, ten words of two bytes and one entry of 32 bytes make 64.
    EXPECT_EQ(f.link.Tag_Data_Count(), 12 + 10 * 2 + 32);
}

} // namespace
