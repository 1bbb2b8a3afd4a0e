#pragma once

#include "graphs/printing/table_page.h"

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
// " The table print requires 11 pages to print in total. ... Continue? ..."
QString tablePrintQuestion(int pages);

// Where the pages go: a printer, a PDF writer. The painter is active on the first page when
// the loop starts.
class TablePrintTarget {
public:
    virtual ~TablePrintTarget() = default;
    virtual QPainter& painter() = 0;
    virtual QSizeF paperSize() const = 0;          // the whole sheet, in the painter's units
    virtual bool newPage() = 0;
    // The document is complete: pages sent are printed.
    virtual void finish() = 0;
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

// Renders pages 1 .. toPage (or until the table ends) and sends fromPage .. toPage to the
// target: pages before fromPage are rendered only to find where the next one starts. progress
// is told each page before it is rendered (page, toPage). A page that cannot be rendered
// aborts the job.
TablePrintResult printTablePages(TablePrintTarget& target, const TablePrintSource& source,
                                 const TablePrintRequest& request,
                                 const std::function<void(int page, int lastPage)>& progress = {});

} // namespace kalvix::graphs
