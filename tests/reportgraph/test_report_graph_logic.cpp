/*
 * Checks the report graph without a window on the screen. A Download builds a logger record with
 * its readings, loadView turns them into a Report_Graph_View, and the functions under test read or
 * change that view: axis divisions and ticks, statistics, zoom, snapped points, legend and cursor
 * texts. Stored values and the value window are whole thousandths of a unit before the store
 * multiplier, and times are in days. Several tests write the view's fields by hand after loading,
 * and then have to keep the start, end and span in step themselves.
 */
#include "reportgraph/report_graph_renderer.h"
#include "reportgraph/report_graph_view.h"
#include "shell/qt_translations.h"
#include "shell/strings.h"
#include "support/program_locale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

using namespace kalvix;
using namespace kalvix::reportgraph;

namespace {

// A download of n readings every `minutes` minutes starting one period after 1 Jun 2026 00:00.
struct Download {
    // The order here serves the constructor, which stores the addresses of setup and readings in
    // data. A copy of a Download would still point into the original, so tests keep it in place
    // and pass it by reference.
    TagSetup setup;
    QVector<Tag_Reading> readings;
    GraphData data;
    Report_Graph_View view;

    // Values are stored readings in thousandths, so 20000 is 20.000. At least one value is needed
    // because the constructor reads the last one.
    explicit Download(QVector<qint32> values, int minutes = 10, int type = 3)
    {
        setup.logger_type = type;
        setup.Sample_Rate = minutes / 1440.0;
        setup.Start_DateTime = 46174.0;   // 1 Jun 2026
        // Reading 0 lies one period after the start, so with the default 10 minutes it is at 00:10
        // and the first two readings span 10 minutes.
        for (int i = 0; i < values.size(); ++i)
            readings.push_back({values[i], 0, setup.Start_DateTime + (i + 1) * setup.Sample_Rate});
        setup.End_DateTime = readings.last().Reading_Time;
        setup.Temperature_log_Size = int(values.size());
        data.setup = &setup;
        data.readings = &readings;
        data.settings.Unit_Text = QStringLiteral("°C");
    }
    // Drops the error text; tests that check the wording call loadView directly.
    bool load()
    {
        QString error;
        return loadView(view, setup, data, &error);
    }
};

// The statistics of a download once loaded; nothing where it does not load or has none.
std::optional<GraphStats> loadedStats(Download& d)
{
    // Merges a refused load and invalid statistics into one empty result, so a caller needs a
    // single check before it uses the value.
    if (!d.load())
        return std::nullopt;
    const GraphStats st = computeGraphStats(d.view, d.data);
    return st.valid ? std::optional<GraphStats>(st) : std::nullopt;
}

void expectExtremesAndRange(const GraphStats& st, const char* highest, const char* lowest, const char* range)
{
    EXPECT_EQ(st.highestText, QString::fromUtf8(highest));
    EXPECT_EQ(st.lowestText, QString::fromUtf8(lowest));
    EXPECT_EQ(st.rangeText, QString::fromUtf8(range));
}

// Mean kinetic temperature by the usual formula: average exp(-E / RT) over the readings in kelvin,
// then solve for the T that gives this average. The constant 0.0083144 is the gas constant in kJ
// per mole and kelvin. Written separately here so that the graph's own figure is compared with a
// second calculation.
double independentMkt(const std::vector<double>& celsius, double ae)
{
    double sum = 0;
    for (double c : celsius)
        sum += std::exp(-(ae / 0.0083144) / (c + 273.15));
    return (ae / 0.0083144) / -std::log(sum / celsius.size()) - 273.15;
}

} // namespace

TEST(ReportGraphDivisions, ValueTableByDisplayedSpan)
{
    struct Case { qint32 span; float scale; qint32 label; double grid; };
    // The table is entered with the displayed span, span x scale. For 100000 at 0.01 that is 1000,
    // the same row as the first case, and the steps 250 and 50 are divided by 0.01 again to give
    // 25000 and 5000. In the last case 50 / 100 would be a grid step of 0.5, which is raised to 1,
    // and the label step 2.5 is cut to 2.
    const Case cases[] = {
        {1000, 1, 250, 50},          // exactly 1 unit
        {1001, 1, 300, 100},         // slightly more
        {10000, 1, 1000, 250},       // 10 degrees
        {40000, 1, 3000, 1500},      // grid 1500 up to 40 ...
        {45000, 1, 4000, 1000},      // ... then 1000 up to 50
        {100000, 0.01f, 25000, 5000},  // 1 mA with store multiplier 0.01
        {7000000, 1, 2500000, 500000}, // above the table
        {10, 100, 2, 1},             // the grid floor
    };
    Download d({0, 0, 0});
    for (const Case& c : cases) {
        d.data.settings.Value_Scale = c.scale;
        const YDivisions y = yDivisionsFor(c.span, d.data);
        EXPECT_EQ(y.labelStep, c.label) << c.span;
        EXPECT_DOUBLE_EQ(y.gridStep, c.grid) << c.span;
    }
}

TEST(ReportGraphDivisions, ValueCaptions)
{
    Download temp({0, 0});
    // A span of 10000 gives a label step of 1000 and a grid step of 250, which the captions show
    // as 1.00 and 0.25 degrees.
    const YDivisions t = yDivisionsFor(10000, temp.data);
    EXPECT_EQ(t.largeCaption, QStringLiteral("1.00°C"));
    EXPECT_EQ(t.smallCaption, QStringLiteral("0.25°C"));

    Download current({0, 0}, 10, 9);
    current.data.settings.Value_Scale = 0.01f;
    current.data.settings.Electrical_Units_View = true;
    // The captions carry the multiplier: the label step 25000 x 0.01 is 250 thousandths, so 0.250
    // mA.
    const YDivisions c = yDivisionsFor(100000, current.data);
    EXPECT_EQ(c.largeCaption, QStringLiteral("0.250 mA"));
    EXPECT_EQ(c.smallCaption, QStringLiteral("0.050 mA"));
}

TEST(ReportGraphDivisions, TimeTableBySpan)
{
    struct Case { double seconds; qint32 grid, label; const char* large; const char* small; };
    // The upper limit of a row belongs to it: 86400 seconds still use the one-hour grid, and one
    // second more moves on to two hours. In the last case 1209600 seconds are 14 days, shown as 2
    // Weeks, and 7257600 are 84 days, shown as 12 Weeks.
    const Case cases[] = {
        {6, 1, 2, "2 Secs", "1 Sec"},
        {6.5, 1, 3, "3 Secs", "1 Sec"},
        {86400, 3600, 14400, "4 Hours", "1 Hour"},
        {86401, 7200, 28800, "8 Hours", "2 Hours"},
        {604800, 21600, 86400, "1 Day", "6 Hours"},
        {3e7, 1209600, 7257600, "12 Weeks", "2 Weeks"},
    };
    for (const Case& c : cases) {
        const XDivisions x = xDivisionsFor(c.seconds / 86400.0);
        EXPECT_EQ(x.gridStep, c.grid) << c.seconds;
        EXPECT_EQ(x.labelStep, c.label) << c.seconds;
        EXPECT_EQ(x.largeCaption, QString::fromUtf8(c.large)) << c.seconds;
        EXPECT_EQ(x.smallCaption, QString::fromUtf8(c.small)) << c.seconds;
    }
}

