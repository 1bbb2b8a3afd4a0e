#pragma once

#include <QString>
#include <QVector>

#include <vector>

// The arithmetic behind the two cursors of the multi-channel graph: the reading at a time, the
// value of every trace at a time, the lethality and the time above a temperature between the
// cursors, and where the Measure command puts the cursors. No window and no settings file:
// callers hand in the readings (day values and the values as shown) and the settings.
namespace kalvix::graphs {

// Reading_Index_At_Time: `at` is the first reading at or after the time (the last reading
// when the time lies beyond it), `before` the one ahead of it (0 at the first reading).
// The times are searched as they are, in any year (they only need to be ascending).
struct ReadingIndex {
    int before = 0;
    int at = 0;
    bool operator==(const ReadingIndex&) const = default;
};
ReadingIndex Reading_Index_At_Time(const QVector<double>& x, double time);

// The value of a trace at a time: the time is held to the first and last reading, then the
// value runs straight between the readings on either side. NaN when a reading it needs is
// missing (NaN) or there is none. Rounded to `decimals` (halves to even).
double valueAtTime(const QVector<double>& x, const QVector<float>& y, double time, int decimals);

// What the cursor calculations need of one trace.
struct CursorTrace {
    const QVector<float>* y = nullptr;   // the values as shown
    bool eligible = false;               // shown, not hidden, an input type the calculation takes
    float maxRecorded = 0;               // highest recorded value, degrees C
    bool fahrenheit = false;             // the values are degrees F (brought to C first)
};

struct LethalitySettings {
    double z = 10;
    double minimumDegC = 90;
    double referenceDegC = 121.11;
};

inline constexpr float kNoLethality = -999.0f;
inline constexpr double kLethalityCap = 10080.0;   // one week in minutes

// Calculate_Lethality_Between_Cursors: one element per trace, kNoLethality where nothing was
// worked out (the cursors on one reading, a trace not eligible or never reaching the minimum);
// otherwise the minutes at the reference temperature, capped at a week.
std::vector<float> lethalityBetweenCursors(const QVector<double>& x, double t1, double t2,
                                           const std::vector<CursorTrace>& traces, double intervalMinutes,
                                           const LethalitySettings& s);

// Calculate_TimeAboveTemp: seconds of every trace with pair means at or above the threshold
// (degrees C) between the cursors, 0 where nothing was worked out.
std::vector<qint32> timeAboveBetweenCursors(const QVector<double>& x, double t1, double t2,
                                            const std::vector<CursorTrace>& traces, double intervalMinutes,
                                            double thresholdDegC);

// Input types the lethality takes (resistance thermometers, thermocouples, thermistors, 9 and
// 100) and those the time above takes (the same without 9).
bool lethalityInputType(int inputType);
bool timeAboveInputType(int inputType);

// Points of P readings where Measure puts T1 and T2 (2 % and 98 %, halves to even; the first
// and last reading for 9 readings or fewer).
struct MeasurePoints {
    int t1 = 0;
    int t2 = 0;
    bool operator==(const MeasurePoints&) const = default;
};
MeasurePoints measurePoints(int readings);

// The reading interval in minutes from the stored interval in days; 0 falls back to the
// spacing of the first two readings.
double cursorIntervalMinutes(double intervalDays, const QVector<double>& x);

} // namespace kalvix::graphs
