/*
 * Checks how a downloaded data set becomes a plotted graph document: which channels load and in
 * what order, how the axes scale and get their titles, which traces and alarm lines show, and what
 * the channel rows report. A fixture loads a made-up download into a document that writes to a
 * chart model, and the tests then read the results from the model, the rows and the data set
 * shared with the document. A test has to load before it asks for anything else, and several load
 * again to compare settings. The last test covers the picked trace colour, which needs no
 * document.
 */
#include "datafiles/multi/multi_fixture.h"
#include "graphs/cursors/graph_cursors.h"
#include "graphs/graph_axes.h"
#include "graphs/new_graph_document.h"
#include "shell/config.h"

#include "shell/helpers/temperature.h"
#include "support/key_texts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kalvix;
using namespace kalvix::graphs;
using namespace kalvix::test::multi;

namespace {

using test::keyOnly;

// Scale 0 leaves temperatures in Celsius and 1 converts them to Fahrenheit. The date stub prints
// the bare day number, so expected rows read like "day 44100" and do not depend on locale.
LoadEnvironment loadEnvironment(int temperatureScale = 0)
{
    LoadEnvironment e;
    e.texts = keyOnly;
    e.temperatureScale = temperatureScale;
    e.dataFromFile = true;
    e.showAlarmPreference = true;
    e.dateText = [](double day) { return QStringLiteral("day %1").arg(day); };
    return e;
}

// A button logger data set of one temperature channel with the given readings.
Download temperatureDownload(const QVector<float>& readings, bool alarms = true, float lo = 2, float hi = 8)
{
    // The download is built with as many samples as there are readings, because a channel whose
    // count differs from the times fails the load.
    Download d = buttonDownload(12, int(readings.size()));
    auto& g = graphInfo(d.dataSet).item(1);
    g.AlarmsEnabled = alarms;
    g.AlarmLo = lo;
    g.AlarmHi = hi;
    g.HIDE = false;
    d.trace.y(1) = readings;
    return d;
}

// Holds one plot, one document and the data set and trace last loaded. The download passed in
// stays untouched, so a test can compare the plotted values with it after the load has emptied the
// trace.
class NewGraphDocumentTest : public MultiFileTest {
protected:
    bool load(const Download& d, const LoadEnvironment& env = loadEnvironment())
    {
        // The data set is copied into a fresh shared object, so flags changed in one load do not
        // leak into the next one made from the same download.
        m_set = std::make_shared<DataSet>(d.dataSet);
        m_trace = d.trace;
        return m_doc.load(m_set, m_trace, env);
    }
    // Gives the live entry of the shared data set, so a flag changed here after a load is seen by
    // the document's next call.
    Graph_Information& info(int channel) { return graphInfo(*m_set).item(channelKey(channel)); }
    // Dereferences the row pointer directly, so the channel asked for must have a row.
    const TreeRow& row(int channel) { return *m_doc.channelRow(channel); }

    chart::PlotModel m_plot;
    // Must stay declared after the plot: members are initialised in order of declaration, and the
    // document is built on the plot.
    NewGraphDocument m_doc{m_plot};
    std::shared_ptr<DataSet> m_set;
    TraceRecord m_trace;
};

} // namespace

