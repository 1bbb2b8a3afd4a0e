#pragma once

#include "graphs/printing/table_page.h"

#include <QString>

#include <functional>

class QPrinter;

// Printing a reading table on the printer the user picks: the question before a long print,
// the print dialog (pages 1 to the estimate), the progress window frmTable_Print and the page
// loop. Pages from the dialog's first to its last page are printed.
namespace kalvix::graphs {

struct TablePrintChoice {
    int fromPage = 1;
    int toPage = 1;
};
// Shows the print dialog on the printer; false when cancelled. The choice comes in holding
// pages 1..estimate and goes out holding the user's range.
using TablePrintDialog = std::function<bool(QPrinter& printer, TablePrintChoice& choice, const QString& title)>;
// Replaces the print dialog (tests print to a PDF file); an empty function restores it.
void setTablePrintDialog(TablePrintDialog dialog);

enum class TablePrintEnd { Printed, Declined, Cancelled, Failed, NothingToPrint };

// Print_Multi_Table for any reading table; tells the user when the print was declined,
// cancelled or failed.
TablePrintEnd printReadingTable(const TablePrintSource& source, const QString& dialogTitle);

} // namespace kalvix::graphs
