#include "platform/chart/plot_geometry.h"
#include "platform/chart/plot_model.h"
#include "platform/chart/series_index.h"
#include "support/program_locale.h"
#include "support/literal_values.h"

#include <QDateTime>
#include <QLocale>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace kalvix::chart;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
using kalvix::test::kDay0;

QVector<double> times(int n, double step = 1.0 / 1440)
{
    QVector<double> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = kDay0 + i * step;
    return x;
}

// Brute force: per column, the lowest and highest drawn reading whose X falls in it.
std::vector<ValueSpan> bruteColumns(const QVector<double>& x, const QVector<float>& y, double x0, double x1, int n,
                                    float nullValue)
{
    std::vector<ValueSpan> out(static_cast<std::size_t>(n));
    for (int i = 0; i < x.size(); ++i) {
        if (x[i] == 0 || !std::isfinite(y[i]) || y[i] == nullValue)
            continue;
        for (int c = 0; c < n; ++c) {
            if (x[i] >= SeriesIndex::columnEdge(x0, x1, n, c) && x[i] < SeriesIndex::columnEdge(x0, x1, n, c + 1)) {
                out[std::size_t(c)].add(y[i]);
                break;
            }
        }
    }
    return out;
}

} // namespace

TEST(SeriesIndex, ColumnsAgreeWithBruteForceOverWindowsAndGaps)
{
    std::mt19937 rng(7);
    std::normal_distribution<float> noise(0, 3);
    const int n = 20000;
    QVector<double> x = times(n, 1.0 / 8640);
    QVector<float> y(n);
    for (int i = 0; i < n; ++i)
        y[i] = 20 + 5 * std::sin(i / 300.0f) + noise(rng);
    // Missing readings: single ones, a run, and the null value.
    y[100] = kNaN;
    for (int i = 5000; i < 5400; ++i)
        y[i] = kNaN;
    y[7777] = PlotModel::kDefaultNullValue;
    y[12345] = 400;   // one spike
    const auto index = SeriesIndex::build(x, y, PlotModel::kDefaultNullValue);
    ASSERT_TRUE(index->searchable());

    struct Case { double from, to; int columns; };
    const Case cases[] = {
        {x.first(), x.last() + 1e-9, 1920},   // whole series, many readings per column
        {x.first(), x.last() + 1e-9, 7},      // very wide columns
        {x[4000], x[6000], 333},              // window across the gap
        {x[12000], x[12500], 640},            // near one reading per column
        {x.first() - 1, x.first() - 0.5, 50}, // before the data: all empty
    };
    for (const Case& c : cases) {
        const std::vector<ColumnSpan> cols = index->columns(c.from, c.to, c.columns);
        const std::vector<ValueSpan> expected = bruteColumns(x, y, c.from, c.to, c.columns, PlotModel::kDefaultNullValue);
        ASSERT_EQ(cols.size(), expected.size());
        for (int k = 0; k < c.columns; ++k) {
            SCOPED_TRACE(testing::Message() << "window " << c.from << ".." << c.to << " column " << k);
            ASSERT_EQ(cols[std::size_t(k)].value.empty(), expected[std::size_t(k)].empty());
            if (!expected[std::size_t(k)].empty()) {
                EXPECT_EQ(cols[std::size_t(k)].value.lo, expected[std::size_t(k)].lo);
                EXPECT_EQ(cols[std::size_t(k)].value.hi, expected[std::size_t(k)].hi);
            }
        }
    }
    // Any range of readings, short or long, against a plain scan.
    std::uniform_int_distribution<int> pick(0, n);
    for (int k = 0; k < 3000; ++k) {
        int a = pick(rng), b = pick(rng);
        if (a > b)
            std::swap(a, b);
        if (k % 3 == 0)
            b = std::min(n, a + k % 70);   // short ranges: ragged ends only
        ValueSpan expected;
        for (int i = a; i < b; ++i)
            if (index->drawn(i))
                expected.add(y[i]);
        const ValueSpan got = index->span(a, b);
        ASSERT_EQ(got.empty(), expected.empty()) << a << ".." << b;
        if (!expected.empty()) {
            ASSERT_EQ(got.lo, expected.lo) << a << ".." << b;
            ASSERT_EQ(got.hi, expected.hi) << a << ".." << b;
        }
    }
    // The spike stands in its column at the whole-series width.
    const std::vector<ColumnSpan> whole = index->columns(x.first(), x.last() + 1e-9, 1920);
    float highest = -1;
    for (const ColumnSpan& c : whole)
        if (!c.value.empty())
            highest = std::max(highest, c.value.hi);
    EXPECT_EQ(highest, 400.0f);
}

