// The graph view's state: load, the time and value windows, zoom, pan and snap points.
#include "reportgraph/report_graph_view.h"

#include "datafiles/storable_readings.h"
#include "reportgraph/report_graph_view_detail.h"
#include "shell/helpers/temperature.h"
#include "shell/language_text.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/types/logger_types.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kalvix::reportgraph {

using detail::rint;
using detail::wholeMinutes;

namespace {

// Sample_Rate is held in days; the result is the minutes part of it past the last full hour, 0 to
// 59. A 90 minute interval gives 5400 s, of which 1800 s lie past the hour, so 30. An interval
// below a minute gives 0. loadView and applyZoom use it as the unit of their shortest time window.
int sampleMinutesComponent(double sampleRate)
{
    const qint64 s = rint(std::abs(sampleRate) * 86400.0);
    return int((s % 3600) / 60);
}

} // namespace

std::optional<qint32> GraphData::missingMarker() const
{
    return missingReadingValue(setup ? setup->logger_type : 0);
}

GraphSettings GraphSettings::fromAppConfig()
{
    const App_Config& c = appConfig();
    GraphSettings s;
    // Initial_Y_Range divides by the scale, so a stored 0 is taken as 1.
    s.Value_Scale = c.Value_Scale == 0 ? 1.0f : c.Value_Scale;
    s.Temperature_Readings = c.Temperature_Readings;
    s.Fahrenheit = c.Temperature_Scale == 1;
    s.Electrical_Units_View = c.Electrical_Units_Shown;
    s.Process_Units = c.Electrical_Unit;
    // The plot's background is white, so a white trace is switched to black to stay visible.
    s.Trace_Color = quint32(c.Trace_Color) == 0xFFFFFF ? 0 : quint32(c.Trace_Color);
    s.Trace_Width = std::clamp<int>(c.Trace_Width, 1, 10);
    s.Reading_Markers = c.Reading_Markers;
    s.Show_Max = c.Graph_Show_Max;
    s.Show_Min = c.Graph_Show_Min;
    s.Show_Range = c.Graph_Show_Range;
    s.Show_Mean = c.Graph_Show_Mean;
    s.Show_MKT = c.Graph_Show_MKT;
    s.Show_AE = c.Graph_Show_AE;
    // Zero or a negative energy falls back to the default GraphSettings itself carries.
    s.Activation_Energy = c.MKT_Activation_Energy > 0 ? c.MKT_Activation_Energy : 83.144;
    s.Graph_Scaling = c.Graph_Scaling == 1;
    s.Graph_Scale_Min = c.Graph_Scale_Min;
    s.Graph_Scale_Max = c.Graph_Scale_Max;
    s.Unit_Text = Temperature_Unit_Text();
    return s;
}

// ---------------------------------------------------------------- load

namespace {

// Whether a value window the view keeps in 32-bit whole numbers holds it: both ends (the
// minimum as it is rounded, with room for the widening of a narrow window to 10 about its
// centre) and the span between them.
bool fitsValueWindow(double minimum, double maximum)
{
    constexpr double lowest = double(std::numeric_limits<qint32>::min()) + 5;
    constexpr double highest = double(std::numeric_limits<qint32>::max()) - 5;
    const double low = rint(minimum);
    // Both ends can fit while their distance does not: -2,000,000,000 and 2,000,000,000 are each
    // valid, but the span of 4,000,000,000 would overflow the 32-bit Y_Span.
    return low >= lowest && low <= highest && maximum >= lowest && maximum <= highest
           && maximum - low <= double(std::numeric_limits<qint32>::max());
}

} // namespace

