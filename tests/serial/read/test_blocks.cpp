/*
 * Checks how the byte blocks read from serial loggers become fields of a tag setup, and how some
 * are encoded for writing. The tests build blocks byte by byte at fixed offsets, so they also
 * record the layouts. A block of the wrong length is refused. Unusable content inside a block of
 * the right length, such as an impossible date, gives a neutral value instead. Dates in blocks are
 * seconds, and in the setup days, both counted from 30 December 1899.
 */
#include "serial/blocks/config_blocks.h"
#include "serial/blocks/logger_blocks.h"
#include "serial/logger_constants.h"
#include "shell/ole_date.h"
#include "shell/types/tag_setup.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <bit>
#include <cstring>

using namespace kalvix;
using namespace kalvix::serial;

namespace {

// Copies the single's bit pattern without converting its value. The array must already reach at +
// 4, because the bytes are overwritten in place.
void putFloat(QByteArray& b, int at, float v, bool msbFirst)
{
    const quint32 u = std::bit_cast<quint32>(v);
    for (int k = 0; k < 4; ++k)
        b[at + k] = char((u >> (msbFirst ? 8 * (3 - k) : 8 * k)) & 0xFF);
}

// Writes the lowest byte first, the order the blocks use for 32-bit numbers.
void putU32(QByteArray& b, int at, quint32 u)
{
    for (int k = 0; k < 4; ++k)
        b[at + k] = char((u >> (8 * k)) & 0xFF);
}

// The product is formed in 64 bits and then stored unsigned. 1 January 2027 is 46388 days, or
// 4,007,923,200 seconds, which a signed 32-bit number could not hold.
quint32 secondsOf(QDate d) { return quint32(QDate(1899, 12, 30).daysTo(d) * 86400); }

// Builds the 12-byte block of the first type. The two serial number parts have their high byte
// first, so 1234 is stored as 0x04 and 0xD2. Year is given in two digits.
QByteArray factoryMk1(int day, int month, int yy, quint8 status = 0)
{
    QByteArray b(12, '\0');
    b[0] = char(1234 >> 8);
    b[1] = char(1234 & 0xFF);
    b[2] = 0;
    b[3] = 5;
    b[5] = char(day);
    b[6] = char(month);
    b[7] = char(yy);
    b[10] = char(status);
    return b;
}

} // namespace

TEST(FactoryBlock, TypeOneSerialDateAndStatus)
{
    struct Case {
        QString locale;
        int day, month, yy;
        QDate expected;
    };
    // Two-digit years are split between centuries: 95 is read as 1995, but 90 as 2090 and 3 as
    // 2003. The block gives day before month whatever the locale.
    const Case cases[] = {
        {"en_GB", 5, 6, 3, QDate(2003, 6, 5)},
        // A month-first locale reads the same bytes as the same date.
        {"en_US", 5, 6, 3, QDate(2003, 6, 5)},
        {"en_US", 13, 1, 95, QDate(1995, 1, 13)},
        {"de_DE", 31, 12, 90, QDate(2090, 12, 31)},
    };
    // The default locale belongs to the whole process, so it is put back after the loop for the
    // tests that follow.
    const QLocale saved;
    for (const Case& c : cases) {
        QLocale::setDefault(QLocale(c.locale));
        TagSetup t;
        quint8 state = 0;
        ASSERT_TRUE(applyFactoryBlockMk1(factoryMk1(c.day, c.month, c.yy, 0x1E), t, state));
        EXPECT_EQ(t.Manufacturer_Serial_No, QStringLiteral("1234-005"));
        EXPECT_DOUBLE_EQ(t.Date_Of_Manufacture, double(QDate(1899, 12, 30).daysTo(c.expected))) << c.locale.toStdString();
        // 0x1E has the bits 16, 8, 4 and 2 set. Its low three bits give the state 6, and the two
        // flags checked next are set as well.
        EXPECT_EQ(state, 6);
        EXPECT_TRUE(t.WatchDog_Flag);
        EXPECT_TRUE(t.Error_Flag);
        EXPECT_EQ(t.Tag_Status, 0x1E);
    }
    QLocale::setDefault(saved);
}

