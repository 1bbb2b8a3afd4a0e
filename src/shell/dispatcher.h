#pragma once

#include "shell/command_states.h"
#include "shell/dispatcher_hooks.h"

#include <QString>

#include <functional>

// The one entry behind the main window's toolbar and the menu items that duplicate its
// buttons. The action code is the toolbar button's position:
//   1 open a data file, 2 save the download on show, 3 read a logger, 4 issue a logger,
//   5 network device list, 6 print (graph or table), 7 unzoom, 8 options.
// Button 9 closes the program and never comes here. The work itself is done by the
// subsystems through ShellHooks (dispatcher_hooks.h).
namespace kalvix {

// The print choice pop-up of the main window.
class PrintChoicePopup {
public:
    virtual ~PrintChoicePopup() = default;
    // Gives the three items their captions and visibility and shows the pop-up at the mouse
    // until the user chooses or dismisses it; its items set the print choice of App_Config.
    virtual void openPrintChoice(const QString& graphText, const QString& wholeTableText,
                                 const QString& selectedTableText, bool showWholeTable, bool showSelectedTable) = 0;
};

// The window the dispatcher works on (the main window registers itself).
struct MainActionContext {
    CommandHost* host = nullptr;
    PrintChoicePopup* printPopup = nullptr;
};
void setMainActionContext(const MainActionContext& context);
MainActionContext mainActionContext();

// Runs an action; a code outside 1..8 is logged and ignored. Running out of memory shows the
// "Out of Memory" message, closes the serial port and ends the program at once (through
// setProgramTerminator); any other failure of a subsystem is shown and the program goes on.
void Do_Main_Action(int action);

// How the program ends at once (default: std::exit with code 1). Tests replace it.
void setProgramTerminator(std::function<void(int exitCode)> terminator);

// The text shown when a command's subsystem is not part of this build.
QString Not_Available_Text();
// Read or Issue with the 1-Wire reader while the button loggers are not part of this build:
// what the user can do instead (the language file's text, English when it has none).
QString One_Wire_Not_Available_Text();

} // namespace kalvix
