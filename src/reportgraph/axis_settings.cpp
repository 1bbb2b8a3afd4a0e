#include "reportgraph/axis_settings.h"

#include "shell/helpers/date_texts.h"
#include "shell/helpers/number_texts.h"
#include "shell/helpers/rounding.h"
#include "shell/ole_date.h"
#include "shell/types/tag_setup.h"

#include <QLocale>

#include <cmath>
#include <optional>

namespace kalvix::reportgraph {

namespace {

// The boxes are read by the forms' one rule (a point is a decimal character in the comma
// languages too).
std::optional<double> number(const QString& s)
{
    return parseLocaleNumber(s);
}

// The value window is kept in thousandths of a display unit, in 32-bit integers (the minimum,
// the span, the centre): a typed value must leave room for the span, whatever the other is.
constexpr double kWindowUnitsLimit = 1e9;

double valueLimit(const GraphData& data) { return kWindowUnitsLimit / 1000.0 * std::fabs(double(data.settings.Value_Scale)); }

bool withinLimit(double v, double limit) { return std::fabs(v) <= limit; }

// A box's value as the dialog compares it (a single), once it is a number within the limit.
std::optional<float> boxValue(const QString& s, double limit)
{
    const std::optional<double> v = number(s);
    return v && withinLimit(*v, limit) ? std::optional<float>(float(*v)) : std::nullopt;
}

// Grouped as the interface language groups: a million is read at a glance.
QString limitText(double limit) { return groupedNumberText(limit, 2); }

// The time boxes' "dd MMM yyyy HH:mm:ss" in its two halves, which are read and written as the
// wall clock of the day values: a window that starts on a day whose local midnight the clock
// skips is shown and taken back as any other.
const QString kAxisDatePart = QStringLiteral("dd MMM yyyy");
const QString kAxisTimePart = QStringLiteral("HH:mm:ss");

std::optional<double> dateOf(const QString& s) { return parseWallClockDay(s, QLocale::c(), kAxisDatePart, kAxisTimePart); }

QString twoDecimals(float v) { return formFixedText(v, 2); }

QString axisDateText(double day)
{
    const std::optional<oledate::LocalMoment> m = oledate::toMoment(day);
    return m ? QLocale::c().toString(m->date, kAxisDatePart) + QLatin1Char(' ') + m->time.toString(kAxisTimePart) : QString();
}

// A single as the dialog's boxes show a computed value.
QString singleText(float v) { return shortestSingleText(v); }

} // namespace

QString axisUnitText(const GraphData& data)
{
    const GraphSettings& s = data.settings;
    if (s.Temperature_Readings)
        return s.Unit_Text;
    if (s.Electrical_Units_View)
        return s.Process_Units;
    const QString units = data.setup ? data.setup->Eng_Units.trimmed() : QString();
    return units.isEmpty() ? QStringLiteral("PV") : units;
}

QString maxLimitText(double limit)
{
    return text(1902, "Max value must lie between %1 and %2.").arg(limitText(-limit), limitText(limit));
}

QString minLimitText(double limit)
{
    return text(1903, "Min value must lie between %1 and %2.").arg(limitText(-limit), limitText(limit));
}

AxisLoaded axisLoadedFor(const Report_Graph_View& view, const GraphData& data)
{
    const float scale = data.settings.Value_Scale;
    AxisLoaded l;
    l.limit = valueLimit(data);
    l.maximum = float(scale * view.Y_Max / 1000.0);
    l.minimum = float(view.Y_Min / 1000.0 * scale);
    l.start = view.X_Start;
    l.end = view.X_End;
    return l;
}

AxisBoxCheck checkAxisBox(AxisBox box, const AxisEntries& e, const AxisLoaded& loaded)
{
    AxisBoxCheck r;
    auto refuse = [&r](int id, const char* english, const QString& restored) {
        r.accepted = false;
        r.message = text(id, english);
        r.restored = restored;
        return r;
    };
    // A text that is no number, or one beyond what the window holds, stays as typed.
    auto refuseKeeping = [&r](const QString& message, const QString& typed) {
        r.accepted = false;
        r.message = message;
        r.restored = typed;
        return r;
    };
    switch (box) {
    case AxisBox::Maximum: {
        const auto typed = number(e.maximum);
        if (!typed)
            return refuseKeeping(text(1349, "Max value must be numeric") + QLatin1Char('\n') + formNumberRefusal(e.maximum),
                                 e.maximum);
        if (!withinLimit(*typed, loaded.limit))
            return refuseKeeping(maxLimitText(loaded.limit), e.maximum);
        const float mx = float(*typed);
        // The other box is checked when it is left; until then it does not hold this one back.
        const auto mn = boxValue(e.minimum, loaded.limit);
        if (!mn)
            return r;
        if (mx < *mn)
            return refuse(1350, "Max value must be higher than Min value", twoDecimals(loaded.maximum));
        if (std::abs(mx - *mn) < 0.01f)
            return refuse(1351, "Span must be greater than 0.01", singleText(*mn + 0.1f));
        return r;
    }
    case AxisBox::Minimum: {
        const auto typed = number(e.minimum);
        if (!typed)
            return refuseKeeping(text(1352, "Min value must be numeric") + QLatin1Char('\n') + formNumberRefusal(e.minimum),
                                 e.minimum);
        if (!withinLimit(*typed, loaded.limit))
            return refuseKeeping(minLimitText(loaded.limit), e.minimum);
        const float mn = float(*typed);
        const auto mx = boxValue(e.maximum, loaded.limit);
        if (!mx)
            return r;
        if (*mx < mn)
            return refuse(1353, "Min value must be lower than Max value", twoDecimals(loaded.minimum));
        if (std::abs(*mx - mn) < 0.01f)
            return refuse(1351, "Span must be greater than 0.01", singleText(*mx - 0.1f));
        return r;
    }
    case AxisBox::Start:
        if (!dateOf(e.start))
            return refuse(1354, "Date format not recognised", axisDateText(loaded.start));
        return r;
    case AxisBox::End:
        if (!dateOf(e.end))
            return refuse(1354, "Date format not recognised", axisDateText(loaded.end));
        return r;
    }
    return r;
}

AxisEntries axisEntriesFor(const Report_Graph_View& view, const GraphData& data)
{
    const float scale = data.settings.Value_Scale;
    const float mx = float(scale * view.Y_Max / 1000.0);
    const float mn = float(view.Y_Min / 1000.0 * scale);
    AxisEntries e;
    e.maximum = formFixedText(mx, 2);
    e.minimum = formFixedText(mn, 2);
    if (e.maximum == e.minimum) {
        e.maximum = formFixedText(mx, 4);
        e.minimum = formFixedText(mn, 4);
    }
    e.start = axisDateText(view.X_Start);
    e.end = axisDateText(view.X_End);
    return e;
}

QString applyAxisEntries(Report_Graph_View& view, const AxisEntries& e, const GraphData& data)
{
    const auto typedMax = number(e.maximum);
    if (!typedMax)
        return text(1349, "Max value must be numeric") + QLatin1Char('\n') + formNumberRefusal(e.maximum);
    const auto typedMin = number(e.minimum);
    if (!typedMin)
        return text(1352, "Min value must be numeric") + QLatin1Char('\n') + formNumberRefusal(e.minimum);
    // Bounded before anything is converted: to singles here, to the window's whole numbers below.
    const double limit = valueLimit(data);
    if (!withinLimit(*typedMax, limit))
        return maxLimitText(limit);
    if (!withinLimit(*typedMin, limit))
        return minLimitText(limit);
    const float mx = float(*typedMax);
    const float mn = float(*typedMin);
    if (mx < mn)
        return text(1350, "Max value must be higher than Min value");
    if (std::abs(mx - mn) < 0.01f)
        return text(1351, "Span must be greater than 0.01");
    const auto start = dateOf(e.start);
    const auto end = dateOf(e.end);
    if (!start || !end)
        return text(1354, "Date format not recognised");
    if (!(*start < *end))
        return text(1348, "Start time must be prior to end time");

    const double scale = data.settings.Value_Scale;
    view.Y_Max = mx / scale * 1000.0;
    view.Y_Min = qint32(roundHalfEvenToInteger(mn / scale * 1000.0));
    view.Y_Span = qint32(roundHalfEvenToInteger(view.Y_Max - view.Y_Min));
    view.Y_Centre = qint32(roundHalfEvenToInteger((view.Y_Max + view.Y_Min) / 2.0));
    view.X_Start = *start;
    view.X_End = *end;
    view.X_Centre = (*start + *end) / 2;
    view.X_Span = *end - *start;
    Set_Y_Range(view, data);
    Set_X_Tick_Interval(view);
    Visible_Index_Range(view, *data.readings);
    view.Snap1_Set = view.Snap2_Set = false;
    view.Snap1_Time = 0;
    view.Cursor_Hidden = true;
    view.Snap_Time = 0;
    view.Snap_Value = 0;
    return {};
}

} // namespace kalvix::reportgraph
