/*
 * Checks the PDF report of a graph window at three levels: the page planning and alarm texts as
 * plain calculations, whole reports written to disk and read back, and the command that names,
 * writes and opens the file. The builders at the top make a window snapshot and a report context
 * whose texts and numbers the later checks rely on, so a change there moves many expectations.
 * Positions are in tenths of a millimetre from the top left of an A4 page, 2100 wide and 2970
 * high. The program tests share the global logger collection, which they empty before filling it
 * and again at the end.
 */
#include "output/graph_pdf_report.h"

#include "datafiles/model/logger_collection.h"
#include "output/pdf_report_file.h"
#include "platform/paths.h"
#include "shell/platform_routines.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "support/fake_clock.h"
#include "support/fake_desktop.h"
#include "support/pdf/pdf_read_back.h"
#include "support/scripted_prompts.h"
#include "support/temp_data_root.h"
#include "support/literal_values.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace kalvix;
using namespace kalvix::output;
using kalvix::test::inkShare;
using kalvix::test::PdfReadBack;

namespace {

using kalvix::test::kDay0;

// A three-channel graph of `readings` readings, ten minutes apart, with its tree and table.
GraphWindowSnapshot threeChannelWindow(int readings = 200)
{
    GraphWindowSnapshot w;
    chart::PlotModel& m = w.plot;
    m.setShape(3, readings);
    m.setAxisCount(1);
    const QColor colours[] = {QColor(200, 0, 0), QColor(0, 150, 0), QColor(0, 0, 200)};
    for (int s = 0; s < 3; ++s) {
        m.setSubsetColour(s, colours[s]);
        m.setSubsetLabel(s, QStringLiteral("CH%1").arg(s + 1));
        for (int i = 0; i < readings; ++i) {
            // X values count in days, so one reading is 1/144 of a day: 24 hours times 6 readings
            // an hour.
            m.setX(s, i, kDay0 + i / 144.0);
            // The offsets keep the curves apart: CH1 swings between 2 and 8, CH2 between 12 and
            // 18, CH3 between 22 and 28.
            m.setY(s, i, float(5 + 10 * s + 3 * std::sin(i / 10.0)));
        }
    }
    // The rows before "Inputs" become the information block of page 1, and the channel names
    // follow "CHANNELS". The texts are fixed: "Readings: 200" stays even when the caller asks for
    // another number of readings.
    w.treeRows = {QStringLiteral("Logger Type: QM9000"),  QStringLiteral("Serial Number: 00A1234"),
                  QStringLiteral("Readings: 200"),        QStringLiteral("Calibrated: 01/02/2026"),
                  QStringLiteral("User Manifest: Fridge 4"), QStringLiteral("Sample Rate: 00:10:00"),
                  QStringLiteral("Inputs"),               QStringLiteral("CHANNELS"),
                  QStringLiteral("CH1"),                  QStringLiteral("CH2"),
                  QStringLiteral("CH3")};
    // The order of the headings is that of the cells in each channel row below, and the
    // graphs::kCol... constants index both. Moving one heading means moving its cell too.
    w.treeHeadings = {QString(),         QStringLiteral("Description"), QStringLiteral("Input"),
                      QStringLiteral("Cursor"), QStringLiteral("Max"),  QStringLiteral("Min"),
                      QStringLiteral("Mean"),   QStringLiteral("Spread"), QStringLiteral("MKT"),
                      QStringLiteral("Calc"),   QStringLiteral("Alarm")};
    // These descriptions must match the Descriptor values in englishContext(), because the alarm
    // levels of a channel are looked up by its description. A name without a match gets "Not Set"
    // for both levels.
    const char* descriptions[] = {"Probe A", "Humidity", "Line V"};
    // A cell text names its column and its channel, so finding "dev3" at a place proves both the
    // column (Spread) and the row (CH3). CH1 alone has an alarm text.
    for (int c = 0; c < 3; ++c)
        w.channelRows.push_back({{QStringLiteral("CH%1").arg(c + 1), QLatin1String(descriptions[c]),
                                  QStringLiteral("Temp%1").arg(c + 1), QStringLiteral("cur%1").arg(c + 1),
                                  QStringLiteral("max%1").arg(c + 1), QStringLiteral("min%1").arg(c + 1),
                                  QStringLiteral("mean%1").arg(c + 1), QStringLiteral("dev%1").arg(c + 1),
                                  QStringLiteral("mkt%1").arg(c + 1), QStringLiteral("calc%1").arg(c + 1),
                                  c == 0 ? QStringLiteral("True") : QString()},
                                 colours[c]});
    // The first row holds the headings, so the table has one row more than there are readings, and
    // table row r is reading r.
    w.readingsTable.push_back({QStringLiteral("#"), QStringLiteral("Date/Time"), QStringLiteral("CH1"),
                               QStringLiteral("CH2"), QStringLiteral("CH3")});
    // The letter gives the column and the number the reading: "b17" is CH2 at reading 17. That
    // lets a position check on page 3 tell which block and line a reading landed in.
    for (int r = 1; r <= readings; ++r)
        w.readingsTable.push_back({QString::number(r), QStringLiteral("d%1").arg(r), QStringLiteral("a%1").arg(r),
                                   QStringLiteral("b%1").arg(r), QStringLiteral("c%1").arg(r)});
    return w;
}

// A complete context for a type 11 logger with a reader log and degrees C. It is returned by
// value, so a test can change its own copy, for instance switch the calculation column on, without
// touching the others.
GraphReportContext englishContext()
{
    GraphReportContext ctx;
    PageFrame& f = ctx.frame;
    f.createdLabel = QStringLiteral("Created");
    f.createdAt = QStringLiteral("07/05/2024 09:05:03");
    f.pageLabel = QStringLiteral("Page");
    f.ofLabel = QStringLiteral("of");
    f.notSetText = QStringLiteral("Not Set");
    f.dateFormatLabel = QStringLiteral("Time/Date format");
    f.shortDateFormat = QStringLiteral("DD/MM/YYYY");
    f.timeFormat = QStringLiteral("HH:mm:ss");
    f.endOfReport = QStringLiteral("End of Report");
    f.versionMajor = 4;
    f.webAddress = QStringLiteral("?");
    ctx.title = QStringLiteral("Kalvix4 PDF");
    ctx.company = QStringLiteral("Acme");
    ctx.loggerType = 11;
    ctx.serialNo = QStringLiteral("00A1234");
    Graph_Information a;
    a.Descriptor = QStringLiteral("Probe A");
    a.AlarmsEnabled = true;
    // The level is chosen to show the order of work: 30.004 prints as 30.00 in degrees C, but as
    // 86.01 in degrees F (30.004 x 1.8 + 32 = 86.0072). Rounding before converting would give
    // 86.00.
    a.AlarmHi = 30.004f;
    a.AlarmLo = -5.5f;
    a.GraphScale = 0;
    a.InputType = 100;
    Graph_Information h = a;
    h.Descriptor = QStringLiteral("Humidity");
    h.GraphScale = 1;
    h.InputType = 8;
    // One decimal is printed for humidity: 85.04 goes down to 85.0 and 10.06 goes up to 10.1.
    h.AlarmHi = 85.04f;
    h.AlarmLo = 10.06f;
    // The copy keeps the levels 30.004 and -5.5 but has its alarms off, so "Not Set" for this
    // channel shows that the switch decides, not the numbers.
    Graph_Information v = a;
    v.Descriptor = QStringLiteral("Line V");
    v.AlarmsEnabled = false;
    ctx.channels = {a, h, v};
    ctx.readerLogSection = true;
    // The blanks round the first name are deliberate: page 2 must show "Reader North" starting at
    // 500, level with its heading, so leading blanks may not push it to the right.
    ctx.readerLog = {{QStringLiteral("03/05/2024 10:00"), QStringLiteral("  Reader North  ")},
                     {QStringLiteral("04/05/2024 11:30"), QStringLiteral("Reader South")}};
    // With an interval other than 0 the "Calibrated" row is expected on page 1; the calculation
    // column test sets it to 0 and expects the row to be gone.
    ctx.calIntervalMonths = 12;
    ctx.temperatureUnit = QStringLiteral("°C");
    ctx.signatures = {QStringLiteral("Signature"), QStringLiteral("Print Name"), QStringLiteral("Date")};
    ctx.highAlarmHeading = QStringLiteral("High Alarm");
    ctx.lowAlarmHeading = QStringLiteral("Low Alarm");
    ctx.alarmNotSet = QStringLiteral("Not Set");
    ctx.alarmConfigurationTitle = QStringLiteral("Alarm Configuration");
    ctx.readerLogTitle = QStringLiteral("Reader Log");
    ctx.dateHeading = QStringLiteral("Date");
    ctx.readerHeading = QStringLiteral("Reader");
    return ctx;
}

// Fixture for tests that write a real file. GoogleTest builds a new one for each test, so each has
// its own folder and the fixed name report.pdf cannot clash between them.
class GraphReportTest : public ::testing::Test {
protected:
    // Writes the report, has it kept under the name keepAs, and hands back the file as read from
    // disk. The page count the writer reports must equal the count in the file. The result is
    // moved out to the caller, so it does not depend on the local that opened it.
    PdfReadBack write(const GraphWindowSnapshot& w, const GraphReportContext& ctx, const char* keepAs)
    {
        const QString path = dir.filePath(QStringLiteral("report.pdf"));
        const ReportOutcome out = writeGraphReport(w, ctx, path);
        EXPECT_TRUE(out.written) << out.error.toStdString();
        test::keepForViewing(path, QLatin1String(keepAs));
        auto r = PdfReadBack::open(path);
        EXPECT_TRUE(r);
        EXPECT_EQ(out.pages, r->pageCount());
        return std::move(*r);
    }

