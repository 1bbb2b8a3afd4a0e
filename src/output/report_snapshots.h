#pragma once

#include "graphs/channel_rows.h"
#include "platform/chart/plot_model.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVector>

#include <vector>

// What the PDF reports take from the graph windows: a widget-free snapshot of what the window
// shows (the plot as drawn, the rows of the column tree, the readings table, the overlay's
// logger grid). The window's command builds it; the report draws from it alone.
namespace kalvix::output {

// One channel row of the column tree: cells[0] is the row's own text ("CH1"), cells[k] the
// text of column k (graphs::TreeColumn); missing cells read as empty.
struct ReportChannelRow {
    QStringList cells;
    QColor colour;      // the channel's trace colour
    QString cell(int column) const { return column < cells.size() ? cells.at(column) : QString(); }
};

// The multi-channel graph window as its enhanced print sees it.
struct GraphWindowSnapshot {
    chart::PlotModel plot;                      // the graph as shown, zoom included
    QStringList treeRows;                       // every row's own text by position: row 1 at [0]
    QStringList treeHeadings;                   // column headings, [0] the rows' own column
    std::vector<ReportChannelRow> channelRows;  // the last rows of the tree, one per trace
    // The readings table: row 0 the headings; column 0 the reading number, column 1 the date
    // and time, then one column per value.
    QVector<QStringList> readingsTable;

    bool hasTreeColumn(int column) const { return column < treeHeadings.size(); }
    QString treeHeading(int column) const { return column < treeHeadings.size() ? treeHeadings.at(column) : QString(); }
    // Row text by position from 1; empty when there is none.
    QString treeRow(int position) const
    {
        return position >= 1 && position <= treeRows.size() ? treeRows.at(position - 1) : QString();
    }
    // The row just above the channel rows (the "CHANNELS" row).
    QString channelsRowText() const { return treeRow(int(treeRows.size() - channelRows.size())); }
};

// A cell of the overlay window's logger grid.
struct OverlayGridCell {
    QString text;
    bool shifted = false;    // a start date the time shift has moved (the grid shows it in red)
};

// The overlay window as its enhanced print sees it.
struct OverlayWindowSnapshot {
    chart::PlotModel plot;
    // The logger grid: row 0 the headings, then one row per file; columns device, type, serial
    // number, file start, graph start, then the channel and manifest columns.
    QVector<QVector<OverlayGridCell>> grid;
};

} // namespace kalvix::output
