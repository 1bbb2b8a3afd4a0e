#pragma once

class QWidget;

// What a user sees while a save waits for another save of the same logger file (in this
// program or another): a small window over the main window saying so, with a busy bar, until
// the file is free or the wait ends (an open that finds a journal beside the file waits the
// same way). Also puts the program's handling of journals in place (see installJournalHandling).
namespace kalvix {

void installDataFileSaveNotices(QWidget* mainWindow);

} // namespace kalvix
