// The report graph's readings-table print: the header texts, the title, and the pages as a
// printer gets them (a PDF printer, read back through Poppler).
#include "graphs/printing/table_print.h"
#include "graphs/ui/exports/table_print_window.h"
#include "output/readings_table_print.h"
#include "reportgraph/report_page.h"
#include "serial/decode/readings_table.h"
#include "shell/ole_date.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/qt_translations.h"
#include "support/program_locale.h"
#include "support/temp_data_root.h"
#include "support/pdf/pdf_read_back.h"
#include "support/pdf/table_print_read_back.h"

#include <QDir>
#include <QFile>
#include <QPageSize>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace kalvix;
using namespace kalvix::output;
using kalvix::test::PdfReadBack;

namespace {

// n readings; `marked` decides which rows (from 1) the user marked.
ReadingsTableSnapshot readings(int n, const std::function<bool(int)>& marked = {})
{
    // Row r's cells carry r themselves (D7, T7, V7), so a line read back from the PDF shows which
    // row it came from. The last cell is an alarm text on multiples of 7 and null otherwise, which
    // is why row 1 later reads back with three cells after its index and row 49 with four.
    ReadingsTableSnapshot t;
    for (int r = 1; r <= n; ++r) {
        ReadingsTableSnapshot::Row row;
        row.cells = {QStringLiteral("D%1").arg(r), QStringLiteral("T%1").arg(r), QStringLiteral("V%1").arg(r),
                     r % 7 == 0 ? QStringLiteral("HIGH") : QString()};
        // The first operand tests whether a predicate was passed at all. Calling an empty
        // std::function throws std::bad_function_call, so with the default argument the short
        // circuit leaves each row unmarked.
        row.marked = marked && marked(r);
        t.rows.append(row);
    }
    return t;
}

// Fixed header for the tests that look for words on paper. Its values (SN-4471, 812, 200, the
// title, 14:03:09) are searched for literally in the PDF, so a change here has to be made there
// too. The texts come out in the interface language in force at the call, so a test sets its
// language before it prints.
TablePrintHeader sampleHeader()
{
    TagSetup s;
    s.logger_type = 3;
    // The blanks around the number are deliberate: the page is expected to show it right after its
    // label as "SN-4471", without them.
    s.Manufacturer_Serial_No = QStringLiteral(" SN-4471 ");
    s.Customer_Tag_Number = 812;
    s.Temperature_log_Size = 200;
    App_Config c;
    c.Temperature_Readings = true;
    TablePrintHeader h = tablePrintHeader(s, c, QDateTime(QDate(2024, 3, 5), QTime(14, 3, 9)));
    h.title = QStringLiteral("Cold Room Audit");
    return h;
}

// What the print code reported beside what reached the file. The pdf member stays empty if the
// target refuses the printer, so tests assert it before they dereference it.
struct PrintOutcome {
    graphs::TablePrintResult result;
    std::optional<PdfReadBack> pdf;
};

// Prints as the table print does: pages 1 .. to rendered from row 1, from .. to sent to a PDF
// printer. failPage makes that page fail to record.
PrintOutcome printToPdf(const QString& path, const ReadingsTableSnapshot& table, bool whole, int from, int to,
                        int failPage = 0)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::A4));
    graphs::PrinterTablePrintTarget target(printer);
    PrintOutcome out;
    // A printer that cannot begin is reported as the same Failed outcome as a page that breaks
    // later, so callers need only one check.
    if (!target.ok()) {
        out.result.outcome = graphs::TablePrintOutcome::Failed;
        return out;
    }
    const TablePrintHeader header = sampleHeader();
    // The recorder draws one page starting at the given row and passes next on to
    // recordTablePrintPage, which reports through it where the following page starts. Pages before
    // the chosen range therefore still have to be recorded, or the first printed page would not
    // know its first row. Pages count from 1, so the default failPage of 0 matches none of them.
    const graphs::TablePageRecorder record = [&](int page, int last, int row, int* next) {
        if (page == failPage)
            return QPicture();
        return recordTablePrintPage(header, table, whole, {page, last, row}, next);
    };
    // The print is bounded by the last row that counts, not by the number of rows printed. With
    // rows 4, 17 and 30 marked, three rows are printed but the table has to be walked up to row
    // 30.
    out.result = graphs::printRecordedPages(target, record, tablePrintRows(table, whole).lastRow, {from, to, {}});
    out.pdf = PdfReadBack::open(path);
    return out;
}

