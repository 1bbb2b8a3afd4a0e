#pragma once

#include "datafiles/annotations/annotation_read.h"

#include <QString>
#include <QtGlobal>

#include <span>

namespace kalvix::jet {
class Database;
}

// Writing a download's annotations (graph title, channel comments, horizontal lines) back into
// the multi-channel data file it came from, without rewriting its readings. The download is
// item 1 of Logger_Collection; the file is App_Config.Opened_File_Path. Every save goes through
// the one safe update of the data files (one durable transaction on the file, verified before
// its commit; a compacted copy when the file is due for compaction), so a failure or a crash at
// any point leaves the data file whole: either as it was or with the new annotations. The
// download's rows are found through the tables' indexes, so a save costs the same whatever the
// number of downloads in the file.
//
// Reading the annotations back: annotation_read.h (called by the open of a download) and
// Max_Yaxis_Index (datafiles/model/logger_collection.h).
namespace kalvix::annotations {

// The generations whose passwords the comment save tries, in order, for a logger type:
// 11, 12, 13, 22: 4, 5, 6; 18: 2, 3; 19: 2, 5, 6, 7; 20, 21: 4, 5; 23: 6; none for others.
std::span<const int> commentGenerations(int loggerType);

// The one generation the line save uses: 11, 12, 13, 22, 23: 6; 18: 3; 19: 7; 20, 21: 5;
// 0 (none) for others.
int lineGeneration(int loggerType);

// The working copy of an annotation save: the data file's folder, "Temp", its own name.
QString annotationWorkingCopyPath(const QString& dataFile);

// Find_Matching_Comment_Record: -1 when the file opens read-only with one of the comment
// passwords of the type and its Comment_Table holds the current download's row (serial number
// trimmed, issue time exact); 0 otherwise. The file is made writable; Database_Busy is clear on
// return. When the type's last password fails, the engine's error is shown (exclamation).
qint16 Find_Matching_Comment_Record(const QString& path, qint32 loggerType);

// Find_Matching_HorzLine_Record: as above for Horizontal_Line_Table, with the type's one line
// password and no message when it does not open.
qint16 Find_Matching_HorzLine_Record(const QString& path, qint32 loggerType);

// Save_Comments_Only: writes the graph title (App_Config.Graph_Title, trimmed) and the
// comments of the written channels (type 18: 1 to 9; 19: 1 to 3, and 4 in files of generation
// 6 or 7; others: 1) into the download's Comment_Table row. Empty texts are stored as the
// empty marker; a position text shorter than 3 characters too. A channel whose comment is
// empty gets that comment's index 0 and position text "" in the data set. -1 when the data
// file was replaced by the updated copy; 0 otherwise, with the data file as it was.
qint16 Save_Comments_Only();

// Save_Horizontal_Lines_Only: writes the line settings of the written axes (type 18: 1 to the
// number of HorzLine_Info objects, at most 7; 19: 1 to 3; others: 1) into the download's
// Horizontal_Line_Table row, with the type's current password. No_Axis_to_create is kept.
// -1 when the data file was replaced by the updated copy; 0 otherwise, with the data file as
// it was. The data set is not changed.
qint16 Save_Horizontal_Lines_Only();

// The graph window's save of changed annotations: the comment row and, when the download's
// file keeps lines (dB_Supports_Horizontal_Lines), the line row, in ONE safe update, so the
// file gets both or neither. -1 only when everything was saved; otherwise 0, the data file as
// it was, and the user told what could not be saved. The caller reports "saved" only on -1.
qint16 Save_Annotations_Only();

// What the graph window's save-changes command did with a download's annotations.
enum class AnnotationSaveOutcome {
    NotFromFile,      // the download did not come from a data file: the ordinary save applies
    NothingChanged,   // no annotation-only save is offered (App_Config.Annotations_Changed clear)
    Saved,            // comments and, where the file keeps them, lines were saved
    Failed,           // nothing was saved; the data file is as it was
};

// The save-changes command of the graph window for a download opened from a data file (after
// the window has stored its comment positions into the data set): Save_Annotations_Only, then
// [GRAPH_COMMENTS] SAVE_COMPLETE in a box that closes itself after a second, only when
// everything was saved; "Save error" (exclamation) otherwise.
AnnotationSaveOutcome Save_Changed_Annotations();

} // namespace kalvix::annotations
