// What the graph view shows: divisions, ticks, pixel positions, read-out texts, statistics, legend.
#include "reportgraph/report_graph_view.h"

#include "reportgraph/report_graph_view_detail.h"
#include "shell/helpers/date_texts.h"
#include "shell/helpers/manifest_texts.h"
#include "shell/helpers/number_texts.h"
#include "shell/helpers/reading_texts.h"
#include "shell/helpers/word_join.h"
#include "shell/ole_date.h"
#include "shell/helpers/rounding.h"
#include "shell/helpers/temperature.h"
#include "shell/language_text.h"
#include "shell/strings.h"
#include "shell/types/logger_types.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace kalvix::reportgraph {

using detail::rint;
using detail::wholeMinutes;

namespace {

// In kJ per mole and kelvin: Activation_Energy must be in kJ/mol for the quotient in
// computeGraphStats to come out in kelvin.
constexpr double kGasConstant = 0.0083144;   // kJ/(mol K)

QString fixed(double v, int decimals) { return shownNumberLocale().toString(v, 'f', decimals); }

// Every figure the graph shows of its readings, a value under the pointer and the statistics
// among them, by the one rule for readings (its single's shortest text rounded once to the
// decimals, halves to even) in the interface language's form: the same text as the table
// beside it gives the same reading.
QString readingFigure(double v, int decimals) { return readingText(float(v), decimals, shownDecimalChar()); }
// "+0.00;-0.00", or "0.000" without the sign.
QString fixedReadingFigure(double v, int decimals, bool withSign = true)
{
    return fixedReadingText(float(v), decimals, withSign, shownDecimalChar());
}

// Fifteen significant digits stay within what a double carries, so a value rounded beforehand,
// such as 2.5, shows no binary noise.
QString shortest(double v) { return shownNumberLocale().toString(v, 'g', 15); }

// A mean or a range of readings held as singles: no more digits than a single holds
// (6 significant) and at most 6 decimals, so that neither the noise of a difference of singles
// (9.999001 for 9.999) nor a mean's long tail (38.618164) shows.
QString derivedStatisticNumber(double v, int maxDecimals = 6)
{
    // For 38.618164 the logarithm gives 2 integer digits, which leaves 6 - 2 = 4 decimals. Values
    // below 1 count as one integer digit, which also keeps zero away from log10, and the clamp
    // stops seven or more integer digits from asking for negative decimals.
    const double magnitude = std::abs(v);
    const int integerDigits = magnitude < 1 ? 1 : int(std::floor(std::log10(magnitude))) + 1;
    return readingFigure(v, std::clamp(std::numeric_limits<float>::digits10 - integerDigits, 0, maxDecimals));
}

// A figure worked out from readings (a range or a difference of two) by the readings' rule:
// their exact difference rounded once, with no more digits than a single holds and at most
// maxDecimals, without trailing zeros.
QString derivedStatisticText(const DecimalSteps& v, int maxDecimals = 6)
{
    // The value is steps divided by ten to the power of decimals, so 12500 steps at 3 decimals is
    // 12.5. It is used only to count integer digits; the figure itself stays in whole steps.
    const double magnitude = std::abs(double(v.steps)) / powerOfTen(v.decimals);
    const int integerDigits = magnitude < 1 ? 1 : int(std::floor(std::log10(magnitude))) + 1;
    const int decimals = std::clamp(std::numeric_limits<float>::digits10 - integerDigits, 0, maxDecimals);
    DecimalSteps rounded{stepsAt(v, decimals).value_or(0), decimals};
    // Dropping a trailing zero divides the steps and lowers the decimals together, so the value is
    // unchanged: 12500 at 3 decimals becomes 125 at 1. The test on decimals ends the loop for
    // zero, which divides by ten forever.
    for (; rounded.decimals > 0 && rounded.steps % 10 == 0; --rounded.decimals)
        rounded.steps /= 10;
    return stepsText(rounded, 0, shownDecimalChar());
}

// A reading (or an edge of the value window) as the exact decimal its figures are written from:
// a temperature logger's stored thousandths of a degree C in the shown scale, or a single by its
// shortest text.
std::optional<DecimalSteps> exactFigure(float shown, const Tag_Reading* stored, bool fahrenheit)
{
    // With a stored reading given, the shown single is ignored, so the figure does not pass
    // through a float conversion to the shown scale. The result can be empty in the other case,
    // and callers must test it.
    if (stored)
        return temperatureReadingSteps(stored->Value, fahrenheit);
    return shortestSteps(shown);
}

// A stored reading (held in a double) as the whole number the logger stored.
qint32 storedValue(double readingValue)
{
    // The clamp comes before the cast because converting a double outside the range of qint32 is
    // undefined.
    return qint32(std::clamp(std::round(readingValue), double(std::numeric_limits<qint32>::min()),
                             double(std::numeric_limits<qint32>::max())));
}

// A process logger's stored reading as its table shows it (Value_Scale applied once).
double processReading(double readingValue, const GraphSettings& s)
{
    // Going back to the stored whole number first gives processReadingValue the same input as the
    // loop in computeGraphStats, so a snapped point and the statistics agree.
    return processReadingValue(storedValue(readingValue), s.Value_Scale);
}

// A temperature logger's stored reading (milli-degrees C) in the shown scale as the table writes
// it: "+0.00;-0.00".
QString degreesFigure(double readingValue, const GraphSettings& s)
{
    return fixedStepsText(temperatureReadingSteps(storedValue(readingValue), s.Fahrenheit), 2, true, shownDecimalChar());
}

// The name of an electrical value as a label: "Current: " for a snapped reading, "DC Current: "
// for the live read-out under the pointer.
QString electricalLabel(int type, bool liveReadout = false)
{
    // Any type whose input is not Current is labelled as a voltage, so call this only for loggers
    // with an electrical value.
    const bool current = loggerInput(type) == LoggerInput::Current;
    const QString name = liveReadout ? Language_Text_Or("REPORT_GRAPH", current ? "DC_CURRENT" : "DC_VOLTAGE",
                                                        current ? "DC Current" : "DC Voltage")
                                     : Language_Text_Or("REPORT_GRAPH", current ? "CURRENT" : "VOLTAGE",
                                                        current ? "Current" : "Voltage");
    return name + labelColon(QStringLiteral(": "));
}

} // namespace

