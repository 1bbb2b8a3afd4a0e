#pragma once

#include "reportgraph/report_graph_view.h"

#include <QImage>
#include <QRect>
#include <QStringList>

#include <vector>

class QPainter;

// The painters of the report graph. One set draws the screen, the printed page and images:
// whatever paint device the painter is on, so what is printed is what is shown. The "page"
// flag picks the wider page pens.
namespace kalvix::reportgraph {

struct PaintTarget {
    int width = 0;
    int height = 0;
    bool page = false;
};

// The strip along the top of a plot that holds the statistics legend (centred, a line or two)
// and the model name (at the right of its first line, or on a line of its own below the
// legend when that line leaves no room). The readings, the grid and the alarm lines are drawn
// in the plot below it, so that neither text hides a maximum or an alarm line: the value
// window maps onto the plot's height less the strip's. Its texts are sized by the whole
// plot, as they always were.
struct PlotHeader {
    int height = 0;
    std::vector<QRect> legend;   // where each legend line is written, its panel included
    QRect model;                 // where the model name is written (empty without a logger)
};
PlotHeader plotHeader(const GraphData& data, const QStringList& legend, const PaintTarget& plot);
// The part of a plot below its header, where readings are drawn (its own origin at the
// header's foot).
PaintTarget valueArea(const PlotHeader& header, const PaintTarget& plot);
void drawPlotHeader(QPainter& p, const GraphData& data, const QStringList& legend, const PlotHeader& header,
                    const PaintTarget& plot);

void drawGridLines(QPainter& p, const Report_Graph_View& view, const PaintTarget& t);
void drawCursorCross(QPainter& p, const Report_Graph_View& view, const GraphData& data, const PaintTarget& t);
void drawAlarmLines(QPainter& p, const Report_Graph_View& view, const GraphData& data, const PaintTarget& t);
// The trace, decimated to one min/max run per pixel column when the readings outnumber the
// columns (t: the value area).
void drawTrace(QPainter& p, const Report_Graph_View& view, const GraphData& data, const PaintTarget& t);
void drawXLabels(QPainter& p, const Report_Graph_View& view, const PaintTarget& t);
void drawYLabels(QPainter& p, const Report_Graph_View& view, const GraphData& data, const PaintTarget& t);

// Text of a value-axis label.
QString valueAxisLabel(qint64 value, const GraphData& data);

// The whole plot in layer order: white background, header, then in the value area grid or
// cursor cross, trace, alarm lines.
void paintPlot(QPainter& p, const Report_Graph_View& view, const GraphData& data, const QStringList& legend,
               const PaintTarget& t);

// The plot with both axes (value axis left, time axis below) on any painter, in a rect of the
// given size at the painter's origin: images, vector pictures. plotRect receives where the
// readings are drawn: the plot less its header.
void paintGraph(QPainter& p, const Report_Graph_View& view, const GraphData& data, const QStringList& legend,
                QSize size, QRect* plotRect = nullptr);

// The plot with both axes into one image (value axis left, time axis below): for tests,
// exports and the benchmark. plotRect receives where the readings lie inside the image.
QImage renderGraphImage(const Report_Graph_View& view, const GraphData& data, const QStringList& legend,
                        QSize size, QRect* plotRect = nullptr);

} // namespace kalvix::reportgraph