TEST(FactoryBlock, ImpossibleDateAndWrongLengths)
{
    TagSetup t;
    t.Manufacturer_Serial_No = "old";
    quint8 state = 0;
    // 31 February does not fail the block: the rest is still applied and the date becomes 0,
    // meaning none.
    ASSERT_TRUE(applyFactoryBlockMk1(factoryMk1(31, 2, 5), t, state));
    EXPECT_EQ(t.Date_Of_Manufacture, 0.0);
    TagSetup u;
    u.Manufacturer_Serial_No = "old";
    // A wrong length must be noticed before anything is written, so the old serial number
    // survives.
    EXPECT_FALSE(applyFactoryBlockMk1(QByteArray(11, '\0'), u, state));
    EXPECT_FALSE(applyFactoryBlock(QByteArray(31, '\0'), u));
    EXPECT_EQ(u.Manufacturer_Serial_No, QStringLiteral("old"));
}

TEST(FactoryBlock, LaterTypesTextsWithZerosAndDate)
{
    QByteArray b(32, '\0');
    std::memcpy(b.data(), "QS-1047\0\0\0\0\0", 12);
    putU32(b, 12, secondsOf(QDate(2024, 3, 15)) + 3600);
    std::memcpy(b.data() + 16, "HW2.1\0\0\0", 8);
    // The field holds eight bytes, so the final 3 is cut off, and the leading space is trimmed on
    // reading.
    std::memcpy(b.data() + 24, " KF1014-3", 8);
    TagSetup t;
    ASSERT_TRUE(applyFactoryBlock(b, t));
    EXPECT_EQ(t.Manufacturer_Serial_No, QStringLiteral("QS-1047"));
    EXPECT_EQ(t.Hardware_Version, QStringLiteral("HW2.1"));
    EXPECT_EQ(t.Software_Version, QStringLiteral("KF1014-"));
    EXPECT_NEAR(t.Date_Of_Manufacture, QDate(1899, 12, 30).daysTo(QDate(2024, 3, 15)) + 1.0 / 24, 1e-9);
}

TEST(CalibrationBlock, TypeOneCounterAndDateWindow)
{
    // The day is passed in so that the window stays fixed. It opens on 1 January 1992 and closes
    // with the end of the current year, not with today: 31 December 2026 is kept although it lies
    // ahead.
    const QDate today(2026, 12, 14);
    struct Case {
        QDate date;
        bool kept;
    };
    for (const Case& c : {Case{QDate(1991, 12, 31), false}, Case{QDate(1992, 1, 1), true}, Case{QDate(2026, 12, 31), true},
                          Case{QDate(2027, 1, 1), false}}) {
        QByteArray b(27, '\0');
        putFloat(b, 0, 1.5f, false);
        putFloat(b, 4, 3950.0f, false);
        putU32(b, 12, secondsOf(c.date));
        // The counter has two decimal digits to a byte, highest first: 0x12, 0x34, 0x56 read as
        // 123456.
        b[24] = char(0x12);
        b[25] = char(0x34);
        b[26] = char(0x56);
        TagSetup t;
        // Set beforehand to show that the block clears it.
        t.Tag_Security = 1;
        ASSERT_TRUE(applyCalibrationBlockMk1(b, t, today));
        EXPECT_EQ(t.Calibration_Constant_1, 1.5f);
        EXPECT_EQ(t.Calibration_Constant_2, 3950.0f);
        EXPECT_EQ(t.OKI_Counter_A, 123456);
        EXPECT_EQ(t.Tag_Security, 0);
        // A date outside the window is dropped to 0 while the other fields are still taken.
        EXPECT_EQ(t.Date_Of_Calibration != 0.0, c.kept) << c.date.toString().toStdString();
    }
}

