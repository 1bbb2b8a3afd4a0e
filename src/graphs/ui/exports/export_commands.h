#pragma once

#include "shell/menu_commands.h"

#include <QString>

// The main window's export items: Export Data, the export popup (CSV/TXT, JPG, BMP, META,
// e-mail picture, table print), Copy Graph to Clipboard, Email Graph Image and the Copy of the
// multi-channel table's cells. Each acts on the graph windows through graphExportSources().
namespace kalvix {
class MainWindow;
}

namespace kalvix::graphs {

MenuCommandList graphExportCommands(MainWindow& window);

// Export_Logger_CSV: the single-logger CSV of the current serial download, with its save
// dialog and the messages "Export Cancelled" / "File Exported" (only when it was written).
void Export_Logger_CSV();

// The picture the e-mail window sends: Res/email.bmp under the program folder.
QString emailPicturePath();

} // namespace kalvix::graphs
