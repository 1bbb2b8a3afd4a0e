/*
 * Checks the overlay graph report by writing it as a PDF and reading that PDF back for texts,
 * positions, ink and colour. The fixture's tests build a synthetic window snapshot, pass it with
 * fixed label texts to the report writer, and then search the first page of the result. Positions
 * are in page units, measured from the page's left and top edges. The last test goes through the
 * program's own entry point instead, so it sets up what that reads from outside the snapshot: the
 * logger collection, the clock, the data root and the prompts.
 */
#include "output/overlay_pdf_report.h"

#include "datafiles/model/logger_collection.h"
#include "output/pdf_report_file.h"
#include "support/fake_clock.h"
#include "support/pdf/pdf_read_back.h"
#include "support/scripted_prompts.h"
#include "support/temp_data_root.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace kalvix;
using namespace kalvix::output;
using kalvix::test::inkShare;
using kalvix::test::PdfReadBack;

namespace {


// Two overlaid traces and a grid of `files` files; `shiftedRow` (0: none) has its graph start
// moved.
OverlayWindowSnapshot overlay(int files, int shiftedRow)
{
    OverlayWindowSnapshot w;
    w.plot.setShape(2, 50);
    w.plot.setAxisCount(1);
    // One reading an hour, since X counts in days: 46000.0 + 24 / 24.0 is a day after the start.
    // The values are saw teeth that do not meet, 0 to 6 for the red trace and 10 to 16 for the
    // green one.
    for (int s = 0; s < 2; ++s) {
        w.plot.setSubsetColour(s, s == 0 ? Qt::red : Qt::darkGreen);
        for (int i = 0; i < 50; ++i) {
            w.plot.setX(s, i, 46000.0 + i / 24.0);
            w.plot.setY(s, i, float(10 * s + i % 7));
        }
    }
    // Row 0 holds the headings. The sixth column, CH1, is there so that a test can tell that the
    // report leaves it out.
    w.grid.push_back({{QStringLiteral("Device")}, {QStringLiteral("Type")}, {QStringLiteral("Serial")},
                      {QStringLiteral("FileStart")}, {QStringLiteral("GraphStart")}, {QStringLiteral("CH1")}});
    // Counts from 1, so that file f stands in grid row f and a shiftedRow of 0 matches none. The
    // flag beside the GraphStart text is what marks the cell as shifted.
    for (int f = 1; f <= files; ++f)
        w.grid.push_back({{QStringLiteral("dev%1").arg(f)}, {QStringLiteral("QM21T")}, {QStringLiteral("sn%1").arg(f)},
                          {QStringLiteral("fs%1").arg(f)}, {QStringLiteral("gs%1").arg(f), f == shiftedRow},
                          {QStringLiteral("value%1").arg(f)}});
    return w;
}

// The tests find these words joined with what the report adds: "Page" and "of" as "Page 1 of 1.",
// "Signature" as "Signature 1:" and "Date" as "Date :".
OverlayReportContext context()
{
    OverlayReportContext c;
    c.frame.createdLabel = QStringLiteral("Created");
    c.frame.createdAt = QStringLiteral("07/05/2024 09:05:03");
    c.frame.pageLabel = QStringLiteral("Page");
    c.frame.ofLabel = QStringLiteral("of");
    c.frame.dateFormatLabel = QStringLiteral("Time/Date format");
    c.frame.endOfReport = QStringLiteral("End of Report");
    c.frame.webAddress = QStringLiteral("?");
    c.title = QStringLiteral("Kalvix4 PDF");
    c.timeOffsetApplied = QStringLiteral("Time offset applied");
    c.signatures = {QStringLiteral("Signature"), QStringLiteral("Print Name"), QStringLiteral("Date")};
    return c;
}

// GoogleTest builds a new fixture for each test, so no test sees another's PDF. Two reports within
// one test share the file name, the later one taking the earlier one's place.
class OverlayReportTest : public ::testing::Test {
protected:
    PdfReadBack write(const OverlayWindowSnapshot& w, const char* keepAs)
    {
        const QString path = dir.filePath(QStringLiteral("overlay.pdf"));
        const ReportOutcome out = writeOverlayReport(w, context(), path);
        EXPECT_TRUE(out.written) << out.error.toStdString();
        test::keepForViewing(path, QLatin1String(keepAs));
        auto r = PdfReadBack::open(path);
        EXPECT_TRUE(r);
        return std::move(*r);
    }
    static void expectAt(const PdfReadBack& pdf, const QString& text, double left, double top)
    {
        // A text may stand on the page more than once; one occurrence within the tolerance of both
        // left and top is enough.
        const std::vector<QRectF> all = pdf.findAll(0, text);
        ASSERT_FALSE(all.empty()) << text.toStdString();
        const bool near = std::any_of(all.begin(), all.end(), [&](const QRectF& b) {
            return std::abs(b.left() - left) <= test::kPositionTolerance && std::abs(b.top() - top) <= test::kPositionTolerance;
        });
        EXPECT_TRUE(near) << text.toStdString() << " not at (" << left << ", " << top << ")";
    }
    // Whether the text's box holds red ink.
    static bool red(const PdfReadBack& pdf, const QString& text)
    {
        // A text that is not found counts as not red.
        const auto box = pdf.find(0, text);
        if (!box)
            return false;
        const QImage page = pdf.render(0, 150);
        // Pixels per page unit, taken from the rendered width so that it follows the resolution
        // passed to render.
        const double s = page.width() / pdf.pageSize(0).width();
        for (int y = int(box->top() * s); y <= int(box->bottom() * s); ++y)
            for (int x = int(box->left() * s); x <= int(box->right() * s); ++x) {
                // One pixel is enough. Smoothed edges of black text are grey, with equal channels,
                // so they cannot be above 150 in red and below 100 in the others.
                const QColor c = page.pixelColor(x, y);
                if (c.red() > 150 && c.green() < 100 && c.blue() < 100)
                    return true;
            }
        return false;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(OverlayReportTest, FiveFilesWithoutShiftPrintInBlackWithoutNote)
{
    const PdfReadBack pdf = write(overlay(5, 0), "overlay-plain.pdf");
    ASSERT_EQ(pdf.pageCount(), 1);
    // The plot must have left ink in its area, which ends above the grid.
    EXPECT_GT(inkShare(pdf.render(0, 50), pdf.pageSize(0), QRectF(300, 300, 1400, 1400)), 0.01);
    const char* headings[] = {"Device", "Type", "Serial", "FileStart", "GraphStart"};
    for (int c = 0; c < 5; ++c)
        expectAt(pdf, QLatin1String(headings[c]), 250 + 300 * c, 1850);
    // Rows are 40 units apart below the headings at 1850: file 1 at 1890, file 5 at 1850 + 5 * 40
    // = 2050. GraphStart is the fifth column, at 250 + 4 * 300 = 1450.
    expectAt(pdf, QStringLiteral("dev1"), 250, 1890);
    expectAt(pdf, QStringLiteral("gs5"), 1450, 2050);
    EXPECT_FALSE(pdf.find(0, QStringLiteral("CH1"))) << "only the first five columns";
    EXPECT_FALSE(pdf.find(0, QStringLiteral("value1")));
    EXPECT_FALSE(pdf.find(0, QStringLiteral("Time offset applied")));
    EXPECT_FALSE(red(pdf, QStringLiteral("gs2")));
    expectAt(pdf, QStringLiteral("Signature 1:"), 212, 2650);
    expectAt(pdf, QStringLiteral("Date :"), 1112, 2750);
    EXPECT_TRUE(pdf.find(0, QStringLiteral("Page 1 of 1.")));
    expectAt(pdf, QStringLiteral("End of Report"), 1050, 2850);
    // The context does supply this label; the overlay report has no such line.
    EXPECT_FALSE(pdf.find(0, QStringLiteral("Time/Date format:")));
}

TEST_F(OverlayReportTest, AShiftedStartIsMarkedAndNotedBelowTheGrid)
{
    const PdfReadBack pdf = write(overlay(5, 2), "overlay-shifted.pdf");
    expectAt(pdf, QStringLiteral("gs2 *"), 1450, 1930);
    EXPECT_TRUE(red(pdf, QStringLiteral("gs2")));
    EXPECT_FALSE(red(pdf, QStringLiteral("gs3")));
    // The note takes the row after the fifth file: 1850 + 6 * 40 = 2090.
    expectAt(pdf, QStringLiteral("* Time offset applied"), 250, 2090);
    EXPECT_TRUE(red(pdf, QStringLiteral("offset")));
}

// The picture's words as a viewer finds them keep clear of each other, with overlaid axes side
// by side and with stacked panes whose edge labels meet ("0" at the foot of one, "6" at the head
// of the next). A word's box is its font's whole height; the ink of digits and capitals takes
// about three quarters of it, so boxes may share no more than a quarter of their height.
TEST_F(OverlayReportTest, ThePicturesLabelsAndTitlesKeepClearOfEachOther)
{
    // Manual ranges, so that the scale ends are known and do not depend on the readings.
    const struct {
        double min, max;
        const char* title;
        chart::AxisSide side;
    } axes[] = {{10, 18, "Temperature (°C)", chart::AxisSide::Left},
                {0, 6, "Humidity (%RH)", chart::AxisSide::Right},
                {0, 6, "Absolute Humidity (g/m³)", chart::AxisSide::Left},
                {30, 38, "Resistance (Ohm)", chart::AxisSide::Right}};
    for (const chart::AxisLayout layout : {chart::AxisLayout::Overlaid, chart::AxisLayout::Stacked}) {
        SCOPED_TRACE(layout == chart::AxisLayout::Stacked ? "stacked" : "overlaid");
        OverlayWindowSnapshot w = overlay(2, 0);
        chart::PlotModel& m = w.plot;
        m.setShape(4, 50);
        m.setAxisCount(4);
        m.setAxisLayout(layout);
        // Gives every trace an axis of its own and replaces the two-trace data from overlay(). The
        // readings stay inside the range: for 10 to 18 the highest is 10 + 8 * 6 / 7, about 16.9.
        for (int s = 0; s < 4; ++s) {
            m.setSubsetAxis(s, s);
            m.axis(s).scale = chart::ScaleMode::Manual;
            m.axis(s).manualMin = axes[s].min;
            m.axis(s).manualMax = axes[s].max;
            m.axis(s).title = QString::fromUtf8(axes[s].title);
            m.axis(s).side = axes[s].side;
            for (int i = 0; i < 50; ++i) {
                m.setX(s, i, 46000.0 + i / 24.0);
                m.setY(s, i, float(axes[s].min + (axes[s].max - axes[s].min) * (i % 7) / 7));
            }
        }
        const PdfReadBack pdf = write(w, layout == chart::AxisLayout::Stacked ? "overlay-stacked.pdf" : "overlay-axes.pdf");
        std::vector<test::PdfWord> words;
        // Keeps only words wholly inside the picture's area; the grid and the signatures lie lower
        // on the page.
        for (const test::PdfWord& word : pdf.words(0))
            if (QRectF(200, 200, 1600, 1600).contains(word.box))
                words.push_back(word);
        // Without enough words the pairwise check below would pass with nothing compared.
        ASSERT_GT(words.size(), 30u);
        for (std::size_t i = 0; i < words.size(); ++i)
            for (std::size_t j = i + 1; j < words.size(); ++j) {
                const QRectF shared = words[i].box.intersected(words[j].box);
                // The smaller box sets the limit: heights of 40 and 28 may share up to 7 units.
                // Boxes that only touch side by side share no width and pass.
                const double height = std::min(words[i].box.height(), words[j].box.height());
                EXPECT_FALSE(shared.width() > 0 && shared.height() > height / 4)
                    << words[i].text.toStdString() << " and " << words[j].text.toStdString();
            }
    }
}

TEST(OverlayReportProgram, NamedAfterTheFirstFileOfTheOverlay)
{
    test::TempDataRoot root;
    test::FakeClock clock(QDateTime(QDate(2024, 5, 7), QTime(9, 5, 3)));
    test::ScriptedPrompts prompts;
    // The collection outlives a single test, so it is emptied first: a logger left from elsewhere
    // would come before the first one added here.
    Release_Logger_Collections();
    iButton_Class first, second;
    // The two loggers differ in type and serial number, so a name taken from the second would not
    // match the file opened below.
    first.logger_type = 11;
    first.Serial_No = QStringLiteral("1234ABCD");
    second.logger_type = 12;
    second.Serial_No = QStringLiteral("9999");
    Logger_Collection().add(first, QStringLiteral("A"));
    Logger_Collection().add(second, QStringLiteral("B"));
    ASSERT_TRUE(Make_Overlay_Graph_PDF(overlay(2, 0)));
    Release_Logger_Collections();
    ASSERT_EQ(prompts.messageTexts().size(), 1);
    EXPECT_TRUE(prompts.messageTexts()[0].startsWith(QStringLiteral("The report was written to:")));
    // The serial number is the collection's, not the grid's "sn1". The rest is the fake clock's
    // time, day first: 7 May 2024, 09:05:03 gives 07052024_090503.
    auto pdf = PdfReadBack::open(PDF_Prints_Folder() + QStringLiteral("/QM21T_1234ABCD_07052024_090503.pdf"));
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->pageCount(), 1);
}