TEST(CalibrationBlock, LaterTypesOffsetGainSecurityAndCheck)
{
    const double date = QDate(1899, 12, 30).daysTo(QDate(2025, 6, 1));
    struct Case {
        int type;
        float offset;
        float gain;
        bool security;
        bool usable;
        float expectedGain;
        int expectedSecurity;
    };
    // The same block layout is read differently by type: type 3 gets gain 1 although 2 was stored,
    // and type 2 reports no security although it was set. The offset limit is inclusive, so -10 is
    // usable and 12.5 is not.
    const Case cases[] = {
        {3, 0.25f, 2.0f, true, true, 1.0f, 1},      // gain only for process loggers
        {2, 0.25f, 2.0f, true, true, 1.0f, 0},      // security only for types 3 and 4
        {9, -1.5f, 1.02f, false, true, 1.02f, 0},
        {16, 12.5f, 0.98f, false, false, 0.98f, 0}, // offset above 10 is corrupted
        {5, -10.0f, 1.0f, false, true, 1.0f, 0},
    };
    for (const Case& c : cases) {
        const QByteArray block = encodeCalibrationBlock(c.offset, c.gain, date, c.security);
        // The check byte: the sum of bytes 0-12 plus the family's addend.
        unsigned sum = 0;
        for (int i = 0; i < 13; ++i)
            sum += quint8(block[i]);
        // The sum is reduced to its low byte, so the block's check wraps at 256.
        EXPECT_EQ(quint8(block[13]), quint8((sum + kCalibrationCheckAddend) & 0xFF));
        const CalibrationBlockFacts f = readCalibrationBlock(block, c.type);
        EXPECT_TRUE(f.checkOk);
        EXPECT_EQ(f.offsetUsable, c.usable) << c.type;
        EXPECT_EQ(f.gain, c.expectedGain) << c.type;
        EXPECT_EQ(f.security, c.expectedSecurity) << c.type;
        EXPECT_DOUBLE_EQ(f.date, date);
        QByteArray broken = block;
        // One step up always changes the byte, even from 255 to 0, so the check must fail.
        broken[13] = char(quint8(broken[13]) + 1);
        EXPECT_FALSE(readCalibrationBlock(broken, c.type).checkOk);
    }
    // An all-zero block sums to 0, and without the addend its zero check byte would pass.
    EXPECT_FALSE(readCalibrationBlock(QByteArray(14, '\0'), 2).checkOk);
    EXPECT_FALSE(readCalibrationBlock(QByteArray(13, '\0'), 2).lengthOk);
}

TEST(EngineeringBlock, EmptyTextsAreWrittenAsPercentAndPv)
{
    EngineeringBlock e;
    e.zero = -25.0f;
    e.span = 6.25f;
    const QByteArray b = encodeEngineeringBlock(e);
    ASSERT_EQ(b.size(), 32);
    // Units take 5 bytes and the descriptor 18, padded with spaces, and a zero byte ends the
    // block. Decoding strips the padding again.
    EXPECT_EQ(b.mid(8, 5), QByteArray("%    "));
    EXPECT_EQ(b.mid(13, 18), QByteArray("PV                "));
    EXPECT_EQ(b[31], 0);
    const std::optional<EngineeringBlock> back = decodeEngineeringBlock(b);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->zero, -25.0f);
    EXPECT_EQ(back->span, 6.25f);
    EXPECT_EQ(back->units, QStringLiteral("%"));
    EXPECT_EQ(back->descriptor, QStringLiteral("PV"));
    EXPECT_FALSE(decodeEngineeringBlock(b.left(31)));
    TagSetup t;
    t.Eng_Units = "bar";
    t.Eng_Span = 3;
    t.Eng_Zero = 2;
    // With no block, span 1 and zero 0 leave a reading unchanged, and the old values must not
    // remain.
    applyNoEngineeringBlock(t);
    EXPECT_TRUE(t.Eng_Units.isEmpty());
    EXPECT_EQ(t.Eng_Span, 1.0f);
    EXPECT_EQ(t.Eng_Zero, 0.0f);
}