// The English text stands in whenever resText gives an empty string. Callers rely on the blanks
// inside these texts for spacing, so keep them when editing a literal.
QString text(int id, const char* english)
{
    const QString t = resText(id);
    return t.isEmpty() ? QString::fromUtf8(english) : t;
}

// ---------------------------------------------------------------- divisions

YDivisions yDivisionsFor(qint32 ySpan, const GraphData& data)
{
    // Bounds are inclusive and ascending, and the first match wins. Bounds are in shown units,
    // steps in thousandths of them: a span of 25 takes the row with bound 30, a label every 3.000
    // and a grid line every 1.000. Each large step is a whole multiple of its small one, because
    // valueTicks can label only values that fall on a grid line.
    struct Row { double bound; qint32 large, small; };
    static constexpr Row kRows[] = {
        {0.025, 5, 1},        {0.25, 50, 10},         {0.5, 100, 20},        {1, 250, 50},
        {1.5, 300, 100},      {5, 500, 100},          {10, 1000, 250},       {15, 2000, 500},
        {20, 2000, 1000},     {30, 3000, 1000},       {40, 3000, 1500},      {50, 4000, 1000},
        {60, 5000, 2500},     {70, 6000, 3000},       {80, 7000, 3500},      {90, 8000, 4000},
        {110, 10000, 5000},   {200, 20000, 10000},    {400, 40000, 20000},   {700, 100000, 20000},
        {1000, 250000, 50000}, {2000, 500000, 100000}, {4000, 1000000, 200000},
        {6000, 1500000, 500000},
    };
    // The multiplier is a power of ten held as a float: take its decimal value.
    const double scale = QString::number(data.settings.Value_Scale).toDouble();
    // QString::number writes six significant digits, so 0.1 held as a float comes back as 0.1. A
    // Y_Span of 200000 then gives exactly 20 and takes the row bounded by 20; the widened float
    // would land just above it and take the next row.
    const double s = double(ySpan) / 1000.0 * scale;
    // These steps stay in force for spans above the last bound, 6000.
    qint32 L = 2500000, G = 500000;
    for (const Row& r : kRows) {
        if (s <= r.bound) {
            L = r.large;
            G = r.small;
            break;
        }
    }
    YDivisions d;
    // Dividing by the scale takes the steps back to window units: with a scale of 0.1 a large step
    // of 2000 becomes 20000. Ticks are computed in window units, captions in shown ones.
    d.labelStep = qint32(rint(L / scale));
    d.gridStep = G / scale;
    // Window values are whole numbers, so the grid cannot be finer than 1. With a scale of 10 and
    // a small step of 1 the quotient is 0.1; the grid becomes 1, labels come every 2, and L and G
    // are reset to 20 and 10 so that the captions below match.
    if (d.gridStep < 1) {
        d.gridStep = 1;
        d.labelStep = 2;
        L = qint32(2 * scale);
        G = qint32(rint(scale));
    }
    const int type = data.setup ? data.setup->logger_type : 0;
    const bool electrical = data.settings.Electrical_Units_View;
    const QString electricalUnit = electrical ? electricalUnitText(type) : QString();
    if (!electricalUnit.isEmpty()) {
        // A figure, a blank and its electrical unit, as every window writes an electrical value.
        d.largeCaption = fixed(d.labelStep / 1000.0 * scale, 3) + QLatin1Char(' ') + electricalUnit;
        d.smallCaption = fixed(d.gridStep / 1000.0 * scale, 3) + QLatin1Char(' ') + electricalUnit;
    } else if (takesProcessLevels(type)) {
        const int decimals = std::abs(int(QString::number(double(scale), 'f', -1).remove(QLatin1Char('+')).size()) - 4);
        // The setup is dereferenced here without a test. A missing setup leaves the type at 0, so
        // this branch relies on takesProcessLevels(0) being false.
        const QString units = showableText(data.setup->Eng_Units).trimmed();
        // L and G are already thousandths of the shown unit, so no scale is applied here, while
        // the electrical captions start from the divided steps and multiply by it again.
        d.largeCaption = shortest(roundHalfEven(L / 1000.0, decimals)) + QLatin1Char(' ') + units;
        d.smallCaption = shortest(roundHalfEven(G / 1000.0, decimals)) + QLatin1Char(' ') + units;
    } else {
        d.largeCaption = fixed(d.labelStep / 1000.0, 2) + data.settings.Unit_Text;
        d.smallCaption = fixed(d.gridStep / 1000.0, 2) + data.settings.Unit_Text;
    }
    return d;
}

