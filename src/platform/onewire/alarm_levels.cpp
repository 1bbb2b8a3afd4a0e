/*
 * Clamps an asked level into its family's range and rounds it to a step; the stricter variant
 * first refuses levels outside that range.
 */
#include "platform/onewire/alarm_levels.h"

#include <algorithm>
#include <cmath>

namespace kalvix::onewire {

std::optional<AlarmLevelRange> alarmLevelRange(int familyCode)
{
    switch (familyCode) {
    case 0:
    case 1:
    case 9: return AlarmLevelRange{-40, 85};
    case 2: return AlarmLevelRange{0, 125};
    case 10:
    case 11: return AlarmLevelRange{15, 140};
    default: return std::nullopt;
    }
}

std::optional<float> heldAlarmLevel(double celsius, int familyCode)
{
    const std::optional<AlarmLevelRange> range = alarmLevelRange(familyCode);
    if (!range || !std::isfinite(celsius))
        return std::nullopt;
    // The range's ends are whole steps, so a level within it stays within it.
    const double within = std::clamp(celsius, range->minimum, range->maximum);
    // 20.3 is 40.6 steps, rounded to 41, giving 20.5; the cast to float loses nothing on half
    // degrees.
    return float(std::round(within / kAlarmLevelStep) * kAlarmLevelStep);
}

std::optional<float> storableAlarmLevel(double celsius, int familyCode)
{
    const std::optional<AlarmLevelRange> range = alarmLevelRange(familyCode);
    // Tested before rounding, so family 0 refuses 85.1 although it would round to 85; the negated
    // form also catches NaN.
    if (!range || !(celsius >= range->minimum && celsius <= range->maximum))
        return std::nullopt;
    return heldAlarmLevel(celsius, familyCode);
}

} // namespace kalvix::onewire
