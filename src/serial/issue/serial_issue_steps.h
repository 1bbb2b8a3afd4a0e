// Internal to the issue sequences: the constants, texts and small helpers their files share.
#pragma once

#include "serial/blocks/block_bytes.h"
#include "serial/serial_texts.h"

#include <QByteArray>
#include <QString>

namespace kalvix::serial::issuesteps {

inline constexpr quint8 kIdentity = 5;
// Compared with the voltage after rounding to two decimals, so a single 2.89 is not low.
inline constexpr double kLowBatteryVolts = 2.89;

inline QString rt(int id, const char* english) { return resourceText(id, english); }

inline QString passCodeRefusedText() { return rt(1076, "PASSCODE Incorrect"); }

inline QByteArray longBytes(qint32 v)
{
    QByteArray b(4, '\0');
    blockbytes::putU32(b, 0, quint32(v), false);
    return b;
}

inline bool thermistorType(int t) { return t == 5 || t == 6; }
inline bool batteryVoltageType(int t) { return (t >= 5 && t <= 10) || (t >= 14 && t <= 17); }

} // namespace kalvix::serial::issuesteps