// Column bounds where readings do not come at a steady rate: bursts, repeated times, long
// pauses and a rate that changes, over windows inside and around the data.
TEST(SeriesIndex, ColumnBoundsFollowUnevenReadings)
{
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_real_distribution<double> step(0, 1.0 / 1440);
    const int n = 50000;
    QVector<double> x(n);
    double t = kDay0;
    for (int i = 0; i < n; ++i) {
        const int k = kind(rng);
        t += k == 0 ? 0 : k == 1 ? 2.0 : k < 5 ? step(rng) / 100 : step(rng) * (i < n / 2 ? 1 : 20);
        x[i] = t;
    }
    const auto index = SeriesIndex::build(x, QVector<float>(n, 1.0f), PlotModel::kDefaultNullValue);
    ASSERT_TRUE(index->searchable());
    struct Case { double from, to; int columns; };
    const Case cases[] = {
        {x.first(), x.last() + 1e-9, 1920},
        {x.first() - 3, x.last() + 3, 700},
        {x[1000], x[1200], 1920},
        {x[20000], x[49000], 97},
        {x.last() + 1, x.last() + 2, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << ".." << c.to);
        const std::vector<int> bounds = index->columnBounds(c.from, c.to, c.columns);
        ASSERT_EQ(bounds.size(), std::size_t(c.columns) + 1);
        EXPECT_EQ(bounds[0], int(std::lower_bound(x.begin(), x.end(), c.from) - x.begin()));
        for (int k = 1; k <= c.columns; ++k) {
            const double edge = SeriesIndex::columnEdge(c.from, c.to, c.columns, k);
            ASSERT_EQ(bounds[std::size_t(k)], int(std::lower_bound(x.begin(), x.end(), edge) - x.begin())) << k;
        }
    }
}

// The spans of a run of columns, found level by level over whole blocks, against a plain scan:
// series ending inside a block or on its edge, missing readings alone and in runs, and columns
// of every width, from none of the readings (narrower than one) to the whole series.
TEST(SeriesIndex, ColumnSpansOfAnyRunOfBoundsMatchAPlainScan)
{
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> value(-50, 50);
    for (const int n : {1, 15, 16, 17, 31, 33, 255, 256, 257, 4095, 4097, 70001}) {
        QVector<float> y(n);
        for (int i = 0; i < n; ++i)
            y[i] = value(rng);
        for (int i = 0; i < n; i += 1 + int(rng() % 40))
            y[i] = kNaN;
        for (int i = n / 3; i < std::min(n, n / 3 + 700); ++i)
            y[i] = kNaN;
        y[int(rng() % unsigned(n))] = 1e6f;
        y[int(rng() % unsigned(n))] = -1e6f;
        const auto index = SeriesIndex::build(times(n), y, PlotModel::kDefaultNullValue);
        // Columns of a steady width (1 to n readings, or a fraction of one), and of random ones.
        std::vector<std::vector<int>> runs;
        for (const double perColumn : {0.3, 1.0, 7.0, 16.0, 33.0, 511.0, double(n)}) {
            std::vector<int> b;
            for (double at = 0; at < n + perColumn; at += perColumn)
                b.push_back(std::min(n, int(at)));
            runs.push_back(b);
        }
        std::vector<int> uneven{int(rng() % unsigned(n))};
        while (uneven.back() < n)
            uneven.push_back(std::min(n, uneven.back() + int(rng() % 3 == 0 ? 0 : rng() % 3000)));
        runs.push_back(uneven);
        for (const std::vector<int>& bounds : runs) {
            const std::vector<ColumnSpan> cols = index->columns(bounds);
            ASSERT_EQ(cols.size(), bounds.size() - 1);
            for (std::size_t c = 0; c < cols.size(); ++c) {
                ValueSpan expected;
                for (int i = bounds[c]; i < bounds[c + 1]; ++i)
                    if (!std::isnan(y[i]))
                        expected.add(y[i]);
                const ValueSpan got = cols[c].value;
                ASSERT_EQ(got.empty(), expected.empty()) << n << " readings, column " << c;
                if (!expected.empty()) {
                    ASSERT_EQ(got.lo, expected.lo) << n << " readings, column " << c;
                    ASSERT_EQ(got.hi, expected.hi) << n << " readings, column " << c;
                }
            }
        }
    }
}

TEST(SeriesIndex, PaddingAndOrderDecideHowColumnsAreFound)
{
    // Readings with X 0 (padding of a shorter file) at either end are left out; the rest is
    // still searched.
    QVector<double> x = times(10);
    x[0] = 0;
    x[8] = 0;
    x[9] = 0;
    QVector<float> y(10, 1.0f);
    auto index = SeriesIndex::build(x, y, PlotModel::kDefaultNullValue);
    EXPECT_TRUE(index->searchable());
    EXPECT_EQ(index->validBegin(), 1);
    EXPECT_EQ(index->validEnd(), 8);
    EXPECT_FALSE(index->drawn(0));
    EXPECT_FALSE(index->drawn(9));
    EXPECT_DOUBLE_EQ(index->xMin(), x[1]);
    EXPECT_DOUBLE_EQ(index->xMax(), x[7]);

    // A zero inside the run, or falling times, turn the binary search off.
    QVector<double> holed = times(10);
    holed[4] = 0;
    EXPECT_FALSE(SeriesIndex::build(holed, y, 0)->searchable());
    QVector<double> falling = times(10);
    std::swap(falling[2], falling[3]);
    auto unsorted = SeriesIndex::build(falling, y, 0);
    EXPECT_FALSE(unsorted->searchable());
    EXPECT_TRUE(unsorted->columns(falling.first(), falling.last(), 4).empty());
    // Its spans still come from the pyramid.
    EXPECT_EQ(unsorted->valueSpan().lo, 1.0f);
}

