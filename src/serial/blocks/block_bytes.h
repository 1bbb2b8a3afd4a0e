#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <bit>
#include <cstring>

// Bounds-checked reads of the fixed-width numbers inside logger blocks. Callers check the
// block length first; a field outside the array reads as 0 rather than past its end.
namespace kalvix::serial::blockbytes {

inline quint8 u8(const QByteArray& b, int at)
{
    return (at >= 0 && at < b.size()) ? quint8(b[at]) : quint8(0);
}

inline quint32 u32(const QByteArray& b, int at, bool msbFirst)
{
    quint32 v = 0;
    for (int k = 0; k < 4; ++k) {
        const quint8 x = u8(b, at + k);
        if (msbFirst)
            v = (v << 8) | x;
        else
            v |= quint32(x) << (8 * k);
    }
    return v;
}

inline quint16 u16(const QByteArray& b, int at, bool msbFirst)
{
    return msbFirst ? quint16((u8(b, at) << 8) | u8(b, at + 1)) : quint16(u8(b, at) | (u8(b, at + 1) << 8));
}

inline float f32(const QByteArray& b, int at, bool msbFirst)
{
    return std::bit_cast<float>(u32(b, at, msbFirst));
}

inline void putU32(QByteArray& b, int at, quint32 v, bool msbFirst)
{
    for (int k = 0; k < 4; ++k) {
        if (at + k < 0 || at + k >= b.size())
            continue;
        const int shift = msbFirst ? 8 * (3 - k) : 8 * k;
        b[at + k] = char((v >> shift) & 0xFF);
    }
}

inline void putF32(QByteArray& b, int at, float v, bool msbFirst)
{
    putU32(b, at, std::bit_cast<quint32>(v), msbFirst);
}

} // namespace kalvix::serial::blockbytes
