/*
 * Checks the rules for second-generation data: which reading words count as valid, how a word
 * becomes degrees, and when a calibration block is accepted. The functions need no logger, so
 * fixed words and blocks suffice.
 */
#include "serial/logger_constants.h"
#include "serial/mk2_checks.h"

#include <gtest/gtest.h>

using namespace kalvix;

namespace {

TEST(Mk2Checks, ReadingWordParityAndNoReadingBit)
{
    struct Case {
        qint32 word;
        bool valid;
    } cases[] = {
        {0x8000, true}, {0x0001, true}, {0x0000, false}, {0x8001, false},
        {0x4001, false}, {0xC000, false},       // bit 14: no reading, whatever the parity
        {0x2001, true},                          // bit 13 takes no part
        {0x1001, false}, {0x9001, true},         // bit 12 counts
    };
    // A valid word has an odd number of ones, with bit 13 left out: 0x9001 has three and passes,
    // 0x1001 has two and fails.
    for (const Case& c : cases)
        EXPECT_EQ(Mk2_Reading_Valid(c.word), c.valid) << std::hex << c.word;
}

TEST(Mk2Checks, ReadingWordToDegrees)
{
    struct Case {
        qint32 word;
        float degC;
    } cases[] = {{400, 25.0f}, {4080, -1.0f}, {2048, -128.0f}, {0x8190, 25.0f}, {2047, 127.9375f}, {0, 0.0f}};
    // The low 12 bits are a signed number of sixteenths: 400 / 16 = 25, and 4080 - 4096 = -16
    // gives -1. The top bit of 0x8190 is ignored.
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Mk2_Reading_To_DegC(c.word), c.degC) << c.word;
}

TEST(Mk2Checks, CalibrationCheckByteUsesTheAddendModulo256)
{
    QByteArray zeros(14, '\0');
    bool valid = true;
    bool fromFile = false;
    EXPECT_FALSE(Calibration_Block_Valid(zeros, valid, fromFile));
    EXPECT_FALSE(valid);
    EXPECT_TRUE(fromFile);

    QByteArray block(14, char(0xF0));   // bytes add up to well over 255
    // The last byte is the sum of the 13 before it plus the addend, cut to eight bits.
    block[13] = char((13 * 0xF0 + serial::kCalibrationCheckAddend) & 0xFF);
    EXPECT_TRUE(Calibration_Block_Valid(block, valid, fromFile));
    EXPECT_TRUE(valid);
    EXPECT_FALSE(fromFile);

    block[13] = char(quint8(block[13]) + 1);
    EXPECT_FALSE(calibrationChecksumOk(block));
    EXPECT_FALSE(calibrationChecksumOk(block.left(13)));
    QByteArray zerosWithCheck(14, '\0');
    zerosWithCheck[13] = char(serial::kCalibrationCheckAddend);
    EXPECT_TRUE(calibrationChecksumOk(zerosWithCheck));
}

} // namespace
