#pragma once

#include "shell/menu_commands.h"

#include <functional>

// The network loggers in the program: the control on the main window, the device list
// (action 5 and QM9000 Network), the network popup's commands, the progress and list events,
// the debug switch and the version texts. connectSubsystems() calls it once.
namespace kalvix {
class MainWindow;
namespace netlogger {
class NetworkLoggerControl;
}
} // namespace kalvix

namespace kalvix::network {

// Hooks to windows of this subsystem not built yet; each may stay empty.
struct NetworkWindowSeams {
    // Opens the configuration dialog frmNew_Config on Logger_Collection's item 1 with that
    // caption; false when there is none (the command then says it is not available).
    std::function<bool(const QString& caption)> showConfiguration;
};
NetworkWindowSeams& networkWindowSeams();

// Uses control (which must outlive the main window's use of it) as the program's control.
// Returns the popup's menu items.
MenuCommandList installNetworkLoggers(MainWindow& window, netlogger::NetworkLoggerControl& control);

// The popup commands, as the main window runs them (exposed for the wiring tests).
void downloadCommand(const QString& serial);
void manifestCommand(const QString& serial);

} // namespace kalvix::network
