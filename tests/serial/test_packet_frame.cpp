/*
 * Checks both directions of the packet format: building the host's packets with their checksum,
 * and finding reply frames in a stream of bytes. The scanner keeps what it has been given between
 * calls, so a frame may arrive in pieces; append adds bytes and next takes out one frame at a
 * time.
 */
#include "serial/packet_frame.h"
#include "support/literal_values.h"

#include <QList>

#include <gtest/gtest.h>

using namespace kalvix::serial;

namespace {

using kalvix::test::bytes;

// One packet to build and its exact bytes: an optional 55 55, then AA, code, counter low byte
// first, data length, data, sum high byte first and 55. Counter 258 therefore appears as 02 01.
struct FrameCase {
    const char* name;
    quint8 code;
    quint16 counter;
    QByteArray data;
    bool preamble;
    QByteArray expected;
};

TEST(PacketFrame, HostPacketsAreFramedWithSumHighByteFirst)
{
    const QByteArray stamp32(32, char(0x10));
    const FrameCase cases[] = {
        // Identity: no preamble, sum = 5.
        {"identity", 5, 0, {}, false, bytes({0xAA, 0x05, 0x00, 0x00, 0x00, 0x00, 0x05, 0x55})},
        // ACK of a second-generation logger: preamble, counter 0.
        {"ack", 1, 0, {}, true, bytes({0x55, 0x55, 0xAA, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x55})},
        // Read command 'm' with counter 0.
        {"read m", 'm', 0, {}, true, bytes({0x55, 0x55, 0xAA, 0x6D, 0x00, 0x00, 0x00, 0x00, 0x6D, 0x55})},
        // A chunk with counter 258 and data: sum = 7 + 2 + 1 + 2 + 0xFF + 0xFE = 0x209.
        {"chunk", 7, 258, bytes({0xFF, 0xFE}), true,
         bytes({0x55, 0x55, 0xAA, 0x07, 0x02, 0x01, 0x02, 0xFF, 0xFE, 0x02, 0x09, 0x55})},
        // The sum wraps modulo 65536 and is sent high byte first: 32 x 0x10 + 'Z' + 32 = 0x27A.
        {"stamp", 'Z', 0, stamp32, true,
         bytes({0x55, 0x55, 0xAA, 0x5A, 0x00, 0x00, 0x20}) + stamp32 + bytes({0x02, 0x7A, 0x55})},
    };
    for (const FrameCase& c : cases)
        EXPECT_EQ(buildHostPacket(c.code, c.counter, c.data, c.preamble).toHex(' ').toStdString(), c.expected.toHex(' ').toStdString()) << c.name;
}

TEST(PacketFrame, ChecksumCountsCounterBytesAndLengthAndWraps)
{
    EXPECT_EQ(frameChecksum(0, 0, {}), 0);
    EXPECT_EQ(frameChecksum(7, 0xFFFF, {}), 7 + 0xFF + 0xFF);
    const QByteArray full(32, char(0xFF));
    // Code and counter bytes add 765, the length 32 and the data 8160, together 8957.
    EXPECT_EQ(frameChecksum(0xFF, 0xFFFF, full), (0xFF * 3 + 32 + 32 * 0xFF) & 0xFFFF);
}

TEST(PacketFrame, DataBeyondThirtyTwoBytesIsLeftOut)
{
    const QByteArray forty(40, 'x');
    const QByteArray p = buildHostPacket(7, 1, forty, false);
    EXPECT_EQ(p.size(), 32 + kFrameOverhead);
    // Without the preamble the length byte is at index 4; it must give the 32 bytes sent, not the
    // 40 offered.
    EXPECT_EQ(quint8(p[4]), 32);
}

TEST(ReplyScanner, FindsFramesBehindNoiseAndPreambleAndAcrossReads)
{
    const QByteArray frame = buildReplyFrame(ReplyData, 1, "abc");
    struct Case {
        const char* name;
        QList<QByteArray> reads;
        int frames;
    } cases[] = {
        {"plain", {frame}, 1},
        {"preamble", {bytes({0x55, 0x55}) + frame}, 1},
        {"noise", {bytes({0x00, 0x13, 0x55, 0x7F}) + frame}, 1},
        {"split in three", {frame.left(2), frame.mid(2, 4), frame.mid(6)}, 1},
        {"two in one read", {frame + buildReplyFrame(ReplyDone, 0, {})}, 2},
        {"bad end byte then good", {frame.left(frame.size() - 1) + bytes({0x5A}) + frame}, 1},
    };
    for (const Case& c : cases) {
        ReplyScanner s;
        int found = 0;
        for (const QByteArray& r : c.reads) {
            s.append(r);
            // One read can complete more than one frame, so next is called until it has nothing
            // left.
            while (auto f = s.next()) {
                ++found;
                EXPECT_TRUE(f->checksumOk()) << c.name;
            }
        }
        EXPECT_EQ(found, c.frames) << c.name;
    }
}

TEST(ReplyScanner, ReportsBadChecksumAndKeepsIncompleteFrames)
{
    QByteArray frame = buildReplyFrame(ReplyData, 3, "xyz");
    // Flips one bit in the low byte of the sum and leaves the end byte intact. The scanner thus
    // still delivers the frame, and the caller must ask checksumOk.
    frame[frame.size() - 2] = char(quint8(frame[frame.size() - 2]) ^ 1);
    ReplyScanner s;
    s.append(frame.left(5));
    // Five bytes are not yet a frame; they must stay in the scanner for the rest to complete them.
    EXPECT_FALSE(s.next().has_value());
    s.append(frame.mid(5));
    auto f = s.next();
    ASSERT_TRUE(f.has_value());
    EXPECT_FALSE(f->checksumOk());
    EXPECT_EQ(f->counter, 3);
    EXPECT_EQ(f->data, QByteArray("xyz"));
    EXPECT_TRUE(s.pending().isEmpty());
}

} // namespace
