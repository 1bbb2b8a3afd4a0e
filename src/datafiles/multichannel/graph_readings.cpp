#include "datafiles/multichannel/graph_readings.h"

namespace kalvix::multichannel {

bool isTemperatureInputType(qint32 inputType)
{
    return inputType == 4 || inputType == 6 || inputType == 7 || inputType == 9 || inputType == 100;
}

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
        if (m_scale == 1 && n <= 8 && isTemperatureInputType(g.InputType))
            for (float& v : values)
                v = v * 1.8f + 32.0f;
        return values;
    }
    return QVector<float>(pointCount(), 0.0f);
}

} // namespace kalvix::multichannel