// A4 in tenths of a millimetre, and where page units land on it at 90 %, centred.
constexpr double kPaperWidth = 2100, kPaperHeight = 2970;
// Converts page units to tenths of a millimetre on the sheet. The 10 % left over by the scaling is
// split into two equal margins: x = 0 lands at 105 and the full page width at 1995, so distances
// and tolerances in the tests are in tenths of a millimetre as well.
double paperX(int x) { return kPaperWidth * 0.05 + x * kPaperWidth * 0.9 / kTablePrintPageWidth; }
// The same mapping down the sheet: y = 0 lands at 148.5 and the full page height at 2821.5.
double paperY(int y) { return kPaperHeight * 0.05 + y * kPaperHeight * 0.9 / kTablePrintPageHeight; }

// The index column below the headings.
const test::TableIndexColumn kIndexColumn{paperX(100), paperY(1600)};

// The PDF's pages count from 0 in the order they were sent, whatever number is printed on them. In
// a job of pages 3 to 5, page 0 here is the one whose footer says 3.
QList<int> indexesOnPage(const PdfReadBack& pdf, int page) { return test::printedIndexes(pdf, page, kIndexColumn); }

// The words on the line of a row's index, left to right, joined by blanks.
QString printedLine(const PdfReadBack& pdf, int page, int index)
{
    return test::printedLine(pdf, page, index, kIndexColumn);
}

} // namespace

TEST(ReadingsTablePrint, PageCountIs43RowsToAPageAndAtLeastOne)
{
    // Rows divided by 43 and rounded up, with a floor of one page for an empty table. The pairs
    // sit on both sides of the edges: 43 rows still fit one page and 44 need a second, 430 fill
    // exactly ten and 431 open an eleventh.
    for (const auto& [rows, pages] : {std::pair{0, 1}, {1, 1}, {42, 1}, {43, 1}, {44, 2}, {430, 10}, {431, 11}})
        EXPECT_EQ(tablePrintPageCount(rows), pages) << rows;

    // Printing the whole table gives the same figure for the count and the last row. Marked rows
    // alone separate them: 4, 17 and 30 give a count of 3 but a last row of 30.
    const ReadingsTableSnapshot t = readings(50, [](int r) { return r == 4 || r == 17 || r == 30; });
    EXPECT_EQ(tablePrintRows(t, true).count, 50);
    EXPECT_EQ(tablePrintRows(t, true).lastRow, 50);
    EXPECT_EQ(tablePrintRows(t, false).count, 3);
    EXPECT_EQ(tablePrintRows(t, false).lastRow, 30);
    // With nothing marked, a print of marked rows has no rows. It does not fall back to the whole
    // table.
    EXPECT_EQ(tablePrintRows(readings(50), false).count, 0);
}

TEST(ReadingsTablePrint, PagesBreakAfter43RowsAndTheChosenRangeIsPrinted)
{
    QTemporaryDir dir;
    auto everyThird = [](int r) { return r % 3 == 0; };
    // One print job and what its PDF must hold. The three lists run in parallel, with one entry
    // for each page that reaches the file, so a range of 3 to 5 has three entries and not five.
    struct Case {
        const char* name;
        int readings;
        std::function<bool(int)> marked;      // empty: every row
        int from, to;
        QStringList footers;                  // of the PDF's pages
        QList<int> firstIndexes, lastIndexes; // of the PDF's pages
    };
    // Page p starts at row 43 * (p - 1) + 1 when all rows print, so page 3 starts at 87. Marking
    // every third of 300 rows leaves 100 to print: 43 on page 1 (rows 3 to 129), 43 on page 2 (132
    // to 258) and 14 on page 3 (261 to 300). The total in the footer is the last page chosen: 200
    // rows would fill five pages, yet a range ending at 2 prints "of 2".
    const Case cases[] = {
        {"42 rows", 42, {}, 1, 1, {"Page 1 of 1"}, {1}, {42}},
        {"43 rows: one full page", 43, {}, 1, 1, {"Page 1 of 1"}, {1}, {43}},
        {"44 rows: the second page holds one", 44, {}, 1, 2, {"Page 1 of 2", "Page 2 of 2"}, {1, 44}, {43, 44}},
        {"last page lowered from 5 to 2", 200, {}, 1, 2, {"Page 1 of 2", "Page 2 of 2"}, {1, 44}, {43, 86}},
        {"first page of the range honoured", 200, {}, 3, 5, {"Page 3 of 5", "Page 4 of 5", "Page 5 of 5"},
         {87, 130, 173}, {129, 172, 200}},
        {"marked rows only, no gaps", 300, everyThird, 1, 3, {"Page 1 of 3", "Page 2 of 3", "Page 3 of 3"},
         {3, 132, 261}, {129, 258, 300}},
        {"marked rows from the second page", 300, everyThird, 2, 3, {"Page 2 of 3", "Page 3 of 3"}, {132, 261},
         {258, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadingsTableSnapshot table = readings(c.readings, c.marked);
        const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".pdf"));
        // An empty predicate stands for the whole table, so the same field decides both which rows
        // are marked and whether the print is limited to them.
        const PrintOutcome out = printToPdf(path, table, !c.marked, c.from, c.to);
        EXPECT_EQ(out.result.outcome, graphs::TablePrintOutcome::Printed);
        ASSERT_TRUE(out.pdf);
        // This has to be an ASSERT, since the loop below indexes the three expectation lists by
        // the PDF's page number.
        ASSERT_EQ(out.pdf->pageCount(), c.footers.size());
        for (int p = 0; p < out.pdf->pageCount(); ++p) {
            SCOPED_TRACE(p);
            EXPECT_TRUE(out.pdf->find(p, c.footers[p]));
            const QList<int> idx = indexesOnPage(*out.pdf, p);
            ASSERT_FALSE(idx.isEmpty());
            EXPECT_EQ(idx.first(), c.firstIndexes[p]);
            EXPECT_EQ(idx.last(), c.lastIndexes[p]);
            // Checks the rows between the first and the last as well: an unmarked row that slipped
            // in would leave both ends correct. The empty predicate is tested first because it
            // cannot be called.
            for (int i : idx)
                EXPECT_TRUE(!c.marked || c.marked(i)) << i;
            EXPECT_LE(idx.size(), kTablePrintRowsPerPage);
        }
    }
}

