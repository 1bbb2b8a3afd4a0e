#pragma once

#include <QVector>
#include <QtGlobal>

#include <charconv>
#include <cmath>
#include <limits>

// The decoded readings of the current serial logger.
namespace kalvix {

struct Tag_Reading {
    // The reading x 1000 / Store_Multiplier, rounded to the nearest integer (halves to even).
    // Temperatures are always degrees C here; an invalid temperature is -128000.
    qint32 Value = 0;
    // 1 below the low setpoint, 2 low alarm, 4 above the high setpoint, 8 high alarm.
    quint16 Alarm_Bits = 0;
    // Day value of the sample (days since 30 Dec 1899 00:00 local time).
    double Reading_Time = 0.0;

    bool operator==(const Tag_Reading&) const = default;
};

inline constexpr qint32 kInvalidReadingValue = -128000;

// A process logger's reading as its table and its CSV show it: Value / 1000 x the store
// multiplier (a multiplier of 0 counts as 1), worked out once and kept as the single it is. The
// multiplier counts with the digits it has (a multiplier of 0.001 is a thousandth, not its
// single's binary value 0.0010000000475: storeMultiplierValue), so that its noise does not show
// in the readings.
inline double storeMultiplierValue(float storeMultiplier)
{
    double multiplier = 1.0;
    if (storeMultiplier != 0.0f && std::isfinite(storeMultiplier)) {
        char digits[32];
        const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, storeMultiplier);
        std::from_chars(digits, r.ptr, multiplier);
    }
    return multiplier;
}
inline float processReadingValue(qint32 value, float storeMultiplier)
{
    const double reading = double(value) / 1000.0 * storeMultiplierValue(storeMultiplier);
    // Beyond what a single holds (a multiplier that large is no logger's): no number.
    if (!(std::fabs(reading) <= double(std::numeric_limits<float>::max())))
        return std::numeric_limits<float>::quiet_NaN();
    return static_cast<float>(reading);
}
// The decimals its engineering value is shown and exported with.
inline constexpr int kProcessReadingDecimals = 6;

// Alarm_Bits values.
inline constexpr quint16 kBelowLowSetpoint = 1;
inline constexpr quint16 kLowAlarm = 2;
inline constexpr quint16 kAboveHighSetpoint = 4;
inline constexpr quint16 kHighAlarm = 8;

// Rebuilt from scratch by every decode; valid until the next one.
inline QVector<Tag_Reading> Tag_Readings;

} // namespace kalvix