TEST(SeriesIndex, EmptySingleAndStaleSeries)
{
    auto empty = SeriesIndex::build({}, {}, 0);
    EXPECT_EQ(empty->pointCount(), 0);
    EXPECT_TRUE(empty->valueSpan().empty());
    EXPECT_TRUE(empty->columns(0, 1, 10).at(3).value.empty());

    QVector<double> x{kDay0};
    QVector<float> y{3.5f};
    auto one = SeriesIndex::build(x, y, 0);
    EXPECT_EQ(one->valueSpan().lo, 3.5f);
    EXPECT_EQ(one->valueSpan().hi, 3.5f);
    EXPECT_TRUE(one->describes(x, y, 0));
    y[0] = 4.0f;   // the write detaches the series from the index's copy
    EXPECT_FALSE(one->describes(x, y, 0));
}

class PlotModelTest : public ::testing::Test {
protected:
    PlotModel m;
    void SetUp() override
    {
        m.setShape(2, 5);
        const QVector<double> x = times(5);
        m.setSubsetData(0, x, {1, 2, 3, 4, 5});
        m.setSubsetData(1, x, {10, 20, kNaN, 40, 50});
    }
};

TEST_F(PlotModelTest, ValuesRoundTripExactlyThroughPointsAndBlocks)
{
    // Exact doubles and singles back, subset-major blocks.
    const double odd = 46001.123456789012;
    m.setX(1, 2, odd);
    m.setY(1, 2, 0.1f);
    EXPECT_EQ(m.x(1, 2), odd);
    EXPECT_EQ(m.y(1, 2), 0.1f);
    const std::vector<double> xs = m.xBlock();
    ASSERT_EQ(xs.size(), 10u);
    EXPECT_EQ(xs[7], odd);
    const std::vector<float> ys = m.yBlock();
    EXPECT_EQ(ys[5], 10.0f);

    PlotModel copy;
    copy.setShape(2, 5);
    EXPECT_TRUE(copy.setXBlock(xs.data(), int(xs.size())));
    EXPECT_TRUE(copy.setYBlock(ys.data(), int(ys.size())));
    EXPECT_EQ(copy.xBlock(), xs);
    for (std::size_t i = 0; i < ys.size(); ++i)
        EXPECT_EQ(std::memcmp(&copy.yBlock()[i], &ys[i], sizeof(float)), 0) << i;   // NaN too

    // A block that does not fit is refused whole; one written from an offset lands there.
    EXPECT_FALSE(copy.setXBlock(xs.data(), 11));
    const double tail[] = {1.5, 2.5};
    EXPECT_TRUE(copy.setXBlock(tail, 2, 4));
    EXPECT_EQ(copy.x(0, 4), 1.5);
    EXPECT_EQ(copy.x(1, 0), 2.5);
    // Out of range reads give 0 and writes change nothing.
    copy.setY(5, 0, 9);
    EXPECT_EQ(copy.y(5, 0), 0.0f);
}

TEST_F(PlotModelTest, IndexFollowsWritesToTheReadings)
{
    EXPECT_EQ(m.index(0)->valueSpan().hi, 5.0f);
    m.setY(0, 3, 99);
    EXPECT_EQ(m.index(0)->valueSpan().hi, 99.0f);
    // Readings shared between subsets: a write to one leaves the other alone.
    const QVector<double> shared = times(5);
    m.setSubsetData(0, shared, {1, 1, 1, 1, 1});
    m.setSubsetData(1, shared, {2, 2, 2, 2, 2});
    m.setX(0, 0, 0);   // subset 0 loses its first reading
    EXPECT_EQ(m.index(0)->validBegin(), 1);
    EXPECT_EQ(m.index(1)->validBegin(), 0);
}

