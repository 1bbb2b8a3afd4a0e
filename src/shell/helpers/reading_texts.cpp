/*
 * Turns a serial logger's stored temperatures, process readings and alarm levels into text.
 * Temperatures stay whole decimal steps until fixedStepsText rounds them, so no binary fraction
 * enters. Process readings and levels are singles and go through the single-precision text helpers
 * instead. The electrical view is chosen by the caller's flag, and the scaling comes from the
 * setup passed in, not from TAG_SETUP.
 */
#include "shell/helpers/reading_texts.h"

#include "shell/helpers/manifest_texts.h"
#include "shell/helpers/number_texts.h"
#include "shell/helpers/rounding.h"
#include "shell/helpers/temperature.h"
#include "shell/types/logger_types.h"
#include "shell/types/tag_readings.h"
#include "shell/types/tag_setup.h"

namespace kalvix {

// Widening before the multiplication keeps x 18 from overflowing 32 bits. 20015 becomes 360270 +
// 320000 = 680270 steps of 4 decimals, 68.027 degrees F.
DecimalSteps temperatureReadingSteps(qint32 milliCelsius, bool fahrenheit)
{
    // x 1.8 + 32 adds one decimal: thousandths of a degree C are an exact count of
    // ten-thousandths of a degree F.
    return fahrenheit ? DecimalSteps{qint64(milliCelsius) * 18 + 320000, 4} : DecimalSteps{milliCelsius, 3};
}

DecimalSteps temperatureDifferenceSteps(qint64 milliCelsius, bool fahrenheit)
{
    // The offset of 32 cancels in a difference, so only the factor stays: 1500 gives 27000 steps,
    // 2.7 degrees F.
    return fahrenheit ? DecimalSteps{milliCelsius * 18, 4} : DecimalSteps{milliCelsius, 3};
}

QString temperatureReadingText(qint32 milliCelsius, bool fahrenheit, QChar decimalChar)
{
    return fixedStepsText(temperatureReadingSteps(milliCelsius, fahrenheit), kTemperatureReadingDecimals, true,
                          decimalChar);
}

int electricalReadingDecimals(int loggerType) { return loggerType == 14 || loggerType == 15 ? 4 : 3; }

QString processReadingText(qint32 value, float storeMultiplier, bool electricalView, int loggerType,
                           QChar decimalChar)
{
    const float reading = processReadingValue(value, storeMultiplier);
    if (electricalView)
        return fixedReadingText(reading, electricalReadingDecimals(loggerType), false, decimalChar);
    return readingText(reading, kProcessReadingDecimals, decimalChar);
}

QString ProcessLevel::text() const
{
    return unit.isEmpty() ? figure : figure + QLatin1Char(' ') + unit;
}

ProcessLevel processLevel(float level, const TagSetup& setup, bool electricalView, QChar decimalChar)
{
    ProcessLevel out;
    // Empty both when the view is off and when the type has no electrical unit; either way the
    // level stays unconverted below.
    const QString electricalUnit = electricalView ? electricalUnitText(setup.logger_type) : QString();
    if (!electricalUnit.isEmpty()) {
        // The view is already decided here, hence the fixed true: false would hand the level back
        // unconverted. An Eng_Span of 0 gives a figure of zero.
        out.figure = fixedLevelText(To_Electrical_Units(level, true, setup.Eng_Zero, setup.Eng_Span), 3, false,
                                    decimalChar);
        out.unit = electricalUnit;
        out.electrical = true;
        return out;
    }
    out.figure = shortestSingleText(level, decimalChar);
    out.unit = showableText(setup.Eng_Units).trimmed();
    return out;
}

QString processLevelText(float level, const TagSetup& setup, bool electricalView, QChar decimalChar)
{
    return processLevel(level, setup, electricalView, decimalChar).text();
}

} // namespace kalvix
