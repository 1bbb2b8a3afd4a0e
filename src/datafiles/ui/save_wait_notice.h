#pragma once

class QWidget;

// What a user sees while a save waits for another save of the same logger file (in this
// program or another): a small window over the main window saying so, with a busy bar, until
// the file is free or the wait ends. Also puts the program's handling of foreign journals in
// place (see installForeignJournalHandling).
namespace kalvix {

void installDataFileSaveNotices(QWidget* mainWindow);

} // namespace kalvix
