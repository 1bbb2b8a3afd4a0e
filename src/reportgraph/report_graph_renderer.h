#pragma once

#include "reportgraph/report_graph_view.h"

#include <QImage>
#include <QStringList>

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

void drawGridLines(QPainter& p, const Report_Graph_View& view, const PaintTarget& t);
void drawCursorCross(QPainter& p, const Report_Graph_View& view, const GraphData& data, const PaintTarget& t);
void drawAlarmLines(QPainter& p, const Report_Graph_View& view, const GraphData& data, const PaintTarget& t);
// Trace (decimated to one min/max run per pixel column when the readings outnumber the
// columns), legend and model name.
void drawTraceAndLegend(QPainter& p, const Report_Graph_View& view, const GraphData& data,
                        const QStringList& legend, const PaintTarget& t);
void drawXLabels(QPainter& p, const Report_Graph_View& view, const PaintTarget& t);
void drawYLabels(QPainter& p, const Report_Graph_View& view, const GraphData& data, const PaintTarget& t);

// Text of a value-axis label.
QString valueAxisLabel(qint64 value, const GraphData& data);

// The whole plot in layer order: white background, grid or cursor cross, trace and legend,
// alarm lines.
void paintPlot(QPainter& p, const Report_Graph_View& view, const GraphData& data, const QStringList& legend,
               const PaintTarget& t);

// The plot with both axes (value axis left, time axis below) on any painter, in a rect of the
// given size at the painter's origin: images, vector pictures.
void paintGraph(QPainter& p, const Report_Graph_View& view, const GraphData& data, const QStringList& legend,
                QSize size, QRect* plotRect = nullptr);

// The plot with both axes into one image (value axis left, time axis below): for tests,
// exports and the benchmark. plotRect receives where the plot lies inside the image.
QImage renderGraphImage(const Report_Graph_View& view, const GraphData& data, const QStringList& legend,
                        QSize size, QRect* plotRect = nullptr);

} // namespace kalvix::reportgraph