TEST_F(PlotModelTest, RangesByScaleModeZoomAndDrawnSubsets)
{
    m.setAxisCount(2);
    m.setSubsetAxis(1, 1);
    // Automatic: the drawn readings with a 5 % margin; the missing reading is left out.
    EXPECT_DOUBLE_EQ(m.yRange(0).min, 1 - 0.2);
    EXPECT_DOUBLE_EQ(m.yRange(0).max, 5 + 0.2);
    EXPECT_DOUBLE_EQ(m.yRange(1).min, 10 - 2);
    // Manual wins over automatic, a zoomed range over both.
    m.axis(1).scale = ScaleMode::Manual;
    m.axis(1).manualMin = -10;
    m.axis(1).manualMax = 110;
    EXPECT_EQ(m.yRange(1), (ValueRange{-10, 110}));
    ZoomWindow z;
    z.xMin = kDay0 + 3.0 / 1440;
    z.xMax = kDay0 + 1.0 / 1440;   // reversed on purpose
    z.y = {std::nullopt, ValueRange{30, 20}};
    z.firstAxis = z.lastAxis = 1;
    m.setZoomAcknowledged(true);
    m.zoomTo(z);
    EXPECT_TRUE(m.isZoomed());
    EXPECT_FALSE(m.zoomAcknowledged());
    EXPECT_EQ(m.xRange(), (ValueRange{kDay0 + 1.0 / 1440, kDay0 + 3.0 / 1440}));
    EXPECT_EQ(m.yRange(1), (ValueRange{20, 30}));
    EXPECT_DOUBLE_EQ(m.yRange(0).min, 0.8);   // not covered by the band: unchanged
    m.unzoom();
    EXPECT_EQ(m.yRange(1), (ValueRange{-10, 110}));
    EXPECT_EQ(m.xRange(), (ValueRange{kDay0, kDay0 + 4.0 / 1440}));

    // Only drawn subsets count; an empty list draws all.
    m.setDrawnSubsets({1});
    EXPECT_FALSE(m.isDrawn(0));
    EXPECT_EQ(m.automaticYRange(0), (ValueRange{0, 1}));
    m.setDrawnSubsets({});
    EXPECT_EQ(m.drawnSubsets(), (std::vector<int>{0, 1}));
}

TEST(PlotModel, EmptyAndSinglePointRanges)
{
    PlotModel m;
    EXPECT_EQ(m.xRange(), (ValueRange{0, 1}));
    EXPECT_EQ(m.yRange(0), (ValueRange{0, 1}));
    m.setShape(1, 1);
    m.setSubsetData(0, {kDay0}, {7.0f});
    // One reading: half a day each side, and a small span around its value.
    EXPECT_EQ(m.xRange(), (ValueRange{kDay0 - 0.5, kDay0 + 0.5}));
    EXPECT_LT(m.yRange(0).min, 7.0);
    EXPECT_GT(m.yRange(0).max, 7.0);
    m.reset();
    EXPECT_EQ(m.subsetCount(), 0);
    EXPECT_EQ(m.axisCount(), 1);
}

TEST(AnnotationText, PrefixRoundTripAndForeignTexts)
{
    const QString composed = AnnotationText::compose(46001.25, -3.5, QStringLiteral("Door opened"));
    EXPECT_TRUE(composed.startsWith(QLatin1Char('H')));
    const AnnotationText t = AnnotationText::parse(composed);
    ASSERT_TRUE(t.placeX && t.placeY);
    EXPECT_DOUBLE_EQ(*t.placeX, 46001.25);
    EXPECT_DOUBLE_EQ(*t.placeY, -3.5);
    EXPECT_EQ(t.body, QStringLiteral("Door opened"));
    // The X after "H" up to the next bar, the Y as the field before the last bar, whatever
    // stands between them.
    const AnnotationText other = AnnotationText::parse(QStringLiteral("xH46000.5|anything|12.25|Text"));
    EXPECT_DOUBLE_EQ(*other.placeX, 46000.5);
    EXPECT_DOUBLE_EQ(*other.placeY, 12.25);
    EXPECT_EQ(other.body, QStringLiteral("Text"));
    // No prefix: the text as it is; a field that is no number leaves that coordinate unset.
    EXPECT_EQ(AnnotationText::parse(QStringLiteral("Plain")).body, QStringLiteral("Plain"));
    EXPECT_FALSE(AnnotationText::parse(QStringLiteral("Plain")).placeX);
    EXPECT_FALSE(AnnotationText::parse(QStringLiteral("H1,5|2|x")).placeX);
}