    // The text stands at that place (it may stand elsewhere as well: a channel name is in the
    // legend too).
    static void expectAt(const PdfReadBack& pdf, int page, const QString& text, double left, double top)
    {
        // Pages count from 0 here, while the failure messages add 1 to agree with the number
        // printed on the page.
        const std::vector<QRectF> all = pdf.findAll(page, text);
        // ASSERT ends this helper only; the calling test goes on with its next check.
        ASSERT_FALSE(all.empty()) << "page " << page + 1 << ": " << text.toStdString();
        // One occurrence near enough in both directions is sufficient. On failure the message
        // gives the place of the first occurrence, which need not be the one that was meant.
        const auto near = std::find_if(all.begin(), all.end(), [&](const QRectF& b) {
            return std::abs(b.left() - left) <= test::kPositionTolerance && std::abs(b.top() - top) <= test::kPositionTolerance;
        });
        EXPECT_TRUE(near != all.end()) << "page " << page + 1 << ": " << text.toStdString() << " not at (" << left
                                       << ", " << top << "); first at (" << all.front().left() << ", "
                                       << all.front().top() << ")";
    }

    // QTemporaryDir deletes the folder with its contents when the fixture is destroyed.
    QTemporaryDir dir;
};

// One QM21T data set, serial 1234ABCD, as the only one in memory.
void addButtonDataSet()
{
    // The collection is global and may still hold data sets of an earlier test; a leftover could
    // be taken for the current one.
    Release_Logger_Collections();
    iButton_Class button;
    // Type 11 and the serial number below give the "QM21T_1234ABCD" part of the file names that
    // the program tests expect.
    button.logger_type = 11;
    button.Serial_No = QStringLiteral("1234ABCD");
    Logger_Collection().add(button, QStringLiteral("A"));
}

} // namespace

