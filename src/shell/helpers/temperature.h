#pragma once

#include "shell/helpers/number_texts.h"

#include <QString>

#include <optional>

// Temperature scales and the humidity values derived from temperature and RH.
namespace kalvix {

inline constexpr int kScaleCelsius = 0;
inline constexpr int kScaleFahrenheit = 1;

// Whether a multi-channel input holds a temperature: resistance thermometers (4, 9) unless they
// measure ohms (linearisation 12), thermistors (6), thermocouples (7) unless they measure
// millivolts (linearisation 22), temperature (100) and dew point (101); humidity and every other
// input do not. Such readings are kept in degrees C and shown, printed and exported in the shown
// scale. The one rule of every conversion between the scales (the graph and the save, the table,
// its print and CSV, the report, the overlay, the statistics and the comments): were two of them
// to answer differently, a download would be stored in the scale it was shown in.
bool Is_Temperature_Type(qint32 inputType, qint32 linearisation);

// Degrees F as degrees C, (F - 32) x 5 / 9 in double precision: the one conversion of a typed,
// shown or stored temperature, so that every window, file and logger is given the same value.
constexpr double fahrenheitToCelsius(double fahrenheit) { return (fahrenheit - 32.0) * 5.0 / 9.0; }
// The same worked out in single precision, as the files and the readings of the graphs have
// always had it (its last bit can differ from the double's).
constexpr float singleFahrenheitToCelsius(float fahrenheit) { return (fahrenheit - 32.0f) * 5.0f / 9.0f; }

// Degrees C as degrees F, C x 1.8 + 32 in double precision: the one conversion of every value
// shown in degrees F (readings, levels, statistics, axes), as Celsius_To_Fahrenheit has always
// worked it out for the files and the loggers.
constexpr double celsiusToFahrenheit(double celsius) { return celsius * 1.8 + 32.0; }
// The same for values counted in thousandths of a degree (the serial readings' milli-degrees).
constexpr double milliCelsiusToMilliFahrenheit(double milliCelsius) { return milliCelsius * 1.8 + 32000.0; }

// The shortest text, in the shown scale, of a temperature level a device holds as a single in
// degrees C: in degrees C the single's own shortest text; in degrees F the shortest text which,
// typed in degrees F (fahrenheitToCelsius), gives the device that very single again. 26.45 °C
// is "79.61" °F, and a level typed as 79.85 °F reads "79.85" again, never the "79.850002" of
// its converted single. nullopt for a level that is not finite or has no such text.
std::optional<DecimalSteps> temperatureLevelSteps(float celsius, bool fahrenheit);

// A temperature level as every window that fixes its decimals shows it: its shortest text in
// the shown scale rounded once to the decimals, halves to even ("+26,4" for 26.45 in Dutch, with
// the sign where the window writes one). "" for a level that is not finite.
QString temperatureLevelText(float celsius, int decimals, bool withSign, bool fahrenheit,
                             QChar decimalChar = formDecimalChar());
// The same followed by the unit text ("+26,4°C").
QString setpointTemperatureText(float celsius, int decimals, bool withSign, bool fahrenheit, const QString& unitText,
                                QChar decimalChar = formDecimalChar());
// A temperature level in a form's box: its shortest text in the shown scale, with at least
// minDecimals ("28,0", "28,25", "82,85" in degrees F), so that the box, issued again unchanged,
// gives the device the level it holds.
QString temperatureLevelFormText(float celsius, bool fahrenheit, int minDecimals, QChar decimalChar = formDecimalChar());

// A temperature threshold of the options (the time above a temperature, the horizontal lines),
// kept in degrees C to 2 decimals: its value in the shown scale as the options tree writes it,
// converted (Celsius_To_Fahrenheit) and rounded to 2 decimals, halves to even. nullopt for a
// threshold that is not finite.
std::optional<DecimalSteps> temperatureThresholdSteps(float celsius, bool fahrenheit);
// The threshold as a window that fixes its decimals writes it: the tree's value rounded once to
// the decimals, so that a heading of fewer decimals reads as the tree does ("" when not finite).
QString temperatureThresholdText(float celsius, int decimals, bool fahrenheit, QChar decimalChar = formDecimalChar());

// (F - 32) x 5/9 and C x 1.8 + 32; a result a Single cannot hold (or a NaN) shows a warning
// and gives -40.
float Fahrenheit_To_Celsius(float fahrenheit);
float Celsius_To_Fahrenheit(float celsius);

// "°C"/"°F" when the code page is single-byte, else " C"/" F"; the letter follows the scale
// (0 C, 1 F; App_Config's Single_Byte_Code_Page and Temperature_Scale).
QString Temperature_Unit_Text(bool singleByteCodePage, int temperatureScale);
// The same for the settings of App_Config.
QString Temperature_Unit_Text();

// Dew point in degrees C (RH floored at 0.01 %, result floored at -100, 2 decimals);
// a failure shows a warning titled "Generate Dew Point" and gives -99.
float Dew_Point(float temperatureC, float relativeHumidity);
// The same without the warning: nullopt where Dew_Point warns.
std::optional<float> dewPointOf(float temperatureC, float relativeHumidity);

// Absolute humidity in grams per cubic metre (2 decimals); a failure shows a warning titled
// "Generate Dew Point" and gives 0.
float Absolute_Humidity(float temperatureC, float relativeHumidity);

// Smoothing of fast readings: small steps are damped by strength / divisor, steps of 0.07 or
// more (in magnitude) are followed. strength <= 0 returns the new reading unchanged. A zero
// divisor (when it is needed) shows a warning titled "Improved Adaptive Filter" and gives 0.
float Adaptive_Filter(float strength, qint32 divisor, float newReading, float previousFiltered);

// Default alarm limit for the issue dialog, in the current scale. which: 1 high, anything else
// low. limitText: the text now in the limit's box (current-input loggers keep it when it is a
// number). loggerType: `logger_type` of the current serial record.
float Default_Alarm_Limit(qint32 which, const QString& limitText, int loggerType, int temperatureScale);
// The same for `logger_type` of TAG_SETUP and `Temperature_Scale` of App_Config.
float Default_Alarm_Limit(qint32 which, const QString& limitText);

} // namespace kalvix
