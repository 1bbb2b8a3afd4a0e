/*
 * Checks the arithmetic behind measured values: rounding with halves to even, temperature and
 * humidity conversions, an adaptive filter, scaling between counts and ranges, and default alarm
 * limits. Tables pair inputs with expected results, and the failing row's inputs are streamed into
 * the message. Where a helper reports bad input, a ScriptedPrompts object declared before the call
 * holds the messages, and the test checks both the fallback value and what was shown. Some helpers
 * also have a shorter call that reads appConfig() and TAG_SETUP. Both outlive a test, so a test
 * that changes them copies them first and writes them back at its end.
 */
#include "shell/helpers/rounding.h"
#include "shell/helpers/temperature.h"
#include "shell/types/app_config.h"
#include "shell/types/tag_setup.h"
#include "support/scripted_prompts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kalvix;

TEST(Rounding, HalvesGoToTheEvenNeighbour)
{
    // The halves here (0.125, 0.375, 0.25 and the like) are exact in binary, so they are true
    // ties. 0.375 at two decimals lies midway between 0.37 and 0.38 and goes to the even 8; 0.125
    // goes down to 0.12. A value such as 0.15 has no exact double and would not test the tie rule.
    const struct {
        double value;
        int decimals;
        double expected;
    } cases[] = {
        {0.5, 0, 0.0},   {1.5, 0, 2.0},    {2.5, 0, 2.0},    {-2.5, 0, -2.0},   {0.125, 2, 0.12},
        {0.375, 2, 0.38}, {-0.125, 2, -0.12}, {1.23456, 2, 1.23}, {8.6817, 2, 8.68}, {12.6, 0, 13.0},
        {0.25, 1, 0.2},  {0.75, 1, 0.8},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(roundHalfEven(c.value, c.decimals), c.expected) << c.value << " " << c.decimals;
    EXPECT_EQ(roundHalfEvenToInteger(2.5), 2);
    EXPECT_EQ(roundHalfEvenToInteger(3.5), 4);
    EXPECT_EQ(roundHalfEvenToInteger(-3.5), -4);
    // Beyond the 64-bit range: its nearest end, never an undefined conversion.
    EXPECT_EQ(roundHalfEvenToInteger(1e25), std::numeric_limits<qint64>::max());
    EXPECT_EQ(roundHalfEvenToInteger(-1e25), std::numeric_limits<qint64>::min());
    // This double is 2^63, one more than the largest qint64, so it must be clamped. Its negative
    // on the next check is exactly the smallest qint64 and fits.
    EXPECT_EQ(roundHalfEvenToInteger(9223372036854775808.0), std::numeric_limits<qint64>::max());
    EXPECT_EQ(roundHalfEvenToInteger(-9223372036854775808.0), std::numeric_limits<qint64>::min());
    // NaN has no nearest end of the range, so it gets a fixed 0.
    EXPECT_EQ(roundHalfEvenToInteger(std::nan("")), 0);
}

TEST(Temperature, ConversionsBothWays)
{
    // The tolerance is needed because 98.6 has no exact float. -40 reads the same on both scales,
    // since -40 * 9 / 5 + 32 = -40, and is checked for exact equality after the loop.
    const struct {
        float c, f;
    } cases[] = {{-40.0f, -40.0f}, {100.0f, 212.0f}, {0.0f, 32.0f}, {37.0f, 98.6f}};
    for (const auto& c : cases) {
        EXPECT_NEAR(Celsius_To_Fahrenheit(c.c), c.f, 1e-4) << c.c;
        EXPECT_NEAR(Fahrenheit_To_Celsius(c.f), c.c, 1e-4) << c.f;
    }
    EXPECT_EQ(Celsius_To_Fahrenheit(-40.0f), -40.0f);
    EXPECT_EQ(Fahrenheit_To_Celsius(-40.0f), -40.0f);
}

TEST(Temperature, OverflowShowsAWarningAndGivesMinus40)
{
    // The largest float times 9 / 5 no longer fits a float, and NaN has no conversion. Each call
    // falls back to -40 and adds one message, hence two. As -40 is also a genuine result, only the
    // message tells a failure from a reading.
    test::ScriptedPrompts prompts;
    EXPECT_EQ(Celsius_To_Fahrenheit(std::numeric_limits<float>::max()), -40.0f);
    EXPECT_EQ(Fahrenheit_To_Celsius(std::nanf("")), -40.0f);
    // ASSERT ends the test here if the count is wrong, so the index below cannot run past the
    // list.
    ASSERT_EQ(prompts.messages().size(), 2);
    EXPECT_EQ(prompts.messages()[0].icon, PromptIcon::Exclamation);
}

TEST(Temperature, UnitText)
{
    // The first argument chooses between a degree sign and a plain blank, which keeps both forms
    // two characters long. The second picks the scale: 0 for C, 1 for F.
    EXPECT_EQ(Temperature_Unit_Text(true, 0), QString::fromUtf8("°C"));
    EXPECT_EQ(Temperature_Unit_Text(true, 1), QString::fromUtf8("°F"));
    EXPECT_EQ(Temperature_Unit_Text(false, 0), QStringLiteral(" C"));
    EXPECT_EQ(Temperature_Unit_Text(false, 1), QStringLiteral(" F"));

    // The call without arguments takes both choices from the configuration. EXPECT does not leave
    // the test on a failure, so the restore below still runs.
    const App_Config saved = appConfig();
    appConfig().Single_Byte_Code_Page = true;
    appConfig().Temperature_Scale = 1;
    EXPECT_EQ(Temperature_Unit_Text(), QString::fromUtf8("°F"));
    appConfig() = saved;
}

TEST(Humidity, DewPoint)
{
    // EXPECT_FLOAT_EQ allows only a few units in the last place, so the expected values hold only
    // for results already rounded to two decimals. At 100 % humidity the dew point is the air
    // temperature itself.
    const struct {
        float t, rh, expected;
    } cases[] = {
        {20.0f, 0.0f, -75.07f},    // RH floored at 0.01 %
        {20.0f, -5.0f, -75.07f},
        {20.0f, 0.01f, -75.07f},
        {20.0f, 100.0f, 20.0f},
        {25.0f, 50.0f, 13.85f},
        {-90.0f, 1.0f, -100.0f},   // floored at -100
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(Dew_Point(c.t, c.rh), c.expected) << c.t << " " << c.rh;
}

TEST(Humidity, DewPointFailureGivesMinus99)
{
    test::ScriptedPrompts prompts;
    // The failure value -99 differs from the floor of -100, so the two can be told apart.
    EXPECT_EQ(Dew_Point(std::nanf(""), 50.0f), -99.0f);
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_EQ(prompts.messages()[0].title, QStringLiteral("Generate Dew Point"));
}

TEST(Humidity, AbsoluteHumidity)
{
    const struct {
        float t, rh, expected;
    } cases[] = {{20.0f, 50.0f, 8.68f}, {0.0f, 100.0f, 4.9f}, {20.0f, 0.0f, 0.0f}, {30.0f, 100.0f, 30.58f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(Absolute_Humidity(c.t, c.rh), c.expected) << c.t << " " << c.rh;
}

TEST(AdaptiveFilter, FollowsLargeStepsAndDampsSmallOnes)
{
    // Strength 0 or less: the new reading, not rounded.
    EXPECT_FLOAT_EQ(Adaptive_Filter(0.0f, 10, 21.2345f, 20.0f), 21.2345f);
    EXPECT_FLOAT_EQ(Adaptive_Filter(-1.0f, 10, 21.2345f, 20.0f), 21.2345f);
    // Steps below 0.07 either way: the new reading to 2 decimals.
    EXPECT_FLOAT_EQ(Adaptive_Filter(1.0f, 10, 20.0512f, 20.0012f), 20.05f);
    EXPECT_FLOAT_EQ(Adaptive_Filter(1.0f, 10, 19.9512f, 20.0012f), 19.95f);
    // With no change |diff| is 0, which the formula for larger steps divides by; this case belongs
    // to the small-step rule.
    EXPECT_FLOAT_EQ(Adaptive_Filter(1.0f, 10, 20.0f, 20.0f), 20.0f);
    // Larger steps: previous + diff / (1 + strength / divisor / |diff|).
    // diff 1, strength 1, divisor 10: den 1.1, 20 + 0.90909 -> 20.91.
    EXPECT_FLOAT_EQ(Adaptive_Filter(1.0f, 10, 21.0f, 20.0f), 20.91f);
    // The mirror of the case above: 20 - 0.90909 gives 19.09.
    EXPECT_FLOAT_EQ(Adaptive_Filter(1.0f, 10, 19.0f, 20.0f), 19.09f);
}

TEST(AdaptiveFilter, ZeroDivisorGivesZeroWithAWarning)
{
    test::ScriptedPrompts prompts;
    // The step of 5 is well over 0.07, so the divisor matters. The result is 0, neither the new
    // reading nor the previous one.
    EXPECT_EQ(Adaptive_Filter(1.0f, 0, 25.0f, 20.0f), 0.0f);
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_EQ(prompts.messages()[0].title, QStringLiteral("Improved Adaptive Filter"));
}

TEST(ProcessValues, ElectricalUnits)
{
    EXPECT_FLOAT_EQ(To_Electrical_Units(12.0f, false, 2.0f, 5.0f), 12.0f);
    // With the flag set the result is (value - zero) / span: (12 - 2) / 5 = 2. A span of 0 gives 0
    // instead of a division, and a cleared flag returns the value unchanged.
    EXPECT_FLOAT_EQ(To_Electrical_Units(12.0f, true, 2.0f, 5.0f), 2.0f);
    EXPECT_FLOAT_EQ(To_Electrical_Units(12.0f, true, 2.0f, 0.0f), 0.0f);

    const App_Config savedConfig = appConfig();
    const TagSetup savedTag = TAG_SETUP;
    appConfig().Electrical_Units_Shown = true;
    TAG_SETUP.Eng_Zero = 4.0f;
    TAG_SETUP.Eng_Span = 2.0f;
    // Zero and span now come from TAG_SETUP and the flag from the configuration: (10 - 4) / 2 = 3.
    EXPECT_FLOAT_EQ(To_Electrical_Units(10.0f), 3.0f);
    appConfig() = savedConfig;
    TAG_SETUP = savedTag;
}

TEST(ProcessValues, RangeCounts)
{
    // Counts run from 0 to 65535 across the range. 0x8000 is 32768, and -200 + 600 * 32768 / 65535
    // = 100.0046, which is 100 once rounded to two decimals. The reversed range gives 400 + 600 =
    // 1000.
    const struct {
        qint32 count;
        float low, high, value;
    } cases[] = {
        {0x0000, -200.0f, 400.0f, -200.0f}, {0x8000, -200.0f, 400.0f, 100.0f}, {0xFFFF, -200.0f, 400.0f, 400.0f},
        {0xFFFF, 400.0f, -200.0f, 1000.0f}, // |span| is used: low + the whole span
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(Count_To_Range_Value(c.count, c.low, c.high), c.value) << c.count;

    EXPECT_EQ(Range_Value_To_Count(-200.0f, -200.0f, 400.0f), 0);
    EXPECT_EQ(Range_Value_To_Count(400.0f, -200.0f, 400.0f), 65535);
    // A value above the range stops at the highest count.
    EXPECT_EQ(Range_Value_To_Count(1000.0f, -200.0f, 400.0f), 65535);
    EXPECT_EQ(Range_Value_To_Count(100.0f, -200.0f, 400.0f), 32768); // 32767.5 -> even
    test::ScriptedPrompts prompts;
    // Equal ends leave no span to divide by: the count is 0 and one message is shown.
    EXPECT_EQ(Range_Value_To_Count(5.0f, 3.0f, 3.0f), 0);
    EXPECT_EQ(prompts.messages().size(), 1);
}

TEST(InputTypes, RoundingDecimals)
{
    // This value reads differently at two, three and four decimals (1.23, 1.235, 1.2346), so each
    // result shows how many were kept. For types 4 and 9 a lin of 12, and for type 7 a lin of 22,
    // raises two decimals to three.
    const float v = 1.234567f;
    const struct {
        int type, lin;
        float expected;
    } cases[] = {
        {4, 0, 1.23f},  {4, 12, 1.235f}, {9, 0, 1.23f},  {9, 12, 1.235f}, {7, 0, 1.23f},   {7, 22, 1.235f},
        {6, 0, 1.23f},  {8, 0, 1.23f},   {99, 0, 1.23f}, {100, 0, 1.23f}, {101, 0, 1.23f}, {102, 0, 1.23f},
        {0, 0, 1.235f}, {2, 0, 1.235f},  {5, 0, 1.235f}, {1, 0, 1.2346f}, {3, 0, 1.2346f}, {50, 0, 1.2346f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(Round_By_Input_Type(c.type, v, c.lin), c.expected) << c.type << "/" << c.lin;
}

TEST(InputTypes, TemperatureChannels)
{
    // The lin values that give three decimals in the rounding test (12 for types 4 and 9, 22 for
    // type 7) make the same types invalid here. Type 0 follows the flag.
    const struct {
        int type, lin;
        bool flag;
        int kind;
        bool expected;
    } cases[] = {
        {0, 0, true, 2, true},   {0, 0, false, 2, false}, {3, 0, false, 3, true}, {1, 0, true, 4, false},
        {2, 0, true, 3, true},   {4, 0, false, 4, true},  {4, 12, false, 4, false}, {9, 12, false, 4, false},
        {9, 1, false, 4, true},  {6, 0, false, 4, true},  {100, 0, false, 4, true}, {101, 0, false, 4, true},
        {7, 22, false, 4, false}, {7, 0, false, 4, true}, {8, 0, false, 2, false}, {102, 0, true, 3, false},
        {5, 0, true, 2, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Input_Type_Is_Valid(c.type, c.lin, c.flag, c.kind), c.expected)
            << c.type << "/" << c.lin << "/" << c.flag << "/" << c.kind;
}

TEST(AlarmLimits, DefaultsByTypeAndScale)
{
    // The Fahrenheit columns are the Celsius limits converted, as 70 * 9 / 5 + 32 = 158. Types
    // without defaults give 0 on both scales, not 32.
    const struct {
        int type;
        float highC, lowC, highF, lowF;
    } cases[] = {
        {1, 70, -30, 158, -22},   {4, 70, -30, 158, -22},   {5, 125, -30, 257, -22}, {6, 125, -30, 257, -22},
        {7, 140, -30, 284, -22},  {8, 140, -30, 284, -22},  {11, 85, -40, 185, -40}, {12, 85, -40, 185, -40},
        {13, 125, 0, 257, 32},    {22, 140, 15, 284, 59},   {23, 140, 15, 284, 59},  {14, 0, 0, 0, 0},
        {18, 0, 0, 0, 0},         {19, 0, 0, 0, 0},         {0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(Default_Alarm_Limit(1, QString(), c.type, 0), c.highC);
        EXPECT_EQ(Default_Alarm_Limit(2, QString(), c.type, 0), c.lowC);
        // A selector of 0 gives the low limit, just as 2 does.
        EXPECT_EQ(Default_Alarm_Limit(0, QString(), c.type, 0), c.lowC);
        EXPECT_EQ(Default_Alarm_Limit(1, QString(), c.type, 1), c.highF);
        EXPECT_EQ(Default_Alarm_Limit(2, QString(), c.type, 1), c.lowF);
    }
}

TEST(AlarmLimits, CurrentLoggersKeepTheBoxNumber)
{
    // These two types return the number in the text, whatever the scale. Text that is not a number
    // gives 1000 for the high limit and -1000 for the low one.
    for (int type : {9, 10}) {
        EXPECT_EQ(Default_Alarm_Limit(1, QStringLiteral("abc"), type, 0), 1000.0f);
        EXPECT_EQ(Default_Alarm_Limit(2, QStringLiteral("abc"), type, 1), -1000.0f);
        EXPECT_EQ(Default_Alarm_Limit(1, QStringLiteral("12.5"), type, 0), 12.5f);
        EXPECT_EQ(Default_Alarm_Limit(2, QStringLiteral("4"), type, 1), 4.0f);
    }
    const TagSetup savedTag = TAG_SETUP;
    const App_Config savedConfig = appConfig();
    TAG_SETUP.logger_type = 11;
    appConfig().Temperature_Scale = 1;
    // Type 11 has limits of 85 and -40 °C. The low one is -40 on either scale, so only the high
    // one, 185, proves that the configured scale was used.
    EXPECT_EQ(Default_Alarm_Limit(2, QString()), -40.0f);
    EXPECT_EQ(Default_Alarm_Limit(1, QString()), 185.0f);
    TAG_SETUP = savedTag;
    appConfig() = savedConfig;
}
