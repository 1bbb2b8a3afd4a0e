/*
 * Words a sampling interval, given in days, as one count and one unit from seconds to days. The
 * interval is first rounded to whole seconds, then worded by the form asked for: rounded to the
 * nearest unit, cut down to whole units, or in minutes where they state it exactly.
 */
#include "shell/helpers/sample_rate_texts.h"

#include "shell/helpers/rounding.h"
#include "shell/strings.h"

namespace kalvix {

namespace {

QString counted(qint64 n, int one, const char* oneEnglish, int many, const char* manyEnglish)
{
    return QString::number(n) + (countTakesSingular(double(n)) ? resTextOr(one, oneEnglish) : resTextOr(many, manyEnglish));
}

QString seconds(qint64 n) { return QString::number(n) + resTextOr(373, " Sec(s)"); }
QString minutes(qint64 n) { return counted(n, 354, " min", 223, " mins"); }
QString hours(qint64 n) { return counted(n, 369, " Hour", 370, " Hours"); }
QString days(qint64 n) { return counted(n, 371, " Day", 372, " Days"); }

QString roundedText(qint64 s)
{
    const qint64 m = roundHalfEvenToInteger(double(s) / 60.0);
    // Rounded from the rounded minutes, not from the seconds: 5370 s is 89.5, so 90 minutes, then
    // 1.5, so 2 hours.
    const qint64 h = roundHalfEvenToInteger(double(m) / 60.0);
    // The limits test the seconds, not the rounded counts: 3599 s reads as 60 minutes, and 86400 s
    // as 24 hours where wholeUnitsText gives 1 day.
    if (s <= 59)
        return seconds(s);
    if (s <= 3599)
        return minutes(m);
    if (s <= 86400)
        return hours(h);
    return days(roundHalfEvenToInteger(double(s) / 86400.0));
}

QString wholeUnitsText(qint64 s)
{
    if (s < 60)
        return seconds(s);
    // Integer division drops the remainder from here on: 5399 s is 1 hour.
    if (s < 3600)
        return minutes(s / 60);
    if (s < 86400)
        return hours(s / 3600);
    return days(s / 86400);
}

} // namespace

QString sampleRateText(double sampleRateDays, SampleRateForm form)
{
    const qint64 s = roundHalfEvenToInteger(sampleRateDays * 86400.0);
    switch (form) {
    case SampleRateForm::Minutes:
        // Of the time of day only: whole minutes below a day are all it can state.
        if (s >= 0 && s < 86400 && s % 60 == 0)
            return minutes(s / 60);
        return roundedText(s);
    case SampleRateForm::WholeUnits:
        return wholeUnitsText(s);
    case SampleRateForm::Rounded:
        break;
    }
    return roundedText(s);
}

} // namespace kalvix
