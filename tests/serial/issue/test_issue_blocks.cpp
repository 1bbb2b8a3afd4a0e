// The blocks an issue writes, built from the request (settings, alarms in both scales), and
// the progress bar's completion.
#include "serial/blocks/block_bytes.h"
#include "serial/blocks/config_blocks.h"
#include "serial/issue/config_block_builder.h"
#include "serial/issue/serial_issue.h"
#include "shell/types/tag_setup.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kalvix;
using namespace kalvix::serial;

TEST(ConfigBlockBuilder, Block480Fields)
{
    const QDateTime now(QDate(2026, 12, 14), QTime(10, 0, 0));
    IssueRequest r;
    r.sampleRateText = QStringLiteral("Disabled");
    r.delayedStart = now.addSecs(30);
    r.highAlarmDelay = 0;           // "Not Set": the level is written as 0
    r.highAlarmLevel = 40;
    r.lowAlarmDelay = 2;
    r.lowAlarmLevel = 32;           // Fahrenheit
    const QByteArray b3 = *buildConfigBlock480(r, 3, true, now);
    EXPECT_EQ(blockbytes::u32(b3, 0, false), 86400u);
    EXPECT_EQ(blockbytes::u32(b3, 4, false), 60u);
    EXPECT_EQ(blockbytes::f32(b3, 12, false), 0.0f);
    EXPECT_FLOAT_EQ(blockbytes::f32(b3, 16, false), 0.0f);
    EXPECT_EQ(quint8(b3[21]), 2);
    EXPECT_EQ(quint8(b3[26]), 0);
    EXPECT_EQ(quint8(b3[27]), 0);
    EXPECT_EQ(quint8(b3[28]), 0);
    EXPECT_EQ(quint8(b3[29]), 250);
    // Process loggers keep the level as typed.
    const QByteArray b9 = *buildConfigBlock480(r, 9, true, now);
    EXPECT_FLOAT_EQ(blockbytes::f32(b9, 16, false), 32.0f);
    // No delayed start writes 0; a text without an interval builds nothing.
    r.delayedStart.reset();
    r.sampleRateText = QStringLiteral("10 Minutes *600");
    EXPECT_EQ(blockbytes::u32(*buildConfigBlock480(r, 4, false, now), 4, false), 0u);
    r.sampleRateText = QStringLiteral("10 Minutes");
    EXPECT_FALSE(buildConfigBlock480(r, 4, false, now).has_value());
    EXPECT_EQ(buildOwnerManifestBlock(QStringLiteral("  Kestraven  ")), QByteArray("Kestraven").leftJustified(64, ' '));
}

TEST(ConfigBlockBuilder, Block81Alarms)
{
    const QDateTime now(QDate(2026, 12, 14), QTime(10, 0, 0));
    IssueRequest r;
    r.sampleRateIndex = -1;
    Block81Result none = buildConfigBlock81(r, 2, false, now);
    ASSERT_EQ(none.block.size(), 81);
    EXPECT_EQ(quint8(none.block[0]), 15);
    EXPECT_EQ(quint8(none.block[80]), 0x80);
    EXPECT_EQ(none.block.mid(72, 8), QByteArray(8, '\0'));
    r.highAlarmDelay = 3;
    r.highAlarmLevel = 21.5;
    r.lowAlarmLevel = -10.25;
    Block81Result set = buildConfigBlock81(r, 2, false, now);
    EXPECT_EQ(quint8(set.block[72]), 128);
    EXPECT_EQ(quint8(set.block[73]), 21);
    EXPECT_EQ(quint8(set.block[74]), 3);
    EXPECT_EQ(quint8(set.block[76]), 192);
    EXPECT_EQ(quint8(set.block[77]), 246);
    EXPECT_EQ(quint8(set.block[80]), 0x81);
}

TEST(IssueBlocks, EveryWholeFahrenheitLevelOfTypes1And2)
{
    // Expected bytes by integer arithmetic: the level in 1/256 °C steps is
    // 256 x 5 x (F - 32) / 9 rounded to nearest (a tie is impossible with 9 odd); the
    // integer byte is the whole degrees toward zero, the fraction byte the remaining steps
    // with a negative remainder kept as 256 plus it.
    const QDateTime now(QDate(2026, 12, 14), QTime(10, 0, 0));
    int refused = 0;
    for (int f = -22; f <= 158; ++f) {
        const int num = 1280 * (f - 32);
        const int q = num / 9, rem = num % 9;     // both truncated toward zero
        const int steps = q + (2 * std::abs(rem) > 9 ? (num < 0 ? -1 : 1) : 0);
        const int whole = steps / 256, fracSteps = steps % 256;
        const bool storable = !(whole == 0 && fracSteps < 0);
        IssueRequest r;
        r.highAlarmDelay = r.lowAlarmDelay = 2;
        r.highAlarmLevel = f;
        r.lowAlarmLevel = -22;                    // -30 °C: bytes 0, 226
        for (int type : {1, 2}) {
            const Block81Result b = buildConfigBlock81(r, type, true, now);
            if (!storable) {
                EXPECT_TRUE(b.block.isEmpty()) << f;
                EXPECT_FALSE(b.error.isEmpty()) << f;
                continue;
            }
            ASSERT_EQ(b.block.size(), 81) << f;
            EXPECT_EQ(quint8(b.block[72]), fracSteps & 0xFF) << f << " type " << type;
            EXPECT_EQ(quint8(b.block[73]), whole & 0xFF) << f << " type " << type;
            EXPECT_EQ(quint8(b.block[76]), 0) << f;
            EXPECT_EQ(quint8(b.block[77]), 226) << f;
            TagSetup read;
            ASSERT_TRUE(decodeConfigBlock81(b.block, read));
            EXPECT_NEAR(read.Alarm_Max_Temperature, (f - 32) * 5.0 / 9.0, 1.0 / 512 + 0.005) << f;
        }
        refused += storable ? 0 : 1;
    }
    EXPECT_EQ(refused, 1);   // 31 °F, -0.56 °C, is the only whole °F level the block can't hold
    IssueRequest r;
    r.highAlarmDelay = 1;
    r.highAlarmLevel = 71;
    r.lowAlarmLevel = 30;
    const Block81Result b = buildConfigBlock81(r, 1, true, now);
    EXPECT_EQ(quint8(b.block[72]), 171);
    EXPECT_EQ(quint8(b.block[73]), 21);
    EXPECT_EQ(quint8(b.block[76]), 228);  // 30 °F = -1.111 °C: -284 steps = -1 and -28
    EXPECT_EQ(quint8(b.block[77]), 255);
}

TEST(IssueProgress, CompletingTheBar)
{
    test::FakeClock clock;
    RecordingIssueProgress p;
    p.setProgressValue(100);
    completeProgress(p);
    EXPECT_EQ(clock.elapsedMs(), 0);
    p.setProgressValue(0);
    completeProgress(p);
    EXPECT_EQ(p.progressValue(), 100);
    EXPECT_EQ(clock.elapsedMs(), 200);   // 100 steps of 2 ms
    p.setProgressValue(97.99);
    advanceProgress(p, 2);
    EXPECT_EQ(p.progressValue(), 97.99);
}