// Bounds and steps are in seconds, and each caption is a count plus the resource id of its unit.
// Steps and captions are separate columns that must be changed together. One hour is 3600 s, which
// takes the row bounded by 6000: grid lines every 240 s captioned "4 Mins", labels every 1200 s
// captioned "20 Mins".
XDivisions xDivisionsFor(double xSpanDays)
{
    struct Row { double bound; qint32 grid, label; int largeN, largeId; int smallN, smallId; };
    static constexpr Row kRows[] = {
        {6, 1, 2, 2, 1015, 1, 1016},           {9, 1, 3, 3, 1015, 1, 1016},
        {15, 1, 4, 4, 1015, 1, 1016},          {50, 2, 10, 10, 1015, 2, 1015},
        {100, 4, 20, 20, 1015, 4, 1015},       {200, 5, 30, 30, 1015, 5, 1015},
        {500, 20, 120, 2, 1017, 20, 1015},     {900, 30, 180, 3, 1017, 30, 1015},
        {1200, 60, 240, 4, 1017, 1, 1018},     {3000, 120, 600, 10, 1017, 2, 1017},
        {6000, 240, 1200, 20, 1017, 4, 1017},  {9000, 300, 1500, 25, 1017, 5, 1017},
        {12000, 300, 1800, 30, 1017, 5, 1017}, {16200, 600, 3600, 1, 1020, 10, 1017},
        {34800, 1200, 7200, 2, 1019, 20, 1017}, {86400, 3600, 14400, 4, 1019, 1, 1020},
        {172800, 7200, 28800, 8, 1019, 2, 1019}, {604800, 21600, 86400, 1, 1022, 6, 1019},
        {1209600, 43200, 172800, 2, 1021, 12, 1019}, {1814400, 86400, 432000, 5, 1021, 1, 1022},
        {2419200, 86400, 604800, 1, 1024, 1, 1022}, {4838400, 172800, 1209600, 2, 1023, 2, 1021},
        {9676800, 345600, 2419200, 4, 1023, 4, 1021}, {19353600, 604800, 4838400, 8, 1023, 1, 1024},
        {std::numeric_limits<double>::infinity(), 1209600, 7257600, 12, 1023, 2, 1023},
    };
    // Indexed by resource id less 1015, so the order of the words must follow the ids: 1020 picks
    // index 5, " Hour". An id outside 1015 to 1024 would read past the array.
    static const char* const kWords[] = {" Secs", " Sec", " Mins", " Min", " Hours", " Hour",
                                         " Days", " Day", " Weeks", " Week"};
    const double w = xSpanDays * 86400.0;
    XDivisions d;
    // The infinite bound of the last row catches every span that is a number. NaN fails each
    // comparison and leaves the loop without a row, so its steps stay at the defaults of
    // XDivisions.
    for (const Row& r : kRows) {
        if (w <= r.bound) {
            d.gridStep = r.grid;
            d.labelStep = r.label;
            d.largeCaption = QString::number(r.largeN) + text(r.largeId, kWords[r.largeId - 1015]);
            d.smallCaption = QString::number(r.smallN) + text(r.smallId, kWords[r.smallId - 1015]);
            return d;
        }
    }
    // Not a number: the widest divisions.
    d.largeCaption = QStringLiteral("4") + text(1023, " Weeks");
    d.smallCaption = QStringLiteral("1") + text(1024, " Week");
    return d;
}

