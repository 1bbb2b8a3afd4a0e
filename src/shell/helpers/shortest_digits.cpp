#include "shell/helpers/shortest_digits.h"

#include <array>
#include <cstring>

namespace kalvix {

namespace {

using u128 = unsigned __int128;

constexpr int kMantissaBits = 23;
constexpr int kExponentBias = 127;
// The bits of the scaled powers of five: 5^i to 61 bits, 5^-i to 59 bits.
constexpr int kPow5Bits = 61;
constexpr int kPow5InverseBits = 59;

// The number of bits of 5^e (1 for e = 0), for e from 0 to 3528.
constexpr int pow5Bits(int e) { return int((unsigned(e) * 1217359u) >> 19) + 1; }
// floor(log10(2^e)) and floor(log10(5^e)), for e from 0 to 1650 and 2620.
constexpr unsigned log10Pow2(int e) { return (unsigned(e) * 78913u) >> 18; }
constexpr unsigned log10Pow5(int e) { return (unsigned(e) * 732923u) >> 20; }

constexpr u128 pow5(int i)
{
    u128 p = 1;
    for (int k = 0; k < i; ++k)
        p *= 5;
    return p;
}

// 5^i to its first 61 bits: 5^i x 2^(61 - bits of 5^i), rounded down.
constexpr auto kPow5Split = [] {
    std::array<std::uint64_t, 47> t{};
    for (int i = 0; i < 47; ++i) {
        const int shift = pow5Bits(i) - kPow5Bits;
        t[std::size_t(i)] = std::uint64_t(shift >= 0 ? pow5(i) >> shift : pow5(i) << -shift);
    }
    return t;
}();

// 5^-i to 59 bits and above it: floor(2^(bits of 5^i - 1 + 59) / 5^i) + 1. The power of two
// reaches 2^128, which is worked out as twice 2^127 so that it fits.
constexpr auto kPow5InverseSplit = [] {
    std::array<std::uint64_t, 31> t{};
    for (int i = 0; i < 31; ++i) {
        const int k = pow5Bits(i) - 1 + kPow5InverseBits;
        const u128 d = pow5(i);
        const u128 half = u128(1) << (k - 1);
        const u128 quotient = 2 * (half / d) + (2 * (half % d)) / d;
        t[std::size_t(i)] = std::uint64_t(quotient + 1);
    }
    return t;
}();

// (m x factor) >> shift, for shift above 32.
constexpr std::uint32_t mulShift(std::uint32_t m, std::uint64_t factor, int shift)
{
    const std::uint64_t low = std::uint64_t(m) * std::uint32_t(factor);
    const std::uint64_t high = std::uint64_t(m) * std::uint32_t(factor >> 32);
    return std::uint32_t(((low >> 32) + high) >> (shift - 32));
}

constexpr std::uint32_t mulPow5InverseDivPow2(std::uint32_t m, unsigned q, int j)
{
    return mulShift(m, kPow5InverseSplit[q], j);
}
constexpr std::uint32_t mulPow5DivPow2(std::uint32_t m, unsigned i, int j) { return mulShift(m, kPow5Split[i], j); }

constexpr bool multipleOfPowerOf5(std::uint32_t value, unsigned p)
{
    unsigned count = 0;
    for (; value % 5 == 0 && value != 0; value /= 5)
        ++count;
    return count >= p;
}
constexpr bool multipleOfPowerOf2(std::uint32_t value, unsigned p) { return (value & ((1u << p) - 1)) == 0; }

} // namespace

ShortestDigits shortestDigits(float magnitude)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &magnitude, sizeof bits);
    const std::uint32_t ieeeMantissa = bits & ((1u << kMantissaBits) - 1);
    const std::uint32_t ieeeExponent = (bits >> kMantissaBits) & 0xFFu;

    // The single as m2 x 2^e2, with two bits more for the bounds of the interval of the
    // decimals that read back as it.
    int e2 = 0;
    std::uint32_t m2 = 0;
    if (ieeeExponent == 0) {
        e2 = 1 - kExponentBias - kMantissaBits - 2;
        m2 = ieeeMantissa;
    } else {
        e2 = int(ieeeExponent) - kExponentBias - kMantissaBits - 2;
        m2 = (1u << kMantissaBits) | ieeeMantissa;
    }
    // A single of even mantissa reads back from the bounds themselves (halves to even).
    const bool acceptBounds = (m2 & 1) == 0;
    const std::uint32_t mv = 4 * m2;
    const std::uint32_t mp = 4 * m2 + 2;
    // Below a power of two the next single down lies half as far.
    const std::uint32_t mmShift = ieeeMantissa != 0 || ieeeExponent <= 1;
    const std::uint32_t mm = 4 * m2 - 1 - mmShift;

    // The value and its bounds in a power of ten.
    std::uint32_t vr = 0, vp = 0, vm = 0;
    int e10 = 0;
    bool vmIsTrailingZeros = false;
    bool vrIsTrailingZeros = false;
    unsigned lastRemovedDigit = 0;
    if (e2 >= 0) {
        const unsigned q = log10Pow2(e2);
        e10 = int(q);
        const int k = kPow5InverseBits + pow5Bits(int(q)) - 1;
        const int i = -e2 + int(q) + k;
        vr = mulPow5InverseDivPow2(mv, q, i);
        vp = mulPow5InverseDivPow2(mp, q, i);
        vm = mulPow5InverseDivPow2(mm, q, i);
        if (q != 0 && (vp - 1) / 10 <= vm / 10) {
            // The digit after the last one kept is needed even when no digit is dropped below.
            const int l = kPow5InverseBits + pow5Bits(int(q) - 1) - 1;
            lastRemovedDigit = mulPow5InverseDivPow2(mv, q - 1, -e2 + int(q) - 1 + l) % 10;
        }
        if (q <= 9) {
            // At most one of mp, mv and mm is a multiple of 5.
            if (mv % 5 == 0)
                vrIsTrailingZeros = multipleOfPowerOf5(mv, q);
            else if (acceptBounds)
                vmIsTrailingZeros = multipleOfPowerOf5(mm, q);
            else
                vp -= multipleOfPowerOf5(mp, q);
        }
    } else {
        const unsigned q = log10Pow5(-e2);
        e10 = int(q) + e2;
        const int i = -e2 - int(q);
        const int k = pow5Bits(i) - kPow5Bits;
        int j = int(q) - k;
        vr = mulPow5DivPow2(mv, unsigned(i), j);
        vp = mulPow5DivPow2(mp, unsigned(i), j);
        vm = mulPow5DivPow2(mm, unsigned(i), j);
        if (q != 0 && (vp - 1) / 10 <= vm / 10) {
            j = int(q) - 1 - (pow5Bits(i + 1) - kPow5Bits);
            lastRemovedDigit = mulPow5DivPow2(mv, unsigned(i + 1), j) % 10;
        }
        if (q <= 1) {
            // mv = 4 x m2 ends in at least two zero bits: its digits past the point are zeros.
            vrIsTrailingZeros = true;
            if (acceptBounds)
                vmIsTrailingZeros = mmShift == 1;
            else
                --vp;
        } else if (q < 31) {
            vrIsTrailingZeros = multipleOfPowerOf2(mv, q - 1);
        }
    }

    // The fewest digits within the bounds: digits are dropped while the bounds still differ.
    int removed = 0;
    std::uint32_t output = 0;
    if (vmIsTrailingZeros || vrIsTrailingZeros) {
        // Where the bounds or the value end in zeros (a few in a hundred).
        for (; vp / 10 > vm / 10; ++removed) {
            vmIsTrailingZeros &= vm % 10 == 0;
            vrIsTrailingZeros &= lastRemovedDigit == 0;
            lastRemovedDigit = vr % 10;
            vr /= 10;
            vp /= 10;
            vm /= 10;
        }
        if (vmIsTrailingZeros) {
            for (; vm % 10 == 0; ++removed) {
                vrIsTrailingZeros &= lastRemovedDigit == 0;
                lastRemovedDigit = vr % 10;
                vr /= 10;
                vp /= 10;
                vm /= 10;
            }
        }
        // Exactly halfway (...50...0): to the even neighbour.
        if (vrIsTrailingZeros && lastRemovedDigit == 5 && vr % 2 == 0)
            lastRemovedDigit = 4;
        output = vr + ((vr == vm && (!acceptBounds || !vmIsTrailingZeros)) || lastRemovedDigit >= 5);
    } else {
        // The usual case: two digits at a time first, as most singles lose two or more.
        bool roundUp = lastRemovedDigit >= 5;
        if (vp / 100 > vm / 100) {
            roundUp = vr % 100 >= 50;
            vr /= 100;
            vp /= 100;
            vm /= 100;
            removed += 2;
        }
        for (; vp / 10 > vm / 10; ++removed) {
            roundUp = vr % 10 >= 5;
            vr /= 10;
            vp /= 10;
            vm /= 10;
        }
        output = vr + (vr == vm || roundUp);
    }
    return {output, e10 + removed};
}

} // namespace kalvix
