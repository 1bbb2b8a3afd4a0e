#pragma once
// Values the tests write out: bytes as numbers, and the day their readings start on.

#include <QByteArray>

#include <initializer_list>

namespace kalvix::test {

// The bytes written out as numbers: bytes({0x02, 0x41, 0x03}).
inline QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray b;
    for (int v : list)
        b.append(char(v));
    return b;
}

// A day value in 2025 that the chart and report tests start their readings on.
inline constexpr double kDay0 = 46000.0;

} // namespace kalvix::test
