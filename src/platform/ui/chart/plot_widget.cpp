/*
 * Shows a plot model as a widget and turns mouse gestures into changes of that model, with signals
 * for the windows around it. A press picks one kind of drag, the moves act by that kind, and a
 * release or the loss of focus ends it. The layout is cached: apply() and a resize drop it, the
 * next question about pixels builds it again, and a paint always renews it. A change to the model
 * is followed by apply(), so that later pixel conversions use the new layout.
 */
#include "platform/ui/chart/plot_widget.h"

#include "platform/chart/plot_painter.h"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace kalvix::chart {

namespace {
constexpr double kGrabPixels = 4;
constexpr double kHoverPixels = 8;
} // namespace

PlotWidget::PlotWidget(QWidget* parent) : QWidget(parent)
{
    // Without tracking, moves arrive only while a button is down, and readings could not be
    // reported under a hovering mouse.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    // Qt does not clear the background before a paint now, so paint() has to cover the whole
    // widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(120, 90);
}

void PlotWidget::apply()
{
    m_geometry.reset();
    update();
}

void PlotWidget::unzoom()
{
    m_model.unzoom();
    apply();
    emit unzoomed();
}

// The reference points into the cache: it holds only until the next apply(), resize or paint, so
// callers take what they need from it before they call apply().
const PlotGeometry& PlotWidget::plotGeometry() const
{
    if (!m_geometry)
        m_geometry = layoutPlot(m_model, QRectF(rect()), 1.0);
    return *m_geometry;
}

QPointF PlotWidget::pixelToData(int axis, QPointF pixel) const
{
    const PlotGeometry& g = plotGeometry();
    return {g.pixelToX(pixel.x()), g.pixelToY(axis, pixel.y())};
}

QImage PlotWidget::plotImage(QSize size) const { return renderImage(m_model, size); }

bool PlotWidget::copyToClipboard(QSize size) const
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || size.isEmpty())
        return false;
    clipboard->setImage(plotImage(size));
    return true;
}

void PlotWidget::paintEvent(QPaintEvent*)
{
    // The layout follows the model at every paint: settings changed since the last one show.
    m_geometry = layoutPlot(m_model, QRectF(rect()), 1.0);
    QPainter p(this);
    paint(p, *m_geometry, m_model);
    if (m_drag == Drag::Band) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        // A drag up and to the left gives a negative size, which normalized() turns round: from
        // (200,150) to (120,90) becomes 80 by 60 at (120,90).
        p.drawRect(QRectF(m_pressAt, m_dragNow).normalized().intersected(m_geometry->plot));
    }
}

void PlotWidget::resizeEvent(QResizeEvent* event)
{
    m_geometry.reset();
    QWidget::resizeEvent(event);
}

void PlotWidget::mousePressEvent(QMouseEvent* event)
{
    const QPointF pos = event->position();
    m_lastMouse = pos;
    emit mousePressed(event->button(), event->modifiers(), pos);
    // Fetched after mousePressed is emitted, so that the hit tests below see what a handler
    // applied to the model.
    const PlotGeometry& g = plotGeometry();
    if (event->button() == Qt::RightButton) {
        emit contextMenuRequested(event->globalPosition().toPoint());
        return;
    }
    m_pressAt = m_dragNow = pos;
    const bool pan = event->button() == Qt::MiddleButton
                     || (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier));
    // On a plot that is not zoomed, Shift with the left button falls through and acts as a plain
    // left press.
    if (pan && m_model.isZoomed() && g.plot.contains(pos)) {
        m_drag = Drag::Pan;
        // A copy of the layout at the press. Each move pans from it by the whole distance since
        // the press; the current layout already contains the earlier moves and would add them
        // again.
        m_panFrom = g;
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (m_cursorDrag) {
        const int line = verticalLineAt(m_model, g, pos, kGrabPixels);
        if (line >= 0) {
            m_drag = Drag::Cursor;
            m_dragIndex = line;
            emit cursorGrabbed(line);
            return;
        }
    }
    const int comment = annotationAt(m_model, g, pos);
    if (comment >= 0) {
        emit annotationClicked(comment);
        // The handler may have switched drag zoom off to let the text move.
        if (!m_model.dragZoomEnabled()) {
            // The layout is asked for anew, since a handler that called apply() has dropped the
            // one g refers to.
            for (const auto& [i, box] : plotGeometry().annotationBoxes) {
                if (i == comment) {
                    m_drag = Drag::Annotation;
                    m_dragIndex = comment;
                    m_annotationGrab = pos - box.topLeft();
                }
            }
        }
        return;
    }
    if (m_model.dragZoomEnabled() && g.plot.contains(pos))
        m_drag = Drag::Band;
}

void PlotWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF pos = event->position();
    m_lastMouse = pos;
    m_dragNow = pos;
    switch (m_drag) {
    case Drag::Band:
        update();
        break;
    case Drag::Pan:
        m_model.zoomTo(pannedWindow(m_model, *m_panFrom, pos - m_pressAt));
        apply();
        break;
    case Drag::Cursor: {
        const PlotGeometry& g = plotGeometry();
        const ValueRange full = m_model.fullXRange();
        // Keeps the line within the data: with X from 10 to 50, a mouse at 57 leaves it at 50.
        const double x = std::clamp(g.pixelToX(pos.x()), full.min, full.max);
        m_model.verticalLine(m_dragIndex).x = x;
        apply();
        emit cursorMoved(m_dragIndex, x);
        break;
    }
    case Drag::Annotation: {
        const PlotGeometry& g = plotGeometry();
        Annotation& an = m_model.annotation(m_dragIndex);
        // Keeps the text under the same point of the mouse: a box at (100,40) pressed at (108,45)
        // has a grab of (8,5), so a move to (130,60) puts its corner at (122,55).
        const QPointF topLeft = pos - m_annotationGrab;
        an.textX = g.pixelToX(topLeft.x());
        an.textY = g.pixelToY(an.axis, topLeft.y());
        apply();
        break;
    }
    case Drag::None: {
        const auto hit = nearestReading(m_model, plotGeometry(), pos, kHoverPixels);
        const int s = hit ? hit->subset : -1, p = hit ? hit->point : -1;
        // Reported only when the reading changes, with -1 for both once the mouse leaves it.
        if (s != m_hoverSubset || p != m_hoverPoint) {
            m_hoverSubset = s;
            m_hoverPoint = p;
            emit readingHovered(s, p);
        }
        break;
    }
    }
    emit mouseMoved(event->buttons(), event->modifiers(), pos);
}

void PlotWidget::mouseReleaseEvent(QMouseEvent* event)
{
    const QPointF pos = event->position();
    m_lastMouse = pos;
    m_dragNow = pos;
    const Drag drag = m_drag;
    const int index = m_dragIndex;
    // Ends the drag before any signal goes out, so a handler that takes the focus away does not
    // make focusOutEvent() report the cursor's release a second time. The kind and index are
    // copied first because endDrag() clears them.
    endDrag();
    if (drag == Drag::Band) {
        const auto w = zoomWindowFor(m_model, plotGeometry(), QRectF(m_pressAt, pos));
        if (w) {
            m_model.zoomTo(*w);
            apply();
            emit zoomed();
        } else {
            // No usable window came of the band; the repaint takes its rectangle off the screen.
            update();
        }
    } else if (drag == Drag::Cursor) {
        emit cursorReleased(index);
    } else if (drag == Drag::Annotation) {
        emit annotationMoved(index);
    } else if (drag == Drag::Pan) {
        emit zoomed();
    }
    emit mouseReleased(event->button(), event->modifiers(), pos);
}

// Losing the focus abandons a band without zooming, while a pan or a moved cursor keeps the place
// it has reached.
void PlotWidget::focusOutEvent(QFocusEvent* event)
{
    const Drag drag = m_drag;
    const int index = m_dragIndex;
    endDrag();
    if (drag == Drag::Cursor)
        emit cursorReleased(index);
    update();
    emit focusLost();
    QWidget::focusOutEvent(event);
}

void PlotWidget::endDrag()
{
    m_drag = Drag::None;
    m_dragIndex = -1;
    m_panFrom.reset();
}

} // namespace kalvix::chart
