#pragma once

#include "platform/chart/plot_geometry.h"

#include <QImage>
#include <QRectF>
#include <QSize>

#include <vector>

class QPainter;

// The one painting of a plot, whatever the device: the widget, a printer page, a PDF page or
// an image all come through here, so an export shows what the screen shows. Traces longer
// than about two readings per pixel column are drawn from the level-of-detail index: per
// column one bar from the lowest to the highest reading in it, plus the segment over to the
// next column, which looks the same as the full polyline at that width.
namespace kalvix::chart {

// Lays the plot out in rect and paints it; line widths and fonts are scaled by the device's
// resolution (1 device pixel per 1/96 inch on screen and images).
void paint(QPainter& painter, const QRectF& rect, const PlotModel& model);
// Paints with a geometry already laid out (the widget keeps it for mouse mapping).
void paint(QPainter& painter, const PlotGeometry& geometry, const PlotModel& model);

// Where the labels of horizontal lines are written. Each label's box (size) belongs to a line
// at height lineY in a band from left to right; its first place is above its line at the
// band's left (inset from it), then below its line, then beside the labels it would cover;
// a label is never drawn over one placed before it while the band has room. The results are
// the labels' boxes, in the order given.
struct LineLabel {
    double lineY = 0;
    QSizeF size;
    double left = 0;
    double right = 0;
};
std::vector<QRectF> placeLineLabels(const std::vector<LineLabel>& labels, double inset, double gap);

// Device pixels per 1/96 inch of a painter's device (1 for screens and images).
double deviceScale(const QPainter& painter);

// The plot as an image of that size (what the picture exports and the clipboard copy use).
QImage renderImage(const PlotModel& model, QSize size);
// Writes renderImage to a file; the format follows the suffix unless given ("JPG", "BMP",
// "PNG"). False when the file cannot be written.
bool saveImage(const PlotModel& model, QSize size, const QString& path, const char* format = nullptr,
               int quality = 90);

} // namespace kalvix::chart