TEST(ReportGraphTicks, TimeTickOnLeftEdgeIsNotDrawn)
{
    Report_Graph_View v;
    v.X_Start = kTickEpoch + 10.0;    // midnight: a multiple of every step
    v.X_End = v.X_Start + 1.0;
    v.X_Span = 1.0;
    v.X_Grid_Step = 3600;
    v.X_Label_Step = 14400;
    // One day over 2400 pixels makes an hour 100 pixels wide. The tick at position 0 is left out
    // and the one at 2400 is kept, which gives 24 ticks and not 25.
    const auto ticks = timeTicks(v, 2400);
    ASSERT_EQ(ticks.size(), 24u);     // 01:00 .. 24:00
    EXPECT_EQ(ticks.front().pos, 100);
    EXPECT_FALSE(ticks.front().major);
    EXPECT_TRUE(ticks[3].major);      // 04:00
    EXPECT_EQ(ticks.back().pos, 2400);
}

TEST(ReportGraphTicks, ValueTicksStartAtOrBelowTheBottom)
{
    // firstValue is the value of the lowest tick and firstY its row in a plot 1000 pixels high,
    // where larger rows lie further down.
    struct Case { qint32 yMin; double yMax; double grid; qint32 label; qint64 firstValue; int firstY; };
    // The window covers 10000 units in 1000 pixels, so 10 units are one pixel. For a bottom of
    // 1100 the remainder by 250 is 100, and the first tick, 1000, falls 10 pixels below the edge
    // at 1010. For -1100 the remainder is -100, so the first tick is -1000, 10 pixels above the
    // edge at 990.
    const Case cases[] = {
        {1000, 11000, 250, 1000, 1000, 1000},   // on the bottom edge
        {1100, 11100, 250, 1000, 1000, 1010},   // below the bottom edge
        {-1100, 8900, 250, 1000, -1000, 990},   // remainder takes the sign of Y_Min
    };
    for (const Case& c : cases) {
        Report_Graph_View v;
        v.Y_Min = c.yMin;
        v.Y_Max = c.yMax;
        v.Y_Span = qint32(c.yMax - c.yMin);
        v.Y_Grid_Step = c.grid;
        v.Y_Label_Step = c.label;
        const auto ticks = valueTicks(v, 1000);
        ASSERT_FALSE(ticks.empty());
        EXPECT_EQ(ticks.front().value, c.firstValue);
        EXPECT_EQ(ticks.front().pos, c.firstY);
        // A tick is major when its value is a multiple of the label step, not by its place in the
        // list.
        EXPECT_EQ(ticks.front().major, c.firstValue % c.label == 0);
    }
}

TEST(ReportGraphLoad, InitialValueWindow)
{
    // All readings equal: +-100 around the reading (5 % of the replacement span 2000).
    Download flat({20000, 20000, 20000});
    ASSERT_TRUE(flat.load());
    EXPECT_EQ(flat.view.Y_Min, 19900);
    EXPECT_EQ(flat.view.Y_Max, 20100);

    // Missing readings never set the minimum.
    Download gap({kInvalidReadingValue, 10000, 30000});
    ASSERT_TRUE(gap.load());
    // The valid readings span 20000, and 5 % of that is a margin of 1000 on both sides. The
    // missing reading would otherwise have pulled the bottom far below zero.
    EXPECT_EQ(gap.view.Y_Min, 9000);
    EXPECT_EQ(gap.view.Y_Max, 31000);

    // A preset range of 0..100 C shown in F: 32 F to 212 F in thousandths.
    Download preset({0, 1000});
    // With a preset range the readings 0 and 1000 play no part, and no margin is added around the
    // limits.
    preset.data.settings.Graph_Scaling = true;
    preset.data.settings.Graph_Scale_Max = 100;
    preset.data.settings.Fahrenheit = true;
    ASSERT_TRUE(preset.load());
    EXPECT_EQ(preset.view.Y_Min, 32000);
    EXPECT_EQ(preset.view.Y_Max, 212000);
}

TEST(ReportGraphLoad, MissingIsOnlyTheMarkerOfTheLoggersDecoder)
{
    // -128000 is a real -12.8 on a process logger at multiplier 0.1 and must set the minimum
    // and count in the statistics; -64000 is a real -64 °C on a temperature logger.
    const struct {
        int type;
        qint32 odd;
        bool missing;
    } cases[] = {
        {9, kInvalidReadingValue, false}, {16, kInvalidReadingValue, false}, {1, kInvalidReadingValue, true},
        {3, kInvalidReadingValue, true},  {7, kInvalidReadingValue, true},   {3, -64000, false},
        {10, -64000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " value " << c.odd);
        Download d({10000, c.odd, 30000, 20000}, 10, c.type);
        d.data.settings.Temperature_Readings = c.type <= 8;
        d.data.settings.Value_Scale = c.type <= 8 ? 1.0f : 0.1f;
        ASSERT_TRUE(d.load());
        // The window leaves a margin below the lowest counted reading, so its bottom lies under
        // the odd value exactly when that value was counted.
        EXPECT_EQ(d.view.Y_Min < c.odd, !c.missing);
        const GraphStats st = computeGraphStats(d.view, d.data);
        EXPECT_EQ(st.count, c.missing ? 3 : 4);
        // The min/max index behind the trace must follow the same rule as the window and the
        // statistics. Over all four readings its lowest value is the odd one just when that is a
        // real reading.
        const TraceMinMaxIndex* index = traceIndexFor(d.data);
        ASSERT_NE(index, nullptr);
        EXPECT_EQ(index->query(0, 3).empty(0), false);
        EXPECT_EQ(index->query(0, 3).lo[0] == c.odd, !c.missing);
    }
}

TEST(ReportGraphLoad, RefusedDownloads)
{
    // One reading has no time span to draw, so the load is refused.
    Download one({100});
    QString error;
    EXPECT_FALSE(loadView(one.view, one.setup, one.data, &error));
    EXPECT_EQ(error, QStringLiteral("Not enough points to graph."));

    Download sameScale({1, 2});
    sameScale.data.settings.Graph_Scaling = true;
    // Equal limits leave a value axis with a span of zero, which cannot be divided into steps.
    sameScale.data.settings.Graph_Scale_Min = sameScale.data.settings.Graph_Scale_Max = 5;
    EXPECT_FALSE(loadView(sameScale.view, sameScale.setup, sameScale.data, &error));
    EXPECT_EQ(error, QStringLiteral("Y-Axis Span Error."));
}

