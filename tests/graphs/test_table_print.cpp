// Table pages and the table print: layout in page units, page breaks, the footer, and the
// page loop sending pages to a PDF.
#include "graphs/printing/table_page.h"
#include "graphs/printing/table_print.h"
#include "support/drawn_texts.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kalvix::graphs;

namespace {

// A table of n readings in 5 columns (row 0 the headings).
TablePrintSource readingsTable(int n, int columns = 5)
{
    // The result holds n + 1 rows, so a reading's number is also its row index and the row after
    // the last reading is n + 1. Each cell spells out its own place, such as r67c1, so a value
    // printed in the wrong line or column shows up in the expectations.
    QVector<QStringList> rows;
    QStringList heading;
    for (int c = 0; c < columns; ++c)
        heading << QStringLiteral("H%1").arg(c);
    rows << heading;
    for (int r = 1; r <= n; ++r) {
        QStringList row;
        for (int c = 0; c < columns; ++c)
            row << QStringLiteral("r%1c%2").arg(r).arg(c);
        rows << row;
    }
    return TablePrintSource::fromRows(QStringLiteral("Freezer 4"), rows);
}

using kalvix::test::DrawnText;

// One page as it was drawn: next is the row the following page has to start with, and texts and
// rects are what the capture device recorded, in page units. Both lists are copied out of the
// device, so they stay usable after it is gone.
struct RenderedPage {
    int next = 0;
    QList<DrawnText> texts;
    QList<QRectF> rects;
    // The text drawn at x in the line whose top is y (the baseline lies below the top).
    QString textAt(int x, int y) const { return kalvix::test::drawnTextAt(texts, x, y); }
};

// Draws a single page beginning at row start. The default footer suits tests that look only at the
// table body.
RenderedPage render(const TablePrintSource& s, int start, TablePageFooter footer = {1, 1, QStringLiteral(" D")})
{
    kalvix::test::TextCaptureDevice device(kTablePageWidth, kTablePageHeight);
    QPainter p(&device);
    RenderedPage page;
    page.next = Render_Table_Page(p, s, start, footer);
    p.end();
    page.texts = device.engine.texts;
    page.rects = device.engine.rects;
    return page;
}

} // namespace

TEST(TablePage, ColumnStepIsCappedAndRounded)
{
    // The three expected steps fit 2500 / (columns - 2), rounded to a whole unit: 2500 / 6 =
    // 416.7, over the cap of 400; 2500 / 10 = 250; 2500 / 7 = 357.1.
    EXPECT_EQ(tableColumnStep(8), 400);     // 417 capped
    EXPECT_EQ(tableColumnStep(12), 250);
    EXPECT_EQ(tableColumnStep(9), 357);
    // Columns 0 to 2 have fixed places, and the step counts only from column 2 on: column 3 is at
    // 950 + 250 = 1200.
    EXPECT_EQ(tableColumnX(0, 250), 100);
    EXPECT_EQ(tableColumnX(1, 250), 300);
    EXPECT_EQ(tableColumnX(2, 250), 950);
    EXPECT_EQ(tableColumnX(3, 250), 1200);
}

