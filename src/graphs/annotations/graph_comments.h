#pragma once

#include "datafiles/model/logger_collection.h"

#include <QColor>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// The comments (two per channel) and horizontal lines (A and B per Y axis) of the download on
// the multi-channel graph, without the windows: what the dialogs change in the data set and
// what the plot is given to draw. Comments and lines are kept in the data set (item 1 of
// Logger_Collection); the plot only shows them.
namespace kalvix::graphs {
class NewGraphDocument;
}

namespace kalvix::graphs::annotations {

// ---- the stored place of a dragged comment text ("H<x>|<y>|", Y in degrees C)

// The place as stored: numbers written in the C locale so every reader gets them back.
QString composePositionPrefix(double x, double yDegC);
struct PositionPrefix {
    double x = 0;
    double y = 0;
};
// The place of a stored prefix; nullopt when it holds none. Files written in a locale with a
// decimal comma are read too.
std::optional<PositionPrefix> parsePositionPrefix(const QString& prefix);
// The prefix with its value field (the one before the closing bar) converted C -> F or F -> C;
// unchanged when that field is not a number or the text is empty.
QString Position_Text_To_DegF(const QString& text);
QString Position_Text_To_DegC(const QString& text);

// ---- comments

// Whether a channel's values are temperatures (stored in C, shown in the current scale).
bool holdsTemperature(const Graph_Information& g);

// Update_Comments: every comment of a channel not hidden into the plot's annotations (slot 1
// of channel n is annotation 2n-2, slot 2 is 2n-1); an unplaced comment gets the middle point
// of its trace, stored back.
void Update_Comments(NewGraphDocument& doc);

// The position sweep: the current place of every drawn comment (pointer and, when dragged,
// its text) back into its slot. Temperatures are stored in C.
void keepCommentPositions(NewGraphDocument& doc);

// Channels offered by the add dialog: shown on the graph, fewer than two comments.
std::vector<int> channelsWithFreeSlot(const DataSet& ds);
// Fills the first free slot of the channel (text trimmed, unplaced); false when both are used.
bool addComment(DataSet& ds, int channel, const QString& text, bool showPosition);

struct CommentRow {
    int id = 0;              // the comment's index (2n-1 or 2n)
    int channel = 0;
    int slot = 1;
    QString comment;
    double x = 0;            // day value
    double value = 0;        // in the shown unit, rounded by input type
    bool show = false;
};
// Fill_Comment_List: one row per drawn comment (hidden channels too).
std::vector<CommentRow> commentRows(const DataSet& ds, int temperatureScale);
// Edit Selected for one row: text as typed, the point (value in the shown unit), the flag; the
// text goes back beside its pointer.
void editComment(DataSet& ds, int id, const QString& text, double x, double shownValue, bool show,
                 int temperatureScale);
void deleteComment(DataSet& ds, int id);
// Clear All Comments: texts, places and indexes; flags and stored text places stay.
void clearAllComments(DataSet& ds);

// ---- horizontal lines

struct LineRef {
    int record = 1;          // the axis record, from 1
    bool b = false;          // line B, else A
};
// The axis records with room for a line.
std::vector<int> axesWithFreeLine(const DataSet& ds);
// Adds a line on record k (1 when 0, the last when beyond): value in the shown unit. False
// when A and B are both used.
bool addHorizontalLine(DataSet& ds, int record, float shownValue, const QString& comment, qint32 colour,
                       bool showValue, int temperatureScale);
void editHorizontalLine(DataSet& ds, LineRef line, float shownValue, const QString& comment, qint32 colour,
                        bool showValue, int temperatureScale);
void deleteHorizontalLine(DataSet& ds, LineRef line);
// Clear All Horizontal Lines: colours stay.
void clearHorizontalLines(DataSet& ds);

struct LineRow {
    int id = 0;              // 2k-1 for A, 2k for B
    LineRef line;
    QString axisText;        // "<axis title> [<AXIS> k]"
    double value = 0;        // in the shown unit
    QString comment;
    bool showValue = false;
    qint32 colour = 0;
};
// Fill_HorzLine_List. axisTitle: the title of a Y axis (from 1).
std::vector<LineRow> lineRows(const DataSet& ds, int temperatureScale, const QString& axisWord,
                              const std::function<QString(int axis)>& axisTitle);
// The record number in a row's axis text ("... [Axis 2]"); nullopt when it carries none.
std::optional<int> recordOfAxisText(const QString& text, const QString& axisWord);

// Update_Horizontal_Lines: the shown lines into the plot (line A of record k is plot line 2k-2).
void Update_Horizontal_Lines(NewGraphDocument& doc);

// The colour of a new line (settings HorzLine/Color), 198 when missing or not a number.
qint32 lineColourSetting();
void setLineColourSetting(qint32 colour);

// Colours as the data file keeps them (0x00BBGGRR).
QColor colourOf(qint32 bgr);
qint32 bgrOf(const QColor& c);

} // namespace kalvix::graphs::annotations