// Works in window units, thousandths of the shown scale. A preset range is converted to Fahrenheit
// first if needed, then multiplied by 1000 and divided by the store multiplier. Otherwise the
// window is the extremes of the readings plus 5 % of their span on each side: 2000 to 8000 gives a
// margin of 300 and a window of 1700 to 8300. The minimum may keep a fraction, while the maximum
// is whole.
std::optional<InitialRange> Initial_Y_Range(const GraphData& data)
{
    const GraphSettings& s = data.settings;
    const double scale = s.Value_Scale;
    const bool fahrenheit = s.Temperature_Readings && s.Fahrenheit;
    double minimum = 0, maximum = 0;
    if (s.Graph_Scaling) {
        double mx = s.Graph_Scale_Max, mn = s.Graph_Scale_Min;
        if (fahrenheit) {
            mx = celsiusToFahrenheit(mx);
            mn = celsiusToFahrenheit(mn);
        }
        maximum = rint(mx * 1000.0 / scale);
        minimum = mn * 1000.0 / scale;
    } else {
        // The extremes start crossed over, so the first real reading replaces both. If they are
        // still crossed after the loop, there was no real reading and both become 0.
        qint64 mn = std::numeric_limits<qint32>::max(), mx = std::numeric_limits<qint32>::min();
        const std::optional<qint32> marker = data.missingMarker();
        for (const Tag_Reading& reading : *data.readings) {
            if (isMissingReading(reading.Value, marker))
                continue;
            mn = std::min<qint64>(mn, reading.Value);
            mx = std::max<qint64>(mx, reading.Value);
        }
        if (mn > mx)
            mn = mx = 0;
        double dmin = double(mn), dmax = double(mx);
        if (fahrenheit) {
            dmin = milliCelsiusToMilliFahrenheit(dmin);
            dmax = double(rint(milliCelsiusToMilliFahrenheit(dmax)));
        }
        // The readings span at most 2^32 thousandths (x 1.8 in F): a 64-bit count holds it.
        qint64 span = qint64(rint(std::abs(dmax - dmin)));
        // A flat log would get no margin and so a window without height. At scale 1 the span is
        // taken as 2000, which puts a margin of 100 on each side of the readings.
        if (span * scale < 10)
            span = qint64(rint(scale >= 1 ? 2000.0 * scale : 2000.0 / scale));
        const double margin = rint(double(span) * 0.05);
        maximum = std::trunc(dmax + margin);
        minimum = dmin - margin;
    }
    // A window beyond what the view keeps (readings near the 32-bit edge, a preset beyond it
    // for the store multiplier) would come out wrapped: none is made.
    if (!std::isfinite(minimum) || !std::isfinite(maximum) || !fitsValueWindow(minimum, maximum))
        return std::nullopt;
    return InitialRange{minimum, qint32(maximum)};
}

// Fills the mutable cache inside the otherwise const data. The index is rebuilt when it no longer
// describes these readings with this marker. The pointer returned is owned by data.traceIndex, so
// do not keep it across a later call that may rebuild.
const TraceMinMaxIndex* traceIndexFor(const GraphData& data)
{
    if (!data.readings)
        return nullptr;
    const std::optional<qint32> marker = data.missingMarker();
    if (!data.traceIndex || !data.traceIndex->describes(*data.readings, marker))
        data.traceIndex = TraceMinMaxIndex::build(*data.readings, marker);
    return data.traceIndex.get();
}

// The range takes in one reading beyond each edge where there is one, so that the trace can run on
// to the border of the plot. With times 10, 20, 30, 40, 50 and a window of 25 to 35 it runs from
// index 1 (20) to index 3 (40). Without readings both indexes are 0, which is then no valid
// position.
void Visible_Index_Range(Report_Graph_View& view, const QVector<Tag_Reading>& readings)
{
    const int n = int(readings.size());
    view.First_Index = 0;
    view.Last_Index = std::max(0, n - 1);
    if (n == 0)
        return;
    // Times rise, so both edges are found by binary search.
    auto atOrAfter = std::lower_bound(readings.begin(), readings.end(), view.X_Start,
                                      [](const Tag_Reading& r, double t) { return r.Reading_Time < t; });
    const int k = int(atOrAfter - readings.begin());
    if (k > 0 && k < n)
        view.First_Index = k - 1;
    else if (k >= n)
        view.First_Index = n - 1;
    // The search starts behind First_Index, so Last_Index lies after it whenever a later reading
    // exists. The min keeps the starting point from passing the end of the list.
    auto after = std::upper_bound(readings.begin() + std::min(n, view.First_Index + 1), readings.end(), view.X_End,
                                  [](double t, const Tag_Reading& r) { return t < r.Reading_Time; });
    if (after != readings.end())
        view.Last_Index = int(after - readings.begin());
}

