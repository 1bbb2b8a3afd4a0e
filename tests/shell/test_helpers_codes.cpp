/*
 * Checks the conversions between numbers, texts and raw bytes, the cutting of a downloaded buffer
 * into readings and reader log, and the reset of the logger record. The conversions are pure input
 * and output tests, most of them with an inverse that must lead back to the start. The download is
 * cut either with sizes passed as arguments or with those in the global TAG_SETUP. Tests that
 * touch TAG_SETUP save it first and restore it at the end, and they leave the two global byte logs
 * empty.
 */
#include "shell/helpers/download_buffer.h"
#include "shell/helpers/ieee_hex.h"
#include "shell/helpers/text_codes.h"
#include "shell/types/tag_setup.h"
#include "support/scripted_prompts.h"
#include "support/literal_values.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kalvix;

namespace {

// The value of a byte gives its position, so a slice taken from the wrong offset shows in its
// content. Above 255 the values start again at 0, so byte 256 equals byte 0.
QByteArray counting(int size)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = static_cast<char>(i & 0xFF);
    return b;
}

using kalvix::test::bytes;

} // namespace

TEST(IeeeHex, SingleToHex)
{
    // The digits are the sign bit, 8 exponent bits and 23 fraction bits. For -2 the sign is 1, the
    // exponent 128 and the fraction 0, which gives C0000000. Negative zero is written without its
    // sign.
    const struct {
        float value;
        const char* hex;
    } cases[] = {
        {1.0f, "3F800000"},     {-2.0f, "C0000000"},    {0.5f, "3F000000"}, {0.0f, "00000000"},
        {-0.0f, "00000000"},    {3.14159f, "40490FD0"}, {-123.456f, "C2F6E979"},
        {1e-40f, "000116C2"}, // a subnormal keeps its exact bits
    };
    for (const auto& c : cases)
        EXPECT_EQ(Single_To_IEEE_Hex(c.value), QString::fromLatin1(c.hex)) << c.value;
}

TEST(IeeeHex, NonFiniteSingleShowsTheErrorBox)
{
    // Must exist before the call, so that the error box is collected and can be checked.
    test::ScriptedPrompts prompts;
    EXPECT_EQ(Single_To_IEEE_Hex(INFINITY), QStringLiteral("00000000"));
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_EQ(prompts.messages()[0].title, QStringLiteral("IEEE754 Error  DtoF"));
}

TEST(IeeeHex, HexToSingle)
{
    // Case does not matter, and an empty or short text is a valid number: "" and "0" both give 0
    // without an error.
    const struct {
        const char* hex;
        float value;
    } cases[] = {
        {"3F800000", 1.0f},  {"3f800000", 1.0f}, {"", 0.0f},           {"00000000", 0.0f}, {"0", 0.0f},
        {"C0000000", -2.0f}, {"3F000000", 0.5f}, {"40490FD0", 3.14159f}, {"C2F6E979", -123.456f},
        {"1C2F6E979", -123.456f}, // only the last 8 digits count
        {"000116C2", 1e-40f},     // an exponent field of 0 is a subnormal, without the leading 1
        {"80000000", -0.0f},
    };
    for (const auto& c : cases) {
        const IeeeHexResult r = IEEE_Hex_To_Single(QString::fromLatin1(c.hex));
        EXPECT_TRUE(r.ok()) << c.hex;
        EXPECT_EQ(r.value, c.value) << c.hex;
    }
}

// An exponent field with all bits set means infinity or not a number, and the last two texts are
// not hex at all. The value is then 0, the same as for "00000000", so only ok() tells an error
// from a real zero.
TEST(IeeeHex, NonFinitePatternsAreErrorsNotValues)
{
    for (const char* hex : {"7F800000", "FF800000", "7FC00000", "FFFFFFFF", "GARBAGE!", "12 4"}) {
        const IeeeHexResult r = IEEE_Hex_To_Single(QString::fromLatin1(hex));
        EXPECT_FALSE(r.ok()) << hex;
        EXPECT_EQ(r.value, 0.0f) << hex;
    }
}