TEST(GraphReportTable, BlocksPerPageFollowTheNumberOfValueColumns)
{
    struct Case {
        int valueColumns, blocksPerPage;
    };
    // The number of blocks is what fits in a width of 2100. With 3 value columns a block is 220 +
    // 3 x 110 = 550 wide and starts 680 after the one before, so the third ends at 130 + 1360 +
    // 550 = 2040 and a fourth would run off the page.
    for (const Case& c : {Case{1, 4}, Case{2, 3}, Case{3, 3}, Case{4, 2}, Case{6, 2}, Case{7, 1}, Case{15, 1}}) {
        const int rows = 1000;
        // The two extra columns are the reading number and the date/time; the remaining ones hold
        // values.
        const std::vector<TablePage> pages = planTablePages(c.valueColumns + 2, rows, 2100);
        const int perPage = c.blocksPerPage * kTableRowsPerBlock;
        // Rounded up, so a started page counts: with 3 value columns a page takes 3 x 80 = 240
        // rows and 1000 rows need (1000 + 239) / 240 = 5 pages.
        ASSERT_EQ(int(pages.size()), (rows + perPage - 1) / perPage) << c.valueColumns;
        const TablePage& first = pages.front();
        ASSERT_EQ(int(first.blocks.size()), c.blocksPerPage) << c.valueColumns;
        // Distance from one block to the next: 110 for each value column, 220 for the date/time
        // and 130 of space between blocks. For 3 value columns that is 680, giving left edges 130,
        // 810 and 1490.
        const int width = c.valueColumns * 110 + 350;
        for (int b = 0; b < c.blocksPerPage; ++b) {
            EXPECT_EQ(first.blocks[size_t(b)].left, width * b + 130);
            EXPECT_EQ(first.blocks[size_t(b)].firstRow, b * 80 + 1);
            EXPECT_EQ(first.blocks[size_t(b)].lastRow, b * 80 + 80);
            // The date/time column comes on top of the value columns; the reading number is left
            // out, hence + 1 and not + 2.
            EXPECT_EQ(int(first.blocks[size_t(b)].columns.size()), c.valueColumns + 1);
        }
        // Every row printed once, in order.
        int next = 1;
        for (const TablePage& p : pages)
            for (const TableBlock& b : p.blocks) {
                EXPECT_EQ(b.firstRow, next);
                next = b.lastRow + 1;
            }
        // After the last block the next row must be one past the end, which also catches rows
        // missing from a part-filled last page.
        EXPECT_EQ(next, rows + 1);
    }
}

// A network logger's whole recording, 129,000 readings of nine channels with their nine
// lethality columns: every row on the readings pages in both column groups, within the pages a
// report may number.
TEST(GraphReportTable, ALongRecordingHasEveryReadingOnItsPages)
{
    const int rows = 129000;
    // Two leading columns, then nine channels and nine lethality columns. Eighteen value columns
    // are too wide for one page, so each run of 80 rows takes two pages.
    const std::vector<TablePage> pages = planTablePages(2 + 18, rows, 2100);
    ASSERT_EQ(int(pages.size()), 2 * ((rows + 79) / 80));
    // The 2 stands for the picture page and the alarm page: 2 x 1613 = 3226 table pages give 3228
    // in all, well below 65535.
    EXPECT_LT(int(pages.size()) + 2, 0xFFFF);
    // One counter for each column group. The groups alternate, so pages with an even index carry
    // the first and those with an odd index the second, and each counter must pass through the
    // rows without a gap.
    std::vector<int> next(2, 1);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        ASSERT_EQ(pages[i].blocks.size(), 1u);
        const TableBlock& b = pages[i].blocks[0];
        EXPECT_EQ(b.firstRow, next[i % 2]);
        next[i % 2] = b.lastRow + 1;
    }
    EXPECT_EQ(next, (std::vector<int>{rows + 1, rows + 1}));
}

