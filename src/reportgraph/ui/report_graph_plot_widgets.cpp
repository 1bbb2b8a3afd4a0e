// The plot and axis widgets: painting through the renderer, mouse gestures handed to the window.
#include "reportgraph/ui/report_graph_window.h"

#include "reportgraph/report_graph_renderer.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace kalvix::reportgraph {

// ---------------------------------------------------------------- plot

PlotWidget::PlotWidget(ReportGraphWindow* owner) : QWidget(owner), m_owner(owner)
{
    setObjectName(QStringLiteral("picGraph"));
    // Without tracking, Qt sends moves only while a button is held, and the readout has to follow
    // a bare pointer too.
    setMouseTracking(true);
    setMinimumSize(100, 80);
    // Qt no longer erases the background first, so paintEvent must cover the whole widget itself,
    // as the white fill does while painting is suspended.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PlotWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_owner->paintSuspended()) {
        p.fillRect(rect(), Qt::white);
        return;
    }
    const QStringList legend = legendLines(m_owner->stats(), m_owner->data());
    paintPlot(p, m_owner->view(), m_owner->data(), legend, {width(), height(), false});
    if (m_dragging && !m_band.isNull()) {
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.drawRect(m_band);
    }
}

void PlotWidget::mousePressEvent(QMouseEvent* e)
{
    if (m_owner->justOpened())
        return;
    if (e->button() == Qt::RightButton) {
        m_owner->showValueAxisPopup(e->globalPosition().toPoint());
        return;
    }
    if (e->button() == Qt::LeftButton) {
        m_start = e->position().toPoint();
        m_band = QRect(m_start, m_start);
        m_dragging = true;
    }
}

void PlotWidget::mouseMoveEvent(QMouseEvent* e)
{
    if (m_owner->justOpened())
        return;
    // Moves keep arriving after a pressed pointer leaves the widget. On a plot 600 wide, x = 750
    // becomes 600 and x = -20 becomes 0.
    const QPoint pt(std::clamp(int(e->position().x()), 0, width()), std::clamp(int(e->position().y()), 0, height()));
    if (m_dragging) {
        m_band = QRect(m_start, pt).normalized();
        update();
    }
    m_owner->updateReadout(pt.x(), pt.y());
}

void PlotWidget::mouseReleaseEvent(QMouseEvent* e)
{
    if (m_owner->justOpened()) {
        // Drops a drag that was under way when a graph was loaded, so the band stops following the
        // pointer.
        m_dragging = false;
        return;
    }
    if (!m_dragging || e->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    const QPoint pt(std::clamp(int(e->position().x()), 0, width()), std::clamp(int(e->position().y()), 0, height()));
    const QRect band = QRect(m_start, pt).normalized();
    // With both snap points set, a click or a band only removes them; zooming or snapping takes
    // another gesture.
    if (m_owner->view().Snap1_Set && m_owner->view().Snap2_Set) {
        m_owner->clearSnapPointsAndRedraw();
        return;
    }
    // QRect counts both corner pixels, so press and release on one pixel give a 1 by 1 band. The
    // test against m_start is what makes that a click.
    if (band.width() == 0 || band.height() == 0 || pt == m_start)
        m_owner->clickAt(pt.x(), e->modifiers() & Qt::ShiftModifier);
    else
        m_owner->zoomTo(band);
    update();
}

// ---------------------------------------------------------------- axes

AxisWidget::AxisWidget(ReportGraphWindow* owner, bool timeAxis) : QWidget(owner), m_owner(owner), m_time(timeAxis)
{
    setObjectName(timeAxis ? QStringLiteral("axisX") : QStringLiteral("axisY"));
    if (timeAxis)
        setFixedHeight(std::max(44, fontMetrics().height() * 3));
    else
        setFixedWidth(std::max(80, fontMetrics().horizontalAdvance(QStringLiteral("+000.00°C")) + 20));
    setCursor(timeAxis ? Qt::SizeHorCursor : Qt::SizeVerCursor);
}

void AxisWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    if (m_owner->paintSuspended())
        return;
    Report_Graph_View& v = m_owner->view();
    // The view is the window's own, not a copy, so these two values must be set before the labels
    // are drawn from it.
    v.Pen_Width = 1;
    v.Print_Line_Height = fontMetrics().height();
    if (m_time) {
        drawXLabels(p, v, {width(), height(), false});
    } else {
        // Beside the plot's value area, below its header.
        const int top = m_owner->plotHeaderNow().height;
        // With a widget 300 high and a header of 40, the labels start at 40 and share the
        // remaining 260 with the plot's values.
        p.translate(0, top);
        drawYLabels(p, v, m_owner->data(), {width() - 1, height() - top, false});
    }
}

void AxisWidget::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::RightButton && !m_time) {
        m_owner->showValueAxisPopup(e->globalPosition().toPoint());
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    m_owner->clearSnapPointsAndRedraw();
    m_start = e->position().toPoint();
    // The centre at the press is kept because each move pans by the whole distance from there, so
    // rounding does not add up over a long drag.
    m_startXCentre = m_owner->view().X_Centre;
    m_startYCentre = m_owner->view().Y_Centre;
    m_dragging = true;
}

void AxisWidget::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_dragging)
        return;
    const QPoint d = e->position().toPoint() - m_start;
    if (m_time)
        panTime(m_owner->view(), m_startXCentre, d.x(), m_owner->plot()->width());
    else
        panValue(m_owner->view(), m_startYCentre, d.y(), m_owner->plot()->height() - m_owner->plotHeaderNow().height);
    m_owner->refreshAll();
}

void AxisWidget::mouseReleaseEvent(QMouseEvent*)
{
    if (!m_dragging)
        return;
    m_dragging = false;
    // The visible readings change only along the time axis. Their range must be renewed before the
    // statistics, which a drag leaves alone until the button is released.
    if (m_time)
        Visible_Index_Range(m_owner->view(), *m_owner->data().readings);
    m_owner->recalculateStats();
    m_owner->refreshAll();
}

} // namespace kalvix::reportgraph
