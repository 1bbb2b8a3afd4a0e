/*
 * Builds and drives the overlay graph, which draws the channels of several data sets in one plot
 * with a grid of one row per file. Loading keeps each file's recorded times, fills the grid and
 * then the plot, and records which subset shows which channel; the later methods rely on that
 * record. A time shift is worked out from the recorded times, written into the plot's X values and
 * noted in the grid and in a notice on the plot. Cursor values are read back from the plot, so
 * they carry the same unit conversion and shift as the traces. Files and channels count from 1,
 * subsets and plot axes from 0.
 */
#include "graphs/overlay/overlay_document.h"

#include "graphs/data_set_texts.h"
#include "graphs/graph_axes.h"
#include "graphs/new_graph_document.h"
#include "shell/helpers/date_texts.h"
#include "shell/helpers/logger_names.h"
#include "shell/helpers/number_texts.h"
#include "shell/helpers/rounding.h"
#include "shell/helpers/temperature.h"
#include "shell/log.h"
#include "shell/types/app_config.h"

#include <algorithm>
#include <cmath>

namespace kalvix::graphs {

namespace {

const QString kOverlay = QStringLiteral("OVERLAY_GRAPH");
const QString kBarSection = QStringLiteral("GRAPH_BUTTON_BAR");

// Borrowed pointers for the counting functions: they stay valid only while the shared pointers in
// the given vector, or other owners, keep the data sets alive.
std::vector<const DataSet*> views(const std::vector<std::shared_ptr<DataSet>>& sets)
{
    std::vector<const DataSet*> out;
    for (const auto& s : sets)
        out.push_back(s.get());
    return out;
}

// The log parameters every family keeps, as the overlay needs them.
struct LogFacts {
    // Start as a day number, so that seconds are added to it as a fraction of 86400.
    double start = 0;
    qint32 delayedStartSecs = 0;
};

// Visits whichever logger family the data set holds. Without log parameters both facts stay 0, and
// a family whose parameters have no Delayed_Start_Secs field keeps a delay of 0; the requires test
// settles that at compile time, so a new family needs no change here.
LogFacts logFacts(const DataSet& ds)
{
    return std::visit(
        [](const auto& d) {
            LogFacts f;
            if (!d.Log_Params)
                return f;
            f.start = d.Log_Params->Start_Time_Stamp;
            if constexpr (requires { d.Log_Params->Delayed_Start_Secs; })
                f.delayedStartSecs = d.Log_Params->Delayed_Start_Secs;
            return f;
        },
        ds);
}

} // namespace

// Wraps the caller's index into 0 to 31 and writes it back, so pass a copy when the number is
// needed afterwards. Index 33 becomes 1 and gives (255, 77, 0); 16 to 31 are past the palette and
// give black.
QColor Overlay_Trace_Colour(int& index)
{
    index &= 31;
    static const QColor palette[16] = {
        QColor(0, 0, 255),    QColor(255, 77, 0),  QColor(77, 153, 77),  QColor(153, 0, 0),
        QColor(204, 77, 255), QColor(77, 0, 255),  QColor(0, 77, 204),   QColor(204, 153, 0),
        QColor(0, 77, 0),     QColor(77, 0, 0),    QColor(0, 153, 255),  QColor(153, 153, 77),
        QColor(255, 0, 153),  QColor(77, 77, 77),  QColor(0, 0, 0),      QColor(204, 77, 77)};
    return index < 16 ? palette[index] : QColor(0, 0, 0);
}

// The longest file sets the points of every subset, since the plot has one shape for all; shorter
// files are padded while loading. At least 1, even with no traces.
int Overlay_Number_Of_Points(const TraceDataArray& traces)
{
    int n = 1;
    for (const TraceRecord& t : traces)
        n = std::max(n, int(t.XData.size()));
    return n;
}

// Counts shown channels over all files, which is the number of subsets needed. At least 1, so the
// plot's shape is never zero.
int Overlay_Number_Of_Profiles(const std::vector<const DataSet*>& sets)
{
    int n = 0;
    for (const DataSet* ds : sets) {
        const auto& ch = graphInfo(*ds);
        for (int c = 1; c <= ch.count(); ++c)
            n += ch.item(c).ShowOnGraph ? 1 : 0;
    }
    return std::max(n, 1);
}

// The highest axis number given to any channel, shown or not. It only bounds the loops over the
// files' own axis numbers; the plot's axis count comes from the quantities found in loadPlot.
int Overlay_Number_Of_Scales(const std::vector<const DataSet*>& sets)
{
    int n = 1;
    for (const DataSet* ds : sets) {
        const auto& ch = graphInfo(*ds);
        for (int c = 1; c <= ch.count(); ++c)
            n = std::max(n, int(ch.item(c).YaxisIndex));
    }
    return n;
}

// The widest file decides how many channel columns the grid has; files with fewer channels get
// cells marked unavailable.
int Overlay_Max_Channels(const std::vector<const DataSet*>& sets)
{
    int n = 0;
    for (const DataSet* ds : sets)
        n = std::max(n, graphInfo(*ds).count());
    return n;
}

QString Overlay_Axis_Title(const DataSet& dataSet, int axis, int& decimals, const LanguageTexts& texts,
                           const QString& temperatureUnit)
{
    return Axis_Title_Text_From(kOverlay, dataSet, axis, decimals, texts, temperatureUnit);
}

// The time of the first reading as a day number. For the listed types the delay is added in days:
// 3600 seconds add 3600 / 86400, one twenty-fourth of a day. Names are compared trimmed and in
// upper case, so padding or case in the stored type does not matter.
double overlayFileStart(const DataSet& dataSet)
{
    const LogFacts f = logFacts(dataSet);
    // Button loggers wait their delayed start before the first reading.
    const QString type = typeString(dataSet).trimmed().toUpper();
    for (int t : {19, 11, 12, 13, 22, 23})
        if (type == Logger_Type_Name(t).trimmed().toUpper())
            return f.start + f.delayedStartSecs / 86400.0;
    return f.start;
}

// ---- time shift

int shiftUnitRange(ShiftUnit unit)
{
    // Indexed by the enum value, so the order must follow ShiftUnit: seconds, minutes, hours,
    // days, weeks, years. The key table below has the same order.
    static const int ranges[kShiftUnits] = {90, 59, 23, 366, 52, 15};
    return ranges[int(unit)];
}

QString shiftUnitKey(ShiftUnit unit)
{
    static const char* keys[kShiftUnits] = {"Secs", "Mins", "Hours", "Days", "Weeks", "Years"};
    return QLatin1String(keys[int(unit)]);
}

// Sums the counters into one offset in days, with a year always taken as 365 days and a week as 7.
// The split below uses the same lengths, so the two stay each other's inverse to the nearest
// second.
double ShiftCounters::days() const
{
    double d = 0;
    d += (*this)[ShiftUnit::Seconds] * (1.0 / 86400.0);
    d += (*this)[ShiftUnit::Minutes] * (1.0 / 1440.0);
    d += (*this)[ShiftUnit::Hours] * (1.0 / 24.0);
    d += (*this)[ShiftUnit::Days];
    d += 7.0 * (*this)[ShiftUnit::Weeks];
    d += 365.0 * (*this)[ShiftUnit::Years];
    return d;
}

// Takes the largest unit first and leaves the rest to the smaller ones. An offset of -400.5 days
// has the magnitude 400.5: 1 year leaves 35 days, these are 5 weeks and 0 days, and the half day
// is 12 hours, giving -1 year, -5 weeks, -12 hours.
ShiftCounters ShiftCounters::split(double offsetDays)
{
    // The magnitude is split and every counter carries the sign, so that the counters add up
    // to a shift back in time as well as forward.
    const int sign = offsetDays < 0 ? -1 : 1;
    double left = std::fabs(offsetDays);
    ShiftCounters c;
    double whole = std::floor(left);
    const double years = std::floor(whole / 365.0);
    whole -= years * 365.0;
    const double weeks = std::floor(whole / 7.0);
    whole -= weeks * 7.0;
    left -= years * 365.0 + weeks * 7.0 + whole;
    // The small addition keeps a product such as 1.9999999999 from being floored to 1 when the
    // offset is really 2 hours; the same holds for the minutes.
    const double hours = std::floor(left * 24.0 + 1e-9);
    left -= hours / 24.0;
    const double minutes = std::floor(left * 1440.0 + 1e-9);
    left -= minutes / 1440.0;
    // That addition can leave a remainder just below zero, which is raised to 0 first. Rounding
    // can give 60 seconds, which is not carried into the minutes; the sum of the counters is still
    // right.
    const double seconds = double(roundHalfEvenToInteger(std::max(0.0, left * 86400.0)));
    c[ShiftUnit::Years] = qint16(sign * years);
    c[ShiftUnit::Weeks] = qint16(sign * weeks);
    c[ShiftUnit::Days] = qint16(sign * whole);
    c[ShiftUnit::Hours] = qint16(sign * hours);
    c[ShiftUnit::Minutes] = qint16(sign * minutes);
    c[ShiftUnit::Seconds] = qint16(sign * seconds);
    return c;
}

// Takes a snapshot of the program's settings, so a later change of language or unit reaches the
// graph only through a new load.
OverlayEnvironment OverlayEnvironment::current()
{
    const App_Config& c = appConfig();
    OverlayEnvironment e;
    e.texts = currentLanguageTexts();
    e.temperatureScale = c.Temperature_Scale;
    e.temperatureUnit = Temperature_Unit_Text();
    e.lineType = Overlay_Line_Thickness_Setting();
    e.dateTimeText = [](double day) { return Local_Date_Text(day, true); };
    return e;
}

// ---- the document

OverlayDocument::OverlayDocument(chart::PlotModel& plot)
    : m_plot(plot)
{
}

// Looks the channel up in the record loadPlot made. -1 means a file number out of range or a
// channel that is not drawn, so callers must test before indexing the plot.
int OverlayDocument::subsetOf(int file, int channel) const
{
    if (file < 1 || file > fileCount())
        return -1;
    for (const auto& [c, s] : m_files[std::size_t(file - 1)].subsets)
        if (c == channel)
            return s;
    return -1;
}

// Replaces everything shown before. The order matters: the files must be in place before the grid
// is sized, and the grid before the plot is loaded, because loadPlot paints trace colours into it.
// The traces are emptied last; from then on the readings' values are held by the plot and the
// recorded times by the files.
void OverlayDocument::load(std::vector<std::shared_ptr<DataSet>> sets, TraceDataArray& traces,
                           const OverlayEnvironment& env)
{
    Write_Log(QStringLiteral("Load Data into overlay graph- start"));
    m_texts = env.texts;
    m_dateText = env.dateTimeText;
    m_files.clear();
    m_selected = -1;
    for (std::size_t k = 0; k < sets.size(); ++k) {
        File f;
        f.set = sets[k];
        f.start = overlayFileStart(*f.set);
        f.interval = storeIntervalDays(*f.set);
        // A data set without a matching trace record still gets its grid row, with no readings.
        if (k < traces.size()) {
            f.x = traces[k].XData;
            f.readings = int(f.x.size());
        }
        m_files.push_back(std::move(f));
    }
    m_maxChannels = Overlay_Max_Channels(views(sets));
    m_bar = overlayButtonBar(env.texts, env.lineType);
    fillGrid(env);
    loadPlot(traces, env);
    traces.clear();
    Write_Log(QStringLiteral("Load Data into Overlay graph- end"));
}

void OverlayDocument::fillGrid(const OverlayEnvironment& env)
{
    const LanguageTexts& t = env.texts;
    const int cols = columnCount();
    // One heading row and one row per file. Assigning fresh cells also drops the colours and shift
    // marks of an earlier load.
    m_grid.assign(std::size_t(fileCount() + 1), std::vector<OverlayCell>(std::size_t(cols)));
    auto& head = m_grid[0];
    head[kColDevice].text = t(kOverlay, QStringLiteral("DEVICE_FULL"));
    head[kColType].text = t(kOverlay, QStringLiteral("TYPE"));
    head[kColSerial].text = t(kOverlay, QStringLiteral("SERIAL"));
    head[kColFileStart].text = t(kOverlay, QStringLiteral("FILE_START_DATE"));
    head[kColGraphStart].text = t(kOverlay, QStringLiteral("GRAPH_START_DATE"));
    head[std::size_t(cols - 1)].text = t(QStringLiteral("GRAPH_BUTTON_BAR"), QStringLiteral("MANIFEST"));
    // Channel n stands in column n + 4, so channel 1 is in column 5. Colouring, cursor values and
    // colour changes use the same sum and must change together with it.
    for (int n = 1; n <= m_maxChannels; ++n)
        head[std::size_t(n + 4)].text = t(kOverlay, QStringLiteral("CHANNEL")) + QString::number(n);
    for (int k = 1; k <= fileCount(); ++k) {
        const File& f = m_files[std::size_t(k - 1)];
        auto& row = m_grid[std::size_t(k)];
        row[kColDevice].text = t(kOverlay, QStringLiteral("DEVICE")) + QString::number(k);
        row[kColType].text = typeString(*f.set).trimmed().toUpper();
        row[kColSerial].text = serialNo(*f.set).trimmed().toUpper();
        const QString start = env.dateTimeText ? env.dateTimeText(f.start) : QString();
        row[kColFileStart].text = start;
        // No shift is applied at load, so the graph start equals the file start; applyShift
        // rewrites this cell.
        row[kColGraphStart].text = start;
        row[std::size_t(cols - 1)].text = dataSetUserManifestText(*f.set);
        const auto& ch = graphInfo(*f.set);
        // The count is tested first, so that item(n) is not asked for a channel the file does not
        // have.
        for (int n = 1; n <= m_maxChannels; ++n)
            row[std::size_t(n + 4)].unavailable = n > ch.count() || !ch.item(n).ShowOnGraph;
    }
}

namespace {

// What a channel measures: channels of one quantity share an axis of the plot, whatever the
// axis number their files gave them (a file's axis 2 may hold relative humidity and another
// file's absolute humidity). Custom units are told apart by their name.
QString quantityOf(const Graph_Information& g)
{
    // The prefix keeps a custom unit named "3" apart from the scale whose number is 3.
    if (g.GraphScale >= kScaleCustomFirst && g.GraphScale <= kScaleCustomLast)
        return QStringLiteral("units:") + g.Custom_Units.trimmed();
    return QString::number(g.GraphScale);
}

} // namespace

// Runs over the channels twice: first to collect the quantities, because the axes must be counted
// before the plot is shaped, then to fill the subsets. Both runs go by axis number, then file,
// then channel. With two files that each have channel 1 on axis 1 and channel 2 on axis 2, subsets
// 0 and 1 are the two first channels, 2 and 3 the two second ones.
void OverlayDocument::loadPlot(TraceDataArray& traces, const OverlayEnvironment& env)
{
    std::vector<const DataSet*> sets;
    for (const File& f : m_files)
        sets.push_back(f.set.get());
    const int axes = Overlay_Number_Of_Scales(sets);
    const int profiles = Overlay_Number_Of_Profiles(sets);
    const int points = Overlay_Number_Of_Points(traces);
    Write_Log(QStringLiteral("Load Data into graph- Number of Scales = ") + QString::number(axes));
    Write_Log(QStringLiteral("Load Data into graph- Number of Profiles = ") + QString::number(profiles));

    // The plot's axes, one a quantity, in the order the subsets meet them.
    std::vector<QString> quantities;
    // Returns the plot axis of a channel's quantity and adds the quantity when it is new. After
    // the first run all shown channels are known, so the calls in the second run only look up and
    // the vectors sized from the list stay long enough.
    const auto plotAxisOf = [&quantities](const Graph_Information& g) {
        const QString q = quantityOf(g);
        const auto it = std::find(quantities.begin(), quantities.end(), q);
        if (it != quantities.end())
            return int(it - quantities.begin());
        quantities.push_back(q);
        return int(quantities.size()) - 1;
    };
    for (int axis = 1; axis <= axes; ++axis)
        for (const File& f : m_files) {
            const auto& channels = graphInfo(*f.set);
            for (int c = 1; c <= channels.count(); ++c)
                if (channels.item(c).ShowOnGraph && channels.item(c).YaxisIndex == axis)
                    plotAxisOf(channels.item(c));
        }

    m_plot.reset();
    m_plot.fontFamily = QStringLiteral("Arial");
    m_plot.background = Qt::white;
    m_plot.plotBackground = Qt::white;
    m_plot.ink = QColor(51, 51, 51);
    m_plot.grid = chart::GridMode::Both;
    m_plot.xTitle = env.texts(QStringLiteral("MULTI_GRAPH"), QStringLiteral("TIMEDATE"));
    m_plot.setShape(profiles, points);
    m_plot.setAxisCount(std::max<int>(1, int(quantities.size())));
    const float null = m_plot.nullValue();

    std::vector<int> perAxis(quantities.size(), 0);
    // The readings' span of each absolute-humidity axis, over every channel on it.
    std::vector<std::pair<float, float>> absoluteSpan(quantities.size(), {1e9f, -1e9f});
    int s = 0;
    for (int axis = 1; axis <= axes; ++axis) {
        for (int k = 1; k <= fileCount(); ++k) {
            File& f = m_files[std::size_t(k - 1)];
            auto& channels = graphInfo(*f.set);
            const TraceRecord* trace = std::size_t(k - 1) < traces.size() ? &traces[std::size_t(k - 1)] : nullptr;
            for (int c = 1; c <= channels.count(); ++c) {
                Graph_Information& g = channels.item(c);
                // The last test keeps the subset number inside the shape given to the plot.
                if (!g.ShowOnGraph || g.YaxisIndex != axis || s >= profiles)
                    continue;
                const int plotAxis = plotAxisOf(g);
                // Points without a reading keep X at 0.
                QVector<double> x(points, 0.0);
                // Past a file's last reading the points are not drawn (no reading, null value).
                QVector<float> y(points, null);
                float lo = 1e9f;
                float hi = -1e9f;
                // Readings need both a time and a value, so the shorter of the two lists sets the
                // count.
                const int last = trace ? std::min(int(trace->XData.size()), int(trace->y(c).size())) : 0;
                // In degrees F by the rule and the conversion of the channel's own graph.
                const bool inF = env.temperatureScale == 1 && Is_Temperature_Type(g.InputType, g.lin);
                for (int n = 0; n < last; ++n) {
                    float v = trace->y(c).at(n);
                    if (inF)
                        v = float(celsiusToFahrenheit(v));
                    // The span is taken after conversion but before the near-zero replacement
                    // below, so it holds the readings as measured.
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                    if ((g.GraphScale == kScaleTemperature || g.GraphScale == kScaleHumidity) && std::fabs(v) < 0.004f)
                        v = -0.0001f;
                    y[n] = v;
                    x[n] = trace->XData.at(n);
                }
                chart::YAxis& ax = m_plot.axis(plotAxis);
                // The range widens as channels join the axis, so it covers all of them and not
                // just the latest. Readings from 5.6 to 12.3 give a maximum of trunc(14.3) = 14
                // and a minimum of trunc(3.6) = 3; the minimum never goes below 0.
                if (g.GraphScale == kScaleAbsoluteHumidity && last > 0) {
                    auto& [spanLo, spanHi] = absoluteSpan[std::size_t(plotAxis)];
                    spanLo = std::min(spanLo, lo);
                    spanHi = std::max(spanHi, hi);
                    ax.scale = chart::ScaleMode::Manual;
                    ax.manualMax = std::trunc(double(spanHi) + 2);
                    ax.manualMin = std::max(0.0, std::trunc(double(spanLo) - 2));
                }
                if (++perAxis[std::size_t(plotAxis)] == 1) {
                    // Titled by its first channel, which says what every channel on it measures.
                    int decimals = ax.decimals;
                    ax.title = Channel_Axis_Title(kOverlay, g, decimals, env.texts, env.temperatureUnit);
                    ax.decimals = decimals;
                }
                ax.side = plotAxis % 2 == 0 ? chart::AxisSide::Left : chart::AxisSide::Right;
                // A copy, because the colour function wraps its argument and s must keep counting.
                int index = s;
                const QColor colour = Overlay_Trace_Colour(index);
                m_plot.setSubsetColour(s, colour);
                m_grid[std::size_t(k)][std::size_t(c + 4)].background = colour;
                // Written into the data set itself, which is shared with its other owners.
                g.SubSet = Byte(s);
                m_plot.setSubsetLineType(s, env.lineType);
                m_plot.setSubsetAxis(s, plotAxis);
                m_plot.setSubsetLabel(s, env.texts(kOverlay, QStringLiteral("DEVICE")) + QString::number(k)
                                             + QStringLiteral("-") + env.texts(kOverlay, QStringLiteral("CHANNEL"))
                                             + QString::number(c));
                m_plot.setSubsetData(s, x, y);
                if (g.GraphScale == kScaleHumidity)
                    setHumidityAxisRange(m_plot, plotAxis);
                // From here on subsetOf, the shift and the cursor values find the channel's trace
                // through this pair.
                f.subsets.emplace_back(c, s);
                ++s;
            }
        }
    }
    m_plot.fontStep = std::clamp(env.widthClass, 0, 2);
    m_plot.title = env.texts(kOverlay, QStringLiteral("OVERLAY_GRAPH"));
    m_plot.subtitle.clear();
    m_plot.legendShown = false;
    m_plot.pointMarks = false;
    m_plot.monochrome = false;
    // Also removes a time offset notice left by an earlier load.
    m_plot.table = {};
    m_plot.unzoom();
}

// ---- time shift

void OverlayDocument::applyShift(int file, double offsetDays)
{
    // Callers check the file number first. The offset is counted from the recorded times and not
    // from the present position, so repeated calls replace each other: 2 and then 3 days give 3,
    // not 5.
    File& f = m_files.at(std::size_t(file - 1));
    // The recorded times move by the offset; all X values are read and written once.
    std::vector<double> block = m_plot.xBlock();
    const int points = m_plot.pointsPerSubset();
    for (const auto& [channel, s] : f.subsets) {
        for (int i = 0; i < points && i < f.x.size(); ++i) {
            // The block holds the subsets one after another, each with the plot's full number of
            // points.
            double& v = block[std::size_t(s) * std::size_t(points) + std::size_t(i)];
            // A point without a reading stays without one.
            if (f.x.at(i) != 0)
                v = f.x.at(i) + offsetDays;
        }
    }
    // When the plot refuses the values, the applied offset and the grid stay as they were and
    // still agree with the traces. A file without drawn channels has nothing to write but still
    // takes the shift in its grid row.
    if (!f.subsets.empty() && !m_plot.setXBlock(block.data(), int(block.size())))
        return;
    f.applied = offsetDays;
    OverlayCell& graphStart = m_grid[std::size_t(file)][kColGraphStart];
    graphStart.text = m_dateText ? m_dateText(f.start + offsetDays) : QString();
    graphStart.shifted = offsetDays != 0;
    if (graphStart.shifted) {
        graphStart.background = QColor(255, 0, 0);
        graphStart.textColour = Qt::white;
    } else {
        graphStart.background = m_grid[std::size_t(file)][kColFileStart].background;
        graphStart.textColour = Qt::black;
    }
}

void OverlayDocument::setCounter(int file, ShiftUnit unit, int value)
{
    if (file < 1 || file > fileCount())
        return;
    File& f = m_files[std::size_t(file - 1)];
    f.shift[unit] = qint16(value);
    // The whole offset is summed again from all six counters, so changing one unit leaves the
    // others in force.
    applyShift(file, f.shift.days());
    showOffsetNotice();
}

void OverlayDocument::resetShift(int file)
{
    if (file < 1 || file > fileCount())
        return;
    m_files[std::size_t(file - 1)].shift = {};
    applyShift(file, 0);
    showOffsetNotice();
}

// Moves by the exact offset, while the counters show it to the nearest second. The notice is left
// to the caller, so that syncTraces refreshes it once after all files.
void OverlayDocument::setTraceOffset(int file, double offsetDays)
{
    if (file < 1 || file > fileCount())
        return;
    m_files[std::size_t(file - 1)].shift = ShiftCounters::split(offsetDays);
    applyShift(file, offsetDays);
}

// Moves every other file so that it starts where the first file now starts, its own shift
// included. If file 1 starts at day 100 and is shifted by 1, a file starting at 103.5 gets 101 -
// 103.5 = -2.5 days.
void OverlayDocument::syncTraces()
{
    if (fileCount() < 1)
        return;
    const double ref = m_files[0].start + m_files[0].applied;
    for (int i = 2; i <= fileCount(); ++i)
        setTraceOffset(i, ref - m_files[std::size_t(i - 1)].start);
    showOffsetNotice();
}

bool OverlayDocument::anyShifted() const
{
    // Tests the offset in force on the plot and not the counters, so the notice matches what is
    // drawn.
    return std::any_of(m_files.begin(), m_files.end(), [](const File& f) { return f.applied != 0; });
}

void OverlayDocument::showOffsetNotice()
{
    chart::TableAnnotation& t = m_plot.table;
    if (anyShifted()) {
        // A notice already up is left alone and not built again at each step of a counter.
        if (t.shown)
            return;
        t.resize(1, 1);
        t.setCell(0, 0, m_texts ? m_texts(kOverlay, QStringLiteral("TIME_OFFSET_APPLIED")) : QString(),
                  QColor(255, 0, 0));
        t.background = QColor(255, 255, 255);
        t.shown = true;
    } else {
        t.shown = false;
    }
}

// The two readings around a plot time, as 0-based indexes; outside the file both are the nearest
// end, and {0, 0} also stands for no readings. With times 10, 11, 12 and no shift, 11.5 gives {1,
// 2}, an exact 11 gives {0, 1} and 10 gives {0, 0}.
std::pair<int, int> OverlayDocument::readingIndexAtCursor(int file, double t) const
{
    if (file < 1 || file > fileCount())
        return {0, 0};
    const File& f = m_files[std::size_t(file - 1)];
    const int n = f.readings;
    if (n <= 0)
        return {0, 0};
    // The recorded times are in order: a search over them, whatever the dates are.
    const double shifted = t - f.applied;
    if (shifted < f.x.front())
        return {0, 0};
    if (shifted > f.x.back())
        return {n - 1, n - 1};
    const int after = int(std::lower_bound(f.x.begin(), f.x.end(), shifted) - f.x.begin());
    return {std::max(0, after - 1), std::min(after, n - 1)};
}

// Fills the channel cells with the value at the cursor, interpolated between the two readings
// around it. With 20 and 22 one interval apart and the cursor halfway, the cell shows 21.
void OverlayDocument::valuesAtCursor(double t)
{
    for (int i = 1; i <= fileCount(); ++i) {
        const File& f = m_files[std::size_t(i - 1)];
        const auto [p, q] = readingIndexAtCursor(i, t);
        const auto& channels = graphInfo(*f.set);
        for (int j = 1; j <= channels.count() && j <= m_maxChannels; ++j) {
            OverlayCell& cell = m_grid[std::size_t(i)][std::size_t(j + 4)];
            const Graph_Information& g = channels.item(j);
            const int s = subsetOf(i, j);
            if (!g.ShowOnGraph || s < 0 || f.readings == 0) {
                cell.text.clear();
                continue;
            }
            const float yq = m_plot.y(s, q);
            const float yp = m_plot.y(s, p);
            double v = yp;
            if (yp != yq) {
                double d = f.interval;
                // Without a store interval the distance between the two points is used; if that is
                // not positive either, the earlier reading stands.
                if (d <= 0)
                    d = m_plot.x(s, q) - m_plot.x(s, p);
                if (d > 0)
                    v = double(yp) + (double(yq) - double(yp)) / d * (t - m_plot.x(s, p));
                // The real distance can differ from the store interval, so the result is kept
                // between the two readings.
                v = std::clamp(v, double(std::min(yp, yq)), double(std::max(yp, yq)));
            }
            const int decimals = g.GraphScale == kScaleTemperature || g.GraphScale == kScaleAbsoluteHumidity ? 2
                                 : g.GraphScale == kScaleHumidity                                          ? 1
                                                                                                            : 5;
            cell.text = formNumberText(v, decimals);
        }
    }
}

// ---- commands

void OverlayDocument::setLegend(bool shown)
{
    m_plot.legendShown = shown;
    // Item numbers count from 1 and 0 means the bar lacks the item, hence the test and the - 1.
    if (const int item = m_bar.itemNumber(GraphCommand::ShowLegend))
        m_bar.items[std::size_t(item - 1)].caption =
            m_texts(kBarSection, shown ? QStringLiteral("HIDE_LEGEND") : QStringLiteral("SHOW_LEGEND"));
}

void OverlayDocument::runCommand(GraphCommand command)
{
    auto item = [this](GraphCommand c) -> ButtonBarItem* {
        const int n = m_bar.itemNumber(c);
        return n > 0 ? &m_bar.items[std::size_t(n - 1)] : nullptr;
    };
    switch (command) {
    case GraphCommand::Unzoom:
        // Only the axes of the first file get their scales back.
        if (fileCount() >= 1) {
            const auto& channels = graphInfo(*m_files[0].set);
            for (const auto& [c, subset] : m_files[0].subsets) {
                const Graph_Information& g = channels.item(c);
                const int a = m_plot.subset(subset).axis;
                if (a < 0 || a >= m_plot.axisCount())
                    continue;
                chart::YAxis& ax = m_plot.axis(a);
                // Axes already scaled automatically need nothing; a humidity axis gets its own
                // range again instead of automatic scaling.
                if (ax.scale != chart::ScaleMode::Manual)
                    continue;
                if (g.GraphScale == kScaleHumidity) {
                    setHumidityAxisRange(m_plot, a);
                } else {
                    ax.scale = chart::ScaleMode::Automatic;
                }
            }
        }
        m_plot.unzoom();
        break;
    case GraphCommand::ShowLegend:
        setLegend(!m_plot.legendShown);
        break;
    case GraphCommand::HideGrid: {
        // Any grid other than none counts as shown, and showing it again brings back both
        // directions.
        const bool hide = m_plot.grid != chart::GridMode::None;
        m_plot.grid = hide ? chart::GridMode::None : chart::GridMode::Both;
        if (ButtonBarItem* it = item(command)) {
            it->caption = m_texts(kBarSection, hide ? QStringLiteral("SHOW_GRID") : QStringLiteral("HIDE_GRID"));
            it->icon = hide ? 6 : 10;
        }
        break;
    }
    case GraphCommand::BlackAndWhite: {
        const bool mono = !m_plot.monochrome;
        m_plot.monochrome = mono;
        // Turning colours off brings up the legend; turning them on again does not hide it.
        if (mono && !m_plot.legendShown)
            setLegend(true);
        if (ButtonBarItem* it = item(command)) {
            it->caption = m_texts(kBarSection, mono ? QStringLiteral("COLOR") : QStringLiteral("BLACKANDWHITE"));
            it->icon = mono ? 8 : 7;
        }
        break;
    }
    case GraphCommand::ShowPoints: {
        const bool on = !m_plot.pointMarks;
        m_plot.pointMarks = on;
        for (int s = 0; s < m_plot.subsetCount(); ++s)
            m_plot.setSubsetStyle(s, on ? chart::TraceStyle::LineAndPoints : chart::TraceStyle::Line);
        if (ButtonBarItem* it = item(command)) {
            it->caption = m_texts(kBarSection, on ? QStringLiteral("HIDE_POINTS") : QStringLiteral("SHOW_POINTS"));
            it->icon = on ? 27 : 26;
        }
        break;
    }
    case GraphCommand::StandardPrint:
        setLegend(true);
        break;
    case GraphCommand::FontSize:
        // Steps through 0, 1, 2 and back to 0, the range loading clamps to.
        m_plot.fontStep = m_plot.fontStep >= 2 ? 0 : m_plot.fontStep + 1;
        break;
    case GraphCommand::LineThickness: {
        // The first subset's thickness stands for all, so after this command every trace and
        // vertical line has the same one.
        const int now = m_plot.subsetCount() > 0 ? m_plot.subset(0).lineType : 0;
        const int next = nextLineType(now);
        for (int s = 0; s < m_plot.subsetCount(); ++s)
            m_plot.setSubsetLineType(s, next);
        for (int v = 0; v < chart::PlotModel::kVerticalLines; ++v)
            m_plot.verticalLine(v).lineType = next;
        if (ButtonBarItem* it = item(command))
            it->icon = lineThicknessIcon(next);
        if (saveLineType)
            saveLineType(next);
        break;
    }
    case GraphCommand::SyncTraces:
        syncTraces();
        break;
    default:
        break;
    }
}

// Returns false and changes nothing for white or for a channel that is not drawn. The trace and
// its grid cell are coloured together, since the cell serves as the key to the trace.
bool OverlayDocument::setChannelColour(int file, int channel, const QColor& colour)
{
    // A white trace would vanish on the white plot.
    if (colour.rgb() == QColor(Qt::white).rgb())
        return false;
    const int s = subsetOf(file, channel);
    if (s < 0)
        return false;
    m_plot.setSubsetColour(s, colour);
    m_grid[std::size_t(file)][std::size_t(channel + 4)].background = colour;
    return true;
}

} // namespace kalvix::graphs
