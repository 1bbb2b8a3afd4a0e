/*
 * Paints logger readings as a graph with grid, cursor crosses, alarm lines, axis labels and a text
 * header. renderGraphImage makes an image and hands it to paintGraph, which divides the space
 * between axes and plot and calls paintPlot for the inside. plotHeader measures the texts first;
 * the strip it reserves pushes the values down, so trace and Y axis must be shifted by the same
 * height. The drawing functions count from (0, 0) of their PaintTarget, so the painter has to be
 * translated before they are called.
 */
#include "reportgraph/report_graph_renderer.h"

#include "shell/helpers/date_texts.h"
#include "shell/helpers/logger_names.h"
#include "shell/helpers/manifest_texts.h"
#include "shell/helpers/number_texts.h"
#include "shell/helpers/rounding.h"
#include "shell/ole_date.h"
#include "shell/types/logger_types.h"

#include <QFontMetrics>
#include <QLine>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kalvix::reportgraph {

namespace {

// Clamping comes before rounding so that a far-off position still fits an int: 3e12 becomes
// 100000000. In the default rounding mode halves go to the even neighbour, so 2.5 gives 2.
int rnd(double v) { return int(std::lrint(std::clamp(v, -1e8, 1e8))); }

// The lowest byte is red: 0x0000FF gives pure red and 0xFF0000 pure blue.
QColor fromColorRef(quint32 c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

QPen makePen(const QColor& colour, int width, Qt::PenStyle style)
{
    QPen pen(colour, std::max(1, width), style);
    // Flat caps keep the wide page lines from reaching past their end points.
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

// The value at `decimals`, by the one rule for readings, without its last decimal where that is
// a 0: "+0.0#;-0.0#" (withSign, two decimals), "0.00#" (three).
QString withoutLastZero(double v, int decimals, bool withSign)
{
    // At most one zero goes: 21.50 becomes 21.5 and 21.00 becomes 21.0, while 21.55 stays whole.
    QString s = fixedReadingText(float(v), decimals, withSign, shownDecimalChar());
    if (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    return s;
}

// A font of the given character height whose average character width is about avgWidth.
QFont sizedFont(int height, int avgWidth)
{
    QFont f;
    f.setPixelSize(std::max(1, height));
    if (avgWidth > 0) {
        const int natural = std::max(1, QFontMetrics(f).averageCharWidth());
        // Stretch is a percentage of the natural width: a wanted average of 9 pixels over a
        // natural 6 gives 150. The limits 20 and 400 keep extreme plot shapes from asking for
        // absurd fonts.
        f.setStretch(std::clamp(100 * avgWidth / natural, 20, 400));
    }
    return f;
}

} // namespace

void drawGridLines(QPainter& p, const Report_Graph_View& view, const PaintTarget& t)
{
    const QColor screen(224, 224, 224);
    const QPen minor = t.page ? makePen(Qt::black, 1, Qt::DotLine) : makePen(screen, 1, Qt::DotLine);
    const QPen major = t.page ? makePen(Qt::black, 2, Qt::DotLine) : makePen(screen, 1, Qt::SolidLine);
    for (const Tick& tick : timeTicks(view, t.width)) {
        p.setPen(tick.major ? major : minor);
        p.drawLine(tick.pos, 0, tick.pos, t.height);
    }
    for (const Tick& tick : valueTicks(view, t.height)) {
        // No value line on the bottom edge, where drawXLabels rules the axis.
        if (tick.pos == t.height)
            continue;
        p.setPen(tick.major ? major : minor);
        p.drawLine(0, tick.pos, t.width, tick.pos);
    }
}

namespace {
void drawCrossAt(QPainter& p, const Report_Graph_View& view, const GraphData& data, const PaintTarget& t,
                 double time, double value)
{
    // A time of 0 means that no reading is set for this cross, so nothing is drawn.
    if (time == 0)
        return;
    p.setPen(t.page ? makePen(Qt::black, 1, Qt::DotLine) : makePen(QColor(192, 192, 192), 1, Qt::SolidLine));
    const int x = timeToX(view, time, t.width);
    p.drawLine(x, 0, x, t.height);
    // The value is stored in the readings' own unit and must be converted to the shown one before
    // it can be placed against the view's Y range.
    const int y = valueToY(view, toWindowUnits(value, data.settings), t.height);
    p.drawLine(0, y, t.width, y);
}
} // namespace

void drawCursorCross(QPainter& p, const Report_Graph_View& view, const GraphData& data, const PaintTarget& t)
{
    drawCrossAt(p, view, data, t, view.Snap_Time, view.Snap_Value);
}

void drawAlarmLines(QPainter& p, const Report_Graph_View& view, const GraphData& data, const PaintTarget& t)
{
    if (!data.setup)
        return;
    const TagSetup& s = *data.setup;
    const int width = t.page ? 5 : 1;
    struct Line { float setpoint; qint16 delay; QPen pen; };
    const Line lines[] = {
        {s.Alarm_Max_Temperature, s.Alarm_Max_Time, makePen(QColor(255, 0, 0), width, Qt::DashDotDotLine)},
        {s.Alarm_Min_Temperature, s.Alarm_Min_Time, makePen(QColor(0, 0, 255), width, Qt::DashDotLine)},
    };
    for (const Line& line : lines) {
        // A delay of 0 means there is no line for this limit, whatever its setpoint says.
        if (line.delay == 0)
            continue;
        const float electrical = To_Electrical_Units(line.setpoint, data.settings.Electrical_Units_View,
                                                     s.Eng_Zero, s.Eng_Span);
        // Brings the setpoint to the scale of the Y range, thousandths before Value_Scale is
        // applied: a converted setpoint of 25 at scale 1 becomes 25000. valueAxisLabel does the
        // reverse. A scale of 0 makes the result infinite or not a number, which the next check
        // drops.
        const double value = toWindowUnits(double(electrical) * 1000.0 / data.settings.Value_Scale, data.settings);
        if (!std::isfinite(value))
            continue;
        const int y = valueToY(view, value, t.height);
        p.setPen(line.pen);
        p.drawLine(0, y, t.width, y);
        // A second stroke one row lower thickens the line, which is one pixel wide on screen.
        p.drawLine(0, y + 1, t.width, y + 1);
    }
}

namespace {

const QColor kLegendColour(144, 160, 160);

QFont legendFont(const PaintTarget& t) { return sizedFont(rnd(t.height / 30.0), rnd(t.width / 90.0)); }
QFont modelFont(const PaintTarget& t) { return sizedFont(rnd(t.height / 30.0), rnd(t.width / 100.0)); }

QString modelNameOf(const TagSetup& setup)
{
    QString model = Logger_Type_Name(setup.logger_type, setup.Tag_Security);
    if (setup.logger_type == 6)
        model += QStringLiteral("/1");
    return model;
}

// A text's place with a small panel around it, its top-left corner at (x, top).
QRect panelled(const QFontMetrics& fm, int x, int top, const QString& text)
{
    // The padding is an eighth of the text height, at least 1. Text 16 high at (100, 10) gets
    // padding 2 and a panel from (98, 8) that is 20 high. drawPlotHeader repeats this sum to get
    // back to the text's corner, so both must change together.
    const int pad = std::max(1, fm.height() / 8);
    return QRect(x - pad, top - pad, fm.horizontalAdvance(text) + 2 * pad, fm.height() + 2 * pad);
}

} // namespace

// Measures the header without painting, so that the plot below can be laid out first. Up to two
// legend lines are centred at the top and the model name stands at the right. The resulting height
// includes a small gap, is limited to half the plot, and is 0 when there is no text.
PlotHeader plotHeader(const GraphData& data, const QStringList& legend, const PaintTarget& t)
{
    PlotHeader h;
    const int W = t.width, H = t.height;
    int bottom = 0;
    int line1Top = rnd(H / 35.0);
    if (!legend.isEmpty()) {
        const QFontMetrics fm(legendFont(t));
        const int h1 = fm.height();
        // With text 16 high the panel is 20 high and the pitch 21, which leaves one free row
        // between the lines.
        const int pitch = h1 + 2 * std::max(1, h1 / 8) + 1;   // the panels of the two lines apart
        // Centres the first line on H / 35, but keeps its panel inside the plot: for H = 700 and
        // text 16 high the top is 20 - 8 = 12, and never less than 3.
        line1Top = std::max(1 + h1 / 8, rnd(H / 35.0 - h1 / 2.0));
        for (int i = 0; i < std::min<int>(2, int(legend.size())); ++i) {
            const int w = fm.horizontalAdvance(legend[i]);
            h.legend.push_back(panelled(fm, rnd(W / 2.0 - w / 2.0), line1Top + i * pitch, legend[i]));
            bottom = std::max(bottom, h.legend.back().bottom() + 1);
        }
    }
    if (data.setup) {
        const QFontMetrics fm(modelFont(t));
        const QString model = modelNameOf(*data.setup);
        const int w = fm.horizontalAdvance(model);
        const int pad = std::max(1, fm.height() / 8);
        // Subtracting the padding as well puts the panel's right edge, not the text's, a hundredth
        // of the width and one pixel from the plot's edge.
        QRect at = panelled(fm, W - rnd(W / 100.0) - 1 - w - pad, std::max(pad, line1Top), model);
        // On a narrow plot the model name would run into the first legend line, so it moves below
        // the legend. The test widens the legend panel by the padding to keep a gap at the sides.
        if (!h.legend.empty() && at.intersects(h.legend.front().adjusted(-pad, 0, pad, 0)))
            at.moveTop(bottom + pad);
        h.model = at;
        bottom = std::max(bottom, at.bottom() + 1);
    }
    // A little room between the texts and the highest reading.
    h.height = bottom > 0 ? std::min(H / 2, bottom + std::max(2, rnd(H / 150.0))) : 0;
    return h;
}

PaintTarget valueArea(const PlotHeader& header, const PaintTarget& plot)
{
    // At least one row remains, so the value area never has a zero or negative height.
    return {plot.width, std::max(1, plot.height - header.height), plot.page};
}

// Needs the legend and target that plotHeader was given: the fonts are built again from the
// target, and the legend is indexed by the number of measured panels.
void drawPlotHeader(QPainter& p, const GraphData& data, const QStringList& legend, const PlotHeader& header,
                    const PaintTarget& t)
{
    // The texts stand on the plot's own white, so that grid lines end at the strip.
    if (header.height > 0)
        p.fillRect(QRect(0, 0, t.width, header.height), Qt::white);
    p.setPen(kLegendColour);
    if (!header.legend.empty()) {
        p.setFont(legendFont(t));
        const QFontMetrics fm = p.fontMetrics();
        const int pad = std::max(1, fm.height() / 8);
        // drawText takes the baseline, hence the ascent on top of the padded corner.
        for (std::size_t i = 0; i < header.legend.size(); ++i)
            p.drawText(header.legend[i].left() + pad, header.legend[i].top() + pad + fm.ascent(), legend[int(i)]);
    }
    if (data.setup && !header.model.isEmpty()) {
        p.setFont(modelFont(t));
        const QFontMetrics fm = p.fontMetrics();
        const int pad = std::max(1, fm.height() / 8);
        p.drawText(header.model.left() + pad, header.model.top() + pad + fm.ascent(), modelNameOf(*data.setup));
    }
}

void drawTrace(QPainter& p, const Report_Graph_View& view, const GraphData& data, const PaintTarget& t)
{
    const int W = t.width, H = t.height;
    if (!data.readings || data.readings->isEmpty())
        return;
    const QVector<Tag_Reading>& r = *data.readings;
    const int n = int(r.size());
    // Clamping keeps a view whose indexes lie outside the log within the readings; the log is
    // known to be non-empty here.
    const int first = std::clamp(view.First_Index, 0, n - 1);
    const int last = std::clamp(view.Last_Index, 0, n - 1);
    const int traceWidth = data.settings.Trace_Width * (t.page ? 5 : 1);
    const QPen pens[2] = {makePen(fromColorRef(data.settings.Trace_Color), traceWidth, Qt::SolidLine),
                          makePen(QColor(255, 0, 0), traceWidth, Qt::SolidLine)};
    std::vector<QLine> lines[2];

    // True when more than two reading steps fall on a pixel column on average: a plot 500 wide
    // switches above 1000 steps. Markers are then left out, as they would merge into a blur.
    const bool decimate = (last - first) > 2 * std::max(1, W);
    const bool markers = data.settings.Reading_Markers && !decimate;
    const int mx = rnd(W / 150.0), my = rnd(H / 150.0);
    const double xScale = view.X_Span == 0 ? 0 : W / view.X_Span;
    const double span = view.Y_Span == 0 ? 1 : view.Y_Span;
    const bool fahrenheit = data.settings.Temperature_Readings && data.settings.Fahrenheit;
    // y = H - H (v - Y_Min) / span, folded into one multiply-add per reading.
    const double ky = -H / span * (fahrenheit ? 1.8 : 1.0);
    // Fahrenheit is folded in as 1.8 v + 32000, in thousandths. With H = 400, Y_Min = 32000 and a
    // span of 40000, y0 is 400 and ky is -0.018, so a reading of 10000 (10 °C, 50 °F) lands on row
    // 220.
    const double y0 = H + H * (view.Y_Min - (fahrenheit ? 32000.0 : 0.0)) / span;
    auto fastRound = [](double v) { return int(std::lrint(std::min(1e8, std::max(-1e8, v)))); };
    auto yOf = [&](qint32 value) { return fastRound(y0 + ky * value); };
    const std::optional<qint32> marker = data.missingMarker();

    // A long log: per pixel column, the readings falling in it are found by binary search
    // (times rise, so x does too) and their value range comes from the min/max index, so the
    // cost follows the width of the plot, not the length of the log.
    if (decimate) {
        const TraceMinMaxIndex* index = traceIndexFor(data);
        // The search needs rising times, and the index must cover exactly these readings.
        // Otherwise the single pass further down does the work.
        if (index && index->timesAscending() && index->readingCount() == n) {
            auto xOf = [&](int i) {
                const double t = r[i].Reading_Time;
                return t >= view.X_Start ? fastRound(xScale * (t - view.X_Start)) : 0;
            };
            // The column ranges are filled as rectangles: far cheaper to rasterise than tall lines.
            std::vector<QRect> bars[2];
            const int barWidth = std::max(1, traceWidth);
            // Each round handles the readings i to e of one column and goes on at e + 1. As e is
            // never below i, the loop always advances.
            int i = first;
            while (i <= last) {
                const int x = xOf(i);
                // Last reading of this column.
                int lo = i, hi = last;
                while (lo < hi) {
                    // Rounds the middle up. With lo = 4 and hi = 5 a middle rounded down would
                    // stay at 4 and the search would never end. The reading at lo is in column x
                    // throughout.
                    const int mid = lo + (hi - lo + 1) / 2;
                    if (xOf(mid) <= x)
                        lo = mid;
                    else
                        hi = mid - 1;
                }
                const int e = lo;
                if (e > i) {
                    const TraceMinMaxIndex::Range range = index->query(i, e);
                    for (int k = 0; k < 2; ++k) {
                        if (range.empty(k))
                            continue;
                        // Rows count downwards, so the highest value gives the smaller row. The
                        // height adds 1 because both end rows belong to the bar: rows 100 to 140
                        // make 41.
                        const int top = yOf(range.hi[k]), bottom = yOf(range.lo[k]);
                        if (bottom != top)
                            bars[k].emplace_back(x - barWidth / 2, std::min(top, bottom), barWidth,
                                                 std::abs(bottom - top) + 1);
                    }
                }
                // The segment over to the next column.
                if (e < last && !isMissingReading(r[e].Value, marker) && !isMissingReading(r[e + 1].Value, marker)) {
                    // The segment takes the colour of the reading it starts from, as in the single
                    // pass below. Pen 1 is the red one.
                    const int pen = (r[e].Alarm_Bits & 0x0A) ? 1 : 0;
                    lines[pen].emplace_back(x, yOf(r[e].Value), xOf(e + 1), yOf(r[e + 1].Value));
                }
                i = e + 1;
            }
            // The red pen comes second, so alarm parts lie over the normal trace where they meet.
            for (int k = 0; k < 2; ++k) {
                if (!bars[k].empty()) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(pens[k].color());
                    p.drawRects(bars[k].data(), int(bars[k].size()));
                    p.setBrush(Qt::NoBrush);
                }
                if (!lines[k].empty()) {
                    p.setPen(pens[k]);
                    p.drawLines(lines[k].data(), int(lines[k].size()));
                }
            }
            return;
        }
    }

    // Column ranges of the decimated trace, per pen.
    int colX = 0;
    // A maximum below the minimum marks an empty range; 0 and -1 are that state, and flushColumn
    // restores it.
    int colMin[2] = {0, 0}, colMax[2] = {-1, -1};
    auto flushColumn = [&]() {
        for (int k = 0; k < 2; ++k) {
            // A range of a single row adds no line here.
            if (colMax[k] > colMin[k])
                lines[k].emplace_back(colX, colMin[k], colX, colMax[k]);
            colMin[k] = 0;
            colMax[k] = -1;
        }
    };
    auto extendColumn = [&](int pen, int a, int b) {
        if (colMax[pen] < colMin[pen]) {
            colMin[pen] = std::min(a, b);
            colMax[pen] = std::max(a, b);
        } else {
            colMin[pen] = std::min({colMin[pen], a, b});
            colMax[pen] = std::max({colMax[pen], a, b});
        }
    };

    int x = 0, prevX = 0, prevY = 0;
    bool havePrev = false;
    int prevPen = 0;
    for (int i = first; i <= last; ++i) {
        const Tag_Reading& reading = r[i];
        // Readings before the start of the view keep the last x, at first 0, so they gather at the
        // left edge instead of being drawn outside it.
        if (reading.Reading_Time >= view.X_Start)
            x = fastRound(xScale * (reading.Reading_Time - view.X_Start));
        if (isMissingReading(reading.Value, marker)) {
            // A gap in the log: the trace breaks here.
            havePrev = false;
            continue;
        }
        const int y = yOf(reading.Value);
        if (havePrev) {
            if (decimate && x == prevX) {
                // The column has changed since the last collected range, so both pens' ranges are
                // written out under the old colX before the new one is taken.
                if (x != colX) {
                    flushColumn();
                    colX = x;
                }
                // With prevY already inside the range only y can widen it, which saves the full
                // comparison; the other branch would give the same range.
                if (colMax[prevPen] >= colMin[prevPen] && prevY >= colMin[prevPen] && prevY <= colMax[prevPen]) {
                    colMin[prevPen] = std::min(colMin[prevPen], y);
                    colMax[prevPen] = std::max(colMax[prevPen], y);
                } else {
                    extendColumn(prevPen, prevY, y);
                }
            } else {
                // Joins two columns, or two neighbouring readings when nothing is decimated. It
                // uses prevPen, since the colour belongs to the reading on the left.
                lines[prevPen].emplace_back(prevX, prevY, x, y);
                if (markers)
                    lines[prevPen].emplace_back(x + mx, y - my, x - mx, y + my);
            }
        }
        havePrev = true;
        prevPen = (reading.Alarm_Bits & 0x0A) ? 1 : 0;
        prevX = x;
        prevY = y;
    }
    // The last column has no successor to flush it, so it is written out here.
    flushColumn();
    for (int k = 0; k < 2; ++k) {
        if (lines[k].empty())
            continue;
        p.setPen(pens[k]);
        p.drawLines(lines[k].data(), int(lines[k].size()));
    }
}


QString valueAxisLabel(qint64 value, const GraphData& data)
{
    // Tick values are thousandths: 21500 is 21.50 and reads +21.5 before the unit text. Process
    // types multiply by Value_Scale first, and their electrical view shows three decimals without
    // a sign.
    const double u = value / 1000.0;
    const int type = data.setup ? data.setup->logger_type : 0;
    const GraphSettings& s = data.settings;
    if (takesProcessLevels(type)) {
        const double v = u * s.Value_Scale;
        if (s.Electrical_Units_View)
            return withoutLastZero(v, 3, false) + QLatin1Char(' ') + electricalUnitText(type);
        return withoutLastZero(v, 2, true) + QLatin1Char(' ') + showableText(data.setup->Eng_Units).trimmed();
    }
    return withoutLastZero(u, 2, true) + s.Unit_Text;
}

// Labels are measured and drawn in the painter's current font, so the caller sets it beforehand.
void drawXLabels(QPainter& p, const Report_Graph_View& view, const PaintTarget& t)
{
    const QColor ink = Qt::black;
    const QPen minor = makePen(ink, view.Pen_Width, Qt::SolidLine);
    const QPen major = makePen(ink, 3 * view.Pen_Width, Qt::SolidLine);
    p.setPen(major);
    p.drawLine(0, 0, t.width, 0);
    const QFontMetrics fm = p.fontMetrics();
    const int top1 = rnd(t.height / 4.0);
    auto place = [&](const QString& s, int x, int top) {
        const int w = fm.horizontalAdvance(s);
        const int l = rnd(x - w / 2.0);
        int left = l;
        // A label that would stick out on the left starts at its tick, and one that would stick
        // out on the right ends there. With text 60 wide in a width of 800, a tick at 10 puts the
        // text at 10 to 70 and a tick at 795 puts it at 735 to 795.
        if (l <= 0)
            left = rnd(l + w / 2.0);
        else if (l + w > t.width)
            left = rnd(l - w / 2.0);
        p.drawText(left, top + fm.ascent(), s);
    };
    for (const Tick& tick : timeTicks(view, t.width)) {
        if (!tick.major) {
            p.setPen(minor);
            p.drawLine(tick.pos, 0, tick.pos, rnd(t.height / 7.0));
            continue;
        }
        p.setPen(major);
        p.drawLine(tick.pos, 0, tick.pos, rnd(t.height / 5.0));
        // Tick values are seconds counted from kTickEpoch, so they become a date only after being
        // added to it.
        const double day = oledate::addSeconds(kTickEpoch, tick.value);
        const QDateTime when = oledate::toDateTime(day);
        const QString line2 = Display_Time_Text(when.time());
        p.setPen(ink);
        place(Display_Date_Text(when.date()), tick.pos, top1);
        place(line2, tick.pos, top1 + view.Print_Line_Height);
    }
}

void drawYLabels(QPainter& p, const Report_Graph_View& view, const GraphData& data, const PaintTarget& t)
{
    const QPen minor = makePen(Qt::black, view.Pen_Width, Qt::SolidLine);
    const QPen major = makePen(Qt::black, 3 * view.Pen_Width, Qt::SolidLine);
    p.setPen(major);
    p.drawLine(t.width, 0, t.width, t.height);
    const QFontMetrics fm = p.fontMetrics();
    const int h = fm.height();
    const int right = rnd(0.8 * t.width);
    for (const Tick& tick : valueTicks(view, t.height)) {
        // Ticks below the bottom edge get the short stroke and no label, even when they are major.
        if (!tick.major || tick.pos > t.height) {
            p.setPen(minor);
            p.drawLine(rnd(t.width * 8.0 / 9.0), tick.pos, t.width, tick.pos);
            continue;
        }
        p.setPen(major);
        p.drawLine(rnd(t.width * 6.0 / 7.0), tick.pos, t.width, tick.pos);
        const int L = rnd(tick.pos + view.Print_Line_Height / 2.0);
        const int T = rnd(L - h / 2.0);
        int bottom;
        // Centres the label on its tick but keeps it inside the axis at both ends. With h and
        // Print_Line_Height 16 and a height of 400, a tick at 200 gives a bottom of 208, one at 0
        // gives 16, and one at 400 gives 398.
        if (T > h / 2.0)
            bottom = (T + h / 3.0 > t.height) ? rnd(T - h / 10.0) : L;
        else
            bottom = T + h;
        p.setPen(Qt::black);
        p.drawText(QRect(0, bottom - h, right, h), Qt::AlignRight | Qt::AlignBottom, valueAxisLabel(tick.value, data));
    }
}

void paintPlot(QPainter& p, const Report_Graph_View& view, const GraphData& data, const QStringList& legend,
               const PaintTarget& t)
{
    if (!t.page)
        p.fillRect(0, 0, t.width, t.height, Qt::white);
    // The header is measured on the whole target, while everything after it is drawn on the
    // smaller value area.
    const PlotHeader header = plotHeader(data, legend, t);
    drawPlotHeader(p, data, legend, header, t);
    const PaintTarget values = valueArea(header, t);
    p.save();
    p.translate(0, header.height);
    // One extra pixel each way keeps lines on the right and bottom edges visible. Intersecting
    // respects a clip the caller has set.
    p.setClipRect(QRect(0, 0, values.width + 1, values.height + 1), Qt::IntersectClip);
    if (view.Graph_Loaded) {
        // Grid and cursor crosses exclude each other: the grid shows while the cursor is hidden.
        // The trace and then the alarm lines follow, so they stay on top.
        if (view.Cursor_Hidden) {
            drawGridLines(p, view, values);
        } else {
            if (view.Snap2_Set)
                drawCrossAt(p, view, data, values, view.Snap1_Time, view.Snap1_Value);
            drawCursorCross(p, view, data, values);
        }
    }
    drawTrace(p, view, data, values);
    drawAlarmLines(p, view, data, values);
    p.restore();
}

void paintGraph(QPainter& p, const Report_Graph_View& viewIn, const GraphData& data, const QStringList& legend,
                QSize size, QRect* plotRect)
{
    // A copy, because the pen width and line height are set for this painter and must not reach
    // the caller's view.
    Report_Graph_View view = viewIn;
    // An image of 1400 by 700 gets a Y axis 100 wide and an X axis 50 high, leaving a plot of 1300
    // by 650.
    const int axisW = std::max(70, size.width() / 14);
    const int axisH = std::max(40, size.height() / 14);
    const QRect plot(axisW, 0, size.width() - axisW, size.height() - axisH);
    // paintPlot measures the header again from the same arguments. Both results must agree, or the
    // Y labels would stand beside the wrong rows.
    const PlotHeader header = plotHeader(data, legend, {plot.width(), plot.height(), false});
    p.save();
    p.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    view.Pen_Width = 1;
    view.Print_Line_Height = p.fontMetrics().height();
    p.save();
    p.translate(plot.topLeft());
    p.setClipRect(0, 0, plot.width(), plot.height());
    paintPlot(p, view, data, legend, {plot.width(), plot.height(), false});
    p.restore();
    p.save();
    // The restore before this dropped the plot's clip, so the labels can use the axis strip; the
    // shift lines them up with the values under the header.
    p.translate(0, header.height);
    drawYLabels(p, view, data, {axisW, plot.height() - header.height, false});
    p.restore();
    p.save();
    // QRect::bottom() is the last row inside the plot, so the X axis starts one row lower.
    p.translate(plot.left(), plot.bottom() + 1);
    drawXLabels(p, view, {plot.width(), axisH, false});
    p.restore();
    p.restore();
    // Reports the value area without the header strip, so a position within it maps straight to
    // time and value; a null pointer skips this.
    if (plotRect)
        *plotRect = plot.adjusted(0, header.height, 0, 0);
}

QImage renderGraphImage(const Report_Graph_View& view, const GraphData& data, const QStringList& legend, QSize size,
                        QRect* plotRect)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    paintGraph(p, view, data, legend, size, plotRect);
    return image;
}

} // namespace kalvix::reportgraph
