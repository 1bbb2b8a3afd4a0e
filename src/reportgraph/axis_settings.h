#pragma once

#include "reportgraph/report_graph_view.h"

// The hand-typed windows of the axis dialog. Every entry is checked before anything changes:
// a refused entry leaves the view exactly as it was.
namespace kalvix::reportgraph {

struct AxisEntries {
    QString maximum, minimum;   // display units
    QString start, end;         // "dd MMM yyyy HH:mm:ss"
};

// The dialog's starting texts for a view.
AxisEntries axisEntriesFor(const Report_Graph_View& view, const GraphData& data);

// Checks all four entries; on success sets both windows, divisions, visible range and clears the
// snap state, and returns an empty text. Otherwise returns the message and changes nothing.
QString applyAxisEntries(Report_Graph_View& view, const AxisEntries& entries, const GraphData& data);

// The date format of the dialog's time boxes.
inline constexpr const char* kAxisDateFormat = "dd MMM yyyy HH:mm:ss";

} // namespace kalvix::reportgraph
