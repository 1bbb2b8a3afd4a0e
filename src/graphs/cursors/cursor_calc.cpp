/*
 * Turns the positions of two cursors into trace values and into sums over the stretch between
 * them. A binary search on the ascending day values finds the readings on either side of a time.
 * valueAtTime interpolates between those two, while the lethality and time-above sums walk the
 * pairs of neighbouring readings between the cursors and test each pair's mean in degrees C.
 * Missing readings are NaN and drop out of the sums through the comparisons. Nothing is kept
 * between calls.
 */
#include "graphs/cursors/cursor_calc.h"

#include "shell/helpers/rounding.h"
#include "shell/helpers/temperature.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kalvix::graphs {

ReadingIndex Reading_Index_At_Time(const QVector<double>& x, double time)
{
    if (x.isEmpty())
        return {};
    const int n = int(x.size());
    // Binary search over the readings' own times: no assumed first or last date and no fixed
    // step, so data of any year and with gaps finds its reading.
    const int at = std::min(int(std::lower_bound(x.begin(), x.end(), time) - x.begin()), n - 1);
    return {std::max(at - 1, 0), at};
}

double valueAtTime(const QVector<double>& x, const QVector<float>& y, double time, int decimals)
{
    const int n = int(std::min(x.size(), y.size()));
    if (n == 0)
        return std::numeric_limits<double>::quiet_NaN();
    // Holding the time to x[n - 1], with n the shorter length, also keeps the indexes found next
    // inside y when x has more entries.
    const double t = std::clamp(time, x[0], x[n - 1]);
    const ReadingIndex i = Reading_Index_At_Time(x, t);
    const double yb = y[i.before];
    const double ya = y[i.at];
    double v = yb;
    const double span = x[i.at] - x[i.before];
    // With 20 at day 1.0 and 22 at day 1.5, day 1.25 gives 20 + 2 / 0.5 * 0.25 = 21. At the first
    // reading both indexes are 0 and the division is skipped.
    if (i.at != i.before && span > 0)
        v = yb + (ya - yb) / span * (t - x[i.before]);
    else if (t >= x[i.at])
        v = ya;
    if (!std::isfinite(v))
        return std::numeric_limits<double>::quiet_NaN();
    return roundHalfEven(v, decimals);
}

bool lethalityInputType(int inputType)
{
    return inputType == 100 || inputType == 4 || inputType == 9 || inputType == 6 || inputType == 7;
}

bool timeAboveInputType(int inputType) { return inputType != 9 && lethalityInputType(inputType); }

namespace {

// The before-indexes of the two cursors in order; false when they coincide.
bool cursorSpan(const QVector<double>& x, double t1, double t2, int& i1, int& i2)
{
    if (t1 == t2 || x.isEmpty())
        return false;
    // Day values 0, 1, 2, 3 with cursors at 0.5 and 2.5 give i1 = 0 and i2 = 2, so the callers'
    // loops take the pairs 0-1 and 1-2.
    i1 = Reading_Index_At_Time(x, t1).before;
    i2 = Reading_Index_At_Time(x, t2).before;
    if (i1 == i2)
        return false;
    if (i2 < i1)
        std::swap(i1, i2);
    return true;
}

// Mean of readings k and k + 1 in degrees C; NaN when either is missing.
double pairMeanDegC(const CursorTrace& t, int k)
{
    const QVector<float>& y = *t.y;
    if (k + 1 >= y.size())
        return std::numeric_limits<double>::quiet_NaN();
    const double m = (double(y[k]) + double(y[k + 1])) / 2.0;
    return t.fahrenheit ? fahrenheitToCelsius(m) : m;
}

} // namespace

std::vector<float> lethalityBetweenCursors(const QVector<double>& x, double t1, double t2,
                                           const std::vector<CursorTrace>& traces, double intervalMinutes,
                                           const LethalitySettings& s)
{
    std::vector<float> out(traces.size(), kNoLethality);
    int i1 = 0, i2 = 0;
    if (!cursorSpan(x, t1, t2, i1, i2))
        return out;
    for (std::size_t c = 0; c < traces.size(); ++c) {
        const CursorTrace& t = traces[c];
        // A trace skipped here keeps kNoLethality; one that passes but has no pair hot enough
        // between the cursors gets 0.
        if (!t.eligible || !t.y || t.maxRecorded < s.minimumDegC)
            continue;
        double sum = 0;
        for (int k = i1; k < i2; ++k) {
            const double m = pairMeanDegC(t, k);
            // Negated so that a NaN mean is skipped too.
            if (!(m >= s.minimumDegC))
                continue;
            // With z = 10, a pair 10 degrees below the reference adds a tenth of the interval, one
            // 10 degrees above adds ten times the interval.
            double term = intervalMinutes * std::pow(10.0, (m - s.referenceDegC) / s.z);
            if (!std::isfinite(term))
                term = kLethalityCap;
            sum += term;
            if (sum > kLethalityCap)
                sum = kLethalityCap;
        }
        out[c] = float(sum);
    }
    return out;
}

std::vector<qint32> timeAboveBetweenCursors(const QVector<double>& x, double t1, double t2,
                                            const std::vector<CursorTrace>& traces, double intervalMinutes,
                                            double thresholdDegC)
{
    std::vector<qint32> out(traces.size(), 0);
    int i1 = 0, i2 = 0;
    if (!cursorSpan(x, t1, t2, i1, i2))
        return out;
    const double step = intervalMinutes * 60.0;
    for (std::size_t c = 0; c < traces.size(); ++c) {
        const CursorTrace& t = traces[c];
        if (!t.eligible || !t.y || t.maxRecorded < thresholdDegC)
            continue;
        qint64 total = 0;
        // A NaN mean fails this comparison, so a pair with a missing reading adds no time.
        for (int k = i1; k < i2; ++k)
            if (pairMeanDegC(t, k) >= thresholdDegC)
                total = roundHalfEvenToInteger(double(total) + step);
        out[c] = qint32(std::min<qint64>(total, std::numeric_limits<qint32>::max()));
    }
    return out;
}

MeasurePoints measurePoints(int readings)
{
    if (readings <= 0)
        return {};
    if (readings <= 9)
        return {0, readings - 1};
    const int t1 = int(roundHalfEvenToInteger(readings * 0.02));
    // For 10 readings 9.8 rounds to 10, one past the end; the limit brings it back to index 9.
    const int t2 = std::min(int(roundHalfEvenToInteger(readings * 0.98)), readings - 1);
    return {t1, t2};
}

double cursorIntervalMinutes(double intervalDays, const QVector<double>& x)
{
    if (intervalDays > 0)
        return intervalDays * 1440.0;
    return x.size() > 1 ? std::abs(x[1] - x[0]) * 1440.0 : 0.0;
}

} // namespace kalvix::graphs