// valueTicks reads only the steps stored here, so this has to run again after a change of Y_Span,
// the scale or the unit settings; otherwise lines and captions belong to the old window.
void Set_Y_Range(Report_Graph_View& view, const GraphData& data)
{
    const YDivisions d = yDivisionsFor(view.Y_Span, data);
    view.Y_Label_Step = d.labelStep;
    view.Y_Grid_Step = d.gridStep;
    view.Y_Large_Caption = d.largeCaption;
    view.Y_Small_Caption = d.smallCaption;
}

// The steps depend on X_Span alone, so moving the window without zooming leaves them valid.
void Set_X_Tick_Interval(Report_Graph_View& view)
{
    const XDivisions d = xDivisionsFor(view.X_Span);
    view.X_Grid_Step = d.gridStep;
    view.X_Label_Step = d.labelStep;
    view.X_Large_Caption = d.largeCaption;
    view.X_Small_Caption = d.smallCaption;
}

// ---------------------------------------------------------------- ticks

std::vector<Tick> timeTicks(const Report_Graph_View& view, int width)
{
    std::vector<Tick> ticks;
    // Times become whole seconds since kTickEpoch. Ticks are multiples of the step counted from
    // that epoch and not from the left edge, so they stay on the same times while the window
    // scrolls.
    const qint64 t0 = rint(86400.0 * (view.X_Start - kTickEpoch));
    const qint64 t1 = rint(86400.0 * (view.X_End - kTickEpoch));
    const qint64 s = rint(86400.0 * view.X_Span);
    // At least 1, since both steps are used as divisors below.
    const qint64 step = std::max<qint64>(1, view.X_Grid_Step);
    const qint64 label = std::max<qint64>(1, view.X_Label_Step);
    // An empty or reversed window gives no ticks, nor does one that would need more than 100000,
    // which keeps a mismatched step from filling memory.
    if (s <= 0 || (t1 - t0) / step > 100000)
        return ticks;
    // The first tick is the next multiple after the left edge: with t0 = 1000 and a step of 240 it
    // is 960 + 240 = 1200, labelled if the label step is 1200. An edge that is itself a multiple
    // gets no tick.
    for (qint64 t = t0 - (t0 % step) + step; t <= t1; t += step)
        ticks.push_back({int(rint(double(width) * double(t - t0) / double(s))), t % label == 0, t});
    return ticks;
}

std::vector<Tick> valueTicks(const Report_Graph_View& view, int height)
{
    std::vector<Tick> ticks;
    // The grid step can be fractional after the division by the scale, while the loop and the
    // modulo need a whole number of at least 1.
    const qint64 step = std::max<qint64>(1, rint(view.Y_Grid_Step));
    const qint64 label = std::max<qint64>(1, view.Y_Label_Step);
    if (view.Y_Span <= 0 || (view.Y_Max - view.Y_Min) / double(step) > 100000)
        return ticks;
    // The remainder takes the sign of Y_Min, so the first tick may lie just outside the window.
    // For Y_Min = 2500 and a step of 1000 it starts at 2000, below the bottom edge; for -2500 it
    // starts at -2000, inside. Pixel rows grow downwards, hence the subtraction from the height.
    for (qint64 v = view.Y_Min - (view.Y_Min % step); v <= view.Y_Max; v += step)
        ticks.push_back({int(rint(height - double(height) * double(v - view.Y_Min) / view.Y_Span)), v % label == 0, v});
    return ticks;
}

// ---------------------------------------------------------------- coordinates

double toWindowUnits(double readingValue, const GraphSettings& s)
{
    // The window is kept in thousandths of the shown unit but readings in thousandths of a degree
    // C, so a reading must pass through here before valueToY. Process readings stay as stored.
    if (s.Temperature_Readings && s.Fahrenheit)
        return milliCelsiusToMilliFahrenheit(readingValue);
    return readingValue;
}

// Takes window units, not a stored reading. With Y_Min 0, a span of 10000 and a height of 500, the
// value 2500 lands on row 500 - 125 = 375. A zero span counts as 1 to avoid dividing by zero, and
// the clamp keeps far values within the range of int.
int valueToY(const Report_Graph_View& view, double windowValue, int height)
{
    const double span = view.Y_Span == 0 ? 1 : view.Y_Span;
    const double y = height - height * (windowValue - view.Y_Min) / span;
    return int(rint(std::clamp(y, -1e8, 1e8)));
}

