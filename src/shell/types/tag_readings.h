#pragma once

#include <QVector>
#include <QtGlobal>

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

// Alarm_Bits values.
inline constexpr quint16 kBelowLowSetpoint = 1;
inline constexpr quint16 kLowAlarm = 2;
inline constexpr quint16 kAboveHighSetpoint = 4;
inline constexpr quint16 kHighAlarm = 8;

// Rebuilt from scratch by every decode; valid until the next one.
inline QVector<Tag_Reading> Tag_Readings;

} // namespace kalvix
