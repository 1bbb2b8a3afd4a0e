#include "graphs/cursors/graph_cursors.h"

#include "graphs/channel_rows.h"
#include "graphs/new_graph_document.h"
#include "platform/date_forms.h"
#include "serial/byte_arrays.h"
#include "shell/config.h"
#include "shell/helpers/manifest_texts.h"
#include "shell/helpers/temperature.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

namespace kalvix::graphs {

// Types other than 1, 2 and 3, including the default 0 of CursorSettings, take 121.11. The custom
// value counts for type 3 alone: type 1 with a custom 70 still gives 60.
double referenceDegCForType(int calcType, double customReference)
{
    switch (calcType) {
    case 1: return 60;
    case 2: return 80;
    case 3: return customReference;
    default: return 121.11;
    }
}

// A snapshot of the configuration; a later change reaches the cursors only when setSettings() is
// called again.
CursorSettings CursorSettings::current()
{
    const App_Config& c = appConfig();
    CursorSettings s;
    s.calcEnabled = c.Calc_Enabled;
    s.calcType = c.Calc_Type;
    // 0 becomes 10, because z is the divisor in the exponent of the lethal rate.
    s.z = c.Calc_Z_Slope != 0 ? c.Calc_Z_Slope : 10.0;
    s.minimumDegC = c.Calc_Minimum_DegC;
    s.referenceDegC = referenceDegCForType(c.Calc_Type, c.Calc_Reference_DegC);
    s.units = c.Calc_Units;
    s.timeAboveEnabled = c.TAT_Enabled;
    s.requiredSeconds = c.TAT_Seconds;
    s.thresholdDegC = c.TAT_DegC;
    s.fahrenheit = c.Temperature_Scale == kScaleFahrenheit;
    s.singleByteCodePage = c.Single_Byte_Code_Page;
    return s;
}

double GraphCursors::intervalMinutes() const
{
    const chart::PlotModel& p = m_doc.plot();
    const QVector<double> x = p.subsetCount() > 0 ? p.subset(0).x : QVector<double>();
    return cursorIntervalMinutes(m_doc.dataSet() ? storeIntervalDays(*m_doc.dataSet()) : 0.0, x);
}

// Returns one value per trace, indexed by subset and not by channel number; channelOfSubset()
// leads from one to the other. An empty plot gives an empty vector.
std::vector<float> GraphCursors::valuesAt(double x, int decimals) const
{
    const chart::PlotModel& p = m_doc.plot();
    std::vector<float> out(std::size_t(p.subsetCount()), NAN);
    if (p.subsetCount() == 0)
        return out;
    const QVector<double>& times = p.subset(0).x;
    for (int s = 0; s < p.subsetCount(); ++s)
        out[std::size_t(s)] = float(valueAtTime(times, p.subset(s).y, x, decimals));
    return out;
}

void GraphCursors::pointerMoved(double x)
{
    const chart::PlotModel& p = m_doc.plot();
    // Sized before the early return, so m_results follows the trace count even when there is
    // nothing to read.
    m_results.resize(p.subsetCount());
    if (p.subsetCount() == 0 || p.pointsPerSubset() == 0)
        return;
    const QVector<double>& times = p.subset(0).x;
    // With times from 100.0 to 102.0, a pointer at 103.5 reads as 102.0, so beside the curve the
    // end values are shown.
    m_pointerX = std::clamp(x, times.first(), times.last());
    m_pointer = valuesAt(m_pointerX, 5);
    const DataSet* ds = m_doc.dataSet();
    for (int s = 0; s < p.subsetCount(); ++s) {
        const int channel = m_doc.channelOfSubset(s);
        TreeRow* row = m_doc.channelRow(channel);
        // g can be found only when a data set exists, so testing g below also covers the use of
        // *ds.
        const Graph_Information* g = ds ? graphInfo(*ds).find(channelKey(channel)) : nullptr;
        if (row && g && row->columns.size() > kColCursor)
            row->columns[kColCursor] =
                channelFigureText(m_pointer[std::size_t(s)], channelReadingDecimals(*ds, channel, *g));
    }
    buildTable(false);
}

void GraphCursors::cursorReleased(int line)
{
    if (line < 0 || line > 1)
        return;
    const chart::PlotModel& p = m_doc.plot();
    m_results.resize(p.subsetCount());
    std::vector<float> values = valuesAt(p.verticalLine(line).x, 5);
    (line == 0 ? m_results.t1Values : m_results.t2Values) = std::move(values);
    calculate();
    buildTable(true);
}

void GraphCursors::measure()
{
    chart::PlotModel& p = m_doc.plot();
    // Must be set before buildTable(), which copies this flag into the table's shown state.
    m_measure = true;
    m_results.resize(p.subsetCount());
    if (p.subsetCount() > 0 && p.pointsPerSubset() > 0) {
        const MeasurePoints at = measurePoints(p.pointsPerSubset());
        // The lines move first, because valuesAt() and calculate() both work from their positions.
        // On an empty plot they stay where they are.
        p.verticalLine(0).x = p.x(0, at.t1);
        p.verticalLine(1).x = p.x(0, at.t2);
        for (int i = 0; i < 2; ++i)
            p.verticalLine(i).shown = true;
        m_results.t1Values = valuesAt(p.verticalLine(0).x, 6);
        m_results.t2Values = valuesAt(p.verticalLine(1).x, 6);
    }
    calculate();
    buildTable(true);
}

void GraphCursors::endMeasure()
{
    m_measure = false;
    chart::PlotModel& p = m_doc.plot();
    p.table.shown = false;
    // The cursors keep their places for the next Measure but are no longer drawn, on screen
    // or in a picture, print or report made from the plot.
    for (int i = 0; i < 2; ++i)
        p.verticalLine(i).shown = false;
}

// One entry per subset, in the order m_results uses. Each y points into the plot's own data, so
// use the list at once and do not keep it across a change of the subsets.
std::vector<CursorTrace> GraphCursors::traces(bool timeAbove) const
{
    const chart::PlotModel& p = m_doc.plot();
    std::vector<CursorTrace> out(std::size_t(p.subsetCount()));
    const DataSet* ds = m_doc.dataSet();
    if (!ds)
        return out;
    for (int s = 0; s < p.subsetCount(); ++s) {
        const int channel = m_doc.channelOfSubset(s);
        const Graph_Information* g = graphInfo(*ds).find(channelKey(channel));
        CursorTrace& t = out[std::size_t(s)];
        t.y = &p.subset(s).y;
        if (!g)
            continue;
        // A hidden channel is ruled out for both calculations; which input types count depends on
        // the calculation asking.
        t.eligible = g->ShowOnGraph && !g->HIDE &&
                     (timeAbove ? timeAboveInputType(g->InputType) : lethalityInputType(g->InputType));
        t.maxRecorded = g->MaxRecordedValue;
        t.fahrenheit = m_doc.channelInFahrenheit(channel);
    }
    return out;
}

// Works from the current line positions, so place the cursors before calling. A calculation that
// is switched off leaves its earlier result in m_results untouched.
void GraphCursors::calculate()
{
    const chart::PlotModel& p = m_doc.plot();
    if (p.subsetCount() == 0)
        return;
    const QVector<double>& x = p.subset(0).x;
    const double t1 = p.verticalLine(0).x;
    const double t2 = p.verticalLine(1).x;
    if (m_settings.calcEnabled)
        m_results.lethality = lethalityBetweenCursors(
            x, t1, t2, traces(false), intervalMinutes(),
            {m_settings.z, m_settings.minimumDegC, m_settings.referenceDegC});
    if (m_settings.timeAboveEnabled)
        m_results.timeAbove =
            timeAboveBetweenCursors(x, t1, t2, traces(true), intervalMinutes(), m_settings.thresholdDegC);
}

void GraphCursors::buildTable(bool fillValues)
{
    chart::PlotModel& p = m_doc.plot();
    const DataSet* ds = m_doc.dataSet();
    if (!ds)
        return;
    // Texts given through setTexts() win over the document's; with neither, the labels below are
    // empty strings.
    const LanguageTexts texts = m_texts ? m_texts : m_doc.environment().texts;
    const QString unit = Temperature_Unit_Text(m_settings.singleByteCodePage, m_settings.fahrenheit ? 1 : 0);
    std::vector<CursorTableChannel> visible;
    const auto& channels = graphInfo(*ds);
    // Rows come out in channel order. The subset index goes along because skipped channels make
    // the row number differ from the index into m_results.
    for (int n = 1; n <= 9; ++n) {
        const Graph_Information* g = channels.find(channelKey(n));
        const int subset = m_doc.subsetOfChannel(n);
        if (!g || subset < 0 || !g->ShowOnGraph || g->HIDE)
            continue;
        visible.push_back({showableText(g->Descriptor), p.subsetColour(subset), subset, channelReadingDecimals(*ds, n, *g),
                           g->InputType});
    }
    CursorTableSettings s;
    s.timeDateHeader = texts ? texts(QStringLiteral("MULTI_GRAPH"), QStringLiteral("TIMEDATE")) : QString();
    s.differenceLabel = texts ? texts(QStringLiteral("MULTI_GRAPH"), QStringLiteral("DIFF")) : QString();
    s.thresholdLabel = texts ? texts(QStringLiteral("GRAPH_CALC"), QStringLiteral("TIME_AT_OR_ABOVE")) : QString();
    s.passMark = texts ? texts(QStringLiteral("GRAPH_CALC"), QStringLiteral("PASS")) : QString();
    s.failMark = texts ? texts(QStringLiteral("GRAPH_CALC"), QStringLiteral("FAIL")) : QString();
    s.calcEnabled = m_settings.calcEnabled;
    s.calcUnits = m_settings.units;
    s.zSlope = m_settings.z;
    s.calcType = m_settings.calcType;
    s.timeAboveEnabled = m_settings.timeAboveEnabled;
    s.requiredSeconds = m_settings.requiredSeconds;
    s.thresholdDegC = m_settings.thresholdDegC;
    s.fahrenheit = m_settings.fahrenheit;
    s.temperatureUnit = unit;
    s.cursorTimeText = [](double day) {
        const QDateTime at = chart::dayValueToDateTime(day);
        return shortDateText(at.date()) + QStringLiteral("   ") +
               at.time().toString(QStringLiteral("HH:mm:ss"));
    };
    // The units in the interface language, as the rest of the table.
    s.elapsedText = [](double t2, double t1) { return Format_Elapsed_Time(t2, t1, ElapsedUnitTexts::current()); };
    m_results.resize(p.subsetCount());
    Construct_Table_Annotation(p.table, p.verticalLine(0).x, p.verticalLine(1).x, visible, m_results, s, fillValues);
    // Outside measure mode the table is still laid out but stays hidden.
    p.table.shown = m_measure;
}

} // namespace kalvix::graphs
