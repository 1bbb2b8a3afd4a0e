#include "shell/helpers/calibration_due.h"

#include "shell/ole_date.h"

#include <cmath>

namespace kalvix {

bool calibrationDateKnown(double calibrationDay)
{
    // Day 1 is the first day after the origin; anything before it is the origin's 0 or noise.
    // Read as the date it is: a day whose local midnight the clock skips is a date too.
    return std::isfinite(calibrationDay) && calibrationDay >= 1.0 && oledate::toDate(calibrationDay).isValid();
}

std::optional<QDate> calibrationDueDate(double calibrationDay, int intervalMonths)
{
    if (intervalMonths == 0 || !calibrationDateKnown(calibrationDay))
        return std::nullopt;
    return oledate::toDate(calibrationDay).addMonths(intervalMonths);
}

std::optional<double> calibrationDueDay(double calibrationDay, int intervalMonths)
{
    const std::optional<QDate> due = calibrationDueDate(calibrationDay, intervalMonths);
    const std::optional<oledate::LocalMoment> calibrated = oledate::toMoment(calibrationDay);
    if (!due || !calibrated)
        return std::nullopt;
    return oledate::fromMoment(*due, calibrated->time);
}

} // namespace kalvix