// Builds the value window first, then the time window, and derives divisions and visible indexes
// from them at the end. data.readings must not be null. The setup is not const because the start
// delay may be cleared in it. On false the view may already be partly changed.
bool loadView(Report_Graph_View& view, TagSetup& setup, const GraphData& data, QString* error)
{
    const QVector<Tag_Reading>& readings = *data.readings;
    if (!enoughReadingsToKeep(readings.size())) {
        if (error)
            *error = text(269, "Not enough points to graph.");
        return false;
    }
    clearSnapPoints(view);
    view.Snap_Time = 0;
    view.Snap_Value = 0;
    view.Graph_Loaded = true;

    const std::optional<InitialRange> range = Initial_Y_Range(data);
    if (!range) {
        if (error)
            *error = Language_Text_Or("REPORT_GRAPH", "READINGS_BEYOND_WINDOW",
                                      "The readings of this download lie beyond the values a graph can show (the "
                                      "file may be damaged), so it cannot be shown as a graph.");
        return false;
    }
    const InitialRange& r = *range;
    view.Y_Min_Initial = r.minimum;
    view.Y_Max_Initial = r.maximum;
    view.Y_Full_Range = true;
    view.Y_Min = qint32(rint(r.minimum));
    view.Y_Max = r.maximum;
    // Added in 64 bits, because two ends that each fit in 32 bits can have a sum that does not.
    view.Y_Centre = qint32((qint64(view.Y_Min) + qint64(view.Y_Max)) / 2);
    view.Y_Span = qint32(view.Y_Max - view.Y_Min);
    if (view.Y_Span < 10) {
        view.Y_Span = 10;
        view.Y_Min = view.Y_Centre - 5;
        view.Y_Max = view.Y_Centre + 5;
    }

    view.X_Full_Range = true;
    // For these two types the delay is cleared in the caller's setup, so it does not push
    // Data_Start back.
    if (setup.logger_type == 1 || setup.logger_type == 2)
        setup.Delay_Start_Period = 0;
    // The data begin one sample interval after the start time. Sample_Rate is already in days,
    // while the delay is in seconds and is divided down to days.
    view.Data_Start = setup.Start_DateTime + setup.Sample_Rate + setup.Delay_Start_Period / 86400.0;
    view.Data_End = setup.End_DateTime;
    view.X_Start = view.Data_Start;
    view.X_End = view.Data_End;
    const int m = sampleMinutesComponent(setup.Sample_Rate);
    // A window shorter than the interval's minutes is stretched to three times them: at 10
    // minutes, an 8 minute window becomes 30 minutes long. Data_End keeps the real end.
    if (wholeMinutes(view.X_End) - wholeMinutes(view.X_Start) < m)
        view.X_End = view.X_Start + 3.0 * m / 1440.0;
    view.X_Centre = (view.X_Start + view.X_End) / 2;
    view.X_Span = view.X_End - view.X_Start;
    // With a minutes part of 0 the step above only pulls an end before the start up to the start.
    // That leaves a span of 0, which is refused here.
    if (view.X_Span <= 0) {
        if (error)
            *error = text(269, "Not enough points to graph.");
        return false;
    }
    // Equal preset limits would otherwise pass, since the window was widened to 10 units above.
    if (data.settings.Graph_Scaling && data.settings.Graph_Scale_Min == data.settings.Graph_Scale_Max) {
        if (error)
            *error = text(270, "Y-Axis Span Error.");
        return false;
    }
    // These come last because they need the final windows; Visible_Index_Range, for one, searches
    // with X_Start and X_End.
    Set_Y_Range(view, data);
    Set_X_Tick_Interval(view);
    Visible_Index_Range(view, readings);
    return true;
}

// Leaves Snap_Time and Snap_Value as they are; loadView zeroes them itself.
void clearSnapPoints(Report_Graph_View& view)
{
    view.Snap1_Set = false;
    view.Snap2_Set = false;
    view.Cursor_Hidden = true;
}