// Readings at the 32-bit edges (a damaged or hostile file): the first window is made only where
// the view's whole numbers hold it, else the download is refused in words; never a window
// wrapped around the edge.
TEST(ReportGraphLoad, ReadingsAtTheThirtyTwoBitEdges)
{
    constexpr qint32 top = std::numeric_limits<qint32>::max();
    constexpr qint32 bottom = std::numeric_limits<qint32>::min();
    // The first two rows span 100,000,000, so the margin of 5 % is 5,000,000 and still fits. With
    // readings at the very edge even a margin of 50 falls outside. In Fahrenheit 1,500,000,000
    // becomes about 2,700,032,000, above the 32-bit limit of 2,147,483,647, while the same
    // readings load in Celsius.
    const struct {
        const char* name;
        QVector<qint32> readings;
        bool fahrenheit;
        bool loads;
        qint32 yMin, yMax;   // when it loads
    } cases[] = {
        {"near the top", {2000000000, 2100000000}, false, true, 1995000000, 2105000000},
        {"near the bottom", {-2100000000, -2000000000}, false, true, -2105000000, -1995000000},
        {"at the top", {top - 1000, top}, false, false, 0, 0},
        {"at the bottom", {bottom, bottom + 1000}, false, false, 0, 0},
        {"from edge to edge", {bottom, top}, false, false, 0, 0},
        {"within 32 bits in C, beyond them in F", {1500000000, 1500001000}, true, false, 0, 0},
        {"the same in C", {1500000000, 1500001000}, false, true, 1499999950, 1500001050},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Download d(c.readings);
        d.data.settings.Temperature_Readings = true;
        d.data.settings.Fahrenheit = c.fahrenheit;
        QString error;
        ASSERT_EQ(loadView(d.view, d.setup, d.data, &error), c.loads) << error.toStdString();
        if (c.loads) {
            EXPECT_EQ(d.view.Y_Min, c.yMin);
            EXPECT_EQ(d.view.Y_Max, double(c.yMax));
            // The expected span is worked out in double, so the comparison itself cannot overflow.
            EXPECT_EQ(double(d.view.Y_Span), double(c.yMax) - double(c.yMin));
        } else {
            EXPECT_TRUE(error.startsWith(QStringLiteral("The readings of this download lie beyond"))) << error.toStdString();
        }
    }

    // A preset range beyond the edges for the logger's store multiplier.
    Download preset({0, 1000});
    preset.data.settings.Graph_Scaling = true;
    preset.data.settings.Graph_Scale_Max = 32767;
    preset.data.settings.Graph_Scale_Min = -32768;
    // The limit is divided by the multiplier: 32767 x 1000 / 0.001 is far beyond 32 bits. With a
    // multiplier of 1 the same limit is 32,767,000 and fits.
    preset.data.settings.Value_Scale = 0.001f;
    EXPECT_FALSE(preset.load());
    preset.data.settings.Value_Scale = 1;
    ASSERT_TRUE(preset.load());
    EXPECT_EQ(preset.view.Y_Max, 32767000.0);
}