TEST(IeeeHex, RoundTripOfNormalValues)
{
    // Includes the smallest normal and the largest finite single. The comparison is exact because
    // the hex carries the bits themselves. Negative zero is left out, since its sign is not
    // written.
    for (float v : {1.0f, -1.0f, 0.1f, 100.25f, -40.0f, 1.17549435e-38f, 3.40282347e38f, 6.02e23f, -1.5e-20f}) {
        const IeeeHexResult r = IEEE_Hex_To_Single(Single_To_IEEE_Hex(v));
        ASSERT_TRUE(r.ok()) << v;
        EXPECT_EQ(r.value, v);
    }
}

TEST(SixBitText, PacksFourCharactersIntoThreeBytes)
{
    // A character is stored as its code less 32, in 6 bits. A to D become 33, 34, 35 and 36, or
    // 100001 100010 100011 100100, which regrouped into bytes is 86 28 E4.
    EXPECT_EQ(packText6Bit(QStringLiteral("ABCD")), bytes({0x86, 0x28, 0xE4}));
    EXPECT_EQ(packText6Bit(QStringLiteral("abcd")), bytes({0x86, 0x28, 0xE4}));
    EXPECT_EQ(packText6Bit(QString()), QByteArray());
    EXPECT_EQ(Pack_Text_6Bit(QString(), true), QString());
    // Blanks fill to a multiple of 4: a 35-character text packs as 36 characters.
    const QString text35 = QStringLiteral("LOT 42 COLD ROOM 7 - SHIPMENT 0001_");
    ASSERT_EQ(text35.size(), 35);
    // 36 characters of 6 bits are 216 bits, or 27 bytes. The filling blank is not removed when
    // unpacking, so the text comes back one character longer.
    EXPECT_EQ(packText6Bit(text35).size(), 27);
    EXPECT_EQ(unpackText6Bit(packText6Bit(text35)), text35 + QLatin1Char(' '));
    EXPECT_EQ(packText6Bit(QStringLiteral("A")), packText6Bit(QStringLiteral("A   ")));
}

TEST(SixBitText, UnpackIsTheInverse)
{
    EXPECT_EQ(unpackText6Bit(bytes({0x86, 0x28, 0xE4})), QStringLiteral("ABCD"));
    // The flag chooses the direction: true packs, false unpacks. The text has 16 characters, a
    // multiple of 4, so it comes back without added blanks.
    EXPECT_EQ(Pack_Text_6Bit(Pack_Text_6Bit(QStringLiteral("HELLO WORLD 123?"), true), false),
              QStringLiteral("HELLO WORLD 123?"));
    // Short input is filled with NUL bytes to a multiple of 3.
    EXPECT_EQ(unpackText6Bit(bytes({0x86})), unpackText6Bit(bytes({0x86, 0, 0})));
    // Packed data holds one byte per character, and a character with a code above 255 cannot be
    // one. The result is empty.
    EXPECT_EQ(Pack_Text_6Bit(QString(QChar(0x2603)), false), QString());
}

TEST(SixBitText, CharactersOutsideTheAlphabetCannotCorruptTheirNeighbours)
{
    // Codes above 95 (after upper case) and below 32 become blanks in place.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"AB~D", "AB D"}, {"A{}Z", "A  Z"}, {"A`BC", "A BC"}, {"\tABC", " ABC"}, {"X\x7fYZ", "X YZ"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(unpackText6Bit(packText6Bit(QString::fromLatin1(c.in))), QString::fromLatin1(c.out)) << c.in;
    // The accented letter lies above 95 in upper case too, so it ends as a blank.
    const QString withAccent = QStringLiteral("CAF") + QChar(0xE9);
    EXPECT_EQ(unpackText6Bit(packText6Bit(withAccent)), QStringLiteral("CAF "));
}