TEST(PlotModel, DayValuesToDateTimes)
{
    EXPECT_EQ(dayValueToDateTime(0), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    EXPECT_EQ(dayValueToDateTime(45658.75), QDateTime(QDate(2025, 1, 1), QTime(18, 0)));
    EXPECT_EQ(dayValueToDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    EXPECT_FALSE(dayValueToDateTime(std::nan("")).isValid());
}

TEST(LinePen, LineTypesGrowInTheThicknessOrder)
{
    double previous = 0;
    for (int code : {0, 9, 5, 10, 6, 11}) {
        EXPECT_GT(linePenFor(code).width, previous) << code;
        EXPECT_EQ(linePenFor(code).style, Qt::SolidLine);
        previous = linePenFor(code).width;
    }
    EXPECT_EQ(linePenFor(1).style, Qt::DashLine);
    EXPECT_EQ(linePenFor(77).width, 1);
}

class PlotGeometryTest : public ::testing::Test {
protected:
    PlotModel m;
    void SetUp() override
    {
        m.setShape(2, 101);
        QVector<float> a(101), b(101);
        for (int i = 0; i <= 100; ++i) {
            a[i] = float(i);          // 0 .. 100 on axis 0
            b[i] = float(1000 - i);   // 1000 .. 900 on axis 1
        }
        const QVector<double> x = times(101, 0.01);
        m.setSubsetData(0, x, a);
        m.setSubsetData(1, x, b);
        m.setAxisCount(2);
        m.setSubsetAxis(1, 1);
        for (int k = 0; k < 2; ++k) {
            m.axis(k).scale = ScaleMode::Manual;
            m.axis(k).manualMin = k == 0 ? 0 : 900;
            m.axis(k).manualMax = k == 0 ? 100 : 1000;
        }
    }
    PlotGeometry layout() const { return layoutPlot(m, QRectF(0, 0, 800, 600)); }
};

TEST_F(PlotGeometryTest, PixelsAndValuesMapBothWays)
{
    for (AxisLayout layoutKind : {AxisLayout::Overlaid, AxisLayout::Stacked}) {
        m.setAxisLayout(layoutKind);
        const PlotGeometry g = layout();
        ASSERT_GT(g.plot.width(), 400);
        // Ends of the ranges sit on the plot's edges.
        EXPECT_DOUBLE_EQ(g.xToPixel(kDay0), g.plot.left());
        EXPECT_DOUBLE_EQ(g.xToPixel(kDay0 + 1), g.plot.right());
        EXPECT_DOUBLE_EQ(g.yToPixel(0, 0), g.axes[0].band.bottom());
        EXPECT_DOUBLE_EQ(g.yToPixel(1, 1000), g.axes[1].band.top());
        for (double px : {g.plot.left() + 13.0, g.plot.center().x()})
            EXPECT_NEAR(g.xToPixel(g.pixelToX(px)), px, 1e-6);
        for (int a = 0; a < 2; ++a) {
            const double py = g.axes[std::size_t(a)].band.center().y();
            EXPECT_NEAR(g.yToPixel(a, g.pixelToY(a, py)), py, 1e-6);
        }
        // Ticks lie on their values and inside the band.
        for (const Tick& t : g.axes[1].ticks) {
            EXPECT_NEAR(t.pos, g.yToPixel(1, t.value), 1e-9);
            EXPECT_GE(t.value, 900);
            EXPECT_LE(t.value, 1000);
        }
    }
    // Stacked: the axes share the height out, first on top; overlaid: both span it.
    m.setAxisLayout(AxisLayout::Stacked);
    PlotGeometry g = layout();
    EXPECT_LT(g.axes[0].band.bottom(), g.axes[1].band.top());
    EXPECT_EQ(g.axisAt(g.axes[1].band.center()), 1);
    m.setAxisLayout(AxisLayout::Overlaid);
    m.axis(1).side = AxisSide::Right;
    g = layout();
    EXPECT_EQ(g.axes[0].band, g.axes[1].band);
    EXPECT_LT(g.axes[0].labels.right(), g.plot.left() + 1);
    EXPECT_GT(g.axes[1].labels.left(), g.plot.right() - 1);
}

// An axis that holds no drawn trace (a channel hidden, or a scale no shown channel uses) takes
// no pane and no labels: the other axes share the plot.
TEST_F(PlotGeometryTest, AnAxisWithoutADrawnTraceTakesNoPane)
{
    m.setAxisCount(3);
    m.setSubsetAxis(1, 2);
    m.setAxisLayout(AxisLayout::Stacked);
    PlotGeometry g = layout();
    EXPECT_TRUE(g.axes[0].shown);
    EXPECT_FALSE(g.axes[1].shown);
    EXPECT_TRUE(g.axes[2].shown);
    EXPECT_DOUBLE_EQ(g.axes[1].band.height(), 0);
    EXPECT_NEAR(g.axes[0].band.top(), g.plot.top(), 1);
    EXPECT_LT(g.axes[0].band.bottom(), g.axes[2].band.top());
    EXPECT_NEAR(g.axes[2].band.bottom(), g.plot.bottom(), 1);
    EXPECT_NEAR(g.axes[0].band.height(), g.axes[2].band.height(), 1);
    EXPECT_EQ(g.axisAt(g.axes[2].band.center()), 2);

    // Only one trace drawn: its axis has the whole plot.
    m.setDrawnSubsets({1});
    g = layout();
    EXPECT_FALSE(g.axes[0].shown);
    EXPECT_EQ(g.axes[2].band, g.plot);
    EXPECT_DOUBLE_EQ(g.axes[0].labels.width(), 0);
}

// An axis asked for six decimals labels its whole-step ticks "50", not "50.000000"; a step
// finer than the axis's decimals still stops at them.
TEST_F(PlotGeometryTest, TickLabelsShowNoMoreDecimalsThanTheStepHas)
{
    m.axis(0).decimals = 6;
    PlotGeometry g = layout();
    EXPECT_EQ(g.axes[0].decimals, 0);
    m.axis(0).decimals = 1;
    m.axis(0).manualMin = 0;
    m.axis(0).manualMax = 0.05;
    g = layout();
    EXPECT_EQ(g.axes[0].decimals, 1);
}

// Nine stacked panes: each is short, yet each has more than one label (a percentage from 45
// to 95 once had "50" alone), three once there is room for them without touching; counts of
// 1000 read "1000" as every other number does, whatever the locale's thousands separator.
TEST(PlotGeometry, ShortPanesGetSeveralLabelsWithoutThousandsSeparators)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const std::pair<double, double> ranges[] = {{45, 95}, {0, 1000}, {-10, 110}, {18.2, 21.6}, {0, 1},
                                                {3.9, 20.1}, {990, 1010}, {0.0012, 0.0019}, {-40, 85}};
    PlotModel m;
    m.setShape(9, 11);
    m.setAxisCount(9);
    for (int k = 0; k < 9; ++k) {
        m.setSubsetData(k, times(11), QVector<float>(11, float(ranges[k].first)));
        m.setSubsetAxis(k, k);
        m.axis(k).scale = ScaleMode::Manual;
        m.axis(k).manualMin = ranges[k].first;
        m.axis(k).manualMax = ranges[k].second;
        m.axis(k).decimals = 6;
    }
    m.setAxisLayout(AxisLayout::Stacked);
    for (const double height : {600.0, 900.0}) {
        const PlotGeometry g = layoutPlot(m, QRectF(0, 0, 1000, height));
        for (int k = 0; k < 9; ++k) {
            const AxisGeometry& a = g.axes[std::size_t(k)];
            EXPECT_GE(a.ticks.size(), height > 800 ? 3u : 2u) << ranges[k].first << ".." << ranges[k].second << " at " << height;
            for (std::size_t i = 1; i < a.ticks.size(); ++i)
                EXPECT_GT(a.ticks[i - 1].pos - a.ticks[i].pos, 12) << "labels overlap on axis " << k;
            for (const Tick& t : a.ticks)
                EXPECT_FALSE(yLabelFor(t.value, a.decimals).contains(QLatin1Char(','))) << t.value;
        }
    }
    EXPECT_EQ(yLabelFor(1000, 0), QStringLiteral("1000"));
    kalvix::test::restoreProgramLocale();
}

// What a plot writes beside its axes keeps clear of everything else written there and of the
// axis lines: the label at the foot of one stacked pane and the one at the head of the next
// ("0" over "6"), the titles of the overlaid axes side by side, the lowest value label and
// the dates below it; on a screen-sized plot, a small one and a page at printer resolution.
TEST(PlotGeometry, LabelsAndTitlesKeepClearOfEachOtherAndOfTheAxisLines)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));   // decimal commas
    struct Axis {
        double min, max;
        const char* title;
        AxisSide side;
    };
    const struct {
        const char* what;
        AxisLayout layout;
        std::vector<Axis> axes;
    } cases[] = {
        {"three stacked panes ending on labelled ticks", AxisLayout::Stacked,
         {{0, 6, "Temperatur (°C)", AxisSide::Left}, {0, 6, "Spannung (V)", AxisSide::Left},
          {0, 100, "Feuchte (%rF)", AxisSide::Left}}},
        {"nine stacked panes", AxisLayout::Stacked,
         {{0, 6, "A", AxisSide::Left}, {-10, 30, "B", AxisSide::Left}, {0, 100, "C", AxisSide::Left},
          {0, 2.5, "D", AxisSide::Left}, {0, 1000, "E", AxisSide::Left}, {-40, 85, "F", AxisSide::Left},
          {0, 6, "G", AxisSide::Left}, {0, 6, "H", AxisSide::Left}, {0, 20, "I", AxisSide::Left}}},
        {"four overlaid axes, two on each side", AxisLayout::Overlaid,
         {{10, 18, "Temperatur (°C)", AxisSide::Left}, {0, 100, "Feuchte (%rF)", AxisSide::Right},
          {2, 6, "Absolute Feuchte (g/m³)", AxisSide::Left}, {30, 38, "Widerstand (Ohm)", AxisSide::Right}}},
        {"three overlaid axes on the left", AxisLayout::Overlaid,
         {{10, 18, "Temperatur (°C)", AxisSide::Left}, {0, 100, "Feuchte (%rF)", AxisSide::Left},
          {2, 6, "Absolute Feuchte (g/m³)", AxisSide::Left}}},
    };
    const struct {
        QRectF rect;
        double scale;
    } targets[] = {{{0, 0, 800, 600}, 1}, {{0, 0, 480, 360}, 1}, {{200, 200, 1600, 1600}, 254 / 96.0}};
    for (const auto& c : cases) {
        PlotModel m;
        const int n = int(c.axes.size());
        m.setShape(n, 25);
        m.setAxisCount(n);
        m.setAxisLayout(c.layout);
        m.xTitle = QStringLiteral("Zeit");
        for (int k = 0; k < n; ++k) {
            const Axis& a = c.axes[std::size_t(k)];
            m.setSubsetData(k, times(25, 1.0 / 24), QVector<float>(25, float(a.min)));
            m.setSubsetAxis(k, k);
            m.axis(k).scale = ScaleMode::Manual;
            m.axis(k).manualMin = a.min;
            m.axis(k).manualMax = a.max;
            m.axis(k).title = QString::fromUtf8(a.title);
            m.axis(k).side = a.side;
        }
        for (const auto& target : targets) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(target.rect.width()));
            const PlotGeometry g = layoutPlot(m, target.rect, target.scale);
            std::vector<std::pair<std::string, QRectF>> texts;
            std::vector<QRectF> lines;
            for (int k = 0; k < n; ++k) {
                const AxisGeometry& a = g.axes[std::size_t(k)];
                ASSERT_TRUE(a.shown);
                for (const Tick& t : a.ticks)
                    if (!t.label.isEmpty())
                        texts.emplace_back("axis " + std::to_string(k) + " label " + std::to_string(t.value), t.label);
                ASSERT_FALSE(a.title.isEmpty());
                texts.emplace_back("axis " + std::to_string(k) + " title", a.title);
                const bool right = c.layout == AxisLayout::Overlaid && c.axes[std::size_t(k)].side == AxisSide::Right;
                lines.emplace_back((right ? a.labels.left() : a.labels.right()) - 0.5, a.band.top(), 1.0, a.band.height());
            }
            for (const Tick& t : g.xTicks)
                if (!t.label.isEmpty())
                    texts.emplace_back("date " + std::to_string(t.value), t.label);
            lines.emplace_back(g.plot.left(), g.plot.bottom() - 0.5, g.plot.width(), 1.0);
            for (std::size_t i = 0; i < texts.size(); ++i) {
                for (std::size_t j = i + 1; j < texts.size(); ++j)
                    EXPECT_FALSE(texts[i].second.intersects(texts[j].second)) << texts[i].first << " and " << texts[j].first;
                for (const QRectF& line : lines)
                    EXPECT_FALSE(texts[i].second.intersects(line)) << texts[i].first << " on an axis line";
            }
        }
    }
    kalvix::test::restoreProgramLocale();
}