namespace {
// Does nothing when neither point is set, so a cursor shown without a snap point is left alone.
void clearSnapState(Report_Graph_View& view)
{
    if (view.Snap1_Set || view.Snap2_Set) {
        view.Snap1_Set = view.Snap2_Set = false;
        view.Snap1_Time = 0;
        view.Cursor_Hidden = true;
        view.Snap_Time = 0;
        view.Snap_Value = 0;
    }
}

// The value window's centre and span from its ends, at least 10 units about the centre, and
// the axis drawn for it.
void fitValueWindowToItsEnds(Report_Graph_View& view, const GraphData& data)
{
    // Y_Max is a double, so this sum cannot overflow 32 bits.
    view.Y_Centre = qint32(rint((view.Y_Min + view.Y_Max) / 2.0));
    view.Y_Span = qint32(view.Y_Max - view.Y_Min);
    if (view.Y_Span < 10) {
        view.Y_Span = 10;
        view.Y_Min = view.Y_Centre - 5;
        view.Y_Max = view.Y_Centre + 5;
    }
    Set_Y_Range(view, data);
}
} // namespace

// The indexes are looked up after the new ends are set, since the search reads them.
void resetTimeWindow(Report_Graph_View& view, const GraphData& data)
{
    clearSnapState(view);
    view.X_Full_Range = true;
    view.X_Start = view.Data_Start;
    view.X_End = view.Data_End;
    view.X_Centre = (view.X_Start + view.X_End) / 2;
    view.X_Span = view.X_End - view.X_Start;
    Visible_Index_Range(view, *data.readings);
    Set_X_Tick_Interval(view);
    Set_Y_Range(view, data);
}

// Y_Min_Initial may hold a fraction, so it is rounded again just as loadView does, and the 10 unit
// minimum is applied anew.
void resetValueWindow(Report_Graph_View& view, const GraphData& data)
{
    clearSnapState(view);
    view.Y_Full_Range = true;
    view.Y_Min = qint32(rint(view.Y_Min_Initial));
    view.Y_Max = view.Y_Max_Initial;
    fitValueWindowToItsEnds(view, data);
}

// ---------------------------------------------------------------- zoom and pan

double shortestWindowDays(int loggerType)
{
    return (loggerType == 7 || loggerType == 8) ? 1.0 / 14400.0 : 1.0 / 8640.0;
}

// Pixel rows count downwards from Y_Max, so the rectangle's bottom gives the new minimum. With a
// window of 0 to 1000 on 500 pixels, rows 100 to 200 select 600 to 800. At a grid step of 100 that
// is under four steps, so the window becomes 500 to 900 about the centre 700. The time window is
// then cut in the same way and held to its own minimum lengths.
bool applyZoom(Report_Graph_View& view, const QRect& rectIn, int width, int height, const GraphData& data)
{
    // Normalized so that a drag in any direction gives the same rectangle.
    const QRect rect = rectIn.normalized();
    const int w = rect.right() - rect.left(), h = rect.bottom() - rect.top();
    if (w < 0.02 * width || h < 0.02 * height)
        return false;

    const double ySpan = view.Y_Span;
    const qint32 newMin = qint32(view.Y_Max - ySpan * rect.bottom() / height);
    const qint32 newMax = qint32(view.Y_Max - ySpan * rect.top() / height);
    view.Y_Min = newMin;
    view.Y_Max = newMax;
    view.Y_Centre = qint32(rint((qint64(newMin) + qint64(newMax)) / 2.0));
    view.Y_Span = newMax - newMin;
    const double grid = view.Y_Grid_Step;
    // Uses the grid step from before the zoom; Set_Y_Range runs only afterwards.
    if (view.Y_Span <= 4 * grid) {
        view.Y_Span = qint32(rint(4 * grid));
        view.Y_Min = qint32(rint(view.Y_Centre - 2 * grid));
        view.Y_Max = view.Y_Centre + 2 * grid;
    }
    view.Y_Full_Range = false;
    Set_Y_Range(view, data);

    // Both new ends are computed from the old window, so its start is saved before X_Start is
    // overwritten.
    const double oldStart = view.X_Start, oldSpan = view.X_Span;
    view.X_End = oldStart + oldSpan * rect.right() / width;
    view.X_Start = oldStart + oldSpan * rect.left() / width;
    view.X_Centre = (view.X_Start + view.X_End) / 2;
    const int m = data.setup ? sampleMinutesComponent(data.setup->Sample_Rate) : 0;
    // At a 10 minute interval the window is at least 30 minutes, measured from its left edge.
    if (wholeMinutes(view.X_End) - wholeMinutes(view.X_Start) < 3 * m) {
        view.X_End = view.X_Start + 3.0 * m / 1440.0;
        view.X_Centre = (view.X_Start + view.X_End) / 2;
    }
    view.X_Span = view.X_End - view.X_Start;
    const double shortest = shortestWindowDays(data.setup ? data.setup->logger_type : 0);
    // This limit matters when the minutes part is 0 and the one above sets no length. It widens
    // about the centre, not from the left edge.
    if (view.X_Span < shortest) {
        view.X_Start = view.X_Centre - shortest / 2;
        view.X_End = view.X_Centre + shortest / 2;
        view.X_Span = shortest;
    }
    view.X_Full_Range = false;
    Visible_Index_Range(view, *data.readings);
    Set_X_Tick_Interval(view);
    view.Cursor_Hidden = true;
    view.Snap_Time = 0;
    view.Snap_Value = 0;
    return true;
}

