#pragma once

#include "platform/file_dialogs.h"

#include <QString>

#include <optional>

// A file name chosen in a save dialog for the program to write: checked before anything is
// written, and the dialog shown again while the name cannot be written.
namespace kalvix {

// What keeps a file from being written under path, in the user's words (the language file's
// [MESSAGES] texts), or an empty text when nothing does: its folder is not there (a "/" typed
// in a name makes one), it names a folder, or the file or its folder may not be written.
QString saveFileNameProblem(const QString& path);

// One entry of a save dialog's file types: the type's name in the interface language
// ([EXPORT_FILE] key; the English where the language file lacks it) and its patterns,
// "Comma Separated Values (*.csv)".
QString fileTypeFilter(const char* key, const char* english, const QString& patterns);

// The save dialog until a name that can be written is chosen, or Cancel (nullopt). A name
// that cannot be written is refused with its problem in a warning box, and the dialog opens
// again on that name.
std::optional<QString> chooseSaveFile(SaveFileRequest request);

// "The file was written to:" and the path, in an information box.
void showFileWritten(const QString& path);
// "The file could not be written:", the path and the system's reason, in a warning box.
void showFileNotWritten(const QString& path, const QString& reason);

} // namespace kalvix
