#pragma once

#include <optional>

// The temperature alarm levels of the button loggers, by the control's family code (0 DS1921,
// 1 DS1922L, 2 DS1922T, 9 DS1923, 10 and 11 DS1922E). Every one of them keeps a level in an
// 8-bit register counting half degrees C, whatever resolution it logs at; an issue keeps the
// levels within the family's range first. Both backends and every caller that asks what a
// button will hold go by these, so that what a form shows is what the button holds.
namespace kalvix::onewire {

inline constexpr double kAlarmLevelStep = 0.5;   // degrees C

struct AlarmLevelRange {
    double minimum = 0;   // degrees C, both ends held
    double maximum = 0;
};

// nullopt for a family the control does not serve.
std::optional<AlarmLevelRange> alarmLevelRange(int familyCode);

// The level (degrees C) as a button of the family holds it: the nearest half degree (a level
// exactly between two goes away from zero), within the family's range (beyond it, the range's
// end). nullopt for a family not served or a level that is not finite.
std::optional<float> heldAlarmLevel(double celsius, int familyCode);

// The same for a level within the family's range only: nullopt also beyond it, where an issue
// would give the button the range's end instead of the level asked.
std::optional<float> storableAlarmLevel(double celsius, int familyCode);

} // namespace kalvix::onewire
