/*
 * Converts temperatures between the two scales, turns levels and thresholds into text, and works
 * out humidity values, a smoothed reading and default alarm limits. Levels come in as singles in
 * degrees C; the text functions first reduce them to a whole number of decimal steps
 * (temperatureLevelSteps, temperatureThresholdSteps) and then format those, so rounding for
 * display starts from the short decimal and not from binary digits. The calculations run in double
 * and pass through fitsSingle before they are narrowed. Several of them show a message box on
 * failure and return a fixed number, so a caller cannot tell that number from a result.
 */
#include "shell/helpers/temperature.h"

#include "shell/helpers/number_texts.h"

#include "shell/helpers/rounding.h"
#include "shell/msgbox.h"
#include "shell/types/app_config.h"
#include "shell/types/logger_types.h"
#include "shell/types/tag_setup.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace kalvix {

namespace {

// Must be asked before a cast to float, since converting a double outside the float range is
// undefined. NaN and the infinities are refused too.
bool fitsSingle(double v) { return std::isfinite(v) && std::fabs(v) <= std::numeric_limits<float>::max(); }

} // namespace

bool Is_Temperature_Type(qint32 inputType, qint32 linearisation)
{
    switch (inputType) {
    case 4:
    case 9: return linearisation != 12;
    case 6: return true;
    case 7: return linearisation != 22;
    case 100:
    case 101: return true;
    default: return false;
    }
}

float Fahrenheit_To_Celsius(float fahrenheit)
{
    const double c = fahrenheitToCelsius(static_cast<double>(fahrenheit));
    if (!fitsSingle(c)) {
        showProgramMessage(Runtime_Fault_Message(RuntimeFault::Overflow), PromptIcon::Exclamation);
        // -40 is the point where both scales read the same, so the fallback means one temperature
        // in either.
        return -40.0f;
    }
    return static_cast<float>(c);
}

float Celsius_To_Fahrenheit(float celsius)
{
    const double f = celsiusToFahrenheit(static_cast<double>(celsius));
    // Levels above about 1.89e38 end here, because 1.8 times them exceeds the largest float.
    if (!fitsSingle(f)) {
        showProgramMessage(Runtime_Fault_Message(RuntimeFault::Overflow), PromptIcon::Exclamation);
        return -40.0f;
    }
    return static_cast<float>(f);
}

std::optional<DecimalSteps> temperatureLevelSteps(float celsius, bool fahrenheit)
{
    if (!fahrenheit)
        return shortestSteps(celsius);
    if (!std::isfinite(celsius))
        return std::nullopt;
    // The fewest decimals first: at each, the converted level rounded to them and its two
    // neighbours (the conversion's own rounding can put the level's text on either side), the
    // nearest of those that give the single back.
    const double shown = celsiusToFahrenheit(double(celsius));
    // For 26.45 °C, 0 decimals try 79, 80 and 81 and 1 decimal tries 79.5, 79.6 and 79.7, none of
    // which converts back to the same single; 2 decimals find 79.61, which does.
    for (int decimals = 0; decimals <= 15; ++decimals) {
        const double scaled = shown * kStepScales[decimals];
        // Below 1e15 a double still holds each whole number exactly, so the neighbours one step
        // away are distinct and the cast to long long fits. More decimals only make the number
        // larger, hence the break.
        if (!(std::fabs(scaled) < 1e15))
            break;
        const double nearest = std::nearbyint(scaled);
        std::optional<DecimalSteps> found;
        double closest = 0;
        for (const double steps : {nearest - 1, nearest, nearest + 1}) {
            const double typed = steps / kStepScales[decimals];
            const double off = std::fabs(typed - shown);
            // The comparison is made as float, the precision the level is held in. Because the
            // distance test is strict, the lower candidate stays when two are equally near.
            if (float(fahrenheitToCelsius(typed)) == celsius && (!found || off < closest)) {
                found = DecimalSteps{static_cast<long long>(steps), decimals};
                closest = off;
            }
        }
        if (found)
            return found;
    }
    // No text of up to 15 decimals gives the single back (a level so near 0 °C that degrees F
    // have no digits for it): the level's own single in degrees F.
    return shortestSteps(float(shown));
}

