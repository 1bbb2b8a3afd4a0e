#pragma once

// Joins the button loggers to the issue dialog: its refresh reads the button on the adapter
// and fills the dialog with the button's settings; its Issue issues the button.
namespace kalvix::button {

void installButtonIssueFront();

} // namespace kalvix::button
