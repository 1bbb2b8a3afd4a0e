/*
 * Checks a min/max index over a log's segments against a slow reference, then checks drawn traces
 * by looking at pixels. Random logs with gaps and mixed alarm flags go through both the index and
 * the reference, and the two ranges are compared pen by pen. The drawing tests alter a long flat
 * log, load the view and only then render it. The pixels they probe come from timeToX and
 * valueToY, shifted by the plot rectangle that rendering fills in.
 */
#include "reportgraph/report_graph_renderer.h"
#include "reportgraph/trace_minmax_index.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <random>

using namespace kalvix;
using namespace kalvix::reportgraph;

namespace {

// The range of segments [a, b) worked out reading by reading.
TraceMinMaxIndex::Range bruteForce(const QVector<Tag_Reading>& r, int a, int b)
{
    TraceMinMaxIndex::Range acc;
    // Segment j joins readings j and j + 1, so n readings give n - 1 segments; the second
    // condition stops a b past the end from reading beyond the log.
    for (int j = a; j < b && j + 1 < r.size(); ++j) {
        // One missing reading drops both segments that touch it.
        if (r[j].Value == kInvalidReadingValue || r[j + 1].Value == kInvalidReadingValue)
            continue;
        // The first reading of a segment picks its pen; the flags of the second count only for the
        // segment that starts there.
        const int pen = (r[j].Alarm_Bits & 0x0A) ? 1 : 0;
        acc.lo[pen] = std::min({acc.lo[pen], r[j].Value, r[j + 1].Value});
        acc.hi[pen] = std::max({acc.hi[pen], r[j].Value, r[j + 1].Value});
    }
    return acc;
}

QVector<Tag_Reading> randomLog(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> value(-40000, 85000);
    std::uniform_int_distribution<int> pick(0, 99);
    QVector<Tag_Reading> r;
    for (int i = 0; i < n; ++i) {
        // One draw decides both gap and flags: 0-2 is missing, 80-84 above setpoint, 85-89 low
        // alarm, 90-99 high alarm. A missing reading therefore never carries a flag.
        const int p = pick(rng);
        const qint32 v = p < 3 ? kInvalidReadingValue : value(rng);
        const quint16 bits = p >= 90 ? kHighAlarm : (p >= 85 ? kLowAlarm : (p >= 80 ? kAboveHighSetpoint : 0));
        r.push_back({v, bits, 46000.0 + i / 1440.0});
    }
    return r;
}

void expectSame(const TraceMinMaxIndex::Range& got, const TraceMinMaxIndex::Range& want)
{
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(got.empty(k), want.empty(k)) << "pen " << k;
        // The bounds of an empty pen are not compared, so the index may leave any values there.
        if (!want.empty(k)) {
            EXPECT_EQ(got.lo[k], want.lo[k]) << "pen " << k;
            EXPECT_EQ(got.hi[k], want.hi[k]) << "pen " << k;
        }
    }
}

} // namespace

TEST(TraceMinMaxIndex, QueriesMatchTheReadings)
{
    // 70001 readings make 70000 segments, enough for the case ending at 65537 to cross 65536.
    const QVector<Tag_Reading> r = randomLog(70001, 7);
    const auto index = TraceMinMaxIndex::build(r, kInvalidReadingValue);
    const int segments = int(r.size()) - 1;
    struct Case { int a, b; };
    // Block edges of every level, single segments, empty ranges and the whole log.
    const Case cases[] = {{0, 0},      {0, 1},       {0, 16},      {15, 17},     {16, 32},   {1, 255},
                          {255, 257},  {0, 4096},    {4095, 4097}, {17, 65537},  {3, 69999}, {0, segments},
                          {segments - 1, segments},  {100, 99},    {-5, 20},     {69990, 80000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "[" << c.a << ", " << c.b << ")");
        // Only the reference gets clamped bounds. The index must clip by itself: -5 to 20 has to
        // answer as 0 to 20, and 100 to 99 as empty.
        expectSame(index->query(c.a, c.b), bruteForce(r, std::max(0, c.a), std::min(c.b, segments)));
    }
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> at(0, segments);
    for (int k = 0; k < 300; ++k) {
        int a = at(rng), b = at(rng);
        if (a > b)
            std::swap(a, b);
        SCOPED_TRACE(testing::Message() << "[" << a << ", " << b << ")");
        expectSame(index->query(a, b), bruteForce(r, a, b));
    }
}