// The same mapping for time in days. A zero span becomes a tiny one, and the clamp then catches
// the huge quotient before the cast.
int timeToX(const Report_Graph_View& view, double time, int width)
{
    const double span = view.X_Span == 0 ? 1e-9 : view.X_Span;
    return int(rint(std::clamp(width * (time - view.X_Start) / span, -1e8, 1e8)));
}

// Snap_Value is a stored reading and goes through the reading conversions, unlike the pointer
// value in readoutTexts, which is worked back from a pixel.
QString snapCursorText(const Report_Graph_View& view, const GraphData& data)
{
    const GraphSettings& s = data.settings;
    const int type = data.setup ? data.setup->logger_type : 0;
    const QString when = text(284, "          Date/Time:    ") + Display_Date_Time_Text(view.Snap_Time);
    if (!takesProcessLevels(type))
        return text(271, "Temperature: ") + degreesFigure(view.Snap_Value, s) + s.Unit_Text + when;
    const double v = processReading(view.Snap_Value, s);
    if (s.Electrical_Units_View)
        return electricalLabel(type) + fixedReadingFigure(v, 3) + QLatin1Char(' ') + s.Process_Units.trimmed() + when;
    return showableText(data.setup->Eng_Descriptor) + labelColon(QStringLiteral(": "))
           + readingFigure(v, kProcessReadingDecimals) + showableText(data.setup->Eng_Units) + when;
}

ReadoutTexts readoutTexts(const Report_Graph_View& view, const GraphData& data, int x, int y, int width, int height)
{
    const GraphSettings& s = data.settings;
    const int type = data.setup ? data.setup->logger_type : 0;
    // A plot of no width or height counts as one pixel, so the divisions below are defined.
    const int w = std::max(1, width), h = std::max(1, height);
    const double t = view.X_Start + view.X_Span * std::clamp(x, 0, w) / w;
    // This inverts valueToY: row 375 of 500 in a window from 0 to 10000 gives 10000 - 7500 = 2500.
    // Clamping the pointer first keeps the read-out inside the window when it leaves the plot.
    const double windowValue = view.Y_Max - view.Y_Span * double(std::clamp(y, 0, h)) / h;
    const QString when = text(284, "          Date/Time:    ");
    ReadoutTexts out;
    if (!takesProcessLevels(type)) {
        // The window is already in the shown scale, so only the thousandths are removed;
        // converting to Fahrenheit here would apply the conversion twice.
        const QString number = fixedReadingFigure(windowValue / 1000.0, 2);
        out.cursor = text(271, "Temperature: ") + number + s.Unit_Text + when + Display_Date_Time_Text(t);
        out.tooltip = QLatin1Char(' ') + number + s.Unit_Text + QLatin1Char(' ');
        return out;
    }
    const int decimals = (type == 14 || type == 15) ? 4 : 3;
    // A value computed from the pointer's row, not a reading: no more digits than a single holds.
    const QString number = derivedStatisticNumber(storeMultiplierValue(s.Value_Scale) * windowValue / 1000.0, decimals);
    if (s.Electrical_Units_View) {
        const QString unit = electricalUnitText(type);
        out.cursor = electricalLabel(type, true) + number + QLatin1Char(' ') + unit + when + Display_Date_Time_Text(t);
        out.tooltip = QLatin1Char(' ') + number + QLatin1Char(' ') + unit + QLatin1Char(' ');
        return out;
    }
    const QString units = showableText(data.setup->Eng_Units);
    const QString descriptor = showableText(data.setup->Eng_Descriptor);
    // Without a descriptor the colon is dropped too, so the text does not begin with a lone colon.
    out.cursor = (descriptor.isEmpty() ? QString() : descriptor + labelColon(QStringLiteral(": "))) + number + QLatin1Char(' ') + units +
                 when + Display_Date_Time_Text(t);
    out.tooltip = QLatin1Char(' ') + number + QLatin1Char(' ') + units + QLatin1Char(' ');
    return out;
}

// Expects the stored value, not window units: the scale or the change to Fahrenheit is applied
// inside.
QString pointValueText(double readingValue, const GraphData& data)
{
    const GraphSettings& s = data.settings;
    const int type = data.setup ? data.setup->logger_type : 0;
    if (!takesProcessLevels(type))
        return QLatin1Char(' ') + degreesFigure(readingValue, s) + s.Unit_Text;
    const double v = processReading(readingValue, s);
    if (s.Electrical_Units_View)
        return fixedReadingFigure(v, (type == 14 || type == 15) ? 4 : 3) + QLatin1Char(' ') + s.Process_Units;
    return readingFigure(v, kProcessReadingDecimals) + QLatin1Char(' ') + showableText(data.setup->Eng_Units).trimmed();
}

