#pragma once

#include <QString>

#include <functional>

// The shell's seams to the subsystems that arrive later (data files, serial loggers, report
// graph, button loggers, multi-channel graphs, network loggers, output) and to the options
// dialog. Start-up, the action dispatcher and the shutdown call through these; each subsystem
// fills in its entries when the application is put together (src/app). An entry left empty
// means the subsystem is not there: the caller then does the documented "nothing" (or, for a
// command the user asked for, says that it is not available).
namespace kalvix {

struct ShellHooks {
    // Serial loggers (subsystem 3).
    std::function<void()> openCommPort;          // Open_Comm_Port with App_Config's port
    std::function<void()> switchReaderOff;       // Switch_Reader_Off
    std::function<bool()> serialPortOpen;        // the main window's serial port is open
    std::function<QString()> serialPortProblem;  // why the configured port is not open ("" when none is set)
    std::function<void()> closeCommPort;         // close the serial port when open
    std::function<void()> clearTagSetup;         // start-up: TAG_SETUP flags and Clear_Logger_Record
    std::function<void()> resetTransaction;      // start-up: Tag_Transaction done, not aborted, no error
    std::function<void()> runReadDialog;         // action 3: load frmRead_Tag (the download) and unload it
    std::function<void()> openIssueDialog;       // action 4: load frmIssue_Tag and run cmdUpdate_Data_Click

    // Logger data files (subsystem 2).
    std::function<void()> releaseLoggerCollections;  // Release_Logger_Collections
    std::function<void()> showOpenRecord;            // action 1: show frmOpen_tag_file
    std::function<void()> saveLoggerFile;            // action 2: Save_Logger_File

    // Button and Mk3 loggers (subsystem 5).
    std::function<QString()> searchOneWireAdapter;   // "" when the adapter and a device were found
    std::function<void()> closeOneWireSession;       // CloseSession of the 1-Wire control
    // The device controls' version texts are in DeviceVersionSources (shell/options/system_info.h).

    // Report graph (subsystem 4).
    std::function<void()> unzoomReportGraph;          // Redraw_Report_Graph: the whole range again (not a rebuild: ReDraw_Graph)
    std::function<void()> printReportGraph;          // Print_Report_Graph
    std::function<bool()> reportTableSelected;       // Report_Table_Selected
    std::function<bool()> reportGraphFullView;       // both axes show their whole range

    // Multi-channel graphs (subsystem 6).
    std::function<void()> keepNewGraphCommentPositions;  // action 2, step 1
    std::function<void()> undoNewGraphZoom;              // action 7: PEactions 19
    std::function<void()> releaseNewGraph;               // shutdown: release the chart before unloading

    // Network loggers (subsystem 7).
    std::function<void()> showNetworkDeviceList;     // action 5: a fresh frmUSB_MAP
    std::function<bool()> networkDebugOn;            // Read_Debug_Setting
    std::function<void()> releaseNetworkDevices;     // Network_Devices = Nothing

    // Reports and output (subsystem 8).
    std::function<void()> printTable;                // Print_Table (whole or marked rows by Print_Whole_Table)

    // Options dialog (subsystem 1, options).
    std::function<void()> showOptions;               // show frmConfig (not modal)

    // The main window's menu items of other subsystems are not here: they go through the
    // registry of shell/menu_commands.h.
};

// The program's one set of hooks.
ShellHooks& shellHooks();

} // namespace kalvix
