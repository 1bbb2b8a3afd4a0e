/*
 * Checks the helpers that move text, numbers, dates and hexadecimal pairs into and out of byte
 * fields of a QByteArray, and the wording of elapsed times. The writing helpers change an array of
 * fixed size in place, so each test prepares the target first and then compares its bytes.
 * Put_Text_Bytes and Put_Hex_Bytes also change the text passed to them. Where a conversion may
 * warn, a ScriptedPrompts object collects the messages, and the test counts them.
 */
#include "serial/byte_arrays.h"
#include "support/scripted_prompts.h"
#include "support/literal_values.h"

#include <gtest/gtest.h>

using namespace kalvix;

namespace {

using kalvix::test::bytes;

TEST(ByteArrays, PutTextBytesFillsWithSpacesAndRewritesTheText)
{
    QByteArray target(7, '\0');
    QString text = QStringLiteral("AB");
    // Length 5 from offset 1 fills bytes 1 to 5. Bytes 0 and 6 stay zero, which shows that nothing
    // is written on either side of the field.
    Put_Text_Bytes(text, 5, 1, target);
    EXPECT_EQ(target, bytes({0x00, 0x41, 0x42, 0x20, 0x20, 0x20, 0x00}));
    EXPECT_EQ(text, QStringLiteral("AB   "));

    // Cut at the length; bytes outside the target are skipped silently.
    QByteArray small(3, '\0');
    QString longer = QStringLiteral("ABCDEF");
    Put_Text_Bytes(longer, 4, 1, small);
    // The literal begins with a zero byte, so its length must be given; left(1) keeps just that
    // byte. Only A and B fit at offsets 1 and 2, yet the text is still cut to four characters.
    EXPECT_EQ(small, QByteArray("\0ABC", 4).left(1) + QByteArray("AB"));
    EXPECT_EQ(longer, QStringLiteral("ABCD"));

    // A character of the code page keeps its single-byte code.
    QByteArray one(1, '\0');
    QString euro = QString(QChar(0x20AC));
    Put_Text_Bytes(euro, 1, 0, one);
    EXPECT_EQ(quint8(one[0]), 0x80);
}

TEST(ByteArrays, BytesToTextFlags)
{
    test::ScriptedPrompts prompts;
    const QByteArray b = bytes({0x41, 0x00, 0x42});
    // The second argument is the last index, included. With both flags set the zero byte reads as
    // a blank and blanks at the ends go; with both clear it stays in the text as a NUL character.
    EXPECT_EQ(Bytes_To_Text(0, 2, b, true, true), QStringLiteral("A B"));
    EXPECT_EQ(Bytes_To_Text(0, 2, b, false, false), QString::fromUtf16(u"A\0B", 3));
    EXPECT_EQ(Bytes_To_Text(0, 3, bytes({0x20, 0x41, 0x20, 0x00}), true, true), QStringLiteral("A"));
    EXPECT_TRUE(prompts.messages().isEmpty());
    EXPECT_EQ(Bytes_To_Text(1, 5, b, true, true), QStringLiteral("Err"));
    EXPECT_EQ(prompts.messages().size(), 1);
}

TEST(ByteArrays, LongAndSingleByteOrders)
{
    test::ScriptedPrompts prompts;
    struct LongCase {
        QByteArray b;
        bool msbFirst;
        qint32 expected;
    } longs[] = {
        {bytes({0x00, 0x00, 0x00, 0x80}), false, 0},   // 2^31 cannot be held
        {bytes({0x78, 0x56, 0x34, 0x12}), false, 0x12345678},
        {bytes({0x12, 0x34, 0x56, 0x78}), true, 0x12345678},
        {bytes({0xFF, 0xFF, 0xFF, 0xFF}), true, 0},
    };
    // A value above the qint32 range gives 0 without a message: FF FF FF FF is taken as
    // 4294967295, not as -1.
    for (const LongCase& c : longs)
        EXPECT_EQ(Bytes_To_Long(0, c.b, c.msbFirst), c.expected) << c.b.toHex().constData();

    // The flag has the opposite sense here: true means lowest byte first, whereas true means
    // highest byte first in Bytes_To_Long, Single_To_Bytes and Date_To_Bytes.
    EXPECT_FLOAT_EQ(Bytes_To_Single(0, 3, bytes({0x00, 0x00, 0x80, 0x3F}), true), 1.0f);
    EXPECT_FLOAT_EQ(Bytes_To_Single(0, 3, bytes({0x3F, 0x80, 0x00, 0x00}), false), 1.0f);
    EXPECT_NE(Bytes_To_Single(0, 3, bytes({0x00, 0x00, 0x80, 0x3F}), false), 1.0f);

    QByteArray target(4, '\0');
    Single_To_Bytes(-2.5f, 0, target, true);
    EXPECT_EQ(target, bytes({0xC0, 0x20, 0x00, 0x00}));
    Long_To_Bytes(-2, 0, target, false);
    EXPECT_EQ(target, bytes({0xFE, 0xFF, 0xFF, 0xFF}));
    EXPECT_TRUE(prompts.messages().isEmpty());
}

TEST(ByteArrays, DatesAreSecondsSinceTheOrigin)
{
    test::ScriptedPrompts prompts;
    // Day number of 1 Jan 2000. Times 86400 it gives 3155846400 seconds, or 0xBC1A6500, which is
    // above the signed 32-bit range, so the field must be read as unsigned.
    const double jan2000 = 36526.0;
    QByteArray lsb(4, '\0');
    Date_To_Bytes(jan2000, 0, lsb, false);
    EXPECT_EQ(lsb, bytes({0x00, 0x65, 0x1A, 0xBC}));
    QByteArray msb(4, '\0');
    Date_To_Bytes(jan2000, 0, msb, true);
    EXPECT_EQ(msb, bytes({0xBC, 0x1A, 0x65, 0x00}));
    EXPECT_DOUBLE_EQ(Bytes_To_Date(0, lsb, false), jan2000);
    EXPECT_DOUBLE_EQ(Bytes_To_Date(0, msb, true), jan2000);
    // A field outside the array: a warning and 1 Jan 2000.
    EXPECT_DOUBLE_EQ(Bytes_To_Date(2, lsb, false), jan2000);
    EXPECT_EQ(prompts.messages().size(), 1);
}

TEST(ByteArrays, PutHexBytesReadsPairs)
{
    // Four hexadecimal characters, a target of two bytes: exactly the pairs are stored.
    QByteArray target(2, char(0x77));
    QString text = QStringLiteral("0aFF");
    Put_Hex_Bytes(text, 4, 0, target);
    EXPECT_EQ(target, bytes({0x0A, 0xFF}));
    EXPECT_EQ(text, QStringLiteral("0aFF"));
    // A short text is filled with spaces, whose pairs give 0.
    QByteArray three(3, char(0x77));
    QString shortText = QStringLiteral("1");
    // The text becomes "1" and five blanks. Its first pair, "1 ", gives 0x01 and not 0x10.
    Put_Hex_Bytes(shortText, 6, 0, three);
    EXPECT_EQ(three, bytes({0x01, 0x00, 0x00}));
    QByteArray blank(1, char(0x77));
    QString spaces;
    Put_Hex_Bytes(spaces, 2, 0, blank);
    EXPECT_EQ(quint8(blank[0]), 0);
    EXPECT_EQ(spaces, QStringLiteral("  "));
}

TEST(ByteArrays, ElapsedTimeTextsByThreshold)
{
    const double day = 1.0;
    const double sec = 1.0 / 86400.0;
    struct Case {
        double seconds;
        const char* text;
    } cases[] = {
        // The unit texts bring their own leading blank: one blank at each join, never two. A
        // count of one takes the singular.
        {60, "60 Secs"},
        {119, "119 Secs"},
        {120, "2 Mins 0 Secs"},
        {121, "2 Mins 1 Sec"},
        {3599, "59 Mins 59 Secs"},
        {3600, "1 Hour 0 Mins"},
        {7260, "2 Hours 1 Min"},
        {86399, "23 Hours 59 Mins"},
        {86400, "1 Day 0 Hours"},
        {90000, "1 Day 1 Hour"},
        {2591999, "29 Days 23 Hours"},
        {2592000, "4 Weeks 2 Days"},
        {(5 * 7 + 1) * 86400.0, "5 Weeks 1 Day"},
        {7257599, "11 Weeks 6 Days"},
        {(13 * 7 + 4) * 86400.0, "13 Weeks"},
        {(13 * 7 + 5) * 86400.0, "14 Weeks"},
    };
    // Times are day numbers with the later one first. Adding 100 days makes the fractions inexact,
    // so a case such as 119 seconds also checks that rounding does not shift a threshold.
    for (const Case& c : cases)
        EXPECT_EQ(Format_Elapsed_Time(100 * day + c.seconds * sec, 100 * day), QString::fromLatin1(c.text)) << c.seconds;
    EXPECT_EQ(Format_Elapsed_Time(100 * day, 100 * day + 90 * sec), QStringLiteral("-90 Secs"));
}

} // namespace
