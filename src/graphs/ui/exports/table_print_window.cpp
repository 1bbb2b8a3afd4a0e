/*
 * Prints a reading table from the first question to the closing message. printReadingTable
 * estimates the pages, asks before a long print, lets the user choose printer and range, then
 * drives printTablePages with a PrinterTablePrintTarget while a small window shows the progress.
 * The printer is created there and lent by reference to the dialog and the target, so it has to
 * outlive both. The dialog can be replaced through setTablePrintDialog, and the replacement holds
 * for all later prints in the process.
 */
#include "graphs/ui/exports/table_print_window.h"

#include "graphs/printing/table_print.h"
#include "platform/clock.h"
#include "platform/prompt.h"
#include "platform/ui/printer_dialogs.h"
#include "shell/config.h"
#include "shell/msgbox.h"
#include "shell/strings.h"
#include "shell/ui/window_print.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QVBoxLayout>

namespace kalvix::graphs {

namespace {

TablePrintDialog& dialogOverride()
{
    static TablePrintDialog d;
    return d;
}

bool showPrintDialog(QPrinter& printer, TablePrintChoice& choice, const QString& title)
{
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    dialog.setWindowTitle(title);
    // On entry toPage holds the estimate, which becomes the upper limit and the preset range.
    dialog.setMinMax(1, choice.toPage);
    printer.setFromTo(1, choice.toPage);
    // Printing to a PDF file stays offered: on a desktop without a print server it is the only
    // printer there is, as in the graph's print preview.
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The choice changes just when the user asked for a page range; otherwise it stays at 1 to the
    // estimate. The maximum keeps the range from running backwards: from 3 to 2 becomes page 3
    // alone.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        choice.fromPage = printer.fromPage();
        choice.toPage = std::max(printer.fromPage(), printer.toPage());
    }
    return true;
}

// The hourglass for as long as the print runs.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

void setTablePrintDialog(TablePrintDialog dialog) { dialogOverride() = std::move(dialog); }

bool runTablePrintDialog(QPrinter& printer, TablePrintChoice& choice, const QString& title)
{
    const TablePrintDialog& dialog = dialogOverride();
    return dialog ? dialog(printer, choice, title) : showPrintDialog(printer, choice, title);
}

PrinterTablePrintTarget::PrinterTablePrintTarget(QPrinter& printer)
    : m_printer(printer), m_painter(std::make_unique<QPainter>())
{
    // Set before the painter begins, so that painting starts at the sheet's corner and matches
    // paperSize.
    m_printer.setFullPage(true);
    // Begun only where there is somewhere to print: see printerHasOutput.
    m_ok = printerHasOutput(m_printer) && m_painter->begin(&m_printer);
}

// Ends a painter that neither finish nor abort has ended, while the printer still exists.
PrinterTablePrintTarget::~PrinterTablePrintTarget()
{
    if (m_painter->isActive())
        m_painter->end();
}

QSizeF PrinterTablePrintTarget::paperSize() const
{
    return m_printer.pageLayout().fullRectPixels(m_printer.resolution()).size();
}

bool PrinterTablePrintTarget::newPage() { return m_printer.newPage(); }

// False when the painter is not active, as after an abort or a start that failed.
bool PrinterTablePrintTarget::finish()
{
    if (!m_painter->isActive())
        return false;
    return m_painter->end();
}

void PrinterTablePrintTarget::abort()
{
    // Abort comes while the job is active, and the painter ends before the file is removed.
    const bool aborted = m_printer.abort();
    if (m_painter->isActive())
        m_painter->end();
    // A file printer cannot take the pages back: the half-written file goes.
    if (!aborted && !m_printer.outputFileName().isEmpty())
        QFile::remove(m_printer.outputFileName());
}

TablePrintProgressWindow::TablePrintProgressWindow(QWidget* owner)
    : QDialog(owner ? owner : QApplication::activeWindow(),
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmTable_Print"));
    setWindowTitle(resTextOr(199, "Table Print"));
    auto* layout = new QVBoxLayout(this);
    m_label = new QLabel(QStringLiteral("Printing ? of ?"), this);
    m_label->setObjectName(QStringLiteral("lblPrint_Info"));
    m_label->setAlignment(Qt::AlignCenter);
    QFont f = m_label->font();
    f.setPointSize(18);
    f.setBold(true);
    m_label->setFont(f);
    // Measured after the font is set, with three-digit numbers and 40 pixels to spare, so the
    // window keeps its width as the page number grows.
    m_label->setMinimumWidth(m_label->fontMetrics().horizontalAdvance(QStringLiteral("Printing Page 888 of 888")) + 40);
    layout->addWidget(m_label);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TablePrintProgressWindow::showPage(int page, int lastPage)
{
    m_label->setText(resTextOr(1025, "Printing Page ") + QString::number(page) + resTextOr(1026, " of ") + QString::number(lastPage));
    // Centred on its owner each time: the label's width follows the numbers.
    if (QWidget* owner = parentWidget())
        move(owner->geometry().center() - rect().center());
    activateWindow();
}

TablePrintEnd printReadingTable(const TablePrintSource& source, const QString& dialogTitle)
{
    // Row 0 holds the headings, so a count of 1 means a table without readings.
    if (source.rowCount < 2)
        return TablePrintEnd::NothingToPrint;
    const int pages = tablePageEstimate(source.rowCount);
    // The question appears only above the limit; a shorter print goes straight to the dialog.
    if (pages > kTablePagesAskAbove
        && showProgramMessage(tablePrintQuestion(pages), PromptIcon::Question, PromptButtons::YesNo) != PromptResult::Yes) {
        showProgramMessage(resTextOr(1391, "Table print aborted"), PromptIcon::Information);
        return TablePrintEnd::Declined;
    }

    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setCopyCount(1);
    setPrintDocumentName(printer, dialogTitle);
    TablePrintChoice choice{1, pages};
    if (!runTablePrintDialog(printer, choice, dialogTitle)) {
        showProgramMessage(resTextOr(1028, "Print cancelled"), PromptIcon::Information);
        return TablePrintEnd::Cancelled;
    }

    WaitCursor wait;
    // The events processed during the print could destroy the window; the QPointer then turns null
    // and the callback skips it.
    QPointer<TablePrintProgressWindow> progress = new TablePrintProgressWindow;
    progress->show();
    PrinterTablePrintTarget target(printer);
    TablePrintResult result;
    if (target.ok()) {
        const TablePrintRequest request{choice.fromPage, choice.toPage, tablePrintDateText(appClock().now())};
        result = printTablePages(target, source, request, [&progress](int page, int last) {
            if (progress)
                progress->showPage(page, last);
            // The page loop blocks the event loop, so without this call the progress window would
            // not repaint.
            QCoreApplication::processEvents();
        });
    } else {
        result.outcome = TablePrintOutcome::Failed;
    }
    // Gone at once: a window of this name still there would count as a print in progress.
    delete progress.data();
    if (result.outcome == TablePrintOutcome::Failed) {
        showProgramMessage(resTextOr(1027, "Error generating print") + QStringLiteral("\n\n") + Print_Failure_Reason(printer),
                           PromptIcon::Exclamation);
        return TablePrintEnd::Failed;
    }
    // A run that did not fail but sent no page counts as nothing to print.
    return result.pagesSent > 0 ? TablePrintEnd::Printed : TablePrintEnd::NothingToPrint;
}

} // namespace kalvix::graphs