TEST(ThermistorBlock, ProbeTablesAndScale)
{
    struct Case {
        int code;
        double c0;
        QString name;
    };
    // Code 7 shares coefficients and name with code 1.
    for (const Case& c : {Case{1, 192.742991, "IN-K010KC214"}, Case{2, 258.865039, "ET086"}, Case{4, 193.410382, "ATC_103AP-2"},
                          Case{7, 192.742991, "IN-K010KC214"}}) {
        const QByteArray b = encodeThermistorBlock(c.code);
        ASSERT_EQ(b.size(), 64);
        QByteArray expectedC0(4, '\0');
        putFloat(expectedC0, 0, float(c.c0), false);
        EXPECT_EQ(b.left(4), expectedC0) << c.code;
        const std::optional<ThermistorBlock> t = decodeThermistorBlock(b);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->scaleLow, -100);
        EXPECT_EQ(t->scaleHigh, 1700);
        EXPECT_EQ(t->name, c.name);
        // The name keeps its own length; the rest of the field is zero.
        EXPECT_EQ(quint8(b[52 + c.name.size() - 1]), quint8(c.name.back().toLatin1()));
        // A 12-character name fills bytes 52 to 63 with no closing zero, and looking one further
        // would run past the block. A reader must therefore limit the length itself.
        if (c.name.size() < 12) {
            EXPECT_EQ(b[52 + c.name.size()], 0);
        }
    }
    // The check reading: the polynomial at n counts to 2 decimals. Expected values from exact
    // rational evaluation of the published coefficients.
    const struct {
        int code, counts;
        double celsius;
    } readings[] = {
        {1, 0, 192.74},    {1, 500, 85.44},   {1, 2000, 26.19},  {1, 3000, 0.61},  {1, 3500, -15.7},
        {2, 500, 259.88},  {2, 1500, 185.08}, {2, 2500, 143.65}, {2, 3500, 97.81}, {4, 1000, 57.83},
        {4, 2500, 13.36},  {4, 3000, -0.14},  {4, 3500, -17.04}, {7, 1500, 39.94},
    };
    for (const auto& r : readings)
        EXPECT_DOUBLE_EQ(probeTemperature(r.code, r.counts), r.celsius) << r.code << " " << r.counts;
}

