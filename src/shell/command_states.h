#pragma once

#include <QString>

#include <optional>
#include <vector>

// Which main-window commands are enabled and shown while tool windows are open. Every tool
// window reports its opening and closing to Set_Main_Commands, which holds the one table of
// states; start-up uses it for the idle state. A report says only that the commands are due to
// change: they take the state of the windows open after it (a locking window, else the report,
// multi-channel or overlay graph, else idle), whatever the order in which windows came and went.
namespace kalvix {

// Control names that the states touch. Menu items use their own names (mnuRead_Tag ...);
// the others are these:
inline const QString kMainWindowControl = QStringLiteral("frmQM460");
inline const QString kToolbarControl = QStringLiteral("Toolbar1");
// "Toolbar1.Button1" .. "Toolbar1.Button9".
QString Toolbar_Button_Control(int index);
// Item 2 of the first group of a graph window's button bar (its Save / Show Legend item).
// The graph windows give that item (a QAction or a button) the object name "ButtonBar1_Item2".
inline const QString kNewGraphBarItem2 = QStringLiteral("frmNewGraph.ButtonBar1.Item2");
inline const QString kOverlayGraphBarItem2 = QStringLiteral("frmOverlayGraph.ButtonBar1.Item2");

enum class CommandState {
    Idle,
    ReportGraphAfterOptions,
    ReadOverReportGraph,   // the read dialog closed over a report graph
    ReadOverMultiGraph,    // ... over a multi-channel graph
    ReadOverIssue,         // ... over the issue dialog
    Unlocked,              // start-up's "Clear_Admin_Warning_LockOut"
    ReportGraph,
    MultiChannel,
    Overlay,
    Locked,
};

// One setting of one control; an unset part is left as it is.
struct CommandSetting {
    QString control;
    std::optional<bool> enabled;
    std::optional<bool> visible;
    bool operator==(const CommandSetting&) const = default;
};

// What the states depend on besides the window names.
struct CommandFacts {
    int readerFamily = 0;           // Reader_Family of App_Config
    bool serialPortOpen = false;
    bool dataFromFile = false;      // Data_From_File of App_Config
    bool downloadSaved = false;     // Download_Saved of App_Config: the download on show is stored
    bool reportGraphFullView = true; // both axes of the report graph show their whole range
};

// The settings of a state, in the order they are made.
std::vector<CommandSetting> Command_State_Settings(CommandState state, const CommandFacts& facts);

// Why a command is off, for a user who points at it; an empty reason: none to tell.
struct CommandReason {
    QString control;
    QString reason;
    bool operator==(const CommandReason&) const = default;
};

// The reasons a state gives, in the interface language: the options, which a multi-channel or
// overlay graph on show keeps closed (the graph would not follow them). Every state gives each
// command that may carry a reason its own, so that none is left from an earlier state.
std::vector<CommandReason> Command_Off_Reasons(CommandState state);

// The settings that give every command the state of the windows open: the idle state's, then
// those of the state (nothing is left from an earlier one). The start-up unlock alone is laid
// over what is there.
std::vector<CommandSetting> Open_Windows_Settings(CommandState state, const CommandFacts& facts);

// What the routine needs of the main window; the main window implements it.
class CommandHost {
public:
    virtual ~CommandHost() = default;
    virtual bool isFormLoaded(const QString& name) const = 0;
    virtual bool serialPortOpen() const = 0;
    virtual bool reportGraphAtFullView() const = 0;
    // Closes a window through its own close handling (which may call Set_Main_Commands).
    virtual void unloadForm(const QString& name) = 0;
    virtual void maximiseForm(const QString& name) = 0;
    // Makes one setting; a control that does not exist is skipped.
    virtual void applyCommand(const CommandSetting& setting) = 0;
    // Tells why a command is off where the user points at it (nothing for an empty reason).
    virtual void setCommandReason(const CommandReason& reason) { (void)reason; }
    // A window that set the commands has opened: once it is gone, by whatever way (its own
    // close, a failed load, a deletion), the host calls Restore_Main_Commands.
    virtual void watchForm(const QString& name) { (void)name; }
};

// The host the program's calls go to (the main window installs itself); nullptr: calls do nothing.
void setCommandHost(CommandHost* host);
CommandHost* commandHost();

// The state a call leads to, or nothing. Unloads the report graph where the closing rules say so.
// The state is that of the windows open after the call (the closing one gone, the opening one
// there), whichever window made it.
std::optional<CommandState> Choose_Command_State(CommandHost& host, const QString& name, bool closing,
                                                 bool onlyIfLoaded);

// name: the window that opens or closes (exact, letter case included) or
// "Clear_Admin_Warning_LockOut"; closing: the window is closing; onlyIfLoaded: do nothing
// unless a window of that name is loaded.
void Set_Main_Commands(CommandHost& host, const QString& name, bool closing, bool onlyIfLoaded);
// The same on the installed host.
void Set_Main_Commands(const QString& name, bool closing, bool onlyIfLoaded);

// After a window has gone: when the commands were last set for a window that is no longer
// open (one that failed to load after locking them, or went without its closing steps), they
// are set for the windows still open (a locking window, else the report, multi-channel or
// overlay graph, else the idle state). Otherwise nothing changes.
void Restore_Main_Commands(CommandHost& host);

} // namespace kalvix