TEST_F(PlotGeometryTest, RubberBandZoomsThePaneItBeganInAndTheTimeOfAll)
{
    m.setAxisLayout(AxisLayout::Stacked);
    PlotGeometry g = layout();
    // A band inside the lower pane zooms that pane's values; the upper pane follows the time only.
    const QRectF lower = g.axes[1].band;
    const QRectF band(g.xToPixel(kDay0 + 0.25), g.yToPixel(1, 980), g.xToPixel(kDay0 + 0.5) - g.xToPixel(kDay0 + 0.25),
                      g.yToPixel(1, 940) - g.yToPixel(1, 980));
    ASSERT_TRUE(lower.contains(band));
    auto z = zoomWindowFor(m, g, band);
    ASSERT_TRUE(z);
    EXPECT_NEAR(z->xMin, kDay0 + 0.25, 1e-9);
    EXPECT_NEAR(z->xMax, kDay0 + 0.5, 1e-9);
    EXPECT_EQ(z->firstAxis, 0);
    EXPECT_EQ(z->lastAxis, 1);
    EXPECT_FALSE(z->y[0]);
    EXPECT_NEAR(z->y[1]->min, 940, 1e-6);
    EXPECT_NEAR(z->y[1]->max, 980, 1e-6);
    const ValueRange upperBefore = m.yRange(0);
    m.zoomTo(*z);
    EXPECT_EQ(m.yRange(0).min, upperBefore.min);
    EXPECT_EQ(m.yRange(0).max, upperBefore.max);
    m.unzoom();

    // A drag begun in the upper pane that runs on into the lower one: only the upper pane's
    // values zoom, whichever way the band was drawn; the lower pane keeps its range.
    const QRectF across(g.plot.left() + 10, g.axes[0].band.center().y(), g.plot.width() / 2,
                        g.axes[1].band.top() + 5 - g.axes[0].band.center().y());
    for (const QRectF& drawn : {across, QRectF(across.bottomRight(), across.topLeft())}) {
        z = zoomWindowFor(m, g, drawn);
        ASSERT_TRUE(z);
        const bool downwards = drawn == across;
        EXPECT_EQ(bool(z->y[0]), downwards);
        EXPECT_EQ(bool(z->y[1]), !downwards);
    }
    z = zoomWindowFor(m, g, across);
    EXPECT_NEAR(z->y[0]->max, g.pixelToY(0, across.top()), 1e-6);
    EXPECT_NEAR(z->y[0]->min, g.pixelToY(0, g.axes[0].band.bottom()), 1e-6);
    // A click (tiny band) is no zoom.
    EXPECT_FALSE(zoomWindowFor(m, g, QRectF(g.plot.center(), QSizeF(2, 2))));

    // Overlaid: every axis takes the band.
    m.setAxisLayout(AxisLayout::Overlaid);
    g = layout();
    z = zoomWindowFor(m, g, QRectF(g.plot.left(), g.plot.top(), g.plot.width() / 2, g.plot.height() / 2));
    ASSERT_TRUE(z);
    EXPECT_EQ(z->lastAxis, 1);
    EXPECT_NEAR(z->y[0]->min, 50, 1e-6);
    EXPECT_NEAR(z->y[1]->max, 1000, 1e-6);
    m.zoomTo(*z);
    g = layout();
    EXPECT_NEAR(g.x.max, kDay0 + 0.5, 1e-9);

    // Panning by half the width to the left shows the later half.
    const ZoomWindow panned = pannedWindow(m, g, QPointF(-g.plot.width() / 2, 0));
    EXPECT_NEAR(panned.xMin, kDay0 + 0.25, 1e-9);
    EXPECT_NEAR(panned.y[0]->min, 50, 1e-6);
}

