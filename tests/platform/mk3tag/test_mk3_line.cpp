/*
 * Works upward from plain functions to a whole device: record images, frames cut out of a byte
 * line, result texts and raw temperatures come first, then a SerialMk3Tag talks to an in-process
 * simulated tag. The fixture tests open the port before any call, steer the simulator through its
 * model and compare the returned data with that model's own state. Faults are set on the model
 * between calls, so the order of the steps matters.
 */
#include "platform/mk3tag/mk3_frames.h"
#include "platform/mk3tag/mk3_records.h"
#include "support/fake_clock.h"
#include "support/mk3_sim/in_process_mk3_tag.h"

#include <gtest/gtest.h>

namespace kalvix::mk3tag {
namespace {

TEST(Mk3Records, ImagesKeepTheFieldsAtTheirOffsets)
{
    // The two floats fill bytes 0 to 7, which puts 4 and 255 at offsets 8 and 9.
    ConfigRecord c{21.5f, -3.25f, 4, 255, 12000, 987654321, 3600, 600};
    const QByteArray b = toBytes(c);
    ASSERT_EQ(b.size(), 28);
    EXPECT_EQ(quint8(b[8]), 4);
    // QByteArray yields plain char, so without the cast 255 would compare as -1 where char is
    // signed.
    EXPECT_EQ(quint8(b[9]), 255);
    EXPECT_EQ(getI32(b, 20), 3600);
    ConfigRecord back;
    ASSERT_TRUE(fromBytes(b, back));
    EXPECT_EQ(back, c);

    // The image is not a packed copy of the six fields: the first lies at offset 18, 3000 at 40
    // and 9 at 56, within 64 bytes.
    LogStatusRecord s{1, 42, 3000, 7, 0x1234, 9};
    const QByteArray sb = toBytes(s);
    ASSERT_EQ(sb.size(), 64);
    EXPECT_EQ(getI16(sb, 18), 1);
    EXPECT_EQ(getI32(sb, 40), 3000);
    EXPECT_EQ(quint8(sb[56]), 9);
    LogStatusRecord sback;
    ASSERT_TRUE(fromBytes(sb, sback));
    EXPECT_EQ(sback, s);

    FactoryRecord f{461456, 45717.5, 0, 1};
    FactoryRecord fback;
    ASSERT_TRUE(fromBytes(toBytes(f), fback));
    EXPECT_EQ(fback, f);
    StartRecord st{46000.25, 600, 30.5f, -10.0f, 1, 0};
    StartRecord stback;
    ASSERT_TRUE(fromBytes(toBytes(st), stback));
    EXPECT_EQ(stback, st);
    // A short image is refused and leaves the record alone.
    EXPECT_FALSE(fromBytes(b.left(27), back));
    EXPECT_EQ(back, c);
}

TEST(Mk3Frames, TakesFramesOutOfNoiseAndDropsCorruptOnes)
{
    // The explicit length 2 keeps the zero byte, which would otherwise end the string and leave no
    // noise in front of the frame.
    QByteArray line = QByteArray("\x00\x13", 2) + encodeAnswer(0x05, 0, QByteArray(12, '\x01'));
    QByteArray bad = encodeAnswer(0x06, 0, "abc");
    // Flipping one bit keeps the length right, so the frame is complete yet must be judged Corrupt
    // rather than Incomplete.
    bad[bad.size() - 1] = char(bad[bad.size() - 1] ^ 1);
    line += bad + encodeAnswer(0x07, PasscodeIncorrect);

    Frame f;
    ASSERT_EQ(takeFrame(line, kAnswerLead, f), TakeStatus::Taken);
    EXPECT_EQ(f.command, 0x05);
    // The 12 data bytes follow a 4-byte result code, hence 16.
    EXPECT_EQ(f.payload.size(), 16);
    // A corrupt frame has to be removed from the line as well, or the next call would meet it
    // again and never reach 0x07.
    EXPECT_EQ(takeFrame(line, kAnswerLead, f), TakeStatus::Corrupt);
    ASSERT_EQ(takeFrame(line, kAnswerLead, f), TakeStatus::Taken);
    EXPECT_EQ(f.command, 0x07);
    EXPECT_EQ(getI32(f.payload, 0), PasscodeIncorrect);
    EXPECT_TRUE(line.isEmpty());

    // Ten bytes cannot hold a request with a 28-byte payload, so the reader must wait for more
    // instead of reporting damage.
    QByteArray half = encodeRequest(Command::SetConfig, QByteArray(28, '\x02')).left(10);
    EXPECT_EQ(takeFrame(half, kRequestLead, f), TakeStatus::Incomplete);
}

TEST(Mk3Frames, ResultTextsCoverEveryCode)
{
    // Codes outside the known set, such as 8 and -1, share one text that differs from the one for
    // 255.
    const QList<QPair<qint32, QString>> table{
        {0, ""}, {1, "Syntax Error"}, {2, "Passcode Incorrect"}, {3, "Access Denied"}, {4, "Command Sequence Error"},
        {5, "Parameter Error"}, {6, "Bad Calibration"}, {7, "Incorrect Logger Type"}, {251, "No readings Taken"},
        {252, "Unsupported Command Error"}, {253, "Bad Factory Password ActiveX"}, {254, "No comms from Tag"},
        {255, "Unspecified Error"}, {8, "Unknown Error"}, {-1, "Unknown Error"}};
    for (const auto& [code, text] : table)
        EXPECT_EQ(resultText(code), text) << code;
}

TEST(Mk3Frames, RawSamplesMatchTheDataFileScale)
{
    // Zero counts is -50 degrees and 28000 is 20, so a degree is 400 counts: (20 + 50) * 400 =
    // 28000. Values outside 16 bits are clamped, as 500 degrees would need 220000.
    EXPECT_FLOAT_EQ(rawToTemperature(0), -50.0f);
    EXPECT_FLOAT_EQ(rawToTemperature(28000), 20.0f);
    EXPECT_EQ(temperatureToRaw(20.0), 28000);
    EXPECT_EQ(temperatureToRaw(-80.0), 0);
    EXPECT_EQ(temperatureToRaw(500.0), 65535);
}

class SerialMk3TagTest : public ::testing::Test {
protected:
    // Declared ahead of the simulator, so it is constructed first and still exists while the
    // simulator is destroyed.
    test::FakeClock clock;
    test::InProcessMk3Tag sim{21};
};

TEST_F(SerialMk3TagTest, CallsCrossTheLineAndGarbledAnswersAreAskedAgain)
{
    SerialMk3Tag& tag = sim.tag();
    ASSERT_TRUE(tag.openPort());
    QList<bool> lines;
    tag.lineStateChanged = [&](bool high) { lines.append(high); };
    tag.setLinePower(true);
    EXPECT_TRUE(sim.host().requestToSend());

    QByteArray identity;
    EXPECT_EQ(tag.getIdentity(identity), Ok);
    EXPECT_EQ(identity, QByteArray(kIdentityQM461T));

    // A single damaged answer stays hidden from the caller, because the request is repeated.
    sim.model().faults().corruptAnswers = 1;
    FactoryRecord f;
    EXPECT_EQ(tag.getFactoryRecord(f), Ok);
    EXPECT_EQ(f.Serial_Number, sim.model().state().factory.Serial_Number);

    // Two garbled answers in a row: the call fails rather than take a damaged record.
    sim.model().faults().corruptAnswers = 2;
    EXPECT_EQ(tag.getFactoryRecord(f), NoComms);

    sim.model().faults().silent = true;
    SystemStateRecord s;
    EXPECT_EQ(tag.getSystemState(s), NoComms);

    tag.closePort();
    EXPECT_FALSE(tag.linePower());
    // The first entry comes from setLinePower, the second from closePort, which drops a raised
    // line and reports it.
    EXPECT_EQ(lines, (QList<bool>{true, false}));
    EXPECT_EQ(tag.getSystemState(s), NoComms);
}

TEST_F(SerialMk3TagTest, ReadLogReportsProgressBlockByBlock)
{
    sim.model().preloadMission(1200, 60);
    SerialMk3Tag& tag = sim.tag();
    ASSERT_TRUE(tag.openPort());
    QList<ReadProgress> events;
    tag.readProgress = [&](const ReadProgress& p) { events.append(p); };
    LogReadout log;
    ASSERT_EQ(tag.readLog(QStringLiteral("Acme Labs"), log), Ok);
    ASSERT_EQ(log.samples.size(), 1200);
    EXPECT_EQ(log.samples[7], sim.model().rawSample(7));
    // The interval is kept in days; 86400.0 forces a floating-point division, where integers would
    // give 0.
    EXPECT_DOUBLE_EQ(log.intervalDays, 60 / 86400.0);
    ASSERT_EQ(events.size(), 4);   // before the first block, then 512, 1024, 1200
    EXPECT_EQ(events[0].current, 0);
    EXPECT_EQ(events[1].current, 512);
    EXPECT_EQ(events.last().current, 1200);
    EXPECT_FLOAT_EQ(events.last().value, 100.0f);
    EXPECT_EQ(sim.model().state().readerLog.last().name, QStringLiteral("Acme Labs"));
}

} // namespace
} // namespace kalvix::mk3tag
