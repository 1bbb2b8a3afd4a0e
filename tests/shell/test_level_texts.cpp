// The one rule of a level (an alarm or trigger set-point): its shortest text rounded once to the
// window's decimals, halves to even; in degrees F the shortest text that gives the device the
// very single back when typed again.
#include "shell/helpers/number_texts.h"
#include "shell/helpers/temperature.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace kalvix {
namespace {

// A number as the user types it, read locale-free.
double typedNumber(const std::string& text)
{
    double v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

// Hundredths as the shortest text a user would type ("-39.65", "26.1", "0").
std::string hundredthsText(long long n)
{
    const long long whole = (n < 0 ? -n : n) / 100;
    long long part = (n < 0 ? -n : n) % 100;
    std::string s = (n < 0 ? "-" : "") + std::to_string(whole);
    if (part != 0) {
        s += '.';
        s += char('0' + part / 10);
        if (part % 10 != 0)
            s += char('0' + part % 10);
    }
    return s;
}

QString stepsString(const std::optional<DecimalSteps>& steps)
{
    return steps ? stepsText(*steps, 0, u'.') : QStringLiteral("(none)");
}

TEST(LevelTexts, AHalfGoesToTheEvenNeighbourOnTheLevelsShortestText)
{
    const struct {
        float level;
        int decimals;
        bool withSign;
        QChar decimal;
        const char* shown;
    } cases[] = {
        // Typed halves whose single lies below or above the half: the text decides.
        {26.15f, 1, false, u'.', "26.2"},  {26.45f, 1, false, u'.', "26.4"},  {2.35f, 1, false, u'.', "2.4"},
        {-39.65f, 1, false, u'.', "-39.6"}, {26.25f, 1, true, u',', "+26,2"},  {-2.75f, 1, false, u',', "-2,8"},
        // Fewer digits than the window: zeros; never "-0".
        {28.0f, 2, true, u'.', "+28.00"},  {-0.04f, 1, true, u'.', "+0.0"},   {-0.05f, 1, false, u'.', "0.0"},
        {-0.051f, 1, false, u',', "-0,1"}, {9.3328f, 3, false, u'.', "9.333"}, {2.3445f, 3, false, u',', "2,344"},
        {1234.5677f, 0, false, u'.', "1235"}, {100000.0f, 2, false, u'.', "100000.00"},
        {1e-20f, 2, false, u'.', "0.00"},  {3.4e38f, 1, true, u'.', "+340000000000000000000000000000000000000.0"},
        {std::nanf(""), 1, true, u'.', ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(fixedLevelText(c.level, c.decimals, c.withSign, c.decimal), QString::fromLatin1(c.shown));
    }
}

TEST(LevelTexts, ShortestStepsAndTheirTexts)
{
    const struct {
        float value;
        int minDecimals;
        const char* text;
    } cases[] = {
        {28.25f, 1, "28.25"}, {28.0f, 1, "28.0"},   {-2.75f, 0, "-2.75"}, {1e10f, 0, "10000000000"},
        {0.00005f, 1, "0.00005"}, {-0.0f, 1, "0.0"}, {1234.5677f, 0, "1234.5677"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<DecimalSteps> s = shortestSteps(c.value);
        ASSERT_TRUE(s);
        EXPECT_EQ(stepsText(*s, c.minDecimals, u'.'), QString::fromLatin1(c.text));
    }
    EXPECT_FALSE(shortestSteps(std::numeric_limits<float>::infinity()));
    EXPECT_FALSE(shortestSteps(3.4e38f));   // beyond what steps count: the window writes its digits
}

// A level typed in either scale is stored as a single in degrees C; its shortest text in the
// scale it was typed in is what was typed, over the whole range of the loggers' levels, so a
// form reopens as typed and every window rounds what was typed.
TEST(LevelTexts, TypedLevelsRoundTripInEitherScale)
{
    // Every hundredth of a degree F from -60 to 320, and of a degree C from -60 to 160.
    for (long long n = -6000; n <= 32000; ++n) {
        const std::string typed = hundredthsText(n);
        const float celsius = float(fahrenheitToCelsius(typedNumber(typed)));
        const std::optional<DecimalSteps> shown = temperatureLevelSteps(celsius, true);
        ASSERT_EQ(stepsString(shown), QString::fromStdString(typed)) << typed << " °F";
    }
    for (long long n = -6000; n <= 16000; ++n) {
        const std::string typed = hundredthsText(n);
        const float celsius = float(typedNumber(typed));
        ASSERT_EQ(stepsString(temperatureLevelSteps(celsius, false)), QString::fromStdString(typed)) << typed << " °C";
    }
}

// A level set in degrees C (or by another program: any single) shown in degrees F gives the
// device that single back when the shown text is typed again, and is the shortest such text.
TEST(LevelTexts, ALevelShownInFahrenheitIssuesTheSameSingleAgain)
{
    const float levels[] = {26.45f, 2.35f, -39.65f, 28.25f, -2.75f, 0.0f, -17.777779f, 60.0f, 123.456f, 30.001234f};
    for (const float c : levels) {
        SCOPED_TRACE(c);
        const QString text = temperatureLevelFormText(c, true, 1, u',');
        const std::optional<double> typed = parseLocaleNumber(text, u',');
        ASSERT_TRUE(typed) << text.toStdString();
        EXPECT_EQ(float(fahrenheitToCelsius(*typed)), c) << text.toStdString();
    }
    EXPECT_EQ(temperatureLevelFormText(26.45f, true, 1, u'.'), QStringLiteral("79.61"));
    EXPECT_EQ(temperatureLevelFormText(25.0f, true, 1, u'.'), QStringLiteral("77.0"));
    EXPECT_EQ(temperatureLevelFormText(28.25f, false, 1, u','), QStringLiteral("28,25"));
    // In a window of one decimal: the °F text rounded, halves to even.
    const float typedHalf = float(fahrenheitToCelsius(79.85));
    EXPECT_EQ(setpointTemperatureText(typedHalf, 1, true, true, QStringLiteral("°F"), u'.'), QStringLiteral("+79.8°F"));
    EXPECT_EQ(temperatureLevelText(std::nanf(""), 1, true, true, u'.'), QString());
}

// The one °C to °F conversion: C x 1.8 + 32, as Celsius_To_Fahrenheit; the milli-degree form is
// the same line.
TEST(LevelTexts, OneConversionOfCelsiusToFahrenheit)
{
    EXPECT_EQ(celsiusToFahrenheit(-40.0), -40.0);
    EXPECT_EQ(celsiusToFahrenheit(100.0), 212.0);
    EXPECT_EQ(float(celsiusToFahrenheit(21.456)), Celsius_To_Fahrenheit(21.456f));
    EXPECT_EQ(milliCelsiusToMilliFahrenheit(-40000.0), -40000.0);
    EXPECT_EQ(milliCelsiusToMilliFahrenheit(100000.0), 212000.0);
}

} // namespace
} // namespace kalvix
