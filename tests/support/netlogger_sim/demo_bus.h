#pragma once

#include "support/netlogger_sim/network_bus_sim.h"

// A bus with one logger in each interesting state, missions placed relative to now: what the
// command-line tool serves and what the window tests list.
namespace kalvix::test {

// Serials QM9-1001 .. QM9-1006: logging with an alarm, full (low battery), wrapped, new,
// asleep with an overdue calibration, monitoring.
void addDemoLoggers(SimulatedNetworkBus& bus);

// A further logger (QM9-1007, logging), for trying hot-plug.
SimNetLogger demoHotPlugLogger(double now);

} // namespace kalvix::test
