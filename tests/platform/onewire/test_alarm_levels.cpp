// The alarm levels a button's registers hold: half degrees C within its family's range.
#include "platform/onewire/alarm_levels.h"

#include <gtest/gtest.h>

#include <limits>

namespace kalvix::onewire {
namespace {

// Runs each level against each family, so the same input is a held level in one family and out of
// range in another.
TEST(ButtonAlarmLevels, EveryFamilyHoldsHalfDegreesWithinItsRange)
{
    const struct {
        int family;
        double minimum, maximum;
    } families[] = {{0, -40, 85}, {1, -40, 85}, {2, 0, 125}, {9, -40, 85}, {10, 15, 140}, {11, 15, 140}};
    // A level exactly between two goes away from zero; the rest to the nearer.
    const struct {
        // The negative ties show the direction: -2.75 becomes -3.0, not -2.5. The -0.0f compares
        // equal to 0.0f, so the sign of zero is not checked.
        double level;
        float held;
    } levels[] = {{28.25, 28.5f}, {28.2, 28.0f}, {28.3, 28.5f}, {28.75, 29.0f}, {-2.75, -3.0f}, {-2.25, -2.5f},
                  {-0.2, -0.0f}, {0.25, 0.5f}, {100.25, 100.5f}, {15.1, 15.0f}};
    for (const auto& f : families) {
        SCOPED_TRACE(f.family);
        const std::optional<AlarmLevelRange> range = alarmLevelRange(f.family);
        ASSERT_TRUE(range);
        EXPECT_EQ(range->minimum, f.minimum);
        EXPECT_EQ(range->maximum, f.maximum);
        for (const auto& l : levels) {
            SCOPED_TRACE(l.level);
            // The limits are inclusive and apply to the level as asked. For example, 100.25 is
            // held by families 2, 10 and 11 only.
            const bool within = l.level >= f.minimum && l.level <= f.maximum;
            EXPECT_EQ(storableAlarmLevel(l.level, f.family), within ? std::optional<float>(l.held) : std::nullopt);
            if (within) {
                EXPECT_EQ(heldAlarmLevel(l.level, f.family), l.held);
            }
        }
        // Beyond the range a register holds its end; asked, it is no level the button holds.
        EXPECT_EQ(heldAlarmLevel(f.maximum + 0.3, f.family), float(f.maximum));
        // A level this large fits no integer type, so it has to be limited before any conversion
        // to a register count.
        EXPECT_EQ(heldAlarmLevel(f.minimum - 1e30, f.family), float(f.minimum));
        EXPECT_EQ(storableAlarmLevel(f.maximum + 0.3, f.family), std::nullopt);
        // With a minimum of -40 this asks for -40.2, which would round to -40.0 but is still
        // refused: the range is checked before rounding.
        EXPECT_EQ(storableAlarmLevel(f.minimum - 0.2, f.family), std::nullopt);
        EXPECT_EQ(storableAlarmLevel(f.maximum, f.family), float(f.maximum));
        EXPECT_EQ(storableAlarmLevel(f.minimum, f.family), float(f.minimum));
    }
}

TEST(ButtonAlarmLevels, NothingIsHeldForAnUnservedFamilyOrALevelThatIsNoNumber)
{
    // 3 and 8 sit in the gap between the served families 2 and 9.
    for (int family : {-1, 3, 8, 12, 255}) {
        EXPECT_EQ(alarmLevelRange(family), std::nullopt) << family;
        EXPECT_EQ(heldAlarmLevel(20, family), std::nullopt) << family;
        EXPECT_EQ(storableAlarmLevel(20, family), std::nullopt) << family;
    }
    // Infinity is refused rather than limited to the end of the range, unlike the finite -1e30
    // above. Family 1 is served, so the level alone causes the refusal.
    for (double level : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(heldAlarmLevel(level, 1), std::nullopt) << level;
        EXPECT_EQ(storableAlarmLevel(level, 1), std::nullopt) << level;
    }
}

} // namespace
} // namespace kalvix::onewire
