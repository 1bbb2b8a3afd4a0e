#pragma once

#include <QString>

#include <functional>

class QPrinter;
class QWidget;

namespace kalvix::chart {
class PlotModel;
}

// The graph window's commands that open something of their own: the print of the graph on
// the printer the user picks, the export menu, and the text viewer of the reader log and the
// manifest.
namespace kalvix::graphs {

class NewGraphWindow;

// A plot on one printed page (landscape), through the print dialog. True only when the page
// reached the printer: a cancelled dialog prints nothing, and a printer that cannot be opened
// or fails while printing is told to the user.
bool printPlot(QWidget* parent, const chart::PlotModel& model, const QString& documentName);
// The graph window's plot, as above.
bool printGraph(NewGraphWindow& window);
// Replaces the print dialog of both (tests print to a PDF file); an empty function restores it.
using GraphPrintDialog = std::function<bool(QPrinter& printer)>;
void setGraphPrintDialog(GraphPrintDialog dialog);
// The print dialog of the graph prints (or its replacement); false when cancelled.
bool showGraphPrintDialog(QPrinter& printer, QWidget* parent);

// The export paths set up, the question on a file whose checksum failed, then the main
// window's export menu at the mouse.
void exportMenu(NewGraphWindow& window);

// A text in a small window with an "Ok" button (object name "frmTextViewer"), not modal.
void showGraphTextViewer(QWidget* parent, const QString& title, const QString& text);

} // namespace kalvix::graphs
