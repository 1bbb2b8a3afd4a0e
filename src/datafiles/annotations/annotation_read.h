#pragma once

#include <QString>
#include <QtGlobal>

#include <span>

namespace kalvix::jet {
class Database;
}

// Reading a download's annotations (graph title, channel comments, horizontal lines) back from
// the multi-channel data file it is opened from. The counterpart of annotation_save.h.
namespace kalvix::annotations {

struct TypeGeneration {
    int loggerType = 0;
    int generation = 0;
};

// The passwords the comment reader tries, in order (37: every type and generation that ever
// wrote a Comment_Table). 18/4 shares the password of 18/1, so such a file counts as 18/1.
std::span<const TypeGeneration> commentReadCandidates();
// The current-generation passwords the line reader tries, in order (9).
std::span<const TypeGeneration> lineReadCandidates();

// The channels whose comments a file keeps, by the logger type and generation of the password
// that opened it: 18: 1 to 9; 19: 1 to 3, and 4 from generation 6; every other type: 1.
int commentChannelsOf(int openedType, int generation);

// The axes whose lines are read, by the opened logger type and the row's No_Axis_to_create
// (Null or 0 counts as 1, more than 7 as 7): 18: 1 to that number; 19: 1 to 3; others: 1.
int lineAxesOf(int openedType, qint64 noAxisToCreate);

// Read_Comment_Table: the download at Logger_Collection item t + 1 gets its title
// (App_Config.Graph_Title) and the comments of its channels from its Comment_Table row (serial
// number trimmed, issue time exact) in the file App_Config.Opened_File_Path; a matched row
// sets App_Config.Annotations_Changed. Titles and comments: the empty marker or Null reads as
// "", else trimmed. Position texts are copied as stored (the empty marker included). Any other
// Null, or a missing column, keeps the field's value. The channels follow the type and
// generation of the password that opened the file (App_Config.Opened_Logger_Type and
// File_Generation are set to them). Only a missing file is reported (exclamation).
// With db given, that open database (opened by the caller, whose type and generation are in
// App_Config) is read instead of opening the file again; it stays open.
void Read_Comment_Table(int t, jet::Database* db = nullptr);

// Read_HorzLine_Table: the lines of the download at item t + 1 from its Horizontal_Line_Table
// row, into its existing HorzLine_Info objects (an axis without one is skipped). The axes
// follow the opened type (lineAxesOf). Comments: blank or the empty marker read as "", else
// trimmed. A Null or missing column keeps the field's value. Only a missing file is reported.
// db as above.
void Read_HorzLine_Table(int t, jet::Database* db = nullptr);

// Get_dB_Graph_Title: the trimmed title of the Comment_Table row whose first column (the issue
// time) equals issued and whose second (the serial number) equals serialNo exactly (case and
// spaces count). "" when there is none, the row holds the empty marker, or the table cannot be
// read. db stays open.
QString Get_dB_Graph_Title(jet::Database& db, double issued, const QString& serialNo);

} // namespace kalvix::annotations