// The centre is computed from startCentre, not from the current one, so dx must be the whole
// distance moved since startCentre was taken. With a 10 day span on 500 pixels, dragging 50 to the
// right moves the centre 1 day earlier. Visible indexes and ticks are not refreshed here.
void panTime(Report_Graph_View& view, double startCentre, int dx, int width)
{
    if (width <= 0)
        return;
    double centre = startCentre - view.X_Span * dx / width;
    // Only the centre is limited, so up to half the window may lie outside the data. The inner max
    // keeps the bounds in order, which std::clamp requires.
    centre = std::clamp(centre, view.Data_Start, std::max(view.Data_Start, view.Data_End));
    view.X_Centre = centre;
    view.X_Start = centre - view.X_Span / 2;
    view.X_End = centre + view.X_Span / 2;
}

// Dragging down raises the window: a span of 1000 on 500 pixels with dy 50 adds 100 to the centre.
// As in panTime, dy counts from startCentre. The centre stays within the initial range, and
// rounding up at the lower limit keeps a whole number from falling below a fractional minimum.
void panValue(Report_Graph_View& view, qint32 startCentre, int dy, int height)
{
    if (height <= 0)
        return;
    qint64 centre = startCentre + rint(double(view.Y_Span) * dy / height);
    if (centre > view.Y_Max_Initial)
        centre = view.Y_Max_Initial;
    else if (centre < view.Y_Min_Initial)
        centre = qint64(std::ceil(view.Y_Min_Initial));
    view.Y_Centre = qint32(centre);
    view.Y_Min = qint32(rint(centre - view.Y_Span / 2.0));
    view.Y_Max = centre + view.Y_Span / 2.0;
}

// ---------------------------------------------------------------- snap

int snapIndex(const Report_Graph_View& view, const GraphData& data, double t)
{
    const QVector<Tag_Reading>& readings = *data.readings;
    if (readings.isEmpty())
        return -1;
    const qint64 tSeconds = rint(t * 86400.0);
    if (!(tSeconds > rint(data.setup->Start_DateTime * 86400.0)))
        return 0;
    const qint64 half = rint(std::abs(data.setup->Sample_Rate * 86400.0)) / 2;
    const int last = std::min(view.Last_Index, int(readings.size()) - 1);
    for (int i = std::max(0, view.First_Index); i <= last; ++i) {
        if (std::abs(rint(readings[i].Reading_Time * 86400.0) - tSeconds) <= half)
            return i;
    }
    return last;
}