TEST(TablePage, PagesBreakAfterSixtySixRowsAndRepeatTheHeadings)
{
    // 130 readings give one full page of 66 and a second with the remaining 64.
    const TablePrintSource table = readingsTable(130);
    const RenderedPage first = render(table, 1, {1, 2, QStringLiteral(" Tue 05 March 2024  14:03:09")});
    EXPECT_EQ(first.next, 67);
    EXPECT_EQ(first.textAt(100, 60), QStringLiteral("Freezer 4"));
    EXPECT_EQ(first.textAt(300, 180), QStringLiteral("H1"));
    EXPECT_EQ(first.textAt(950, 180), QStringLiteral("H2"));
    EXPECT_EQ(first.textAt(100, 180), QString());          // column 0 of the headings is not printed
    // The first printed column carries the row number, not the cell text, which would be r1c0.
    EXPECT_EQ(first.textAt(100, 270), QStringLiteral("1"));
    EXPECT_EQ(first.textAt(300, 270), QStringLiteral("r1c1"));
    EXPECT_EQ(first.textAt(1350, 270), QStringLiteral("r1c3"));   // step 400 for 5 columns
    EXPECT_EQ(first.textAt(1750, 270), QStringLiteral("r1c4"));
    // Lines are 60 units apart from 270 on, so the 66th is at 270 + 65 * 60 = 4170.
    EXPECT_EQ(first.textAt(300, 4170), QStringLiteral("r66c1"));
    EXPECT_EQ(first.textAt(100, 4306), QStringLiteral("Page 1 of 2"));
    // The date text brings its own leading blank, which makes two blanks after the colon.
    EXPECT_EQ(first.textAt(100, 4360), QStringLiteral("Print Date:  Tue 05 March 2024  14:03:09"));
    // Stops the test here if nothing was recorded, because first() on an empty list is undefined.
    ASSERT_FALSE(first.rects.isEmpty());
    EXPECT_EQ(first.rects.first(), QRectF(0, 0, 3850, 4450));

    // The second page starts at the row the first one returned, as in a real page loop; numbering
    // goes on at 67 instead of restarting.
    const RenderedPage second = render(table, first.next, {2, 2, QStringLiteral(" D")});
    EXPECT_EQ(second.next, 131);                            // past the last row
    EXPECT_EQ(second.textAt(300, 180), QStringLiteral("H1"));
    EXPECT_EQ(second.textAt(100, 270), QStringLiteral("67"));
    EXPECT_EQ(second.textAt(300, 270 + 63 * 60), QStringLiteral("r130c1"));
    EXPECT_EQ(second.textAt(300, 270 + 64 * 60), QString());
}

TEST(TablePage, EmptyTitleMovesNothing)
{
    // Without a title its place stays empty and the first row is still at 270.
    TablePrintSource table = readingsTable(3);
    table.title.clear();
    const RenderedPage page = render(table, 1);
    EXPECT_EQ(page.textAt(100, 60), QString());
    EXPECT_EQ(page.textAt(300, 270), QStringLiteral("r1c1"));
    EXPECT_EQ(page.next, 4);
}

TEST(TablePage, PrintDateInTheLocalesNames)
{
    // Only the day and month names follow the locale; the order of the parts, the leading blank
    // and the double blank before the time are the same for both.
    const QDateTime at(QDate(2024, 3, 5), QTime(14, 3, 9));
    EXPECT_EQ(tablePrintDateText(at, QLocale(QLocale::English, QLocale::UnitedKingdom)),
              QStringLiteral(" Tue 05 March 2024  14:03:09"));
    EXPECT_EQ(tablePrintDateText(at, QLocale(QLocale::German, QLocale::Germany)),
              QStringLiteral(" Di. 05 März 2024  14:03:09"));
}