std::optional<DecimalSteps> temperatureThresholdSteps(float celsius, bool fahrenheit)
{
    if (!std::isfinite(celsius))
        return std::nullopt;
    // Celsius_To_Fahrenheit's single where it has one (without its warning where it has none).
    double shown = celsius;
    if (fahrenheit) {
        shown = celsiusToFahrenheit(double(celsius));
        if (fitsSingle(shown))
            shown = double(float(shown));
    }
    // The second rounding removes what the multiplication leaves behind: 0.29 * 100 is
    // 28.999999999999996 in double, which the cast below would cut to 28.
    const double steps = std::nearbyint(roundHalfEven(shown, 2) * 100.0);
    if (!(std::fabs(steps) < 1e15))
        return std::nullopt;
    return DecimalSteps{static_cast<long long>(steps), 2};
}

QString temperatureThresholdText(float celsius, int decimals, bool fahrenheit, QChar decimalChar)
{
    if (const std::optional<DecimalSteps> steps = temperatureThresholdSteps(celsius, fahrenheit))
        return fixedStepsText(*steps, decimals, false, decimalChar);
    return QString();
}

QString temperatureLevelText(float celsius, int decimals, bool withSign, bool fahrenheit, QChar decimalChar)
{
    if (const std::optional<DecimalSteps> steps = temperatureLevelSteps(celsius, fahrenheit))
        return fixedStepsText(*steps, decimals, withSign, decimalChar);
    // A level without steps is formatted from its single, converted in double and narrowed once.
    return fixedLevelText(fahrenheit ? float(celsiusToFahrenheit(double(celsius))) : celsius, decimals, withSign,
                          decimalChar);
}

QString setpointTemperatureText(float celsius, int decimals, bool withSign, bool fahrenheit, const QString& unitText,
                                QChar decimalChar)
{
    return temperatureLevelText(celsius, decimals, withSign, fahrenheit, decimalChar) + unitText;
}

QString temperatureLevelFormText(float celsius, bool fahrenheit, int minDecimals, QChar decimalChar)
{
    if (const std::optional<DecimalSteps> steps = temperatureLevelSteps(celsius, fahrenheit))
        return stepsText(*steps, minDecimals, decimalChar);
    // A level that is not finite leaves the box empty; a finite one without steps is written from
    // its single, without padding to minDecimals.
    if (!std::isfinite(celsius))
        return QString();
    return shortestSingleText(fahrenheit ? float(celsiusToFahrenheit(double(celsius))) : celsius, decimalChar);
}

QString Temperature_Unit_Text(bool singleByteCodePage, int temperatureScale)
{
    const QChar letter = temperatureScale == kScaleFahrenheit ? QLatin1Char('F') : QLatin1Char('C');
    return (singleByteCodePage ? QString(QChar(0x00B0)) : QStringLiteral(" ")) + letter;
}

QString Temperature_Unit_Text()
{
    return Temperature_Unit_Text(appConfig().Single_Byte_Code_Page, appConfig().Temperature_Scale);
}

std::optional<float> dewPointOf(float temperatureC, float relativeHumidity)
{
    float rh = relativeHumidity;
    // The logarithm needs a value above zero, so 0 % and negative readings are raised first. NaN
    // passes this test and is caught by fitsSingle below.
    if (rh < 0.01f)
        rh = 0.01f;
    const double t = temperatureC;
    const double a = std::log(static_cast<double>(rh));
    // The first term is the natural logarithm of rh / 100, as 0.4343 times a is the base-ten
    // logarithm and 2 is that of 100. It is about zero at 100 %, where the dew point equals the
    // temperature; 20 °C at 50 % gives g of about 0.646 and a dew point of 9.26.
    const double g = (a * 0.4343 - 2.0) / 0.4343 + 17.62 * t / (243.12 + t);
    const double d = 243.12 * g / (17.62 - g);
    if (!fitsSingle(d))
        return std::nullopt;
    float dp = static_cast<float>(d);
    if (dp < -100.0f)
        dp = -100.0f;
    return static_cast<float>(roundHalfEven(dp, 2));
}