TEST(ReadingsTablePrint, EveryPageCarriesTheHeaderBlockAndHeadings)
{
    QTemporaryDir dir;
    // 60 readings make a full page of 43 and a second one of 17, so the header block is checked on
    // a continuation page too.
    const PrintOutcome out = printToPdf(dir.filePath(QStringLiteral("t.pdf")), readings(60), true, 1, 2);
    ASSERT_TRUE(out.pdf);
    ASSERT_EQ(out.pdf->pageCount(), 2);
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        // "Not Set" is expected for the low setpoint because sampleHeader gives the logger no low
        // alarm time. The date and time are the fixed ones passed there, not the clock's.
        for (const char* phrase : {"Cold Room Audit", "Standard print, printed on Tuesday 5 Mar 2024 at 14:03:09",
                                   "Logger Serial No.: SN-4471", "Logger Tag No.: 812", "Logged readings: 200",
                                   "Lo Alarm Setpoint: Not Set", "Signature 1:", "Signature 2:", "Print Name:",
                                   "Index", "Date", "Time", "Temperature", "Alarms"})
            EXPECT_TRUE(out.pdf->find(p, QString::fromUtf8(phrase))) << phrase;
        // The label and its value share a line; the readings start below the headings.
        const auto label = out.pdf->find(p, QStringLiteral("Logger Serial No.:"));
        const auto value = out.pdf->find(p, QStringLiteral("SN-4471"));
        ASSERT_TRUE(label && value);
        EXPECT_NEAR(label->top(), value->top(), 3);
        EXPECT_NEAR(value->left(), paperX(800), 6);
        // Text as large as the page makes it (a 60-unit line), whatever the printer's resolution.
        EXPECT_GT(value->height(), 60 * 0.594 * 0.6);
        // 0.594 is the height of one page unit in tenths of a millimetre, 2970 * 0.9 / 4500. A
        // 60-unit line is thus 35.6 high and the box may measure between about 21.4 and 42.8. The
        // factor is written out here, so it does not follow a change of kTablePrintPageHeight the
        // way paperY does.
        EXPECT_LT(value->height(), 60 * 0.594 * 1.2);
        const auto heading = out.pdf->find(p, QStringLiteral("Index"));
        ASSERT_TRUE(heading);
        EXPECT_NEAR(heading->top(), paperY(1540), 6);
    }
    // Row 49 is the sixth row of the second page, which starts at 44. Being a multiple of 7 it
    // also has an alarm text, so this line covers all five columns.
    EXPECT_EQ(printedLine(*out.pdf, 0, 1), QStringLiteral("1 D1 T1 V1"));
    EXPECT_EQ(printedLine(*out.pdf, 1, 49), QStringLiteral("49 D49 T49 V49 HIGH"));
    // The columns stand where the page puts them.
    const auto time = out.pdf->find(1, QStringLiteral("T49"));
    ASSERT_TRUE(time);
    EXPECT_NEAR(time->left(), paperX(1400), 6);
}