TEST_F(NewGraphDocumentTest, EachFamilyLoadsItsShownChannelsAxisByAxis)
{
    for (const Download& d : {networkDownload(30), humidityDownload(30), mk3Download(21, 30), buttonDownload(22, 30)}) {
        SCOPED_TRACE(typeString(d.dataSet).toStdString());
        ASSERT_TRUE(load(d)) << m_doc.error().toStdString();
        const auto& channels = graphInfo(*m_set);
        // Subsets in axis order, then channel order; every one with its readings exactly.
        std::vector<int> expected;
        // Walking the axes outside and the channels inside gives the subset order. With channels 1
        // and 3 on axis 1 and channel 2 on axis 2, the order is 1, 3, 2.
        for (int a = 1; a <= 9; ++a)
            for (int n = 1; n <= channels.count(); ++n)
                if (channels.item(n).ShowOnGraph && channels.item(n).YaxisIndex == a)
                    expected.push_back(n);
        // For logger types other than 18 and 19 only the channels on the first axis are expected
        // to load, so the rest are dropped from the list.
        if (loggerType(d.dataSet) != 18 && loggerType(d.dataSet) != 19)
            expected.erase(std::remove_if(expected.begin(), expected.end(),
                                          [&](int n) { return channels.item(n).YaxisIndex != 1; }),
                           expected.end());
        EXPECT_EQ(m_doc.loadedChannels(), expected);
        ASSERT_EQ(m_plot.pointsPerSubset(), 30);
        for (std::size_t k = 0; k < expected.size(); ++k) {
            const int n = expected[k];
            // The load writes each channel's subset number back into the data set. Subsets count
            // from 0 while channels count from 1.
            EXPECT_EQ(channels.item(n).SubSet, k);
            EXPECT_EQ(m_doc.xData(), d.trace.XData);
            EXPECT_EQ(m_doc.yData(int(k)), d.trace.y(n));
            // YaxisIndex counts axes from 1 and the plot counts them from 0, hence the
            // subtraction.
            EXPECT_EQ(m_plot.subset(int(k)).axis, channels.item(n).YaxisIndex - 1);
            // The row's statistics of the whole range, worked out here from the readings, with
            // the decimals of the channel's readings.
            const QVector<float>& y = d.trace.y(n);
            const float mx = *std::max_element(y.begin(), y.end());
            const float mn = *std::min_element(y.begin(), y.end());
            // Summed in double, so that adding up float readings does not shift the last shown
            // decimal of the mean.
            double sum = 0;
            for (float v : y)
                sum += v;
            const int decimals = channelReadingDecimals(*m_set, n, channels.item(n));
            EXPECT_EQ(row(n).columns[kColMax], channelFigureText(mx, decimals)) << n;
            EXPECT_EQ(row(n).columns[kColMin], channelFigureText(mn, decimals)) << n;
            EXPECT_EQ(row(n).columns[kColMean], channelFigureText(sum / y.size(), decimals)) << n;
            EXPECT_TRUE(row(n).columns[kColCursor].isEmpty());
            EXPECT_FLOAT_EQ(channels.item(n).MaxRecordedValue, mx);
            EXPECT_FLOAT_EQ(channels.item(n).MinRecordedValue, mn);
        }
        // The plot holds the readings now.
        EXPECT_EQ(m_trace, TraceRecord::empty());
        // Rows with channel 0 are the header rows. Only the first, the last and the presence of
        // the sample rate are checked, since the rows between differ by family.
        QStringList keys;
        for (const TreeRow& r : m_doc.treeRows())
            if (r.channel == 0)
                keys << r.key;
        EXPECT_EQ(keys.first(), QStringLiteral("TYPE"));
        EXPECT_TRUE(keys.contains(QStringLiteral("SAMPLE_RATE")));
        EXPECT_EQ(keys.last(), QStringLiteral("CHANNELS"));
    }
}

TEST_F(NewGraphDocumentTest, FahrenheitConvertsTemperatureChannelsOnly)
{
    Download d = humidityDownload(5);
    ASSERT_TRUE(load(d, loadEnvironment(1)));
    const int t = m_doc.subsetOfChannel(1);
    const int rh = m_doc.subsetOfChannel(2);
    for (int j = 0; j < 5; ++j) {
        // The formula is written out here instead of calling the helper, so an error in the helper
        // would show. The tolerance allows for the float storage of the plot.
        EXPECT_NEAR(m_plot.y(t, j), d.trace.y(1)[j] * 9.0 / 5.0 + 32.0, 1e-4);
        EXPECT_EQ(m_plot.y(rh, j), d.trace.y(2)[j]);
    }
    EXPECT_TRUE(m_doc.channelInFahrenheit(1));
    EXPECT_FALSE(m_doc.channelInFahrenheit(2));
    // The dew point is a temperature too; absolute humidity is not.
    EXPECT_TRUE(m_doc.channelInFahrenheit(3));
    EXPECT_FALSE(m_doc.channelInFahrenheit(4));
    for (int j = 0; j < 5; ++j) {
        EXPECT_EQ(m_plot.y(m_doc.subsetOfChannel(3), j), float(celsiusToFahrenheit(d.trace.y(3)[j])));
        EXPECT_EQ(m_plot.y(m_doc.subsetOfChannel(4), j), d.trace.y(4)[j]);
    }
    // Relative humidity has its fixed axis.
    EXPECT_EQ(m_plot.axis(1).scale, chart::ScaleMode::Manual);
    EXPECT_EQ(m_plot.axis(1).manualMin, 0);
    EXPECT_EQ(m_plot.axis(1).manualMax, 100);
}

