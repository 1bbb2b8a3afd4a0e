/*
 * Rounds to decimals or whole numbers with ties to even, and converts between 16-bit counts, range
 * values and electrical units. The rounding rests on std::nearbyint, so ties go to even only while
 * the floating-point rounding mode is the default one. The two count conversions scale in double,
 * and answer input that has no finite result with a message to the user and 0.
 */
#include "shell/helpers/rounding.h"

#include "shell/helpers/temperature.h"
#include "shell/msgbox.h"
#include "shell/types/app_config.h"
#include "shell/types/tag_setup.h"

#include <cmath>
#include <limits>

namespace kalvix {

double powerOfTen(int n)
{
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    return n >= 0 && n <= 22 ? kPowers[n] : std::pow(10.0, n);
}

double roundHalfEven(double value, int decimals)
{
    if (!std::isfinite(value))
        return value;
    if (decimals <= 0)
        return std::nearbyint(value);
    // 0.125 at 2 decimals scales to 12.5, goes to the even 12 and comes back as 0.12. Whether a
    // value is a tie is judged on this product.
    const double scale = powerOfTen(decimals);
    const double scaled = value * scale;
    // Beyond 2^52 every double is already whole at this scale.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 4503599627370496.0)
        return value;
    return std::nearbyint(scaled) / scale;
}

qint64 roundHalfEvenToInteger(double value)
{
    // Infinities give 0 as well, not an end of the range.
    if (!std::isfinite(value))
        return 0;
    const double r = std::nearbyint(value);
    // Beyond the 64-bit range the conversion is undefined: the nearest end is the answer
    // (callers bound what the user typed before it gets here; this only keeps it defined).
    constexpr double kTop = 9223372036854775808.0;   // 2^63, the first double beyond the range
    // The two tests differ because 2^63 is one past the largest qint64, while -2^63 is itself a
    // valid one.
    if (r >= kTop)
        return std::numeric_limits<qint64>::max();
    if (r < -kTop)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(r);
}

float Round_By_Input_Type(int inputType, float value, int linearisation)
{
    int decimals = 4;
    switch (inputType) {
    case 4: case 9:
        decimals = linearisation == 12 ? 3 : 2;
        break;
    case 7:
        decimals = linearisation == 22 ? 3 : 2;
        break;
    case 6: case 8: case 99: case 100: case 101: case 102:
        decimals = 2;
        break;
    case 0: case 2: case 5:
        decimals = 3;
        break;
    default:
        decimals = 4;
        break;
    }
    // Rounded in double and narrowed afterwards, so the result is the single nearest to the
    // rounded decimal.
    const double r = roundHalfEven(static_cast<double>(value), decimals);
    if (!std::isfinite(r))
        return 0.0f;
    return static_cast<float>(r);
}

bool Input_Type_Is_Valid(int inputType, int linearisation, bool customUnitFlag, int customUnitKind)
{
    switch (inputType) {
    case 0: case 1: case 2: case 3:
        return (customUnitKind == 2 && customUnitFlag) || customUnitKind == 3;
    default:
        return Is_Temperature_Type(inputType, linearisation);
    }
}

float Count_To_Range_Value(qint32 count, float low, float high)
{
    const float span = std::fabs(high - low);
    // 32768 over 0 to 100 works out at about 50.0008 and is returned as 50.
    const double v = static_cast<double>(count) / 65535.0 * static_cast<double>(span) + static_cast<double>(low);
    // Tested before narrowing, as converting a double beyond a single's range is undefined.
    if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max()) {
        showProgramMessage(Runtime_Fault_Message(RuntimeFault::Overflow), PromptIcon::Exclamation);
        return 0.0f;
    }
    return static_cast<float>(roundHalfEven(v, 2));
}

qint32 Range_Value_To_Count(float value, float low, float high)
{
    const float span = std::fabs(high - low);
    // The span is subtracted in single precision, so ends far apart can overflow to infinity; that
    // is refused together with a zero span.
    if (span == 0.0f || !std::isfinite(span)) {
        showProgramMessage(Runtime_Fault_Message(RuntimeFault::DivisionByZero), PromptIcon::Exclamation);
        return 0;
    }
    const double ratio = std::fabs((static_cast<double>(value) - low) / static_cast<double>(span) * 65535.0);
    if (!std::isfinite(ratio)) {
        showProgramMessage(Runtime_Fault_Message(RuntimeFault::Overflow), PromptIcon::Exclamation);
        return 0;
    }
    // 50 in 0 to 100 gives 32767.5, a tie that goes to the even 32768. The cap comes before the
    // cast so that a huge ratio never reaches the conversion; the absolute value leaves no
    // negative side to cap.
    const double r = std::nearbyint(ratio);
    return r > 65535.0 ? 65535 : static_cast<qint32>(r);
}

float To_Electrical_Units(float reading, bool electricalUnitsShown, float engZero, float engSpan)
{
    if (!electricalUnitsShown)
        return reading;
    // Answers 0 without a message, unlike the zero span in Range_Value_To_Count.
    if (engSpan == 0.0f)
        return 0.0f;
    const float v = (reading - engZero) / engSpan;
    return std::isfinite(v) ? v : 0.0f;
}

float To_Electrical_Units(float reading)
{
    return To_Electrical_Units(reading, appConfig().Electrical_Units_Shown, TAG_SETUP.Eng_Zero, TAG_SETUP.Eng_Span);
}

// A finite value below zero gives not-a-number, which is returned as it is.
float Square_Root(float value) { return static_cast<float>(std::pow(static_cast<double>(value), 0.5)); }

} // namespace kalvix
