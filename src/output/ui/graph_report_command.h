#pragma once

#include "output/report_snapshots.h"

namespace kalvix::graphs {
class NewGraphWindow;
}

// The enhanced print of the multi-channel graph window: what the window shows taken into a
// snapshot, and the report made from it while the window is disabled.
namespace kalvix::output {

// The plot, the tree's rows and headings, its channel rows and the readings table of the window.
GraphWindowSnapshot graphWindowSnapshot(graphs::NewGraphWindow& window);

// Makes the graph report of the window (disabled meanwhile); true when the file was written.
bool Run_Graph_Enhanced_Print(graphs::NewGraphWindow& window);

} // namespace kalvix::output
