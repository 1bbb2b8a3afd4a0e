/*
 * Maps a channel's electrical range linearly onto engLo..engHi and back, with an optional power
 * curve. Both directions take the range from inputRange, so a change there affects loading and
 * storing alike. scaleInput bends the normalised fraction before the linear step; unscaleInput
 * undoes the linear step first and the curve second.
 */
#include "datafiles/multichannel/channel_scaling.h"

#include <algorithm>
#include <cmath>

namespace kalvix::multichannel {

double normaliseToSpan(float low, float high, double value)
{
    // Keeps the division below from having a zero divisor.
    if (low == high)
        high = low + 1;
    return std::clamp((value - low) / (double(high) - low), 0.0, 1.0);
}

double spanFromNormalised(float low, float high, double fraction)
{
    const float v = float(fraction * (double(high) - low) + low);
    return std::clamp(v, std::min(low, high), std::max(low, high));
}

bool takesEngineeringScaling(qint32 inputType)
{
    return inputType != 4 && inputType != 6 && inputType != 7 && inputType != 9 && inputType != 100;
}

ElectricalRange inputRange(int channel, qint32 inputType)
{
    // Tested before the input type, which therefore has no effect on channel 9.
    if (channel == 9)
        return {0, 65535};
    switch (inputType) {
    case 3: return {4, 20};
    case 2: return {0, 100};
    case 0: return {0, 10};
    case 1: return {0, 1};
    case 5: return {0, 100};
    default: return {0, 1};
    }
}

float scaleInput(int channel, qint32 inputType, qint32 linearisation, float value, float engLo, float engHi)
{
    const auto r = inputRange(channel, inputType);
    double x = value;
    if (linearisation == 1 || linearisation == 16 || linearisation == 17) {
        const double root = std::sqrt(normaliseToSpan(r.low, r.high, value));
        // The exponents are 1/2, 3/2 and 5/2. On 4..20, the value 8 is the fraction 0.25 with root
        // 0.5; linearisation 16 makes it 0.125, so x becomes 6.
        const double t = linearisation == 1 ? root : linearisation == 16 ? root * root * root : std::pow(root, 5);
        x = spanFromNormalised(r.low, r.high, t);
    }
    const float span = engHi - engLo;
    // Without a linearisation nothing is clamped: 22 on 4..20 with limits 0..100 gives 112.5.
    return engLo + span * float((x - r.low) / (double(r.high) - r.low));
}

std::optional<float> unscaleInput(int channel, qint32 inputType, qint32 linearisation, float value, float engLo,
                                  float engHi)
{
    if (!std::isfinite(value) || engHi == engLo)
        return std::nullopt;
    const auto r = inputRange(channel, inputType);
    const float perUnit = (engHi - engLo) / (r.high - r.low);
    double e = float((value - engLo) / perUnit) + r.low;
    if (linearisation == 1 || linearisation == 16 || linearisation == 17) {
        const double t = normaliseToSpan(r.low, r.high, e);
        // The inverse exponents 2, 2/3 and 2/5. For linearisation 16 the fraction 0.125 returns to
        // 0.25, which is 8 on 4..20.
        const double f = linearisation == 1 ? t * t : linearisation == 16 ? std::cbrt(t * t) : std::pow(t * t, 0.2);
        e = f * (double(r.high) - r.low) + r.low;
    }
    return float(e);
}

} // namespace kalvix::multichannel