TEST(ReportGraphLoad, VisibleIndexRangeTakesOneReadingEachSide)
{
    Download d({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    ASSERT_TRUE(d.load());
    EXPECT_EQ(d.view.First_Index, 0);
    EXPECT_EQ(d.view.Last_Index, 9);
    // The shift of a millionth of a day, less than a tenth of a second, puts readings 3 and 6
    // surely inside the window. One more on both sides then gives 2 and 7.
    d.view.X_Start = d.readings[3].Reading_Time - 1e-6;
    d.view.X_End = d.readings[6].Reading_Time + 1e-6;
    // Writing X_Start and X_End directly does not update the index range, so it has to be worked
    // out again here.
    Visible_Index_Range(d.view, d.readings);
    EXPECT_EQ(d.view.First_Index, 2);
    EXPECT_EQ(d.view.Last_Index, 7);
}

TEST(ReportGraphStats, WindowStatisticsAndMkt)
{
    const QVector<qint32> values = {20000, 22500, kInvalidReadingValue, 25000, 18000, 30000};
    Download d(values);
    // 83.144 divided by 0.0083144 is 10000, the factor in the exponent.
    d.data.settings.Activation_Energy = 83.144;
    ASSERT_TRUE(d.load());
    const GraphStats st = computeGraphStats(d.view, d.data);
    ASSERT_TRUE(st.valid);
    // The missing reading is left out of the comparison set as well, which leaves 20, 22.5, 25, 18
    // and 30 with a mean of 23.1.
    std::vector<double> used;
    for (qint32 v : values)
        if (v != kInvalidReadingValue)
            used.push_back(v / 1000.0);
    double sum = 0;
    for (double v : used)
        sum += v;
    EXPECT_EQ(st.count, 5);
    EXPECT_FLOAT_EQ(st.highest, 30.0f);
    EXPECT_FLOAT_EQ(st.lowest, 18.0f);
    EXPECT_NEAR(st.mean, sum / used.size(), 1e-6);
    EXPECT_FLOAT_EQ(st.range, 12.0f);
    // The expected figure is rounded to two decimals. The tolerance is just over half a hundredth,
    // so it accepts a matching MKT whether or not that was rounded.
    EXPECT_NEAR(st.mkt, std::round(independentMkt(used, 83.144) * 100) / 100, 0.0051);
    EXPECT_EQ(st.highestText, QStringLiteral("30.00°C"));
}

TEST(ReportGraphStats, ConstantReadingGivesItsOwnMkt)
{
    // When the readings are equal the exponential and the logarithm cancel out, so the result must
    // be 25.0 whatever the activation energy is.
    for (double ae : {42.0, 83.144, 125.0}) {
        Download d({25000, 25000, 25000, 25000});
        d.data.settings.Activation_Energy = ae;
        ASSERT_TRUE(d.load());
        EXPECT_FLOAT_EQ(computeGraphStats(d.view, d.data).mkt, 25.0f) << ae;
    }
}

TEST(ReportGraphStats, ValueWindowEdges)
{
    // All visible readings above the window: ERR and no MKT.
    Download above({50000, 60000, 70000});
    ASSERT_TRUE(above.load());
    // The value window is moved by hand after loading; the statistics depend on it as well as on
    // the time window.
    above.view.Y_Min = 0;
    above.view.Y_Max = 10000;
    GraphStats st = computeGraphStats(above.view, above.data);
    EXPECT_FALSE(st.valid);
    EXPECT_EQ(st.highestText, QStringLiteral("ERR"));
    EXPECT_EQ(st.mkt, TagSetup::kNoMeanKineticTemperature);

    // Readings on both sides, none inside: the window's edges.
    Download both({-5000, 50000, -5000, 50000});
    // Readings outside the window are pulled to its nearer edge: -5 counts as 0 and 50 as 10. Two
    // of each give the mean of 5.0. Compare the case above, where the readings all lie on one side
    // and the result is invalid.
    ASSERT_TRUE(both.load());
    both.view.Y_Min = 0;
    both.view.Y_Max = 10000;
    st = computeGraphStats(both.view, both.data);
    ASSERT_TRUE(st.valid);
    EXPECT_FLOAT_EQ(st.highest, 10.0f);
    EXPECT_FLOAT_EQ(st.lowest, 0.0f);
    EXPECT_NEAR(st.mean, 5.0, 1e-9);
}

TEST(ReportGraphStats, FahrenheitLabelsKeepCelsiusMkt)
{
    Download d({25000, 25000, 25000});
    // The labels are converted, 25 x 1.8 + 32 = 77, but the mkt field stays in Celsius and is
    // converted when the legend is written.
    d.data.settings.Fahrenheit = true;
    d.data.settings.Unit_Text = QStringLiteral("°F");
    ASSERT_TRUE(d.load());
    const GraphStats st = computeGraphStats(d.view, d.data);
    EXPECT_EQ(st.highestText, QStringLiteral("77.00°F"));
    EXPECT_FLOAT_EQ(st.mkt, 25.0f);
}

// The highest, lowest and range of a temperature logger are worked out on its stored readings
// (thousandths of a degree C, exact in degrees F too) and rounded once by the readings' rule,
// halves to even: 7.125 and 1.000 °C are 6.125 apart, 6.12, and in degrees F 11.025 apart,
// 11.02 (the two singles converted to degrees F are 11.025002 apart, which would give 11.03).
TEST(ReportGraphStats, RangeOfTheStoredReadingsRoundedOnce)
{
    // The range can differ from the difference of the texts beside it. 20.015 and 20.010 show
    // 20.02 and 20.01, yet their distance of 0.005 rounds to 0.00. In the Fahrenheit row with
    // -17780 the reading is -0.004, which shows as 0.00 without a minus sign, and the range 2.22 x
    // 1.8 = 3.996 shows as 4.00.
    const struct {
        std::vector<qint32> readings;
        bool fahrenheit;
        const char *highest, *lowest, *range;
    } cases[] = {
        {{7125, 1000}, false, "7.12°C", "1.00°C", "6.12°C"},
        {{7125, 1000}, true, "44.82°F", "33.80°F", "11.02°F"},
        {{1015, 0, 500}, false, "1.02°C", "0.00°C", "1.02°C"},
        {{20015, 20010}, false, "20.02°C", "20.01°C", "0.00°C"},
        {{-5, -10}, false, "0.00°C", "-0.01°C", "0.00°C"},
        {{-17780, -20000}, true, "0.00°F", "-4.00°F", "4.00°F"},
        {{1234567, 1000}, true, "2254.22°F", "33.80°F", "2220.42°F"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.range) + (c.fahrenheit ? " F" : " C"));
        Download d(QVector<qint32>(c.readings.begin(), c.readings.end()));
        d.data.settings.Temperature_Readings = true;
        d.data.settings.Fahrenheit = c.fahrenheit;
        d.data.settings.Unit_Text = c.fahrenheit ? QStringLiteral("°F") : QStringLiteral("°C");
        const std::optional<GraphStats> st = loadedStats(d);
        ASSERT_TRUE(st);
        expectExtremesAndRange(*st, c.highest, c.lowest, c.range);
        // The graph's legend (on the screen and the printed page) writes the same.
        EXPECT_TRUE(legendLines(*st, d.data).join(u'|').contains(QStringLiteral("RANGE= ") + QString::fromUtf8(c.range)));
    }
}

// The difference of two snapped readings is worked out on the stored readings too.
TEST(ReportGraphSnap, DifferenceOfTheStoredReadingsRoundedOnce)
{
    // The difference is point 2 minus point 1, so swapping 1000 and 7125 changes the sign. A
    // difference of 0.005 in either direction rounds to zero and is written with a plus.
    const struct {
        double v1, v2;
        bool fahrenheit;
        const char* delta;
    } cases[] = {
        {1000, 7125, false, " +6.12°C"}, {1000, 7125, true, " +11.02°F"}, {7125, 1000, true, " -11.02°F"},
        {20010, 20015, false, " +0.00°C"}, {20015, 20010, false, " +0.00°C"}, {0, 1015, false, " +1.02°C"},
    };
    for (const auto& c : cases) {
        // The view is not loaded here. The labels need just the two point values and their flags,
        // which are set by hand.
        Download d({0, 0});
        d.data.settings.Fahrenheit = c.fahrenheit;
        d.data.settings.Unit_Text = c.fahrenheit ? QStringLiteral("°F") : QStringLiteral("°C");
        d.view.Snap1_Set = true;
        d.view.Snap2_Set = true;
        d.view.Snap1_Value = c.v1;
        d.view.Snap_Value = c.v2;
        EXPECT_EQ(snapLabels(d.view, d.data).deltaValue, QString::fromUtf8(c.delta)) << c.v1 << " " << c.v2;
    }
}

TEST(ReportGraphZoom, LimitsOfTheRubberBand)
{
    struct Case { QRect rect; bool zooms; };
    // The pixel figures are differences of the corner coordinates; QRect::width() would count both
    // corners and give 20 for 100 to 119. The last rectangle is exactly 20 by 12 pixels, 2 % both
    // ways, and is accepted.
    const Case cases[] = {
        {QRect(QPoint(100, 100), QPoint(119, 400)), false},   // 19 px < 2 % of 1000
        {QRect(QPoint(100, 100), QPoint(400, 111)), false},   // 11 px < 2 % of 600
        {QRect(QPoint(100, 100), QPoint(120, 112)), true},
    };
    for (const Case& c : cases) {
        // The 201 readings cover 2000 minutes, so the smallest accepted band of 20 pixels still
        // means 40 minutes. That keeps the shortest-window limit out of this test.
        Download d(QVector<qint32>(200, 20000) + QVector<qint32>{40000});
        ASSERT_TRUE(d.load());
        // A refused zoom must leave the view as it was, so a copy is kept to compare with.
        const Report_Graph_View before = d.view;
        EXPECT_EQ(applyZoom(d.view, c.rect, 1000, 600, d.data), c.zooms);
        if (!c.zooms) {
            EXPECT_EQ(d.view.X_Start, before.X_Start);
            EXPECT_EQ(d.view.Y_Min, before.Y_Min);
        } else {
            EXPECT_FALSE(d.view.X_Full_Range);
            EXPECT_FALSE(d.view.Y_Full_Range);
        }
    }
}

TEST(ReportGraphZoom, ShortestWindowAndFourDivisions)
{
    for (int type : {3, 7}) {
        // Four readings a minute apart span 180 seconds, so a band of 20 pixels out of 1000 asks
        // for 3.6 seconds. That is widened to the shortest window, 6 seconds for type 7 and 10 for
        // type 3.
        Download d({20000, 20100, 20200, 20300}, 1, type);
        d.setup.Sample_Rate = 1.0 / 86400.0 * 60;   // whole minutes component 1
        ASSERT_TRUE(d.load());
        // The rate is changed after loading, so the window still comes from readings a minute
        // apart while the zoom sees a rate of one second.
        d.setup.Sample_Rate = 1.0 / 86400.0;        // no minutes component: only the shortest window applies
        ASSERT_TRUE(applyZoom(d.view, QRect(QPoint(500, 100), QPoint(520, 400)), 1000, 600, d.data));
        EXPECT_NEAR(d.view.X_Span * 86400.0, type == 7 ? 6.0 : 10.0, 1e-6) << type;
    }

    Download d({20000, 30000});
    ASSERT_TRUE(d.load());
    // Read before the zoom, because the four divisions are counted in the grid step that was in
    // force until then. The band alone would give 12 / 600 of 11000, which is 220 units.
    const double grid = d.view.Y_Grid_Step;
    // A rectangle 12 px high out of 600 is far less than four small divisions.
    ASSERT_TRUE(applyZoom(d.view, QRect(QPoint(100, 300), QPoint(900, 312)), 1000, 600, d.data));
    EXPECT_EQ(d.view.Y_Span, qint32(4 * grid));
}

TEST(ReportGraphSnap, ClickSnapsWithinHalfAnInterval)
{
    Download d({1000, 2000, 3000, 4000, 5000});
    ASSERT_TRUE(d.load());
    const double minute = 1.0 / 1440.0;
    // Readings are 10 minutes apart, so half an interval is 5 minutes. At exactly 5 minutes before
    // reading 2 both neighbours are in reach and the lower index is taken.
    EXPECT_EQ(snapIndex(d.view, d.data, d.readings[2].Reading_Time + 4.9 * minute), 2);
    EXPECT_EQ(snapIndex(d.view, d.data, d.readings[2].Reading_Time - 5 * minute), 1);   // +-300 s: first match wins
    // The start lies a whole interval before reading 0 and still gives index 0.
    EXPECT_EQ(snapIndex(d.view, d.data, d.setup.Start_DateTime), 0);
    EXPECT_EQ(snapIndex(d.view, d.data, d.readings[4].Reading_Time + 1.0), 4);   // far away: Last_Index
}

TEST(ReportGraphSnap, LabelsPerLoggerType)
{
    struct Case { int type; bool electrical; float scale; double v1, v2; const char* value1; const char* delta; };
    // The value is multiplied by the scale and then by a thousandth: 400000 x 0.01 / 1000 = 4.000
    // mA. Type 9 shows three decimals in the electrical view and type 14 four. The difference
    // drops trailing zeros there, so 8 mA and not 8.000 mA, and it has a blank where the
    // temperature rows have a plus sign.
    const Case cases[] = {
        {3, false, 1, 20000, 22500, " +20.00°C", " +2.50°C"},
        {9, true, 0.01f, 400000, 1200000, "+4.000 mA", " 8 mA"},
        {14, true, 0.001f, 1500000, 1000000, "+1.5000 V", " -0.5 V"},
        {9, false, 1, 12345, 12345, "12.345 kPa", " 0 kPa"},
    };
    for (const Case& c : cases) {
        Download d({0, 0}, 10, c.type);
        // The trailing blank checks that the unit is trimmed before it goes into a label.
        d.setup.Eng_Units = QStringLiteral("kPa ");
        d.data.settings.Electrical_Units_View = c.electrical;
        d.data.settings.Value_Scale = c.scale;
        d.data.settings.Process_Units = c.type == 9 ? QStringLiteral("mA") : QStringLiteral("V");
        d.view.Snap1_Set = true;
        d.view.Snap2_Set = true;
        // Snap1_Value belongs to point 1 and Snap_Value to point 2; the difference is the second
        // minus the first.
        d.view.Snap1_Value = c.v1;
        d.view.Snap_Value = c.v2;
        const PointLabels l = snapLabels(d.view, d.data);
        EXPECT_EQ(l.value1, QString::fromUtf8(c.value1)) << c.type;
        EXPECT_EQ(l.deltaValue, QString::fromUtf8(c.delta)) << c.type;
    }
}

TEST(ReportGraphSnap, ClickTogglesAndShiftAddsPointTwo)
{
    Download d({1000, 2000, 3000, 4000, 5000});
    ASSERT_TRUE(d.load());
    EXPECT_FALSE(clickPlot(d.view, d.data, 500, 1000, true));   // Shift without point 1: nothing
    EXPECT_FALSE(d.view.Snap1_Set);
    // The plot is 1000 pixels wide and shows the first to the last reading, so pixel 500 is
    // reading 2 with the value 3000.
    EXPECT_TRUE(clickPlot(d.view, d.data, 500, 1000, false));
    EXPECT_TRUE(d.view.Snap1_Set);
    EXPECT_FALSE(d.view.Cursor_Hidden);
    EXPECT_EQ(d.view.Snap1_Value, 3000);
    EXPECT_TRUE(clickPlot(d.view, d.data, 1000, 1000, true));
    EXPECT_TRUE(d.view.Snap2_Set);
    // The Shift click goes to Snap_Value and leaves point 1 at 3000.
    EXPECT_EQ(d.view.Snap_Value, 5000);
    EXPECT_EQ(d.view.Snap1_Value, 3000);
}

TEST(ReportGraphLegend, LinesAndOrder)
{
    Download d({25000, 25000, 25000});
    ASSERT_TRUE(d.load());
    const GraphStats st = computeGraphStats(d.view, d.data);
    // The first line holds the extremes and the range, the second the mean, MKT and activation
    // energy.
    QStringList lines = legendLines(st, d.data);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("MAX= 25.00°C   MIN= 25.00°C   RANGE= 0.00°C")));
    EXPECT_EQ(lines[1], QStringLiteral("MEAN= 25.00°C   MKT= 25.00°C   AE= 83.144"));
    // A line whose items are all switched off disappears completely instead of staying as an empty
    // string.
    d.data.settings.Show_Mean = d.data.settings.Show_MKT = d.data.settings.Show_AE = false;
    EXPECT_EQ(legendLines(st, d.data).size(), 1);
    d.data.settings.Show_Max = d.data.settings.Show_Min = d.data.settings.Show_Range = false;
    EXPECT_TRUE(legendLines(st, d.data).isEmpty());
}

