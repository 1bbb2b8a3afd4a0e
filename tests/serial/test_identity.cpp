/*
 * Checks two lookups that the serial link depends on: the decoding of a logger's identity reply
 * into its type, and the table that gives payload and reply sizes for a command code. The type
 * found by the first is the key for the second, since the same code can have other sizes, or no
 * entry, for another type. Both are called as plain functions with no port or logger, so each
 * table row stands alone.
 */
#include "serial/command_table.h"
#include "serial/identity.h"

#include <gtest/gtest.h>

using namespace kalvix::serial;

namespace {

// Pads to the 20 bytes of an identity reply. The count must not go below zero, so a text may have
// at most 20 characters; those used here have exactly 20.
QByteArray text20(const char* t)
{
    QByteArray b(t);
    b.append(QByteArray(20 - b.size(), ' '));
    return b;
}

TEST(Identity, EveryTextNamesItsType)
{
    struct Case {
        const char* text;
        int type;
        bool temperature;
        const char* unit;
    } cases[] = {
        {"Kestraven-QM460-v2--", 2, true, ""},  {"Kestraven-QM461-v1--", 3, true, ""},
        {"Kestraven-QM461-v2--", 4, true, ""},  {"Kestraven-QM340-v1--", 5, true, ""},
        {"Kestraven-QM341-v1--", 6, true, ""},  {"Kestraven-QM350-v1--", 7, true, ""},
        {"Kestraven-QM350-v2--", 8, true, ""},  {"Kestraven-QM340i-V01", 9, false, "mA"},
        {"Kestraven-QM341i-V01", 10, false, "mA"}, {"Kestraven-QM340V01--", 14, false, ""},
        {"Kestraven-QM341V01--", 15, false, ""}, {"Kestraven-QM340V10--", 16, false, ""},
        {"Kestraven-QM341V10--", 17, false, ""},
    };
    for (const Case& c : cases) {
        const IdentityDecode d = decodeIdentity(text20(c.text));
        EXPECT_TRUE(d.recognised) << c.text;
        EXPECT_EQ(d.loggerType, c.type) << c.text;
        EXPECT_EQ(d.expectedLength, 20) << c.text;
        EXPECT_EQ(d.temperatureReadings, c.temperature) << c.text;
        EXPECT_EQ(d.electricalUnitText, QString::fromLatin1(c.unit)) << c.text;
        EXPECT_FALSE(d.hasVersions);
    }
}

TEST(Identity, FirstGenerationReplyCarriesVersions)
{
    // Layout of the 25-byte reply: hardware version in bytes 0 and 1, software version in bytes 2
    // and 3, both high byte first, then the text from byte 4. So 01 02 reads as 1 * 256 + 2 = 258.
    QByteArray b(25, '\0');
    b[0] = 0x01;
    b[1] = 0x02;   // 258
    b[2] = 0x00;
    b[3] = 0x07;
    const QByteArray t("VORN-K BRANVEL - V");
    // The text has exactly 18 characters, so replacing 18 bytes leaves the reply at 25.
    b.replace(4, 18, t);
    const IdentityDecode d = decodeIdentity(b);
    EXPECT_TRUE(d.recognised);
    EXPECT_EQ(d.loggerType, 1);
    EXPECT_EQ(d.hardwareVersion, QStringLiteral("258"));
    EXPECT_EQ(d.softwareVersion, QStringLiteral("7"));
    EXPECT_EQ(d.expectedLength, 25);
}

TEST(Identity, SpacesAroundAreIgnoredButCaseCounts)
{
    // Two leading blanks make this reply 22 bytes long, and it still matches after trimming.
    EXPECT_EQ(decodeIdentity(QByteArray("  Kestraven-QM461-v2--")).loggerType, 4);
    EXPECT_FALSE(decodeIdentity(text20("kestraven-QM461-v2--")).recognised);
    EXPECT_FALSE(decodeIdentity(text20("Kestraven-QM999-v9--")).recognised);
    EXPECT_FALSE(decodeIdentity(QByteArray()).recognised);
    EXPECT_EQ(decodeIdentity(text20("Kestraven-QM999-v9--")).loggerType, 0);
}

TEST(CommandTable, PayloadsRepliesAndTimeOuts)
{
    struct Case {
        int type;
        char code;
        bool listed;
        int payload;
        int first;
        int reply;
        bool chunked;
        bool fixed;
    } cases[] = {
        {1, 5, true, 0, 0, 25, false, true},      {1, '?', true, 81, 1, kUntilDone, true, false},
        {1, ':', true, 0, 0, 81, false, true},    {1, '5', true, 32, 32, kUntilDone, false, false},
        {2, 'd', true, 81, 1, kUntilDone, true, false}, {2, 'b', true, 4, 4, 1, false, false},
        {2, 'm', false, 0, 0, 0, false, false},   {3, 'o', true, 480, 32, kUntilDone, true, false},
        {3, 'n', true, 64, 32, kUntilDone, true, false}, {3, 'm', true, 0, 0, 480, false, true},
        {3, 'y', false, 0, 0, 0, false, false},   {5, 'Y', false, 0, 0, 0, false, false},
        {5, 'u', true, 32, 32, 1, false, false},  {9, 's', true, 64, 32, kUntilDone, true, false},
        {17, 'x', true, 0, 0, 4, false, false},   {0, 5, true, 0, 0, 20, false, true},
    };
    // Code 'm' shows why the type matters: type 2 does not list it, while type 3 answers it with
    // 480 bytes. Type 0 has an entry for the identity command 5.
    for (const Case& c : cases) {
        const TagCommandInfo s = tagCommandInfo(c.type, quint8(c.code));
        EXPECT_EQ(s.listed, c.listed) << c.type << " " << c.code;
        // For a code that is not listed, the zeros in the row are fillers and are not compared.
        if (!c.listed)
            continue;
        EXPECT_EQ(s.payloadLength, c.payload) << c.type << " " << c.code;
        EXPECT_EQ(s.firstChunk, c.first) << c.type << " " << c.code;
        EXPECT_EQ(s.expectedLength, c.reply) << c.type << " " << c.code;
        EXPECT_EQ(s.chunkedWrite, c.chunked) << c.type << " " << c.code;
        EXPECT_EQ(s.fixedLengthRead, c.fixed) << c.type << " " << c.code;
    }
    // Refused and not listed are separate results: types 3 and 4 refuse 'W', while type 5 has no
    // entry for it.
    EXPECT_TRUE(tagCommandInfo(3, 'W').refused);
    EXPECT_TRUE(tagCommandInfo(4, 'W').refused);
    EXPECT_FALSE(tagCommandInfo(5, 'W').listed);
    // The time-out depends on the code alone: 'Y' and '[' get 2500 ms, the identity command 850
    // ms, and the two other codes tried here 750 ms.
    EXPECT_EQ(replyTimeoutMs(5), 850);
    EXPECT_EQ(replyTimeoutMs('Y'), 2500);
    EXPECT_EQ(replyTimeoutMs('['), 2500);
    EXPECT_EQ(replyTimeoutMs('m'), 750);
    EXPECT_EQ(replyTimeoutMs('D'), 750);
}

} // namespace
