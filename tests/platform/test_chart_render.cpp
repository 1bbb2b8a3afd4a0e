#include "platform/chart/plot_painter.h"
#include "platform/chart/series_index.h"
#include "support/literal_values.h"

#include <QPainter>
#include <QPixmap>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace kalvix::chart;

namespace {

using kalvix::test::kDay0;
const QColor kTrace(200, 0, 0);
const QSize kSize(800, 500);

bool isTrace(QRgb c) { return qRed(c) > 150 && qGreen(c) < 80 && qBlue(c) < 80; }

// Trace pixels in a column within +-2 rows of y.
bool traceNear(const QImage& img, int x, int y)
{
    for (int dy = -2; dy <= 2; ++dy)
        if (y + dy >= 0 && y + dy < img.height() && isTrace(img.pixel(x, y + dy)))
            return true;
    return false;
}

bool traceInColumn(const QImage& img, int x, int top, int bottom)
{
    for (int y = top; y <= bottom; ++y)
        if (isTrace(img.pixel(x, y)))
            return true;
    return false;
}

// One flat trace at 50 on a fixed 0..100 axis, a reading a day, one missing.
PlotModel flatWithGap()
{
    PlotModel m;
    m.setShape(1, 11);
    QVector<double> x(11);
    QVector<float> y(11, 50.0f);
    for (int i = 0; i < 11; ++i)
        x[i] = kDay0 + i;
    y[5] = std::numeric_limits<float>::quiet_NaN();
    m.setSubsetData(0, x, y);
    m.setSubsetColour(0, kTrace);
    m.axis(0).scale = ScaleMode::Manual;
    m.axis(0).manualMin = 0;
    m.axis(0).manualMax = 100;
    m.grid = GridMode::None;
    return m;
}

} // namespace

TEST(ChartRender, TraceWhereItBelongsAndAGapAtTheMissingReading)
{
    PlotModel m = flatWithGap();
    const QImage img = renderImage(m, kSize);
    const PlotGeometry g = layoutPlot(m, QRectF(QPointF(0, 0), QSizeF(kSize)));
    const int row = int(std::lround(g.yToPixel(0, 50)));
    // Along the segments 0-4 and 6-10 the trace is on its row.
    for (double day : {0.5, 2.0, 3.5, 6.5, 9.5})
        EXPECT_TRUE(traceNear(img, int(g.xToPixel(kDay0 + day)), row)) << day;
    // Between reading 4 and reading 6 nothing is drawn.
    for (double day : {4.3, 5.0, 5.7})
        EXPECT_FALSE(traceInColumn(img, int(g.xToPixel(kDay0 + day)), int(g.plot.top()), int(g.plot.bottom())))
            << day;
    // And nowhere off its row.
    EXPECT_FALSE(traceInColumn(img, int(g.xToPixel(kDay0 + 2)), int(g.plot.top()), row - 5));
}

TEST(ChartRender, HorizontalLineOnItsRowAndCursorOnItsColumn)
{
    PlotModel m = flatWithGap();
    m.horizontalLinesShown = true;
    HorizontalLine& alarm = m.horizontalLine(32);
    alarm.used = true;
    alarm.value = 80;
    alarm.colour = QColor(0, 0, 255);
    alarm.type = 0;
    alarm.text = QStringLiteral("High alarm");
    m.verticalLine(0) = VerticalLine{true, kDay0 + 7, QStringLiteral("   T1"), 0, QColor(0, 160, 0)};
    const QImage img = renderImage(m, kSize);
    const PlotGeometry g = layoutPlot(m, QRectF(QPointF(0, 0), QSizeF(kSize)));
    const int row = int(std::lround(g.yToPixel(0, 80)));
    int blue = 0;
    for (int x = int(g.plot.left()) + 150; x < int(g.plot.right()) - 2; x += 7)
        blue += img.pixel(x, row) == qRgb(0, 0, 255);
    EXPECT_GT(blue, 50);
    EXPECT_NE(img.pixel(int(g.plot.center().x()), row - 4), qRgb(0, 0, 255));
    // Hidden lines draw nothing.
    m.horizontalLinesShown = false;
    EXPECT_NE(renderImage(m, kSize).pixel(int(g.plot.center().x()), row), qRgb(0, 0, 255));

    const int column = int(std::round(g.xToPixel(kDay0 + 7)));
    int green = 0;
    for (int y = int(g.plot.top()) + 30; y < int(g.plot.bottom()); y += 5)
        green += img.pixel(column, y) == qRgb(0, 160, 0);
    EXPECT_GT(green, 20);
}

