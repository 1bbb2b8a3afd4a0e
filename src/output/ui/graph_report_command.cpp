/*
 * Copies what the multi-channel graph window shows into a plain snapshot and has the PDF report
 * made from that copy.
 */
#include "output/ui/graph_report_command.h"

#include "graphs/table/readings_table.h"
#include "graphs/ui/new_graph_window.h"
#include "output/graph_pdf_report.h"

#include <QTreeWidget>

namespace kalvix::output {

GraphWindowSnapshot graphWindowSnapshot(graphs::NewGraphWindow& window)
{
    GraphWindowSnapshot s;
    const graphs::NewGraphDocument& doc = window.document();
    s.plot = doc.plot();
    for (const graphs::TreeRow& row : doc.treeRows()) {
        s.treeRows << row.columns.value(graphs::kColText);
        // A row with channel 0 contributes only its text; other rows are also stored with all
        // their columns and their colour.
        if (row.channel != 0)
            s.channelRows.push_back({row.columns, row.colour});
    }
    if (const QTreeWidgetItem* header = window.tree()->headerItem())
        for (int c = 0; c < header->columnCount(); ++c)
            s.treeHeadings << header->text(c);
    s.readingsTable = window.tableModel().table().rows();
    return s;
}

// The window is disabled before the snapshot is taken, so the user cannot change it until the
// report is finished.
bool Run_Graph_Enhanced_Print(graphs::NewGraphWindow& window)
{
    window.setEnabled(false);
    const bool written = Make_Graph_PDF(graphWindowSnapshot(window));
    window.setEnabled(true);
    return written;
}

} // namespace kalvix::output