TEST(ThermistorBlock, CountsToTemperature)
{
    struct Case {
        qint32 sample;
        int type;
        qint16 low, high;
        float expected;
    };
    // The top bit is ignored: 0xFFFF counts as 32767 and 0x8000 as 0. The rest is a straight line
    // between the scale ends, 16384 / 32767 x 1800 - 100 = 800.027.
    const Case cases[] = {
        {0, 5, -40, 125, -40.0f},
        {32767, 5, -40, 125, 125.0f},
        {0xFFFF, 5, -40, 125, 125.0f},
        {0x8000, 6, -100, 1700, -100.0f},
        {16384, 5, -100, 1700, 800.0f},      // 800.027 to one decimal
        {16384, 7, -100, 1700, 800.03f},     // two decimals for 7 and 8
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(thermistorCountsToTemp(c.sample, c.type, c.low, c.high), c.expected) << c.sample;
    // This variant takes its type and scale from the global setup, so that is reset first to
    // remove leftovers.
    TAG_SETUP = TagSetup{};
    TAG_SETUP.logger_type = 5;
    TAG_SETUP.Thermistor_Scaled_Int_Low = -40;
    TAG_SETUP.Thermistor_Scaled_Int_High = 125;
    qint32 sample = 0x8000;
    EXPECT_FLOAT_EQ(Thermistor_Counts_To_Temp(sample), -40.0f);
    // The sample is passed by reference and comes back without its top bit.
    EXPECT_EQ(sample, 0);
}

TEST(ConfigBlock81, AlarmLevelBytes)
{
    struct Case {
        double level;
        int fraction, integer;
    };
    // For a negative level both bytes are negated modulo 256. -10.25 gives 256 - 10 = 246 and 256
    // - 64 = 192, so the integer is cut towards zero and not rounded down to -11. The fraction
    // counts in 256ths.
    const Case cases[] = {
        {21.5, 128, 21}, {-10.0, 0, 246}, {-10.25, 192, 246}, {0.0, 0, 0}, {25.5, 128, 25},
        {-29.9, 26, 227}, {21.999, 0, 22},   // a fraction that rounds to 256 carries
        {-1.0, 0, 255},   {127.5, 128, 127},
    };
    for (const Case& c : cases) {
        const std::optional<Level81Bytes> b = encodeAlarmLevel81(c.level);
        ASSERT_TRUE(b) << c.level;
        EXPECT_EQ(b->fraction, c.fraction) << c.level;
        EXPECT_EQ(b->integer, c.integer) << c.level;
        // Rounding to 256ths costs at most about 0.002, well inside the tolerance.
        EXPECT_NEAR(decodeAlarmLevel81(*b), c.level, 0.005) << c.level;
    }
    // Between -1 and 0 the integer byte has no sign: such levels are refused, never stored
    // as their positive mirror.
    for (double level : {-0.25, -0.5, -0.75, -0.9, 128.0, -129.5})
        EXPECT_FALSE(alarmLevelFitsBlock81(level)) << level;
    // By the rule for negative levels -0.25 would also be stored as 192 and 0, which read back as
    // 0.75. That is why it is refused above.
    EXPECT_DOUBLE_EQ(decodeAlarmLevel81({192, 0}), 0.75);
}

TEST(ConfigBlock81, Decode)
{
    QByteArray b(81, '\0');
    // Sample interval in minutes; a day has 1440 of them, hence the division below.
    b[0] = char(15);
    putU32(b, 1, secondsOf(QDate(2026, 12, 1)) + 45000);
    const QByteArray line1 = QByteArray("Line one of the manifest, 35 chars.").left(35);
    const QByteArray line2 = QByteArray("Second line, thirty-two chars...").left(32);
    // Replacing with a text of another length would resize the array and shift the bytes behind
    // it.
    ASSERT_EQ(line1.size(), 35);
    ASSERT_EQ(line2.size(), 32);
    b.replace(5, 35, line1);
    b.replace(40, 32, line2);
    // Upper alarm level as fraction then integer, 21.5, followed by its time. The lower one,
    // -10.25, is laid out the same way from byte 76.
    b[72] = char(128);
    b[73] = char(21);
    b[74] = char(3);
    b[76] = char(192);
    b[77] = char(246);
    b[78] = char(7);

    struct Case {
        quint8 flag;
        bool alarms;
    };
    // The lowest bit of byte 80 turns the alarms on. With 0x80 the alarm bytes are still filled
    // but must be read as 0.
    for (const Case& c : {Case{0x81, true}, Case{0x80, false}, Case{0x00, false}}) {
        QByteArray block = b;
        block[80] = char(c.flag);
        TagSetup t;
        // This block has no delay field, so the decoder must clear an older value rather than
        // leave it.
        t.Delay_Start_Period = 99;
        ASSERT_TRUE(decodeConfigBlock81(block, t));
        EXPECT_EQ(t.Spare_in_TAG_SETUP_Structure, 1948);
        EXPECT_EQ(t.Delay_Start_Period, 0);
        EXPECT_DOUBLE_EQ(t.Sample_Rate, 15.0 / 1440.0);
        EXPECT_NEAR(t.Start_DateTime, QDate(1899, 12, 30).daysTo(QDate(2026, 12, 1)) + 45000.0 / 86400.0, 1e-9);
        EXPECT_EQ(t.manifest_text, QString::fromLatin1(line1 + line2));
        if (c.alarms) {
            EXPECT_FLOAT_EQ(t.Alarm_Max_Temperature, 21.5f);
            EXPECT_FLOAT_EQ(t.Alarm_Min_Temperature, -10.25f);
            EXPECT_EQ(t.Alarm_Max_Time, 3);
            EXPECT_EQ(t.Alarm_Min_Time, 7);
        } else {
            EXPECT_EQ(t.Alarm_Max_Temperature, 0.0f);
            EXPECT_EQ(t.Alarm_Min_Temperature, 0.0f);
            EXPECT_EQ(t.Alarm_Max_Time, 0);
            EXPECT_EQ(t.Alarm_Min_Time, 0);
        }
    }
    TagSetup t;
    for (int n : {80, 82})
        EXPECT_FALSE(decodeConfigBlock81(QByteArray(n, '\0'), t)) << n;
}

TEST(ConfigBlock480, Decode)
{
    QByteArray b(480, ' ');
    putU32(b, 0, 600);
    putU32(b, 4, 3600);
    putU32(b, 8, secondsOf(QDate(2026, 11, 30)));
    putFloat(b, 12, 8.5f, false);
    putFloat(b, 16, -2.25f, false);
    b[20] = char(2);
    b[21] = char(4);
    putU32(b, 22, quint32(-5));
    // The log size has its low byte first: 0x2000 is 8192.
    b[26] = char(0x00);
    b[27] = char(0x20);   // 8192
    b.replace(30, 64, QByteArray(64, '\0'));   // empty first manifest
    b.replace(94, 6, "Second");
    b.replace(158, 5, "Third");
    b.replace(222, 6, "Fourth");

    struct Case {
        int type;
        int logSizeBytes;   // -1 keeps 8192
        int expectedLogSize;
    };
    // Type 3 gets 16384 whatever is stored. For types 6 and 10 a stored 32768 or 65535 exceeds the
    // memory size and is brought down to 16384.
    for (const Case& c : {Case{4, -1, 8192}, Case{3, -1, 16384}, Case{6, 0x8000, 16384}, Case{10, 0xFFFF, 16384}}) {
        QByteArray block = b;
        if (c.logSizeBytes >= 0) {
            block[26] = char(c.logSizeBytes & 0xFF);
            block[27] = char(c.logSizeBytes >> 8);
        }
        TagSetup t;
        ASSERT_TRUE(decodeConfigBlock480(block, c.type, t));
        EXPECT_EQ(t.Spare_in_TAG_SETUP_Structure, c.expectedLogSize) << c.type;
        EXPECT_DOUBLE_EQ(t.Sample_Rate, 600.0 / 86400.0);
        EXPECT_EQ(t.Delay_Start_Period, 3600);
        EXPECT_FLOAT_EQ(t.Alarm_Max_Temperature, 8.5f);
        EXPECT_FLOAT_EQ(t.Alarm_Min_Temperature, -2.25f);
        EXPECT_EQ(t.Alarm_Max_Time, 2);
        EXPECT_EQ(t.Alarm_Min_Time, 4);
        // The tag number is signed, so the four bytes written for -5 must not come back as a large
        // positive number.
        EXPECT_EQ(t.Customer_Tag_Number, -5);
        // The four manifests keep their places 1, 65, 129 and 193.
        EXPECT_EQ(t.User_Manifest_Text.mid(64, 6), QStringLiteral("Second"));
        EXPECT_EQ(t.User_Manifest_Text.mid(128, 5), QStringLiteral("Third"));
        EXPECT_EQ(t.User_Manifest_Text.mid(192), QStringLiteral("Fourth"));
        EXPECT_TRUE(t.User_Manifest_Text.left(64).trimmed().isEmpty());
    }
    QByteArray unwritten = b;
    // Bytes of 0xFF mean that nothing was ever written, so the text becomes empty and replaces the
    // old one.
    unwritten.replace(30, 450, QByteArray(450, char(0xFF)));
    putU32(unwritten, 12, 0x7FC00000);   // a level that is not a number reads as 0
    TagSetup t;
    t.User_Manifest_Text = "old";
    ASSERT_TRUE(decodeConfigBlock480(unwritten, 5, t));
    EXPECT_TRUE(t.User_Manifest_Text.isEmpty());
    EXPECT_EQ(t.Alarm_Max_Temperature, 0.0f);
    EXPECT_FALSE(decodeConfigBlock480(QByteArray(479, ' '), 5, t));
}

TEST(OwnerManifest, Decode)
{
    // Unwritten memory gives an empty text, which is a valid answer, unlike the missing value
    // returned for a wrong length.
    EXPECT_EQ(decodeOwnerManifest(QByteArray(64, char(0xFF))), QString());
    QByteArray b(64, ' ');
    b.replace(0, 9, "  Owner A");
    b[20] = 0;
    // The leading spaces and everything from the padding on are removed.
    EXPECT_EQ(decodeOwnerManifest(b), QStringLiteral("Owner A"));
    EXPECT_FALSE(decodeOwnerManifest(QByteArray(63, ' ')));
}