TEST(TablePage, PageRecordPlaysOntoAnImageAtNinetyPercent)
{
    const TablePrintSource table = readingsTable(10);
    int next = 0;
    const QPicture page = recordTablePage(table, 1, {1, 1, QStringLiteral(" D")}, &next);
    EXPECT_EQ(next, 11);
    QImage image(800, 900, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so it needs a white ground before ink can be told from
    // paper.
    image.fill(Qt::white);
    QPainter p(&image);
    playTablePage(p, page, image.size());
    p.end();
    auto dark = [&image](int x, int y) { return qGray(image.pixel(x, y)) < 128; };
    // The frame's left edge sits 5 % in from the paper's edge; outside it the paper stays white.
    EXPECT_TRUE(dark(40, 450) || dark(41, 450));
    // At 90 % the page covers x 40 to 760 and y 45 to 855 of the 800 x 900 image, so both points
    // lie in the margin.
    EXPECT_FALSE(dark(20, 450));
    EXPECT_FALSE(dark(780, 880));
    // Ink in the first row's band (y 270..330 of 4500 -> about 99..104 px), none below the table.
    int inkFirstRow = 0, inkBelow = 0;
    // The scan begins at x 60, clear of the frame's left edge at 40, so that the frame isn't
    // counted as text.
    for (int x = 60; x < 700; ++x) {
        for (int y = 98; y < 105; ++y)
            inkFirstRow += dark(x, y);
        for (int y = 400; y < 700; ++y)
            inkBelow += dark(x, y);
    }
    EXPECT_GT(inkFirstRow, 20);
    EXPECT_EQ(inkBelow, 0);
}

// ---- Printing -----------------------------------------------------------------------------

TEST(TablePrint, PageEstimateAndQuestion)
{
    // The pairs sit on both sides of a page boundary: 66 readings fill one page and the 67th opens
    // another; 661 is ten full pages and one row.
    for (const auto& [rows, pages] : std::vector<std::pair<int, int>>{{1, 1}, {65, 1}, {66, 1}, {67, 2}, {132, 2},
                                                                       {133, 3}, {661, 11}})
        EXPECT_EQ(tablePageEstimate(rows), pages) << rows;
    const QString q = tablePrintQuestion(11);
    EXPECT_TRUE(q.startsWith(QStringLiteral("The table print requires 11 pages to print in total.\n\n")));
    EXPECT_TRUE(q.endsWith(QStringLiteral("Continue?\n\n(a selected print is possible on the next screen)")));
}

namespace {

// Pages into a PDF file, as the printer would get them.
class PdfTarget final : public TablePrintTarget {
public:
    explicit PdfTarget(const QString& path) : m_writer(path)
    {
        // Resolution and margins are set before the painter begins, so that it starts on the final
        // page geometry. With no margins, paperSize() reports the whole sheet.
        m_writer.setResolution(300);
        m_writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        m_painter.begin(&m_writer);
    }
    QPainter& painter() override { return m_painter; }
    QSizeF paperSize() const override { return QSizeF(m_writer.width(), m_writer.height()); }
    // A refusal returns before the writer is touched, so no further page gets into the file.
    bool newPage() override { return !refuseNewPage && m_writer.newPage(); }
    bool finish() override
    {
        ++finished;
        // Ending the painter completes the PDF, so the file can be counted only after this.
        return m_painter.end();
    }
    void abort() override
    {
        ++aborted;
        m_painter.end();
    }
    bool refuseNewPage = false;
    int finished = 0, aborted = 0;

private:
    // The writer is declared before the painter and so destroyed after it; a paint device must
    // outlive its painter.
    QPdfWriter m_writer;
    QPainter m_painter;
};

int pdfPageCount(const QString& path)
{
    QFile f(path);
    // -1 can't be mistaken for a page count, so an unreadable file fails the comparison.
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    int n = 0;
    // The [^s] keeps out the /Pages tree nodes, which aren't pages. Latin-1 maps every byte to one
    // character, so binary content can't upset the search.
    auto it = QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]")).globalMatch(QString::fromLatin1(f.readAll()));
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

} // namespace

TEST(TablePrint, SendsTheChosenRangeAndStopsWhereTheTableEnds)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        int readings, from, to;
        int rendered, sent, pdfPages;
    };
    // A page's first row comes from the page before it, so pages ahead of the range are rendered
    // too: from 3 to 5 means 5 rendered, 3 sent. In the last case 130 readings end on page 2,
    // which ends the job normally though page 5 was asked for.
    const Case cases[] = {
        {"all pages", 130, 1, 2, 2, 2, 2},
        {"from page 3: the first two are only rendered", 660, 3, 5, 5, 3, 3},
        {"the table ends before the last page asked for", 130, 1, 5, 2, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name) + ".pdf");
        PdfTarget target(path);
        QList<int> progress;
        const TablePrintResult r = printTablePages(target, readingsTable(c.readings), {c.from, c.to, " D"},
                                                   [&progress](int page, int) { progress << page; });
        EXPECT_EQ(r.outcome, TablePrintOutcome::Printed);
        EXPECT_EQ(r.lastPageRendered, c.rendered);
        EXPECT_EQ(r.pagesSent, c.sent);
        // Progress is reported for each rendered page, including those that aren't sent.
        EXPECT_EQ(progress.size(), c.rendered);
        EXPECT_EQ(target.finished, 1);
        EXPECT_EQ(target.aborted, 0);
        EXPECT_EQ(pdfPageCount(path), c.pdfPages);
    }
}

TEST(TablePrint, APageThatCannotBeSentAbortsTheJob)
{
    QTemporaryDir dir;
    PdfTarget target(dir.filePath(QStringLiteral("t.pdf")));
    // The first page needs no newPage(), as the writer opens with one; the refusal strikes at page
    // 2, hence one page sent. 200 readings make 4 pages, so the range really asks for more.
    target.refuseNewPage = true;
    const TablePrintResult r = printTablePages(target, readingsTable(200), {1, 4, " D"});
    EXPECT_EQ(r.outcome, TablePrintOutcome::Failed);
    EXPECT_EQ(r.pagesSent, 1);
    // A failed job ends through abort() alone, without finish() as well.
    EXPECT_EQ(target.aborted, 1);
    EXPECT_EQ(target.finished, 0);
}