float Dew_Point(float temperatureC, float relativeHumidity)
{
    if (const std::optional<float> dp = dewPointOf(temperatureC, relativeHumidity))
        return *dp;
    showProgramMessage(Calculation_Title("DEW_POINT_TITLE", "Generate Dew Point"), Runtime_Fault_Text(RuntimeFault::Overflow),
                       PromptIcon::Exclamation);
    return -99.0f;
}

float Absolute_Humidity(float temperatureC, float relativeHumidity)
{
    const double t = roundHalfEven(temperatureC, 2);
    const double r = roundHalfEven(relativeHumidity, 2);
    // The polynomial gives the amount at 100 % humidity, which the next line scales by the
    // relative humidity. At 20 °C it is 17.3634, so 50 % gives 8.68. Both inputs are rounded to 2
    // decimals beforehand, so readings that look alike at 2 decimals give the same result.
    const double s = 4.9034 + 0.337 * t + 0.0095 * t * t + 0.0002 * t * t * t + 0.000002 * t * t * t * t;
    const double v = roundHalfEven(s * (r / 100.0), 2);
    if (!fitsSingle(v)) {
        showProgramMessage(Calculation_Title("DEW_POINT_TITLE", "Generate Dew Point"), Runtime_Fault_Text(RuntimeFault::Overflow),
                           PromptIcon::Exclamation);
        return 0.0f;
    }
    return static_cast<float>(v);
}

float Adaptive_Filter(float strength, qint32 divisor, float newReading, float previousFiltered)
{
    if (strength <= 0.0f)
        return newReading;
    float diff = newReading - previousFiltered;
    if (diff == 0.0f)
        diff = 0.000001f;
    // Steps this small skip the damping: the new reading is returned, rounded to 2 decimals. The
    // zero divisor is tested only after this, so it raises no warning for them.
    if (std::fabs(diff) < 0.07f)
        return static_cast<float>(roundHalfEven(newReading, 2));
    if (divisor == 0) {
        showProgramMessage(Calculation_Title("FILTER_TITLE", "Improved Adaptive Filter"),
                           Runtime_Fault_Text(RuntimeFault::DivisionByZero), PromptIcon::Exclamation);
        return 0.0f;
    }
    // The smaller the step, the larger the denominator and the stronger the damping. With strength
    // 1 and divisor 10, a step of 1 is divided by 1.1 (20 to 21 gives 20.91), while a step of 0.1
    // is divided by 2.
    const double denominator =
        1.0 + (static_cast<double>(strength) * (1.0 / static_cast<double>(divisor))) / std::fabs(static_cast<double>(diff));
    const float den = static_cast<float>(denominator);
    const double v = static_cast<double>(previousFiltered) + static_cast<double>(diff) / static_cast<double>(den);
    // A negative divisor can bring the denominator to zero: strength 1, divisor -1 and a step of 1
    // give 1 - 1.
    if (!fitsSingle(v) || den == 0.0f) {
        showProgramMessage(Calculation_Title("FILTER_TITLE", "Improved Adaptive Filter"),
                           Runtime_Fault_Text(RuntimeFault::Overflow), PromptIcon::Exclamation);
        return 0.0f;
    }
    return static_cast<float>(roundHalfEven(static_cast<float>(v), 2));
}

float Default_Alarm_Limit(qint32 which, const QString& limitText, int loggerType, int temperatureScale)
{
    const LoggerTypeInfo* info = loggerTypeInfo(loggerType);
    // An unknown logger type gives 0 for both limits.
    if (!info)
        return 0.0f;
    const bool high = which == 1;
    if (info->limitsFromText) {
        // The other box's text, read as the forms read it.
        if (const std::optional<float> v = parseSingleNumber(limitText))
            return *v;
        // For these loggers the scale plays no part: text that is not a number falls back to the
        // same pair of defaults in either scale.
        return high ? info->alarmHighC : info->alarmLowC;
    }
    const bool f = temperatureScale == kScaleFahrenheit;
    if (high)
        return f ? info->alarmHighF : info->alarmHighC;
    return f ? info->alarmLowF : info->alarmLowC;
}

float Default_Alarm_Limit(qint32 which, const QString& limitText)
{
    return Default_Alarm_Limit(which, limitText, TAG_SETUP.logger_type, appConfig().Temperature_Scale);
}

} // namespace kalvix
