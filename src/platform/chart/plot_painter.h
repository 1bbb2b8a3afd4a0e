#pragma once

#include "platform/chart/plot_geometry.h"

#include <QImage>
#include <QSize>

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

// Device pixels per 1/96 inch of a painter's device (1 for screens and images).
double deviceScale(const QPainter& painter);

// The plot as an image of that size (what the picture exports and the clipboard copy use).
QImage renderImage(const PlotModel& model, QSize size);
// Writes renderImage to a file; the format follows the suffix unless given ("JPG", "BMP",
// "PNG"). False when the file cannot be written.
bool saveImage(const PlotModel& model, QSize size, const QString& path, const char* format = nullptr,
               int quality = 90);

} // namespace kalvix::chart