bool widenValueWindowAroundSnap(Report_Graph_View& view, const GraphData& data)
{
    // Snap_Value is in reading units, so it is converted before being compared with the window's
    // ends.
    const double g = std::round(toWindowUnits(view.Snap_Value, data.settings));
    const double c = view.Y_Span > 9 ? double(rint(view.Y_Span / 10.0)) : 10.0;
    // One end moves per call. In a window of 0 to 1000 the margin is 100, so a reading of 950
    // lifts Y_Max to 1050, while one of 900 just fits and changes nothing.
    if (g + c > view.Y_Max)
        view.Y_Max = g + c;
    else if (g - c < view.Y_Min)
        view.Y_Min = qint32(g - c);
    else
        return false;
    fitValueWindowToItsEnds(view, data);
    return true;
}

// An index outside the readings changes nothing.
bool snapToTableRow(Report_Graph_View& view, const GraphData& data, int index)
{
    const QVector<Tag_Reading>& r = *data.readings;
    if (index < 0 || index >= r.size())
        return false;
    view.Snap_Time = r[index].Reading_Time;
    view.Snap_Value = r[index].Value;
    bool moved = false;
    if (view.Snap_Time != 0) {
        // Bring the reading into the time window with a margin of about a tenth of it.
        const double interval = std::max(1e-9, std::abs(data.setup ? data.setup->Sample_Rate : 0.0));
        double margin = interval;
        if (view.X_Span / interval > 10)
            margin = std::rint(view.X_Span / interval / 10) * interval;
        // Only the edge that is too close moves, so the window grows instead of sliding. With
        // hourly readings and a 100 hour window the margin is 10 hours: a reading 5 hours past
        // X_End moves that edge 15 hours later, or to Data_End if that comes first.
        if (view.X_Start > view.Snap_Time - margin) {
            view.X_Start = std::max(view.Data_Start, view.Snap_Time - margin);
            moved = true;
        } else if (view.X_End < view.Snap_Time + margin) {
            view.X_End = std::min(view.Data_End, view.Snap_Time + margin);
            moved = true;
        }
        if (moved) {
            view.X_Span = view.X_End - view.X_Start;
            view.X_Centre = (view.X_Start + view.X_End) / 2;
            Visible_Index_Range(view, r);
            Set_X_Tick_Interval(view);
        }
    }
    // Called on its own line, because inside "moved || ..." it would be skipped whenever the time
    // window had moved.
    const bool widened = widenValueWindowAroundSnap(view, data);
    view.Snap2_Set = false;
    view.Cursor_Hidden = false;
    view.Snap1_Set = true;
    view.Snap1_Value = view.Snap_Value;
    view.Snap1_Minutes = view.Snap_Time * 1440.0;
    view.Snap1_Time = view.Snap_Time;
    return moved || widened;
}

// A plain click toggles the cursor, and hiding it drops both points. A shift click asks for point
// 2 and is ignored until point 1 is set.
bool clickPlot(Report_Graph_View& view, const GraphData& data, int x, int width, bool shift)
{
    if (!shift)
        view.Cursor_Hidden = !view.Cursor_Hidden;
    else if (view.Snap1_Set)
        view.Snap2_Set = true;
    else
        return false;
    if (view.Cursor_Hidden) {
        view.Snap1_Set = view.Snap2_Set = false;
        view.Snap_Time = 0;
        view.Snap_Value = 0;
        return false;
    }
    // A pixel outside the plot counts as its nearest edge, and a width of 0 does not divide by
    // zero.
    const double t = view.X_Start + view.X_Span * std::clamp(x, 0, width) / std::max(1, width);
    const int i = snapIndex(view, data, t);
    if (i < 0)
        return false;
    view.Snap_Time = (*data.readings)[i].Reading_Time;
    view.Snap_Value = (*data.readings)[i].Value;
    view.Snap1_Set = true;
    // For point 2 the Snap1 fields keep the first reading while Snap_Time and Snap_Value hold the
    // second. The value window is widened for point 1 only.
    if (!view.Snap2_Set) {
        view.Snap1_Value = view.Snap_Value;
        view.Snap1_Minutes = view.Snap_Time * 1440.0;
        view.Snap1_Time = view.Snap_Time;
        widenValueWindowAroundSnap(view, data);
    }
    return true;
}

} // namespace kalvix::reportgraph
