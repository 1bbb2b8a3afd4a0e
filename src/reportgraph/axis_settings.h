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

// The text of the unit labels beside both values: the shown temperature scale, the process
// units in the electrical view, else the logger's engineering units or "PV" without any.
QString axisUnitText(const GraphData& data);

// What the dialog loaded, for restoring a refused entry.
struct AxisLoaded {
    float maximum = 0, minimum = 0;   // display units
    double start = 0, end = 0;        // day values
    double limit = 1e6;               // the largest value either way a box takes (display units)
};

// The refusals of a value beyond the limit either way.
QString maxLimitText(double limit);
QString minLimitText(double limit);
AxisLoaded axisLoadedFor(const Report_Graph_View& view, const GraphData& data);

enum class AxisBox { Maximum, Minimum, Start, End };
struct AxisBoxCheck {
    bool accepted = true;
    QString message;    // shown in a warning box when refused
    QString restored;   // the box's text after a refusal
};
// The check of one box as the user leaves it, against the other boxes as they stand.
AxisBoxCheck checkAxisBox(AxisBox box, const AxisEntries& entries, const AxisLoaded& loaded);

// The date format of the dialog's time boxes.
inline constexpr const char* kAxisDateFormat = "dd MMM yyyy HH:mm:ss";

} // namespace kalvix::reportgraph