TEST(ReadingsTablePrint, AFailedPageTakesTheWholeJobBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("failed.pdf"));
    // Page 3 of 5 yields a null picture. Two pages have gone out by then, which is what pagesSent
    // reports, and still no file may remain at the path.
    const PrintOutcome out = printToPdf(path, readings(200), true, 1, 5, 3);
    EXPECT_EQ(out.result.outcome, graphs::TablePrintOutcome::Failed);
    EXPECT_EQ(out.result.pagesSent, 2);
    EXPECT_FALSE(QFile::exists(path));

    // A printer that cannot start the job prints nothing either.
    const PrintOutcome none = printToPdf(dir.filePath(QStringLiteral("no/such/folder/t.pdf")), readings(5), true, 1, 1);
    EXPECT_EQ(none.result.outcome, graphs::TablePrintOutcome::Failed);
}

TEST(ReadingsTablePrint, TitleIsTheAnswerCutTo50OrTheDefault)
{
    EXPECT_EQ(defaultTablePrintTitle(QStringLiteral("  Acme Foods ")), QStringLiteral("Kalvix Report For Acme Foods"));
    EXPECT_EQ(defaultTablePrintTitle(QStringLiteral("   ")), QStringLiteral("Kalvix Report"));
    const QString fallback = QStringLiteral("Kalvix Report");
    // 60 characters with a blank at position 50. Cutting to 50 leaves the 49 letters and that
    // blank, and the expected title has 49 characters, so blanks must also be removed after the
    // cut.
    const QString sixty = QString(49, QLatin1Char('a')) + QStringLiteral(" ") + QString(10, QLatin1Char('b'));
    struct Case {
        std::optional<QString> answer;
        QString title;
    };
    // No answer at all and an answer of blanks only both lead to the fallback title.
    for (const Case& c : {Case{std::nullopt, fallback}, Case{QStringLiteral("   "), fallback},
                          Case{QStringLiteral("  Batch 7 "), QStringLiteral("Batch 7")},
                          Case{sixty, QString(49, QLatin1Char('a'))}})
        EXPECT_EQ(tablePrintTitle(c.answer, fallback), c.title) << c.answer.value_or(QStringLiteral("<none>")).toStdString();
}

