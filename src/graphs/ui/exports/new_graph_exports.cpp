#include "graphs/ui/exports/new_graph_exports.h"

#include "graphs/exports/device_history_picture.h"
#include "graphs/exports/export_paths.h"
#include "graphs/exports/graph_export_sources.h"
#include "graphs/table/graph_readings_table.h"
#include "graphs/table/readings_table.h"
#include "graphs/ui/new_graph_window.h"
#include "platform/chart/plot_painter.h"
#include "platform/ui/chart/plot_widget.h"
#include "shell/helpers/logger_names.h"
#include "shell/helpers/word_join.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/ui/main_window.h"

#include <QCursor>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <vector>

namespace kalvix::graphs {

namespace {

NewGraphWindow* window() { return NewGraphWindow::instance(); }

// The reading table cell by cell, the headings as row 0; read while the export runs (the
// table shares its readings, so the cells stay good while the window is open).
std::function<QString(int, int)> tableCells(const ReadingsTable& t)
{
    return [t](int row, int column) { return row == 0 ? t.heading(column) : t.cell(row - 1, column); };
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
    setCsvTable(in, w.tableModel().table());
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
    s.plotModel = []() -> const chart::PlotModel* {
        auto* w = window();
        return w ? &w->plot()->model() : nullptr;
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
        const ReadingsTable& table = w->tableModel().table();
        source.rowCount = table.rowCount() + 1;
        source.columnCount = table.columnCount();
        source.cell = tableCells(table);
        return source;
    };
    s.printDialogTitle = [] {
        NewGraphWindow* w = window();
        const int type = w ? fromDataSet(*w, [](const auto& d) { return int(d.logger_type); }) : 0;
        const QString report = resText(1392);
        // A title: without the stop of the text ("QM461T Report").
        return asTitle(Logger_Type_Name(type) + (report.isEmpty() ? QStringLiteral(" Report.") : report));
    };
    s.selectedTableText = [] {
        NewGraphWindow* w = window();
        if (!w)
            return QString();
        // The block of cells the selection spans.
        const QModelIndexList selected = w->table()->selectionModel()->selectedIndexes();
        if (selected.isEmpty())
            return QString();
        int top = selected.first().row(), bottom = top, left = selected.first().column(), right = left;
        for (const QModelIndex& i : selected) {
            top = std::min(top, i.row());
            bottom = std::max(bottom, i.row());
            left = std::min(left, i.column());
            right = std::max(right, i.column());
        }
        const ReadingsTable& t = w->tableModel().table();
        QStringList lines;
        for (int row = top; row <= bottom; ++row) {
            QStringList cells;
            for (int c = left; c <= right; ++c)
                cells << t.cell(row, c);
            lines << cells.join(QLatin1Char('\t'));
        }
        return lines.join(QLatin1Char('\n'));
    };

    // A fresh button download leaves its graph beside the button's device history, for the
    // return request.
    NewGraphWindow::setLoadedAction(QStringLiteral("device history picture"), [](NewGraphWindow& w) {
        if (const DataSet* ds = w.document().dataSet())
            Export_RMA_Graph_Image(*ds, appConfig().Data_From_File, [&w](QPainter& p, const QSize& size) {
                chart::paint(p, QRectF(QPointF(0, 0), QSizeF(size)), w.plot()->model());
            });
    });

    // The window's Export command is its own: the paths, the checksum question, the popup.
    (void)mainWindow;
}

} // namespace kalvix::graphs
