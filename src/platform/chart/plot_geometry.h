#pragma once

#include "platform/chart/plot_model.h"

#include <QFont>
#include <QPointF>
#include <QRectF>

#include <optional>
#include <vector>

// Where each part of a plot lies on a paint device, worked out from the model and the
// target rectangle: the plot area, each Y axis's band and label column, titles, X labels,
// legend and table, and the tick positions. Painting draws by it, and the widget maps mouse
// positions through the same geometry, so what is hit is what was drawn.
namespace kalvix::chart {

struct Tick {
    double value = 0;
    double pos = 0;        // pixel
    // What its label inks; empty for a tick whose label is left out because it would run into
    // its neighbour.
    QRectF label;
};

struct AxisGeometry {
    QRectF band;           // the part of the plot area this axis draws in
    QRectF labels;         // the column of its tick labels and title
    ValueRange range;
    std::vector<Tick> ticks;
    int decimals = 0;
    // False for an axis that holds no drawn trace: it takes no pane, no label column and
    // draws nothing.
    bool shown = true;
    // The title as written: its text (cut to the pane's height), its font (made smaller, down
    // to two thirds, before it is cut) and the box it takes, turned along the axis.
    QString titleText;
    QFont titleFont;
    QRectF title;
};

struct PlotGeometry {
    QRectF outer;
    QRectF plot;                       // the whole plot area (all axis bands)
    ValueRange x;
    std::vector<Tick> xTicks;
    double xStepDays = 1;
    std::vector<AxisGeometry> axes;
    QRectF titleRect;
    QRectF subtitleRect;
    QRectF xLabelRect;
    QRectF legendRect;
    QRectF tableRect;
    double scale = 1;                  // device pixels per 1/96 inch
    QFont font;                        // labels
    QFont titleFont;
    // Comment text boxes as painted, by annotation number.
    std::vector<std::pair<int, QRectF>> annotationBoxes;

    double xToPixel(double x) const;
    double pixelToX(double px) const;
    double yToPixel(int axis, double v) const;
    double pixelToY(int axis, double py) const;
    // The axis whose band holds the pixel row (stacked), else axis 0; -1 outside the plot.
    int axisAt(QPointF p) const;
    const AxisGeometry* axisGeometry(int axis) const;
};

PlotGeometry layoutPlot(const PlotModel& model, const QRectF& rect, double scale = 1.0);

// Label texts: the model's X formatter (or date and time of day) and a Y value with the
// axis's decimals in the user's locale.
QStringList xLabelFor(const PlotModel& model, double day, double stepDays);
QString yLabelFor(double value, int decimals);

// Ticks of a value range: the coarsest 1-2-5 step giving no more than maxTicks of them, made
// finer while there are fewer than minTicks and the finer step gives no more than mostTicks
// (0: any number).
std::vector<double> niceTicks(double min, double max, int maxTicks, double* step = nullptr, int minTicks = 1,
                              int mostTicks = 0);
int decimalsForStep(double step);

// ---- mouse mapping

struct ReadingHit {
    int subset = -1;
    int point = -1;
    double x = 0;
    float y = 0;
    double distance = 0;   // pixels
};

// The drawn reading nearest to a pixel, looked for within maxDistance pixels.
std::optional<ReadingHit> nearestReading(const PlotModel& model, const PlotGeometry& g, QPointF pixel,
                                         double maxDistance);
// The shown vertical line within tolerance pixels of the pixel's column; -1 when none.
int verticalLineAt(const PlotModel& model, const PlotGeometry& g, QPointF pixel, double tolerance);
// The comment whose text box (or pointer mark) holds the pixel; -1 when none.
int annotationAt(const PlotModel& model, const PlotGeometry& g, QPointF pixel);

// The zoom window a rubber band (in pixels) selects: its X span and a value span. Axes that
// share one pane (the overlaid layout) all take the band's value span. In the stacked layout
// only the pane where the drag began (the band's first corner; else the pane holding most of
// the band) does: the other panes keep their value range and follow the time range, so their
// traces stay in view. nullopt for a band too small to mean a zoom.
std::optional<ZoomWindow> zoomWindowFor(const PlotModel& model, const PlotGeometry& g, const QRectF& band,
                                        double minPixels = 4);
// The shown window moved by a pixel offset (a drag to the right shows earlier readings).
ZoomWindow pannedWindow(const PlotModel& model, const PlotGeometry& g, QPointF deltaPixels);

} // namespace kalvix::chart
