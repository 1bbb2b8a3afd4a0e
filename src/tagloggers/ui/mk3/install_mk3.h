#pragma once

namespace kalvix {
class MainWindow;
namespace serial {
class ReaderControl;
}
} // namespace kalvix

namespace kalvix::mk3 {

// Joins the Mk3 tags to the program: the serial read's probe and its port hand-over, the
// read and issue windows' Mk3 branches, the life window and the Mk3 issue dialog, the tag's
// events on the status bar and the read window, the reader's line, the driver's version text.
void installMk3Tags(MainWindow& window, serial::ReaderControl& reader);

} // namespace kalvix::mk3
