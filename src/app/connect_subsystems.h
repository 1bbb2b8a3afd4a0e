#pragma once

// How the program is put together: the subsystems behind the shell's hooks, the menu items
// each one carries out, and the main window as the command host. main() builds the window,
// the reader control and the serial link and calls connectSubsystems(); the tests call the
// same function, so what they drive is what a user gets.
namespace kalvix {

class MainWindow;

namespace serial {
class ReaderControl;
class TagLink;
} // namespace serial

// The three objects must outlive every later use of the connections (main() keeps them until
// the event loop has ended); they may be destroyed in any order.
void connectSubsystems(MainWindow& window, serial::ReaderControl& reader, serial::TagLink& link);

// The Read command's first steps: closes the report graph, the Open Record window and the
// About window through their own close handling (an unsaved download is offered for saving).
// False when one of them stayed open.
bool closeWindowsBeforeRead(MainWindow& window);

} // namespace kalvix
