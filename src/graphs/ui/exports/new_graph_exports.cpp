#include "graphs/ui/exports/new_graph_exports.h"

#include "graphs/exports/export_paths.h"
#include "graphs/exports/graph_export_sources.h"
#include "graphs/ui/new_graph_window.h"
#include "platform/chart/plot_painter.h"
#include "platform/ui/chart/plot_widget.h"
#include "shell/helpers/logger_names.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/ui/main_window.h"

#include <QCursor>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QTableWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <vector>

namespace kalvix::graphs {

namespace {

NewGraphWindow* window() { return NewGraphWindow::instance(); }

QString cellText(const QTableWidget* t, int row, int column)
{
    const QTableWidgetItem* item = t->item(row, column);
    return item ? item->text() : QString();
}

// The reading table cell by cell, the headings as row 0; read while the export runs.
std::function<QString(int, int)> tableCells(const QTableWidget* t)
{
    return [table = QPointer<const QTableWidget>(t)](int row, int column) {
        if (!table)
            return QString();
        if (row == 0) {
            const QTableWidgetItem* h = table->horizontalHeaderItem(column);
            return h ? h->text() : QString();
        }
        return cellText(table, row - 1, column);
    };
}

template <typename F>
auto fromDataSet(const NewGraphWindow& w, F f) -> decltype(f(std::declval<const iButton_Class&>()))
{
    const DataSet* ds = const_cast<NewGraphWindow&>(w).document().dataSet();
    if (!ds)
        return {};
    return std::visit([&f](const auto& d) { return f(d); }, *ds);
}

TableCsvInput csvInput(NewGraphWindow& w)
{
    TableCsvInput in;
    in.typeString = fromDataSet(w, [](const auto& d) { return d.TypeString; });
    in.serialNo = fromDataSet(w, [](const auto& d) { return d.Serial_No; });
    const chart::PlotModel& model = w.plot()->model();
    in.pointsPerChannel = model.pointsPerSubset();
    const QTreeWidget* tree = w.tree();
    if (QTreeWidgetItem* header = tree->headerItem())
        for (int c = 0; c < 3; ++c)
            in.treeCaptions << header->text(c);
    // The last rows of the tree in the order shown, one per trace of the graph.
    QList<const QTreeWidgetItem*> rows;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it)
        rows << *it;
    for (qsizetype r = std::max<qsizetype>(0, rows.size() - model.subsetCount()); r < rows.size(); ++r)
        in.channelRows << QStringList{rows[r]->text(0), rows[r]->text(1), rows[r]->text(2)};
    in.tableRowCount = w.table()->rowCount() + 1;
    in.tableColumnCount = w.table()->columnCount();
    in.tableCell = tableCells(w.table());
    const App_Config& c = appConfig();
    in.badChecksum = c.Data_From_File && c.File_Checksum_Failed;
    return in;
}

// The zoomed Y ranges a picture export leaves behind as the axes' manual scale.
std::vector<std::optional<chart::ValueRange>> g_zoomedY;

} // namespace

void connectNewGraphExports(MainWindow& mainWindow)
{
    GraphExportSource& s = graphExportSources().multiChannel;
    s = {};
    s.isOpen = [] { return window() != nullptr; };
    s.pixelSize = [] {
        NewGraphWindow* w = window();
        return w ? w->plot()->size() : QSize();
    };
    s.paint = [](QPainter& p, const QSize& size) {
        if (NewGraphWindow* w = window())
            chart::paint(p, QRectF(QPointF(0, 0), QSizeF(size)), w->plot()->model());
    };
    s.beginPictureExport = [] {
        g_zoomedY.clear();
        NewGraphWindow* w = window();
        if (!w || !w->plot()->model().isZoomed())
            return;
        const chart::PlotModel& m = w->plot()->model();
        for (int a = 0; a < m.axisCount(); ++a)
            g_zoomedY.push_back(m.yRange(a));
    };
    s.endPictureExport = [] {
        NewGraphWindow* w = window();
        if (!w || g_zoomedY.empty())
            return;
        // The picture showed the zoomed value range; the axes keep it as their manual scale.
        chart::PlotModel& m = w->plot()->model();
        for (int a = 0; a < m.axisCount() && a < int(g_zoomedY.size()); ++a)
            if (g_zoomedY[std::size_t(a)]) {
                m.axis(a).scale = chart::ScaleMode::Manual;
                m.axis(a).manualMin = g_zoomedY[std::size_t(a)]->min;
                m.axis(a).manualMax = g_zoomedY[std::size_t(a)]->max;
            }
        g_zoomedY.clear();
        w->plot()->apply();
    };
    s.tableForCsv = [] {
        NewGraphWindow* w = window();
        return w ? csvInput(*w) : TableCsvInput{};
    };
    s.tableForPrint = [] {
        NewGraphWindow* w = window();
        if (!w)
            return TablePrintSource{};
        TablePrintSource source;
        source.title = w->plot()->model().title;
        source.rowCount = w->table()->rowCount() + 1;
        source.columnCount = w->table()->columnCount();
        source.cell = tableCells(w->table());
        return source;
    };
    s.printDialogTitle = [] {
        NewGraphWindow* w = window();
        const int type = w ? fromDataSet(*w, [](const auto& d) { return int(d.logger_type); }) : 0;
        const QString report = resText(1392);
        return Logger_Type_Name(type) + (report.isEmpty() ? QStringLiteral(" Report.") : report);
    };
    s.selectedTableText = [] {
        NewGraphWindow* w = window();
        if (!w)
            return QString();
        const QList<QTableWidgetSelectionRange> ranges = w->table()->selectedRanges();
        if (ranges.isEmpty())
            return QString();
        const QTableWidgetSelectionRange r = ranges.first();
        QStringList lines;
        for (int row = r.topRow(); row <= r.bottomRow(); ++row) {
            QStringList cells;
            for (int c = r.leftColumn(); c <= r.rightColumn(); ++c)
                cells << cellText(w->table(), row, c);
            lines << cells.join(QLatin1Char('\t'));
        }
        return lines.join(QLatin1Char('\n'));
    };

    // The window's Export command opens the main window's export popup.
    MainWindow* main = &mainWindow;
    NewGraphWindow::setCommandAction(GraphCommand::Export, [main](NewGraphWindow&, int) {
        Setup_Export_Paths();
        if (QMenu* popup = main->popupMenu(QStringLiteral("mnuPopExport")))
            popup->popup(QCursor::pos());
    });
}

} // namespace kalvix::graphs