TEST_F(PlotGeometryTest, HitTestingFindsNearestReadingsLinesAndComments)
{
    const PlotGeometry g = layout();
    // On reading 40 of subset 0, slightly off.
    const QPointF at(g.xToPixel(m.x(0, 40)) + 1, g.yToPixel(0, 40) - 1);
    auto hit = nearestReading(m, g, at, 6);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->subset, 0);
    EXPECT_EQ(hit->point, 40);
    EXPECT_EQ(hit->y, 40.0f);
    // Far from every trace: nothing.
    EXPECT_FALSE(nearestReading(m, g, QPointF(g.xToPixel(m.x(0, 40)), g.yToPixel(0, 90)), 6));
    // A missing reading is never hit.
    m.setY(0, 40, kNaN);
    hit = nearestReading(m, g, at, 3);
    EXPECT_FALSE(hit && hit->point == 40 && hit->subset == 0);

    m.verticalLine(1).shown = true;
    m.verticalLine(1).x = kDay0 + 0.7;
    EXPECT_EQ(verticalLineAt(m, g, QPointF(g.xToPixel(kDay0 + 0.7) + 2, g.plot.center().y()), 4), 1);
    EXPECT_EQ(verticalLineAt(m, g, QPointF(g.xToPixel(kDay0 + 0.7) + 9, g.plot.center().y()), 4), -1);

    m.annotation(3) = Annotation{AnnotationKind::Pointer, kDay0 + 0.5, 50, QStringLiteral("Check"), 0, Qt::red};
    const PlotGeometry g2 = layout();
    ASSERT_EQ(g2.annotationBoxes.size(), 1u);
    EXPECT_EQ(annotationAt(m, g2, g2.annotationBoxes[0].second.center()), 3);
    EXPECT_EQ(annotationAt(m, g2, QPointF(g2.xToPixel(kDay0 + 0.5), g2.yToPixel(0, 50))), 3);   // its pointer
    EXPECT_EQ(annotationAt(m, g2, QPointF(g2.plot.left() + 2, g2.plot.bottom() - 2)), -1);
    // A dragged text sits at its place; a bar in the text is only text.
    m.annotation(3).text = QStringLiteral("H1|2|Check");
    m.annotation(3).textX = kDay0 + 0.1;
    m.annotation(3).textY = 90;
    const PlotGeometry g3 = layout();
    EXPECT_NEAR(g3.annotationBoxes[0].second.left(), g3.xToPixel(kDay0 + 0.1), 1e-9);
    EXPECT_NEAR(g3.annotationBoxes[0].second.top(), g3.yToPixel(0, 90), 1e-9);
}

