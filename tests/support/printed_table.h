// A readings table printed as the table print draws it, read back from the page: what a user sees
// on paper, cell by cell.
#pragma once

#include "graphs/printing/table_page.h"
#include "graphs/table/readings_table.h"
#include "support/drawn_texts.h"

#include <QPainter>
#include <QStringList>

namespace kalvix::test {

// The cells of a table column on the first printed page.
inline QStringList printedColumn(const graphs::ReadingsTable& table, int column)
{
    graphs::TablePrintSource source;
    source.rowCount = table.rowCount() + 1;
    source.columnCount = table.columnCount();
    source.cell = [&table](int row, int c) { return row == 0 ? table.heading(c) : table.cell(row - 1, c); };
    TextCaptureDevice device(graphs::kTablePageWidth, graphs::kTablePageHeight);
    QPainter painter(&device);
    graphs::Render_Table_Page(painter, source, 1, {});
    painter.end();
    // The rows stand 60 units apart from 270 below the empty title.
    const int x = graphs::tableColumnX(column, graphs::tableColumnStep(source.columnCount));
    QStringList cells;
    for (int r = 0; r < graphs::kTableRowsPerPage && r < table.rowCount(); ++r)
        cells << drawnTextAt(device.engine.texts, x, 270 + 60 * r);
    return cells;
}

} // namespace kalvix::test