// Labels of lines that lie close together are kept apart: each goes above its line where it has
// room, else below it, else beside the labels in its way; a lone label stays above its line.
TEST(ChartRender, LineLabelsNeverCoverEachOther)
{
    const QSizeF label(120, 14);
    const std::vector<LineLabel> labels = {{200, label, 50, 750}, {203, label, 50, 750}, {197, label, 50, 750},
                                           {205, label, 50, 750}, {400, label, 50, 750}};
    const std::vector<QRectF> placed = placeLineLabels(labels, 4, 2);
    ASSERT_EQ(placed.size(), labels.size());
    for (size_t i = 0; i < placed.size(); ++i) {
        EXPECT_EQ(placed[i].size(), label);
        EXPECT_GE(placed[i].left(), 54);
        EXPECT_LE(placed[i].right(), 750);
        for (size_t j = i + 1; j < placed.size(); ++j)
            EXPECT_FALSE(placed[i].intersects(placed[j])) << i << " " << j;
    }
    EXPECT_EQ(placed[4], QRectF(QPointF(54, 400 - 2 - 14), label));
    EXPECT_EQ(placed[2], QRectF(QPointF(54, 197 - 2 - 14), label));   // the topmost keeps its place
}

TEST(ChartRender, DecimatedMillionReadingsKeepASingleSpike)
{
    const int n = 1000000;
    PlotModel m;
    m.setShape(1, n);
    QVector<double> x(n);
    QVector<float> y(n, 10.0f);
    for (int i = 0; i < n; ++i)
        x[i] = kDay0 + i / 1440.0;
    const int spike = 612345;
    y[spike] = 90.0f;
    m.setSubsetData(0, x, y);
    m.setSubsetColour(0, kTrace);
    m.axis(0).scale = ScaleMode::Manual;
    m.axis(0).manualMin = 0;
    m.axis(0).manualMax = 100;
    m.grid = GridMode::None;
    const QImage img = renderImage(m, QSize(1920, 1080));
    const PlotGeometry g = layoutPlot(m, QRectF(0, 0, 1920, 1080));
    const int column = int(std::floor(g.xToPixel(x[spike])));
    const int spikeRow = int(std::lround(g.yToPixel(0, 90)));
    EXPECT_TRUE(traceNear(img, column, spikeRow) || traceNear(img, column + 1, spikeRow));
    // Columns away from it show only the flat trace.
    EXPECT_FALSE(traceInColumn(img, column - 40, int(g.plot.top()), int(g.yToPixel(0, 20))));
    EXPECT_TRUE(traceNear(img, column - 40, int(std::lround(g.yToPixel(0, 10)))));
}

// A decimated series fills, in each pixel column, every row from its lowest to its highest
// reading there, and nothing beyond the rows of its neighbours (where the joins between columns
// may reach): a steep climb, a gap with columns on both sides, noise and single spikes.
TEST(ChartRender, DecimatedColumnsCoverTheirReadingsAndNoMore)
{
    const int n = 200000;
    QVector<double> x(n);
    QVector<float> y(n);
    for (int i = 0; i < n; ++i) {
        x[i] = kDay0 + i / 1440.0;
        y[i] = float(50 + 30 * std::sin(i / 4000.0) + (i * 7919 % 13) - 6);
    }
    for (int i = 60000; i < 61000; ++i)
        y[i] = std::numeric_limits<float>::quiet_NaN();
    for (int i = 120000; i < 125000; ++i)
        y[i] = float(i - 120000) / 50;   // 0 to 100 within a few columns
    y[150000] = 99;
    y[170000] = 1;
    PlotModel m;
    m.setShape(1, n);
    m.setSubsetData(0, x, y);
    m.setSubsetColour(0, kTrace);
    m.axis(0).scale = ScaleMode::Manual;
    m.axis(0).manualMin = -10;
    m.axis(0).manualMax = 110;
    m.grid = GridMode::None;
    const QImage img = renderImage(m, kSize).convertToFormat(QImage::Format_RGB32);
    const PlotGeometry g = layoutPlot(m, QRectF(QPointF(0, 0), QSizeF(kSize)));
    const int columns = int(g.plot.width());
    const double xEnd = std::nextafter(g.x.max, std::numeric_limits<double>::infinity());
    // The rows of each column's readings, worked out from the readings one by one.
    std::vector<int> top(std::size_t(columns), std::numeric_limits<int>::max());
    std::vector<int> bottom(std::size_t(columns), std::numeric_limits<int>::min());
    for (int i = 0, c = 0; i < n; ++i) {
        while (c < columns && x[i] >= SeriesIndex::columnEdge(g.x.min, xEnd, columns, c + 1))
            ++c;
        if (c == columns)
            break;
        if (std::isnan(y[i]))
            continue;
        const int row = int(std::lround(g.yToPixel(0, y[i])));
        top[std::size_t(c)] = std::min(top[std::size_t(c)], row);
        bottom[std::size_t(c)] = std::max(bottom[std::size_t(c)], row);
    }
    const int left = int(g.plot.left());
    int checked = 0;
    for (int c = 1; c + 1 < columns; ++c) {
        SCOPED_TRACE(testing::Message() << "column " << c);
        const int px = left + c;
        if (top[std::size_t(c)] <= bottom[std::size_t(c)]) {
            for (int row = top[std::size_t(c)]; row <= bottom[std::size_t(c)]; ++row)
                ASSERT_TRUE(isTrace(img.pixel(px, row))) << "row " << row;
            ++checked;
        }
        int lo = std::numeric_limits<int>::max(), hi = std::numeric_limits<int>::min();
        for (int k = c - 1; k <= c + 1; ++k) {
            lo = std::min(lo, top[std::size_t(k)]);
            hi = std::max(hi, bottom[std::size_t(k)]);
        }
        for (int row = int(g.plot.top()) + 1; row < int(g.plot.bottom()); ++row) {
            if (row < lo - 1 || row > hi + 1) {
                ASSERT_FALSE(isTrace(img.pixel(px, row))) << "row " << row;
            }
        }
    }
    EXPECT_GT(checked, columns * 9 / 10);
}