// Fills the labels in stages: nothing without a first point, one value and time with it, and the
// second point with the differences only when both are set. An empty value2 therefore means that
// no second point exists.
PointLabels snapLabels(const Report_Graph_View& view, const GraphData& data)
{
    PointLabels l;
    if (!view.Snap1_Set)
        return l;
    l.value1 = pointValueText(view.Snap1_Value, data);
    l.time1 = QLatin1Char(' ') + Display_Date_Time_Text(view.Snap1_Minutes / 1440.0);
    if (!view.Snap2_Set)
        return l;
    l.value2 = pointValueText(view.Snap_Value, data);
    l.time2 = QLatin1Char(' ') + Display_Date_Time_Text(view.Snap_Time);
    const GraphSettings& s = data.settings;
    const int type = data.setup ? data.setup->logger_type : 0;
    // The difference of the two stored readings, rounded once.
    if (!takesProcessLevels(type)) {
        // Subtracting as qint64 keeps two distant 32-bit readings from overflowing. The difference
        // has its own conversion because 3000 thousandths of a degree C is 5.4 degrees F, without
        // the offset of 32 that a reading takes.
        const DecimalSteps d =
            temperatureDifferenceSteps(qint64(view.Snap_Value) - qint64(view.Snap1_Value), s.Fahrenheit);
        l.deltaValue = QLatin1Char(' ') + fixedStepsText(d, 2, true, shownDecimalChar()) + s.Unit_Text;
    } else {
        // Each reading becomes a whole number of decimal steps before the subtraction: 12.5 and
        // 2.501 are 12500 and 2501 thousandths, which gives exactly 9.999. If either has no such
        // form the number stays empty and only the unit is shown.
        const std::optional<DecimalSteps> to = shortestSteps(float(processReading(view.Snap_Value, s)));
        const std::optional<DecimalSteps> from = shortestSteps(float(processReading(view.Snap1_Value, s)));
        const std::optional<DecimalSteps> d = to && from ? stepsDifference(*to, *from) : std::nullopt;
        const QString number = !d ? QString()
                               : s.Electrical_Units_View ? derivedStatisticText(*d, (type == 14 || type == 15) ? 4 : 3)
                                                         : derivedStatisticText(*d);
        l.deltaValue = QLatin1Char(' ') + number + QLatin1Char(' ')
                       + (s.Electrical_Units_View ? s.Process_Units : showableText(data.setup->Eng_Units).trimmed());
    }
    // Second less first, the same order as the values, so the span is negative when the second
    // point is the earlier one.
    l.deltaTime = Time_Span_Text(view.Snap_Time - view.Snap1_Time);
    return l;
}

// ---------------------------------------------------------------- statistics