// The MKT item of a current or voltage logger: the figure of its readings without a temperature
// unit, in either scale; a temperature logger's in the unit of the scale shown.
TEST(ReportGraphLegend, MktOfAProcessLoggerHasNoTemperatureUnit)
{
    const struct {
        int type;
        bool fahrenheit;
        const char* mkt;
    } cases[] = {
        {3, false, "MKT= 25.00°C"}, {3, true, "MKT= 77.00°F"},   {9, false, "MKT= 25.000"},
        {10, true, "MKT= 25.000"},  {14, false, "MKT= 25.000"}, {15, true, "MKT= 25.000"},
        {16, false, "MKT= 25.000"}, {17, false, "MKT= 25.000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Download d({25000, 25000, 25000}, 10, c.type);
        ASSERT_TRUE(d.load());
        GraphStats st = computeGraphStats(d.view, d.data);
        // The figure is fixed by hand so that the rows differ just in how it is written: two
        // decimals with a unit for type 3, three decimals without one for the other types. In
        // Fahrenheit the same 25 is written as 77.00.
        st.mkt = 25.0;
        d.data.settings.Fahrenheit = c.fahrenheit;
        d.data.settings.Unit_Text = QString::fromUtf8(c.fahrenheit ? "°F" : "°C");
        // With the other items off, the legend must be exactly one string, so the whole text can
        // be compared.
        d.data.settings.Show_Max = d.data.settings.Show_Min = d.data.settings.Show_Range = false;
        d.data.settings.Show_Mean = d.data.settings.Show_AE = false;
        d.data.settings.Show_MKT = true;
        EXPECT_EQ(legendLines(st, d.data), QStringList{QString::fromUtf8(c.mkt)});
    }
}

TEST(ReportGraphSnap, TableRowMovesTheWindowWithinTheData)
{
    // 200 readings every 10 min; the window shows readings 50 to 99 (about 50 intervals).
    QVector<qint32> values;
    for (int i = 0; i < 200; ++i)
        values.push_back(20000 + (i % 10) * 100);
    Download d(values);
    ASSERT_TRUE(d.load());
    const double interval = d.setup.Sample_Rate;
    // Moves the time window by hand. The span, the centre and the index range are stored
    // separately from the edges, so they are all updated here to keep the view consistent.
    auto zoomTo = [&](int from, int to) {
        d.view.X_Start = d.readings[from].Reading_Time;
        d.view.X_End = d.readings[to].Reading_Time;
        d.view.X_Span = d.view.X_End - d.view.X_Start;
        d.view.X_Centre = (d.view.X_Start + d.view.X_End) / 2;
        Visible_Index_Range(d.view, d.readings);
    };

    struct Case {
        const char* name;
        int row;
        double expectStart, expectEnd;   // in intervals after reading 0; <0: unchanged
    };
    // Margin: the window holds 49 intervals, so 5 intervals.
    const Case cases[] = {
        {"inside, far from the edges", 70, -1, -1},
        {"left of the window", 20, 15, -1},
        {"right of the window", 120, -1, 125},
        {"near the data's start", 2, 0, -1},     // clamped to Data_Start
        {"near the data's end", 198, -1, 199},   // clamped to Data_End
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one view and a snap changes it, so the window is put back to readings 50
        // to 99 each time.
        zoomTo(50, 99);
        const double oldStart = d.view.X_Start, oldEnd = d.view.X_End;
        snapToTableRow(d.view, d.data, c.row);
        const double t0 = d.readings[0].Reading_Time;
        // The edge away from the row stays where it was, so the window grows towards the row
        // rather than sliding. Row 20 moves the start to 20 - 5 = 15, and row 120 moves the end to
        // 125. Row 2 would lead to -3 and row 198 to 203, both beyond the data, so they stop at
        // its edges.
        if (c.expectStart < 0)
            EXPECT_DOUBLE_EQ(d.view.X_Start, oldStart);
        else
            EXPECT_NEAR(d.view.X_Start, std::max(d.view.Data_Start, t0 + c.expectStart * interval), 1e-9);
        if (c.expectEnd < 0)
            EXPECT_DOUBLE_EQ(d.view.X_End, oldEnd);
        else
            EXPECT_NEAR(d.view.X_End, std::min(d.view.Data_End, t0 + c.expectEnd * interval), 1e-9);
        EXPECT_LE(d.view.X_End, d.view.Data_End);
        EXPECT_GE(d.view.X_Start, d.view.Data_Start);
        // The stored span must have followed the edge that moved.
        EXPECT_NEAR(d.view.X_Span, d.view.X_End - d.view.X_Start, 1e-12);
        EXPECT_TRUE(d.view.Snap1_Set);
        EXPECT_FALSE(d.view.Cursor_Hidden);
        EXPECT_DOUBLE_EQ(d.view.Snap_Time, d.readings[c.row].Reading_Time);
        EXPECT_DOUBLE_EQ(d.view.Snap1_Value, d.readings[c.row].Value);
    }
}

TEST(ReportGraphSnap, TableRowWidensTheValueWindow)
{
    Download d({20000, 21000, 22000, 23000, 24000, 25000});
    ASSERT_TRUE(d.load());
    // Narrowed by hand to 21500 up to 23500, which leaves the last reading outside at the top.
    d.view.Y_Min = 21500;
    d.view.Y_Max = 23500;
    d.view.Y_Span = 2000;
    d.view.Y_Centre = 22500;
    // 25.000 lies above the window: the top becomes the reading plus a tenth of the span.
    EXPECT_TRUE(snapToTableRow(d.view, d.data, 5));
    // A tenth of the old span of 2000 is 200, so the top becomes 25200. The bottom stays, and the
    // span grows to 3700.
    EXPECT_DOUBLE_EQ(d.view.Y_Max, 25000 + 200);
    EXPECT_EQ(d.view.Y_Min, 21500);
    EXPECT_EQ(d.view.Y_Span, 25200 - 21500);
    // A reading well inside leaves the window alone.
    const double top = d.view.Y_Max;
    // Reading 3 is 23000, inside the window that now runs from 21500 to 25200.
    snapToTableRow(d.view, d.data, 3);
    EXPECT_DOUBLE_EQ(d.view.Y_Max, top);
    EXPECT_EQ(d.view.Y_Min, 21500);
}

TEST(ReportGraphSnap, CursorTextsPerLoggerType)
{
    // The type and view flags choose the wording, and the four strings are the engineering unit,
    // its descriptor, the process unit and the temperature unit.
    struct Case {
        const char* name;
        int type;
        bool electrical, fahrenheit;
        float valueScale;
        const char *units, *descriptor, *process, *unit;
        qint32 reading;
        const char* snapPrefix;    // cursor text once point 1 is placed, before the date part
        const char* readoutPrefix; // live read-out at the plot's middle row
    };
    // The value window is set to 0 .. 40000 so the middle row reads 20000 window units.
    const Case cases[] = {
        {"temperature", 3, false, false, 1.0f, "", "", "", "°C", 21500, "Temperature: +21.50°C", "Temperature: +20.00°C"},
        {"fahrenheit", 3, false, true, 1.0f, "", "", "", "°F", 0, "Temperature: +32.00°F", "Temperature: +20.00°F"},
        {"current, electrical", 9, true, false, 0.001f, "", "", "mA", "", 12000, "Current: +0.012 mA", "DC Current: 0.02 mA"},
        {"voltage, electrical", 16, true, false, 0.001f, "", "", "V", "", 5000, "Voltage: +0.005 V", "DC Voltage: 0.02 V"},
        {"engineering", 10, false, false, 0.5f, "bar", "Line", "", "", 3000, "Line: 1.5bar", "Line: 10 bar"},
        {"engineering, no descriptor", 17, false, false, 1.0f, "m", "", "", "", 3000, ": 3m", "20 m"},
    };
    // The snapped text starts from the stored reading and the live read-out from the value window.
    // In the Fahrenheit row the stored 0 °C becomes +32.00, but the row's 20000 is already in the
    // shown scale and stays 20.00. With a multiplier of 0.5 the reading 3000 gives 1.5 bar and the
    // middle row 10 bar.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Download d({c.reading, c.reading, c.reading}, 10, c.type);
        d.setup.Eng_Units = QString::fromUtf8(c.units);
        d.setup.Eng_Descriptor = QString::fromUtf8(c.descriptor);
        d.data.settings.Temperature_Readings = c.type == 3;
        d.data.settings.Electrical_Units_View = c.electrical;
        d.data.settings.Fahrenheit = c.fahrenheit;
        d.data.settings.Value_Scale = c.valueScale;
        d.data.settings.Process_Units = QString::fromUtf8(c.process);
        d.data.settings.Unit_Text = QString::fromUtf8(c.unit);
        ASSERT_TRUE(d.load());
        snapToTableRow(d.view, d.data, 1);
        const QString snap = snapCursorText(d.view, d.data);
        EXPECT_TRUE(snap.startsWith(QString::fromUtf8(c.snapPrefix) + QStringLiteral("          Date/Time:    ")))
            << snap.toStdString();
        // The window is set after loading and snapping, because both of these can change it.
        d.view.Y_Min = 0;
        d.view.Y_Max = 40000;
        d.view.Y_Span = 40000;
        // The pointer is at row 300 of 600, half the height, which reads half of 40000.
        const ReadoutTexts r = readoutTexts(d.view, d.data, 50, 300, 100, 600);
        EXPECT_TRUE(r.cursor.startsWith(QString::fromUtf8(c.readoutPrefix))) << r.cursor.toStdString();
        EXPECT_TRUE(r.cursor.contains(QStringLiteral("Date/Time:"))) << r.cursor.toStdString();
    }
}

