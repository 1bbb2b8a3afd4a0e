#pragma once

#include <QtGlobal>

// Rounding and the value conversions of process and multi-channel loggers.
namespace kalvix {

// value rounded to `decimals` places, halves to the even neighbour, in double precision on
// the stored value (0.125 -> 0.12, 0.375 -> 0.38, 2.5 -> 2 with 0 decimals).
double roundHalfEven(double value, int decimals);
// 10 to the power n: the same value as std::pow(10.0, n), from a table for 0 to 22 (the powers
// a double holds exactly), as pow is most of the time of rounding many values.
double powerOfTen(int n);
// The nearest whole number, halves to even (the platform's conversion to an integer); beyond
// the 64-bit range the nearest end of it, 0 for a value that is not a number.
qint64 roundHalfEvenToInteger(double value);

// Decimals that graph comments keep for a channel's value.
float Round_By_Input_Type(int inputType, float value, int linearisation);

// True when a channel holds temperatures for the calculations: the temperature inputs of
// Is_Temperature_Type, and a voltage or current input scaled to custom units "°C" or "°F".
// customUnitKind: 2 custom "°C", 3 custom "°F", 4 none.
bool Input_Type_Is_Valid(int inputType, int linearisation, bool customUnitFlag, int customUnitKind);

// A 16-bit count over a range: count / 65535 x |high - low| + low, to 2 decimals.
// Non-finite results show a warning and give 0.
float Count_To_Range_Value(qint32 count, float low, float high);
// The reverse: the count nearest (halves to even) to |(value - low) / |high - low| x 65535|,
// at most 65535; a zero span shows a warning and gives 0.
qint32 Range_Value_To_Count(float value, float low, float high);

// A process logger's reading in electrical units when they are shown:
// (reading - engZero) / engSpan; a span of 0 gives 0. Unchanged when not shown.
float To_Electrical_Units(float reading, bool electricalUnitsShown, float engZero, float engSpan);
// The same with `Electrical_Units_Shown` of App_Config and `Eng_Zero`/`Eng_Span` of TAG_SETUP.
float To_Electrical_Units(float reading);

float Square_Root(float value);

} // namespace kalvix
