/*
 * Writes the graph window as a PDF report: a first page with the picture, information and channel
 * table, then the alarm settings and reader log, then the readings table. writeGraphReport drives
 * it from two inputs, a snapshot of the window and a context gathered from the configuration, the
 * language texts and the first data set. Headers and footers carry the total page count, so the
 * later pages are counted before they are drawn. The counting functions and the drawing functions
 * therefore have to use the same positions and row steps. Font, size and colour are state of the
 * document and carry over from one drawing step to the next.
 */
#include "output/pdf_page_frame.h"
#include "output/graph_pdf_report.h"

#include "datafiles/model/logger_collection.h"
#include "output/pdf_report_file.h"
#include "platform/clock.h"
#include "shell/helpers/date_texts.h"
#include "shell/helpers/manifest_texts.h"
#include "shell/helpers/rounding.h"
#include "shell/helpers/temperature.h"
#include "shell/language_text.h"
#include "shell/msgbox.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <variant>

namespace kalvix::output {

using graphs::TreeColumn;
using pdf::NumProp;

namespace {

// The logger type whose report leaves out the reader log even when the data set has one.
constexpr int kNetworkLoggerType = 18;

// Table geometry.
constexpr int kTableColumnStep = 110;
constexpr int kTableDateColumnWidth = 220;
// What a block needs beside its value columns: 220 for the date column and 130 more, which is the
// left margin of the first block and the gap before each further one.
constexpr int kTableBlockExtra = 350;
constexpr int kTableMargin = 130;
constexpr int kTableHeadingY = 200;
// tableRow rules a row from y - 5 to y + 27, which is 32 units. With the heading at 200 and the
// first row here, both boxes meet at 227; the row step of 32 keeps later rows touching in the same
// way.
constexpr int kTableFirstRowY = 232;
constexpr int kTableRowStep = 32;

// Alarm page geometry.
constexpr int kAlarmFirstRowY = 488;
constexpr int kRowStep = 50;
constexpr int kContinuedLogTitleY = 200;
constexpr int kContinuedLogHeadingY = 300;
constexpr int kContinuedLogFirstEntryY = 400;

int pdfColour(const QColor& c) { return c.isValid() ? pdf::bgrFromColour(c) : kPdfBlack; }

// A text that has to end within `room` (a column's heading or cell): written smaller, down to
// two thirds of the font, where it is wider ("F0-waarde" beside "Alarm"), and cut short with
// an ellipsis after that, so that it never runs into the next column.
void textWithin(PdfDocument& doc, int x, int y, int room, const QString& text)
{
    // The size is read from the document, so the caller's current font sets the starting point.
    // The lower limit rounds two thirds up: from 6 points the text may go down to 4, from 7 down
    // to 5.
    const int size = PDF_Get_Num_Prop(doc, NumProp::FontSize);
    int shrunk = size;
    while (shrunk > std::max(1, (size * 2 + 2) / 3) && doc.textWidth(text) > room)
        PDF_Set_Num_Prop(doc, NumProp::FontSize, --shrunk);
    QString shown = text;
    // Measured again at the reduced size. Characters are dropped one at a time with the ellipsis
    // counted in the width; if nothing fits, the ellipsis alone is written.
    if (doc.textWidth(shown) > room) {
        const QString ellipsis(QChar(0x2026));
        while (!shown.isEmpty() && doc.textWidth(shown + ellipsis) > room)
            shown.chop(1);
        shown += ellipsis;
    }
    PDF_Check_Result(doc.textOut(x, y, shown), doc);
    // The size belongs to the document, so without this the next cell would start from the
    // shrunken font.
    if (shrunk != size)
        PDF_Set_Num_Prop(doc, NumProp::FontSize, size);
}

// A cell of a boxed row: the box from y - 10 to y - 10 + height, then its text inside it.
void boxedCell(PdfDocument& doc, int textX, int boxLeft, int boxRight, int y, const QString& text,
               int height = kRowStep)
{
    PDF_Check_Result(doc.rectangle(boxLeft, y - 10, boxRight, y - 10 + height), doc);
    // The text may use the box up to 3 units short of its right edge, so it does not touch the
    // rule.
    textWithin(doc, textX, y, boxRight - textX - 3, text);
}

// The lowest y of a reader-log entry whose box stays clear of the footer's date-format note.
int lastEntryY(int pageHeight, const PdfMargins& m) { return pageHeight - m.bottom - 70 - 10 - 40; }

int entriesFrom(int firstY, int pageHeight, const PdfMargins& m)
{
    const int last = lastEntryY(pageHeight, m);
    // The first entry needs no step, hence the + 1. With a last y of 1490 and a first y of 400,
    // 1090 / 50 gives 21 steps and so 22 entries, the last at 1450. A start below the limit gives
    // 0.
    return firstY > last ? 0 : (last - firstY) / kRowStep + 1;
}

// ---- Page 1

void drawInformationBlock(PdfDocument& doc, const GraphWindowSnapshot& w, const GraphReportContext& ctx)
{
    PDF_Set_Font(doc, kPdfArial, kPdfBlack, 7, false);
    PDF_Check_Result(doc.textOut(180, 1900, w.treeRow(1)), doc);
    PDF_Check_Result(doc.textOut(1080, 1900, w.treeRow(2)), doc);
    PDF_Check_Result(doc.textOut(180, 1948, w.treeRow(3)), doc);
    // This row is printed only when a calibration interval is set. The other rows have fixed
    // places, so nothing moves up when it is left out.
    if (ctx.calIntervalMonths != 0)
        PDF_Check_Result(doc.textOut(1080, 1948, w.treeRow(4)), doc);
    PDF_Check_Result(doc.textOut(180, 1996, w.treeRow(5)), doc);
    PDF_Check_Result(doc.textOut(180, 2044, w.treeRow(6)), doc);
}

// One printed column. The text starts 5 units inside the box, and each box begins where the one
// before it ends, so neighbours share a rule.
struct TableColumn {
    int column;     // tree column
    int textX, boxLeft, boxRight;
};

std::vector<TableColumn> channelTableColumns(const GraphWindowSnapshot& w, const GraphReportContext& ctx)
{
    std::vector<TableColumn> cols{{graphs::kColText, 130, 125, 285},     {graphs::kColDescription, 290, 285, 475},
                                  {graphs::kColInputType, 480, 475, 1025}, {graphs::kColMax, 1030, 1025, 1175},
                                  {graphs::kColMin, 1180, 1175, 1325},   {graphs::kColMean, 1330, 1325, 1475},
                                  {graphs::kColDeviation, 1480, 1475, 1625}, {graphs::kColMkt, 1630, 1625, 1725}};
    // The optional columns start where the fixed ones end, at 1725 plus the text inset of 5. Alarm
    // takes the box from 1725 to 1825 when there is no calculation column, and the one from 1825
    // to 1925 after it.
    int x = 1730;
    if (ctx.calcEnabled) {
        cols.push_back({graphs::kColCalculation, x, x - 5, x + 95});
        x += 100;
    }
    if (w.hasTreeColumn(graphs::kColAlarm))
        cols.push_back({graphs::kColAlarm, x, x - 5, x + 95});
    return cols;
}

constexpr int kChannelHeadingY = 2144;
constexpr int kChannelFirstRowY = 2184;
constexpr int kSignatureClearance = 10;

void drawChannelTable(PdfDocument& doc, const GraphWindowSnapshot& w, const GraphReportContext& ctx)
{
    // Taken before anything is drawn, since the step depends on the number of channels. It serves
    // both as the distance between rows and as the height of each box, so the boxes touch at any
    // step.
    const int step = channelTableRowStep(int(w.channelRows.size()), PDF_Get_Num_Prop(doc, NumProp::PageHeight));
    PDF_Set_Num_Prop(doc, NumProp::FontSize, 6);
    const std::vector<TableColumn> cols = channelTableColumns(w, ctx);
    for (const TableColumn& c : cols) {
        // The tree's first column takes its heading from the channels row of the tree rather than
        // from a column heading.
        const QString heading = c.column == graphs::kColText ? w.channelsRowText() : w.treeHeading(c.column);
        textWithin(doc, c.textX, kChannelHeadingY, c.boxRight - c.textX - 3, heading);
    }
    PDF_Set_Num_Prop(doc, NumProp::Bold, 0);
    int y = kChannelFirstRowY;
    for (const ReportChannelRow& row : w.channelRows) {
        PDF_Set_Num_Prop(doc, NumProp::Colour, pdfColour(row.colour));
        for (const TableColumn& c : cols)
            boxedCell(doc, c.textX, c.boxLeft, c.boxRight, y, row.cell(c.column), step);
        y += step;
    }
}

// ---- Page 2 and the reader log

void readerLogHeadings(PdfDocument& doc, const GraphReportContext& ctx, int titleY, int headingY)
{
    // Sets black again, because the rows drawn before may have left the document in a channel's
    // colour.
    PDF_Set_Font(doc, kPdfArial, kPdfBlack, 8, true);
    PDF_Check_Result(doc.textOut(200, titleY, ctx.readerLogTitle), doc);
    PDF_Set_Num_Prop(doc, NumProp::FontSize, 7);
    PDF_Check_Result(doc.rectangle(195, headingY - 10, 495, headingY + 40), doc);
    PDF_Check_Result(doc.textOut(200, headingY, ctx.dateHeading), doc);
    PDF_Check_Result(doc.rectangle(495, headingY - 10, 795, headingY + 40), doc);
    PDF_Check_Result(doc.textOut(500, headingY, ctx.readerHeading), doc);
    PDF_Set_Font(doc, kPdfArial, kPdfBlack, 6, false);
}

// Draws entries from `first` on at y from `y`, as many as `count`; returns the next entry.
size_t readerLogEntries(PdfDocument& doc, const GraphReportContext& ctx, size_t first, int y, int count)
{
    size_t i = first;
    // Stops at the count or at the end of the log, whichever comes first. The index returned tells
    // the caller where the next page goes on; with a count of 0 it is `first` unchanged.
    for (int n = 0; n < count && i < ctx.readerLog.size(); ++n, ++i, y += kRowStep) {
        boxedCell(doc, 200, 195, 495, y, ctx.readerLog[i].first);
        boxedCell(doc, 500, 495, 795, y, ctx.readerLog[i].second.trimmed());
    }
    return i;
}

// Page 2 and its continuation pages; returns the number of pages drawn.
int alarmAndReaderLogPages(PdfDocument& doc, const GraphWindowSnapshot& w, const GraphReportContext& ctx,
                           int firstPage, int pages)
{
    const PageFrame& frame = ctx.frame;
    const int h = PDF_Get_Num_Prop(doc, NumProp::PageHeight);
    doc.newPage();
    PDF_Page_Header(doc, frame, quint16(firstPage), quint16(pages));

    PDF_Set_Font(doc, kPdfArial, kPdfBlack, 8, true);
    PDF_Check_Result(doc.textOut(200, 200, ctx.alarmConfigurationTitle), doc);
    PDF_Set_Font(doc, kPdfArial, kPdfBlack, 7, false);
    PDF_Check_Result(doc.textOut(200, 300, w.treeRow(1)), doc);
    PDF_Check_Result(doc.textOut(1100, 300, w.treeRow(2)), doc);
    PDF_Set_Num_Prop(doc, NumProp::FontSize, 6);
    textWithin(doc, 200, 448, 192, w.channelsRowText());
    textWithin(doc, 400, 448, 192, w.treeHeading(graphs::kColDescription));
    textWithin(doc, 600, 448, 192, w.treeHeading(graphs::kColAlarm));
    textWithin(doc, 800, 448, 192, ctx.highAlarmHeading);
    textWithin(doc, 1000, 448, 187, ctx.lowAlarmHeading);

    int y = kAlarmFirstRowY;
    for (const ReportChannelRow& row : w.channelRows) {
        PDF_Set_Num_Prop(doc, NumProp::Colour, pdfColour(row.colour));
        boxedCell(doc, 200, 195, 395, y, row.cell(graphs::kColText));
        boxedCell(doc, 400, 395, 595, y, row.cell(graphs::kColDescription));
        boxedCell(doc, 600, 595, 795, y, row.cell(graphs::kColAlarm));
        // The alarm levels are not in the row itself, so they are looked up by the channel's
        // description.
        const auto [high, low] = alarmTexts(ctx, row.cell(graphs::kColDescription));
        boxedCell(doc, 800, 795, 995, y, high);
        boxedCell(doc, 1000, 995, 1190, y, low);
        y += kRowStep;
    }

    int drawn = 1;
    if (ctx.readerLogSection) {
        // The y just below the last channel row. The log is placed relative to it, with entries
        // from g + 400; readerLogEntriesOnAlarmPage repeats this sum and must change with it.
        const int g = kAlarmFirstRowY + kRowStep * int(w.channelRows.size());
        readerLogHeadings(doc, ctx, g + 250, g + 350);
        size_t next = readerLogEntries(doc, ctx, 0, g + 400, entriesFrom(g + 400, h, frame.margins));
        // A long log goes on over further pages rather than off the page.
        while (next < ctx.readerLog.size()) {
            // The footer belongs to the page being left, so it is drawn before newPage and before
            // `drawn` goes up. With a first page of 2, the first pass writes footer 2, then header
            // 3.
            PDF_Page_Footer(doc, frame, quint16(firstPage + drawn - 1), quint16(pages));
            doc.newPage();
            ++drawn;
            PDF_Page_Header(doc, frame, quint16(firstPage + drawn - 1), quint16(pages));
            readerLogHeadings(doc, ctx, kContinuedLogTitleY, kContinuedLogHeadingY);
            next = readerLogEntries(doc, ctx, next, kContinuedLogFirstEntryY, readerLogEntriesPerPage(h, frame.margins));
        }
    }
    // Closes whichever page is current: the alarm page itself when there was no overflow, else the
    // last page of the log.
    PDF_Page_Footer(doc, frame, quint16(firstPage + drawn - 1), quint16(pages));
    return drawn;
}

// ---- Table pages

// x of each printed column of a block and the right edge of the last one.
std::vector<int> columnXs(const TableBlock& b)
{
    // Returns one x more than there are columns, so that the row's right edge can be ruled. A
    // block at 130 with the date and two value columns gives 130, 350, 460 and 570.
    std::vector<int> xs;
    int x = b.left;
    for (size_t i = 0; i < b.columns.size(); ++i) {
        xs.push_back(x);
        x += i == 0 ? kTableDateColumnWidth : kTableColumnStep;
    }
    xs.push_back(x);   // where a further column would start
    return xs;
}

// One row of a block: every cell ruled round (the rules the cells share are drawn once), then
// the texts.
void tableRow(PdfDocument& doc, const TableBlock& b, const QStringList& row, int y)
{
    const std::vector<int> xs = columnXs(b);
    const int left = b.left - 5, right = xs.back() - 5;
    doc.moveTo(left, y - 5);
    doc.lineTo(right, y - 5);
    doc.moveTo(left, y + 27);
    doc.lineTo(right, y + 27);
    for (const int x : xs) {
        doc.moveTo(x - 5, y - 5);
        doc.lineTo(x - 5, y + 27);
    }
    for (size_t i = 0; i < b.columns.size(); ++i) {
        const int c = b.columns[i];
        // A row shorter than the heading prints blank cells in its missing columns, so the grid
        // stays whole.
        PDF_Check_Result(doc.textOut(xs[i], y, c < row.size() ? row.at(c) : QString()), doc);
    }
}

void drawTablePages(PdfDocument& doc, const QVector<QStringList>& table, const std::vector<TablePage>& plan,
                    const PageFrame& frame, int firstPage, int pages)
{
    int page = firstPage;
    for (const TablePage& p : plan) {
        doc.newPage();
        PDF_Page_Header(doc, frame, quint16(page), quint16(pages));
        for (const TableBlock& b : p.blocks) {
            PDF_Set_Font(doc, kPdfArial, kPdfBlack, 6, true);
            // Row 0 of the table holds the headings and is repeated at the top of each block. The
            // block's row numbers therefore count from 1 and index the table directly.
            tableRow(doc, b, table.value(0), kTableHeadingY);
            PDF_Set_Num_Prop(doc, NumProp::Bold, 0);
            int y = kTableFirstRowY;
            for (int r = b.firstRow; r <= b.lastRow; ++r, y += kTableRowStep)
                tableRow(doc, b, table.value(r), y);
        }
        PDF_Page_Footer(doc, frame, quint16(page), quint16(pages));
        ++page;
    }
}

} // namespace

int channelTableRowStep(int channelRows, int pageHeight)
{
    // Also keeps the division below from having zero rows as its divisor.
    if (channelRows <= 0)
        return kRowStep;
    // Rows close up only as far as they must to end above the signature boxes; a 6-point line
    // still fits the closest rows nine channels need on A4.
    const int room = signatureBlockTop(pageHeight) - kSignatureClearance - (kChannelFirstRowY - 10);
    // Dividing downwards keeps the last box inside the room: with a room of 450, nine rows keep
    // the full 50, while twelve get 37 and end at 444. The lower bound of 1 keeps the step
    // positive when there is no room.
    return std::clamp(room / channelRows, 1, kRowStep);
}

GraphReportContext currentGraphReportContext(const QDateTime& now)
{
    const App_Config& cfg = appConfig();
    GraphReportContext ctx;
    ctx.frame = currentPageFrame(now);
    ctx.title = kApplicationTitle + QStringLiteral(" PDF");
    ctx.company = cfg.Company_Name;
    ctx.calIntervalMonths = cfg.Cal_Interval;
    ctx.calcEnabled = cfg.Calc_Enabled;
    ctx.fahrenheit = cfg.Temperature_Scale == kScaleFahrenheit;
    ctx.temperatureUnit = Temperature_Unit_Text();
    const auto lang = [](const char* section, const char* key) {
        return Language_Text(QLatin1String(section), QLatin1String(key));
    };
    ctx.signatures = currentSignatureTexts();
    ctx.highAlarmHeading = lang("MULTI_GRAPH", "HIGH_ALARM");
    ctx.lowAlarmHeading = lang("MULTI_GRAPH", "LOW_ALARM");
    ctx.alarmNotSet = lang("GRAPH_BUTTON_BAR", "NOT_SET");
    ctx.alarmConfigurationTitle = Language_Text_Or("ENHANCED_PRINT", "ALARM_CONFIGURATION", "Alarm Configuration");
    ctx.readerLogTitle = Language_Text_Or("GRAPH_BUTTON_BAR", "READER_LOG", "Reader Log");
    ctx.dateHeading = Language_Text_Or("ENHANCED_PRINT", "DATE", "Date");
    ctx.readerHeading = Language_Text_Or("ENHANCED_PRINT", "READER", "Reader");

    const LoggerCollection& c = Logger_Collection();
    // Without a data set the context still holds the configuration and the language texts, while
    // logger type, serial number, channels and log keep their defaults.
    if (c.isEmpty())
        return ctx;
    const DataSet& ds = c.item(1);
    ctx.loggerType = loggerType(ds);
    ctx.serialNo = serialNo(ds);
    const KeyedCollection<Graph_Information>& info = graphInfo(ds);
    // These collections count from 1, unlike the vector they are copied into.
    for (int i = 1; i <= info.count(); ++i)
        ctx.channels.push_back(info.item(i));
    const KeyedCollection<ReaderLogClass>* log = readerLog(ds);
    // The pointer can be null, so it is tested before isEmpty. This flag also controls whether log
    // pages are counted and drawn, so the two agree.
    ctx.readerLogSection = ctx.loggerType != kNetworkLoggerType && log && !log->isEmpty();
    if (ctx.readerLogSection)
        for (int i = 1; i <= log->count(); ++i)
            ctx.readerLog.emplace_back(Local_Date_Text(log->item(i).nDate, true), showableText(log->item(i).nName));
    return ctx;
}

std::pair<QString, QString> alarmTexts(const GraphReportContext& ctx, const QString& description)
{
    // The descriptor is passed through showableText before it is compared, since that is the form
    // expected in the description cell. If several channels share a description, the first one
    // supplies the levels.
    const auto found = std::find_if(ctx.channels.begin(), ctx.channels.end(),
                                    [&](const Graph_Information& g) { return showableText(g.Descriptor) == description; });
    // An unknown description and a channel with its alarms off read the same: both cells say that
    // no alarm is set.
    if (found == ctx.channels.end() || !found->AlarmsEnabled)
        return {ctx.alarmNotSet, ctx.alarmNotSet};
    // Levels by the rule of every window: their shortest text rounded once to the decimals.
    const QChar dec = formDecimalChar();
    const float hi = found->AlarmHi;
    const float lo = found->AlarmLo;
    // Temperatures by the rule of the graph, which shows these levels in the same scale.
    if (Is_Temperature_Type(found->InputType, found->lin))
        return {temperatureLevelText(hi, 2, false, ctx.fahrenheit, dec) + ctx.temperatureUnit,
                temperatureLevelText(lo, 2, false, ctx.fahrenheit, dec) + ctx.temperatureUnit};
    switch (found->GraphScale) {
    case 1:
        // This scale shows its levels as percentages with one decimal.
        return {fixedLevelText(hi, 1, false, dec) + QLatin1Char('%'), fixedLevelText(lo, 1, false, dec) + QLatin1Char('%')};
    default:
        // Both values of other scales are rounded alike, to at most five decimals.
        return {readingText(hi, 5, dec), readingText(lo, 5, dec)};
    }
}

std::vector<TablePage> planTablePages(int columnCount, int dataRows, int pageWidth)
{
    std::vector<TablePage> pages;
    // Column 0 is never printed and column 1, the date, heads each block, so the values start at
    // column 2. A table with fewer than two columns, or with no data rows, needs no pages.
    const int valueColumns = columnCount - 2;
    if (valueColumns < 0 || dataRows <= 0)
        return pages;
    // Value columns in groups that fit the page; one group unless the table is too wide.
    const int perBlock = std::max(1, (pageWidth - kTableBlockExtra) / kTableColumnStep);
    // Each group repeats column 1 so that its rows can be read alone. At a page width of 2100, 15
    // value columns fit; a table of 20 columns gives one group with columns 2 to 16 and one with
    // 17 to 19.
    std::vector<std::vector<int>> groups;
    for (int c = 2; c < columnCount; c += perBlock) {
        std::vector<int> g{1};
        for (int k = c; k < std::min(columnCount, c + perBlock); ++k)
            g.push_back(k);
        groups.push_back(std::move(g));
    }
    // A table with only the date column still gets one group, so its rows are printed.
    if (groups.empty())
        groups.push_back({1});

    if (groups.size() == 1) {
        const int width = valueColumns * kTableColumnStep + kTableBlockExtra;
        // Narrow tables run in several blocks side by side. Three value columns make a block 680
        // wide, so a width of 2100 takes three, starting at 130, 810 and 1490.
        const int blocksPerPage = std::max(1, pageWidth / width);
        for (int first = 1; first <= dataRows; first += blocksPerPage * kTableRowsPerBlock) {
            TablePage page;
            for (int b = 0; b < blocksPerPage; ++b) {
                const int from = first + b * kTableRowsPerBlock;
                // The rows have run out, so the last page may hold fewer blocks. It is never
                // empty, as its first block starts within the data.
                if (from > dataRows)
                    break;
                page.blocks.push_back({width * b + kTableMargin, from,
                                       std::min(dataRows, from + kTableRowsPerBlock - 1), groups.front()});
            }
            pages.push_back(std::move(page));
        }
        return pages;
    }
    // A table too wide for one page gives each group a page of its own. The groups are the inner
    // loop, so the same rows follow on consecutive pages before the next rows begin.
    for (int from = 1; from <= dataRows; from += kTableRowsPerBlock)
        for (const std::vector<int>& g : groups)
            pages.push_back({{{kTableMargin, from, std::min(dataRows, from + kTableRowsPerBlock - 1), g}}});
    return pages;
}

int readerLogEntriesOnAlarmPage(int channelRows, int pageHeight, const PdfMargins& margins)
{
    // The same start as the log entries have in alarmAndReaderLogPages: below the alarm rows, plus
    // 400 for the title and headings.
    return entriesFrom(kAlarmFirstRowY + kRowStep * channelRows + 400, pageHeight, margins);
}

int readerLogEntriesPerPage(int pageHeight, const PdfMargins& margins)
{
    return entriesFrom(kContinuedLogFirstEntryY, pageHeight, margins);
}

int alarmAndReaderLogPageCount(const GraphReportContext& ctx, int channelRows, int pageHeight)
{
    if (!ctx.readerLogSection)
        return 1;
    const int first = readerLogEntriesOnAlarmPage(channelRows, pageHeight, ctx.frame.margins);
    const int rest = int(ctx.readerLog.size()) - first;
    if (rest <= 0)
        return 1;
    // At least one, to keep the division valid on a very short page.
    const int per = std::max(1, readerLogEntriesPerPage(pageHeight, ctx.frame.margins));
    // Rounds the remainder up to whole pages. With 60 entries, 12 of them on the alarm page and 22
    // on each further one, 48 remain: (48 + 21) / 22 is 3, so 4 pages in all.
    return 1 + (rest + per - 1) / per;
}

ReportOutcome writeGraphReport(const GraphWindowSnapshot& w, const GraphReportContext& ctx, const QString& path)
{
    ReportOutcome out;
    PdfDocument doc;
    if (!PDF_Begin_Report(doc, path, ctx.title, ctx.company)) {
        out.error = doc.errorMessage();
        return out;
    }
    PDF_Set_Font(doc, kPdfArial, kPdfBlack, 10, true);
    PDF_Graph_Picture(doc, w.plot);
    drawInformationBlock(doc, w, ctx);
    drawChannelTable(doc, w, ctx);
    PDF_Set_Num_Prop(doc, NumProp::FontSize, 7);
    PDF_Signature_Block(doc, ctx.signatures);

    // Page sizes come from the open document, so the plan can only be made after PDF_Begin_Report
    // has succeeded.
    const int width = PDF_Get_Num_Prop(doc, NumProp::PageWidth);
    const int height = PDF_Get_Num_Prop(doc, NumProp::PageHeight);
    const int columns = w.readingsTable.isEmpty() ? 0 : int(w.readingsTable.front().size());
    // The heading row is not data, hence the - 1. An empty table passes -1 rows and gets an empty
    // plan.
    const std::vector<TablePage> plan = planTablePages(columns, int(w.readingsTable.size()) - 1, width);
    const int alarmPages = alarmAndReaderLogPageCount(ctx, int(w.channelRows.size()), height);
    const int pages = 1 + alarmPages + int(plan.size());
    // Page numbers go to the header and footer as 16-bit values, so a larger count would wrap
    // round. It is refused before any further page is added.
    if (pages > 0xFFFF) {
        out.error = QStringLiteral("The report would have %1 pages, more than a PDF report may hold.").arg(pages);
        return out;   // the document is released and its partial file removed
    }
    // Page 1 gets its header and footer last, once the total is known, but before newPage makes
    // another page current.
    PDF_Page_Header(doc, ctx.frame, 1, quint16(pages));
    PDF_Page_Footer(doc, ctx.frame, 1, quint16(pages));
    alarmAndReaderLogPages(doc, w, ctx, 2, pages);
    // The table starts after the pages counted for alarms and log, so its numbers are right only
    // while that count equals what was drawn.
    drawTablePages(doc, w.readingsTable, plan, ctx.frame, 2 + alarmPages, pages);

    return End_Report(doc);
}

bool Make_Graph_PDF(const GraphWindowSnapshot& window)
{
    // The clock is read once, so the page frame and the report file work from the same moment.
    const QDateTime now = appClock().now();
    const GraphReportContext ctx = currentGraphReportContext(now);
    return Make_Report_File(now, ctx.loggerType, ctx.serialNo,
                            [&](const QString& path) { return writeGraphReport(window, ctx, path); });
}

} // namespace kalvix::output
