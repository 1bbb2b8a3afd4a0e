#pragma once

#include "datafiles/model/data_sets.h"
#include "output/pdf_page_frame.h"
#include "output/pdf_report_file.h"
#include "output/report_snapshots.h"

#include <QDateTime>
#include <QString>

#include <utility>
#include <vector>

// The enhanced print of the multi-channel graph window: one PDF file whose page 1 holds the
// picture of the graph, the logger's details from the column tree, the per-channel statistics
// and two signature boxes; page 2 the alarm configuration of every channel and the reader log
// (continued on further pages when it is long); then the readings table in blocks of 80 rows.
// Every page carries the header and footer of the page frame.
namespace kalvix::output {

// Everything the report takes from outside the window: the current data set, the settings and
// the texts of the current language.
struct GraphReportContext {
    PageFrame frame;
    QString title;                      // document title: the application title + " PDF"
    QString company;
    int loggerType = 0;
    QString serialNo;
    std::vector<Graph_Information> channels;                 // Graph_Info in its order
    bool readerLogSection = false;                           // a reader log exists (never type 18)
    std::vector<std::pair<QString, QString>> readerLog;      // date text and reader name
    int calIntervalMonths = 0;
    bool calcEnabled = false;
    bool fahrenheit = false;
    QString temperatureUnit;
    SignatureTexts signatures;
    QString highAlarmHeading, lowAlarmHeading;               // [MULTI_GRAPH]
    QString alarmNotSet;                                     // [GRAPH_BUTTON_BAR] NOT_SET
    QString alarmConfigurationTitle;                         // [ENHANCED_PRINT] ALARM_CONFIGURATION
    QString readerLogTitle;                                  // [GRAPH_BUTTON_BAR] READER_LOG
    QString dateHeading, readerHeading;                      // [ENHANCED_PRINT] DATE, READER
};

// The context of the running program: item 1 of Logger_Collection, the settings, the
// language file, the page frame at `now`.
GraphReportContext currentGraphReportContext(const QDateTime& now);

// The high and low alarm texts of page 2 for a channel description: from the first channel
// of the data set with that description (as the tree shows it, control characters as blanks);
// the not-set text when there is none or its alarms are off.
std::pair<QString, QString> alarmTexts(const GraphReportContext& ctx, const QString& description);

// ---- Readings-table pages

// One block of rows placed side by side with others on a page.
struct TableBlock {
    int left = 0;               // left edge of the block (the first column's text)
    int firstRow = 0;           // table rows, from 1
    int lastRow = 0;
    std::vector<int> columns;   // table columns printed: 1 (date and time), then value columns
};
struct TablePage {
    std::vector<TableBlock> blocks;
};
inline constexpr int kTableRowsPerBlock = 80;
// The pages of a table of `columnCount` columns (with the reading number as column 0) and
// `dataRows` rows after the headings. Blocks are n x 110 + 350 wide for n value columns; a
// page holds as many as fit its width. A table too wide for one block is split into groups of
// value columns, each page then holding one group of 80 rows, the groups of a run of rows
// one after the other.
std::vector<TablePage> planTablePages(int columnCount, int dataRows, int pageWidth);

// ---- Page 1

// The spacing of the first page's channel rows: the usual 50 while they end above the
// signature boxes, closer when that many would reach them.
int channelTableRowStep(int channelRows, int pageHeight);

// ---- Reader-log pages

// Reader-log entries that fit on page 2 below `channelRows` alarm lines, and on each further
// page.
int readerLogEntriesOnAlarmPage(int channelRows, int pageHeight, const PdfMargins& margins);
int readerLogEntriesPerPage(int pageHeight, const PdfMargins& margins);
// Pages the alarm configuration and the reader log take (1 or more).
int alarmAndReaderLogPageCount(const GraphReportContext& ctx, int channelRows, int pageHeight);

// ---- The report

// Draws the whole report into `path` (replaced). A failure leaves no file behind.
ReportOutcome writeGraphReport(const GraphWindowSnapshot& window, const GraphReportContext& ctx, const QString& path);

// The command: names the file after the logger and the time, in the PDF prints folder, writes
// it and tells the user when it could not be written. True when the file was written; it is
// not opened.
bool Make_Graph_PDF(const GraphWindowSnapshot& window);

} // namespace kalvix::output
