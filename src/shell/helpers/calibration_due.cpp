#include "shell/helpers/calibration_due.h"

#include "shell/ole_date.h"

#include <cmath>

namespace kalvix {

bool calibrationDateKnown(double calibrationDay)
{
    // Day 1 is the first day after the origin; anything before it is the origin's 0 or noise.
    return std::isfinite(calibrationDay) && calibrationDay >= 1.0 && oledate::toDateTime(calibrationDay).isValid();
}

std::optional<QDate> calibrationDueDate(double calibrationDay, int intervalMonths)
{
    if (intervalMonths == 0 || !calibrationDateKnown(calibrationDay))
        return std::nullopt;
    return oledate::toDateTime(calibrationDay).date().addMonths(intervalMonths);
}

} // namespace kalvix
