#pragma once

#include "graphs/exports/picture_export.h"
#include "graphs/exports/table_csv.h"
#include "graphs/printing/table_page.h"

#include <QSize>
#include <QString>

#include <functional>

// What the exports need of a graph window. The windows fill these when the program is put
// together; an empty member means the window cannot do that export (the command then does
// nothing, as when the window is not open).
namespace kalvix::chart {
class PlotModel;
}

namespace kalvix::graphs {

struct GraphExportSource {
    std::function<bool()> isOpen;
    // The graph's size on screen, in pixels (the size of BMP and EMF pictures).
    std::function<QSize()> pixelSize;
    GraphPainter paint;
    // The plot's readings, for the data as text of the plot's own export dialogs.
    std::function<const chart::PlotModel*()> plotModel;
    // Around a picture export: a zoomed graph keeps its zoomed value range in the picture
    // (begin) and gets its own scale settings back afterwards (end).
    std::function<void()> beginPictureExport;
    std::function<void()> endPictureExport;
    // The reading table for the CSV/TXT export, and for printing (with its page title).
    std::function<TableCsvInput()> tableForCsv;
    std::function<TablePrintSource()> tableForPrint;
    // Title of the print dialog: the model name and " Report.".
    std::function<QString()> printDialogTitle;
    // The selected cells of the reading table as text (tab between cells, a line per row).
    std::function<QString()> selectedTableText;

    bool open() const { return isOpen && isOpen(); }
};

struct GraphExportSources {
    GraphExportSource report;         // frmGraphRpt: the single-logger report graph
    GraphExportSource multiChannel;   // frmNewGraph
    GraphExportSource overlay;        // frmOverlayGraph
    // Shows the e-mail window (modal) for the picture just written to emailPicturePath();
    // empty while there is no e-mail window.
    std::function<void()> showEmailWindow;
};

GraphExportSources& graphExportSources();

} // namespace kalvix::graphs