TEST(ReportGraphSnap, EngineeringValuesWithoutSingleNoise)
{
    // A reading scaled by a single (0.3f is 0.30000001) shows the decimals it has, not
    // "15.000001"; values computed from the pointer's row or as a difference of two points keep
    // no more digits than a single holds.
    const struct {
        qint32 reading1, reading2;
        float valueScale;
        double windowValue;   // value window units under the pointer
        const char *snap, *value2, *delta, *readout;
    } cases[] = {
        {0, 50000, 0.3f, 50000, "15", "15 bar", " 15 bar", "15"},
        {16690, 6691, 1.0f, 16690, "6.691", "6.691 bar", " -9.999 bar", "16.69"},
        {1000000, 1234567, 1.0f, 123456789, "1234.567", "1234.567 bar", " 234.567 bar", "123457"},
        {-1000, 150001, 0.1f, 150001, "15.0001", "15.0001 bar", " 15.1001 bar", "15"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.snap);
        Download d({c.reading1, c.reading2}, 10, 10);
        // The blanks around the unit show how the texts join it: the cursor text appends it as it
        // is, the read-out puts one more blank before it, and the point labels trim it.
        d.setup.Eng_Units = QStringLiteral(" bar ");
        d.setup.Eng_Descriptor = QStringLiteral("Line");
        d.data.settings.Temperature_Readings = false;
        d.data.settings.Value_Scale = c.valueScale;
        ASSERT_TRUE(d.load());
        d.view.Snap1_Set = d.view.Snap2_Set = true;
        d.view.Snap1_Value = c.reading1;
        d.view.Snap_Value = c.reading2;
        const QString snap = snapCursorText(d.view, d.data);
        EXPECT_TRUE(snap.startsWith(QStringLiteral("Line: ") + QString::fromUtf8(c.snap) + QStringLiteral(" bar ")))
            << snap.toStdString();
        const PointLabels l = snapLabels(d.view, d.data);
        EXPECT_EQ(l.value2, QString::fromUtf8(c.value2));
        EXPECT_EQ(l.deltaValue, QString::fromUtf8(c.delta));
        // The pointer at the top row of a window whose top is the case's value.
        d.view.Y_Min = 0;
        d.view.Y_Max = c.windowValue;
        d.view.Y_Span = c.windowValue;
        const ReadoutTexts r = readoutTexts(d.view, d.data, 50, 0, 100, 600);
        EXPECT_TRUE(r.cursor.startsWith(QStringLiteral("Line: ") + QString::fromUtf8(c.readout) + QStringLiteral("  bar ")))
            << r.cursor.toStdString();
    }
}

