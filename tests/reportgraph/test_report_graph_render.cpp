#include "reportgraph/report_graph_renderer.h"
#include "reportgraph/report_page.h"
#include "support/pdf/pdf_read_back.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QLocale>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

using namespace kalvix;
using namespace kalvix::reportgraph;

namespace {

struct KnownDownload {
    TagSetup setup;
    QVector<Tag_Reading> readings;
    GraphData data;
    Report_Graph_View view;

    KnownDownload()
    {
        setup.logger_type = 3;
        setup.Sample_Rate = 10 / 1440.0;
        setup.Start_DateTime = 46174.0;
        setup.Alarm_Max_Temperature = 30.0f;
        setup.Alarm_Max_Time = 2;
        setup.Alarm_Min_Temperature = 10.0f;
        setup.Alarm_Min_Time = 2;
        setup.Log_Checksum_OK = true;
        // A ramp from 0 to 40 C and back, with a gap in the middle.
        for (int i = 0; i < 200; ++i) {
            const int v = i < 100 ? i * 400 : (199 - i) * 400;
            Tag_Reading r{v, quint16(v > 30000 ? kHighAlarm : 0), setup.Start_DateTime + (i + 1) * setup.Sample_Rate};
            if (i == 50)
                r.Value = kInvalidReadingValue;
            readings.push_back(r);
        }
        setup.End_DateTime = readings.last().Reading_Time;
        data.setup = &setup;
        data.readings = &readings;
        data.settings.Trace_Color = 0x000000;   // black trace
        QString error;
        loadView(view, setup, data, &error);
    }
};

bool isTrace(QRgb c) { return qRed(c) < 60 && qGreen(c) < 60 && qBlue(c) < 60; }
bool isRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }
bool isBlue(QRgb c) { return qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60; }

} // namespace

TEST(ReportGraphRender, TraceAndAlarmLinesWhereAPersonSeesThem)
{
    KnownDownload k;
    k.data.settings.Show_Max = k.data.settings.Show_Min = k.data.settings.Show_Range = false;
    k.data.settings.Show_Mean = k.data.settings.Show_MKT = k.data.settings.Show_AE = false;
    QRect plot;
    const QImage img = renderGraphImage(k.view, k.data, {}, QSize(1000, 700), &plot);
    test::keepForViewing(img, QStringLiteral("kalvix_report_graph.png"));

    // Alarm lines: rows of the high (30 C) and the low (10 C) setpoint.
    const int highY = plot.top() + valueToY(k.view, 30000, plot.height());
    const int lowY = plot.top() + valueToY(k.view, 10000, plot.height());
    int redInRow = 0, blueInRow = 0;
    for (int x = plot.left(); x < plot.right(); ++x) {
        redInRow += isRed(img.pixel(x, highY)) || isRed(img.pixel(x, highY + 1));
        blueInRow += isBlue(img.pixel(x, lowY)) || isBlue(img.pixel(x, lowY + 1));
    }
    EXPECT_GT(redInRow, plot.width() / 3);
    EXPECT_GT(blueInRow, plot.width() / 3);

    // Trace pixels lie inside the plot and nowhere left of it.
    int traceInPlot = 0;
    for (int y = plot.top(); y <= plot.bottom(); ++y)
        for (int x = plot.left() + 2; x <= plot.right(); ++x)
            traceInPlot += isTrace(img.pixel(x, y));
    EXPECT_GT(traceInPlot, 500);

    // The trace column of the first reading: near the bottom (0 C is above Y_Min, below 10 C).
    const int x0 = plot.left() + timeToX(k.view, k.readings[1].Reading_Time, plot.width());
    const int y0 = plot.top() + valueToY(k.view, 400, plot.height());
    bool found = false;
    for (int dy = -3; dy <= 3 && !found; ++dy)
        found = isTrace(img.pixel(x0, y0 + dy));
    EXPECT_TRUE(found);

    // The peak is drawn in red: readings above 30 C carry the high alarm.
    const int xPeak = plot.left() + timeToX(k.view, k.readings[100].Reading_Time, plot.width());
    const int yPeak = plot.top() + valueToY(k.view, 39600, plot.height());
    bool red = false;
    for (int dx = -3; dx <= 3 && !red; ++dx)
        for (int dy = -3; dy <= 3 && !red; ++dy)
            red = isRed(img.pixel(xPeak + dx, yPeak + dy));
    EXPECT_TRUE(red);
}

