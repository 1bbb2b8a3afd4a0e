#pragma once

#include <array>
#include <cstddef>

namespace kalvix {

// "00" to "99", two ASCII digits each: a number below 100 written with one copy, for the many
// numbers an export writes.
inline constexpr auto kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = char('0' + i / 10);
        pairs[2 * i + 1] = char('0' + i % 10);
    }
    return pairs;
}();

} // namespace kalvix
