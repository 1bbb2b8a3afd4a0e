/*
 * Moves comments and horizontal lines between the records of a DataSet and the plot that draws
 * them. The add, edit, delete and clear functions change the records only; Update_Comments and
 * Update_Horizontal_Lines then rebuild the plot's entries from them, and keepCommentPositions
 * copies the plot's comment positions back. Records hold temperatures in Celsius, while the plot
 * and the row lists use the shown scale, where 1 means Fahrenheit. Comments are tied to their
 * annotations by the index that Update_Comments stores, so it has to run before
 * keepCommentPositions or commentRows can find a new comment.
 */
#include "graphs/annotations/graph_comments.h"

#include "datafiles/model/logger_collection.h"
#include "graphs/graph_axes.h"
#include "graphs/new_graph_document.h"
#include "shell/config.h"
#include "shell/helpers/date_texts.h"
#include "shell/helpers/manifest_texts.h"
#include "shell/helpers/number_texts.h"
#include "shell/helpers/rounding.h"
#include "shell/helpers/temperature.h"

#include <QLocale>

#include <cmath>

namespace kalvix::graphs::annotations {

namespace {

constexpr int kSweepLast = 20;
// In the red-lowest byte order of colourOf, 198 is red 198 with no green or blue.
constexpr qint32 kFreedLineColour = 198;

// Gives no value for text that is no number. "21,5" reads as 21.5, but text with two commas, or
// with a comma and a point, is refused, as its commas could be group separators.
std::optional<double> parseNumber(QString t)
{
    t = t.trimmed();
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    if (ok)
        return v;
    // Written before the numbers were fixed to the C locale: a decimal comma.
    if (t.count(QLatin1Char(',')) == 1 && !t.contains(QLatin1Char('.'))) {
        const double w = QLocale::c().toDouble(QString(t).replace(QLatin1Char(','), QLatin1Char('.')), &ok);
        if (ok)
            return w;
    }
    return std::nullopt;
}

// Nine significant digits are enough to bring a float back unchanged.
QString numberText(double v) { return QLocale::c().toString(v, 'g', 9); }

// A value on the graph as the interface writes numbers (its decimal character), with the
// decimals it has.
QString shownValueText(double v) { return singleValueText(v, 6, shownNumberLocale()); }

// Converts the last field of a text whose final character is taken to be the closing bar. The
// search for the bar before it starts at size - 2 to step over that closing one: "H45000.5|20|"
// turned to Fahrenheit becomes "H45000.5|68|". Without an inner bar the field starts at 0, and a
// field that is no number leaves the text as it was.
QString convertValueField(const QString& t, float (*convert)(float))
{
    if (t.size() < 2)
        return t;
    const qsizetype a = t.lastIndexOf(QLatin1Char('|'), t.size() - 2);
    const qsizetype start = a < 0 ? 0 : a + 1;
    const auto v = parseNumber(t.mid(start, t.size() - 1 - start));
    if (!v)
        return t;
    return t.left(start) + numberText(double(convert(float(*v)))) + QLatin1Char('|');
}

// Pointers into one Graph_Information, so that both comment slots can be handled by the same code.
// It owns nothing and must not outlive the record it was made from.
struct Slot {
    QString* text;
    double* x;
    float* y;
    Byte* index;
    bool* show;
    QString* prefix;
};

// Slot 1 is the first comment; another number gives the second.
Slot slotOf(Graph_Information& g, int slot)
{
    if (slot == 1)
        return {&g.Comment1, &g.Comment1PositionX, &g.Comment1PositionY_DegC, &g.Comment1index,
                &g.Comment1showPosition, &g.Comment1LegendPositionXY_DegC};
    return {&g.Comment2, &g.Comment2PositionX, &g.Comment2PositionY_DegC, &g.Comment2index, &g.Comment2showPosition,
            &g.Comment2LegendPositionXY_DegC};
}

// Runs f on both comment slots of every channel.
template <typename F> void forEachCommentSlot(DataSet& ds, F f)
{
    auto& info = graphInfo(ds);
    for (int n = 1; n <= info.count(); ++n) {
        Graph_Information& g = info.item(n);
        for (int s = 1; s <= 2; ++s)
            f(g, slotOf(g, s));
    }
}

bool blank(const QString& s) { return s.trimmed().isEmpty(); }

// True when a stored value must be converted for showing: the scale is Fahrenheit and the channel
// holds a temperature. Other channels keep their own unit in both places.
bool inF(const Graph_Information& g, int scale) { return scale == 1 && holdsTemperature(g); }

// The same idea as Slot, for line A or B of one Horizontal_Lines record.
struct LineSlot {
    bool* shown;
    float* value;
    QString* comment;
    bool* showValue;
    qint32* colour;
};

LineSlot lineOf(Horizontal_Lines& h, bool b)
{
    if (!b)
        return {&h.Horizontal_Line_A_Show_On_Graph, &h.Horizontal_Line_A_Value, &h.Horizontal_Line_A_Comment,
                &h.Horizontal_Line_A_Show_Values_In_Comment, &h.Horizontal_Line_A_Color};
    return {&h.Horizontal_Line_B_Show_On_Graph, &h.Horizontal_Line_B_Value, &h.Horizontal_Line_B_Comment,
            &h.Horizontal_Line_B_Show_Values_In_Comment, &h.Horizontal_Line_B_Color};
}

// The value to store for one typed in the shown scale. 100 in Fahrenheit is stored as 37.78;
// lineRows turns that into 100.004 and rounds it to 100 again, so the two roundings keep what the
// user typed.
float storedLineValue(const Horizontal_Lines& h, float shown, int scale)
{
    if (scale == 1 && h.GraphScale == kScaleTemperature)
        return float(roundHalfEven(double(Fahrenheit_To_Celsius(shown)), 2));
    return shown;
}

} // namespace

// Builds "H45000.50000000|20|" from 45000.5 and 20. Eight decimals of a day are less than a
// millisecond, so the time survives being stored as text.
QString composePositionPrefix(double x, double yDegC)
{
    const QLocale c = QLocale::c();
    return QLatin1Char('H') + c.toString(x, 'f', 8) + QLatin1Char('|') + numberText(yDegC) + QLatin1Char('|');
}

// Reads x between the first H and the next bar, and y between the last two bars, passing over
// fields in between: "H1|2|3|" gives 1 and 3. A text with a single bar, or with a field that is no
// number, gives nothing.
std::optional<PositionPrefix> parsePositionPrefix(const QString& prefix)
{
    const qsizetype lastBar = prefix.lastIndexOf(QLatin1Char('|'));
    const qsizetype h = prefix.indexOf(QLatin1Char('H'));
    if (lastBar < 0 || h < 0 || h > lastBar)
        return std::nullopt;
    const qsizetype xEnd = prefix.indexOf(QLatin1Char('|'), h + 1);
    const qsizetype yStart = prefix.lastIndexOf(QLatin1Char('|'), lastBar - 1);
    if (yStart < 0)
        return std::nullopt;
    const auto x = parseNumber(prefix.mid(h + 1, xEnd - h - 1));
    const auto y = parseNumber(prefix.mid(yStart + 1, lastBar - yStart - 1));
    if (!x || !y)
        return std::nullopt;
    return PositionPrefix{*x, *y};
}

QString Position_Text_To_DegF(const QString& text) { return convertValueField(text, &Celsius_To_Fahrenheit); }
QString Position_Text_To_DegC(const QString& text) { return convertValueField(text, &Fahrenheit_To_Celsius); }

bool holdsTemperature(const Graph_Information& g) { return Is_Temperature_Type(g.InputType, g.lin); }

void Update_Comments(NewGraphDocument& doc)
{
    chart::PlotModel& plot = doc.plot();
    // Emptied first, even when there is no data set, so that annotations of deleted or hidden
    // comments do not stay on the plot.
    for (int j = 0; j <= 30; ++j)
        plot.annotation(j) = chart::Annotation();
    DataSet* ds = doc.dataSet();
    if (!ds)
        return;
    const int scale = doc.environment().temperatureScale;
    auto& info = graphInfo(*ds);
    bool any = false;
    for (int n = 1; n <= info.count(); ++n) {
        Graph_Information& g = info.item(n);
        const int subset = doc.subsetOfChannel(n);
        for (int s = 1; s <= 2; ++s) {
            Slot c = slotOf(g, s);
            if (g.HIDE || blank(*c.text) || subset < 0)
                continue;
            // Two annotations for each channel, from 0: channel 1 takes 0 and 1, channel 3 takes 4
            // and 5. keepCommentPositions relies on this number through the stored index.
            const int j = 2 * n - 3 + s;
            chart::Annotation& an = plot.annotation(j);
            const bool f = inF(g, scale);
            // A comment counts as unplaced only when both coordinates hold the marker value.
            const bool placed = !(*c.x == kUnplacedComment && double(*c.y) == kUnplacedComment);
            if (!placed) {
                const int points = plot.pointsPerSubset();
                if (points <= 0)
                    continue;
                // The middle point of the channel's data. nearbyint rounds halves to even by
                // default, so 5 points give index 2 and 7 give index 4; the minimum keeps the
                // index within the data.
                const int m = std::min(points - 1, int(std::nearbyint(points / 2.0)));
                an.x = plot.x(subset, m);
                an.y = double(plot.y(subset, m));
            } else {
                an.x = *c.x;
                an.y = f ? double(Celsius_To_Fahrenheit(*c.y)) : double(*c.y);
            }
            an.kind = chart::AnnotationKind::Pointer;
            // As every window shows a record's texts: a control character a file holds is a blank.
            an.text = showableText(*c.text).trimmed();
            if (*c.show) {
                const QDateTime at = chart::dayValueToDateTime(an.x);
                an.text += QStringLiteral(", ") + Local_Date_Text(an.x, false) + QLatin1Char(' ')
                           + at.time().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(", ")
                           + shownValueText(double(Round_By_Input_Type(g.InputType, float(an.y), g.lin)));
            }
            // The text's own position is used only for a placed comment. An unplaced one has just
            // been given a new point, so a prefix left from earlier no longer belongs to it.
            if (placed && c.prefix->size() > 3) {
                if (const auto p = parsePositionPrefix(*c.prefix)) {
                    an.textX = p->x;
                    an.textY = f ? double(Celsius_To_Fahrenheit(float(p->y))) : p->y;
                }
            }
            // Axes count from 1 in the record and from 0 on the plot; a record with 0 also goes to
            // the first axis.
            an.axis = std::max(0, int(g.YaxisIndex) - 1);
            an.colour = plot.subsetColour(subset);
            *c.index = Byte(j + 1);
            // The point chosen is stored in the record's unit, so the next call finds the comment
            // placed and does not move it to the middle again.
            if (!placed) {
                *c.x = an.x;
                *c.y = f ? Fahrenheit_To_Celsius(float(an.y)) : float(an.y);
                c.prefix->clear();
            }
            any = true;
        }
    }
    // Turns the annotations on when there is one to show, but never turns them off.
    plot.annotationsShown = any || plot.annotationsShown;
}

// The way back from Update_Comments: takes the positions the plot now holds into the records,
// converting Fahrenheit to Celsius where needed.
void keepCommentPositions(NewGraphDocument& doc)
{
    DataSet* ds = doc.dataSet();
    if (!ds)
        return;
    const int scale = doc.environment().temperatureScale;
    auto& info = graphInfo(*ds);
    for (int j = 0; j <= kSweepLast; ++j) {
        const chart::Annotation& an = doc.plot().annotation(j);
        if (an.kind == chart::AnnotationKind::None)
            continue;
        bool done = false;
        for (int n = 1; n <= info.count() && !done; ++n) {
            Graph_Information& g = info.item(n);
            for (int s = 1; s <= 2 && !done; ++s) {
                Slot c = slotOf(g, s);
                // The stored index is one more than the annotation's number, because 0 stands for
                // a slot without an annotation.
                if (blank(*c.text) || int(*c.index) - 1 != j)
                    continue;
                const bool f = inF(g, scale);
                *c.x = an.x;
                *c.y = f ? Fahrenheit_To_Celsius(float(an.y)) : float(an.y);
                // A text position needs both coordinates. Without them the prefix is emptied, so
                // the next Update_Comments sets no position for the text.
                if (an.textX && an.textY)
                    *c.prefix = composePositionPrefix(
                        *an.textX, f ? double(Fahrenheit_To_Celsius(float(*an.textY))) : *an.textY);
                else
                    c.prefix->clear();
                done = true;
            }
        }
    }
}

std::vector<int> channelsWithFreeSlot(const DataSet& ds)
{
    std::vector<int> out;
    const auto& info = graphInfo(ds);
    for (int n = 1; n <= info.count(); ++n) {
        const Graph_Information& g = info.item(n);
        // Channels not shown are left out, as is a channel whose two comments are both in use. A
        // comment of blanks counts as free.
        if (g.ShowOnGraph && (blank(g.Comment1) || blank(g.Comment2)))
            out.push_back(n);
    }
    return out;
}

bool addComment(DataSet& ds, int channel, const QString& text, bool showPosition)
{
    // Takes the first free slot of the channel and returns false when there is no such channel or
    // both slots are taken. The comment is left unplaced, and Update_Comments gives it its point
    // and its index.
    Graph_Information* g = graphInfo(ds).find(channelKey(channel));
    if (!g)
        return false;
    for (int s = 1; s <= 2; ++s) {
        Slot c = slotOf(*g, s);
        if (!blank(*c.text))
            continue;
        *c.text = text.trimmed();
        *c.x = kUnplacedComment;
        *c.y = float(kUnplacedComment);
        c.prefix->clear();
        *c.show = showPosition;
        return true;
    }
    return false;
}

std::vector<CommentRow> commentRows(const DataSet& ds, int temperatureScale)
{
    std::vector<CommentRow> rows;
    const auto& info = graphInfo(ds);
    for (int n = 1; n <= info.count(); ++n) {
        // A copy, because slotOf needs a record it could change; the pointers in the slot lead
        // into this copy and are only read.
        Graph_Information g = info.item(n);
        for (int s = 1; s <= 2; ++s) {
            Slot c = slotOf(g, s);
            // Index 0 means Update_Comments has not drawn this comment yet, so there is no id to
            // edit or delete it by.
            if (*c.index == 0 || blank(*c.text))
                continue;
            const float v = inF(g, temperatureScale) ? Celsius_To_Fahrenheit(*c.y) : *c.y;
            rows.push_back({int(*c.index), n, s, c.text->trimmed(), *c.x,
                            double(Round_By_Input_Type(g.InputType, v, g.lin)), *c.show});
        }
    }
    return rows;
}

// The id is the one commentRows gave, from 1 up; 0 must not be passed, as slots without an
// annotation share it. shownValue is in the shown scale and is turned back to the record's unit
// here.
void editComment(DataSet& ds, int id, const QString& text, double x, double shownValue, bool show,
                 int temperatureScale)
{
    forEachCommentSlot(ds, [&](const Graph_Information& g, Slot c) {
        if (int(*c.index) != id)
            return;
        *c.text = text;
        *c.x = x;
        *c.y = inF(g, temperatureScale) ? Fahrenheit_To_Celsius(float(shownValue)) : float(shownValue);
        *c.show = show;
        // The old text position belonged to the point before the edit.
        c.prefix->clear();
    });
}

void deleteComment(DataSet& ds, int id)
{
    forEachCommentSlot(ds, [id](const Graph_Information&, Slot c) {
        if (int(*c.index) != id)
            return;
        *c.index = 0;
        // With the text empty the slot is free for addComment again.
        c.text->clear();
        *c.x = kUnplacedComment;
        *c.y = float(kUnplacedComment);
        c.prefix->clear();
    });
}

void clearAllComments(DataSet& ds)
{
    // The position prefix may stay: addComment empties it before the slot is used again, and
    // Update_Comments reads it for placed comments only.
    forEachCommentSlot(ds, [](const Graph_Information&, Slot c) {
        c.text->clear();
        *c.x = kUnplacedComment;
        *c.y = float(kUnplacedComment);
        *c.index = 0;
    });
}

// ---- lines

std::vector<int> axesWithFreeLine(const DataSet& ds)
{
    std::vector<int> out;
    const auto& lines = horzLineInfo(ds);
    for (int k = 1; k <= lines.count(); ++k) {
        const Horizontal_Lines& h = lines.item(k);
        // An axis is offered as long as line A or line B is not in use.
        if (!(h.Horizontal_Line_A_Show_On_Graph && h.Horizontal_Line_B_Show_On_Graph))
            out.push_back(k);
    }
    return out;
}

// Puts the line into A if that is free, otherwise into B. With both in use it returns false and
// does not try another axis.
bool addHorizontalLine(DataSet& ds, int record, float shownValue, const QString& comment, qint32 colour,
                       bool showValue, int temperatureScale)
{
    auto& lines = horzLineInfo(ds);
    if (lines.count() == 0)
        return false;
    if (record <= 0)
        record = 1;
    // A record beyond the last one is brought back to the last, as one below 1 was to the first:
    // with 4 records, 9 becomes 4.
    record = std::min(record, lines.count());
    Horizontal_Lines& h = lines.item(record);
    for (bool b : {false, true}) {
        LineSlot l = lineOf(h, b);
        if (*l.shown)
            continue;
        *l.shown = true;
        *l.value = storedLineValue(h, shownValue, temperatureScale);
        *l.colour = colour;
        *l.comment = comment.trimmed();
        *l.showValue = showValue;
        return true;
    }
    return false;
}

void editHorizontalLine(DataSet& ds, LineRef line, float shownValue, const QString& comment, qint32 colour,
                        bool showValue, int temperatureScale)
{
    auto& lines = horzLineInfo(ds);
    // Records count from 1. A reference outside the present ones is ignored, as in
    // deleteHorizontalLine.
    if (line.record < 1 || line.record > lines.count())
        return;
    Horizontal_Lines& h = lines.item(line.record);
    LineSlot l = lineOf(h, line.b);
    *l.value = storedLineValue(h, shownValue, temperatureScale);
    *l.comment = comment;
    *l.showValue = showValue;
    *l.colour = colour;
}

void deleteHorizontalLine(DataSet& ds, LineRef line)
{
    auto& lines = horzLineInfo(ds);
    if (line.record < 1 || line.record > lines.count())
        return;
    LineSlot l = lineOf(lines.item(line.record), line.b);
    *l.shown = false;
    *l.value = kNoHorizontalLine;
    l.comment->clear();
    *l.showValue = false;
    *l.colour = kFreedLineColour;
}

void clearHorizontalLines(DataSet& ds)
{
    // Frees both lines of each record but keeps their colours, whereas deleteHorizontalLine resets
    // the colour as well.
    auto& lines = horzLineInfo(ds);
    for (int k = 1; k <= lines.count(); ++k)
        for (bool b : {false, true}) {
            LineSlot l = lineOf(lines.item(k), b);
            *l.shown = false;
            *l.value = kNoHorizontalLine;
            l.comment->clear();
            *l.showValue = false;
        }
}

std::vector<LineRow> lineRows(const DataSet& ds, int temperatureScale, const QString& axisWord,
                              const std::function<QString(int axis)>& axisTitle)
{
    std::vector<LineRow> rows;
    const auto& lines = horzLineInfo(ds);
    for (int k = 1; k <= lines.count(); ++k) {
        // A copy for the same reason as in commentRows: lineOf wants a record it could change.
        Horizontal_Lines h = lines.item(k);
        for (bool b : {false, true}) {
            LineSlot l = lineOf(h, b);
            if (!*l.shown)
                continue;
            LineRow r;
            // Numbers the lines across the records from 1: record 2 has id 3 for line A and 4 for
            // line B.
            r.id = b ? 2 * k : 2 * k - 1;
            r.line = {k, b};
            // Ends in the axis word and the record number in brackets, such as "Humidity [Axis
            // 2]". recordOfAxisText reads the number from there, so the two must change together.
            r.axisText = (axisTitle ? axisTitle(k) : QString()) + QStringLiteral(" [") + axisWord + QLatin1Char(' ')
                         + QString::number(k) + QLatin1Char(']');
            r.value = double(*l.value);
            if (temperatureScale == 1 && h.GraphScale == kScaleTemperature)
                r.value = roundHalfEven(double(Celsius_To_Fahrenheit(*l.value)), 2);
            r.comment = *l.comment;
            r.showValue = *l.showValue;
            r.colour = *l.colour;
            rows.push_back(r);
        }
    }
    return rows;
}

std::optional<int> recordOfAxisText(const QString& text, const QString& axisWord)
{
    const QString mark = QLatin1Char('[') + axisWord + QLatin1Char(' ');
    // The last match counts, so a title that holds such a bracket itself does no harm: "A [Axis 1]
    // B [Axis 2]" gives 2. The axis word must be the one the text was built with, and the number
    // is not checked against the records.
    const qsizetype at = text.lastIndexOf(mark);
    if (at < 0)
        return std::nullopt;
    const qsizetype from = at + mark.size();
    const qsizetype end = text.indexOf(QLatin1Char(']'), from);
    if (end < 0)
        return std::nullopt;
    bool ok = false;
    const int k = text.mid(from, end - from).trimmed().toInt(&ok);
    return ok ? std::optional<int>(k) : std::nullopt;
}

// Rebuilds the plot's lines from the records. It only reads the records, so it can be called again
// after each change.
void Update_Horizontal_Lines(NewGraphDocument& doc)
{
    chart::PlotModel& plot = doc.plot();
    for (int i = 0; i <= 30; ++i)
        plot.horizontalLine(i) = chart::HorizontalLine();
    DataSet* ds = doc.dataSet();
    if (!ds)
        return;
    const int scale = doc.environment().temperatureScale;
    const auto& lines = horzLineInfo(*ds);
    bool any = false;
    // The plot's entries cleared above run from 0 to 30. Record 15 takes 28 and 29, and record 16
    // would need 31, so the loop ends before it.
    for (int k = 1; k <= lines.count() && 2 * k - 1 <= 30; ++k) {
        Horizontal_Lines h = lines.item(k);
        for (bool b : {false, true}) {
            LineSlot l = lineOf(h, b);
            if (!*l.shown)
                continue;
            double v = double(*l.value);
            // Decimals for the value in the line's text: two for temperature and humidity, three
            // for absolute humidity, six for other scales.
            int decimals = 6;
            if (h.GraphScale == kScaleTemperature) {
                if (scale == 1)
                    v = double(Celsius_To_Fahrenheit(*l.value));
                decimals = 2;
            } else if (h.GraphScale == kScaleHumidity) {
                decimals = 2;
            } else if (h.GraphScale == kScaleAbsoluteHumidity) {
                decimals = 3;
            }
            // Line A of record 1 goes to entry 0 and line B to entry 1; record 2 takes 2 and 3.
            chart::HorizontalLine& line = plot.horizontalLine(b ? 2 * k - 1 : 2 * k - 2);
            line.used = true;
            line.value = v;
            line.text = showableText(*l.comment).trimmed();
            if (*l.showValue) {
                line.text += QStringLiteral(" [") + singleValueText(v, decimals, shownNumberLocale())
                             + QStringLiteral("] ");
            }
            line.type = 0;
            line.colour = colourOf(*l.colour);
            line.axis = std::max(0, int(h.YaxisIndex) - 1);
            any = true;
        }
    }
    // As with the comments, lines are turned on here but not off.
    if (any)
        plot.horizontalLinesShown = true;
}

qint32 lineColourSetting()
{
    bool ok = false;
    const qint32 v = Get_User_Setting(kAppTitle, QStringLiteral("HorzLine"), QStringLiteral("Color"),
                                      QStringLiteral("198"))
                         .toString()
                         .trimmed()
                         .toInt(&ok);
    // A setting that is no whole number falls back to the same colour as a missing one, so the
    // default text above and kFreedLineColour must stay equal.
    return ok ? v : kFreedLineColour;
}

void setLineColourSetting(qint32 colour)
{
    Save_User_Setting(kAppTitle, QStringLiteral("HorzLine"), QStringLiteral("Color"), QString::number(colour));
}

// Red is in the lowest byte, then green, then blue: 65280, which is 255 times 256, is pure green.
QColor colourOf(qint32 bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }
// The inverse of colourOf. Transparency has no place in the number and is dropped.
qint32 bgrOf(const QColor& c) { return qint32(c.red() | (c.green() << 8) | (c.blue() << 16)); }

} // namespace kalvix::graphs::annotations
