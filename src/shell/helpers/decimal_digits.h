#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

// Whole numbers written as ASCII decimal digits without a branch on their length, for the
// millions of numbers an export writes: data that comes in lengths at random costs a
// mispredicted branch per number otherwise, more than the writing itself.
namespace kalvix {

// The eight decimal digits of a value below 10^8 as eight ASCII bytes, the first digit in the
// lowest byte (the first in memory): its two halves of four digits, each in a 32-bit lane, are
// split into pairs in 16-bit lanes and those into digits in bytes, all lanes at once (divisions
// by 100 and by 10 as multiplications, exact for these ranges).
inline std::uint64_t eightDigits(std::uint32_t value)
{
    const std::uint64_t halves = (value / 10000) | (std::uint64_t(value % 10000) << 32);
    const std::uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007F0000007FULL;
    const std::uint64_t pairs = hundreds | ((halves - 100 * hundreds) << 16);
    const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000FULL;
    return (tens | ((pairs - 10 * tens) << 8)) + 0x3030303030303030ULL;
}

// 10^0 to 10^19, the powers of ten a 64-bit count holds.
inline constexpr auto kDecimalPowers = [] {
    std::array<std::uint64_t, 20> t{};
    t[0] = 1;
    for (std::size_t i = 1; i < t.size(); ++i)
        t[i] = t[i - 1] * 10;
    return t;
}();

// The bytes writeDecimal may touch from where it writes: the text is at most 17 bytes, but
// the digits are copied 16 at a time.
inline constexpr int kDecimalWriteBytes = 33;

// The smaller of a and b, where which one it is comes at random: as arithmetic, since the
// compiler may make a branch of std::min.
inline int smallerOf(int a, int b)
{
    const int difference = a - b;
    return b + (difference & (difference >> 31));
}

// value / 10^places (value below 10^16, places from 0 to 15) as its decimal text: the whole part
// (at least "0"), then the point and the decimals without their trailing zeros, nothing of
// them when all are zeros. Gives the text's end; the bytes up to kDecimalWriteBytes after out
// may be overwritten.
inline char* writeDecimal(char* out, std::uint64_t value, int places, char point)
{
    constexpr std::uint64_t kZeros = 0x3030303030303030ULL;
    // The digits that are written: the value's own, or one more than the decimals ("0.05").
    const int bits = std::bit_width(value | 1);
    const int approx = (bits * 1233) >> 12;   // floor(log10(2^bits)): the digits, or one more
    const int own = approx + (value >= kDecimalPowers[std::size_t(approx)]);
    const int count = -smallerOf(-own, -(places + 1));
    const int whole = count - places;
    if (count <= 8) {
        // Most numbers: eight digits, leading zeros too, the first in the lowest byte. They
        // stay in a register; the whole part and the decimals are stored over each other,
        // the point between them.
        const std::uint64_t digits = eightDigits(std::uint32_t(value));
        const std::uint64_t shown = digits >> (8 * (8 - count));
        const std::uint64_t decimals = (digits >> (8 * (7 - places))) >> 8;
        std::memcpy(out, &shown, 8);
        out[whole] = point;
        std::memcpy(out + whole + 1, &decimals, 8);
        // The decimals kept: up to the last that is not a zero (the last digit is the highest
        // byte; all zeros count as seven, as many as there can be decimals).
        const int trailingZeros = std::countl_zero((digits ^ kZeros) | 1) / 8;
        const int kept = places - smallerOf(trailingZeros, places);
        return out + whole + (kept != 0) * (kept + 1);
    }
    // All sixteen digits, in two registers.
    const std::uint64_t high = value / 100000000;
    const std::uint64_t first = eightDigits(std::uint32_t(high));
    const std::uint64_t last = eightDigits(std::uint32_t(value - high * 100000000));
    const unsigned __int128 digits = first | (static_cast<unsigned __int128>(last) << 64);
    const unsigned __int128 shown = digits >> (8 * (16 - count));
    const unsigned __int128 decimals = (digits >> (8 * (15 - places))) >> 8;   // none for no places
    std::memcpy(out, &shown, 16);
    out[whole] = point;
    std::memcpy(out + whole + 1, &decimals, 16);
    // The first eight digits count only where the last eight are all zeros.
    const int lastZeros = std::countl_zero(last ^ kZeros) / 8;   // 8 where all are zeros
    const int firstZeros = std::countl_zero((first ^ kZeros) | 1) / 8;
    const int trailingZeros = lastZeros + (lastZeros == 8) * firstZeros;
    const int kept = places - smallerOf(trailingZeros, places);
    return out + whole + (kept != 0) * (kept + 1);
}

} // namespace kalvix