TEST(ReadingsTablePrint, HeaderFollowsTheLoggerTypeAndSettings)
{
    const double issued = oledate::fromDateTime(QDateTime(QDate(2024, 3, 5), QTime(14, 3, 9)));
    const QString erased(TagSetup::kOwnerManifestLength, QChar(255));
    // Each case changes a fresh type 3 setup and a default configuration through setUp, then
    // compares the one header text that field picks out. Whatever a case does not set keeps its
    // default, and several cases depend on that.
    struct Case {
        const char* name;
        std::function<void(TagSetup&, App_Config&)> setUp;
        std::function<QString(const TablePrintHeader&)> field;
        QString expected;
    };
    auto lowSetpoint = [](const TablePrintHeader& h) { return h.lowSetpoint; };
    auto highSetpoint = [](const TablePrintHeader& h) { return h.highSetpoint; };
    // Sample_Rate is a fraction of a day: 30 / 86400 reads as seconds, 1 / 24 as one hour and 2.0
    // as days. A type 1 logger has a wording of its own, where 75 / 1440 becomes "75 mins" rather
    // than hours.
    auto rate = [](const TablePrintHeader& h) { return h.sampleRate; };
    // The alarm times decide first: with neither set the state is "Not Set" even though three high
    // events are counted. Events count only for an alarm that is set, so high events beside a low
    // alarm give "No".
    auto alarms = [](const TablePrintHeader& h) { return h.alarmState; };
    auto calDue = [](const TablePrintHeader& h) { return h.calibrationDue; };
    auto owner = [](const TablePrintHeader& h) { return h.ownerManifest; };
    // Joining with a bar puts the number, the order and the exact blanks of the lines into one
    // comparison.
    auto manifest = [](const TablePrintHeader& h) { return h.userManifest.join(QLatin1Char('|')); };
    auto heading = [](const TablePrintHeader& h) { return h.valueHeading; };
    // Keeps what stands before "Standard", including the blank after it, so that the security
    // prefix is compared without the date that follows.
    auto printLine = [](const TablePrintHeader& h) { return h.printLine.section(QStringLiteral("Standard"), 0, 0); };
    const Case cases[] = {
        {"temperature setpoint in F", [](TagSetup& s, App_Config& c) {
             // -5.04 C is -5.04 * 1.8 + 32 = 22.928 F, printed with one decimal and an explicit
             // plus sign.
             s.Alarm_Min_Time = 2; s.Alarm_Min_Temperature = -5.04f; c.Temperature_Readings = true;
             c.Temperature_Scale = 1; c.Single_Byte_Code_Page = false; }, lowSetpoint, "+22.9 F"},
        {"temperature setpoint below zero", [](TagSetup& s, App_Config& c) {
             s.Alarm_Max_Time = 1; s.Alarm_Max_Temperature = -18.26f; c.Temperature_Readings = true; },
         highSetpoint, "-18.3 C"},
        {"alarm not set", [](TagSetup& s, App_Config& c) {
             // The setpoint has a value but Alarm_Min_Time is left alone. The time, not the
             // temperature, tells whether the alarm is set.
             s.Alarm_Min_Temperature = 3; c.Temperature_Readings = true; }, lowSetpoint, "Not Set"},
        {"process logger in mA", [](TagSetup& s, App_Config& c) {
             // The reading is taken back to the electrical value: (12.5 - 0.5) / 2 = 6, shown with
             // three decimals.
             s.logger_type = 9; s.Alarm_Max_Time = 1; s.Alarm_Max_Temperature = 12.5f; s.Eng_Zero = 0.5f;
             s.Eng_Span = 2; c.Electrical_Units_Shown = true; }, highSetpoint, "6.000 mA"},
        {"process logger in its units", [](TagSetup& s, App_Config&) {
             // Electrical units are not switched on here, so the setpoint stays in the logger's
             // own units, and the blank after "bar" is dropped.
             s.logger_type = 14; s.Alarm_Max_Time = 1; s.Alarm_Max_Temperature = 2.5f; s.Eng_Units = QStringLiteral("bar ");
         }, highSetpoint, "2.5 bar"},
        {"value heading: electrical unit", [](TagSetup& s, App_Config& c) {
             s.logger_type = 15; c.Electrical_Units_Shown = true; c.Electrical_Unit = QStringLiteral("V"); }, heading, "V"},
        {"value heading: no units", [](TagSetup& s, App_Config&) { s.logger_type = 14; }, heading, "PV"},
        {"sample rate in seconds", [](TagSetup& s, App_Config&) { s.Sample_Rate = 30.0 / 86400; }, rate, "30 Sec(s)"},
        {"sample rate of one hour", [](TagSetup& s, App_Config&) { s.Sample_Rate = 1.0 / 24; }, rate, "1 Hour"},
        {"sample rate in days", [](TagSetup& s, App_Config&) { s.Sample_Rate = 2.0; }, rate, "2 Days"},
        {"type 1 rate in minutes", [](TagSetup& s, App_Config&) { s.logger_type = 1; s.Sample_Rate = 75.0 / 1440; },
         rate, "75 mins"},
        {"no alarm set", [](TagSetup&, App_Config& c) { c.High_Alarm_Events = 3; }, alarms, "Not Set"},
        {"low alarm set, no events", [](TagSetup& s, App_Config& c) { s.Alarm_Min_Time = 1; c.High_Alarm_Events = 3; },
         alarms, "No"},
        {"high alarm set and triggered", [](TagSetup& s, App_Config& c) { s.Alarm_Max_Time = 1; c.High_Alarm_Events = 3; },
         alarms, "Yes"},
        {"calibration due", [](TagSetup& s, App_Config& c) {
             // 13 months after 31 January 2024 would be 31 February 2025, so the day is drawn back
             // to the last one of that month, the 28th.
             s.Date_Of_Calibration = oledate::fromDateTime(QDateTime(QDate(2024, 1, 31), QTime(9, 0)));
             c.Cal_Interval = 13; }, calDue, "28 Feb 2025"},
        {"calibration block failed", [](TagSetup& s, App_Config& c) {
             // Date and interval are both usable here. The failed validity flag alone keeps the
             // due date from being printed.
             s.Date_Of_Calibration = 45000; c.Cal_Interval = 12; c.Calibration_Valid = false; }, calDue, "Not Set"},
        {"owner manifest erased", [erased](TagSetup& s, App_Config&) { s.Owner_Manifest_Text = erased; }, owner, "Not Set"},
        {"owner manifest with its terminator", [](TagSetup& s, App_Config&) {
             s.Owner_Manifest_Text = QStringLiteral(" Dock 4") + QChar(0); }, owner, "Dock 4"},
        {"owner manifest of a type 1", [](TagSetup& s, App_Config&) {
             s.logger_type = 1; s.Owner_Manifest_Text = QStringLiteral("Dock 4"); }, owner, "Not supported"},
        {"four manifest lines of a type 3", [](TagSetup& s, App_Config&) {
             // The four lines are stored in one string, as fields of 64 characters. Each line
             // loses its blanks at both ends, and the last one may be shorter than its field and
             // end in a null character.
             s.User_Manifest_Text = QStringLiteral("Line one").leftJustified(64) + QStringLiteral("  two").leftJustified(64)
                                    + QStringLiteral("three").leftJustified(64) + QStringLiteral(" four ") + QChar(0); },
         manifest, "Line one|two|three|four"},
        {"two manifest lines of a type 2", [](TagSetup& s, App_Config&) {
             // A type 2 logger keeps its lines in another member, with a first field of 35
             // characters. Here only the blanks at the end go: the one before "first" stays.
             s.logger_type = 2; s.manifest_text = QStringLiteral(" first").leftJustified(35) + QStringLiteral("second  ");
         }, manifest, " first|second"},
        {"high security, validated", [](TagSetup& s, App_Config&) { s.Tag_Security = 1; s.HS_Validation = true; },
         printLine, "QM461T HS "},
        {"high security, not validated", [](TagSetup& s, App_Config&) { s.logger_type = 4; s.Tag_Security = 1; },
         printLine, "Non Secure QM461T HS "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TagSetup s;
        s.logger_type = 3;
        s.Start_DateTime = issued;
        App_Config config;
        c.setUp(s, config);
        const TablePrintHeader h = tablePrintHeader(s, config, QDateTime(QDate(2024, 3, 5), QTime(14, 3, 9)));
        EXPECT_EQ(c.field(h), c.expected);
        // Checked for each case: the start time is the issue time, and no setting of the logger or
        // the configuration may disturb it. Its clock part comes from the readings table's own
        // formatter, so both have to agree.
        EXPECT_EQ(h.issued, QStringLiteral("5 Mar 2024 - ") + serial::currentTableSettings().reportTime(issued));
    }
}

// The page in the interface language: the column headings as the table on screen heads them,
// the issue time as the table writes its readings' times (no "AM"/"PM" outside English).
TEST(ReadingsTablePrint, HeadingsAndIssueTimeInTheInterfaceLanguage)
{
    test::TempDataRoot root;
    QDir().mkpath(Language_Folder());
    Install_Language_Files();
    // A default-constructed QLocale takes the default in force now, which the end of the test puts
    // back.
    const QLocale before;
    const struct {
        int language;
        QLocale locale;
        std::vector<const char*> headings;
        const char* footer;
    } cases[] = {
        {kLanguageEnglish, QLocale(QLocale::English, QLocale::UnitedStates), {"Index", "Date", "Time", "Temperature", "Alarms"},
         "Page 1 of 1"},
        {kLanguageGerman, QLocale(QLocale::German, QLocale::Germany), {"Index", "Datum", "Uhrzeit", "Temperatur", "Alarme"},
         "Seite 1 von 1"},
        {kLanguageFrench, QLocale(QLocale::French, QLocale::France), {"Index", "Température"}, "Page 1 sur 1"},
    };
    const QDateTime issuedAt(QDate(2024, 3, 5), QTime(14, 3, 9));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // The language is set in three places, the configuration, the current offset and Qt's
        // default locale, and all three before the header is built, because the header holds
        // finished texts.
        appConfig().Language_Offset = c.language;
        setCurrentLanguageOffset(c.language);
        QLocale::setDefault(c.locale);
        TagSetup s;
        s.logger_type = 3;
        s.Start_DateTime = oledate::fromDateTime(issuedAt);
        App_Config config;
        config.Temperature_Readings = true;
        const TablePrintHeader h = tablePrintHeader(s, config, issuedAt);
        const QString tableTime = serial::currentTableSettings().reportTime(s.Start_DateTime);
        EXPECT_TRUE(h.issued.endsWith(QStringLiteral(" - ") + tableTime)) << h.issued.toStdString();
        // "AP" is the am/pm placeholder of a Qt time format. Finding it in the text would mean
        // that the pattern had been printed instead of filled in.
        EXPECT_FALSE(h.issued.contains(QStringLiteral("AP"))) << h.issued.toStdString();
        // The hour is 14, so a 12-hour clock must show PM. The equality tests both directions:
        // present in English, absent in the other languages.
        EXPECT_EQ(h.issued.contains(QStringLiteral("PM")), c.language == kLanguageEnglish) << h.issued.toStdString();

        QTemporaryDir dir;
        const PrintOutcome out = printToPdf(dir.filePath(QStringLiteral("t.pdf")), readings(3), true, 1, 1);
        ASSERT_TRUE(out.pdf);
        for (const char* heading : c.headings) {
            // A heading's word may also occur elsewhere on the page, so all matches are collected
            // and one of them has to stand at the height of the heading row.
            const std::vector<QRectF> found = out.pdf->findAll(0, QString::fromUtf8(heading));
            EXPECT_TRUE(std::any_of(found.begin(), found.end(),
                                    [](const QRectF& box) { return std::abs(box.top() - paperY(1540)) < 6; }))
                << heading;
        }
        if (c.language != kLanguageEnglish) {
            EXPECT_FALSE(out.pdf->find(0, QStringLiteral("Temperature")));
            EXPECT_FALSE(out.pdf->find(0, QStringLiteral("Page 1 of")));
        }
        const std::vector<QRectF> footer = out.pdf->findAll(0, QString::fromUtf8(c.footer));
        EXPECT_TRUE(std::any_of(footer.begin(), footer.end(),
                                [](const QRectF& box) { return std::abs(box.top() - paperY(4360)) < 6; }))
            << c.footer;
        // Every value stands a millimetre or more clear of its label, however long the language's
        // label is ("Aufgezeichnete Messwerte:" ran into its figure).
        const struct {
            int id;
            const char* english;
            const char* value;
        } details[] = {{1369, "Logger Serial No.: ", "SN-4471"}, {1371, "Logger Tag No.: ", "812"},
                       {1377, "Logged readings: ", "200"}};
        for (const auto& d : details) {
            // The label is looked up by the same id and English default in whatever language is
            // current. Its closing blank is trimmed because it has no ink to be found on the page.
            const QString labelText = resTextOr(d.id, d.english).trimmed();
            const auto label = out.pdf->find(0, labelText);
            const auto value = out.pdf->find(0, QLatin1String(d.value));
            ASSERT_TRUE(label && value) << labelText.toStdString();
            EXPECT_LT(label->right() + 10, value->left()) << labelText.toStdString() << " runs into " << d.value;
        }
    }
    QLocale::setDefault(before);
    appConfig().Language_Offset = kLanguageEnglish;
    setCurrentLanguageOffset(kLanguageEnglish);
}

