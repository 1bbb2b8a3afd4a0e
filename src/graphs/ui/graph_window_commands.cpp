/*
 * Carries out the graph window's printing, export menu and text viewer. Printing goes from the
 * print dialog, or the function set in its place, to painting the plot model on one page, and
 * failures are logged and shown to the user. The export menu belongs to the main window and is
 * only popped up here, after the paths are set and a checksum question is answered. The viewer is
 * a dialog that lives on by itself after the call.
 */
#include "graphs/ui/graph_window_commands.h"

#include "graphs/exports/export_paths.h"
#include "graphs/ui/new_graph_window.h"
#include "platform/chart/plot_painter.h"
#include "platform/prompt.h"
#include "platform/ui/printer_dialogs.h"
#include "platform/ui/chart/plot_widget.h"
#include "shell/config.h"
#include "shell/language_text.h"
#include "shell/log.h"
#include "shell/types/app_config.h"
#include "shell/ui/main_window.h"
#include "shell/ui/window_print.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

namespace kalvix::graphs {

namespace {
// The replacement lives in a function-local static, made on first use, so it can be set at any
// point of the program's start. Empty means the ordinary dialog.
GraphPrintDialog& printDialog()
{
    static GraphPrintDialog dialog;
    return dialog;
}
} // namespace

void setGraphPrintDialog(GraphPrintDialog dialog) { printDialog() = std::move(dialog); }

bool showGraphPrintDialog(QPrinter& printer, QWidget* parent)
{
    if (printDialog())
        return printDialog()(printer);
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

bool printPlot(QWidget* parent, const chart::PlotModel& model, const QString& documentName)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    setPrintDocumentName(printer, documentName);
    if (!showGraphPrintDialog(printer, parent))
        return false;
    QPainter painter;
    // The order matters: the painter is begun only when the printer has an output, and the page is
    // painted only when the painter has begun.
    bool printed = printerHasOutput(printer) && painter.begin(&printer);
    if (printed) {
        const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
        // The painter's origin is the corner of the printable area, so the rectangle is moved to
        // (0, 0): one at (100, 80) keeps its size but loses that offset, which would otherwise
        // count twice.
        chart::paint(painter, QRectF(page.translated(-page.topLeft())), model);
        // Ending the painter finishes the job, so the printer's state is read after it and an
        // error raised at the end still counts as a failed print.
        printed = painter.end() && printer.printerState() != QPrinter::Error;
    }
    if (!printed) {
        Write_Log(QStringLiteral("Print of ") + documentName + QStringLiteral(" failed"));
        MessageRequest m;
        m.title = kAppTitle;
        m.text = Language_Text_Or("MULTI_GRAPH", "PRINT_FAILED", "The graph could not be printed.") + QStringLiteral("\n\n")
                 + Print_Failure_Reason(printer);
        m.icon = PromptIcon::Exclamation;
        prompts().message(m);
        return false;
    }
    Write_Log(documentName + QStringLiteral(" printed"));
    return true;
}

bool printGraph(NewGraphWindow& window) { return printPlot(&window, window.plot()->model(), QStringLiteral("Graph")); }

void exportMenu(NewGraphWindow& window)
{
    Setup_Export_Paths();
    const App_Config& c = appConfig();
    // Only data read from a file can raise this question; any answer but Ok leaves before the menu
    // appears.
    if (c.Data_From_File && c.File_Checksum_Failed) {
        MessageRequest m;
        m.title = kAppTitle;
        m.text = Language_Text_Or("MULTI_GRAPH", "CHECKSUM_REDUCED", "CHECKSUM ERROR, Data integrity reduced")
                 + QStringLiteral("\n\n") + Language_Text_Or("MULTI_GRAPH", "CONTINUE", "Continue?");
        m.buttons = PromptButtons::OkCancel;
        m.icon = PromptIcon::Question;
        if (prompts().message(m) != PromptResult::Ok)
            return;
    }
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* frame = qobject_cast<MainWindow*>(w))
            if (QMenu* menu = frame->popupMenu(QStringLiteral("mnuPopExport"))) {
                // popup returns without waiting for a choice, so the export itself has not run
                // when this function returns.
                menu->popup(QCursor::pos());
                return;
            }
    (void)window;
}

void showGraphTextViewer(QWidget* parent, const QString& title, const QString& text)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("frmTextViewer"));
    // Nobody keeps a pointer to the dialog and show() returns at once, so the dialog has to free
    // itself when it is closed or accepted.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    auto* layout = new QVBoxLayout(dialog);
    auto* view = new QPlainTextEdit(text);
    view->setReadOnly(true);
    view->setFont(QFont(QStringLiteral("Courier New"), 9));
    layout->addWidget(view);
    auto* buttons = new QDialogButtonBox;
    QPushButton* ok = buttons->addButton(Language_Text_Or("GRAPH_COMMENTS", "OK", "OK"), QDialogButtonBox::AcceptRole);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(buttons);
    dialog->resize(520, 300);
    dialog->show();
}

} // namespace kalvix::graphs