GraphStats computeGraphStats(Report_Graph_View& view, const GraphData& data)
{
    // Finds the first reading belonging to the window, runs through the readings up to X_End, then
    // writes the figures. Readings and setup are dereferenced at once and must be present. The
    // view is not const because its time window is rewritten for very short logs.
    GraphStats st;
    const QVector<Tag_Reading>& readings = *data.readings;
    const GraphSettings& s = data.settings;
    const TagSetup& setup = *data.setup;
    const bool fahrenheit = s.Temperature_Readings && s.Fahrenheit;
    const int n = int(readings.size());
    if (n == 0) {
        st.highestText = st.lowestText = st.meanText = st.rangeText = QStringLiteral("ERR");
        return st;
    }

    // The window edges go from thousandths of the shown unit to the unit of the readings. Readings
    // are compared in degrees C, so a Fahrenheit window is converted back: 32000 becomes 32 and
    // then 0.
    float lo = float(view.Y_Min / 1000.0 * s.Value_Scale);
    float hi = float(view.Y_Max / 1000.0 * s.Value_Scale);
    if (fahrenheit) {
        lo = Fahrenheit_To_Celsius(lo);
        hi = Fahrenheit_To_Celsius(hi);
    }

    // With one or two readings the window is moved onto them, and the caller's view keeps the
    // change. With a single reading only X_Start moves.
    if (n < 3) {
        view.X_Start = readings[0].Reading_Time;
        if (n > 1)
            view.X_End = readings[1].Reading_Time;
        view.X_Centre = (view.X_Start + view.X_End) / 2;
    }

    const int last = std::clamp(view.Last_Index, 0, n - 1);
    // Sample_Rate is in days, so this is half a sampling interval in minutes.
    const double halfRate = std::abs(setup.Sample_Rate * 1440.0) / 2.0;
    int i = std::clamp(view.First_Index, 0, n - 1);
    const int first = i;
    // Looks for the reading that belongs to the left edge. If the first candidate is already more
    // than a minute inside, it is taken at once; otherwise the search goes on to a reading within
    // half an interval. At a 10-minute rate a reading 6 minutes before the edge is passed over and
    // the next, 4 minutes after it, is taken.
    for (; i <= last; ++i) {
        const qint64 sMin = wholeMinutes(readings[i].Reading_Time) - wholeMinutes(view.X_Start);
        if ((i == first && sMin > 1) || halfRate >= double(std::llabs(sMin)))
            break;
    }
    if (i > last)
        i = last;

    // Start values that mark "nothing found"; the test after the loop compares against exactly
    // these numbers, so both places must change together.
    float highest = -999999.0f, lowest = 999999.0f;
    // The stored readings a temperature logger's highest and lowest are (none for an edge of the
    // value window): the figures are written from them.
    const Tag_Reading* highestStored = nullptr;
    const Tag_Reading* lowestStored = nullptr;
    // The stored whole number can serve as the exact figure only where it is thousandths of a
    // degree, that is for a temperature logger with a multiplier of 1.
    const bool countsDegrees = !takesProcessLevels(setup.logger_type) && storeMultiplierValue(s.Value_Scale) == 1.0;
    double sum = 0, expSum = 0;
    int count = 0;
    const double dhOverR = s.Activation_Energy / kGasConstant;
    const std::optional<qint32> marker = data.missingMarker();
    // Stops at the first reading past X_End, so the readings must be in time order.
    for (; i <= last && readings[i].Reading_Time <= view.X_End; ++i) {
        if (isMissingReading(readings[i].Value, marker))
            continue;
        // The reading as the table beside the graph shows it.
        const float v = processReadingValue(readings[i].Value, s.Value_Scale);
        const Tag_Reading* stored = countsDegrees ? &readings[i] : nullptr;
        // A reading outside the window counts with the value of the edge it passed, in the
        // extremes and in the mean alike. Assigning the edge needs no comparison, since no reading
        // inside the window lies beyond it.
        if (v >= lo && v <= hi) {
            if (v > highest) {
                highest = v;
                highestStored = stored;
            }
            if (v < lowest) {
                lowest = v;
                lowestStored = stored;
            }
            sum += v;
        } else if (v < lo) {
            lowest = lo;
            lowestStored = nullptr;
            sum += lo;
        } else {
            highest = hi;
            highestStored = nullptr;
            sum += hi;
        }
        // The kinetic sum takes the reading itself, not the edge value used for the mean. The
        // 273.15 makes kelvin of degrees C, so this must happen before the change to Fahrenheit.
        expSum += std::exp(-dhOverR / (double(v) + 273.15));
        ++count;
    }

    st.count = count;
    // Also met when all the readings lie on one side of the window: if all are below it, lowest
    // becomes the edge but highest keeps its start value, and the texts read ERR.
    if (lowest == 999999.0f || highest == -999999.0f || count == 0) {
        st.highestText = st.lowestText = st.meanText = st.rangeText = QStringLiteral("ERR");
        st.mkt = TagSetup::kNoMeanKineticTemperature;
        return st;
    }
    double mean = sum / count;
    const double ratio = expSum / count;
    // Inverts the mean of the exponentials. If every reading is 25, the ratio is exp(-dhOverR /
    // 298.15), the negative logarithm gives dhOverR / 298.15, and the result is 298.15 - 273.15 =
    // 25. A ratio of 0, when the terms underflow, has no logarithm and gives the marker.
    st.mkt = (ratio > 0) ? float(roundHalfEven(dhOverR / -std::log(ratio) - 273.15, 2))
                         : TagSetup::kNoMeanKineticTemperature;
    // The mean can be converted after averaging because the conversion is linear. The kinetic
    // figure stays in degrees C, and legendLines converts it.
    if (fahrenheit) {
        mean = celsiusToFahrenheit(mean);
        highest = Celsius_To_Fahrenheit(highest);
        lowest = Celsius_To_Fahrenheit(lowest);
    }
    st.valid = true;
    const int type = setup.logger_type;
    // Has to come before the exact figures are formed, so that the range is measured from the
    // raised value as well. Process loggers carry no stored pointer, so exactFigure picks up the
    // changed number.
    if (s.Electrical_Units_View && takesProcessLevels(type) && lowest < 0)
        lowest = 0;
    st.highest = highest;
    st.lowest = lowest;
    st.mean = mean;
    // The numeric range is a difference of singles; the text comes from rangeExact below, so its
    // last digits may differ from this field.
    st.range = highest - lowest;
    // The range of the two readings themselves, rounded once.
    const std::optional<DecimalSteps> highestExact = exactFigure(highest, highestStored, fahrenheit);
    const std::optional<DecimalSteps> lowestExact = exactFigure(lowest, lowestStored, fahrenheit);
    const std::optional<DecimalSteps> rangeExact =
        highestExact && lowestExact ? stepsDifference(*highestExact, *lowestExact) : std::nullopt;

    // highest and lowest are readings themselves and show the decimals they have; `exact` is the
    // figure worked out on the stored readings where it is (the readings, the range). A figure
    // worked out otherwise (the mean) shows no more decimals than those readings do.
    const int readingDecimals = std::max(highestExact ? highestExact->decimals : 0, lowestExact ? lowestExact->decimals : 0);
    // The branches differ in decimals: fixed for electrical values and degrees, variable for other
    // process values. There a reading keeps its own rule, the range its exact digits, and the mean
    // is capped: extremes of 20.5 and 18.25 allow it at most 2 decimals. When no exact figure
    // exists the double is written instead.
    auto fmt = [&](double v, bool reading, const std::optional<DecimalSteps>& exact) -> QString {
        if (takesProcessLevels(type)) {
            if (s.Electrical_Units_View) {
                const int decimals = type == 14 || type == 15 ? 4 : 3;
                const QString unit = electricalUnitText(type);
                return (exact ? fixedStepsText(*exact, decimals, false, shownDecimalChar())
                              : fixedReadingFigure(v, decimals, false))
                       + QLatin1Char(' ') + unit;
            }
            const QString number = reading ? readingFigure(v, kProcessReadingDecimals)
                                   : exact ? derivedStatisticText(*exact)
                                           : derivedStatisticNumber(v, readingDecimals);
            return number + QLatin1Char(' ') + showableText(setup.Eng_Units).trimmed();
        }
        return (exact ? fixedStepsText(*exact, 2, false, shownDecimalChar()) : fixedReadingFigure(v, 2, false)) + s.Unit_Text;
    };
    st.highestText = fmt(highest, true, highestExact);
    st.lowestText = fmt(lowest, true, lowestExact);
    st.meanText = fmt(mean, false, std::nullopt);
    st.rangeText = fmt(st.range, false, rangeExact);
    return st;
}

