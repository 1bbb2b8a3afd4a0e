#include "shell/helpers/reading_texts.h"

#include "shell/helpers/number_texts.h"
#include "shell/helpers/temperature.h"
#include "shell/types/tag_readings.h"

#include <cmath>

namespace kalvix {

namespace {

// A temperature in the shown scale as an exact whole count of 10^-decimals.
struct CountedReading {
    long long count = 0;
    int decimals = 0;
};

CountedReading shownTemperature(qint32 milliCelsius, bool fahrenheit)
{
    if (!fahrenheit)
        return {milliCelsius, 3};
    // x 1.8 adds one decimal: thousandths of a degree C are an exact count of ten-thousandths
    // of a degree F. The helper's double lies far closer to it than half of one (its error is
    // below 10^-8 of a degree), so the nearest count is the exact value.
    const double f = celsiusToFahrenheit(double(milliCelsius) / 1000.0);
    return {std::llround(f * 1e4), 4};
}

} // namespace

QString temperatureReadingText(qint32 milliCelsius, bool fahrenheit, QChar decimalChar)
{
    const CountedReading shown = shownTemperature(milliCelsius, fahrenheit);
    long long steps = 0;
    countedReadingSteps(shown.count, shown.decimals, kTemperatureReadingDecimals, &steps);
    char buf[kReadingTextBytes];
    buf[0] = shown.count < 0 ? '-' : '+';
    const char* const end = writeFixedStepsText(buf + 1, steps < 0 ? -steps : steps, kTemperatureReadingDecimals, '.');
    QString text = QString::fromLatin1(buf, end - buf);
    if (decimalChar != u'.')
        text.replace(u'.', decimalChar);
    return text;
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

} // namespace kalvix
