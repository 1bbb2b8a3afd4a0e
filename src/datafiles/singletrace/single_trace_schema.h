#pragma once

#include "datafiles/singletrace/record_checksum.h"
#include "platform/jet/jet_types.h"

#include <QString>

#include <functional>
#include <optional>
#include <span>

// The layout of the single-trace data file of the serial loggers: table Logger_Table, one row
// per download, unique index "Main Index" on the start time. Generation 2 is written;
// generation 1 is only read.
namespace kalvix::singletrace {

inline const QString kTableName = QStringLiteral("Logger_Table");
inline const QString kIndexName = QStringLiteral("Main Index");
inline const QString kLocaleText = QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0");

// The logger type that stands for a type's group of files (and selects the group's columns):
// 1, 2 -> 2; 3, 4 -> 3; 5, 6 -> 6; 7, 8 -> 7; 9, 10 -> 9; 14, 15 -> 14; 16, 17 -> 16; every
// other type -> 2.
int Single_Trace_Family(int loggerType);

// The T/G entry of the password table for a type's files of a generation; nullopt for a
// generation the type's files do not have. Generation 2 covers 11, 12 and 13 with their own
// entries (their files are multi-channel ones of that layout).
std::optional<std::pair<int, int>> Single_Trace_Password_Entry(int loggerType, int generation);

// The password candidates of the opener, in the order they are tried.
struct OpenCandidate {
    int generation;
    int family;   // also the T of the T/G entry
};
std::span<const OpenCandidate> Single_Trace_Open_Candidates();

// How a column takes part in the record checksum.
enum class ChecksumForm {
    None,            // not part of the sum (RecordSet_Checksum itself)
    Text,            // the stored text
    Number,          // the decimal text of the stored number
    NumberWithPoint, // the same with its first comma made a point
    Seconds,         // the day value times 86400 as a number
    First,           // the first character of the decimal text
    Boolean,         // "True" / "False"
    DateText,        // Invariant_Date_Text of the stored day value
};

struct Column {
    QString name;
    jet::FieldType type = jet::FieldType::Memo;
    int size = 0;
    ChecksumForm form = ChecksumForm::None;
};

// The columns of a family's table in creation order (generation 1 or 2).
QList<Column> Single_Trace_Columns(int family, int generation);
jet::TableDef Single_Trace_Table_Def(int family, int generation);
// Name of the start-time column of a generation.
QString Start_Column(int generation);
QString End_Column(int generation);

// The record checksum of a row, from a reader of its stored values by column name.
// With skipLongTexts every text longer than 32767 characters adds nothing, except
// Manifest_Text and Memory_Useage, which always count.
qint32 Single_Trace_Record_Checksum(const QList<Column>& columns, const std::function<jet::Value(const QString&)>& value,
                                    bool skipLongTexts);

} // namespace kalvix::singletrace
