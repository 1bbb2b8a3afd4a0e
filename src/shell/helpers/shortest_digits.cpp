#include "shell/helpers/shortest_digits.h"

#include <array>
#include <cstring>

namespace kalvix {

namespace {

using u128 = unsigned __int128;

// floor(e x log2(10)), floor(q x log10(2)) and floor(q x log10(3/4 x 2)) as multiplications,
// exact for the exponents a single has (checked against exact powers).
constexpr int floorLog2Pow10(int e) { return int((static_cast<long long>(e) * 913124641741LL) >> 38); }
constexpr int floorLog10Pow2(int q) { return int((static_cast<long long>(q) * 661971961083LL) >> 41); }
constexpr int floorLog10ThreeQuartersPow2(int q)
{
    return int((static_cast<long long>(q) * 661971961083LL - 274743187321LL) >> 41);
}

constexpr u128 pow5(int i)
{
    u128 p = 1;
    for (int k = 0; k < i; ++k)
        p *= 5;
    return p;
}

// The powers of ten 10^e a single needs (e from -31 to 45), each as its 63 leading bits
// rounded up: g = floor(10^e x 2^(125 - floorLog2Pow10(e))) + 1 lies in [2^125, 2^126), and
// its top 63 bits plus one are an upper bound of 10^e x 2^(62 - floorLog2Pow10(e)).
constexpr int kMinPower = -31;
constexpr int kMaxPower = 45;
constexpr auto kPowersOfTen = [] {
    std::array<std::uint64_t, kMaxPower - kMinPower + 1> t{};
    for (int e = kMinPower; e <= kMaxPower; ++e) {
        const int shift = 125 - floorLog2Pow10(e) + e;   // 10^e x 2^(125 - r) = 5^e x 2^shift
        u128 g = 0;
        if (e >= 0) {
            g = pow5(e) << shift;
        } else {
            // 2^shift / 5^-e by long division: the quotient has 126 bits, the divisor 73.
            const u128 divisor = pow5(-e);
            u128 rest = 0;
            for (int bit = shift; bit >= 0; --bit) {
                rest = 2 * rest + (bit == shift ? 1 : 0);
                g <<= 1;
                if (rest >= divisor) {
                    rest -= divisor;
                    g |= 1;
                }
            }
        }
        t[std::size_t(e - kMinPower)] = std::uint64_t((g + 1) >> 63) + 1;
    }
    return t;
}();

// The product of g and cp over 2^95, rounded to odd: its last bit is set where anything was
// cut off, which keeps every comparison with the bounds below exact.
std::uint64_t scaledRoundedToOdd(std::uint64_t g, std::uint64_t cp)
{
    const std::uint64_t high = std::uint64_t((u128(g) * cp) >> 64);
    return (high >> 31) | (((high & 0xFFFFFFFFu) + 0xFFFFFFFFu) >> 32);
}

ShortestDigits withoutTrailingZeros(std::uint32_t digits, int exponent)
{
    for (; digits != 0 && digits % 10 == 0; digits /= 10)
        ++exponent;
    return {digits, exponent};
}

} // namespace

// Schubfach (Raffaello Giulietti, "The Schubfach way to render doubles", 2020): the single
// c x 2^q and the bounds of the decimals that read back as it are scaled by the one power of
// ten that leaves between one and ten units between the bounds. Then the shortest decimal is a
// multiple of ten units when one lies between the bounds, else the nearer of the two whole
// units around the single; no digit is taken off one at a time.
ShortestDigits shortestDigits(float magnitude)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &magnitude, sizeof bits);
    const std::uint32_t mantissa = bits & 0x7FFFFFu;
    const int biasedExponent = int(bits >> 23) & 0xFF;

    constexpr int kMinExponent = -149;
    constexpr std::uint32_t kHiddenBit = 1u << 23;
    int q = kMinExponent;
    std::uint32_t c = mantissa;
    if (biasedExponent != 0) {
        q = biasedExponent - 150;
        c = kHiddenBit | mantissa;
    }

    // The single and its bounds, four times over: the next single down lies half as far below
    // a power of two as the next one up.
    const std::uint64_t cb = std::uint64_t(c) << 2;
    const std::uint64_t cbr = cb + 2;
    std::uint64_t cbl = cb - 2;
    int k = floorLog10Pow2(q);
    if (c == kHiddenBit && q != kMinExponent) {
        cbl = cb - 1;
        k = floorLog10ThreeQuartersPow2(q);
    }
    const int h = q + floorLog2Pow10(-k) + 33;
    const std::uint64_t g = kPowersOfTen[std::size_t(-k - kMinPower)];
    const std::uint64_t vb = scaledRoundedToOdd(g, cb << h);
    const std::uint64_t vbl = scaledRoundedToOdd(g, cbl << h);
    const std::uint64_t vbr = scaledRoundedToOdd(g, cbr << h);

    // An odd mantissa reads back from within its bounds only, an even one from them too. Every
    // choice below is made without a branch: which one holds comes at random from one single
    // to the next.
    const std::uint64_t odd = c & 1;
    const std::uint64_t s = vb >> 2;   // the whole units below the single
    const std::uint64_t t = s + 1;
    const std::uint64_t tens = (s * 1717986919u) >> 34;   // floor(s / 10)
    const bool belowIn = vbl + odd <= (10 * tens) << 2;
    const bool aboveIn = (10 * (tens + 1) << 2) + odd <= vbr;
    // A multiple of ten units between the bounds is the shortest (one at most lies there, as
    // the bounds lie fewer than ten units apart); from ten units up only, so that a single
    // digit is not taken for a shorter one.
    const bool shorter = (s >= 10) & (belowIn != aboveIn);
    // Otherwise the whole unit below or above the single, whichever reads back; of both the
    // nearer, and of two as near the even one.
    const bool lowerIn = vbl + odd <= s << 2;
    const bool upperIn = (t << 2) + odd <= vbr;
    const long long fromMiddle = static_cast<long long>(vb) - static_cast<long long>((s + t) << 1);
    const bool nearerLower = (fromMiddle < 0) | ((fromMiddle == 0) & ((s & 1) == 0));
    const bool lower = (lowerIn & !upperIn) | (lowerIn & upperIn & nearerLower);
    const std::uint64_t units = t - lower;
    const std::uint64_t takeTens = 0 - std::uint64_t(shorter);   // all ones or none
    const std::uint64_t digits = ((tens + !belowIn) & takeTens) | (units & ~takeTens);
    // A whole unit ends in a zero only for the smallest subnormals, whose bounds lie more than
    // ten units apart (fewer than ten units below them); a multiple of ten units where a
    // multiple of a hundred lies between the bounds.
    return withoutTrailingZeros(std::uint32_t(digits), k + shorter);
}

} // namespace kalvix
