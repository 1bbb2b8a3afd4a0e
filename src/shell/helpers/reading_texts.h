#pragma once

#include "shell/helpers/number_texts.h"

#include <QChar>
#include <QString>
#include <QtGlobal>

// A serial logger's readings (Tag_Reading::Value) as its readings table, the table's print and
// its CSV file write them: one text for each reading, worked out once from what the logger
// stores, so that a printed table and its export never disagree.
namespace kalvix {

struct TagSetup;

// The decimals of a temperature reading ("+0.00;-0.00").
inline constexpr int kTemperatureReadingDecimals = 2;

// A stored temperature (thousandths of a degree C) in the shown scale as the exact decimal it
// is: thousandths of a degree C, or in degrees F ten-thousandths (x 1.8 + 32, celsiusToFahrenheit,
// adds one decimal).
DecimalSteps temperatureReadingSteps(qint32 milliCelsius, bool fahrenheit);
// A difference of stored temperatures in the shown scale, exact in the same way (x 1.8 in
// degrees F).
DecimalSteps temperatureDifferenceSteps(qint64 milliCelsius, bool fahrenheit);

// A stored temperature in the shown scale with two decimals and its sign always written:
// "+20.02", "-3.25", "+68.04". The reading's exact digits are rounded once (halves to even):
// 20.015 and 20.025 both show "+20.02". A reading that rounds to zero is zero: "+0.00" for
// -0.005.
QString temperatureReadingText(qint32 milliCelsius, bool fahrenheit, QChar decimalChar);

// The decimals of a process reading in the electrical view (mA or V): 4 for types 14 and 15,
// 3 for the others.
int electricalReadingDecimals(int loggerType);

// A process reading as processReadingValue works it out, by the readings' rule (its shortest
// text rounded once): in the electrical view with every one of the view's decimals ("2.000",
// "-1.080"), else rounded to 6 decimals without trailing zeros ("12.25"). "" for a reading no
// single holds.
QString processReadingText(qint32 value, float storeMultiplier, bool electricalView, int loggerType,
                           QChar decimalChar);

// A process logger's alarm level, worked out once for every place that writes one: in the
// electrical view of a logger type with an electrical unit (electricalUnitText: the current and
// voltage loggers) the level converted by the logger's scaling, three decimals, and that unit;
// otherwise the level's shortest text and the engineering unit, trimmed. A type without an
// electrical unit keeps its engineering level in the electrical view too: a converted figure
// under the engineering unit would be neither.
struct ProcessLevel {
    QString figure;   // "12.000", "50"
    QString unit;     // "mA", "V", the engineering unit; may be empty
    bool electrical = false;

    // As windows, prints and the e-mail write it: "12.000 mA", "50 bar" ("50" without a unit).
    QString text() const;
    // As the logger's CSV file has always written it, the unit straight after the figure:
    // "12.000mA", "50bar".
    QString fileText() const { return figure + unit; }
};

ProcessLevel processLevel(float level, const TagSetup& setup, bool electricalView,
                          QChar decimalChar = formDecimalChar());

// processLevel(...).text(): Logger Information, the information tree, the printed report page,
// the table print and the e-mail.
QString processLevelText(float level, const TagSetup& setup, bool electricalView,
                         QChar decimalChar = formDecimalChar());

} // namespace kalvix
