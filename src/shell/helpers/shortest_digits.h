#pragma once

#include <cstdint>

// The shortest decimal of a single: the decimal of fewest significant digits that reads back
// as the same single (of those, the nearest to it, and of two as near the even one), as its
// digits without trailing zeros and their power of ten, without a text in between. It is the
// number std::to_chars writes for the single, for the many readings a table's export writes.
namespace kalvix {

struct ShortestDigits {
    std::uint32_t digits = 0;   // at most 9 digits
    int exponent = 0;           // the value is digits x 10^exponent
};

// For a single that is finite and above zero.
ShortestDigits shortestDigits(float magnitude);

} // namespace kalvix
