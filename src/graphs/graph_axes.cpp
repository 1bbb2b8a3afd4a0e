/*
 * Decides which Y axis a channel belongs to, what title and label decimals that axis shows, and
 * which colour a trace gets by default. The lookups walk the channel collection from item 1
 * upwards, so where several channels match, the first one decides. Titles come through a chain:
 * Axis_Title_Text supplies the section, Axis_Title_Text_From finds the channel and
 * Channel_Axis_Title picks text and decimals by GraphScale. Only setHumidityAxisRange changes an
 * object it is given, the plot; the others answer through return values and reference parameters.
 */
#include "graphs/graph_axes.h"

#include "graphs/channel_rows.h"

#include <cmath>

namespace kalvix::graphs {

int Next_Yaxis_Index(const KeyedCollection<Graph_Information>& channels, qint32 scale)
{
    int result = 1;
    for (int i = 1; i <= channels.count(); ++i) {
        const Graph_Information& g = channels.item(i);
        if (g.YaxisIndex == 0)
            continue;
        // Hidden channels count here too, although they cannot lend their axis below. With a
        // hidden scale 0 channel on axis 1 and a shown scale 1 channel on axis 2, a new scale 0
        // channel gets axis 3.
        if (g.YaxisIndex >= result)
            result = g.YaxisIndex + 1;
        if (g.ShowOnGraph && g.GraphScale == scale)
            return g.YaxisIndex;
    }
    return result;
}

qint32 Custom_Units_Scale(const KeyedCollection<Graph_Information>& channels, const QString& units)
{
    for (qint32 code = 8; code <= 11; ++code) {
        const Graph_Information* first = nullptr;
        for (int i = 1; i <= channels.count() && !first; ++i)
            if (channels.item(i).GraphScale == code)
                first = &channels.item(i);
        // Only the first channel holding a code is compared, and exactly, so "Bar" does not match
        // "bar". If 8 holds "bar" and 9 is free, "psi" gets 9.
        if (!first || first->Custom_Units == units)
            return code;
    }
    return 12;
}

int Number_Of_Scales(const DataSet& dataSet)
{
    switch (loggerType(dataSet)) {
    case 11: case 12: case 13: case 20: case 21: case 22: case 23:
        return 1;
    default:
        return Max_Yaxis_Index(dataSet);
    }
}

int Number_Of_Profiles(const DataSet& dataSet)
{
    const auto& channels = graphInfo(dataSet);
    int n = 0;
    for (int i = 1; i <= channels.count(); ++i)
        n += channels.item(i).ShowOnGraph ? 1 : 0;
    return std::max(n, 1);
}

QString Axis_Title_Text(const DataSet& dataSet, int axis, int& decimals, const LanguageTexts& texts,
                        const QString& temperatureUnit)
{
    return Axis_Title_Text_From(QStringLiteral("MULTI_GRAPH"), dataSet, axis, decimals, texts, temperatureUnit);
}

QString Axis_Title_Text_From(const QString& section, const DataSet& dataSet, int axis, int& decimals,
                             const LanguageTexts& texts, const QString& temperatureUnit)
{
    const auto& channels = graphInfo(dataSet);
    // Whether the deciding channel is shown makes no difference here.
    for (int i = 1; i <= channels.count(); ++i)
        if (channels.item(i).YaxisIndex == axis)
            return Channel_Axis_Title(section, channels.item(i), decimals, texts, temperatureUnit);
    return QStringLiteral("?");
}

namespace {

// "Humidity (%RH)"; a text that names the unit already, or none at all, is left as it is.
QString withUnit(const QString& text, const QString& unit)
{
    // Empty text must come back empty, as Channel_Axis_Title turns an empty title into "?".
    if (text.trimmed().isEmpty() || text.contains(unit, Qt::CaseInsensitive))
        return text;
    return text + QStringLiteral(" (") + unit + QLatin1Char(')');
}

} // namespace

QString Channel_Axis_Title(const QString& section, const Graph_Information& g, int& decimals,
                           const LanguageTexts& texts, const QString& temperatureUnit)
{
    QString title;
    int d = 6;
    switch (g.GraphScale) {
    case kScaleTemperature:
        title = texts(section, QStringLiteral("TEMPERATURE")) + QStringLiteral(" (") + temperatureUnit + QStringLiteral(")");
        d = 3;
        break;
    // The humidity axes carry their unit as the temperature axis does (its text alone does not
    // say whether it is relative or absolute).
    case kScaleHumidity: title = withUnit(texts(section, QStringLiteral("HUMIDITY")), QStringLiteral("%RH")); d = 2; break;
    case kScaleVolts: title = texts(section, QStringLiteral("VOLTAGE_1V_10V")); d = 6; break;
    case kScaleMillivolts: title = texts(section, QStringLiteral("VOLTAGE_100mV")); d = 4; break;
    case kScaleCurrent: title = rangeText(texts, QStringLiteral("4"), QStringLiteral("20mA")); d = 4; break;
    case kScaleOhms: title = texts(section, QStringLiteral("OHMS")); d = 3; break;
    case kScaleSlidewire: title = texts(section, QStringLiteral("SLIDEWIRE")); d = 2; break;
    case kScaleCounts: title = texts(section, QStringLiteral("COUNTS")); d = 1; break;
    case kScaleAbsoluteHumidity:
        title = withUnit(texts(section, QStringLiteral("ABSOLUTE_HUMIDITY")), QStringLiteral("g/m3"));
        d = 2;
        break;
    // Takes the custom codes 8 to 12 and any code not listed above. Trimming makes units of blanks
    // only count as having no name.
    default: title = g.Custom_Units.trimmed(); d = 6; break;
    }
    if (title.isEmpty())
        return QStringLiteral("?");
    // Written only once a title is certain, so the caller's value survives the "?" return.
    decimals = d;
    return title;
}

void setHumidityAxisRange(chart::PlotModel& plot, int axis)
{
    // The axis counts from 0 here, unlike the YaxisIndex values matched for the titles.
    if (axis < 0 || axis >= plot.axisCount())
        return;
    const chart::ValueSpan readings = plot.readingSpan(axis);
    chart::YAxis& a = plot.axis(axis);
    a.scale = chart::ScaleMode::Manual;
    // Rounds outwards to tens and never narrows 0 to 100: readings from -3 to 101 give -10 to 110.
    // An axis without readings gets plain 0 to 100.
    a.manualMin = readings.empty() ? 0.0 : std::min(0.0, std::floor(double(readings.lo) / 10) * 10);
    a.manualMax = readings.empty() ? 100.0 : std::max(100.0, std::ceil(double(readings.hi) / 10) * 10);
}

QColor Default_Trace_Colour(int& n)
{
    // The caller's variable is wrapped as well: 17 becomes 1. Results 8 to 15 have no table entry
    // and are drawn black.
    n &= 15;
    static const QColor table[8] = {QColor(0, 0, 255),   QColor(0, 155, 0),   QColor(255, 0, 0),
                                    QColor(255, 0, 255), QColor(255, 128, 0), QColor(0, 255, 255),
                                    QColor(239, 156, 14), QColor(0, 255, 0)};
    return n < 8 ? table[n] : QColor(0, 0, 0);
}

// Takes n by value, so the wrapping stays in the local copy.
QColor defaultTraceColour(int n) { return Default_Trace_Colour(n); }

} // namespace kalvix::graphs