// A comment at the last readings, or dragged near an edge, keeps its whole text on the plot,
// whatever size the plot is drawn at (the window, the report's picture).
TEST_F(PlotGeometryTest, CommentTextsStayOnThePlot)
{
    const QString text = QStringLiteral("Door opened for the delivery");
    struct Case {
        double x, y;
        std::optional<double> textX, textY;
    } cases[] = {
        {kDay0 + 1, 98, {}, {}},                   // the last reading, near the top
        {kDay0 + 0.99, 2, {}, {}},
        {kDay0 + 0.5, 50, kDay0 + 0.98, 99.0},     // dragged to the right edge
        {kDay0 + 0.5, 50, kDay0 - 0.2, -5.0},      // dragged off to the lower left
    };
    for (const Case& c : cases) {
        m.annotation(0) = Annotation{AnnotationKind::Pointer, c.x, c.y, text, 0, Qt::red, c.textX, c.textY};
        for (const QSizeF size : {QSizeF(800, 600), QSizeF(400, 300)}) {
            const PlotGeometry g = layoutPlot(m, QRectF(QPointF(0, 0), size));
            ASSERT_EQ(g.annotationBoxes.size(), 1u);
            const QRectF box = g.annotationBoxes[0].second;
            EXPECT_TRUE(g.plot.adjusted(-0.5, -0.5, 0.5, 0.5).contains(box)) << c.x << " " << size.width();
        }
    }
    // Left of its reading when there is no room to the right.
    m.annotation(0) = Annotation{AnnotationKind::Pointer, kDay0 + 1, 50, text, 0, Qt::red};
    const PlotGeometry g = layout();
    EXPECT_LT(g.annotationBoxes[0].second.right(), g.xToPixel(kDay0 + 1));
}