TEST(ReportGraphStats, EngineeringTextsOfSingleValues)
{
    // Highest and lowest show the decimals the reading has; the range (a difference of singles)
    // no more digits than a single holds, at most 6 decimals; the mean as many decimals as the
    // readings beside it show (38.618, never 38.6183 beside 38.555), and no more than a single holds.
    const struct {
        // For 38600, 38700 and 38555 the mean is 38618.33 thousandths and shows three decimals,
        // like 38.555 beside it. For 1234567 and 1000001 it is 1117.284, cut to the six digits
        // 1117.28. In the third row the mean is 15.00003, which rounds to 15.
        std::vector<qint32> readings;
        float valueScale;
        const char *highest, *lowest, *range, *mean;
    } cases[] = {
        {{16690, 6691, 12000, 9000}, 1.0f, "16.69 bar", "6.691 bar", "9.999 bar", "11.095 bar"},
        {{38600, 38700, 38555}, 1.0f, "38.7 bar", "38.555 bar", "0.145 bar", "38.618 bar"},
        {{150000, 150000, 150001}, 0.1f, "15.0001 bar", "15 bar", "0.0001 bar", "15 bar"},
        {{123, 456, 789}, 1.0f, "0.789 bar", "0.123 bar", "0.666 bar", "0.456 bar"},
        {{1234567, 1000001}, 1.0f, "1234.567 bar", "1000.001 bar", "234.566 bar", "1117.28 bar"},
        {{-12345, -1}, 1.0f, "-0.001 bar", "-12.345 bar", "12.344 bar", "-6.173 bar"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mean);
        Download d(QVector<qint32>(c.readings.begin(), c.readings.end()), 10, 10);
        d.setup.Eng_Units = QStringLiteral(" bar ");
        d.data.settings.Temperature_Readings = false;
        d.data.settings.Value_Scale = c.valueScale;
        const std::optional<GraphStats> st = loadedStats(d);
        ASSERT_TRUE(st);
        expectExtremesAndRange(*st, c.highest, c.lowest, c.range);
        EXPECT_EQ(st->meanText, QString::fromUtf8(c.mean));
    }
}

