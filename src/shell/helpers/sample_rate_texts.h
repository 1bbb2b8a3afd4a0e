#pragma once

#include <QString>

// A logger's sample interval as the report page, the table print, the e-mail and the logger
// information tree state it.
namespace kalvix {

// The forms these have always written an interval in, each for its own logger types.
enum class SampleRateForm {
    // The minutes of the interval's time of day, hours x 60 + minutes: "90 mins".
    Minutes,
    // The largest unit up to hours, each count rounded (halves to even): "30 Sec(s)" below a
    // minute, "15 mins" below an hour, "24 Hours" up to a day, "2 Days" above.
    Rounded,
    // Whole units: seconds below a minute, whole minutes below an hour, whole hours below a day,
    // whole days from a day on ("1 Day").
    WholeUnits,
};

// The interval (in days) in the form asked for, wherever that form states it as it is. The
// Minutes form states only a whole number of minutes below a day; any other interval (2 s as
// "0 mins", a day as "0 mins", 90 s as "1 min") is written in the Rounded form instead, so
// that no print or e-mail gives a logger another interval than its own.
QString sampleRateText(double sampleRateDays, SampleRateForm form);

} // namespace kalvix
