#pragma once

#include <QDate>

#include <optional>

// One rule for the calibration date of every logger family. A logger whose calibration record
// could not be read, or was never written, gives the day 0 (30 December 1899): that is no
// calibration date but none known, so such a logger is never called overdue, and its date is
// shown as not set.
namespace kalvix {

// True when the day value (days since 30 December 1899) is a calibration date at all.
bool calibrationDateKnown(double calibrationDay);

// The day the calibration falls due: the calibration date plus the interval. nullopt when the
// check is off (an interval of 0 months) or the date is not known.
std::optional<QDate> calibrationDueDate(double calibrationDay, int intervalMonths);
// The same as a day value, at the calibration's own time of day: the moment from which the
// logger is overdue, to compare with a day value of now (a wall-clock value, as every date the
// program keeps).
std::optional<double> calibrationDueDay(double calibrationDay, int intervalMonths);

} // namespace kalvix
