#pragma once

#include <QChar>
#include <QString>
#include <QtGlobal>

// A serial logger's readings (Tag_Reading::Value) as its readings table, the table's print and
// its CSV file write them: one text for each reading, worked out once from what the logger
// stores, so that a printed table and its export never disagree.
namespace kalvix {

// The decimals of a temperature reading ("+0.00;-0.00").
inline constexpr int kTemperatureReadingDecimals = 2;

// A stored temperature (thousandths of a degree C) in the shown scale with two decimals and
// its sign always written: "+20.02", "-3.25", "+68.04". The thousandths are exact, so their own
// digits are rounded (halves to even): 20.015 and 20.025 both show "+20.02". In degrees F the
// reading is converted by celsiusToFahrenheit. The sign is the reading's, before it is rounded
// ("-0.00" for -0.004).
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

} // namespace kalvix
