#include "output/ui/graph_report_command.h"

#include "graphs/ui/new_graph_window.h"
#include "output/graph_pdf_report.h"

#include <QTableWidget>
#include <QTreeWidget>

namespace kalvix::output {

namespace {

QString itemText(const QTableWidgetItem* item) { return item ? item->text() : QString(); }

// The table as the report reads it: the headings first, then the rows. Headings are taken from
// the header when the table has one, else the table's first row is its heading row.
QVector<QStringList> readingsTable(const QTableWidget& table)
{
    QVector<QStringList> rows;
    const int columns = table.columnCount();
    bool headed = false;
    QStringList headings;
    for (int c = 0; c < columns; ++c) {
        const QTableWidgetItem* h = table.horizontalHeaderItem(c);
        headed = headed || h;
        headings << itemText(h);
    }
    if (headed)
        rows.push_back(headings);
    for (int r = 0; r < table.rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < columns; ++c)
            row << itemText(table.item(r, c));
        rows.push_back(row);
    }
    return rows;
}

} // namespace

GraphWindowSnapshot graphWindowSnapshot(graphs::NewGraphWindow& window)
{
    GraphWindowSnapshot s;
    const graphs::NewGraphDocument& doc = window.document();
    s.plot = doc.plot();
    for (const graphs::TreeRow& row : doc.treeRows()) {
        s.treeRows << row.columns.value(graphs::kColText);
        if (row.channel != 0)
            s.channelRows.push_back({row.columns, row.colour});
    }
    if (const QTreeWidgetItem* header = window.tree()->headerItem())
        for (int c = 0; c < header->columnCount(); ++c)
            s.treeHeadings << header->text(c);
    s.readingsTable = readingsTable(*window.table());
    return s;
}

bool Run_Graph_Enhanced_Print(graphs::NewGraphWindow& window)
{
    window.setEnabled(false);
    const bool written = Make_Graph_PDF(graphWindowSnapshot(window));
    window.setEnabled(true);
    return written;
}

} // namespace kalvix::output
