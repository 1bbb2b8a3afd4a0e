/*
 * Prints the readings table of the open report graph window. The table is first copied into a
 * snapshot, from which the rows to print and the page count are worked out. After the questions
 * and the printer dialog, the pages are recorded one by one from that snapshot and sent to the
 * printer while a progress window follows along. The hourglass is taken off before each message or
 * dialog that can appear during preparation.
 */
#include "output/ui/readings_table_print_command.h"

#include "graphs/printing/table_print.h"
#include "platform/clock.h"
#include "platform/prompt.h"
#include "platform/ui/printer_dialogs.h"
#include "reportgraph/ui/report_graph_window.h"
#include "shell/config.h"
#include "shell/helpers/logger_names.h"
#include "shell/helpers/word_join.h"
#include "shell/msgbox.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/types/tag_setup.h"
#include "shell/ui/window_print.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QPointer>
#include <QPrinter>
#include <QTableWidget>

namespace kalvix::output {

namespace {

// The page title, asked for when the first page is made.
QString askPageTitle()
{
    const QString caption = resTextOr(199, "Table Print");
    const QString fallback = defaultTablePrintTitle(appConfig().Company_Name);
    const PromptResult custom = showProgramMessage(caption, resTextOr(196, "Would you like to enter a custom page title? (max 50 Characters)"),
                                                   PromptIcon::Question, PromptButtons::YesNo);
    // Anything but Yes, including a dismissed box, keeps the default title. A typed title goes
    // through tablePrintTitle() together with the same default.
    if (custom != PromptResult::Yes)
        return fallback;
    InputRequest in;
    in.title = caption;
    in.prompt = resTextOr(198, "Enter the required graph title.");
    in.defaultText = fallback;
    return tablePrintTitle(prompts().input(in), fallback);
}

// The hourglass for as long as the print is being prepared.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { release(); }
    // Qt stacks override cursors, so each one set must be restored exactly once. The flag lets
    // release() be called early and again by the destructor without removing a cursor set
    // elsewhere.
    void release()
    {
        if (m_on)
            QApplication::restoreOverrideCursor();
        m_on = false;
    }

private:
    bool m_on = true;
};

} // namespace

ReadingsTableSnapshot readingsTableSnapshot(const reportgraph::ReportGraphWindow& window)
{
    ReadingsTableSnapshot snap;
    const QAbstractItemModel* model = window.table()->model();
    const int rows = model->rowCount();
    const int columns = model->columnCount();
    snap.rows.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        ReadingsTableSnapshot::Row row;
        // Column 0 is skipped, so table columns 1 to 4 land in cells 0 to 3. With only three
        // columns, c runs over 1 and 2, and cells 2 and 3 keep their initial value.
        for (int c = 1; c <= 4 && c < columns; ++c)
            row.cells[size_t(c - 1)] = model->index(r, c).data().toString();
        row.marked = columns > 1
                     && model->index(r, 1).data(reportgraph::ReportGraphWindow::kPrintMarkRole).toBool();
        snap.rows.append(row);
    }
    return snap;
}

// Each early return names its reason, so the caller can tell an empty selection, a declined page
// count, a cancelled dialog and a failed print apart.
graphs::TablePrintEnd Print_Table()
{
    using graphs::TablePrintEnd;
    App_Config& c = appConfig();
    // Cleared before the first return, so a request is used up even when nothing gets printed.
    c.Print_Graph_Chosen = false;
    c.Print_Table_Chosen = false;
    const reportgraph::ReportGraphWindow* window = reportgraph::ReportGraphWindow::instance();
    if (!window)
        return TablePrintEnd::NothingToPrint;

    WaitCursor wait;
    const bool wholeTable = c.Print_Whole_Table;
    const ReadingsTableSnapshot table = readingsTableSnapshot(*window);
    const TablePrintRows rows = tablePrintRows(table, wholeTable);
    // Only a print of selected lines stops here; a whole-table print goes on even with no rows.
    if (!wholeTable && rows.count == 0) {
        wait.release();
        showProgramMessage(resTextOr(1385, "No Table lines selected"), PromptIcon::Information);
        return TablePrintEnd::NothingToPrint;
    }
    const int pages = tablePrintPageCount(rows.count);
    if (pages > graphs::kTablePagesAskAbove) {
        wait.release();
        if (showProgramMessage(graphs::tablePrintQuestion(pages), PromptIcon::Question, PromptButtons::YesNo)
            != PromptResult::Yes) {
            showProgramMessage(resTextOr(1391, "Table print aborted"), PromptIcon::Information);
            return TablePrintEnd::Declined;
        }
    }

    // A title: without the stop of the text ("QM461T Report").
    const QString dialogTitle = asTitle(Logger_Type_Name(TAG_SETUP.logger_type, TAG_SETUP.Tag_Security) + resTextOr(1392, " Report."));
    wait.release();
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setCopyCount(1);
    setPrintDocumentName(printer, dialogTitle);
    // Starts as the full range, for example 1 to 7 for seven pages; the dialog may change it, and
    // the request below uses what it holds then.
    graphs::TablePrintChoice choice{1, pages};
    if (!graphs::runTablePrintDialog(printer, choice, dialogTitle)) {
        showProgramMessage(resTextOr(1028, "Print cancelled"), PromptIcon::Information);
        return TablePrintEnd::Cancelled;
    }

    TablePrintHeader header = tablePrintHeader(TAG_SETUP, c, appClock().now());
    // A guarded pointer, because events are processed during the print and the window may be
    // deleted meanwhile; the callback tests it, and deleting a null pointer does nothing.
    QPointer<graphs::TablePrintProgressWindow> progress = new graphs::TablePrintProgressWindow;
    progress->show();
    graphs::PrinterTablePrintTarget target(printer);
    graphs::TablePrintResult result;
    if (target.ok()) {
        // The title is asked for once, with the first page actually recorded: for pages 3 to 5
        // that is page 3. It is stored in the shared header, so later pages carry it too.
        bool firstPage = true;
        const graphs::TablePageRecorder record = [&](int page, int lastPage, int row, int* nextRow) {
            if (firstPage) {
                header.title = askPageTitle();
                firstPage = false;
            }
            return recordTablePrintPage(header, table, wholeTable, {page, lastPage, row}, nextRow);
        };
        const graphs::TablePrintRequest request{choice.fromPage, choice.toPage, QString()};
        result = graphs::printRecordedPages(target, record, rows.lastRow, request, [&progress](int page, int last) {
            if (progress)
                progress->showPage(page, last);
            // Lets the progress window repaint and react while this function keeps the thread
            // busy.
            QCoreApplication::processEvents();
        });
    } else {
        // A target that is not ready counts as a failed print, and the user is not asked for a
        // title first.
        result.outcome = graphs::TablePrintOutcome::Failed;
    }
    // Gone at once: a window of this name still there would count as a print in progress.
    delete progress.data();
    if (result.outcome == graphs::TablePrintOutcome::Failed) {
        showProgramMessage(resTextOr(1027, "Error generating print") + QStringLiteral("\n\n") + Print_Failure_Reason(printer),
                           PromptIcon::Exclamation);
        return TablePrintEnd::Failed;
    }
    // A print that ended early without failing still counts as printed if at least one page went
    // out, such as 2 of 5.
    return result.pagesSent > 0 ? TablePrintEnd::Printed : TablePrintEnd::NothingToPrint;
}

} // namespace kalvix::output
