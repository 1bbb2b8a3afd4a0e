#pragma once

#include "graphs/exports/table_csv.h"
#include "graphs/graph_button_bar.h"
#include "graphs/table/readings_table.h"

// Load_Table_Data: the readings table of what the multi-channel graph shows.
namespace kalvix::graphs {

class NewGraphDocument;

// The lethality settings of the program (App_Config), the reference by the calculation type.
ReadingsLethality currentReadingsLethality();

// The table over the document's readings: a column per loaded channel with ShowOnGraph in
// channel order, values as the graph shows them (2 decimals; 6 for network inputs 5 to 8 that
// carry no temperature and for a scaled frequency input), lethality columns for the channels
// that carry a temperature, sum columns for counters (input type 99).
ReadingsTable readingsTableOf(const NewGraphDocument& doc, const LanguageTexts& texts,
                              const ReadingsLethality& lethality);

// The reading table as the CSV export reads it: the headings as row 0, the reading rows
// written straight as the file's bytes.
void setCsvTable(TableCsvInput& in, const ReadingsTable& table);

} // namespace kalvix::graphs
