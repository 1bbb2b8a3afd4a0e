#pragma once

#include "platform/jet/jet_types.h"

#include <QString>

#include <optional>

#include <sys/stat.h>

// The layout of the multi-channel data files: one file per logger, three tables, one layout
// per logger family, and the creation of a new, empty file.
namespace kalvix::multichannel {

// The locale text every multi-channel file is created with.
inline const QString kMultiLocaleText = QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0");

inline const QString kLoggerTable = QStringLiteral("Logger_Table");
inline const QString kCommentTable = QStringLiteral("Comment_Table");
inline const QString kHorizontalLineTable = QStringLiteral("Horizontal_Line_Table");

struct MultiLayout {
    jet::TableDef loggerTable;
    jet::TableDef commentTable;
    jet::TableDef horizontalLineTable;
};

// The layout of a logger type's files: types 11, 12, 13, 22, 23 (button), 19 (humidity
// button), 20, 21 (Mk3 tag) and 18 (network). nullopt for every other type.
std::optional<MultiLayout> multiLayout(int loggerType);

// Number of channels with comment columns and of Y axes with line columns, by type.
int commentChannelCount(int loggerType);
int lineAxisCount(int loggerType);

// The column of channel n (1 to 9) named suffix ("CH3_Min").
QString channelColumn(int n, const char* suffix);
// File-name prefix of the family: "V6_", "V7_", "V5_" or "V3_"; empty for other types.
QString familyPrefix(int loggerType);
// The generation new files of the type get (6, 7, 5 or 3); 0 for other types.
int currentGeneration(int loggerType);

// Creates the file at path with the tables of the logger type, encrypted with the type's
// current file password, and closes it again. True when the file exists with its three tables.
// Never replaces a file: a path that holds one gives false and leaves it untouched. Any
// failure removes what this call created. Database_Busy is held meanwhile. On success the
// current data set (item 1 of Logger_Collection, when there is one) is marked as having a
// horizontal-line table. A failure is shown in the program's words (what stood in the way, or
// that the file could not be made and why).
bool Create_Multi_dB(const QString& path, qint32 loggerType);
// The same without a box: error says why the file was not made (none for a type without a file);
// made, where given, receives the identity of the file made.
bool createMultiFile(const QString& path, qint32 loggerType, jet::Error& error, struct stat* made = nullptr);

} // namespace kalvix::multichannel
