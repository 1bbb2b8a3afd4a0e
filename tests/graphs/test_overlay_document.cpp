#include "graphs/overlay/overlay_document.h"
#include "shell/helpers/logger_names.h"
#include "shell/types/app_config.h"
#include "support/key_texts.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kalvix;
using namespace kalvix::graphs;

namespace {

using test::keyOnly;

OverlayEnvironment overlayEnvironment(int temperatureScale = 0)
{
    OverlayEnvironment e;
    e.texts = keyOnly;
    e.temperatureScale = temperatureScale;
    e.temperatureUnit = QStringLiteral("C");
    e.dateTimeText = [](double day) { return QString::number(day, 'f', 6); };
    return e;
}

struct OverlayCh {
    qint32 scale = 0;
    int axis = 1;
    bool show = true;
};

constexpr double kDay2024 = 45292.0;   // 1 Jan 2024
constexpr double kHour = 1.0 / 24.0;

// A stored download of one family: readings every `interval` days from `start`, channel c
// reading 10 c + i at reading i.
struct File {
    std::shared_ptr<DataSet> set;
    TraceRecord trace;
};

File makeFile(const std::vector<OverlayCh>& channels, double start, double interval, int readings,
              const QString& type = QStringLiteral("TEST LOGGER"), qint32 delaySecs = 0)
{
    iButton_Class b;
    b.TypeString = type;
    b.Serial_No = QStringLiteral("sn%1").arg(readings);
    b.UserManifestText = QStringLiteral(" manifest ");
    iButton_Log_Params_Class p;
    p.Sample_Rate = interval;
    p.Start_Time_Stamp = start;
    p.Delayed_Start_Secs = delaySecs;
    p.Readings = readings;
    b.Log_Params = p;
    File f;
    for (std::size_t c = 0; c < channels.size(); ++c) {
        Graph_Information g;
        g.GraphScale = channels[c].scale;
        // The input a channel on that scale measures.
        g.InputType = g.GraphScale == 0 ? 100 : g.GraphScale == 1 ? 8 : g.GraphScale == 14 ? 102 : 2;
        g.YaxisIndex = Byte(channels[c].axis);
        g.ShowOnGraph = channels[c].show;
        b.Graph_Info.add(g, channelKey(int(c + 1)));
    }
    f.trace = TraceRecord::empty();
    f.trace.XData.clear();
    for (auto& y : f.trace.YData)
        y.clear();
    for (int i = 0; i < readings; ++i) {
        f.trace.XData.push_back(start + delaySecs / 86400.0 + i * interval);
        for (std::size_t c = 0; c < channels.size(); ++c)
            f.trace.y(int(c + 1)).push_back(float(10 * (c + 1) + i));
    }
    f.set = std::make_shared<DataSet>(std::move(b));
    return f;
}

struct Overlay {
    chart::PlotModel plot;
    OverlayDocument doc{plot};
    TraceDataArray traces;

