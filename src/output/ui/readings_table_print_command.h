#pragma once

#include "graphs/ui/exports/table_print_window.h"
#include "output/readings_table_print.h"

namespace kalvix::reportgraph {
class ReportGraphWindow;
}

// The readings-table print of the report graph window, as the main window's "Print Whole
// Table" and "Print Selected Table" start it: the rows to print, the question before a long
// print, the print dialog, the page title, the progress window frmTable_Print and the pages.
namespace kalvix::output {

// The window's readings table with the marks the user set, read from the table's model.
ReadingsTableSnapshot readingsTableSnapshot(const reportgraph::ReportGraphWindow& window);

// Prints the open report graph's table: every row when App_Config's Print_Whole_Table is set,
// else the marked rows. Tells the user when nothing is marked, the print was declined or
// cancelled, or a page could not be printed (the job is then taken back whole).
graphs::TablePrintEnd Print_Table();

} // namespace kalvix::output