TEST(TraceMinMaxIndex, MissingReadingsAndPens)
{
    // 0 and 1 joined normally, 1-2 and 2-3 not at all (2 missing), 3-4 in alarm (3 carries the
    // high-alarm flag), 4-5 normal again (the "above setpoint" flag alone is no alarm).
    const QVector<Tag_Reading> r = {{1000, 0, 1},    {2000, 0, 2},          {kInvalidReadingValue, 0, 3},
                                    {5000, kHighAlarm, 4}, {9000, kAboveHighSetpoint, 5}, {7000, 0, 6}};
    const auto index = TraceMinMaxIndex::build(r, kInvalidReadingValue);
    // Pen 0 gets segments 0 and 4, pen 1 only segment 3. The 9000 reading ends segment 3 and
    // starts segment 4, so it is the maximum of both pens.
    const TraceMinMaxIndex::Range all = index->query(0, 5);
    EXPECT_EQ(all.lo[0], 1000);
    EXPECT_EQ(all.hi[0], 9000);
    EXPECT_EQ(all.lo[1], 5000);
    EXPECT_EQ(all.hi[1], 9000);
    EXPECT_TRUE(index->query(1, 3).empty(0));
    EXPECT_TRUE(index->query(1, 3).empty(1));
}

TEST(TraceMinMaxIndex, FollowsChangedReadings)
{
    QVector<Tag_Reading> r = randomLog(5000, 3);
    GraphData data;
    data.readings = &r;
    const TraceMinMaxIndex* first = traceIndexFor(data);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(traceIndexFor(data), first);   // kept while nothing changes
    // 99000 lies above the 85000 ceiling of randomLog, so an index built before the write can't
    // return it. Its pen depends on random flags, hence the maximum over both pens below.
    r[2500].Value = 99000;                    // the owner writes: the index no longer applies
    const TraceMinMaxIndex::Range whole = traceIndexFor(data)->query(0, 4999);
    EXPECT_EQ(std::max(whole.hi[0], whole.hi[1]), 99000);
}

namespace {

// data points at setup and readings in the same object, so a copied LongLog would still refer to
// the original's members.
struct LongLog {
    TagSetup setup;
    QVector<Tag_Reading> readings;
    GraphData data;
    Report_Graph_View view;

    explicit LongLog(int n)
    {
        setup.logger_type = 3;
        // Times are in days, so this is one reading a minute.
        setup.Sample_Rate = 60 / 86400.0;
        setup.Start_DateTime = 46174.0;
        for (int i = 0; i < n; ++i)
            readings.push_back({20000, 0, setup.Start_DateTime + (i + 1) * setup.Sample_Rate});
        data.setup = &setup;
        data.readings = &readings;
        data.settings.Trace_Color = 0;
        // The statistics are off because the pixel tests take dark pixels for the trace.
        data.settings.Show_Max = data.settings.Show_Min = data.settings.Show_Range = false;
        data.settings.Show_Mean = data.settings.Show_MKT = data.settings.Show_AE = false;
    }
    // Call after the readings are altered and before render(); the log must not be empty, as the
    // end time comes from its last reading.
    void load()
    {
        setup.End_DateTime = readings.last().Reading_Time;
        QString error;
        ASSERT_TRUE(loadView(view, setup, data, &error)) << error.toStdString();
        view.Graph_Loaded = false;   // trace only
    }
    QImage render(QRect* plot) const { return renderGraphImage(view, data, {}, QSize(900, 600), plot); }
};

// dark and red can't both hold: red needs a red channel above 200, dark one below 80. Blended
// shades between count as neither.
bool dark(QRgb c) { return qRed(c) < 80 && qGreen(c) < 80 && qBlue(c) < 80; }
bool red(QRgb c) { return qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80; }

} // namespace