// The order of the items is fixed here, whatever is switched on, and items that are off leave no
// gap: the next one moves up.
QStringList legendLines(const GraphStats& stats, const GraphData& data)
{
    const GraphSettings& s = data.settings;
    QStringList items;
    if (s.Show_Max)
        items << text(1360, "MAX= ") + stats.highestText;
    if (s.Show_Min)
        items << text(1361, "MIN= ") + stats.lowestText;
    if (s.Show_Range)
        items << text(1362, "RANGE= ") + stats.rangeText;
    if (s.Show_Mean)
        items << text(1363, "MEAN= ") + stats.meanText;
    if (s.Show_MKT) {
        // "MKT= " and "AE= " in the interface language, as the four labels before them.
        const QString label = Language_Text_Or("KALVIX_CONFIG", "MKT_LEGEND", "MKT=") + QLatin1Char(' ');
        const int type = data.setup ? data.setup->logger_type : 0;
        const double mkt = stats.mkt;
        if (mkt == TagSetup::kNoMeanKineticTemperature)
            items << label + QStringLiteral("ERR ");
        else if (takesProcessLevels(type))
            // A current or voltage logger's readings are no temperatures: their figure has no
            // temperature unit, and no scale turns it into degrees F.
            items << label + fixedReadingFigure(mkt, 3, false);
        else if (s.Fahrenheit)
            items << label + fixedReadingFigure(celsiusToFahrenheit(mkt), 2, false) + s.Unit_Text;
        else
            items << label + fixedReadingFigure(mkt, 2, false) + s.Unit_Text;
    }
    if (s.Show_AE)
        items << Language_Text_Or("KALVIX_CONFIG", "AE_LEGEND", "AE=") + QLatin1Char(' ')
                     + shortest(roundHalfEven(s.Activation_Energy, 3));
    QStringList lines;
    // Three items to a line and at most two lines, which holds the six possible items. Four items
    // give a line of three and a line of one.
    for (int start = 0; start < items.size() && start < 6; start += 3) {
        QString line;
        for (int k = start; k < std::min<int>(start + 3, items.size()); ++k)
            line += items[k] + QStringLiteral("   ");
        // Removes the separator after the last item, and also the blank that ends "ERR ".
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        lines << line;
    }
    return lines;
}

} // namespace kalvix::reportgraph
