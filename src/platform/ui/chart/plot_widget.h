#pragma once

#include "platform/chart/plot_geometry.h"
#include "platform/chart/plot_model.h"

#include <QImage>
#include <QWidget>

#include <optional>

// The plot on screen: paints its model through the one painting (plot_painter.h) and turns
// mouse gestures into model changes and signals. A left drag on the plot zooms to the rubber
// band (while drag zoom is on); a drag with Shift or the middle button pans a zoomed plot; a
// left press on a cursor line drags it; a press on a comment reports it and, while drag zoom
// is off, drags its text (the text place follows). Everything else the graph
// windows decide from the signals.
namespace kalvix::chart {

class PlotWidget : public QWidget {
    Q_OBJECT

public:
    explicit PlotWidget(QWidget* parent = nullptr);

    PlotModel& model() { return m_model; }
    const PlotModel& model() const { return m_model; }

    // Apply the model's settings and redraw.
    void apply();
    // Back to the whole data; emits unzoomed().
    void unzoom();

    // The layout of the last paint (laid out now when the widget has not painted yet).
    const PlotGeometry& plotGeometry() const;
    // Where the mouse was last seen over the plot, in widget pixels.
    QPointF lastMousePosition() const { return m_lastMouse; }
    // A widget pixel as X (day value) and Y on an axis.
    QPointF pixelToData(int axis, QPointF pixel) const;

    // The plot as an image of that size, and onto the clipboard (false when there is none).
    QImage plotImage(QSize size) const;
    bool copyToClipboard(QSize size) const;

    // Cursor lines can be dragged with the mouse (on by default).
    void setCursorDragEnabled(bool on) { m_cursorDrag = on; }

signals:
    void mousePressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPointF pos);
    void mouseMoved(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPointF pos);
    void mouseReleased(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPointF pos);
    // The drawn reading under the mouse (subset -1 when none).
    void readingHovered(int subset, int point);
    void zoomed();
    void unzoomed();
    void cursorGrabbed(int line);
    void cursorMoved(int line, double x);
    void cursorReleased(int line);
    void annotationClicked(int index);
    void annotationMoved(int index);
    void contextMenuRequested(QPoint globalPos);
    void focusLost();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    enum class Drag { None, Band, Pan, Cursor, Annotation };
    void endDrag();

    PlotModel m_model;
    mutable std::optional<PlotGeometry> m_geometry;
    QPointF m_lastMouse;
    Drag m_drag = Drag::None;
    QPointF m_pressAt;
    QPointF m_dragNow;
    int m_dragIndex = -1;
    QPointF m_annotationGrab;          // press point inside the dragged comment's box
    std::optional<PlotGeometry> m_panFrom;
    bool m_cursorDrag = true;
    int m_hoverSubset = -1;
    int m_hoverPoint = -1;
};

} // namespace kalvix::chart
