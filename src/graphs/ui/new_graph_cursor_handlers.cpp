// The multi-channel graph's plot handlers: the cursors under the mouse and the statistics of a zoomed range.
#include "graphs/ui/new_graph_window.h"

#include "platform/ui/chart/plot_widget.h"

namespace kalvix::graphs {

// Called once from the constructor, after the plot exists. The lambdas drop the signal arguments
// that their handlers do not use, and the mouse press position is turned into screen coordinates
// for the popup menu.
void NewGraphWindow::connectPlotHandlers()
{
    connect(m_plot, &chart::PlotWidget::zoomed, this, &NewGraphWindow::onZoomed);
    connect(m_plot, &chart::PlotWidget::mouseMoved, this,
            [this](Qt::MouseButtons, Qt::KeyboardModifiers, QPointF pos) { pointerMoved(pos); });
    connect(m_plot, &chart::PlotWidget::cursorReleased, this, &NewGraphWindow::cursorReleased);
    connect(m_plot, &chart::PlotWidget::unzoomed, this, &NewGraphWindow::onUnzoomed);
    connect(m_plot, &chart::PlotWidget::mousePressed, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers, QPointF pos) {
                graphContextMenu(button, m_plot->mapToGlobal(pos.toPoint()));
            });
}

void NewGraphWindow::pointerMoved(QPointF pos)
{
    if (m_plot->model().subsetCount() == 0)
        return;
    // The cursors work in data units, so only the x value of the converted position is passed on.
    // The tree is refreshed afterwards because its rows come from the document.
    m_cursors.pointerMoved(m_plot->pixelToData(0, pos).x());
    refreshTree();
    m_plot->update();
}

void NewGraphWindow::cursorReleased(int line)
{
    m_cursors.cursorReleased(line);
    m_plot->apply();
}

void NewGraphWindow::onZoomed()
{
    GraphIsZoomed = true;
    chart::PlotModel& model = m_plot->model();
    // The zoom counts as new until the next click on the button bar, which acknowledges it.
    model.setZoomAcknowledged(false);
    if (const auto& z = model.zoom())
        m_doc.recalculateRangeStatistics(z->xMin, z->xMax, false, z->firstAxis, z->lastAxis);
    refreshTree();
}

void NewGraphWindow::onUnzoomed()
{
    GraphIsZoomed = false;
    const chart::ValueRange x = m_plot->model().fullXRange();
    // The counterpart of onZoomed: the statistics are made again over the full x range and from
    // axis 0 on, so no zoomed figures stay in the tree.
    m_doc.recalculateRangeStatistics(x.min, x.max, true, 0, m_plot->model().axisCount());
    refreshTree();
}

} // namespace kalvix::graphs
