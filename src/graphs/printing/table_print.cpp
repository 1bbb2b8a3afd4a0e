/*
 * Estimates the length of a table print, words the question put to the user and runs the page
 * loop. The loop records a page, learns from it where the next one starts, and only then plays it
 * onto the target if it was asked for. A job ends in either finish() or abort() on the target,
 * never both.
 */
#include "graphs/printing/table_print.h"

#include "shell/helpers/word_join.h"
#include "shell/strings.h"

#include <QPainter>

namespace kalvix::graphs {

int tablePageEstimate(int rowCount)
{
    if (rowCount <= 65)
        return 1;
    // Adding 65 before dividing rounds up: 132 rows give 197 / 66 = 2, 133 give 198 / 66 = 3.
    return (rowCount + kTableRowsPerPage - 1) / kTableRowsPerPage;
}

QString tablePrintQuestion(int pages)
{
    const QString twoBreaks = QStringLiteral("\n\n");
    // The string table's pieces carry blanks for the joins, the first one at the message's start too.
    return joinWords({resTextOr(1386, " The table print requires "), QString::number(pages),
                      resTextOr(1387, " pages to print in total.")})
           + twoBreaks
           + resTextOr(1388, "This routine will consume a large amount of paper, you might consider exporting the graph "
                       "data to CSV file instead.")
           + twoBreaks + resTextOr(1389, "Continue?") + twoBreaks
           + resTextOr(1390, "(a selected print is possible on the next screen)");
}

TablePrintResult printRecordedPages(TablePrintTarget& target, const TablePageRecorder& record, int lastRow,
                                    const TablePrintRequest& request, const TablePageProgress& progress)
{
    TablePrintResult result;
    const int from = std::max(1, request.fromPage);
    const int to = std::max(from, request.toPage);
    int row = 1;
    for (int page = 1; page <= to; ++page) {
        if (progress)
            progress(page, to);
        // If the recorder leaves next alone, the same row is recorded again, and the loop still
        // ends at page `to`.
        int next = row;
        const QPicture picture = record(page, to, row, &next);
        result.lastPageRendered = page;
        if (picture.isNull()) {
            target.abort();
            result.outcome = TablePrintOutcome::Failed;
            result.nextRow = row;
            return result;
        }
        if (page >= from) {
            // The painter already stands on the first sheet, so a new one is requested only
            // between sent pages.
            if (result.pagesSent > 0 && !target.newPage()) {
                target.abort();
                result.outcome = TablePrintOutcome::Failed;
                result.nextRow = row;
                return result;
            }
            playTablePage(target.painter(), picture, target.paperSize());
            ++result.pagesSent;
        }
        row = next;
        if (row > lastRow)
            break;
    }
    result.nextRow = row;
    // With 100 readings and pages 3 to 4 requested, page 2 ends at row 101 and the loop stops with
    // nothing sent. The outcome keeps its initial Printed, so pagesSent tells this case apart.
    if (result.pagesSent == 0) {
        // The table ended before the first page asked for: nothing to print.
        target.abort();
        return result;
    }
    if (!target.finish())
        result.outcome = TablePrintOutcome::Failed;
    return result;
}

TablePrintResult printTablePages(TablePrintTarget& target, const TablePrintSource& source,
                                 const TablePrintRequest& request, const TablePageProgress& progress)
{
    const TablePageRecorder record = [&source, &request](int page, int lastPage, int row, int* nextRow) {
        return recordTablePage(source, row, {page, lastPage, request.printDate}, nextRow);
    };
    // Row 0 is the heading row, so the last reading is row rowCount - 1.
    return printRecordedPages(target, record, source.rowCount - 1, request, progress);
}

} // namespace kalvix::graphs