// A thermocouple or RTD input that measures millivolts or ohms is no temperature: shown as read
// in degrees F too, with its alarm levels.
TEST_F(NewGraphDocumentTest, FahrenheitLeavesInputsMeasuringMillivoltsAndOhms)
{
    Download d = networkDownload(5);
    // Each tuple is a channel, its InputType and its lin value. Both fields are set before the
    // load, which is when the conversion is decided.
    for (const auto& [channel, type, lin] : {std::tuple{7, 7, 22}, std::tuple{8, 4, 12}}) {
        auto& g = graphInfo(d.dataSet).item(channel);
        g.InputType = type;
        g.lin = lin;
    }
    ASSERT_TRUE(load(d, loadEnvironment(1)));
    for (const int channel : {7, 8}) {
        SCOPED_TRACE(channel);
        EXPECT_FALSE(m_doc.channelInFahrenheit(channel));
        EXPECT_EQ(m_doc.yData(m_doc.subsetOfChannel(channel)), d.trace.y(channel));
    }
    // Channel 1 is the control: it shows that the Fahrenheit scale was in force and that the two
    // inputs were left out on purpose.
    EXPECT_TRUE(m_doc.channelInFahrenheit(1));
}

TEST_F(NewGraphDocumentTest, HumidityAxisTakesInReadingsOutsideNoughtToAHundred)
{
    // The axis stays at 0 to 100 unless a reading lies outside, and then only the exceeded end
    // moves, outward to a ten: 101.3 gives 110 and -0.4 gives -10. A reading of exactly 100 moves
    // nothing.
    struct Case {
        std::vector<float> readings;
        double min, max;
    } cases[] = {
        {{35.5f, 60.0f, 99.9f}, 0, 100},
        {{45.0f, 101.3f, 80.0f}, 0, 110},
        {{-0.4f, 50.0f, 100.0f}, -10, 100},
    };
    for (const Case& c : cases) {
        Download d = humidityDownload(3);
        d.trace.y(2) = QVector<float>(c.readings.begin(), c.readings.end());
        ASSERT_TRUE(load(d));
        const chart::YAxis& axis = m_plot.axis(info(2).YaxisIndex - 1);
        EXPECT_EQ(axis.scale, chart::ScaleMode::Manual);
        EXPECT_EQ(axis.manualMin, c.min) << c.readings[1];
        EXPECT_EQ(axis.manualMax, c.max) << c.readings[1];
    }
}

TEST_F(NewGraphDocumentTest, AbsoluteHumidityAxisRoundsOutwardFromZero)
{
    Download d = humidityDownload(3);
    // Three values to match the three sample times. The largest, 10.7, takes the top of the axis
    // to 12 and not to 11, and the bottom is 0 although the smallest reading is 1.5.
    d.trace.y(4) = {1.5f, 10.7f, 5.0f};
    ASSERT_TRUE(load(d));
    const chart::YAxis& axis = m_plot.axis(info(4).YaxisIndex - 1);
    EXPECT_EQ(axis.scale, chart::ScaleMode::Manual);
    EXPECT_EQ(axis.manualMin, 0);
    EXPECT_EQ(axis.manualMax, 12);
}

