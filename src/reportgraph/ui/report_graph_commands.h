#pragma once

#include "shell/menu_commands.h"

// The main window's menu items that act on the report graph: printing the graph or its
// readings table, showing the table, the electrical-units view, reading markers, the trace
// colour and the log descriptor.
namespace kalvix {
class MainWindow;
}

namespace kalvix::reportgraph {

// The items, for the registry. The window must outlive the registration.
MenuCommandList reportGraphCommands(MainWindow& window);

// Table_On: when the report is open and its table was never filled, shows the table (a
// rebuild of the report) and checks "Show Table".
void Table_On(MainWindow& window);

// The colour picker's choice for the report trace: white is refused (it would not show on the
// white plot); any other colour becomes TRACE_COLOR and the graph is drawn with it.
void reportTraceColourPicked(quint32 bgr);

} // namespace kalvix::reportgraph
