#pragma once

#include "platform/chart/series_index.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVector>

class QDateTime;

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Everything a graph window tells its plot: the readings of each trace (a "subset": exact X
// day values as doubles and Y values as singles, the same number of points in every
// subset), their looks, the Y axes with their scales, titles, reference lines, the two
// cursor lines, comment annotations, the table under the plot and the zoom. No widget: the
// same model is painted onto the screen, a printer page, a PDF or an image (plot_painter.h)
// and the widget (platform/ui/chart/plot_widget.h) only turns mouse gestures into calls here.
namespace kalvix::chart {

// Line type codes of the traces and cursor lines as the settings store them. Only 0, 5, 6,
// 9, 10 and 11 are written by the graph windows (thin to extra thick); 1 to 4 draw dashed
// and dotted thin lines (reference lines use them).
struct LinePen {
    double width = 1;         // in device-independent pixels (1/96 inch)
    Qt::PenStyle style = Qt::SolidLine;
};
LinePen linePenFor(int lineTypeCode);

enum class TraceStyle { Line, Points, LineAndPoints };
enum class ScaleMode { Automatic, Manual };   // 0 and 3 where a number is stored
enum class AxisSide { Left, Right };
// Overlaid: every axis spans the whole plot height, axes alternate left and right by their
// side. Stacked: the plot height is shared out between the axes, first axis on top.
enum class AxisLayout { Overlaid, Stacked };
enum class GridMode { Both = 0, YOnly = 1, XOnly = 2, None = 3 };
enum class AnnotationKind { None = 0, Pointer = 37 };

struct Subset {
    QString label;
    QColor colour = Qt::blue;
    int lineType = 0;
    TraceStyle style = TraceStyle::Line;
    int axis = 0;                  // Y axis, from 0
    QVector<double> x;             // day values; 0 = no reading
    QVector<float> y;              // NaN or the null value = missing reading
};

struct YAxis {
    QString title;
    AxisSide side = AxisSide::Left;
    ScaleMode scale = ScaleMode::Automatic;
    double manualMin = 0;
    double manualMax = 1;
    int decimals = -1;             // label decimals; -1 chooses from the tick step
};

struct ValueRange {
    double min = 0;
    double max = 1;
    bool operator==(const ValueRange&) const = default;
};

// Horizontal reference line (user lines A/B per axis, alarm levels).
struct HorizontalLine {
    bool used = false;
    double value = 0;
    QString text;
    int type = 0;                  // a line type code
    QColor colour = Qt::red;
    int axis = 0;
};

// Vertical cursor line (T1 = 0, T2 = 1).
struct VerticalLine {
    bool shown = false;
    double x = 0;
    QString label;
    int lineType = 0;
    QColor colour = Qt::black;
};

// A comment pinned to a point of a trace. The text is the user's text only: where a dragged
// text sits is kept apart in textX/textY (both set, or the text sits beside its pointer), so a
// bar or an "H" in a comment can never be taken for a place.
struct Annotation {
    AnnotationKind kind = AnnotationKind::None;
    double x = 0;
    double y = 0;
    QString text;
    int axis = 0;
    QColor colour = Qt::black;
    std::optional<double> textX;   // day value of the text box's top left corner
    std::optional<double> textY;   // value on the annotation's axis
};

// The table drawn under the plot (cursor values, time-offset notice).
struct TableAnnotation {
    bool shown = false;
    int rows = 0;
    int columns = 0;
    QStringList cells;             // row-major, rows * columns
    QVector<QColor> textColours;   // per cell; invalid = black
    QColor background = QColor(245, 255, 255);
    QString cell(int r, int c) const;
    void setCell(int r, int c, const QString& text, const QColor& colour = QColor());
    void resize(int rows, int columns);
};

// The zoomed window: X range and the Y range of each axis the rubber band covered.
struct ZoomWindow {
    double xMin = 0;
    double xMax = 0;
    int firstAxis = 0;
    int lastAxis = 0;
    std::vector<std::optional<ValueRange>> y;   // per axis; nullopt = axis keeps its range
};

// The stored form of where a comment's text was dragged to: "H<x>|<y>|" (followed by the text
// where a whole annotation text is meant). X is the day value of the text's place after "H" up to the next bar, Y the value of
// the field before the last bar; both written with a decimal point whatever the locale.
struct AnnotationText {
    std::optional<double> placeX;
    std::optional<double> placeY;
    QString body;
    static AnnotationText parse(const QString& text);
    static QString compose(double placeX, double placeY, const QString& body);
};

class PlotModel {
public:
    static constexpr int kHorizontalLines = 40;   // user lines 0..30, alarm lines 32 and 33
    static constexpr int kAnnotations = 100;      // comments 0..30, 99 = the "none" slot
    static constexpr float kDefaultNullValue = -999999999.0f;

    PlotModel();

    // Back to an empty plot with default looks (at load and unload).
    void reset();

    // ---- data
    // P subsets of N points each; new points have X 0 (not drawn) and Y 0.
    void setShape(int subsets, int pointsPerSubset);
    // The same with X given: every subset shares the time base x (one array for all of them).
    void setShape(int subsets, const QVector<double>& x);
    int subsetCount() const { return int(m_subsets.size()); }
    int pointsPerSubset() const { return m_points; }
    double x(int subset, int point) const;
    float y(int subset, int point) const;
    void setX(int subset, int point, double value);
    void setY(int subset, int point, float value);
    // All X (or Y) values as one block, subset-major: subset s holds s*N .. s*N+N-1.
    std::vector<double> xBlock() const;
    std::vector<float> yBlock() const;
    // Writes `count` values from element `first` on; false when they do not fit the shape.
    bool setXBlock(const double* values, int count, int first = 0);
    bool setYBlock(const float* values, int count, int first = 0);
    // One subset's readings at once; both must have pointsPerSubset() values. A QVector shared
    // between subsets (one time base for all channels) is stored once; readings moved in are
    // taken over without a copy.
    bool setSubsetData(int subset, QVector<double> x, QVector<float> y);

    const Subset& subset(int s) const { return m_subsets.at(std::size_t(s)); }
    void setSubsetLabel(int s, const QString& label);
    void setSubsetColour(int s, const QColor& colour);
    QColor subsetColour(int s) const;
    void setSubsetLineType(int s, int code);
    void setSubsetStyle(int s, TraceStyle style);
    void setSubsetAxis(int s, int axis);

    // Which subsets are drawn, in drawing order; an empty list draws all of them.
    void setDrawnSubsets(const std::vector<int>& subsets) { m_drawn = subsets; }
    std::vector<int> drawnSubsets() const;
    bool isDrawn(int s) const;

    float nullValue() const { return m_null; }
    void setNullValue(float v) { m_null = v; }
    // The level-of-detail index of a subset, built when first asked after a change.
    std::shared_ptr<const SeriesIndex> index(int s) const;

    // ---- axes and ranges
    void setAxisCount(int n);
    int axisCount() const { return int(m_axes.size()); }
    YAxis& axis(int a) { return m_axes.at(std::size_t(a)); }
    const YAxis& axis(int a) const { return m_axes.at(std::size_t(a)); }
    AxisLayout axisLayout() const { return m_layout; }
    void setAxisLayout(AxisLayout l) { m_layout = l; }
    // The shown Y range of an axis: the zoomed range while zoomed, else the manual range in
    // manual mode, else the drawn readings' span with a margin.
    ValueRange yRange(int axis) const;
    ValueRange automaticYRange(int axis) const;
    // The lowest and highest reading of every subset on an axis, drawn or not.
    ValueSpan readingSpan(int axis) const;
    // The shown X range: zoomed, else the span of the drawn readings.
    ValueRange xRange() const;
    ValueRange fullXRange() const;

    // ---- zoom
    void zoomTo(const ZoomWindow& w);
    void unzoom();
    bool isZoomed() const { return m_zoom.has_value(); }
    const std::optional<ZoomWindow>& zoom() const { return m_zoom; }
    bool dragZoomEnabled() const { return m_dragZoom; }
    void setDragZoomEnabled(bool on) { m_dragZoom = on; }
    // Cleared at every zoom; the graph window sets it when its button bar is used.
    bool zoomAcknowledged() const { return m_zoomAcknowledged; }
    void setZoomAcknowledged(bool on) { m_zoomAcknowledged = on; }

    // ---- texts and looks
    QString title;
    QString subtitle;
    QString xTitle;
    bool legendShown = false;
    bool monochrome = false;
    bool pointMarks = false;
    GridMode grid = GridMode::Both;
    int fontStep = 1;              // 0 small, 1 medium, 2 large
    QString fontFamily = QStringLiteral("Arial Narrow");
    QColor background = Qt::white;
    QColor plotBackground = Qt::white;
    QColor ink = QColor(51, 51, 51);
    // Day value and tick step (days) -> X label lines. Default: date, then time of day.
    std::function<QStringList(double day, double stepDays)> xLabelText;

    // ---- reference lines, cursors, comments, table
    HorizontalLine& horizontalLine(int i) { return m_hLines.at(std::size_t(i)); }
    const HorizontalLine& horizontalLine(int i) const { return m_hLines.at(std::size_t(i)); }
    void clearHorizontalLines();
    bool horizontalLinesShown = false;

    VerticalLine& verticalLine(int i) { return m_vLines.at(std::size_t(i)); }
    const VerticalLine& verticalLine(int i) const { return m_vLines.at(std::size_t(i)); }
    static constexpr int kVerticalLines = 2;

    Annotation& annotation(int i) { return m_annotations.at(std::size_t(i)); }
    const Annotation& annotation(int i) const { return m_annotations.at(std::size_t(i)); }
    void clearAnnotations();
    bool annotationsShown = true;

    TableAnnotation table;

private:
    void touch(int s);

    std::vector<Subset> m_subsets;
    int m_points = 0;
    std::vector<int> m_drawn;
    float m_null = kDefaultNullValue;
    mutable std::vector<std::shared_ptr<const SeriesIndex>> m_indexes;
    std::vector<YAxis> m_axes;
    AxisLayout m_layout = AxisLayout::Overlaid;
    std::optional<ZoomWindow> m_zoom;
    bool m_dragZoom = true;
    bool m_zoomAcknowledged = false;
    std::array<HorizontalLine, kHorizontalLines> m_hLines;
    std::array<VerticalLine, kVerticalLines> m_vLines;
    std::array<Annotation, kAnnotations> m_annotations;
};

// A day value as local date and time, by calendar arithmetic from 30 Dec 1899 (no time zone).
QDateTime dayValueToDateTime(double day);

} // namespace kalvix::chart