// Bars of a decimated series written straight into an image's scan lines give the very pixels
// the paint engine gives on any other device: traces running past the top and bottom of their
// band and past both ends of a zoomed window, overlaid and stacked, with the painter moved.
TEST(ChartRender, DirectBarsMatchTheEnginesPixels)
{
    const int n = 300000;
    QVector<double> x(n);
    QVector<float> y0(n), y1(n);
    for (int i = 0; i < n; ++i) {
        x[i] = kDay0 + i / 1440.0;
        y0[i] = float(50 + 80 * std::sin(i / 3000.0) + (i * 7919LL % 17) - 8);   // beyond 0..100 both ways
        y1[i] = float(20 + (i * 104729LL % 61));
    }
    for (int i = 100000; i < 101500; ++i)
        y0[i] = std::numeric_limits<float>::quiet_NaN();
    PlotModel base;
    base.setShape(2, n);
    base.setSubsetData(0, x, y0);
    base.setSubsetData(1, x, y1);
    base.setSubsetColour(0, kTrace);
    base.setSubsetColour(1, QColor(0, 90, 200));
    base.axis(0).scale = ScaleMode::Manual;
    base.axis(0).manualMin = 0;
    base.axis(0).manualMax = 100;
    struct Case {
        const char* name;
        AxisLayout layout;
        bool zoomed;
        QPoint shift;
        int lineType;   // 0 thin; 9 and 6 bars two and five pixels wide, overlapping
    };
    const Case cases[] = {
        {"overlaid", AxisLayout::Overlaid, false, {0, 0}, 0},
        {"overlaid, zoomed", AxisLayout::Overlaid, true, {0, 0}, 0},
        {"stacked, zoomed", AxisLayout::Stacked, true, {0, 0}, 0},
        {"moved painter", AxisLayout::Overlaid, true, {7, -5}, 0},
        {"thick", AxisLayout::Overlaid, false, {0, 0}, 9},
        {"extra thick, stacked, zoomed", AxisLayout::Stacked, true, {3, 2}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlotModel m = base;
        m.setAxisLayout(c.layout);
        m.setSubsetLineType(0, c.lineType);
        if (c.zoomed) {
            ZoomWindow z;
            z.xMin = x[n / 5] + 0.3 / 1440;
            z.xMax = x[n * 3 / 4] - 0.7 / 1440;
            z.y.resize(2);
            m.zoomTo(z);
        }
        auto paintOn = [&](QPaintDevice& d) {
            QPainter p(&d);
            p.translate(c.shift);
            paint(p, QRectF(QPointF(0, 0), QSizeF(kSize)), m);
        };
        QPixmap pixmap(kSize);   // not an image: the engine draws every bar itself
        pixmap.fill(Qt::gray);
        paintOn(pixmap);
        const QImage general = pixmap.toImage();
        ASSERT_TRUE(general.format() == QImage::Format_RGB32 || general.format() == QImage::Format_ARGB32_Premultiplied)
            << general.format();
        QImage direct(kSize, general.format());
        direct.fill(Qt::gray);
        paintOn(direct);
        ASSERT_EQ(direct.size(), general.size());
        int differing = 0;
        for (int row = 0; row < direct.height(); ++row)
            differing += std::memcmp(direct.constScanLine(row), general.constScanLine(row), std::size_t(direct.bytesPerLine())) != 0;
        EXPECT_EQ(differing, 0);
    }
}

TEST(ChartRender, SamePaintingOnPdfAndFiles)
{
    PlotModel m = flatWithGap();
    m.title = QStringLiteral("CH1");
    m.legendShown = true;
    m.setSubsetLabel(0, QStringLiteral("Channel1"));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("plot.pdf"));
    {
        QPdfWriter writer(pdf);
        writer.setResolution(254);
        QPainter p(&writer);
        paint(p, QRectF(0, 0, writer.width(), writer.height()), m);
    }
    EXPECT_GT(QFileInfo(pdf).size(), 500);
    const QString jpg = dir.filePath(QStringLiteral("plot.jpg"));
    EXPECT_TRUE(saveImage(m, QSize(1250, 1000), jpg));
    EXPECT_EQ(QImage(jpg).size(), QSize(1250, 1000));
    EXPECT_TRUE(saveImage(m, QSize(300, 200), dir.filePath(QStringLiteral("plot.bmp")), "BMP"));
    EXPECT_FALSE(saveImage(m, QSize(300, 200), dir.filePath(QStringLiteral("no/such/folder/plot.png"))));
}