// The statistics and the model name stand in a strip above the readings: a maximum at the top
// of the window, also after a zoom onto it, is drawn where a person sees it, and an alarm line
// at the foot of the window runs clear across, under no text.
TEST(ReportGraphRender, TheStatisticsAndTheModelNameHideNoReadingAndNoAlarmLine)
{
    for (const QSize size : {QSize(1000, 700), QSize(520, 330)}) {
        SCOPED_TRACE(size.width());
        KnownDownload k;
        // The low alarm just above the window's foot, where the model name used to stand.
        k.setup.Alarm_Min_Temperature = float((k.view.Y_Min + 0.015 * k.view.Y_Span) / 1000.0);
        const QStringList legend = legendLines(computeGraphStats(k.view, k.data), k.data);
        ASSERT_EQ(legend.size(), 2);

        QRect values;
        QImage img = renderGraphImage(k.view, k.data, legend, size, &values);
        const PaintTarget whole{values.width(), values.bottom() + 1, false};
        const PlotHeader header = plotHeader(k.data, legend, whole);
        ASSERT_EQ(header.legend.size(), 2u);
        std::vector<QRect> texts = header.legend;
        texts.push_back(header.model);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            EXPECT_GE(texts[i].top(), 0);
            EXPECT_LT(texts[i].bottom(), header.height);
            for (std::size_t j = i + 1; j < texts.size(); ++j)
                EXPECT_FALSE(texts[i].intersects(texts[j])) << i << " and " << j;
        }
        EXPECT_EQ(values.top(), header.height);

        const auto peakDrawn = [&k](const QImage& image, const QRect& area) {
            const int x = area.left() + timeToX(k.view, k.readings[100].Reading_Time, area.width());
            const int y = area.top() + valueToY(k.view, k.readings[100].Value, area.height());
            for (int dx = -2; dx <= 2; ++dx)
                for (int dy = -2; dy <= 2; ++dy)
                    if (isRed(image.pixel(x + dx, std::clamp(y + dy, area.top(), area.bottom()))))
                        return true;
            return false;
        };
        EXPECT_TRUE(peakDrawn(img, values));
        const int lowY = values.top() + valueToY(k.view, k.setup.Alarm_Min_Temperature * 1000.0, values.height());
        // The dash-dot line, over the stretch the model name took at the foot.
        int blue = 0, columns = 0;
        for (int x = values.left() + values.width() / 100 + 2; x < values.left() + values.width() / 15; ++x, ++columns)
            blue += isBlue(img.pixel(x, lowY)) || isBlue(img.pixel(x, lowY + 1));
        EXPECT_GT(blue, columns / 3);

        // A zoom onto the top of the ramp puts its peak at the top of the window.
        const int peakY = valueToY(k.view, k.readings[100].Value, values.height());
        const int peakX = timeToX(k.view, k.readings[100].Reading_Time, values.width());
        ASSERT_TRUE(applyZoom(k.view, QRect(peakX - values.width() / 5, peakY - 2, values.width() * 2 / 5, values.height() / 3),
                              values.width(), values.height(), k.data));
        img = renderGraphImage(k.view, k.data, legend, size, &values);
        EXPECT_LT(valueToY(k.view, k.readings[100].Value, values.height()), values.height() / 20);
        EXPECT_TRUE(peakDrawn(img, values));
    }
}

