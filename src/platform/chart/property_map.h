#pragma once

#include <span>

// Where each numbered property, action, method and event of the charting control that the
// graph windows were written against is served in our typed plot API, so that every use in
// the graph code can be traced to a member. Numbers that only switched looks of the old
// control with no counterpart here are listed as accepted with no effect, with the reason.
namespace kalvix::chart {

enum class ControlItem { Property, Action, Method, Event };

struct ControlMapping {
    ControlItem item;
    int number;             // -1 for the named methods and events that had no number
    const char* name;       // the old name where it had one, else empty
    const char* servedBy;   // member(s) of PlotModel / PlotWidget / plot_painter; empty: no effect
    const char* note;
};

std::span<const ControlMapping> controlMap();
// The row of an item, nullptr when it is not mapped.
const ControlMapping* findControlMapping(ControlItem item, int number);

} // namespace kalvix::chart