    explicit Overlay(std::vector<File> files, const OverlayEnvironment& env = overlayEnvironment())
    {
        std::vector<std::shared_ptr<DataSet>> sets;
        for (File& f : files) {
            sets.push_back(f.set);
            traces.push_back(f.trace);
        }
        doc.load(sets, traces, env);
    }
};

TEST(OverlayPalette, IndexKeepsFiveBitsAndHighHalfIsBlack)
{
    struct Case {
        int index;
        QColor colour;
        int writtenBack;
    };
    const Case cases[] = {{0, QColor(0, 0, 255), 0},    {15, QColor(204, 77, 77), 15}, {16, QColor(0, 0, 0), 16},
                          {31, QColor(0, 0, 0), 31},    {33, QColor(255, 77, 0), 1},   {14, QColor(0, 0, 0), 14}};
    for (const Case& c : cases) {
        int i = c.index;
        EXPECT_EQ(Overlay_Trace_Colour(i), c.colour) << c.index;
        EXPECT_EQ(i, c.writtenBack) << c.index;
    }
}

TEST(OverlayShiftCounters, TotalAndGreedySplitKeepTheSign)
{
    ShiftCounters c;
    c[ShiftUnit::Seconds] = 30;
    c[ShiftUnit::Minutes] = 2;
    c[ShiftUnit::Hours] = 1;
    c[ShiftUnit::Days] = 1;
    c[ShiftUnit::Weeks] = 1;
    c[ShiftUnit::Years] = 1;
    EXPECT_NEAR(c.days(), 373.0434027777, 1e-9);

    struct Case {
        double offset;
        std::array<qint16, 6> counts;   // seconds, minutes, hours, days, weeks, years
    };
    const Case cases[] = {
        {700.5, {0, 0, 12, 6, 47, 1}},
        {548, {0, 0, 0, 1, 26, 1}},
        {-700.5, {0, 0, -12, -6, -47, -1}},
        {-(1 + 2 * kHour), {0, 0, -2, -1, 0, 0}},
        {3 * kHour + 4.0 / 1440 + 5.4 / 86400, {5, 4, 3, 0, 0, 0}},
        {0.5, {0, 0, 12, 0, 0, 0}},
        {0, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& k : cases) {
        const ShiftCounters s = ShiftCounters::split(k.offset);
        EXPECT_EQ(s.counts, k.counts) << k.offset;
        EXPECT_NEAR(s.days(), k.offset, 0.6 / 86400) << k.offset;
    }
}

TEST(OverlayLoad, SubsetsRunAxisThenFileThenChannelAndShortFilesAreNotPadded)
{
    // File 1: temperature on axis 1, humidity on axis 2; file 2 (longer): temperature on axis 1.
    Overlay o({makeFile({{0, 1}, {1, 2}}, kDay2024, kHour, 3), makeFile({{0, 1}}, kDay2024 + 5, kHour, 5)});
    const chart::PlotModel& p = o.plot;
    ASSERT_EQ(p.subsetCount(), 3);
    ASSERT_EQ(p.pointsPerSubset(), 5);
    EXPECT_EQ(o.doc.subsetOf(1, 1), 0);
    EXPECT_EQ(o.doc.subsetOf(2, 1), 1);
    EXPECT_EQ(o.doc.subsetOf(1, 2), 2);
    EXPECT_EQ(graphInfo(o.doc.dataSet(2)).item(1).SubSet, 1);
    EXPECT_EQ(p.subset(2).axis, 1);
    EXPECT_EQ(p.subset(1).label, QStringLiteral("DEVICE2-CHANNEL1"));
    EXPECT_EQ(p.axis(0).title, QStringLiteral("TEMPERATURE (C)"));
    EXPECT_EQ(p.axis(1).title, QStringLiteral("HUMIDITY (%RH)"));
    // The shorter file's trace ends with its last reading: later points have no reading and
    // no date (never 30 Dec 1899).
    EXPECT_DOUBLE_EQ(p.x(0, 2), kDay2024 + 2 * kHour);
    EXPECT_FLOAT_EQ(p.y(0, 2), 12);
    for (int n : {3, 4}) {
        EXPECT_EQ(p.x(0, n), 0.0);
        EXPECT_EQ(p.y(0, n), p.nullValue());
    }
    EXPECT_GE(p.fullXRange().min, kDay2024);
    // A relative-humidity axis spans 0 to 100 while its readings lie inside.
    EXPECT_EQ(p.axis(1).scale, chart::ScaleMode::Manual);
    EXPECT_EQ(p.axis(1).manualMin, 0);
    EXPECT_EQ(p.axis(1).manualMax, 100);
    // Trace colours are the palette by subset, shown in the channel cells.
    EXPECT_EQ(p.subsetColour(1), QColor(255, 77, 0));
    EXPECT_EQ(o.doc.cell(2, 5).background, QColor(255, 77, 0));
    EXPECT_TRUE(o.traces.empty());
}

TEST(OverlayLoad, AnAxisOnlyHiddenChannelsNameGetsNoScale)
{
    // Axis 3 belongs to a hidden channel of file 1 only; axis 2 to a shown one of file 2.
    Overlay o({makeFile({{0, 1}, {1, 3, false}}, kDay2024, kHour, 3), makeFile({{0, 1}, {1, 2}}, kDay2024, kHour, 3)});
    EXPECT_EQ(o.plot.axisCount(), 2);
    EXPECT_EQ(o.plot.subsetCount(), 3);
    EXPECT_EQ(o.plot.axis(1).title, QStringLiteral("HUMIDITY (%RH)"));
}

// Files number their axes each their own way: a file's axis 2 holding relative humidity and
// another's holding absolute humidity (about 4 g/m³) are two axes of the overlay, each titled
// by its own quantity; channels of one quantity share one, whatever their files call it.
TEST(OverlayLoad, EachQuantityHasAnAxisOfItsOwn)
{
    File relative = makeFile({{0, 1}, {1, 2}}, kDay2024, kHour, 3);
    File absolute = makeFile({{0, 1}, {14, 2}}, kDay2024, kHour, 3);
    absolute.trace.y(2) = {3.9f, 4.2f, 4.0f};
    File swapped = makeFile({{1, 1}, {0, 2}}, kDay2024, kHour, 3);
    Overlay o({relative, absolute, swapped});
    const chart::PlotModel& p = o.plot;
    ASSERT_EQ(p.axisCount(), 3);
    EXPECT_EQ(p.axis(0).title, QStringLiteral("TEMPERATURE (C)"));
    EXPECT_EQ(p.axis(1).title, QStringLiteral("HUMIDITY (%RH)"));
    EXPECT_EQ(p.axis(2).title, QStringLiteral("ABSOLUTE_HUMIDITY (g/m3)"));
    EXPECT_EQ(p.axis(2).side, chart::AxisSide::Left);
    const struct {
        int file, channel, axis;
    } expected[] = {{1, 1, 0}, {2, 1, 0}, {3, 2, 0}, {1, 2, 1}, {3, 1, 1}, {2, 2, 2}};
    for (const auto& e : expected)
        EXPECT_EQ(p.subset(o.doc.subsetOf(e.file, e.channel)).axis, e.axis) << e.file << "/" << e.channel;
    // The subsets keep their order: axis number of the files, then file, then channel.
    EXPECT_EQ(o.doc.subsetOf(3, 1), 2);
    EXPECT_EQ(o.doc.subsetOf(3, 2), 5);
    // Relative humidity keeps its 0 to 100; absolute humidity spans its own readings.
    EXPECT_EQ(p.axis(1).manualMin, 0);
    EXPECT_EQ(p.axis(1).manualMax, 100);
    EXPECT_EQ(p.axis(2).manualMin, 1);
    EXPECT_EQ(p.axis(2).manualMax, 6);
}

TEST(OverlayLoad, FahrenheitNearZeroAndAbsoluteHumidity)
{
    File f = makeFile({{0, 1}, {1, 2}, {14, 3}, {2, 4}}, kDay2024, kHour, 3);
    f.trace.y(1) = {0.003f, 100, 20};
    f.trace.y(2) = {-0.002f, 50, 60};
    f.trace.y(3) = {0.5f, 10.2f, 5};
    f.trace.y(4) = {0.003f, 1, 2};
    Overlay o({f}, overlayEnvironment(1));
    const chart::PlotModel& p = o.plot;
    EXPECT_FLOAT_EQ(p.y(0, 1), 212);          // temperature shown in F
    EXPECT_FLOAT_EQ(p.y(0, 0), 32.0054f);     // 0.003 C is no near-zero value in F
    EXPECT_FLOAT_EQ(p.y(1, 0), -0.0001f);     // humidity near zero
    EXPECT_FLOAT_EQ(p.y(1, 1), 50);           // humidity is never converted
    EXPECT_FLOAT_EQ(p.y(3, 0), 0.003f);       // other scales keep small values
    EXPECT_EQ(p.axis(2).manualMin, 0);        // 0.5 - 2 truncated is negative: 0
    EXPECT_EQ(p.axis(2).manualMax, 12);
}

TEST(OverlayGrid, ColumnsStartsAndUnavailableChannels)
{
    File a = makeFile({{0, 1}, {0, 1}}, kDay2024, kHour, 2);
    File b = makeFile(std::vector<OverlayCh>(9, OverlayCh{0, 1}), kDay2024, kHour, 2, Logger_Type_Name(19), 3600);
    File c = makeFile({{0, 1}, {0, 1, false}, {0, 1}, {0, 1}}, kDay2024, kHour, 2);
    Overlay o({a, b, c});
    EXPECT_EQ(o.doc.columnCount(), 15);
    for (int ch = 1; ch <= 9; ++ch) {
        EXPECT_EQ(o.doc.cell(1, ch + 4).unavailable, ch >= 3) << ch;
        EXPECT_FALSE(o.doc.cell(2, ch + 4).unavailable) << ch;
        EXPECT_EQ(o.doc.cell(3, ch + 4).unavailable, ch == 2 || ch >= 5) << ch;
    }
    EXPECT_EQ(o.doc.cell(0, 5).text, QStringLiteral("CHANNEL1"));
    EXPECT_EQ(o.doc.cell(0, 14).text, QStringLiteral("MANIFEST"));
    EXPECT_EQ(o.doc.cell(2, 0).text, QStringLiteral("DEVICE2"));
    EXPECT_EQ(o.doc.cell(2, 2).text, QStringLiteral("SN2"));
    EXPECT_EQ(o.doc.cell(2, 14).text, QStringLiteral("manifest"));
    // A button logger's start is its delayed start; another family's is its time stamp.
    EXPECT_DOUBLE_EQ(o.doc.fileStart(2), kDay2024 + kHour);
    EXPECT_DOUBLE_EQ(o.doc.fileStart(1), kDay2024);
    EXPECT_EQ(o.doc.cell(2, 3).text, o.doc.cell(2, 4).text);
}

TEST(OverlayShift, ForwardBackResetAndNotice)
{
    Overlay o({makeFile({{0, 1}}, kDay2024, kHour, 3), makeFile({{0, 1}, {1, 1}}, kDay2024 + 10, kHour, 2)});
    OverlayDocument& d = o.doc;
    const int s = d.subsetOf(2, 2);
    struct Step {
        ShiftUnit unit;
        int value;
        double total;   // days, hand-computed
    };
    const Step steps[] = {
        {ShiftUnit::Days, 1, 1.0},
        {ShiftUnit::Hours, -3, 1.0 - 3 * kHour},
        {ShiftUnit::Weeks, -2, -14 + 1.0 - 3 * kHour},
        {ShiftUnit::Seconds, 90, -14 + 1.0 - 3 * kHour + 90.0 / 86400},
    };
    for (const Step& st : steps) {
        d.setCounter(2, st.unit, st.value);
        EXPECT_NEAR(d.counters(2).days(), st.total, 1e-12);
        EXPECT_NEAR(o.plot.x(s, 0), kDay2024 + 10 + st.total, 1e-9);
        EXPECT_NEAR(o.plot.x(s, 1), kDay2024 + 10 + kHour + st.total, 1e-9);
        EXPECT_EQ(o.plot.x(s, 2), 0.0);   // no reading: stays without a date
        EXPECT_EQ(d.cell(2, 4).text, QString::number(kDay2024 + 10 + st.total, 'f', 6));
        EXPECT_TRUE(d.cell(2, 4).shifted);
        EXPECT_EQ(d.cell(2, 4).background, QColor(255, 0, 0));
        EXPECT_EQ(d.cell(2, 4).textColour, QColor(Qt::white));
        EXPECT_TRUE(o.plot.table.shown);
        EXPECT_EQ(o.plot.table.cell(0, 0), QStringLiteral("TIME_OFFSET_APPLIED"));
    }
    // File 1 is untouched.
    EXPECT_DOUBLE_EQ(o.plot.x(0, 0), kDay2024);
    d.resetShift(2);
    EXPECT_EQ(d.counters(2), ShiftCounters{});
    EXPECT_DOUBLE_EQ(o.plot.x(s, 0), kDay2024 + 10);
    EXPECT_FALSE(d.cell(2, 4).shifted);
    EXPECT_EQ(d.cell(2, 4).textColour, QColor(Qt::black));
    EXPECT_FALSE(o.plot.table.shown);
}

TEST(OverlayShift, SyncLinesFilesUpWithTheFirstAndKeepsNegativeShifts)
{
    Overlay o({makeFile({{0, 1}}, kDay2024 + 3, kHour, 2), makeFile({{0, 1}}, kDay2024 + 1, kHour, 2),
               makeFile({{0, 1}}, kDay2024 + 4 + 2 * kHour, kHour, 2)});
    OverlayDocument& d = o.doc;
    d.setCounter(1, ShiftUnit::Minutes, 30);   // file 1's graph start (its own shift included) is the reference
    d.syncTraces();
    const double ref = kDay2024 + 3 + 30.0 / 1440;
    for (int f : {2, 3})
        EXPECT_NEAR(o.plot.x(d.subsetOf(f, 1), 0), ref, 1e-9) << f;
    ShiftCounters back;   // file 3 moves back by 1 day 1 h 30 min
    back[ShiftUnit::Days] = -1;
    back[ShiftUnit::Hours] = -1;
    back[ShiftUnit::Minutes] = -30;
    EXPECT_EQ(d.counters(3), back);
    EXPECT_NEAR(d.counters(3).days(), ref - (kDay2024 + 4 + 2 * kHour), 1e-9);
    EXPECT_TRUE(d.cell(3, 4).shifted);
    EXPECT_TRUE(o.plot.table.shown);
    // A later change of one unit goes on from the counters, the sign kept.
    d.setCounter(3, ShiftUnit::Seconds, 10);
    EXPECT_NEAR(o.plot.x(d.subsetOf(3, 1), 0), ref + 10.0 / 86400, 1e-9);
}

TEST(OverlayCursor, ReadingIndexesAroundATimeWhateverTheYear)
{
    const double start2030 = 47484.0;   // 1 Jan 2030: past any fixed search window
    Overlay o({makeFile({{0, 1}}, start2030, kHour, 8), makeFile({{0, 1}}, kDay2024, kHour, 20)});
    o.doc.setCounter(2, ShiftUnit::Days, 2);
    struct Case {
        int file;
        double t;
        std::pair<int, int> expected;
    };
    const Case cases[] = {
        {1, start2030 - 1.0 / 86400, {0, 0}},
        {1, start2030, {0, 0}},
        {1, start2030 + 0.5 * kHour, {0, 1}},
        {1, start2030 + 3 * kHour, {2, 3}},
        {1, start2030 + 3.9 * kHour, {3, 4}},
        {1, start2030 + 7 * kHour, {6, 7}},
        {1, start2030 + 7 * kHour + 1e-6, {7, 7}},
        {2, kDay2024 + 1, {0, 0}},                    // before the shifted start
        {2, kDay2024 + 2 + 4.5 * kHour, {4, 5}},
        {2, kDay2024 + 3, {19, 19}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(o.doc.readingIndexAtCursor(c.file, c.t), c.expected) << c.file << " " << c.t;
}

TEST(OverlayCursor, ValuesAtTheMouseInterpolateAndRoundByScale)
{
    File f = makeFile({{0, 1}, {1, 1}, {2, 1}, {0, 1, false}}, kDay2024, kHour, 3);
    f.trace.y(1) = {20, 21, 21};
    f.trace.y(2) = {50, 40, 40};
    f.trace.y(3) = {1, 2, 3};
    Overlay o({f, makeFile({{0, 1}}, kDay2024 + 5, kHour, 2)});
    struct Case {
        double t;
        QStringList file1;   // channels 1 to 3
        QString file2;
    };
    const Case cases[] = {
        {kDay2024 + kHour / 3, {"20.33", "46.7", "1.33333"}, "10"},
        {kDay2024 + 1.5 * kHour, {"21", "40", "2.5"}, "10"},
        {kDay2024 - 1, {"20", "50", "1"}, "10"},
        {kDay2024 + 9, {"21", "40", "3"}, "11"},
    };
    for (const Case& c : cases) {
        o.doc.valuesAtCursor(c.t);
        for (int ch = 1; ch <= 3; ++ch)
            EXPECT_EQ(o.doc.cell(1, ch + 4).text, c.file1.at(ch - 1)) << c.t << " ch" << ch;
        EXPECT_EQ(o.doc.cell(1, 8).text, QString());   // a channel not on the graph
        EXPECT_EQ(o.doc.cell(2, 5).text, c.file2) << c.t;
    }
    // A comma language reads its decimals with its own character.
    const qint16 before = appConfig().Decimal_Char;
    appConfig().Decimal_Char = ',';
    o.doc.valuesAtCursor(kDay2024 + kHour / 3);
    appConfig().Decimal_Char = before;
    EXPECT_EQ(o.doc.cell(1, 5).text, QStringLiteral("20,33"));
    EXPECT_EQ(o.doc.cell(1, 7).text, QStringLiteral("1,33333"));
}

TEST(OverlayCommands, LineThicknessFontSizeColoursAndUnzoom)
{
    // File 2 alone owns axis 2 (absolute humidity, a manual range).
    Overlay o({makeFile({{1, 1}, {0, 3}}, kDay2024, kHour, 3), makeFile({{14, 2}, {0, 3}}, kDay2024, kHour, 3)});
    OverlayDocument& d = o.doc;
    std::vector<int> saved;
    d.saveLineType = [&saved](int t) { saved.push_back(t); };
    std::vector<int> icons;
    for (int i = 0; i < 6; ++i) {
        d.runCommand(GraphCommand::LineThickness);
        icons.push_back(d.bar().find(GraphCommand::LineThickness)->icon);
    }
    EXPECT_EQ(saved, (std::vector<int>{9, 5, 10, 6, 11, 0}));
    EXPECT_EQ(icons, (std::vector<int>{19, 20, 21, 22, 17, 18}));

    std::vector<int> steps;
    o.plot.fontStep = 0;
    for (int i = 0; i < 3; ++i) {
        d.runCommand(GraphCommand::FontSize);
        steps.push_back(o.plot.fontStep);
    }
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 0}));

    d.runCommand(GraphCommand::BlackAndWhite);
    EXPECT_TRUE(o.plot.monochrome);
    EXPECT_TRUE(o.plot.legendShown);
    EXPECT_EQ(d.bar().find(GraphCommand::ShowLegend)->caption, QStringLiteral("HIDE_LEGEND"));
    EXPECT_EQ(d.bar().find(GraphCommand::BlackAndWhite)->caption, QStringLiteral("COLOR"));

    o.plot.axis(2).scale = chart::ScaleMode::Manual;
    d.runCommand(GraphCommand::Unzoom);
    EXPECT_EQ(o.plot.axis(0).manualMin, 0);        // file 1's humidity axis: 0 to 100
    EXPECT_EQ(o.plot.axis(0).manualMax, 100);
    EXPECT_EQ(o.plot.axis(1).scale, chart::ScaleMode::Manual);   // file 2's own axis keeps its range
    EXPECT_EQ(o.plot.axis(2).scale, chart::ScaleMode::Automatic);

    EXPECT_FALSE(d.setChannelColour(1, 1, Qt::white));
    EXPECT_TRUE(d.setChannelColour(1, 1, QColor(1, 2, 3)));
    EXPECT_EQ(o.plot.subsetColour(d.subsetOf(1, 1)), QColor(1, 2, 3));
}

} // namespace
