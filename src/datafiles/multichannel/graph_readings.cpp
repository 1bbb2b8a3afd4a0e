/*
 * Serves a stored download's readings through the interface the graph also offers, finding a
 * channel by its SubSet and not by its position.
 */
#include "datafiles/multichannel/graph_readings.h"

#include "shell/helpers/temperature.h"

namespace kalvix::multichannel {

// Both references are kept, so the trace and the data set must outlive this object.
TraceReadingsSource::TraceReadingsSource(const TraceRecord& trace, const DataSet& dataSet, int temperatureScale)
    : m_trace(trace), m_dataSet(dataSet), m_scale(temperatureScale)
{
}

QVector<float> TraceReadingsSource::yData(int subset) const
{
    const auto& info = graphInfo(m_dataSet);
    for (int n = 1; n <= info.count() && n <= 9; ++n) {
        const auto& g = info.item(n);
        if (g.SubSet != subset)
            continue;
        QVector<float> values = m_trace.y(n);
        values.resize(pointCount());
        if (m_scale == 1 && n <= 8 && Is_Temperature_Type(g.InputType, g.lin))
            for (float& v : values)
                v = float(celsiusToFahrenheit(v));
        return values;
    }
    // A subset no channel carries yields zeros, still one per point.
    return QVector<float>(pointCount(), 0.0f);
}

} // namespace kalvix::multichannel
