#pragma once

#include <QString>
#include <QStringList>

// The folders beside a user's data files and what lies in them, as the words of a data file
// (data_file_words.h), the moves into folders (data_file_moves.h) and the routes that save, open
// or list a data file all find them. Nothing here changes a file.
namespace kalvix {

// True when path is a folder itself, not a link to one.
bool isRealFolder(const QString& path);

// The data files ("*.SDB", any case, hidden ones too) lying in folder, e.g. what interrupted
// saves left in a "Temp" folder; none when a link stands in the folder's place. Read in one pass without compiling a name pattern: most saves
// find the folder empty, and should learn that at once.
QStringList dataFilesIn(const QString& folder);

// The "Bad Files" folder of the logger folder that holds dataFile.
QString badFilesFolderOf(const QString& dataFile);

} // namespace kalvix
