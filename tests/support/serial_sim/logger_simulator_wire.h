#pragma once
// The serial loggers' wire: the packet protocol's reply and error codes and the byte order of
// the numbers in its blocks, shared by the simulator's memory model, its line and its commands.
#include <QByteArray>

#include <bit>

namespace kalvix::test::loggerwire {

inline constexpr quint8 kStart = 0xAA;
inline constexpr quint8 kEnd = 0x55;

// Reply codes.
inline constexpr quint8 kAck = 1;
inline constexpr quint8 kNak = 2;
inline constexpr quint8 kDone = 3;
inline constexpr quint8 kId = 4;
inline constexpr quint8 kAvailable = 6;
inline constexpr quint8 kData = 7;
inline constexpr quint8 kError = 49;

// ERROR reply codes.
inline constexpr quint8 kErrSyntax = 1;
inline constexpr quint8 kErrPassCode = 2;
inline constexpr quint8 kErrAccess = 3;
inline constexpr quint8 kErrSequence = 4;
inline constexpr quint8 kErrParameter = 5;

inline void putU32(QByteArray& b, int at, quint32 v, bool msbFirst)
{
    for (int k = 0; k < 4; ++k)
        b[at + k] = char(msbFirst ? (v >> (8 * (3 - k))) : (v >> (8 * k)));
}

inline quint32 getU32(const QByteArray& b, int at, bool msbFirst)
{
    quint32 v = 0;
    for (int k = 0; k < 4; ++k) {
        const quint32 byte = quint8(b[at + k]);
        v |= msbFirst ? byte << (8 * (3 - k)) : byte << (8 * k);
    }
    return v;
}

inline void putFloat(QByteArray& b, int at, float v, bool msbFirst) { putU32(b, at, std::bit_cast<quint32>(v), msbFirst); }

} // namespace kalvix::test::loggerwire