// The header's dates as the interface language writes a date in words (the English print keeps
// the forms its readers have always had: "28 Feb 2025", "5 Mar 2024", "Tuesday 5 Mar 2024"); the
// print stamp with one blank between its words, whatever blanks the language's texts end in. The
// graph's printed page writes the calibration due date as the table print does.
TEST(ReadingsTablePrint, DatesInTheInterfaceLanguagesForm)
{
    test::TempDataRoot root;
    QDir().mkpath(Language_Folder());
    Install_Language_Files();
    const struct {
        int language;
        const char *calibrationDue, *issued, *stamp;
    } cases[] = {
        {kLanguageEnglish, "28 Feb 2025", "5 Mar 2024 - ", "QM461T Standard print, printed on Tuesday 5 Mar 2024 at 14:03:09"},
        {kLanguageGerman, "28. Februar 2025", "5. März 2024 - ",
         "QM461T Standarddruck, gedruckt am Dienstag, 5. März 2024 um 14:03:09"},
        {kLanguageDutch, "28 februari 2025", "5 maart 2024 - ",
         "QM461T Standaardafdruk, afgedrukt op dinsdag 5 maart 2024 om 14:03:09"},
        {kLanguageFrench, "28 février 2025", "5 mars 2024 - ",
         "QM461T Impression standard, imprimée le mardi 5 mars 2024 à 14:03:09"},
        {kLanguagePortuguese, "28 de fevereiro de 2025", "5 de março de 2024 - ",
         "QM461T Impressão padrão, impressa em terça-feira, 5 de março de 2024 às 14:03:09"},
    };
    const QDateTime issuedAt(QDate(2024, 3, 5), QTime(14, 3, 9));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        setCurrentLanguageOffset(c.language);
        // Sets the locale through the program's own function, not through QLocale::setDefault, so
        // the date forms tested are those the program chooses for a language.
        Apply_Interface_Locale(c.language);
        TagSetup s;
        s.logger_type = 3;
        s.Start_DateTime = oledate::fromDateTime(issuedAt);
        s.Date_Of_Calibration = oledate::fromDateTime(QDateTime(QDate(2024, 1, 31), QTime(9, 0)));
        App_Config config;
        config.Temperature_Readings = true;
        config.Cal_Interval = 13;
        const TablePrintHeader h = tablePrintHeader(s, config, issuedAt);
        EXPECT_EQ(h.calibrationDue, QString::fromUtf8(c.calibrationDue));
        EXPECT_TRUE(h.issued.startsWith(QString::fromUtf8(c.issued))) << h.issued.toStdString();
        EXPECT_EQ(h.printLine, QString::fromUtf8(c.stamp));

        reportgraph::PageInputs page;
        // Only the address of s is stored, so the setup has to live as long as the page inputs are
        // used. Both belong to the same pass of the loop.
        page.data.setup = &s;
        page.data.settings.Temperature_Readings = true;
        page.printedAt = issuedAt;
        page.calIntervalMonths = config.Cal_Interval;
        page.calibrationChecksumOK = true;
        const QString calibrationLabel = resTextOr(214, "Calibration due:");
        const std::vector<reportgraph::PageText> texts = reportgraph::pageTexts(page);
        const auto label = std::find_if(texts.begin(), texts.end(),
                                        [&](const reportgraph::PageText& t) { return t.text == calibrationLabel; });
        // The search for the value below reads the label's position, so the test must stop here if
        // the label was not found.
        ASSERT_NE(label, texts.end());
        // The page's texts are a flat list with positions. The value is recognised as a text on
        // the label's line and to the right of it.
        const auto due = std::find_if(texts.begin(), texts.end(), [&](const reportgraph::PageText& t) {
            return t.y == label->y && t.x > label->x;
        });
        ASSERT_NE(due, texts.end());
        EXPECT_EQ(due->text, h.calibrationDue);
    }
    setCurrentLanguageOffset(kLanguageEnglish);
    test::restoreProgramLocale();
}