TEST(ReportGraphRender, MissingReadingBreaksTheTrace)
{
    KnownDownload k;
    k.data.settings.Show_Max = k.data.settings.Show_Min = k.data.settings.Show_Range = false;
    k.data.settings.Show_Mean = k.data.settings.Show_MKT = k.data.settings.Show_AE = false;
    k.setup.Alarm_Max_Time = k.setup.Alarm_Min_Time = 0;
    k.view.Graph_Loaded = false;    // no grid, only the trace
    QRect plot;
    const QImage img = renderGraphImage(k.view, k.data, {}, QSize(1000, 700), &plot);
    // Between readings 49 and 51 (the gap) no trace pixel; the trace never drops to -64 C.
    const int xa = plot.left() + timeToX(k.view, k.readings[49].Reading_Time, plot.width());
    const int xb = plot.left() + timeToX(k.view, k.readings[51].Reading_Time, plot.width());
    int inGap = 0;
    // (The time axis line, 3 px wide, touches the plot's bottom row.)
    for (int x = xa + 2; x <= xb - 2; ++x)
        for (int y = plot.top(); y <= plot.bottom() - 3; ++y)
            inGap += isTrace(img.pixel(x, y));
    EXPECT_EQ(inGap, 0);
}

TEST(ReportGraphRender, DecimatedTraceCoversTheSameRange)
{
    // One million readings: every pixel column holds its minimum and maximum.
    KnownDownload k;
    k.readings.clear();
    const int n = 1000000;
    for (int i = 0; i < n; ++i)
        k.readings.push_back({(i % 2) ? 30000 : 10000, 0, 46174.0 + (i + 1) / 86400.0});
    k.setup.Sample_Rate = 1 / 86400.0;
    k.setup.End_DateTime = k.readings.last().Reading_Time;
    k.setup.Alarm_Max_Time = k.setup.Alarm_Min_Time = 0;
    QString error;
    ASSERT_TRUE(loadView(k.view, k.setup, k.data, &error));
    k.view.Graph_Loaded = false;
    QRect plot;
    const QImage img = renderGraphImage(k.view, k.data, {}, QSize(800, 600), &plot);
    const int yTop = plot.top() + valueToY(k.view, 30000, plot.height());
    const int yBottom = plot.top() + valueToY(k.view, 10000, plot.height());
    const int x = plot.left() + plot.width() / 2;
    EXPECT_TRUE(isTrace(img.pixel(x, yTop)));
    EXPECT_TRUE(isTrace(img.pixel(x, yBottom)));
    EXPECT_TRUE(isTrace(img.pixel(x, (yTop + yBottom) / 2)));
}

namespace {

// The text a page draws at (x, y); "<none>" where it draws none.
QString textAt(const std::vector<PageText>& texts, int x, int y)
{
    for (const PageText& t : texts)
        if (t.x == x && t.y == y)
            return t.text;
    return QStringLiteral("<none>");
}

} // namespace

