#pragma once

#include <QString>

#include <functional>

class QPrinter;
class QWidget;

// The graph window's commands that open something of their own: the print of the graph on
// the printer the user picks, the export menu, and the text viewer of the reader log and the
// manifest.
namespace kalvix::graphs {

class NewGraphWindow;

// The graph on one printed page (landscape), through the print dialog.
void printGraph(NewGraphWindow& window);
// Replaces the print dialog (tests print to a PDF file); an empty function restores it.
using GraphPrintDialog = std::function<bool(QPrinter& printer)>;
void setGraphPrintDialog(GraphPrintDialog dialog);

// The export paths set up, the question on a file whose checksum failed, then the main
// window's export menu at the mouse.
void exportMenu(NewGraphWindow& window);

// A text in a small window with an "Ok" button (object name "frmTextViewer"), not modal.
void showGraphTextViewer(QWidget* parent, const QString& title, const QString& text);

} // namespace kalvix::graphs