TEST_F(NewGraphDocumentTest, AnAxisIsTitledWhenItsFirstDrawnChannelLoadsByItsFirstChannelOfAll)
{
    // The title comes from the first channel on the axis, drawn or not, but only an axis that
    // gets a trace is titled: channels that are all off the graph leave their axis untitled
    // (and so it is named only by its number in the horizontal-line lists).
    struct Ch {
        qint32 scale;
        int axis;
        bool shown = true;
        // Copied to HIDE, which keeps a trace from being drawn but not from being loaded. That is
        // why the hidden millivolt channel in the last case still gives axis 4 its title.
        bool userHidden = false;
    };
    struct Case {
        const char* name;
        std::vector<Ch> channels;   // channels 1 to n; the others are off the graph on axis 1
        QStringList titles;         // per axis
    } cases[] = {
        {"an undrawn first channel names the axis of a drawn one",
         {{kScaleTemperature, 1}, {kScaleVolts, 2, false}, {kScaleHumidity, 2}},
         {QStringLiteral("TEMPERATURE (°C)"), QStringLiteral("VOLTAGE_1V_10V")}},
        {"an axis of undrawn channels only stays untitled",
         {{kScaleTemperature, 1}, {kScaleHumidity, 2}, {kScaleTemperature, 1}, {kScaleHumidity, 2},
          {kScaleVolts, 3, false}, {kScaleVolts, 3, false}, {kScaleVolts, 3, false}, {kScaleVolts, 3, false},
          {kScaleVolts, 3, false}},
         {QStringLiteral("TEMPERATURE (°C)"), QStringLiteral("HUMIDITY (%RH)"), QString()}},
        {"mixed: undrawn first, drawn first, untitled between, channel hidden by the user",
         {{kScaleCounts, 1, false}, {kScaleTemperature, 1}, {kScaleHumidity, 3}, {kScaleOhms, 2, false},
          {kScaleVolts, 3, false}, {kScaleMillivolts, 4, true, true}},
         {QStringLiteral("COUNTS"), QString(), QStringLiteral("HUMIDITY (%RH)"), QStringLiteral("VOLTAGE_100mV")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Download d = networkDownload(20);
        auto& channels = graphInfo(d.dataSet);
        for (int n = 1; n <= channels.count(); ++n) {
            Graph_Information& g = channels.item(n);
            // Channels beyond the case's list are taken off the graph on axis 1. Coming after the
            // listed ones, they cannot be the first channel of an axis and so do not affect a
            // title.
            const Ch ch = std::size_t(n) <= c.channels.size() ? c.channels[std::size_t(n - 1)]
                                                              : Ch{kScaleTemperature, 1, false};
            g.GraphScale = ch.scale;
            g.YaxisIndex = Byte(ch.axis);
            g.ShowOnGraph = ch.shown;
            g.HIDE = ch.userHidden;
            // The cases choose visibility themselves, so a channel the fixture had hidden may now
            // load, and it then needs one reading for each time.
            if (d.trace.y(n).size() != d.trace.XData.size())
                d.trace.y(n) = d.trace.y(1);   // the fixture has no readings for its hidden channel
        }
        ASSERT_TRUE(load(d)) << m_doc.error().toStdString();
        QStringList titles;
        for (int a = 0; a < m_plot.axisCount(); ++a)
            titles << m_plot.axis(a).title;
        // Joining the titles compares their number as well as their text, and a failure prints the
        // whole set. An untitled axis shows as an empty place between two separators.
        EXPECT_EQ(titles.join(QStringLiteral(" | ")).toStdString(), c.titles.join(QStringLiteral(" | ")).toStdString());
    }
}

TEST_F(NewGraphDocumentTest, MissingReadingsAreNeitherDrawnNorCounted)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The mean is (4 + 6 + 5) / 3 = 5. Had the two gaps counted as zeros it would be 15 / 5 = 3,
    // and the minimum would be 0.
    Download d = temperatureDownload({4.0f, nan, 6.0f, nan, 5.0f});
    ASSERT_TRUE(load(d));
    EXPECT_EQ(row(1).columns[kColMax], QStringLiteral("6"));
    EXPECT_EQ(row(1).columns[kColMin], QStringLiteral("4"));
    EXPECT_EQ(row(1).columns[kColMean], QStringLiteral("5"));
    EXPECT_TRUE(std::isnan(m_plot.y(0, 1)));
    // With the third argument true the whole range is used and the limits of 0 are ignored. This
    // checks that recalculating skips the gaps just as the load does.
    m_doc.recalculateRangeStatistics(0, 0, true, 0, 0);
    EXPECT_EQ(row(1).columns[kColMean], QStringLiteral("5"));
}

TEST_F(NewGraphDocumentTest, CursorsSitAtThreeAndNinetySevenPercentHalvesToEven)
{
    // The index is the percentage of the last index, rounded with halves to even. For 51 readings,
    // 3% of 50 is 1.5 and gives 2, and 97% is 48.5 and gives 48. For 151 readings, 4.5 gives 4 and
    // 145.5 gives 146. Rounding halves up would give 49 and 5 instead.
    struct Case {
        int readings, t1, t2;
    } cases[] = {{1, 0, 0}, {2, 0, 1}, {51, 2, 48}, {151, 4, 146}};
    for (const Case& c : cases) {
        EXPECT_EQ(cursorIndex(c.readings, 3), c.t1) << c.readings;
        EXPECT_EQ(cursorIndex(c.readings, 97), c.t2) << c.readings;
    }
    ASSERT_TRUE(load(buttonDownload(12, 51)));
    EXPECT_EQ(m_plot.verticalLine(0).x, m_doc.xData()[2]);
    EXPECT_EQ(m_plot.verticalLine(1).x, m_doc.xData()[48]);
    EXPECT_EQ(m_plot.verticalLine(0).label, QStringLiteral("   T1"));
}

TEST_F(NewGraphDocumentTest, HeaderRowsByFamily)
{
    // Only the fraction of the day counts, so whole days drop out: 1.5 is noon. An interval such
    // as the 60 seconds below is stored as a fraction of a day too, 60 / 86400.
    EXPECT_EQ(dayFractionTime(1.0), QStringLiteral("00:00:00"));
    EXPECT_EQ(dayFractionTime(1.5), QStringLiteral("12:00:00"));
    EXPECT_EQ(dayFractionTime(90.0 / 86400.0), QStringLiteral("00:01:30"));
    EXPECT_NEAR(storeIntervalDays(networkDownload(3).dataSet), 60.0 / 86400.0, 1e-12);

    auto texts = [this] {
        QStringList out;
        for (const TreeRow& r : m_doc.treeRows())
            if (r.channel == 0)
                out << r.key + QLatin1Char('=') + r.columns[0];
        return out;
    };
    Download mk3 = mk3Download(20, 5);
    auto& m = std::get<QM46xMk3TagClass>(mk3.dataSet);
    // The text is padded with blanks to 128 characters. The expected rows show just one manifest
    // line with the padding gone, so the blank remainder adds no line of its own.
    m.UserManifestText = QStringLiteral("first part") + QString(118, QLatin1Char(' '));
    ASSERT_TRUE(load(mk3));
    EXPECT_EQ(texts(), (QStringList{"TYPE=Type " + m.TypeString.toUpper(), "SERIAL=SERIAL_NUMBER MK3-000777",
                                    "READINGS=READINGS 5", "DATEOFCAL=DATE_OF_CALIBRATION day 44100",
                                    "USER_MANIFEST1=USER_MANIFEST[1] first part", "SAMPLE_RATE=STORE_RATE 00:01:00",
                                    "INPUTS=INPUTS", "CHANNELS=CHANNELS"}));
    // Changes the download and not the loaded copy, so it takes effect only through the load that
    // follows.
    m.UserManifestText.clear();
    ASSERT_TRUE(load(mk3));
    EXPECT_FALSE(texts().join('|').contains(QStringLiteral("USER_MANIFEST")));

    Download button = buttonDownload(12, 5);
    // In the button's single row the 32 letters are followed by a full stop, a space and the rest
    // without its surrounding blanks, so "  b " ends up as ". b".
    std::get<iButton_Class>(button.dataSet).UserManifestText = QString(32, QLatin1Char('a')) + QStringLiteral("  b ");
    ASSERT_TRUE(load(button));
    EXPECT_TRUE(texts().contains("USER_MANIFEST=USER_MANIFEST " + QString(32, QLatin1Char('a')) + ". b"));
}

TEST_F(NewGraphDocumentTest, OneDrawnChannelFitsItsAlarmLevels)
{
    // The axis spans the alarm levels and the readings together, plus a tenth of that span at each
    // end. Levels 2 to 8 span 6, which gives 1.4 to 8.6. Readings 1 to 9 reach beyond them and
    // span 8, which gives 0.2 to 9.8. In Fahrenheit the levels are converted first: 35.6 to 46.4
    // spans 10.8, so the margin is 1.08.
    struct Case {
        const char* name;
        QVector<float> readings;
        int scale;
        double min, max, hi, lo;
    } cases[] = {
        {"recorded inside", {3, 6, 4}, 0, 1.4, 8.6, 8, 2},
        {"recorded beyond", {1, 9, 4}, 0, 0.2, 9.8, 8, 2},
        {"in F", {3, 6, 4}, 1, 35.6 - 1.08, 46.4 + 1.08, 46.4, 35.6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Download d = temperatureDownload(c.readings);
        ASSERT_TRUE(load(d, loadEnvironment(c.scale)));
        const VisibleTracesOutcome o = m_doc.setVisibleTraces();
        EXPECT_FALSE(o.fallback);
        EXPECT_EQ(o.alarmItem.enabled, true);
        EXPECT_EQ(m_plot.drawnSubsets(), std::vector<int>{0});
        EXPECT_EQ(m_plot.axis(0).scale, chart::ScaleMode::Manual);
        EXPECT_NEAR(m_plot.axis(0).manualMin, c.min, 1e-4);
        EXPECT_NEAR(m_plot.axis(0).manualMax, c.max, 1e-4);
        EXPECT_TRUE(m_plot.horizontalLinesShown);
        // Slots 32 and 33 of the plot's horizontal lines hold the high and the low alarm level.
        // The user's own lines sit in other slots, such as 0.
        const chart::HorizontalLine& hi = m_plot.horizontalLine(32);
        const chart::HorizontalLine& lo = m_plot.horizontalLine(33);
        EXPECT_NEAR(hi.value, c.hi, 1e-4);
        EXPECT_NEAR(lo.value, c.lo, 1e-4);
        EXPECT_EQ(hi.colour, QColor(255, 0, 0));
        EXPECT_EQ(lo.colour, QColor(0, 0, 255));
        EXPECT_EQ(hi.text, QStringLiteral("HIGH_ALARM"));
        EXPECT_EQ(lo.text, QStringLiteral("LOW_ALARM"));
    }
    // Alarms off: no lines, the range as it was, and the item disabled with the reason: there
    // are no levels it could show.
    ASSERT_TRUE(load(temperatureDownload({3, 6, 4}, false)));
    const VisibleTracesOutcome o = m_doc.setVisibleTraces();
    EXPECT_EQ(o.alarmItem.enabled, false);
    EXPECT_FALSE(o.alarmItem.toolTip.value_or(QString()).isEmpty());
    EXPECT_FALSE(m_plot.horizontalLinesShown);
    EXPECT_EQ(m_plot.axis(0).scale, chart::ScaleMode::Automatic);
}

TEST_F(NewGraphDocumentTest, SeveralDrawnChannelsOrNoneLeft)
{
    Download d = humidityDownload(5);
    // Hides channel 3 alone. It shares axis 1 with channel 1, so the drawn subsets have a gap in
    // their numbers, and the expected list is built from channel numbers for that reason.
    for (int n = 1; n <= 4; ++n)
        graphInfo(d.dataSet).item(n).HIDE = n == 3;
    ASSERT_TRUE(load(d));
    VisibleTracesOutcome o = m_doc.setVisibleTraces();
    EXPECT_EQ(m_plot.drawnSubsets(), (std::vector<int>{m_doc.subsetOfChannel(1), m_doc.subsetOfChannel(2),
                                                       m_doc.subsetOfChannel(4)}));
    EXPECT_EQ(o.alarmItem.enabled, false);
    EXPECT_EQ(o.alarmItem.caption, QStringLiteral("HIDE_ALARM_LEVEL"));
    EXPECT_EQ(o.alarmItem.icon, 29);
    EXPECT_EQ(o.showAlarm, false);
    EXPECT_FALSE(m_plot.horizontalLinesShown);

    // Every shown channel hidden by the user: all of them come back.
    for (int n = 1; n <= 4; ++n)
        info(n).HIDE = true;
    // With nothing left to draw, the document clears HIDE in the shared data set itself, so the
    // user's choice is overwritten and not just passed over for this drawing. The outcome reports
    // it as a fallback.
    o = m_doc.setVisibleTraces();
    EXPECT_TRUE(o.fallback);
    for (int n = 1; n <= 4; ++n)
        EXPECT_FALSE(info(n).HIDE) << n;
    EXPECT_EQ(o.showAlarm, true);
    EXPECT_EQ(m_plot.drawnSubsets().size(), std::size_t(m_plot.subsetCount()));
    EXPECT_TRUE(logText().contains(QStringLiteral("Error in Random Subsets, Err = Subscript out of range[9]")));
}

TEST_F(NewGraphDocumentTest, AlarmLinesAtLoadFollowThePreferenceUnlessTheLevelsWereCrossed)
{
    // The alarm levels are 2 and 8. Readings of 3 to 6 stay inside, so the preference decides and
    // the lines are off; a reading of 9 crosses the high level and shows them in spite of it.
    LoadEnvironment env = loadEnvironment();
    env.showAlarmPreference = false;
    ASSERT_TRUE(load(temperatureDownload({3, 6, 4}), env));
    EXPECT_FALSE(m_plot.horizontalLinesShown);
    EXPECT_EQ(m_doc.alarmItemAfterLoad().caption, QStringLiteral("SHOW_ALARM_LEVEL"));
    EXPECT_EQ(m_doc.alarmItemAfterLoad().icon, 28);
    EXPECT_EQ(m_plot.axis(0).scale, chart::ScaleMode::Automatic);
    ASSERT_TRUE(load(temperatureDownload({3, 9, 4}), env));
    EXPECT_TRUE(m_plot.horizontalLinesShown);
    // The caption is an optional value and none is set here, so the check is for its absence and
    // not for an empty text.
    EXPECT_FALSE(m_doc.alarmItemAfterLoad().caption);
}

TEST_F(NewGraphDocumentTest, HidingTheAlarmLevelsLeavesTheUsersLinesOnThePlot)
{
    // One drawn channel with alarm lines, and a line the user drew on its axis.
    ASSERT_TRUE(load(temperatureDownload({3, 6, 4})));
    auto userLine = [this]() -> chart::HorizontalLine& { return m_plot.horizontalLine(0); };
    // Line A of the plot is rebuilt from a default object so that nothing is left over from an
    // earlier step. The shown flag is set by hand because it covers all horizontal lines, the
    // user's and the alarm lines alike.
    auto withUserLine = [&] {
        userLine() = chart::HorizontalLine();
        userLine().used = true;
        userLine().value = 5;
        m_plot.horizontalLinesShown = true;
    };
    withUserLine();
    m_doc.setVisibleTraces();
    ASSERT_TRUE(m_plot.horizontalLine(32).used);

    // Frees only the two alarm slots. The common flag stays on while some other line is in use and
    // goes off once none is, as the second call shows.
    m_doc.hideAlarmLines();
    EXPECT_FALSE(m_plot.horizontalLine(32).used);
    EXPECT_FALSE(m_plot.horizontalLine(33).used);
    EXPECT_TRUE(userLine().used);
    EXPECT_TRUE(m_plot.horizontalLinesShown);
    // Without a line of the user's nothing is left to show.
    userLine().used = false;
    m_doc.hideAlarmLines();
    EXPECT_FALSE(m_plot.horizontalLinesShown);

    // Several channels drawn (no alarm lines), or every one hidden (the fallback): the user's
    // line stays shown.
    ASSERT_TRUE(load(humidityDownload(5)));
    withUserLine();
    for (bool hideAll : {false, true}) {
        SCOPED_TRACE(hideAll);
        for (int n = 1; n <= 4; ++n)
            info(n).HIDE = hideAll;
        const VisibleTracesOutcome o = m_doc.setVisibleTraces();
        EXPECT_EQ(o.fallback, hideAll);
        EXPECT_FALSE(m_plot.horizontalLine(32).used);
        EXPECT_TRUE(m_plot.horizontalLinesShown);
    }
}

TEST_F(NewGraphDocumentTest, ThePointerValueOfEveryChannelHasItsReadingsDecimals)
{
    // The pointer halfway between the first two readings; the rows are in subset order
    // (channels 1 and 3 on axis 1 before channel 2), each shows its own channel's value with
    // the decimals its readings have (two), not the digits the interpolation gives.
    Download d = humidityDownload(3);
    struct Case {
        int channel;
        float first, second;
        const char* shown;
    } cases[] = {
        {1, 7.17f, 7.17f, "7.17"},
        {2, 61.86534f, 61.8654f, "61.87"},
        {3, 212.12344f, 212.12348f, "212.12"},
        {4, -3.5f, -3.5f, "-3.5"},
    };
    // The second value is repeated for the third sample, so each channel has the three readings
    // that its times call for.
    for (const Case& c : cases)
        d.trace.y(c.channel) = {c.first, c.second, c.second};
    ASSERT_TRUE(load(d));
    // Guards the test's own premise. If channel 2 were subset 1, rows and channels would run in
    // the same order and a mix-up between them would go unnoticed.
    ASSERT_NE(m_doc.subsetOfChannel(2), 1);
    GraphCursors cursors(m_doc);
    // Halfway between 61.86534 and 61.8654 is 61.86537, which must show as 61.87. Channel 4 shows
    // -3.5, so a value with fewer decimals is not padded with a zero.
    cursors.pointerMoved((m_plot.x(0, 0) + m_plot.x(0, 1)) / 2);
    for (const Case& c : cases)
        EXPECT_EQ(row(c.channel).columns[kColCursor], QLatin1String(c.shown)) << c.channel;
}

TEST_F(NewGraphDocumentTest, RangeStatisticsFollowTheZoom)
{
    // Samples ten minutes apart.
    Download d = temperatureDownload({10, 20, 30, 40}, false);
    // Times are in days, so ten minutes is 10 / 1440. The download's own times are overwritten to
    // make the zoom limits below easy to place between samples.
    for (int i = 0; i < 4; ++i)
        d.trace.XData[i] = 46000.0 + i * 10.0 / 1440.0;
    ASSERT_TRUE(load(d));
    // From the load on, the whole range's own figures.
    EXPECT_EQ(row(1).columns.mid(kColCursor, 4), (QStringList{"", "40", "10", "25"}));
    // A zoom from 10:05 to 10:25 starts at the 10:00 sample.
    m_doc.recalculateRangeStatistics(46000.0 + 5.0 / 1440.0, 46000.0 + 25.0 / 1440.0, false, 0, 0);
    // The sample before the left edge counts, so the figures come from 10, 20 and 30: maximum 30,
    // minimum 10, mean 20. Without it the minimum would be 20 and the mean 25. The first of the
    // four columns is the cursor's and stays empty.
    EXPECT_EQ(row(1).columns.mid(kColCursor, 4), (QStringList{"", "30", "10", "20"}));
    // A Y window above every reading: N/A; back to numbers on unzoom.
    chart::ZoomWindow z;
    z.xMin = 46000.0;
    z.xMax = 46000.1;
    z.y = {chart::ValueRange{100, 200}};
    // The plot has to be zoomed before the recalculation, because the Y window is not among the
    // arguments and is taken from the plot.
    m_plot.zoomTo(z);
    m_doc.recalculateRangeStatistics(z.xMin, z.xMax, false, 0, 0);
    EXPECT_EQ(row(1).columns[kColMax], QStringLiteral("N/A"));
    EXPECT_EQ(row(1).columns[kColMkt], QStringLiteral("N/A"));
    // An axis outside the zoomed ones: N/A too.
    m_plot.unzoom();
    // The last two arguments are the first and last zoomed axis, counted from 0. The channel is on
    // axis 0, outside 1 to 2, so it has no figures even though its samples lie within the time
    // range.
    m_doc.recalculateRangeStatistics(z.xMin, z.xMax, false, 1, 2);
    EXPECT_EQ(row(1).columns[kColMean], QStringLiteral("N/A"));
    m_doc.recalculateRangeStatistics(0, 0, true, 0, 0);
    EXPECT_EQ(row(1).columns.mid(kColCursor, 4), (QStringList{"", "40", "10", "25"}));
}

TEST_F(NewGraphDocumentTest, AlarmMessageListsShownAlarmedChannels)
{
    Download d = humidityDownload(3);
    auto& info = graphInfo(d.dataSet);
    // A descriptor equal to the channel's own name adds nothing and is left out of the message,
    // while "Room" follows in brackets.
    info.item(1).Descriptor = QStringLiteral("CH1");
    info.item(2).AlarmsEnabled = true;
    info.item(2).Descriptor = QStringLiteral("Room");
    ASSERT_TRUE(load(d));
    EXPECT_EQ(m_doc.alarmWarningText(), QStringLiteral("ALARMWARNING\n\nCH1\nCH2  (Room)\n"));
    // Having alarms enabled is not enough to be listed; an alarm must also have occurred. The
    // flags are cleared in the shared data set, so the message turns empty without another load.
    for (int n = 1; n <= 4; ++n)
        graphInfo(*m_set).item(n).AlarmOccured = false;
    EXPECT_EQ(m_doc.alarmWarningText(), QString());
}

TEST_F(NewGraphDocumentTest, ReadingsThatDoNotMatchTheTimesFailTheLoad)
{
    Download d = buttonDownload(12, 10);
    // Leaves seven readings for ten times. The load refuses the mismatch and sets an error text,
    // yet it empties the trace as it does on success, so a caller cannot try again with the same
    // trace.
    d.trace.y(1).resize(7);
    EXPECT_FALSE(load(d));
    EXPECT_FALSE(m_doc.error().isEmpty());
    EXPECT_EQ(m_trace, TraceRecord::empty());
}

TEST_F(NewGraphDocumentTest, CommentsAndHorizontalLinesAreCountedForTheContextMenu)
{
    Download d = humidityDownload(3);   // channel comments 1 to 4, line A shown on every axis
    ASSERT_TRUE(load(d));
    EXPECT_EQ(m_doc.Count_Comments(), 4);
    EXPECT_TRUE(m_doc.Any_Horizontal_Line_Shown());
    // One comment is added and one is turned into blanks, so the count is 4 + 1 - 1 = 4. It counts
    // single comments, not channels, and blanks count as no comment.
    info(1).Comment2 = QStringLiteral("second");
    info(2).Comment1 = QStringLiteral("   ");
    EXPECT_EQ(m_doc.Count_Comments(), 4);
    auto& lines = horzLineInfo(*m_set);
    // The flags are kept per axis, so line A has to be switched off on each of them before the
    // answer is no. After that a single line B on one axis is enough to make it yes.
    for (int i = 1; i <= lines.count(); ++i)
        lines.item(i).Horizontal_Line_A_Show_On_Graph = false;
    EXPECT_FALSE(m_doc.Any_Horizontal_Line_Shown());
    lines.item(2).Horizontal_Line_B_Show_On_Graph = true;
    EXPECT_TRUE(m_doc.Any_Horizontal_Line_Shown());
    // A download may be annotated; a stored record as opened may not.
    EXPECT_FALSE(m_doc.annotationsEnabled);
    LoadEnvironment fresh = loadEnvironment();
    fresh.dataFromFile = false;
    ASSERT_TRUE(load(d, fresh));
    EXPECT_TRUE(m_doc.annotationsEnabled);
}

TEST_F(NewGraphDocumentTest, PickedColoursBecomeTheTraceColourExceptWhite)
{
    // The configuration is shared by the whole program, so a known colour is set first to make it
    // visible that picking white leaves it alone.
    appConfig().Trace_Color = 0x0000FF;
    EXPECT_FALSE(Trace_Colour_Picked(0xFFFFFF));
    // White is still remembered as the picked colour; it is only refused as a trace colour, which
    // the false result tells the caller.
    EXPECT_EQ(Picked_Colour(), 0xFFFFFFu);
    EXPECT_EQ(appConfig().Trace_Color, 0x0000FF);
    EXPECT_TRUE(Trace_Colour_Picked(0x123456));
    EXPECT_EQ(Picked_Colour(), 0x123456u);
    EXPECT_EQ(appConfig().Trace_Color, 0x123456);
    // An accepted colour is also saved in the user settings, as decimal text: 0x123456 is stored
    // as "1193046".
    EXPECT_EQ(Get_User_Setting(kAppTitle, QStringLiteral("TraceColors"), QStringLiteral("Trace0")).toString(),
              QString::number(0x123456));
}
