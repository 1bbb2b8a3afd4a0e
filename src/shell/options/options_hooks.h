#pragma once

#include "shell/helpers/status_text.h"

#include <QString>
#include <functional>

namespace kalvix {

// What the options dialog needs from windows and devices that other parts of the program own
// (the main window, the serial reader, the 1-Wire connection, the report graph). The owners
// install these when they start; an empty hook is skipped, so the dialog and its tests run
// without them.
struct OptionsHooks {
    // First panel of the main window's status bar: a text (one in the language of the moment
    // where it has words) and the name of a picture ("Port_Open", "Port_Closed", "USB"; empty:
    // leave the picture).
    std::function<void(const StatusText& text, const QString& picture)> setStatusPanel;
    // The main window applies its texts again (language switch, dialog closed).
    std::function<void()> reloadMainWindowTexts;
    // The main window's caption.
    std::function<void(const QString& caption)> setMainCaption;
    // Opens the reader's serial port of this name (and powers the reader on and off again).
    // False when it could not be opened. Never opens any other port.
    std::function<bool(const QString& portName)> openReaderPort;
    // Switches the reader off and closes the serial port when it is open.
    std::function<void()> closeReaderPort;
    // Name of the serial port that is open now; empty when none.
    std::function<QString()> openReaderPortName;
    // Toolbar buttons 3 and 4 with the Read and Issue menus.
    std::function<void(bool enabled)> setReadIssueCommandsEnabled;
    // Toolbar button 5 (network device list).
    std::function<void(bool enabled)> setNetworkListEnabled;
    // The 1-Wire logger control closes its connection to the adapter.
    std::function<void()> closeOneWireConnection;
    // Whether a window of that name is open (Is_Form_Loaded).
    std::function<bool(const QString& windowName)> isFormLoaded;
    // Closes and redraws an open report graph with the new settings, without asking to save.
    std::function<void()> redrawReportGraph;
    // Shows the archive window modally (the dialog hides meanwhile).
    std::function<void()> showArchiveWindow;
};

OptionsHooks& optionsHooks();

} // namespace kalvix