TEST(ByteTexts, HexAndCharacterCodes)
{
    // Two digits for each byte, with the leading zero kept, so the text is exactly twice as long
    // as the data.
    EXPECT_EQ(Bytes_To_Hex_Text(bytes({0x00, 0x0F, 0xAB, 0xFF, 0x10})), QStringLiteral("000FABFF10"));
    EXPECT_EQ(Bytes_To_Hex_Text(QByteArray()), QString());
    EXPECT_EQ(Bytes_To_Hex_Text(counting(40000)).size(), 80000);
    EXPECT_EQ(Text_To_Hex_Pairs(QStringLiteral("AZ ")), QStringLiteral("415A20"));
    EXPECT_EQ(Reverse_Text(QStringLiteral("abc")), QStringLiteral("cba"));
    EXPECT_EQ(Copy_Text(QStringLiteral("x y")), QStringLiteral("x y"));

    // The first character is the lowest byte: "A" is 41 and stands at the right end of 44434241.
    EXPECT_EQ(Chars_To_Long(QStringLiteral("ABCD")), 0x44434241);
    // A fourth character with code 200 counts as 0, while the three below it are kept.
    EXPECT_EQ(Chars_To_Long(QStringLiteral("ABC") + QChar(200)), 0x00434241);
    EXPECT_EQ(Hex_To_Chars(QStringLiteral("44434241")), QStringLiteral("ABCD"));
    // The result has 4 characters whatever the number, filled with NUL. A text that is not hex
    // counts as 0 and gives four of them.
    EXPECT_EQ(Hex_To_Chars(QStringLiteral("41")), QStringLiteral("A") + QString(3, QChar(0)));
    EXPECT_EQ(Hex_To_Chars(QStringLiteral("zz")), QString(4, QChar(0)));
    EXPECT_EQ(Text_Up_To_Char(QStringLiteral("abc") + QChar(0) + QStringLiteral("def"), 0), QStringLiteral("abc"));
    // Without the end character the whole text is returned.
    EXPECT_EQ(Text_Up_To_Char(QStringLiteral("abc"), 0), QStringLiteral("abc"));
}

TEST(ByteTexts, PointTextToNumber)
{
    EXPECT_DOUBLE_EQ(Point_Text_To_Number(QStringLiteral("12.75")), 12.75);
    EXPECT_DOUBLE_EQ(Point_Text_To_Number(QStringLiteral("-3.5")), -3.5);
    // A comma is taken as the decimal character as well. A text that is not a number gives 0, just
    // like an empty one.
    EXPECT_DOUBLE_EQ(Point_Text_To_Number(QStringLiteral("7,25")), 7.25);
    EXPECT_DOUBLE_EQ(Point_Text_To_Number(QStringLiteral("12")), 12.0);
    EXPECT_DOUBLE_EQ(Point_Text_To_Number(QStringLiteral("abc")), 0.0);
    EXPECT_DOUBLE_EQ(Point_Text_To_Number(QString()), 0.0);
}