// The print shows every manifest line the information tree, the e-mail and the CSV show: a
// logger with four user manifests prints all four, the long fourth one whole on its line within
// the header's frame, in every interface language.
TEST(ReadingsTablePrint, EveryManifestLineIsPrintedWithinTheFrame)
{
    test::TempDataRoot root;
    QDir().mkpath(Language_Folder());
    Install_Language_Files();
    QString fourth;
    // Words 1 to 9 take 6 characters with their blank and later ones 7, so the loop ends after
    // Word36 at 243 characters. With LastWord the line has 251, far beyond the 64 of the fields
    // before it. It ends without a blank, so trimming leaves it equal to the original.
    for (int word = 1; fourth.size() < 240; ++word)
        fourth += QStringLiteral("Word%1 ").arg(word);
    fourth += QStringLiteral("LastWord");
    TagSetup s;
    s.logger_type = 3;
    s.Owner_Manifest_Text = QStringLiteral("Dock 4");
    s.User_Manifest_Text = QStringLiteral("Alpha").leftJustified(64) + QStringLiteral("Bravo").leftJustified(64)
                           + QStringLiteral("Charlie").leftJustified(64) + fourth;
    for (const int language : {kLanguageEnglish, kLanguageGerman, kLanguageFrench}) {
        SCOPED_TRACE(language);
        setCurrentLanguageOffset(language);
        App_Config config;
        config.Temperature_Readings = true;
        const TablePrintHeader h = tablePrintHeader(s, config, QDateTime(QDate(2024, 3, 5), QTime(14, 3, 9)));
        ASSERT_EQ(h.userManifest.size(), 4);
        EXPECT_EQ(h.userManifest[3], fourth);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("m.pdf"));
        {
            // This test prints its own header, not the one of printToPdf, and so sets up the
            // printer itself. The block ends the target and then the printer before the file is
            // read back.
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(path);
            printer.setPageSize(QPageSize(QPageSize::A4));
            graphs::PrinterTablePrintTarget target(printer);
            ASSERT_TRUE(target.ok());
            const ReadingsTableSnapshot table = readings(2);
            const graphs::TablePageRecorder record = [&](int page, int last, int row, int* next) {
                return recordTablePrintPage(h, table, true, {page, last, row}, next);
            };
            graphs::printRecordedPages(target, record, 2, {1, 1, {}});
        }
        const auto pdf = PdfReadBack::open(path);
        ASSERT_TRUE(pdf);
        test::keepForViewing(path, QStringLiteral("table_print_manifests_%1.pdf").arg(language));
        const QString label = resTextOr(1383, "User Manifest ");
        // One word for the owner manifest, one for each short line, and both ends of the long one:
        // finding LastWord shows that it was not cut.
        for (const char* word : {"Dock", "Alpha", "Bravo", "Charlie", "Word1", "LastWord"}) {
            const auto box = pdf->find(0, QLatin1String(word));
            ASSERT_TRUE(box) << word;
            EXPECT_LT(box->right(), paperX(3850)) << word;
            EXPECT_LT(box->bottom(), paperY(1050)) << word;
            EXPECT_GT(box->top(), paperY(660)) << word;   // below the issue row
        }
        // The manifest lines are numbered after their label. Looking for label and number together
        // keeps the 4 of "Dock 4" from satisfying the check.
        EXPECT_TRUE(pdf->text(0).contains(label.trimmed() + QStringLiteral(" 4"))) << pdf->text(0).toStdString();
    }
    setCurrentLanguageOffset(kLanguageEnglish);
}
