#pragma once

#include "graphs/printing/table_page.h"

#include <QPicture>
#include <QSizeF>
#include <QString>

#include <functional>

class QPainter;

// Printing a reading table page by page: the page estimate, the question before a long print,
// and the page loop that renders each page as a page record and plays it onto the printer.
namespace kalvix::graphs {

// Pages a table of rowCount rows (heading row included) needs: 1 up to 65 rows, else
// rowCount / 66 rounded up.
int tablePageEstimate(int rowCount);
// Above this many pages the user is asked first.
inline constexpr int kTablePagesAskAbove = 10;
// "The table print requires 11 pages to print in total. ... Continue? ..."
QString tablePrintQuestion(int pages);

// Where the pages go: a printer, a PDF writer. The painter is active on the first page when
// the loop starts.
class TablePrintTarget {
public:
    virtual ~TablePrintTarget() = default;
    virtual QPainter& painter() = 0;
    virtual QSizeF paperSize() const = 0;          // the whole sheet, in the painter's units
    virtual bool newPage() = 0;
    // The document is complete: pages sent are printed. False when the device could not
    // complete it (a file not written, a job refused).
    virtual bool finish() = 0;
    // Something failed: nothing of this job is printed (as far as the device allows).
    virtual void abort() = 0;
};

struct TablePrintRequest {
    int fromPage = 1;
    int toPage = 1;                  // also the "of" count in each footer
    QString printDate;               // tablePrintDateText
};

enum class TablePrintOutcome { Printed, Failed };

struct TablePrintResult {
    TablePrintOutcome outcome = TablePrintOutcome::Printed;
    int pagesSent = 0;
    int lastPageRendered = 0;
    int nextRow = 1;
};

using TablePageProgress = std::function<void(int page, int lastPage)>;

// Records one page of a table print: the page numbered `page` (footed "of lastPage") that
// starts at table row `row`; *nextRow receives the row the next page starts with. A null
// picture is a page that could not be made.
using TablePageRecorder = std::function<QPicture(int page, int lastPage, int row, int* nextRow)>;

// The page loop of the table prints. Renders pages 1 .. toPage from row 1 on, until the row
// after lastRow is reached, and sends fromPage .. toPage to the target: pages before fromPage
// are rendered only to find where the next one starts. progress is told each page before it
// is rendered (page, toPage). A page that cannot be made, or a sheet the target refuses,
// aborts the whole job.
TablePrintResult printRecordedPages(TablePrintTarget& target, const TablePageRecorder& record, int lastRow,
                                    const TablePrintRequest& request, const TablePageProgress& progress = {});

// The same for the pages of Render_Table_Page.
TablePrintResult printTablePages(TablePrintTarget& target, const TablePrintSource& source,
                                 const TablePrintRequest& request, const TablePageProgress& progress = {});

} // namespace kalvix::graphs