TEST(GraphReportTable, EdgesHeadingsOnlyPartPageAndTablesWiderThanThePage)
{
    // Without rows there are no table pages at all, not one with headings only; the report then
    // ends on its alarm page.
    EXPECT_TRUE(planTablePages(5, 0, 2100).empty());
    EXPECT_TRUE(planTablePages(0, 0, 2100).empty());
    // Three columns mean one value column, so four blocks and 320 rows a page. Row 321 is one too
    // many and stands alone on the second page, in a single block.
    const auto twoPages = planTablePages(3, 321, 2100);
    ASSERT_EQ(twoPages.size(), 2u);
    ASSERT_EQ(twoPages[1].blocks.size(), 1u);
    EXPECT_EQ(twoPages[1].blocks[0].firstRow, 321);
    EXPECT_EQ(twoPages[1].blocks[0].lastRow, 321);

    // Eighteen value columns: two groups (15 and 3 columns), each page one block of 80 rows,
    // both groups of a run of rows one after the other; every column printed, each once.
    const auto wide = planTablePages(20, 100, 2100);
    ASSERT_EQ(wide.size(), 4u);
    // Numbers are column indexes: 0 is the reading number, never listed, and 1 is the date/time,
    // repeated in both groups so that each page can be read by itself. Fifteen value columns end
    // at 130 + 220 + 15 x 110 = 2000; a sixteenth would end at 2110.
    const std::vector<int> first{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const std::vector<int> second{1, 17, 18, 19};
    EXPECT_EQ(wide[0].blocks[0].columns, first);
    EXPECT_EQ(wide[1].blocks[0].columns, second);
    EXPECT_EQ(wide[2].blocks[0].columns, first);
    EXPECT_EQ(wide[1].blocks[0].firstRow, 1);
    // 100 rows make two runs, 1 to 80 and 81 to 100, and two groups each, hence four pages. Page
    // index 2 is where the second run begins.
    EXPECT_EQ(wide[2].blocks[0].firstRow, 81);
    EXPECT_EQ(wide[3].blocks[0].lastRow, 100);
    for (const TablePage& p : wide) {
        const TableBlock& b = p.blocks[0];
        EXPECT_LE(b.left + 220 + 110 * int(b.columns.size() - 1), 2100) << "block inside the page";
    }
}

TEST(GraphReportAlarms, AlarmTextsByScaleAndSetting)
{
    GraphReportContext ctx = englishContext();
    // The expected texts use a decimal point, so the default locale is fixed here rather than
    // taken from the machine that runs the test.
    QLocale::setDefault(QLocale::c());
    struct Case {
        bool fahrenheit;
        const char* description;
        const char* high;
        const char* low;
    };
    // "Line V" has levels but its alarms are off, and "No Such" has no channel; both give "Not
    // Set". Humidity gives the same texts with either temperature unit, as a percentage is not
    // converted.
    for (const Case& c : {Case{false, "Probe A", "30.00°C", "-5.50°C"}, Case{true, "Probe A", "86.01°F", "22.10°F"},
                          Case{false, "Humidity", "85.0%", "10.1%"}, Case{true, "Humidity", "85.0%", "10.1%"},
                          Case{false, "Line V", "Not Set", "Not Set"}, Case{false, "No Such", "Not Set", "Not Set"}}) {
        ctx.fahrenheit = c.fahrenheit;
        ctx.temperatureUnit = c.fahrenheit ? QStringLiteral("°F") : QStringLiteral("°C");
        const auto [high, low] = alarmTexts(ctx, QLatin1String(c.description));
        EXPECT_EQ(high, QString::fromUtf8(c.high)) << c.description << " F=" << c.fahrenheit;
        EXPECT_EQ(low, QString::fromUtf8(c.low)) << c.description << " F=" << c.fahrenheit;
    }
    // Other scales: both values rounded alike; the first channel of a description counts.
    Graph_Information other;
    other.Descriptor = QStringLiteral("Flow");
    other.AlarmsEnabled = true;
    other.GraphScale = 5;
    other.AlarmHi = 12.25f;
    other.AlarmLo = 0.125f;
    // The same description with another high level: if the last channel won, the text would be 99
    // and not 12.25.
    Graph_Information later = other;
    later.AlarmHi = 99;
    ctx.channels = {other, later};
    // Both values keep the decimals they have, three for 0.125, and no unit follows them.
    EXPECT_EQ(alarmTexts(ctx, QStringLiteral("Flow")), std::make_pair(QStringLiteral("12.25"), QStringLiteral("0.125")));

    // Exact halves go to the even neighbour: two decimals for temperatures, one for humidity.
    Graph_Information t = other;
    t.Descriptor = QStringLiteral("Oven");
    t.GraphScale = 0;
    t.InputType = 100;
    // These four levels are exact in binary, so they are true halves. 20.125 becomes 20.12 and
    // 45.25 becomes 45.2, where rounding halves away from zero would give 20.13 and 45.3; -0.375
    // and 45.75 come out the same either way.
    t.AlarmHi = 20.125f;
    t.AlarmLo = -0.375f;
    Graph_Information h = other;
    h.Descriptor = QStringLiteral("Air");
    h.GraphScale = 1;
    h.AlarmHi = 45.25f;
    h.AlarmLo = 45.75f;
    ctx.channels = {t, h};
    ctx.fahrenheit = false;
    ctx.temperatureUnit = QStringLiteral("°C");
    EXPECT_EQ(alarmTexts(ctx, QStringLiteral("Oven")), std::make_pair(QStringLiteral("20.12°C"), QStringLiteral("-0.38°C")));
    EXPECT_EQ(alarmTexts(ctx, QStringLiteral("Air")), std::make_pair(QStringLiteral("45.2%"), QStringLiteral("45.8%")));

    // Levels are in degrees F where the graph shows the channel's readings in F: a dew point
    // too, and not a thermocouple input that measures millivolts.
    Graph_Information dew = t;
    dew.Descriptor = QStringLiteral("Dew");
    // Converted like any temperature: 10 x 1.8 + 32 = 50 and -5 x 1.8 + 32 = 23.
    dew.InputType = 101;
    dew.AlarmHi = 10;
    dew.AlarmLo = -5;
    Graph_Information millivolts = t;
    millivolts.Descriptor = QStringLiteral("mV");
    millivolts.InputType = 7;
    // The input type together with this setting and the scale below makes the channel a millivolt
    // one; its levels stay 10 and -5 although Fahrenheit is on, and they get no unit.
    millivolts.lin = 22;
    millivolts.GraphScale = 3;
    millivolts.AlarmHi = 10;
    millivolts.AlarmLo = -5;
    ctx.channels = {dew, millivolts};
    ctx.fahrenheit = true;
    ctx.temperatureUnit = QStringLiteral("°F");
    EXPECT_EQ(alarmTexts(ctx, QStringLiteral("Dew")), std::make_pair(QStringLiteral("50.00°F"), QStringLiteral("23.00°F")));
    EXPECT_EQ(alarmTexts(ctx, QStringLiteral("mV")), std::make_pair(QStringLiteral("10"), QStringLiteral("-5")));
}

TEST_F(GraphReportTest, ThreePagesFromAThreeChannelGraph)
{
    const GraphWindowSnapshot w = threeChannelWindow();
    const PdfReadBack pdf = write(w, englishContext(), "graph-report.pdf");
    // One page for the picture, one for alarms and reader log, and one for the table, since 200
    // readings fit in the 240 rows a page takes with three channels.
    ASSERT_EQ(pdf.pageCount(), 3);

    // Page 1: picture, information block, channel table and signatures.
    const QImage page1 = pdf.render(0, 50);
    // More than a hundredth of this inner square must be inked. The square lies well inside the
    // picture area, so text in the lower part of the page cannot satisfy the check.
    EXPECT_GT(inkShare(page1, pdf.pageSize(0), QRectF(300, 300, 1400, 1400)), 0.01) << "the graph is drawn";
    expectAt(pdf, 0, QStringLiteral("Logger Type: QM9000"), 180, 1900);
    expectAt(pdf, 0, QStringLiteral("Serial Number: 00A1234"), 1080, 1900);
    expectAt(pdf, 0, QStringLiteral("Readings: 200"), 180, 1948);
    expectAt(pdf, 0, QStringLiteral("Calibrated: 01/02/2026"), 1080, 1948);
    expectAt(pdf, 0, QStringLiteral("User Manifest: Fridge 4"), 180, 1996);
    expectAt(pdf, 0, QStringLiteral("Sample Rate: 00:10:00"), 180, 2044);
    struct Cell {
        const char* text;
        int x, y;
    };
    // Headings stand at 2144 and the first channel at 2184, with 50 to each following row, so CH3
    // is at 2184 + 2 x 50 = 2284. Without the calculation column "Alarm" takes the place at 1730.
    for (const Cell& c : {Cell{"CHANNELS", 130, 2144}, Cell{"Description", 290, 2144}, Cell{"Input", 480, 2144},
                          Cell{"Max", 1030, 2144}, Cell{"Min", 1180, 2144}, Cell{"Mean", 1330, 2144},
                          Cell{"Spread", 1480, 2144}, Cell{"MKT", 1630, 2144}, Cell{"Alarm", 1730, 2144},
                          Cell{"CH1", 130, 2184}, Cell{"Probe A", 290, 2184}, Cell{"max1", 1030, 2184},
                          Cell{"mkt1", 1630, 2184}, Cell{"True", 1730, 2184}, Cell{"dev3", 1480, 2284},
                          Cell{"Signature 1:", 212, 2650}, Cell{"Print Name :", 212, 2700}, Cell{"Date :", 212, 2750},
                          Cell{"Signature 2:", 1112, 2650}})
        expectAt(pdf, 0, QLatin1String(c.text), c.x, c.y);
    EXPECT_FALSE(pdf.find(0, QStringLiteral("Cursor"))) << "the cursor column is never printed";
    EXPECT_FALSE(pdf.find(0, QStringLiteral("cur1")));
    EXPECT_FALSE(pdf.find(0, QStringLiteral("Calc")));
    // Dotted lines of 48 points to write on: three in each of the two signature boxes.
    EXPECT_EQ(pdf.findAll(0, QString(48, QLatin1Char('.'))).size(), 6u);
    EXPECT_TRUE(pdf.find(0, QStringLiteral("Page 1 of 3.")));
    EXPECT_FALSE(pdf.find(0, QStringLiteral("End of Report")));

    // Page 2: alarm configuration and reader log.
    for (const Cell& c : {Cell{"Alarm Configuration", 200, 200}, Cell{"Logger Type: QM9000", 200, 300},
                          Cell{"Serial Number: 00A1234", 1100, 300}, Cell{"High Alarm", 800, 448},
                          Cell{"Low Alarm", 1000, 448}, Cell{"CH1", 200, 488}, Cell{"Probe A", 400, 488},
                          Cell{"True", 600, 488}, Cell{"30.00°C", 800, 488}, Cell{"-5.50°C", 1000, 488},
                          Cell{"85.0%", 800, 538}, Cell{"Not Set", 800, 588}, Cell{"Reader Log", 200, 888},
                          Cell{"Date", 200, 988}, Cell{"Reader", 500, 988}, Cell{"Reader North", 500, 1038},
                          Cell{"04/05/2024 11:30", 200, 1088}})
        expectAt(pdf, 1, QString::fromUtf8(c.text), c.x, c.y);
    EXPECT_TRUE(pdf.find(1, QStringLiteral("Page 2 of 3.")));

    // Page 3: 200 rows of three value columns, three blocks of 80 side by side.
    for (const Cell& c : {Cell{"Date/Time", 130, 200}, Cell{"CH1", 350, 200}, Cell{"CH3", 570, 200},
                          Cell{"d1", 130, 232}, Cell{"a1", 350, 232}, Cell{"c1", 570, 232}, Cell{"d80", 130, 232 + 79 * 32},
                          Cell{"d81", 130 + 680, 232}, Cell{"d161", 130 + 1360, 232}, Cell{"c200", 570 + 1360, 232 + 39 * 32}})
        expectAt(pdf, 2, QLatin1String(c.text), c.x, c.y);
    // "#" is the heading of the reading number in the snapshot, so its absence shows that column 0
    // was dropped.
    EXPECT_FALSE(pdf.find(2, QStringLiteral("#"))) << "the reading number column is not printed";
    expectAt(pdf, 2, QStringLiteral("End of Report"), 1050, 2850);
    expectAt(pdf, 2, QStringLiteral("Time/Date format: DD/MM/YYYY HH:mm:ss"), 150, 2800);
}

TEST(GraphReportChannelTable, RowsCloseUpOnlyWhenTheyWouldReachTheSignatureBoxes)
{
    constexpr int kA4Height = 2970;
    for (int rows = 1; rows <= 9; ++rows) {
        // The row boxes start at 2174, 10 above the first text, and the signature block at 2620,
        // 30 above its first line. That leaves 436 with 10 to spare: eight rows of 50 take 400,
        // but nine would take 450, so their step must drop to 48 or less.
        const int step = channelTableRowStep(rows, kA4Height);
        EXPECT_LE(2174 + rows * step, signatureBlockTop(kA4Height) - 10) << rows << " rows";
        if (rows <= 8)
            EXPECT_EQ(step, 50) << rows << " rows keep the usual spacing";
        else
            EXPECT_GE(step, 40) << "a 6-point line still fits its box";
    }
}

TEST_F(GraphReportTest, NineChannelsEndAboveTheSignatureBoxes)
{
    GraphWindowSnapshot w = threeChannelWindow(20);
    // The added rows copy CH3 and get a name and description of their own, because the check
    // further down finds each row by its description and needs it to be unique. The plot itself
    // keeps three curves.
    for (int c = 4; c <= 9; ++c) {
        ReportChannelRow row = w.channelRows.back();
        row.cells[0] = QStringLiteral("CH%1").arg(c);
        row.cells[1] = QStringLiteral("Probe %1").arg(c);
        w.channelRows.push_back(row);
        w.treeRows.push_back(row.cells[0]);
    }
    const PdfReadBack pdf = write(w, englishContext(), "graph-report-9-channels.pdf");
    const std::optional<QRectF> signature = pdf.find(0, QStringLiteral("Signature 1:"));
    ASSERT_TRUE(signature);
    expectAt(pdf, 0, QStringLiteral("Signature 1:"), 212, 2650);
    expectAt(pdf, 0, QStringLiteral("CHANNELS"), 130, 2144);
    expectAt(pdf, 0, QStringLiteral("CH1"), 130, 2184);
    std::vector<double> tops;
    for (const ReportChannelRow& row : w.channelRows) {
        // Searched by description, as CH1 to CH3 also appear in the legend and might be found
        // there instead.
        const std::optional<QRectF> cell = pdf.find(0, row.cell(graphs::kColDescription));
        ASSERT_TRUE(cell) << row.cell(graphs::kColDescription).toStdString();
        tops.push_back(cell->top());
    }
    for (size_t i = 1; i < tops.size(); ++i)
        EXPECT_GT(tops[i] - tops[i - 1], 30) << "row " << i + 1 << " stands below the one before";
    // Each row's box runs from 10 above its text to 10 above the next row's text; the last
    // row's must end above the signature box, whose first line is 30 below its top.
    const double lastBoxBottom = tops.back() + (tops.back() - tops[tops.size() - 2]) - 10;
    EXPECT_LT(lastBoxBottom, signature->top() - 30) << "the last row reaches into the signature box";
}

TEST_F(GraphReportTest, CalculationColumnCalibrationRowAndNetworkLoggerWithoutReaderLog)
{
    GraphReportContext ctx = englishContext();
    ctx.calcEnabled = true;
    ctx.calIntervalMonths = 0;
    ctx.readerLogSection = false;
    ctx.readerLog.clear();
    GraphWindowSnapshot w = threeChannelWindow(0);
    w.readingsTable.resize(1);   // headings only
    const PdfReadBack pdf = write(w, ctx, "graph-report-calc.pdf");
    // No readings means no table page, so the alarm page is the last one and carries "End of
    // Report".
    ASSERT_EQ(pdf.pageCount(), 2);
    expectAt(pdf, 0, QStringLiteral("Calc"), 1730, 2144);
    // With the calculation column on, "Calc" takes 1730 and "Alarm" moves 100 to the right.
    expectAt(pdf, 0, QStringLiteral("Alarm"), 1830, 2144);
    expectAt(pdf, 0, QStringLiteral("calc2"), 1730, 2234);
    EXPECT_FALSE(pdf.find(0, QStringLiteral("Calibrated: 01/02/2026")));
    EXPECT_FALSE(pdf.find(1, QStringLiteral("Reader Log")));
    expectAt(pdf, 1, QStringLiteral("End of Report"), 1050, 2850);
}

// Headings and cells longer than their columns (Dutch "F0-waarde" before "Alarm") are written
// smaller, or cut, so that each ends before the next column begins.
TEST_F(GraphReportTest, LongHeadingsAndCellsEndWithinTheirColumns)
{
    GraphReportContext ctx = englishContext();
    ctx.calcEnabled = true;
    GraphWindowSnapshot w = threeChannelWindow(0);
    w.readingsTable.resize(1);
    w.treeHeadings[graphs::kColCalculation] = QStringLiteral("F0-waarde");
    w.treeHeadings[graphs::kColMkt] = QStringLiteral("MKT-waarde");
    w.channelRows[0].cells[graphs::kColDescription] = QStringLiteral("Koelcel achterwand boven de deur");
    const PdfReadBack pdf = write(w, ctx, "graph-report-long-headings.pdf");
    const std::optional<QRectF> calc = pdf.find(0, QStringLiteral("F0-waarde"));
    ASSERT_TRUE(calc);
    EXPECT_NEAR(calc->left(), 1730, test::kPositionTolerance);
    // The next column, "Alarm", begins at 1830, so at least 5 must stay free.
    EXPECT_LE(calc->right(), 1825);
    const std::optional<QRectF> mkt = pdf.find(0, QStringLiteral("MKT-waarde"));
    ASSERT_TRUE(mkt);
    // The calculation column begins at 1730, which leaves the same 5 free here.
    EXPECT_LE(mkt->right(), 1725);
    expectAt(pdf, 0, QStringLiteral("Alarm"), 1830, 2144);
    // The description too long for its column keeps its beginning, cut before the input column.
    const std::optional<QRectF> description = pdf.find(0, QStringLiteral("Koelcel"));
    ASSERT_TRUE(description);
    EXPECT_FALSE(pdf.find(0, QStringLiteral("de deur")));
    // The input column stands at 480; a little to the left is accepted, but an input text pushed
    // or overlapped by the description is not.
    for (const QRectF& b : pdf.findAll(0, QStringLiteral("Temp1")))
        EXPECT_GE(b.left(), 475);
}

TEST_F(GraphReportTest, ALongReaderLogGoesOnOverFurtherPagesCountedInTheTotal)
{
    GraphReportContext ctx = englishContext();
    ctx.readerLog.clear();
    for (int i = 1; i <= 120; ++i)
        ctx.readerLog.emplace_back(QStringLiteral("day%1").arg(i), QStringLiteral("reader%1").arg(i));
    const GraphWindowSnapshot w = threeChannelWindow(100);
    // g = 638: entries from 1038 to 2740 fit on page 2 (35), then 48 a page.
    EXPECT_EQ(readerLogEntriesOnAlarmPage(3, 2970, ctx.frame.margins), 35);
    EXPECT_EQ(readerLogEntriesPerPage(2970, ctx.frame.margins), 48);
    // 120 entries split into 35 + 48 + 37, so the log needs the alarm page and two more.
    EXPECT_EQ(alarmAndReaderLogPageCount(ctx, 3, 2970), 3);
    const PdfReadBack pdf = write(w, ctx, "graph-report-long-log.pdf");
    ASSERT_EQ(pdf.pageCount(), 5);   // picture, alarms + log, two more log pages, one table page
    int found = 0;
    // Page indexes 1 to 3 are the printed pages 2 to 4, the ones that hold log entries.
    for (int page = 1; page <= 3; ++page) {
        EXPECT_TRUE(pdf.find(page, QStringLiteral("Page %1 of 5.").arg(page + 1)));
        for (const auto& word : pdf.words(page)) {
            if (word.text.startsWith(QLatin1String("reader"))) {
                ++found;
                EXPECT_LT(word.box.bottom(), 2800) << word.text.toStdString() << " runs into the footer";
            }
        }
    }
    // The count over all three pages catches an entry lost or printed twice at a page break.
    EXPECT_EQ(found, 120);
    expectAt(pdf, 2, QStringLiteral("Reader Log"), 200, 200);
    // The first page ends with entry 35, so the next starts with 36, and the one after it with 36
    // + 48 = 84. A continued page has no alarm table and puts its first entry at 400.
    expectAt(pdf, 2, QStringLiteral("day36"), 200, 400);
    expectAt(pdf, 3, QStringLiteral("day84"), 200, 400);
    EXPECT_TRUE(pdf.find(4, QStringLiteral("d100")));
}

TEST_F(GraphReportTest, AFailedReportLeavesNoFile)
{
    // The folders in this path do not exist, so the file cannot be created. The failure must come
    // back in the outcome, with a text that can be shown to the user.
    const QString path = dir.filePath(QStringLiteral("no/such/folder/report.pdf"));
    const ReportOutcome out = writeGraphReport(threeChannelWindow(10), englishContext(), path);
    EXPECT_FALSE(out.written);
    EXPECT_FALSE(out.error.isEmpty());
    EXPECT_FALSE(QFile::exists(path));
}

TEST(GraphReportProgram, ContextComesFromTheCurrentDataSet)
{
    test::TempDataRoot root;
    Release_Logger_Collections();
    iButton_Class button;
    button.logger_type = 11;
    button.Serial_No = QStringLiteral("41000012AB");
    Graph_Information g;
    g.Descriptor = QStringLiteral("Probe");
    button.Graph_Info.add(g, channelKey(1));
    button.READERLOG.add(ReaderLogClass{kDay0, QStringLiteral("Desk 1")}, QStringLiteral("1"));
    Logger_Collection().add(button, QStringLiteral("A"));
    GraphReportContext ctx = currentGraphReportContext(QDateTime::currentDateTime());
    EXPECT_EQ(ctx.loggerType, 11);
    EXPECT_EQ(ctx.serialNo, QStringLiteral("41000012AB"));
    ASSERT_EQ(ctx.channels.size(), 1u);
    EXPECT_EQ(ctx.channels[0].Descriptor, QStringLiteral("Probe"));
    EXPECT_TRUE(ctx.readerLogSection);
    ASSERT_EQ(ctx.readerLog.size(), 1u);
    EXPECT_EQ(ctx.readerLog[0].second, QStringLiteral("Desk 1"));
    EXPECT_EQ(ctx.title, QStringLiteral("Kalvix4 PDF"));

    // Emptied again so that the network logger is the one data set and therefore the current one.
    Release_Logger_Collections();
    QM9000_Class net;
    net.logger_type = 18;
    Logger_Collection().add(net, QStringLiteral("N"));
    ctx = currentGraphReportContext(QDateTime::currentDateTime());
    EXPECT_FALSE(ctx.readerLogSection) << "the network logger has no reader log";
    Release_Logger_Collections();
}

TEST(GraphReportProgram, FileNameIsModelSerialAndTimeMadeSafe)
{
    const QDateTime when(QDate(2024, 5, 7), QTime(9, 5, 3));
    // Model, serial number, date as day, month, year and time as hours, minutes, seconds, joined
    // by underscores.
    EXPECT_EQ(PDF_Report_File_Name(11, QStringLiteral("1234ABCD"), when), QStringLiteral("QM21T_1234ABCD_07052024_090503.pdf"));
    // A serial number comes from logger data and may hold characters that mean something in a
    // path; neither a slash nor a double dot may reach the file name, or it could point to another
    // folder.
    const QString unsafe = PDF_Report_File_Name(11, QStringLiteral("../../etc/x"), when);
    EXPECT_FALSE(unsafe.contains(QLatin1Char('/')));
    EXPECT_FALSE(unsafe.contains(QStringLiteral("..")));
}

TEST(GraphReportProgram, TheCommandWritesIntoThePrintsFolderAndReportsFailures)
{
    test::TempDataRoot root;
    // The file name contains the time to the second, so the clock must stand still for the
    // expected path to be known beforehand.
    test::FakeClock clock(QDateTime(QDate(2024, 5, 7), QTime(9, 5, 3)));
    test::ScriptedPrompts prompts;
    addButtonDataSet();

    const QString expected = PDF_Prints_Folder() + QStringLiteral("/QM21T_1234ABCD_07052024_090503.pdf");
    QList<QUrl> opened;
    // Replaces the real opener and records what would be opened. The lambda refers to the local
    // list, so it has to be taken out again before that list goes out of scope.
    setUrlOpener([&opened](const QUrl& url) {
        opened << url;
        return true;
    });
    prompts.answer(PromptResult::Yes);
    ASSERT_TRUE(Make_Graph_PDF(threeChannelWindow(20)));
    // The user is told where the report is and may open it.
    ASSERT_EQ(prompts.messageTexts().size(), 1);
    EXPECT_TRUE(prompts.messageTexts()[0].contains(QDir::toNativeSeparators(expected)));
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(expected)});
    setUrlOpener(nullptr);
    auto pdf = PdfReadBack::open(expected);
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->pageCount(), 3);
    // A second report in the same second replaces the first.
    ASSERT_TRUE(Make_Graph_PDF(threeChannelWindow(400)));
    // 400 readings need two table pages of 240 rows, so four pages in all show that the file holds
    // the second report and not the first with its three.
    EXPECT_EQ(PdfReadBack::open(expected)->pageCount(), 4);

    // Where the old file cannot be removed the user is told and nothing is written.
    ASSERT_TRUE(QFile::remove(expected));
    // A folder with something in it now has the name of the report. Removing a file does not work
    // on it, which brings about the failure on any platform and without changing permissions.
    ASSERT_TRUE(QDir().mkpath(expected + QStringLiteral("/blocker")));
    EXPECT_FALSE(Make_Graph_PDF(threeChannelWindow(20)));
    // One message for each of the two reports written and one for the failure.
    ASSERT_EQ(prompts.messageTexts().size(), 3);
    EXPECT_EQ(prompts.messageTexts().last(), QStringLiteral("uable to overwrite file"));
    Release_Logger_Collections();
}