TEST(DecimatedTrace, SingleSpikeAndGapStayVisible)
{
    // 400000 readings over 900 columns: one reading at 40 C must still reach its row, and an
    // hour-long run of missing readings must leave its columns empty.
    LongLog log(400000);
    // At least 444 readings share a column, so drawing one reading per column would probably lose
    // this one.
    log.readings[123457].Value = 40000;
    // The dip tests the column minimum as the spike tests the maximum.
    log.readings[10000].Value = 0;
    for (int i = 300000; i < 310000; ++i)
        log.readings[i].Value = kInvalidReadingValue;
    log.load();
    QRect plot;
    const QImage img = log.render(&plot);
    const int spikeX = plot.left() + timeToX(log.view, log.readings[123457].Reading_Time, plot.width());
    const int spikeY = plot.top() + valueToY(log.view, 40000, plot.height());
    // One pixel of slack each way allows for rounding of the position.
    bool spikeShown = false;
    for (int x = spikeX - 1; x <= spikeX + 1; ++x)
        for (int y = spikeY - 1; y <= spikeY + 1; ++y)
            spikeShown = spikeShown || dark(img.pixel(x, y));
    EXPECT_TRUE(spikeShown);
    const int dipX = plot.left() + timeToX(log.view, log.readings[10000].Reading_Time, plot.width());
    const int dipY = plot.top() + valueToY(log.view, 0, plot.height());
    bool dipShown = false;
    for (int x = dipX - 1; x <= dipX + 1; ++x)
        for (int y = dipY - 1; y <= dipY + 1; ++y)
            dipShown = dipShown || dark(img.pixel(x, y));
    EXPECT_TRUE(dipShown);

    const int gapFrom = plot.left() + timeToX(log.view, log.readings[300000].Reading_Time, plot.width());
    const int gapTo = plot.left() + timeToX(log.view, log.readings[309999].Reading_Time, plot.width());
    // Without this a narrow gap would leave the loop below nothing to scan, and the zero count
    // would pass unearned. A width of 11 still leaves 8 columns after trimming.
    ASSERT_GT(gapTo - gapFrom, 10);
    int inGap = 0;
    // Two columns at each side are skipped because edge columns can also hold valid readings.
    for (int x = gapFrom + 2; x <= gapTo - 2; ++x)
        for (int y = plot.top(); y <= plot.bottom() - 3; ++y)
            inGap += dark(img.pixel(x, y));
    EXPECT_EQ(inGap, 0);
}

TEST(DecimatedTrace, AlarmStretchDrawnInRed)
{
    LongLog log(200000);
    for (int i = 100000; i < 120000; ++i) {
        // Values cycle through 35000, 36000 and 37000, so each column of the stretch spans a
        // range.
        log.readings[i].Value = 35000 + (i % 3) * 1000;
        log.readings[i].Alarm_Bits = kHighAlarm;
    }
    log.load();
    QRect plot;
    const QImage img = log.render(&plot);
    // Reading 110000 is the middle of the stretch, well away from the normal trace at either end.
    const int x = plot.left() + timeToX(log.view, log.readings[110000].Reading_Time, plot.width());
    int redInColumn = 0, darkInColumn = 0;
    for (int y = plot.top(); y <= plot.bottom() - 3; ++y) {
        redInColumn += red(img.pixel(x, y));
        darkInColumn += dark(img.pixel(x, y));
    }
    EXPECT_GT(redInColumn, 0);
    // Red alone isn't enough: the normal pen must draw nothing in this column.
    EXPECT_EQ(darkInColumn, 0);
    // Outside the stretch the trace is the normal colour.
    const int x2 = plot.left() + timeToX(log.view, log.readings[50000].Reading_Time, plot.width());
    const int y2 = plot.top() + valueToY(log.view, 20000, plot.height());
    bool normal = false;
    for (int y = y2 - 1; y <= y2 + 1; ++y)
        normal = normal || dark(img.pixel(x2, y));
    EXPECT_TRUE(normal);
}
