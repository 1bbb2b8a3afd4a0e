#pragma once

#include <QtGlobal>

// Facts of the serial logger family that the host and the loggers (and the logger simulator
// of the tests) must agree on. Each is chosen here once.
namespace kalvix::serial {

// The fixed addend of the calibration block's check byte: byte 13 = (sum of bytes 0-12 +
// addend) mod 256. Not 0, so that a block of zero bytes never passes.
inline constexpr quint8 kCalibrationCheckAddend = 0x5A;

// Header bytes of a download that carry no field are sent as this value.
inline constexpr quint8 kUnusedHeaderByte = 0x00;

// The logger's real-time clock counter (command 'f'): seconds that the clock oscillator has
// run since the logger's last reset, as an unsigned 32-bit value. A healthy logger shows a
// large count; a counter below kClockCounterLowLimit means the clock is not running properly.
inline constexpr quint32 kClockCounterLowLimit = 180;      // download warns (RTC-LOW) below this
inline constexpr quint32 kClockCounterIssueLimit = 119;    // issue refuses at or below this

// The pass-code a new logger holds until its first issue sets its own, and the largest one.
inline constexpr qint32 kDefaultPassCode = 517293651;
inline constexpr qint32 kMaxPassCode = 999999999;

} // namespace kalvix::serial