// "Open it now?" answered Yes on a desktop without a PDF viewer: the user is told at once,
// and nothing is started that would fail later over whatever the user does next.
TEST(GraphReportProgram, OpenItNowWithoutAPdfViewerSaysSoAtOnce)
{
    test::TempDataRoot root;
    test::FakeClock clock(QDateTime(QDate(2024, 5, 7), QTime(9, 5, 3)));
    test::ScriptedPrompts prompts;
    test::FakeDesktop desktop;
    // The desktop knows the type of the file but has no default program for it yet, which is the
    // case under test.
    desktop.fileType(QStringLiteral("application/pdf"));
    addButtonDataSet();
    const QString expected = PDF_Prints_Folder() + QStringLiteral("/QM21T_1234ABCD_07052024_090503.pdf");

    prompts.answer(PromptResult::Yes);
    ASSERT_TRUE(Make_Graph_PDF(threeChannelWindow(20)));
    // The first message tells where the report is and asks about opening it; the second says that
    // no program is set up and names both the file and its type.
    ASSERT_EQ(prompts.messageTexts().size(), 2);
    EXPECT_TRUE(prompts.messageTexts()[1].startsWith(QStringLiteral("No program is set up on this computer to open it:")));
    EXPECT_TRUE(prompts.messageTexts()[1].contains(QDir::toNativeSeparators(expected)));
    EXPECT_TRUE(prompts.messageTexts()[1].contains(QStringLiteral("application/pdf")));
    EXPECT_TRUE(desktop.openedTargets().isEmpty());

    // With a viewer set up the report is handed to it.
    desktop.defaultFor(QStringLiteral("application/pdf"), QStringLiteral("viewer.desktop"));
    desktop.entry(QStringLiteral("viewer.desktop"), QStringLiteral("viewer"));
    desktop.programThere(QStringLiteral("viewer"));
    prompts.answer(PromptResult::Yes);
    ASSERT_TRUE(Make_Graph_PDF(threeChannelWindow(20)));
    // One message more than before: the question again, without a complaint after it.
    EXPECT_EQ(prompts.messageTexts().size(), 3);
    EXPECT_EQ(desktop.openedTargets(), QStringList{expected});
    Release_Logger_Collections();
}