TEST(SplitDownload, HeaderAndReadingSizesByType)
{
    // A download is a header, the readings and then 32 bytes for each reader log entry. Type 2
    // with 3 readings and 2 entries has 10 + 3 * 2 + 2 * 32 = 80 bytes.
    const struct {
        int type, header, perReading;
    } cases[] = {{1, 5, 4}, {2, 10, 2}, {3, 12, 2}, {6, 12, 2}, {9, 12, 2}, {10, 12, 2}, {14, 12, 2}, {17, 12, 2},
                 {7, 12, 4}, {8, 12, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const int n = 3, e = 2;
        QByteArray buffer = counting(c.header + n * c.perReading + e * 32);
        // The call empties the buffer it is given, so the expected slices have to come from a
        // copy.
        const QByteArray original = buffer;
        QByteArray raw, log;
        test::ScriptedPrompts prompts;
        const SplitDownloadResult r = splitDownloadBuffer(c.type, n, e, buffer, raw, log);
        EXPECT_TRUE(r.handled);
        EXPECT_EQ(raw, original.mid(c.header, n * c.perReading));
        EXPECT_EQ(log, original.mid(c.header + n * c.perReading));
        EXPECT_EQ(log.size(), e * 32);
        EXPECT_TRUE(buffer.isEmpty());
        EXPECT_TRUE(prompts.messages().isEmpty());
    }
}

// With a count of 0 the old contents of both targets must go, but the buffer is not used up as it
// is after a normal split.
TEST(SplitDownload, NoReadingsEmptiesTheTargetsAndKeepsTheBuffer)
{
    QByteArray buffer = counting(50);
    QByteArray raw = counting(4), log = counting(32);
    splitDownloadBuffer(3, 0, 1, buffer, raw, log);
    EXPECT_TRUE(raw.isEmpty());
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(buffer, counting(50));
}

TEST(SplitDownload, NoReaderLogGivesAnEmptyLogWithoutAMessage)
{
    test::ScriptedPrompts prompts;
    QByteArray buffer = counting(12 + 8);
    // The log starts with old bytes, to show that a count of 0 clears it and does not just skip
    // it.
    QByteArray raw, log = counting(32);
    splitDownloadBuffer(4, 4, 0, buffer, raw, log);
    EXPECT_EQ(raw, counting(20).mid(12));
    EXPECT_TRUE(log.isEmpty());
    EXPECT_TRUE(prompts.messages().isEmpty());
}

TEST(SplitDownload, OtherFamiliesAreLeftAlone)
{
    // For these types the split reports that it did nothing, and the buffer and both targets must
    // keep their contents.
    for (int type : {11, 18, 19, 20, 0, 99}) {
        QByteArray buffer = counting(40), raw = counting(2), log = counting(3);
        const SplitDownloadResult r = splitDownloadBuffer(type, 5, 1, buffer, raw, log);
        EXPECT_FALSE(r.handled) << type;
        EXPECT_EQ(buffer, counting(40));
        EXPECT_EQ(raw, counting(2));
        EXPECT_EQ(log, counting(3));
    }
}

TEST(SplitDownload, ShortBufferWarnsOnceAndKeepsWhatArrived)
{
    test::ScriptedPrompts prompts;
    // A full header but only 5 of the 200 bytes that 100 readings of 2 bytes need.
    QByteArray buffer = counting(12 + 5);
    QByteArray raw, log;
    const SplitDownloadResult r = splitDownloadBuffer(3, 100, 16, buffer, raw, log);
    EXPECT_EQ(raw.size(), 200);
    EXPECT_EQ(raw.left(5), counting(17).mid(12));
    // The missing 195 bytes are filled with zeros, so the targets have the sizes that the counts
    // promise, the reader log included.
    EXPECT_EQ(raw.mid(5), QByteArray(195, '\0'));
    EXPECT_EQ(log.size(), 16 * 32);
    // Counts only the readings' shortfall, 200 - 5; the 512 bytes of the absent reader log are not
    // added.
    EXPECT_EQ(r.bytesMissing, 195);
    EXPECT_EQ(prompts.messages().size(), 1);
}

TEST(SplitDownload, OnTheCurrentSerialRecord)
{
    // The record is global, so it is copied here and put back at the end for the tests that
    // follow.
    const TagSetup saved = TAG_SETUP;
    TAG_SETUP.logger_type = 2;
    TAG_SETUP.Temperature_log_Size = 2;
    TAG_SETUP.Reader_log_Size = 1;
    // Type 2 has a 10-byte header; 2 readings of 2 bytes and one log entry of 32 follow. The
    // readings are therefore bytes 10 to 13 and the log bytes 14 to 45.
    QByteArray buffer = counting(10 + 4 + 32);
    Split_Download_Buffer(buffer);
    EXPECT_EQ(Raw_Log_Bytes, counting(14).mid(10));
    EXPECT_EQ(Reader_Log_Bytes, counting(46).mid(14));
    EXPECT_TRUE(buffer.isEmpty());
    TAG_SETUP = saved;
    Raw_Log_Bytes.clear();
    Reader_Log_Bytes.clear();
}

TEST(LoggerRecord, ClearSetsTheStartValues)
{
    const TagSetup saved = TAG_SETUP;
    // A reference and not a copy: the values set here are the ones that Clear_Logger_Record
    // resets.
    TagSetup& t = TAG_SETUP;
    // The fields start with values other than those they are reset to, so a field that the reset
    // misses fails its check.
    t.Manufacturer_Serial_No = QStringLiteral("12345-001");
    t.User_Manifest_Text = QStringLiteral("u");
    t.Owner_Manifest_Text = QStringLiteral("o");
    t.Thermistor_Name = QStringLiteral("NTC");
    t.Eng_Descriptor = QStringLiteral("Flow");
    t.manifest_text = QStringLiteral("abc");
    t.Alarm_Max_Temperature = 5;
    t.Alarm_Min_Temperature = -5;
    t.Alarm_Max_Time = 3;
    t.Alarm_Min_Time = 4;
    t.Calibration_Constant_1 = 1.5f;
    t.Calibration_Constant_2 = 2.5f;
    t.Temperature_log_Size = 100;
    t.Reader_log_Size = 2;
    t.Eng_Zero = 4;
    t.Eng_Span = 16;
    t.HS_Validation = true;
    t.Thermistor_Scaled_Int_Low = 1;
    t.Thermistor_Scaled_Int_High = 2;
    t.logger_type = 7; // not part of the reset
    Raw_Log_Bytes = counting(10);
    Reader_Log_Bytes = counting(32);
    QByteArray buffer = counting(5);

    Clear_Logger_Record(&buffer);

    EXPECT_TRUE(t.Manufacturer_Serial_No.isEmpty());
    EXPECT_TRUE(t.User_Manifest_Text.isEmpty());
    EXPECT_TRUE(t.Owner_Manifest_Text.isEmpty());
    EXPECT_TRUE(t.Thermistor_Name.isEmpty());
    EXPECT_TRUE(t.Eng_Descriptor.isEmpty());
    // This text is reset to 67 blanks, not to an empty text like the others.
    EXPECT_EQ(t.manifest_text, QString(67, QLatin1Char(' ')));
    EXPECT_EQ(t.Alarm_Max_Temperature, 0.0f);
    EXPECT_EQ(t.Alarm_Min_Temperature, 0.0f);
    EXPECT_EQ(t.Alarm_Max_Time, 0);
    EXPECT_EQ(t.Alarm_Min_Time, 0);
    EXPECT_EQ(t.Calibration_Constant_1, 0.0f);
    EXPECT_EQ(t.Calibration_Constant_2, 0.0f);
    EXPECT_EQ(t.Temperature_log_Size, 0);
    EXPECT_EQ(t.Reader_log_Size, 0);
    EXPECT_EQ(t.Eng_Zero, 0.0f);
    // Not every number goes back to 0: the span becomes 1, and the scaled limits below become -100
    // and 1700.
    EXPECT_EQ(t.Eng_Span, 1.0f);
    EXPECT_FALSE(t.HS_Validation);
    EXPECT_EQ(t.Thermistor_Scaled_Int_Low, -100);
    EXPECT_EQ(t.Thermistor_Scaled_Int_High, 1700);
    // The type has to survive the reset, so code that runs afterwards still finds it.
    EXPECT_EQ(t.logger_type, 7);
    EXPECT_TRUE(Raw_Log_Bytes.isEmpty());
    EXPECT_TRUE(Reader_Log_Bytes.isEmpty());
    // The buffer handed over by pointer is emptied together with the two global logs.
    EXPECT_TRUE(buffer.isEmpty());
    TAG_SETUP = saved;
}