// The graph's own figures of its readings in every interface language: its words, the
// language's decimal character, and the one rule for readings (the single's shortest text
// rounded once, halves to even: 20.025 shows 20.02, -3.125 shows -3.12, 20.025 °C is 68.045 °F
// and shows 68.04), for the cursor text, the point labels, the live read-out and the statistics.
TEST(ReportGraphFigures, EveryInterfaceLanguageWritesItsWordsAndNumbers)
{
    // The language files are needed before the loop, as the expected words are translations.
    ASSERT_GE(Install_Language_Files(), 0);
    const struct {
        int language;
        const char *temperature, *current, *dcCurrent, *voltage;
        char decimal;
    } cases[] = {
        {kLanguageEnglish, "Temperature: ", "Current: ", "DC Current: ", "Voltage: ", '.'},
        {kLanguageGerman, "Temperatur: ", "Strom: ", "Gleichstrom: ", "Spannung: ", ','},
        {kLanguageDutch, "Temperatuur: ", "Stroom: ", "Gelijkstroom: ", "Spanning: ", ','},
        {kLanguageFrench, "Température : ", "Courant : ", "Courant continu : ", "Tension : ", ','},
        {kLanguagePortuguese, "Temperatura: ", "Corrente: ", "Corrente contínua: ", "Tensão: ", ','},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // The language and the locale are global and are set one after the other, so that words
        // and numbers belong to the same language.
        setCurrentLanguageOffset(c.language);
        Apply_Interface_Locale(c.language);
        // Expected numbers are written once with a point and turned into the language's form:
        // 23.15 becomes 23,15 where the decimal character is a comma.
        const auto number = [&c](const char* pointText) {
            return QString::fromUtf8(pointText).replace(QLatin1Char('.'), QLatin1Char(c.decimal));
        };

        // A temperature logger at halves of its second decimal, in °C and °F.
        Download t({20025, -3125, 20025}, 10, 3);
        ASSERT_TRUE(t.load());
        t.view.Snap1_Set = t.view.Snap2_Set = true;
        t.view.Snap1_Value = 20025;
        t.view.Snap_Value = -3125;
        EXPECT_TRUE(snapCursorText(t.view, t.data).startsWith(QString::fromUtf8(c.temperature) + number("-3.12°C")))
            << snapCursorText(t.view, t.data).toStdString();
        PointLabels l = snapLabels(t.view, t.data);
        EXPECT_EQ(l.value1, number(" +20.02°C"));
        EXPECT_EQ(l.value2, number(" -3.12°C"));
        // The difference is -3.125 - 20.025 = -23.15, exact at two decimals, although both ends
        // were rounded.
        EXPECT_EQ(l.deltaValue, number(" -23.15°C"));
        GraphStats st = computeGraphStats(t.view, t.data);
        EXPECT_EQ(st.highestText, number("20.02°C"));
        EXPECT_EQ(st.lowestText, number("-3.12°C"));
        EXPECT_EQ(st.rangeText, number("23.15°C"));
        t.view.Y_Min = 0;
        t.view.Y_Max = t.view.Y_Span = 40050;   // the middle row reads 20025
        EXPECT_TRUE(readoutTexts(t.view, t.data, 50, 300, 100, 600).cursor.startsWith(QString::fromUtf8(c.temperature) + number("+20.02°C")));
        // Switched after the Celsius checks. The label is made from the stored reading when it is
        // asked for, so the view need not be loaded again. The setting stays on for the axis
        // labels further down.
        t.data.settings.Fahrenheit = true;
        t.data.settings.Unit_Text = QStringLiteral("°F");
        EXPECT_EQ(snapLabels(t.view, t.data).value1, number(" +68.04°F"));

        // A current logger in the electrical view: its words, and a reading at a half of its
        // third decimal (4.0125 mA shows 4.012).
        Download e({4012500, 4012500}, 10, 9);
        e.setup.Eng_Units = QStringLiteral("kPa");
        e.data.settings.Temperature_Readings = false;
        e.data.settings.Electrical_Units_View = true;
        e.data.settings.Value_Scale = 0.001f;
        e.data.settings.Process_Units = QStringLiteral("mA");
        ASSERT_TRUE(e.load());
        e.view.Snap1_Set = true;
        e.view.Snap_Value = e.view.Snap1_Value = 4012500;
        EXPECT_TRUE(snapCursorText(e.view, e.data).startsWith(QString::fromUtf8(c.current) + number("+4.012 mA")))
            << snapCursorText(e.view, e.data).toStdString();
        EXPECT_EQ(snapLabels(e.view, e.data).value1, number("+4.012 mA"));
        EXPECT_EQ(computeGraphStats(e.view, e.data).highestText, number("4.012 mA"));
        e.view.Y_Min = 0;
        // Half of 8025000 is 4012500, times 0.001 gives 4012.5 thousandths, so the read-out meets
        // the same half as the stored reading.
        e.view.Y_Max = e.view.Y_Span = 8025000;   // the middle row reads 4012.5
        EXPECT_TRUE(readoutTexts(e.view, e.data, 50, 300, 100, 600).cursor.startsWith(QString::fromUtf8(c.dcCurrent) + number("4.012 mA")))
            << readoutTexts(e.view, e.data, 50, 300, 100, 600).cursor.toStdString();
        // Changing the type and the unit on the loaded view is enough to switch the wording from
        // current to voltage.
        e.setup.logger_type = 16;
        e.data.settings.Process_Units = QStringLiteral("V");
        EXPECT_TRUE(snapCursorText(e.view, e.data).startsWith(QString::fromUtf8(c.voltage)));

        // The value axis: the same rule, one decimal or two.
        EXPECT_EQ(valueAxisLabel(20025, t.data), number("+20.02°F"));
        EXPECT_EQ(valueAxisLabel(-500, t.data), number("-0.5°F"));
    }
    // Both globals go back to the program's normal state, so later tests do not inherit the last
    // language of the loop.
    setCurrentLanguageOffset(kLanguageEnglish);
    test::restoreProgramLocale();
}