TEST(ReportGraphPage, ContentRows)
{
    KnownDownload k;
    PageInputs in;
    in.data = k.data;
    in.view = k.view;
    k.setup.Manufacturer_Serial_No = QStringLiteral("  A123 ");
    k.setup.Customer_Tag_Number = 42;
    k.setup.Temperature_log_Size = 200;
    k.setup.Alarm_Min_Time = 0;
    in.printedAt = QDateTime(QDate(2026, 6, 5), QTime(14, 3, 7));
    in.companyName = QString();
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    const auto texts = pageTexts(in);
    QLocale::setDefault(previous);
    const auto at = [&texts](int x, int y) { return textAt(texts, x, y); };
    EXPECT_EQ(at(0, 0), QStringLiteral("Kalvix Graph."));
    EXPECT_EQ(at(3550, 70), QStringLiteral("Page 1 of 1."));
    EXPECT_EQ(at(50, 300), QStringLiteral("Logger Serial No.: "));
    EXPECT_EQ(at(800, 300), QStringLiteral("A123"));
    EXPECT_EQ(at(2800, 300), QStringLiteral("Not Set"));        // low alarm off
    EXPECT_EQ(at(2800, 390), QStringLiteral("+30.0°C"));
    EXPECT_EQ(at(800, 390), QStringLiteral("42"));
    EXPECT_EQ(at(800, 480), QStringLiteral("10 mins"));
    EXPECT_EQ(at(800, 570), QStringLiteral("200"));
    EXPECT_EQ(at(2000, 750), QStringLiteral("Graph Stop: "));
    // Type 3 has four user manifests: closer rows from just below the graph stop row, so that
    // the frame holds them.
    EXPECT_EQ(at(50, 800), QStringLiteral("Owner Manifest: "));
    EXPECT_EQ(at(50, 965), QStringLiteral("User Manifest 3:"));
    EXPECT_EQ(at(50, 1020), QStringLiteral("User Manifest 4:"));
    EXPECT_EQ(at(50, 1210), QStringLiteral("Signature 1: "));
    EXPECT_EQ(at(50, 1340), QStringLiteral("Print Name: "));
    EXPECT_EQ(at(50, 1450), QStringLiteral("Date:"));
    // The print stamp in the user's long date form and the one time format.
    EXPECT_TRUE(at(0, 150).contains(QStringLiteral("Standard print, printed on Friday, 5 June 2026 at 14:03:07")))
        << at(0, 150).toStdString();

    // A type with two user manifests keeps the rows where they were.
    k.setup.logger_type = 2;
    const auto two = pageTexts(in);
    EXPECT_EQ(textAt(two, 50, 870), QStringLiteral("Owner Manifest: "));
    EXPECT_EQ(textAt(two, 50, 990), QStringLiteral("User Manifest 2:"));
    EXPECT_EQ(textAt(two, 50, 1050), QStringLiteral("<none>"));
    EXPECT_EQ(textAt(two, 50, 1210), QStringLiteral("Signature 1: "));
    k.setup.logger_type = 3;

    k.setup.GraphTitle = QStringLiteral("   ");
    EXPECT_EQ(pageTitle(in), QString());
    k.setup.GraphTitle.clear();
    in.companyName = QStringLiteral("Acme ");
    EXPECT_EQ(pageTitle(in), QStringLiteral("Kalvix Graph for Acme"));
}

TEST(ReportGraphPage, SampleRateTexts)
{
    struct Case { int type; double seconds; const char* text; };
    const Case cases[] = {
        {3, 30, "30 Sec(s)"}, {3, 60, "1 min"}, {3, 900, "15 mins"}, {3, 3600, "1 Hour"},
        {3, 86400, "24 Hours"}, {3, 172800, "2 Days"}, {1, 60, "1 min"}, {1, 900, "15 mins"},
    };
    for (const Case& c : cases) {
        TagSetup s;
        s.logger_type = c.type;
        s.Sample_Rate = c.seconds / 86400.0;
        EXPECT_EQ(pageSampleRateText(s), QString::fromUtf8(c.text)) << c.seconds;
    }
}

TEST(ReportGraphPage, ChecksumBanner)
{
    struct Case { bool logOk; bool recordBad; const char* banner; };
    const Case cases[] = {
        {true, false, ""},
        {false, true, "FILE AND TEMPERATURE LOG CHECKSUM INVALID"},
        {false, false, "TEMPERATURE LOG CHECKSUM INVALID"},
        {true, true, "TAG FILE CHECKSUM INVALID"},
    };
    for (const Case& c : cases) {
        TagSetup s;
        s.Log_Checksum_OK = c.logOk;
        s.Record_Checksum_Bad = c.recordBad;
        EXPECT_EQ(checksumBanner(s), QString::fromUtf8(c.banner));
    }
}

TEST(ReportGraphPage, RendersToPdf)
{
    KnownDownload k;
    PageInputs in;
    in.data = k.data;
    in.view = k.view;
    in.printedAt = QDateTime(QDate(2026, 6, 5), QTime(14, 3, 7));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("graph.pdf"));
    {
        QPdfWriter pdf(file);
        QPainter p(&pdf);
        renderReportPage(p, QRect(0, 0, pdf.width(), pdf.height()), in);
    }
    EXPECT_GT(QFileInfo(file).size(), 2000);

    // The same page on an image: ink in the graph area and in the frames.
    QImage img(800, 900, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        renderReportPage(p, img.rect(), in);
    }
    test::keepForViewing(img, QStringLiteral("kalvix_report_page.png"));
    int ink = 0;
    for (int y = 400; y < 820; ++y)
        for (int x = 100; x < 790; ++x)
            ink += qGray(img.pixel(x, y)) < 128;
    EXPECT_GT(ink, 300);
}
