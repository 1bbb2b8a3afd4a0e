/*
 * Connects the overlay graph to the export code through a source made of callbacks, and gives the
 * bar's Export command a popup menu. Each callback looks the window up again when it runs, so the
 * source holds no pointer to a window that may have closed; with none open it answers with an
 * invalid size or a null model. The Export action reaches this menu only once
 * connectOverlayGraphExports has run.
 */
#include "graphs/exports/export_paths.h"
#include "graphs/exports/graph_export_sources.h"
#include "graphs/ui/overlay_graph_window.h"
#include "platform/chart/plot_painter.h"
#include "platform/ui/chart/plot_widget.h"
#include "shell/ui/main_window.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QPainter>

namespace kalvix::graphs {

void connectOverlayGraphExports(MainWindow& mainWindow)
{
    GraphExportSource& s = graphExportSources().overlay;
    s = {};
    s.isOpen = [] { return OverlayGraphWindow::instance() != nullptr; };
    s.pixelSize = [] {
        OverlayGraphWindow* w = OverlayGraphWindow::instance();
        return w ? w->plot()->size() : QSize();
    };
    s.plotModel = []() -> const chart::PlotModel* {
        auto* w = OverlayGraphWindow::instance();
        return w ? &w->plot()->model() : nullptr;
    };
    s.paint = [](QPainter& p, const QSize& size) {
        if (OverlayGraphWindow* w = OverlayGraphWindow::instance())
            chart::paint(p, QRectF(QPointF(0, 0), QSizeF(size)), w->plot()->model());
    };

    // The overlay has no reading table: its export popup offers the pictures only.
    MainWindow* main = &mainWindow;
    OverlayGraphWindow::setCommandAction(GraphCommand::Export, [main](OverlayGraphWindow&) {
        Setup_Export_Paths();
        QMenu* popup = main->popupMenu(QStringLiteral("mnuPopExport"));
        if (!popup)
            return;
        // Only the entries hidden here are remembered, so one that was invisible beforehand stays
        // invisible afterwards.
        std::vector<QAction*> hidden;
        for (QAction* a : popup->actions())
            if (a->isVisible()
                && (a->objectName() == QLatin1String("mnuMulti_ExportCSV")
                    || a->objectName() == QLatin1String("mnuMulti_ExportEMAIL")
                    || a->objectName() == QLatin1String("mnuMulti_PrintCSV"))) {
                a->setVisible(false);
                hidden.push_back(a);
            }
        // exec returns only when the menu has closed, so the entries are not shown again too
        // early.
        popup->exec(QCursor::pos());
        for (QAction* a : hidden)
            a->setVisible(true);
    });
}

} // namespace kalvix::graphs
