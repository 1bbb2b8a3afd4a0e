#pragma once

#include "datafiles/model/logger_collection.h"

#include <QVector>

// Where the writer takes a download's readings from. Once the multi-channel graph has loaded a
// download it holds the readings (Trace_Data is emptied then), so the save reads them back
// from the graph, in the units the graph shows them (degrees F when the program shows degrees
// F, engineering units where scaling is on). The graph window implements this interface; a
// download that no graph holds can be saved from its Trace_Data element through
// TraceReadingsSource.
namespace kalvix::multichannel {

class GraphReadingsSource {
public:
    virtual ~GraphReadingsSource() = default;
    // Number of points of every channel.
    virtual int pointCount() const = 0;
    // The day value of every point.
    virtual QVector<double> xData() const = 0;
    // The values of one subset (a channel's SubSet), pointCount() of them, as shown.
    virtual QVector<float> yData(int subset) const = 0;
};

// Readings of a Trace_Data element shown the way the graph would show them: the channel of
// subset s is the Graph_Info entry whose SubSet is s; temperatures (Is_Temperature_Type) of
// channels 1 to 8 are given in degrees F when temperatureScale is 1.
class TraceReadingsSource final : public GraphReadingsSource {
public:
    TraceReadingsSource(const TraceRecord& trace, const DataSet& dataSet, int temperatureScale);
    int pointCount() const override { return int(m_trace.XData.size()); }
    QVector<double> xData() const override { return m_trace.XData; }
    QVector<float> yData(int subset) const override;

private:
    const TraceRecord& m_trace;
    const DataSet& m_dataSet;
    int m_scale;
};

} // namespace kalvix::multichannel
