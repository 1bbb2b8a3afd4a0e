/*
 * Checks the table of logger types against values written out a second time here, so that a
 * changed entry shows up as a failure. An integer code leads to a type's record, and the helpers
 * for names, families, limits, units and filter groups are asked with the same codes. Codes next
 * to the table's ends, such as 0 and 24, are used to show what an unknown type gives. The tests
 * only read the table; the one piece of shared state they change is TAG_SETUP, which is put back
 * within the test.
 */
#include "shell/helpers/logger_names.h"
#include "shell/types/logger_types.h"
#include "shell/types/reader_family.h"
#include "shell/types/tag_setup.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

using namespace kalvix;

TEST(LoggerTypes, ModelNamesByCode)
{
    // Several codes share one name: 1, 2 and 20 are all QM460T, so a name cannot be turned back
    // into a code. Codes outside 1 to 23 give an empty name, not an error.
    const struct {
        int code;
        const char* name;
    } cases[] = {
        {1, "QM460T"},   {2, "QM460T"},    {20, "QM460T"},   {3, "QM461T"},   {4, "QM461T"},   {21, "QM461T"},
        {5, "QM340T"},   {6, "QM341T"},    {7, "QM350T"},    {8, "QM350T"},   {9, "QM340i"},   {10, "QM341i"},
        {11, "QM21T"},   {12, "QM22T"},    {13, "QM23T"},    {14, "QM340V1"}, {15, "QM341V1"}, {16, "QM340V10"},
        {17, "QM341V10"}, {18, "QM9000"},  {19, "QM24TH"},   {22, "QM25T-A"}, {23, "QM26T-A"}, {0, ""},
        {24, ""},        {-1, ""},         {255, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Logger_Type_Name(c.code, 0), QString::fromLatin1(c.name)) << c.code;
}

TEST(LoggerTypes, HighSecurityNameOnlyForTypes3And4)
{
    EXPECT_EQ(Logger_Type_Name(3, 1), QStringLiteral("QM461T-HS"));
    EXPECT_EQ(Logger_Type_Name(4, 1), QStringLiteral("QM461T-HS"));
    // The suffix needs the security value to be exactly 1; a 2 gives the plain name. Code 21 has
    // the same plain name as 3 and 4 but never takes the suffix.
    EXPECT_EQ(Logger_Type_Name(4, 2), QStringLiteral("QM461T"));
    EXPECT_EQ(Logger_Type_Name(21, 1), QStringLiteral("QM461T"));
    EXPECT_EQ(Logger_Type_Name(2, 1), QStringLiteral("QM460T"));

    // The one-argument form follows the current serial record.
    const TagSetup saved = TAG_SETUP;
    // TAG_SETUP is global, so the whole record is saved first and put back at the end. The checks
    // between are EXPECTs, which do not leave the test early, so the restore is reached when one
    // fails.
    TAG_SETUP.Tag_Security = 1;
    EXPECT_EQ(Logger_Type_Name(4), QStringLiteral("QM461T-HS"));
    TAG_SETUP.Tag_Security = 0;
    EXPECT_EQ(Logger_Type_Name(4), QStringLiteral("QM461T"));
    TAG_SETUP = saved;
}

TEST(LoggerTypes, FamiliesAndReaderFamilies)
{
    // Walks the table itself, so a new entry is tested too and must fit the code ranges spelled
    // out below.
    for (const LoggerTypeInfo& t : allLoggerTypes()) {
        SCOPED_TRACE(t.code);
        const int c = t.code;
        const bool serial = (c >= 1 && c <= 10) || (c >= 14 && c <= 17);
        const bool button = c == 11 || c == 12 || c == 13 || c == 19 || c == 22 || c == 23;
        EXPECT_EQ(isSerialType(c), serial);
        EXPECT_EQ(isButtonType(c), button);
        EXPECT_EQ(isMk3Type(c), c == 20 || c == 21);
        EXPECT_EQ(isNetworkType(c), c == 18);
        // Every type outside the serial group counts as multi-channel here, the button types, 18
        // and the two Mk3 codes included.
        EXPECT_EQ(t.isMultiChannel(), !serial);
        ReaderFamily expected = ReaderFamily::QM46x; // serial 1-4 and the Mk3 tags
        if (button)
            expected = ReaderFamily::OneWire;
        else if ((c >= 5 && c <= 10) || (c >= 14 && c <= 17))
            expected = ReaderFamily::QM34x;
        else if (c == 18)
            expected = ReaderFamily::Network;
        EXPECT_EQ(t.readerFamily, expected);
    }
    // Codes run from 1 to 23 with no gap; a lookup outside them returns null, which callers must
    // test before using the record.
    EXPECT_EQ(allLoggerTypes().size(), 23u);
    EXPECT_EQ(loggerTypeInfo(0), nullptr);
    EXPECT_EQ(loggerTypeInfo(24), nullptr);
    EXPECT_EQ(loggerFamily(99), LoggerFamily::Unknown);
}

TEST(LoggerTypes, StoredReaderFamilyCodes)
{
    // A stored family is itself a logger type code, and any member stands for its family: 3 reads
    // as QM46x just as 1 does, and 7 as QM34x just as 5 does.
    const struct {
        int code;
        ReaderFamily family;
    } cases[] = {
        {1, ReaderFamily::QM46x}, {5, ReaderFamily::QM34x},  {11, ReaderFamily::OneWire}, {12, ReaderFamily::OneWire},
        {13, ReaderFamily::OneWire}, {19, ReaderFamily::OneWire}, {22, ReaderFamily::OneWire},
        {23, ReaderFamily::OneWire}, {18, ReaderFamily::Network}, {7, ReaderFamily::QM34x}, {3, ReaderFamily::QM46x},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readerFamilyFromCode(c.code), c.family) << c.code;
    EXPECT_TRUE(isSerialReaderFamily(1));
    EXPECT_TRUE(isSerialReaderFamily(5));
    EXPECT_FALSE(isSerialReaderFamily(11));
    EXPECT_FALSE(isSerialReaderFamily(18));
}

TEST(LoggerTypes, IdentityTexts)
{
    // Blanks around the text are ignored, but case is not: a small "k" at the start gives 0, the
    // answer for no match. Version marks matter, as v1 and v2 of the same model are different
    // types.
    const struct {
        const char* text;
        int type;
    } cases[] = {
        {"VORN-K BRANVEL - V", 1},     {"Kestraven-QM460-v2--", 2}, {"Kestraven-QM461-v1--", 3},
        {"Kestraven-QM461-v2--", 4},   {"   Kestraven-QM461-v2--", 4}, {"Kestraven-QM461-v2--  ", 4},
        {"Kestraven-QM340-v1--", 5},   {"Kestraven-QM341-v1--", 6}, {"Kestraven-QM350-v1--", 7},
        {"Kestraven-QM350-v2--", 8},   {"Kestraven-QM340i-V01", 9}, {"Kestraven-QM341i-V01", 10},
        {"Kestraven-QM340V01--", 14},  {"Kestraven-QM341V01--", 15}, {"Kestraven-QM340V10--", 16},
        {"Kestraven-QM341V10--", 17},  {"kestraven-QM461-v2--", 0}, {"", 0}, {"Kestraven-QM9000", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(loggerTypeFromIdentity(QString::fromLatin1(c.text)), c.type) << c.text;
    // The reply length is a field of its own, not the length of the identity text: type 1 has 18
    // characters of text but a reply of 25, while type 2 has 20 of both.
    EXPECT_EQ(loggerTypeInfo(1)->identityReplyLength, 25);
    EXPECT_EQ(loggerTypeInfo(2)->identityReplyLength, 20);
    EXPECT_EQ(loggerTypeInfo(9)->identityUnitText, "mA");
    // Type 14 has no unit text in its identity, although electricalUnitText gives "V" for it; the
    // two must not be swapped.
    EXPECT_EQ(loggerTypeInfo(14)->identityUnitText, "");
    EXPECT_FALSE(loggerTypeInfo(9)->temperatureReadings);
    EXPECT_TRUE(loggerTypeInfo(8)->temperatureReadings);
}

TEST(LoggerTypes, SerialLayoutFacts)
{
    // Reading size and capacity go together: types 7 and 8 use 4 bytes for each of 8192 readings,
    // the same 32768 bytes as 16384 readings of 2 bytes.
    const struct {
        int code, header, perReading, block, capacity;
    } cases[] = {
        {1, 5, 4, 81, 1948},   {2, 10, 2, 81, 1948},  {3, 12, 2, 480, 16384}, {4, 12, 2, 480, 16384},
        {5, 12, 2, 480, 16384}, {6, 12, 2, 480, 16384}, {7, 12, 4, 480, 8192}, {8, 12, 4, 480, 8192},
        {9, 12, 2, 480, 16384}, {10, 12, 2, 480, 16384}, {14, 12, 2, 480, 16384}, {17, 12, 2, 480, 16384},
    };
    for (const auto& c : cases) {
        const LoggerTypeInfo* t = loggerTypeInfo(c.code);
        // Stops the test on a missing entry, since the lines below dereference the pointer.
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->downloadHeaderBytes, c.header) << c.code;
        EXPECT_EQ(t->bytesPerReading, c.perReading) << c.code;
        EXPECT_EQ(t->configBlockSize, c.block) << c.code;
        EXPECT_EQ(t->logCapacity, c.capacity) << c.code;
    }
    // Zero, so a download size cannot be worked out from this field for type 11.
    EXPECT_EQ(loggerTypeInfo(11)->bytesPerReading, 0);
}

// The one limit the reads and the open of a data file share: what the type's memory holds (a
// serial download counts its readings in 16 bits), never what a device says of itself.
TEST(LoggerTypes, StorableReadingCountsStopAtTheTypesMemory)
{
    // For the serial types the limit is the largest 16-bit count, 65535, and not logCapacity,
    // which is 16384 for type 5.
    const struct {
        int code;
        qint64 limit;
    } cases[] = {{1, 65535}, {5, 65535}, {17, 65535}, {11, 2048}, {12, 8192}, {13, 8192}, {19, 8192},
                 {22, 8192}, {23, 8192}, {18, 129000}, {20, 24576}, {21, 24576}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Both ends are inclusive: 0 and the limit pass, one more or a negative count fails. The
        // largest 64-bit value must be refused too, so a count may not be narrowed before it is
        // compared.
        EXPECT_TRUE(storableReadingCount(c.code, 0));
        EXPECT_TRUE(storableReadingCount(c.code, c.limit));
        EXPECT_FALSE(storableReadingCount(c.code, c.limit + 1));
        EXPECT_FALSE(storableReadingCount(c.code, -1));
        EXPECT_FALSE(storableReadingCount(c.code, std::numeric_limits<qint64>::max()));
    }
    // A type that is not in the table can store nothing, not even one reading.
    EXPECT_FALSE(storableReadingCount(0, 1));
    EXPECT_FALSE(storableReadingCount(24, 1));
}

// The process loggers (current and voltage inputs) take levels in engineering units; every other
// type, and a code not in the table, takes temperatures.
TEST(LoggerTypes, ProcessLevelsAndTheirElectricalUnit)
{
    const std::set<int> current = {9, 10};
    const std::set<int> voltage = {14, 15, 16, 17};
    for (int c = 0; c <= 24; ++c) {
        SCOPED_TRACE(c);
        // No code is in both sets, so the sum is 1 for a process logger and 0 for the rest.
        EXPECT_EQ(takesProcessLevels(c), current.count(c) + voltage.count(c) == 1);
        EXPECT_EQ(electricalUnitText(c), QLatin1String(current.count(c) ? "mA" : voltage.count(c) ? "V" : ""));
    }
}

TEST(LoggerTypes, IssueAbilities)
{
    const std::set<int> delayed = {3, 4, 6, 7, 8, 10, 15, 17};
    const std::set<int> bleep = {6, 10, 15, 17};
    for (int c = 1; c <= 17; ++c) {
        // Codes 11 to 13 lie inside the range but are button types, for which these abilities are
        // not checked.
        if (!isSerialType(c))
            continue;
        const LoggerTypeInfo* t = loggerTypeInfo(c);
        EXPECT_EQ(t->delayedStart, delayed.count(c) == 1) << c;
        EXPECT_EQ(t->bleepRate, bleep.count(c) == 1) << c;
        // The blink rate starts at code 4, so type 3 lacks it although it shares its model name
        // with type 4.
        EXPECT_EQ(t->ledBlinkRate, c >= 4) << c;
    }
}

TEST(LoggerTypes, PasswordGenerations)
{
    // Neighbouring types can share a password type: 1 and 2 both use 2, and 8 uses 7. In each row
    // the current generation is the highest one in the set.
    const struct {
        int code, passwordType, current;
        std::set<int> generations;
    } cases[] = {
        {1, 2, 2, {1, 2}},        {2, 2, 2, {1, 2}},        {4, 3, 2, {1, 2}},           {5, 6, 2, {1, 2}},
        {8, 7, 2, {1, 2}},        {10, 9, 2, {1, 2}},       {15, 14, 2, {2}},            {17, 16, 2, {2}},
        {11, 11, 6, {1, 2, 3, 4, 5, 6}}, {13, 13, 6, {1, 2, 3, 4, 5, 6}}, {22, 22, 6, {4, 5, 6}},
        {23, 23, 6, {6}},         {19, 19, 7, {1, 2, 5, 6, 7}}, {18, 18, 3, {1, 2, 3}}, {20, 20, 5, {2, 4, 5}},
        {21, 21, 5, {2, 4, 5}},
    };
    for (const auto& c : cases) {
        const LoggerTypeInfo* t = loggerTypeInfo(c.code);
        EXPECT_EQ(t->passwordType, c.passwordType) << c.code;
        EXPECT_EQ(t->currentGeneration, c.current) << c.code;
        // Running from 0 to 8 goes past both ends of every set and also tests the gaps, such as 3
        // and 4 for type 19.
        for (int g = 0; g <= 8; ++g)
            EXPECT_EQ(t->hasGeneration(g), c.generations.count(g) == 1) << c.code << "/" << g;
    }
}

TEST(LoggerTypes, FilterGroupsAndEntries)
{
    // Group 1 takes the Mk3 types and also codes outside the table, so an unknown code still has a
    // group to be listed in.
    const struct {
        int code, group;
    } cases[] = {
        {1, 5}, {2, 5}, {3, 6}, {4, 6}, {5, 2}, {6, 2}, {7, 4}, {8, 4}, {9, 3}, {10, 3}, {11, 7}, {12, 8},
        {13, 9}, {14, 11}, {15, 11}, {16, 12}, {17, 12}, {18, 13}, {19, 10}, {22, 14}, {23, 15}, {20, 1},
        {21, 1}, {0, 1}, {255, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(filterGroupOfCode(c.code), c.group) << c.code;

    // The device filter list's model texts (none for the codes listed under "ALL").
    const struct {
        // Where two types share a group the text may stand on both, as for 5 and 6, or on one: 9
        // has it and 10 is empty, likewise 14 and 15, 16 and 17.
        int code;
        const char* text;
    } entries[] = {
        {11, "QM21T"}, {5, "QM340/341  - T/TR"}, {6, "QM340/341  - T/TR"}, {9, "QM340i/341i"}, {14, "QM340/341V1"},
        {16, "QM340/341V10"}, {8, "QM350T"}, {7, "QM350T"}, {2, "QM460T"}, {4, "QM461T"}, {18, "QM9000"},
        {19, "QM24TH"}, {23, "QM26T-A"}, {10, ""}, {15, ""}, {17, ""}, {20, ""}, {21, ""},
    };
    // Comparing with a string_view compares the characters, not the addresses of two literals.
    for (const auto& e : entries)
        EXPECT_EQ(loggerTypeInfo(e.code)->filterModelText, std::string_view(e.text)) << e.code;
}
