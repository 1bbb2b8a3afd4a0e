#pragma once

// The multi-channel graph window (frmNewGraph) behind the exports: its plot for the pictures,
// its column tree and reading table for the CSV/TXT file and the table print, its selected
// cells for Copy, and its Export command that opens the main window's export popup.
namespace kalvix {
class MainWindow;
}

namespace kalvix::graphs {

void connectNewGraphExports(MainWindow& window);

} // namespace kalvix::graphs
